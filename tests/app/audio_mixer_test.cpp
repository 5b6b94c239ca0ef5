// The SDL2_mixer output on SDL's dummy audio driver (no sound card needed).
#include "app/audio_mixer.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine.hpp"

namespace {

TEST(AppAudioMixer, PlaysSynthesisedClipsAndStopsOnlyItsOwnVoices) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(vlapp::openMixer(error)) << error;
    vl::Engine engine;
    {
        vlapp::MixerOutput out(engine.assetsDir(), engine.log);
        out.setMasterVolume(0.5f);
        EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME / 2);
        const int a = out.play("ui_click", 1.0f, false);
        const int b = out.play("ui_click", 0.5f, true);
        EXPECT_GT(a, 0);
        EXPECT_GT(b, a);
        EXPECT_EQ(Mix_Playing(-1), 2);
        out.stop(b);
        EXPECT_EQ(Mix_Playing(-1), 1);
        out.stop(b);  // twice, and unknown voices, do nothing
        out.stop(12345);
        EXPECT_EQ(Mix_Playing(-1), 1);
        // A clip that does not exist is reported once and plays nothing.
        EXPECT_EQ(out.play("no_such_clip", 1.0f, false), -1);
        EXPECT_EQ(out.play("no_such_clip", 1.0f, false), -1);
        std::size_t warned = 0;
        for (const auto& l : engine.log.lines())
            warned += l.text.find("no_such_clip") != std::string::npos;
        EXPECT_EQ(warned, 1u);
    }
    vlapp::closeMixer();
}

}  // namespace
