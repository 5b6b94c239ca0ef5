#pragma once
// Sound output on SDL2_mixer. Clips are synthesised at first use from their
// parameter files in assets/sounds (vl::loadSoundFile: 16-bit mono PCM at
// 44100 Hz), wrapped in Mix_Chunks over buffers this output keeps alive, and
// cached by name. The device is opened mono at 44100 Hz with SDL converting
// to the hardware, so the PCM plays as rendered. The listener volume is the
// mixer's master volume. Headless runs never create one.
#include <SDL_mixer.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/audio.hpp"

namespace vlapp {

// Opens the audio device; false (with the reason) when there is none.
bool openMixer(std::string& error);
void closeMixer();

class MixerOutput : public vl::AudioOutput {
public:
    MixerOutput(std::filesystem::path assetsDir, vl::Log& log);
    ~MixerOutput() override;

    int play(const std::string& clip, float volume, bool loop) override;
    void stop(int voice) override;
    void setMasterVolume(float v) override;
    void setVolume(int voice, float volume) override;
    void pauseAll(bool paused);

private:
    struct Clip {
        std::vector<std::int16_t> samples;
        Mix_Chunk* chunk = nullptr;
    };
    Mix_Chunk* chunk(const std::string& name);

    std::filesystem::path assetsDir_;
    vl::Log& log_;
    std::map<std::string, std::unique_ptr<Clip>> clips_;
    std::set<std::string> failed_;
    std::map<int, int> voiceChannel_;  // voice -> channel
    std::vector<int> channelVoice_;    // channel -> voice last started on it
    int nextVoice_ = 1;
};

}  // namespace vlapp
