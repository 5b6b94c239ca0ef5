// The sound bank: its Start-time singleton rule (and what readers starting
// before it see), the listener volume, and the bank's own assets.
#include <gtest/gtest.h>

#include "level/zSoundController.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/synth.hpp"
#include "support/harness.hpp"

namespace {

// Reads the bank's key clip at start, as the key and the door do.
class tBankReader : public vl::Component {
    VL_COMPONENT(tBankReader)
public:
    vl::SoundRef clip{"ui_click"};
    void Start() override {
        if (zSoundController::instance) clip = zSoundController::instance->ISE_Key;
    }
};
void tBankReader::describe(vl::Fields<tBankReader>& f) { f.field("clip", &tBankReader::clip); }
VL_REGISTER(tBankReader)

class tSoundSceneLoader : public vl::Component {
    VL_COMPONENT(tSoundSceneLoader)
public:
    std::string text;
    void Update() override {
        if (text.empty()) return;
        engine().scenes.loadText(text, "next");
        text.clear();
    }
};
void tSoundSceneLoader::describe(vl::Fields<tSoundSceneLoader>& f) {
    f.field("text", &tSoundSceneLoader::text);
}
VL_REGISTER(tSoundSceneLoader)

// A reader created before the bank, the bank (from the real template), and
// a reader after it.
const char* kFirst = R"({ "entities": [
  { "name": "Early", "components": [ { "type": "tBankReader" } ] },
  { "template": "prefab_Stores" },
  { "name": "Late", "components": [ { "type": "tBankReader" } ] } ]})";
const char* kLevel =
    R"({ "entities": [ { "name": "Key", "components": [ { "type": "tBankReader" } ] } ]})";

class SoundBank : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.loadText(kFirst, "HomeScreen"));
        h.run(1);
        ASSERT_TRUE(zSoundController::instance);
    }
    float volume() { return h.engine.subsystem<vl::Audio>()->listenerVolume(); }
    void loadInFrame(const std::string& text, int after) {
        h.engine.createEntity("Loader")->addComponent<tSoundSceneLoader>()->text = text;
        h.run(1 + after);
    }
    vl::SoundRef readerClip(const std::string& path) {
        return h.find(path)->getComponent<tBankReader>()->clip;
    }
    vltest::Harness h;
};

TEST_F(SoundBank, ReadersStartingBeforeTheBankKeepTheirClipAndLaterScenesGetTheBanks) {
    EXPECT_EQ(readerClip("Early").name, "ui_click");  // the bank had been created but not started
    EXPECT_EQ(readerClip("Late").name, "ISE_Key");
    auto& bank = *zSoundController::instance;
    ASSERT_TRUE(bank.audiosource);
    EXPECT_EQ(bank.audiosource.get(), bank.entity().getComponent<vl::AudioSource>());
    loadInFrame(kLevel, 1);
    EXPECT_EQ(readerClip("Key").name, "ISE_Key");
}

TEST_F(SoundBank, ANewcomerLeavesTheFirstBankAndItsMusicAndRestoresFullVolume) {
    zSoundController* first = zSoundController::instance.get();
    vl::AudioSource* music = first->audiosource.get();
    ASSERT_TRUE(music && music->isPlaying());
    EXPECT_EQ(music->clip.name, "music_ambient");

    loadInFrame(kLevel, 1);
    EXPECT_EQ(zSoundController::instance.get(), first);
    EXPECT_TRUE(music->isPlaying());

    h.call("Stores", "zSoundController.Pause");  // the player muted the game
    EXPECT_EQ(volume(), 0.0f);
    loadInFrame(kFirst, 2);  // the home screen again brings a second bank
    EXPECT_EQ(zSoundController::instance.get(), first);
    EXPECT_EQ(h.engine.findComponents<zSoundController>().size(), 1u);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(volume(), 1.0f);
    EXPECT_EQ(readerClip("Early").name, "ISE_Key");  // the bank was already there this time
}

TEST_F(SoundBank, ResumeRestoresFullVolumeNotThePreviousOne) {
    h.engine.subsystem<vl::Audio>()->setListenerVolume(0.4f);
    zSoundController::instance->Pause();
    EXPECT_EQ(volume(), 0.0f);
    zSoundController::instance->resume();
    EXPECT_EQ(volume(), 1.0f);
}

TEST(SoundBankAssets, EveryClipOfTheBankRendersAndTheMusicLoops) {
    vltest::Harness h;
    for (const char* name :
         {"sound_saw", "sound_death", "sound_wind", "ISE_Key", "ISE_Door", "music_ambient"}) {
        const vl::SoundData d = vl::loadSoundFile(h.engine.assetsDir(), name);
        EXPECT_GT(d.duration(), 0.1) << name;
        EXPECT_EQ(d.loop, std::string(name) == "music_ambient") << name;
        int peak = 0;
        for (auto s : d.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_GT(peak, 1000) << name << " is silent";
        EXPECT_LT(peak, 32767) << name << " clips";
    }
}

}  // namespace
