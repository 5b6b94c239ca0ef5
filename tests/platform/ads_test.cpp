// The advertising service: modes, the house cards, frequency capping and
// the rewarded video's completion.
#include "platform/ads.hpp"

#include <gtest/gtest.h>

#include "platform/inspect.hpp"
#include "platform/ui.hpp"
#include "support/harness.hpp"
#include "support/test_components.hpp"

using vl::Ads;
using vltest::Harness;

namespace {

// Reads key ups in its frame tick, and on request asks for an interstitial
// and loads a scene in the same tick.
class tAdsProbe : public vl::Component {
    VL_COMPONENT(tAdsProbe)
public:
    // Name for an empty scene to load on the next Update; an empty string means there is nothing
    // to do, so the probe only watches keys until a test sets this.
    std::string askThenLoad;
    // Latches: a key up is reported for a frame, so each result is OR-ed in and stays true for the
    // test to read after the run.
    bool upA = false, upD = false;
    void Update() override {
        upA = upA || vl::engine().input.getKeyUp("A");
        upD = upD || vl::engine().input.getKeyUp("D");
        if (askThenLoad.empty()) return;
        // The advert is requested before the load, so the card is already pending when the load of
        // the new scene is asked for in the same tick.
        vl::engine().subsystem<Ads>()->showInterstitial("main");
        vl::engine().scenes.loadText(R"({ "entities": [] })", askThenLoad);
        // Cleared so that the request is made once. This writes to the component after loadText,
        // so it relies on the load not destroying the old scene inside that call.
        askThenLoad.clear();
    }
};
void tAdsProbe::describe(vl::Fields<tAdsProbe>& f) {
    f.field("askThenLoad", &tAdsProbe::askThenLoad);
}
VL_REGISTER(tAdsProbe)

vl::EngineConfig withAds(const std::string& mode) {
    vl::EngineConfig c;
    // An empty mode leaves the setting out altogether, which is how the default gets tested,
    // rather than storing an empty value.
    if (!mode.empty()) c.settings["ads"] = mode;
    return c;
}

struct AdsTest : ::testing::Test {
    explicit AdsTest(const std::string& mode = "house") : h(withAds(mode)) {
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(h.loadText(R"({ "entities": [ { "name": "Level" } ] })"));
    }
    Ads& ads() { return *h.engine.subsystem<Ads>(); }
    Harness h;
};

struct AdsInstant : AdsTest {
    AdsInstant() : AdsTest("instant") {}
};

using Rewarded = Ads::Rewarded;

TEST(AdsMode, FromTheSettingWithHeadlessDefaultInstant) {
    // The empty string means no setting at all; it and the unknown "bogus" both end in Instant.
    const std::pair<std::string, vl::AdsMode> cases[] = {{"", vl::AdsMode::Instant},
                                                         {"off", vl::AdsMode::Off},
                                                         {"instant", vl::AdsMode::Instant},
                                                         {"house", vl::AdsMode::House},
                                                         {"bogus", vl::AdsMode::Instant}};
    for (const auto& [setting, want] : cases) {
        Harness h(withAds(setting));
        EXPECT_EQ(h.engine.subsystem<Ads>()->mode(), want) << setting;
    }
}

TEST(AdsOff, NoAdvertsAndNoVideoToShow) {
    Harness h(withAds("off"));
    ASSERT_TRUE(h.loadText(R"({ "entities": [] })"));
    auto& a = *h.engine.subsystem<Ads>();
    EXPECT_FALSE(a.showInterstitial("main"));
    int done = 0;
    EXPECT_EQ(a.showRewardedVideo([&] { ++done; }), Rewarded::Unavailable);
    // Nothing pending: a second request is not "busy" either.
    EXPECT_EQ(a.showRewardedVideo([&] { ++done; }), Rewarded::Unavailable);
    // Frames run here because instant mode completes a video on a later frame; done staying 0
    // shows that neither refused callback was kept.
    h.run(3);
    EXPECT_EQ(done, 0);
    // Refused requests are recorded too: one interstitial, then two videos, so index 1 is the
    // first video.
    ASSERT_EQ(a.requests().size(), 3u);
    EXPECT_FALSE(a.requests()[1].shown);
    EXPECT_FALSE(a.requests()[1].completed);
}

TEST_F(AdsInstant, InterstitialsNeverShowAndVideosCompleteNextFrame) {
    EXPECT_FALSE(ads().showInterstitial("main"));
    EXPECT_FALSE(ads().showInterstitial("show"));
    EXPECT_EQ(ads().card(), Ads::Card::None);
    int done = 0;
    EXPECT_EQ(ads().showRewardedVideo([&] { ++done; }), Rewarded::Started);
    EXPECT_EQ(done, 0);  // never within the request
    h.run(1);
    EXPECT_EQ(done, 1);
    // Further frames must not call the callback a second time.
    h.run(3);
    EXPECT_EQ(done, 1);
    ASSERT_EQ(ads().requests().size(), 3u);
    EXPECT_EQ(ads().requests()[0].placement, "main");
    EXPECT_FALSE(ads().requests()[0].shown);
    EXPECT_EQ(ads().requests()[2].kind, "rewarded");
    EXPECT_TRUE(ads().requests()[2].completed);
}

TEST_F(AdsInstant, PendingVideoIsDroppedWithItsScene) {
    int done = 0;
    ads().showRewardedVideo([&] { ++done; });
    // The scene is replaced before any frame has run, while the video is still waiting for its
    // completion; the two frames after it would have been enough to deliver the reward.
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
    vl::Entity* close = card->find("Panel/Close");
    vl::Entity* count = card->find("Panel/Countdown");
    ASSERT_TRUE(close && count);
    auto countdown = [&] { return count->getComponent<vl::Text>()->text; };
    EXPECT_FALSE(close->activeSelf());  // no close control during the countdown
    EXPECT_EQ(countdown(), "2");
    // 1.5 s in, 0.5 s is left and the text reads "1", so the countdown rounds up and goes blank
    // only when the close control appears.
    h.runFor(1.5);
    EXPECT_EQ(countdown(), "1");
    EXPECT_FALSE(close->activeSelf());
    // Closing from code obeys the countdown as well: closeCard refuses and returns false until it
    // is over.
    EXPECT_FALSE(ads().closeCard());
    // 1.5 + 0.6 = 2.1 s, just past the two seconds.
    h.runFor(0.6);
    EXPECT_EQ(countdown(), "");
    EXPECT_TRUE(close->activeSelf());
    // The close control is a real button on the card.
    close->getComponent<vl::Button>()->press();
    EXPECT_EQ(ads().card(), Ads::Card::None);

    EXPECT_FALSE(ads().showInterstitial("show"));  // within 60 s of the last one
    // 2.1 + 57 = 59.1 s since the card was shown, still inside the gap; one more second makes 60.1
    // s and the next request is granted. The gap therefore runs from the last card shown, and the
    // two refused requests in between do not restart it.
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
    // Checked before the card exists, so the later hit on the same point proves that the card took
    // it from the panel.
    EXPECT_EQ(ui->hit({100, 900}), h.find("HUD/Left"));
    ads().showInterstitial("main");
    h.run(1);
    vl::Entity* top = ui->hit({100, 900});
    ASSERT_NE(top, nullptr);
    // Compared by root, since the entity hit may be any descendant of the card.
    EXPECT_EQ(top->root(), ads().cardEntity());
}

TEST_F(AdsTest, RewardedVideoCompletesAfterFiveSecondsOrGrantsNothingWhenClosed) {
    int done = 0;
    ASSERT_EQ(ads().showRewardedVideo([&] { ++done; }), Rewarded::Started);
    EXPECT_EQ(ads().card(), Ads::Card::Rewarded);
    // Adding 100 tells the callbacks apart: done being exactly 1 later shows that the busy
    // request's callback was dropped, not queued.
    EXPECT_EQ(ads().showRewardedVideo([&] { done += 100; }), Rewarded::Busy);  // one at a time
    h.runFor(2.5);
    EXPECT_EQ(done, 0);
    EXPECT_NEAR(ads().rewardedLeft(), 2.5, 0.02);
    vl::Entity* fill = ads().cardEntity()->find("Panel/Rewarded/Bar/Fill");
    ASSERT_NE(fill, nullptr);
    // The bar shows the share already played: 2.5 s of 5 s is 0.5. The tolerance allows for whole
    // frames.
    EXPECT_NEAR(fill->getComponent<vl::Image>()->fillAmount, 0.5, 0.02);
    h.runFor(2.6);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(ads().card(), Ads::Card::None);

    ASSERT_EQ(ads().showRewardedVideo([&] { ++done; }), Rewarded::Started);
    h.runFor(1.0);
    // A rewarded card can be closed before its time is up, unlike an interstitial in its
    // countdown; the price is the reward.
    EXPECT_TRUE(ads().closeCard());
    // Runs well past the five seconds the closed video would have needed, to catch a reward
    // arriving late.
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

TEST_F(AdsTest, CardGoesWithTheSceneItWasAskedForIn) {
    ads().showInterstitial("main");
    h.run(1);  // on screen
    // A Ref rather than a raw pointer: it tests false once its entity is destroyed, which is
    // checked after the scene change.
    vl::Ref<vl::Entity> card(ads().cardEntity());
    ASSERT_TRUE(card);
    ASSERT_TRUE(h.loadText(
        R"({ "entities": [ { "name": "Next", "components": [ { "type": "tAdsProbe" } ] } ] })",
        "ChooseMaps"));
    h.run(1);
    EXPECT_EQ(ads().card(), Ads::Card::None);
    EXPECT_FALSE(card);
    EXPECT_FALSE(h.engine.held());
    // The record stays "shown" because this card did reach the screen before its scene went.
    EXPECT_TRUE(ads().requests().back().shown);

    // Asked for in the very frame its scene goes: never on screen, and the
    // gap is not spent on it.
    h.runFor(61);
    // The probe makes its request from inside a frame tick, so the request and the scene change
    // fall in the same frame.
    h.find("Next")->getComponent<tAdsProbe>()->askThenLoad = "after";
    h.run(1);
    EXPECT_EQ(h.engine.scenes.activeName(), "after");
    EXPECT_EQ(ads().card(), Ads::Card::None);
    ASSERT_EQ(ads().requests().size(), 2u);
    EXPECT_FALSE(ads().requests().back().shown);
    // Granted straight after the dropped request, which it could not be if that one had started
    // the 60 s gap.
    EXPECT_TRUE(ads().showInterstitial("show"));
}

TEST_F(AdsTest, ACardHoldsTheSceneUntilItCloses) {
    ASSERT_TRUE(h.loadText(
        R"({ "entities": [ { "name": "Level", "components": [ { "type": "tRecorder" } ] } ] })"));
    h.run(2);
    auto& rec = *h.find("Level")->getComponent<vltest::tRecorder>();
    // Counts and clocks are taken as a baseline just before the card, so what follows compares
    // against the moment the hold began.
    const int updates = rec.updates, fixed = rec.fixedUpdates;
    const double time = h.engine.time.time(), unscaled = h.engine.time.unscaledTime();
    const auto frame = h.engine.time.frameCount();
    ASSERT_TRUE(ads().showInterstitial("show"));
    EXPECT_TRUE(h.engine.held());
    h.run(150);  // 2.5 s of card
    EXPECT_EQ(rec.updates, updates);
    EXPECT_EQ(rec.fixedUpdates, fixed);
    // Exact equality on doubles is intended: a held clock does not advance at all, so there is no
    // rounding to allow for.
    EXPECT_EQ(h.engine.time.time(), time);
    EXPECT_EQ(h.engine.time.unscaledTime(), unscaled);
    EXPECT_EQ(h.engine.time.frameCount(), frame);
    // Escape (or a phone's back key) closes it once the countdown is over.
    h.engine.input.pressKey("ESCAPE");
    // This frame handles the key and closes the card but does not yet update the scene; the next
    // one does. That is why two frames run and the counts rise by only one.
    h.run(1);
    EXPECT_EQ(ads().card(), Ads::Card::None);
    h.run(1);
    EXPECT_EQ(rec.updates, updates + 1);
    EXPECT_EQ(h.engine.time.frameCount(), frame + 1);
    EXPECT_NEAR(h.engine.time.time(), time + 1.0 / 60, 1e-9);
}

TEST_F(AdsTest, HoldingLetsGoOfKeysAndPointersAndTheSceneHearsTheUps) {
    ASSERT_TRUE(h.loadText(R"({ "entities": [ { "name": "HUD", "components": [ { "type": "Canvas" },
        { "type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] }, { "type": "tAdsProbe" } ],
      "children": [ { "name": "Left", "components": [ { "type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0.5, 1],
        "sizeDelta": [0, 0] }, { "type": "TouchPanel" } ] } ] } ] })"));
    auto* ui = h.engine.subsystem<vl::UI>();
    h.run(1);
    h.engine.input.pressKey("A");
    h.engine.input.pressKey("D");
    // Together with the two keys this leaves a pointer down on the panel, so the hold has both
    // kinds of input to release.
    ASSERT_TRUE(ui->hold(*h.find("HUD/Left")));
    h.run(1);
    auto& panel = *h.find("HUD/Left")->getComponent<vl::TouchPanel>();
    EXPECT_EQ(panel.pointersDown(), 1);
    ads().showInterstitial("main");
    h.run(1);
    EXPECT_EQ(panel.pointersDown(), 0);
    EXPECT_EQ(ui->pointerCount(), 0u);
    EXPECT_FALSE(h.engine.input.getKey("A"));
    h.engine.input.pressKey("D");  // pressed again while the card is up, still down after
    h.runFor(2.1);
    ASSERT_TRUE(ads().closeCard());
    // The first frame that runs again sees A go up, but not D, which is down.
    auto& probe = *h.find("HUD")->getComponent<tAdsProbe>();
    // Still false although A is already up for the engine: the probe's Update does not run while
    // the scene is held, so the key up has to be kept for it.
    EXPECT_FALSE(probe.upA);
    h.run(1);
    EXPECT_TRUE(probe.upA);
    EXPECT_FALSE(probe.upD);
    EXPECT_TRUE(h.engine.input.getKey("D"));
}

TEST_F(AdsTest, EachCardShowsOneTipAndTheNextCardAnother) {
    std::vector<std::string> seen;  // the tips' names (each card goes when closed)
    for (int i = 0; i < 2; ++i) {
        // A null callback is accepted; this test needs only the card.
        ASSERT_EQ(ads().showRewardedVideo(nullptr), Rewarded::Started);
        auto* card = ads().cardEntity()->getComponent<vl::AdsCard>();
        ASSERT_GE(card->tips.size(), 2u);
        int shown = 0;
        for (const auto& t : card->tips)
            if (t->activeSelf()) {
                ++shown;
                // The name is copied out because the tip goes with its card.
                seen.push_back(t->name());
                EXPECT_FALSE(t->find("Body")->getComponent<vl::Text>()->text.empty());
            }
        EXPECT_EQ(shown, 1);
        ASSERT_TRUE(ads().closeCard());
        h.run(1);
    }
    ASSERT_EQ(seen.size(), 2u);
    // The choice of tip has to carry over from one card to the next, as each card is built anew.
    EXPECT_NE(seen[0], seen[1]);
}

TEST_F(AdsTest, AMissingCardTemplateShowsNothingAndNoVideo) {
    vl::EngineConfig cfg = withAds("house");
    // An assets folder with nothing in it, so the card's template cannot be found.
    cfg.assetsDir = vltest::tempDir("ads_no_card");
    Harness bare(cfg);
    ASSERT_TRUE(bare.loadText(R"({ "entities": [] })"));
    auto& a = *bare.engine.subsystem<Ads>();
    EXPECT_FALSE(a.showInterstitial("main"));
    EXPECT_TRUE(
        bare.logged("Ads: the card template \"prefab_AdsCard\" cannot be built; no card shown"));
    // The service failed to load: the game is told, so it can offer its own way on.
    int done = 0;
    EXPECT_EQ(a.showRewardedVideo([&] { ++done; }), Rewarded::Unavailable);
    // A card that could not be built must not hold the scene, or the game would stop with nothing
    // on screen to close.
    EXPECT_FALSE(bare.engine.held());
    bare.run(2);
    EXPECT_EQ(done, 0);
}

}  // namespace
