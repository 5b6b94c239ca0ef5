// The intro story: pictures and captions on their timings, replay, skip,
// and the caption's place on a 4:3 screen.
#include <gtest/gtest.h>

#include "menus/zIntroController.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"
#include "support/harness.hpp"
#include "support/stores.hpp"

namespace {

using vltest::kStores;

// The shipped chooser on its first opening, which starts the story; frames
// of 0.01 s.
struct Intro {
    static constexpr double kDt = 0.01;
    vltest::Harness h;
    // Taken at the end of the chooser's first frame. The step times in the tests count from here,
    // not from the start of the engine.
    double t0 = 0;  // when the story started

    void open(vl::vec2 screen = {1080, 1920}) {
        // The screen size has to be set before the chooser loads, because the caption's place is
        // settled once, when the panel starts.
        h.engine.subsystem<vl::UI>()->setScreenSize(screen);
        ASSERT_TRUE(h.loadText(kStores, "HomeScreen"));
        ASSERT_TRUE(h.load("ChooseMaps"));
        h.run(1, kDt);
        t0 = h.engine.time.time();
        ASSERT_TRUE(panel()->activeInHierarchy());
    }
    // Runs to `s` seconds after the start of the story (a few frames in).
    void runTo(double s) {
        while (h.engine.time.time() - t0 < s - 1e-9) h.engine.step(kDt);
    }
    vl::Entity* panel() { return h.find("Canvas/Intro"); }
    zIntroController& intro() { return *panel()->getComponent<zIntroController>(); }
    // Counts each picture's own switch and not whether it is visible, so the number does not
    // depend on the state of the panel around it.
    int picturesShown() {
        int n = 0;
        for (auto* p :
             {&intro().Pic01, &intro().Pic02, &intro().Pic03, &intro().Pic04, &intro().Pic05})
            n += (*p)->activeSelf() ? 1 : 0;
        return n;
    }
    std::string caption() { return intro().message->text; }
    bool replayShown() { return intro().btn_Replay->activeSelf(); }
};

TEST(IntroStory, PicturesAndCaptionsFollowTheirTimings) {
    Intro s;
    s.open();
    struct Step {
        double at;
        int pictures;
        int caption;
        bool replay;
    };
    // Just before and at each step: 0, 4, 8, 12, 16, 20 s.
    const Step steps[] = {{0, 1, 0, false},     {3.99, 1, 0, false}, {4, 2, 1, false},
                          {8, 3, 2, false},     {12, 4, 3, false},   {16, 5, 4, false},
                          {19.99, 5, 4, false}, {20, 5, 5, true},    {27.99, 5, 5, true}};
    for (const Step& st : steps) {
        // Time only moves forward here, so the steps must stay in rising order. A step with an
        // earlier time would run no frames and be checked against the state left by the one
        // before.
        s.runTo(st.at);
        SCOPED_TRACE(st.at);
        ASSERT_TRUE(s.panel()->activeSelf());
        EXPECT_EQ(s.picturesShown(), st.pictures);
        EXPECT_EQ(s.caption(), zIntroController::kCaptions[st.caption]);
        EXPECT_EQ(s.replayShown(), st.replay);
    }
    // The panel closes by itself 8 s after the last caption, and the circles are then in view
    // without any tap.
    s.runTo(28);
    EXPECT_FALSE(s.panel()->activeSelf());
    EXPECT_TRUE(s.h.find("Canvas/Circles")->activeInHierarchy());
}

TEST(IntroStory, CaptionsAreTheStorysOwnWords) {
    const char* expected[] = {"黑暗中有一本旧书，没有人知道它在那里有多久了。",
                              "它的名字是Vorlanth，有人捡到了它。",
                              "这是一个好奇的小男孩，他打开它。",
                              "突然，他被书中的神秘龙卷风吸引住了",
                              "他的灵魂被神秘世界俘虏。",
                              "他必须完成九圈地狱才能回到他的世界。"};
    // The loop bound, the expected list and the captions must keep the same length. The step table
    // in the timing test picks captions by these same indexes.
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(zIntroController::kCaptions[i], expected[i]) << i;
}

TEST(IntroStory, ReplayStartsOverFromTheFirstPicture) {
    Intro s;
    s.open();
    // At 22 s all five pictures and the replay button are up, so the replay has everything to
    // undo.
    s.runTo(22);
    ASSERT_TRUE(s.replayShown());
    ASSERT_TRUE(s.h.engine.subsystem<vl::UI>()->tap(*s.h.find("Canvas/Intro/Replay")));
    // Checked before another frame runs: the tap itself has to hide the later pictures and put the
    // first caption back.
    EXPECT_EQ(s.picturesShown(), 1);
    EXPECT_TRUE(s.intro().Pic01->activeSelf());
    EXPECT_FALSE(s.replayShown());
    EXPECT_EQ(s.caption(), zIntroController::kCaptions[0]);
    // The timings start anew at the tap, so the second picture is due at 22 + 4 = 26 s on the
    // clock of the first run.
    s.runTo(22 + 4);
    EXPECT_EQ(s.picturesShown(), 2);
    s.runTo(22 + 27.99);
    EXPECT_TRUE(s.panel()->activeSelf());  // the first run's close at 28 s is gone
    // The replay has its full 28 s and closes at 50 s.
    s.runTo(22 + 28);
    EXPECT_FALSE(s.panel()->activeSelf());
}

TEST(IntroStory, SkipClosesAtOnceAndTheChoosersReplayPlaysFromTheStart) {
    Intro s;
    s.open();
    // Three pictures are up at 9 s and later steps are still waiting, so the skip interrupts a
    // story in progress.
    s.runTo(9);
    ASSERT_TRUE(s.h.engine.subsystem<vl::UI>()->tap(*s.h.find("Canvas/Intro/Skip")));
    EXPECT_FALSE(s.panel()->activeSelf());
    // Runs well past 28 s, where the skipped story would have ended, to show that none of its
    // waiting steps opens the panel again.
    s.runTo(40);
    EXPECT_FALSE(s.panel()->activeSelf());
    ASSERT_TRUE(s.h.engine.subsystem<vl::UI>()->tap(*s.h.find("Canvas/Circles/ReplayIntro")));
    EXPECT_TRUE(s.panel()->activeSelf());
    EXPECT_EQ(s.picturesShown(), 1);
    EXPECT_EQ(s.caption(), zIntroController::kCaptions[0]);
    // The replay starts at some later point of the same clock. Its offset from t0 is kept so that
    // runTo can still be used for the step 4 s into it.
    const double again = s.h.engine.time.time() - s.t0;
    s.runTo(again + 4);
    EXPECT_EQ(s.picturesShown(), 2);
}

TEST(IntroStory, TheCaptionMovesUpOnlyOnScreensOfAboutThreeByFour) {
    struct Case {
        vl::vec2 screen;  // width, height
        float up;
    };
    // Width over height decides. 1024 x 768 is 1.33 and moves the caption, while 1000 x 700 (1.43)
    // and 1000 x 800 (1.25) lie close on either side and must not.
    const Case cases[] = {{{1024, 768}, 185},
                          {{1920, 1080}, 0},
                          {{1080, 1920}, 0},
                          {{1000, 700}, 0},
                          {{1000, 800}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
        Intro s;
        s.open(c.screen);
        s.h.run(2, Intro::kDt);
        EXPECT_FLOAT_EQ(s.intro().message->entity().localPosition().y, c.up);
        EXPECT_FLOAT_EQ(s.intro().message->lineSpacing, 2.5f);
        // Once per panel lifetime, not on each showing.
        s.intro().f_Skip();
        s.h.call("Controller", "zChooseMapsController.f_ReplayIntro");
        s.h.run(2, Intro::kDt);
        // Were the shift added on every showing, the 4:3 case would now read 185 + 185 = 370.
        EXPECT_FLOAT_EQ(s.intro().message->entity().localPosition().y, c.up);
    }
}

TEST(LineSpacing, AppliesItsValueToTheTextOnItsEntity) {
    vltest::Harness h;
    ASSERT_TRUE(h.loadText(R"({ "entities": [
      { "name": "T", "components": [ { "type": "Text" }, { "type": "zAdjustLineSpacingForText", "lineSpacing": 1.7 } ] },
      { "name": "Bare", "components": [ { "type": "zAdjustLineSpacingForText" } ] } ] })"));
    h.run(1);
    EXPECT_FLOAT_EQ(h.find("T")->getComponent<vl::Text>()->lineSpacing, 1.7f);
    // An entity without a text gets a log line naming it, and the scene goes on running.
    EXPECT_TRUE(h.logged("zAdjustLineSpacingForText Bare: no Text on this entity"));
}

}  // namespace
