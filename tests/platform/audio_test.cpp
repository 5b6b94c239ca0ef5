// The audio model: clips by name, one-shots at a point, sources, the
// listener volume, the record and the output backend.
#include "platform/audio.hpp"

#include <gtest/gtest.h>

#include "support/harness.hpp"

using vl::Audio;
using vl::AudioSource;
using vl::vec3;
using vltest::Harness;

namespace {

// Remembers what a backend would have been told.
struct FakeOutput : vl::AudioOutput {
    // Not owned. The output itself is moved into the engine, so it writes to a list that the test
    // keeps and can still read.
    std::vector<std::string>* calls;
    int next = 0;
    explicit FakeOutput(std::vector<std::string>* c) : calls(c) {}
    int play(const std::string& clip, float volume, bool loop) override {
        // std::to_string gives six decimals, so 0.5 becomes "0.500000" and is cut to "0.50". The
        // rest is dropped, not rounded.
        calls->push_back("play " + clip + " " + std::to_string(volume).substr(0, 4) +
                         (loop ? " loop" : ""));
        // Voices are numbered from 0 in the order they were started, so "stop 0" in an expected
        // list means the first play this output received.
        return next++;
    }
    void stop(int voice) override { calls->push_back("stop " + std::to_string(voice)); }
    void setMasterVolume(float v) override {
        calls->push_back("master " + std::to_string(v).substr(0, 4));
    }
};

// Music starts by itself and loops; Button stays silent until a test plays it. Button's volume of
// 0.5 is a factor in the one-shot volumes expected later.
const char* kAudioScene = R"({ "entities": [
  { "name": "Music", "position": [1, 2],
    "components": [ { "type": "AudioSource", "clip": "win", "loop": true, "playOnAwake": true } ] },
  { "name": "Button", "position": [3, 4],
    "components": [ { "type": "AudioSource", "clip": "ui_click", "volume": 0.5 } ] } ]})";

// Members are destroyed in reverse order of declaration, so h must stay below calls.
struct AudioModel : ::testing::Test {
    std::vector<std::string> calls;  // outlives the engine, whose teardown stops voices
    Harness h;
    Audio& audio() { return *h.engine.subsystem<Audio>(); }
    AudioSource& source(const std::string& path) {
        return *h.find(path)->getComponent<AudioSource>();
    }
};

TEST_F(AudioModel, RecordsOneShotsAndSourcesWithFrameAndPosition) {
    ASSERT_TRUE(h.loadText(kAudioScene));
    h.run(1);
    ASSERT_EQ(audio().played().size(), 1u);  // the music, at Start
    EXPECT_EQ(audio().played()[0].clip, "win");
    EXPECT_EQ(audio().played()[0].source, "Music");
    EXPECT_TRUE(source("Music").isPlaying());

    // Played at a point, so no entity is behind it: the record has an empty source, and the dump
    // below leaves the "source" key out.
    audio().playClipAtPoint({"ui_back"}, vec3(5, 6, 0));
    h.call("Button", "AudioSource.play");
    ASSERT_EQ(audio().played().size(), 3u);
    EXPECT_EQ(audio().played()[1].source, "");
    EXPECT_EQ(audio().played()[1].position, vec3(5, 6, 0));
    EXPECT_EQ(audio().played()[2].position, vec3(3, 4, 0));
    // Both sounds were recorded at once, with no frame run in between, so they carry the current
    // frame count.
    EXPECT_EQ(audio().played()[2].frame, h.engine.time.frameCount());

    auto dump = vl::dumpState(h.engine);
    ASSERT_EQ(dump["sounds"].size(), 3u);
    EXPECT_EQ(dump["sounds"][1],
              (vl::json{{"clip", "ui_back"}, {"frame", 1}, {"position", {5.0, 6.0, 0.0}}}));
    EXPECT_EQ(dump["entities"][0]["components"]["AudioSource"]["isPlaying"], true);
}

TEST_F(AudioModel, ANonLoopingSourceStopsAtItsClipsEndAndALoopingOneGoesOn) {
    ASSERT_TRUE(h.loadText(kAudioScene));
    h.run(1);
    h.call("Button", "AudioSource.play");
    const double len = audio().clipLength("ui_click");
    // Both halves of this test are measured in clip lengths, so a length near zero would leave
    // nothing to check at the halfway point.
    ASSERT_GT(len, 0.02);
    ASSERT_LT(len, 1.0);
    h.runFor(len / 2);
    EXPECT_TRUE(source("Button").isPlaying());
    // Now 1.5 lengths after the start, so a source that does not loop must have ended.
    h.runFor(len);
    EXPECT_FALSE(source("Button").isPlaying());
    h.runFor(30);
    EXPECT_TRUE(source("Music").isPlaying());
    source("Music").stop();
    EXPECT_FALSE(source("Music").isPlaying());
}

TEST_F(AudioModel, ListenerVolumeIsClampedAndDumped) {
    // NaN compares false with every number, so it can slip through a clamp built on plain
    // comparisons. Here it must come out as 0.
    for (auto [in, out] :
         std::vector<std::pair<float, float>>{{0.5f, 0.5f}, {-1, 0}, {3, 1}, {NAN, 0}, {1, 1}}) {
        audio().setListenerVolume(in);
        EXPECT_EQ(audio().listenerVolume(), out) << in;
    }
    // 0.25 is exact in binary, so the float equals the double in the dump without a tolerance.
    audio().setListenerVolume(0.25f);
    EXPECT_EQ(vl::dumpState(h.engine)["listenerVolume"], 0.25);
}

