// The advertising service: modes, the house cards, frequency capping and
// the rewarded video's completion.
#include <gtest/gtest.h>

#include "platform/ads.hpp"
#include "platform/inspect.hpp"
#include "platform/ui.hpp"
#include "support/harness.hpp"

using vl::Ads;
using vltest::Harness;

namespace {

vl::EngineConfig withAds(const std::string& mode) {
    vl::EngineConfig c;
    if (!mode.empty()) c.settings["ads"] = mode;
    return c;
}

struct AdsTest : ::testing::Test {
    explicit AdsTest(const std::string& mode = "house") : h(withAds(mode)) {
        EXPECT_TRUE(h.loadText(R"({ "entities": [ { "name": "Level" } ] })"));
    }
    Ads& ads() { return *h.engine.subsystem<Ads>(); }
    Harness h;
};

struct AdsOff : AdsTest {
    AdsOff() : AdsTest("off") {}
};

TEST(AdsMode, FromTheSettingWithHeadlessDefaultOff) {
    const std::pair<std::string, vl::AdsMode> cases[] = {
        {"", vl::AdsMode::Off}, {"off", vl::AdsMode::Off}, {"house", vl::AdsMode::House}, {"bogus", vl::AdsMode::Off}};
    for (const auto& [setting, want] : cases) {
        Harness h(withAds(setting));
        EXPECT_EQ(h.engine.subsystem<Ads>()->mode(), want) << setting;
    }
}

TEST_F(AdsOff, InterstitialsNeverShowAndVideosCompleteNextFrame) {
    EXPECT_FALSE(ads().showInterstitial("main"));
    EXPECT_FALSE(ads().showInterstitial("show"));
    EXPECT_EQ(ads().card(), Ads::Card::None);
    int done = 0;
    EXPECT_TRUE(ads().showRewardedVideo([&] { ++done; }));
    EXPECT_EQ(done, 0);  // never within the request
    h.run(1);
    EXPECT_EQ(done, 1);
    h.run(3);
    EXPECT_EQ(done, 1);
    ASSERT_EQ(ads().requests().size(), 3u);
    EXPECT_EQ(ads().requests()[0].placement, "main");
    EXPECT_FALSE(ads().requests()[0].shown);
    EXPECT_EQ(ads().requests()[2].kind, "rewarded");
    EXPECT_TRUE(ads().requests()[2].completed);
}

TEST_F(AdsOff, PendingVideoIsDroppedWithItsScene) {
    int done = 0;
    ads().showRewardedVideo([&] { ++done; });
    ASSERT_TRUE(h.loadText(R"({ "entities": [] })", "other"));
    h.run(2);
    EXPECT_EQ(done, 0);
}

TEST_F(AdsTest, InterstitialCardClosableAfterTwoSecondsAndCappedAcrossPlacements) {
    EXPECT_TRUE(ads().showInterstitial("main"));
    ASSERT_EQ(ads().card(), Ads::Card::Interstitial);
    vl::Entity* card = ads().cardEntity();
    ASSERT_NE(card, nullptr);
    EXPECT_GT(card->getComponent<vl::Canvas>()->sortOrder, 1000);
    h.runFor(1.5);
    EXPECT_FALSE(ads().closeCard());
    h.runFor(0.6);
    // The close control is a real button on the card.
    vl::Entity* close = card->find("Panel/Close");
    ASSERT_NE(close, nullptr);
    close->getComponent<vl::Button>()->press();
    EXPECT_EQ(ads().card(), Ads::Card::None);

    EXPECT_FALSE(ads().showInterstitial("show"));  // within 60 s of the last one
    h.runFor(57.0);
    EXPECT_FALSE(ads().showInterstitial("main"));
    h.runFor(1.0);
    EXPECT_TRUE(ads().showInterstitial("show"));
}

TEST_F(AdsTest, CardTakesThePointersOverTheLevel) {
    ASSERT_TRUE(h.loadText(R"({ "entities": [ { "name": "HUD", "components": [ { "type": "Canvas" },
        { "type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } ],
      "children": [ { "name": "Left", "components": [ { "type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0.5, 1],
        "sizeDelta": [0, 0] }, { "type": "TouchPanel" } ] } ] } ] })"));
    auto* ui = h.engine.subsystem<vl::UI>();
    h.run(1);
    EXPECT_EQ(ui->hit({100, 900}), h.find("HUD/Left"));
    ads().showInterstitial("main");
    h.run(1);
    vl::Entity* top = ui->hit({100, 900});
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->root(), ads().cardEntity());
}

TEST_F(AdsTest, RewardedVideoCompletesAfterFiveSecondsOrGrantsNothingWhenClosed) {
    int done = 0;
    ASSERT_TRUE(ads().showRewardedVideo([&] { ++done; }));
    EXPECT_EQ(ads().card(), Ads::Card::Rewarded);
    EXPECT_FALSE(ads().showRewardedVideo([&] { done += 100; }));  // one at a time
    h.runFor(2.5);
    EXPECT_EQ(done, 0);
    EXPECT_NEAR(ads().rewardedLeft(), 2.5, 0.02);
    vl::Entity* fill = ads().cardEntity()->find("Panel/Bar/Fill");
    ASSERT_NE(fill, nullptr);
    EXPECT_NEAR(fill->getComponent<vl::Image>()->fillAmount, 0.5, 0.02);
    h.runFor(2.6);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(ads().card(), Ads::Card::None);

    ASSERT_TRUE(ads().showRewardedVideo([&] { ++done; }));
    h.runFor(1.0);
    EXPECT_TRUE(ads().closeCard());
    h.runFor(6.0);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(ads().requests().back().completed);
}

TEST_F(AdsTest, RequestsAndCardInTheDump) {
    ads().showInterstitial("show");
    const vl::json d = vl::dumpState(h.engine);
    ASSERT_TRUE(d.contains("ads"));
    EXPECT_EQ(d["ads"]["mode"], "house");
    EXPECT_EQ(d["ads"]["card"], "interstitial");
    EXPECT_EQ(d["ads"]["requests"][0]["placement"], "show");
    EXPECT_EQ(d["ads"]["requests"][0]["shown"], true);
}

TEST_F(AdsTest, InterstitialSurvivesASceneLoad) {
    ads().showInterstitial("main");
    ASSERT_TRUE(h.loadText(R"({ "entities": [] })", "ChooseMaps"));
    h.run(1);
    EXPECT_EQ(ads().card(), Ads::Card::Interstitial);
    EXPECT_NE(ads().cardEntity(), nullptr);
}

}  // namespace
