// The settings panel on the home screen and over a level's pause panel:
// each control writes its setting at once and shows it, and the master
// sound toggle keeps the screen's own sound button in step.
#include <gtest/gtest.h>

#include "level/zUIGroupController.hpp"
#include "platform/audio.hpp"
#include "platform/texts.hpp"
#include "platform/ui.hpp"
#include "support/harness.hpp"

using vltest::Harness;

namespace {

vl::UI& uiOf(Harness& h) { return *h.engine.subsystem<vl::UI>(); }

void tapAndStep(Harness& h, const std::string& path) {
    vl::Entity* e = h.find(path);
    ASSERT_NE(e, nullptr) << path;
    ASSERT_TRUE(uiOf(h).tap(*e)) << path;
    h.run(2);
}

const vl::Text& text(Harness& h, const std::string& path) {
    return *h.find(path)->getComponent<vl::Text>();
}

TEST(SettingsPanel, HomeScreenControlsWriteTheirSettingsAndShowThem) {
    Harness h;
    ASSERT_TRUE(h.load("HomeScreen"));
    h.run(2);
    tapAndStep(h, "Canvas/SettingsButton");
    const std::string card = "Canvas/Settings/Card/";
    vl::Settings& s = h.engine.settings;
    for (const auto& [control, key] : std::vector<std::pair<std::string, const char*>>{
             {"Vibration", vl::setting::kVibration},
             {"Shake", vl::setting::kScreenShake},
             {"PauseUnfocused", vl::setting::kPauseWhenUnfocused},
             {"Ghost", vl::setting::kGhost}}) {
        EXPECT_EQ(text(h, card + control + "/Label").text, "开") << control;
        tapAndStep(h, card + control);
        EXPECT_FALSE(s.getBool(key)) << control;
        EXPECT_EQ(text(h, card + control + "/Label").text, "关") << control;
        tapAndStep(h, card + control);
        EXPECT_TRUE(s.getBool(key)) << control;
    }
    // The language: the chosen button is lit, and every text redraws at once.
    tapAndStep(h, card + "LangEn");
    EXPECT_EQ(s.getString(vl::setting::kLanguage), "en");
    EXPECT_EQ(h.find(card + "LangEn")->getComponent<vl::Image>()->sprite, "menu_pill_yes");
    EXPECT_EQ(h.find(card + "LangZh")->getComponent<vl::Image>()->sprite, "menu_pill_no");
    EXPECT_EQ(h.engine.subsystem<vl::Texts>()->display(text(h, card + "Title")), "Settings");

    // A drag on the music slider at a quarter of its width sets the volume.
    const vl::Rect r = uiOf(h).rectOf(*h.find(card + "Music"));
    uiOf(h).pointerDown(0, {r.x + r.w * 0.25f, r.y + r.h * 0.5f});
    uiOf(h).pointerUp(0, {r.x + r.w * 0.25f, r.y + r.h * 0.5f});
    h.run(1);
    EXPECT_NEAR(s.getFloat(vl::setting::kMusicVolume), 0.25f, 0.02f);
    EXPECT_FLOAT_EQ(s.getFloat(vl::setting::kEffectsVolume), 1.0f);
    // Set elsewhere, the slider follows.
    s.set(vl::setting::kEffectsVolume, 0.5);
    h.run(1);
    EXPECT_FLOAT_EQ(h.find(card + "Effects")->getComponent<vl::Slider>()->value, 0.5f);

    // The master toggle is the home screen's: its corner button shows it too.
    tapAndStep(h, card + "SoundToggle");
    EXPECT_EQ(h.engine.subsystem<vl::Audio>()->listenerVolume(), 0.0f);
    EXPECT_EQ(h.find(card + "SoundToggle")->getComponent<vl::Image>()->sprite, "menu_sound_off");
    EXPECT_EQ(h.find("Canvas/Sound")->getComponent<vl::Image>()->sprite, "menu_sound_off");
    tapAndStep(h, card + "Close");
    EXPECT_FALSE(h.find("Canvas/Settings")->activeSelf());
}

TEST(SettingsPanel, InALevelItOpensFromThePausePanelAndItsSoundIsTheHuds) {
    Harness h;
    ASSERT_TRUE(h.load("0_0"));
    h.run(2);
    tapAndStep(h, "HUD/Canvas/TopBar/btn_Pause");
    tapAndStep(h, "HUD/Canvas/panel_Pause/Card/btn_Settings");
    ASSERT_TRUE(h.find("HUD/Canvas/panel_Settings")->activeInHierarchy());
    tapAndStep(h, "HUD/Canvas/panel_Settings/Card/SoundToggle");
    EXPECT_EQ(h.engine.subsystem<vl::Audio>()->listenerVolume(), 0.0f);
    EXPECT_EQ(zUIGroupController::instance->btn_Sound->sprite, "hud_btn_sound_off");
    tapAndStep(h, "HUD/Canvas/panel_Settings/Card/SoundToggle");
    EXPECT_EQ(h.engine.subsystem<vl::Audio>()->listenerVolume(), 1.0f);
    EXPECT_EQ(zUIGroupController::instance->btn_Sound->sprite, "hud_btn_sound_on");
    tapAndStep(h, "HUD/Canvas/panel_Settings/Card/Shake");
    EXPECT_FALSE(h.engine.settings.getBool(vl::setting::kScreenShake));
}

}  // namespace