TEST_F(AudioModel, TheOutputIsToldToPlayStopAndSetTheMasterVolume) {
    ASSERT_TRUE(h.loadText(kAudioScene));
    h.run(1);  // music starts before there is an output
    audio().setListenerVolume(0.5f);
    // An output set late has to catch up: it is told the master volume first, then to start the
    // loop that is already playing.
    audio().setOutput(std::make_unique<FakeOutput>(&calls));
    EXPECT_EQ(calls, (std::vector<std::string>{"master 0.50", "play win 1.00 loop"}));
    calls.clear();
    // A muted source still plays, at volume 0, so the output gets the call and uses up a voice
    // number. The calls below are expected in the list without a frame being run.
    source("Button").mute = true;
    source("Button").play();
    source("Button").playOneShot({"ui_back"}, 0.5f);
    source("Button").mute = false;
    source("Button").playOneShot({"ui_back"}, 0.5f);  // 0.5 x the source's 0.5
    h.find("Music")->setActive(false);                // disabling stops it
    EXPECT_EQ(calls, (std::vector<std::string>{"play ui_click 0.00", "play ui_back 0.00",
                                               "play ui_back 0.25", "stop 0"}));
    EXPECT_FALSE(source("Music").isPlaying());
}

TEST_F(AudioModel, ALoopingSourceOnASurvivingEntityPlaysOnAcrossSceneLoads) {
    ASSERT_TRUE(h.loadText(kAudioScene));
    h.run(1);
    // Marked before the second load, which removes Button but must leave Music and its voice
    // alone. A restart through playOnAwake would add a second entry to the record.
    h.find("Music")->dontDestroyOnLoad();
    ASSERT_TRUE(h.loadText(R"({ "entities": [ { "name": "Other" } ]})", "next"));
    h.run(2);
    ASSERT_NE(h.find("Music"), nullptr);
    EXPECT_EQ(h.find("Button"), nullptr);
    EXPECT_TRUE(source("Music").isPlaying());
    EXPECT_EQ(audio().played().size(), 1u);  // not restarted
}

TEST_F(AudioModel, ClipNamesAreCheckedWhenTheSceneLoads) {
    EXPECT_TRUE(audio().clipExists("ui_click"));
    // "win" is a clip in the scene above, but a path leading to it does not count as a clip name.
    for (const char* bad : {"no_such_clip", "../sounds/win", ""})
        EXPECT_FALSE(audio().clipExists(bad)) << bad;
    EXPECT_FALSE(h.loadText(R"({ "entities": [
      { "name": "S", "components": [ { "type": "AudioSource", "clip": "sound_Missing" } ] } ]})"));
    ASSERT_FALSE(h.engine.log.lines().empty());
    EXPECT_NE(h.engine.log.lines().back().text.find("no sound named \"sound_Missing\""),
              std::string::npos)
        << h.engine.log.lines().back().text;
    // A null clip is accepted where an unknown name makes the whole load fail: a source may have
    // nothing to play.
    ASSERT_TRUE(h.loadText(R"({ "entities": [
      { "name": "S", "components": [ { "type": "AudioSource", "clip": null } ] } ]})"));
    h.call("S", "AudioSource.play");  // no clip: nothing plays
    EXPECT_TRUE(audio().played().empty());
}

}  // namespace

// The player's volume settings under the master volume: music clips on the
// music bus, every other clip on the effects bus, and a change reaching the
// voices already playing.
TEST_F(AudioModel, VolumeSettingsScaleEachBusAndReachPlayingVoices) {
    // Adds the one call that FakeOutput leaves to the base class, so the expected lists of the
    // other tests stay free of volume lines.
    struct BusOutput : FakeOutput {
        using FakeOutput::FakeOutput;
        void setVolume(int voice, float v) override {
            calls->push_back("volume " + std::to_string(voice) + " " +
                             std::to_string(v).substr(0, 4));
        }
    };
    h.engine.settings.set(vl::setting::kMusicVolume, 0.5);
    h.engine.settings.set(vl::setting::kEffectsVolume, 0.25);
    ASSERT_TRUE(h.loadText(R"({ "entities": [
      { "name": "Music", "components": [ { "type": "AudioSource", "clip": "music_ambient",
          "loop": true, "playOnAwake": true, "volume": 0.6 } ] },
      { "name": "Button", "components": [ { "type": "AudioSource", "clip": "ui_click" } ] } ]})"));
    // Set before the first frame, so the music reaches this output as voice 0 when it starts.
    audio().setOutput(std::make_unique<BusOutput>(&calls));
    h.run(1);
    source("Button").play();
    audio().playClipAtPoint({"ui_back"}, vec3(0, 0, 0), 0.8f);
    // The volume sent is the sound's own times its bus: 0.6 * 0.5 = 0.30 for the music, 1 * 0.25 =
    // 0.25 for the click and 0.8 * 0.25 = 0.20 for the one-shot.
    EXPECT_EQ(calls, (std::vector<std::string>{"master 1.00", "play music_ambient 0.30 loop",
                                               "play ui_click 0.25", "play ui_back 0.20"}));
    calls.clear();
    h.engine.settings.set(vl::setting::kMusicVolume, 1.0);
    // The change is passed on during a frame. One frame is shorter than ui_click, which an earlier
    // test requires to last over 0.02 seconds, so the button's voice is still playing.
    h.run(1);
    // Both playing sources hear it; the one-shot at a point has no source.
    EXPECT_EQ(calls, (std::vector<std::string>{"volume 0 0.60", "volume 1 0.25"}));
    calls.clear();
    h.run(3);  // no change, nothing said
    EXPECT_TRUE(calls.empty());
}
