/*
 * Checks how text input scripts become events and how those events reach a running engine. Tables
 * of single lines pin down the fields parseInputScript fills in and the errors it throws; round
 * trips send events through formatEvent and back. The later tests give the events to an
 * InputScript and drive it in a fixed order: applyDue gets the time at which the coming step will
 * end, then the engine steps. The other way round, the step would run without its events.
 */
#include "app/input_script.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/harness.hpp"
#include "support/test_components.hpp"

namespace {

using vlapp::EventKind;
using vlapp::InputEvent;
using vlapp::InputScript;
using vlapp::InputScriptError;
using vlapp::parseInputScript;

// One script line and the event expected from it. A null value stands both for a line without a
// value and for a written null, so the two compare alike.
struct GoodLine {
    const char* text;
    double seconds;
    EventKind kind;
    const char* target;
    const char* member;
    vl::json value;
};

// Each text is a whole script of its own. The cases pin how values are read: 3 and true become
// JSON scalars, 1 2 becomes the array [1, 2], Level/Door stays a string, and quotes keep spaces
// and # inside one value.
TEST(AppInputScript, ParsesEveryEventKind) {
    const GoodLine cases[] = {
        {"0 key-down D", 0, EventKind::KeyDown, "D", "", nullptr},
        {"1.5 key-up escape", 1.5, EventKind::KeyUp, "escape", "", nullptr},
        {"1.6 pad-down LEFTSHOULDER", 1.6, EventKind::PadDown, "LEFTSHOULDER", "", nullptr},
        {"1.7 pad-up dpup", 1.7, EventKind::PadUp, "dpup", "", nullptr},
        {"2 tap HUD/Canvas/btn_Pause", 2, EventKind::Tap, "HUD/Canvas/btn_Pause", "", nullptr},
        {"  2.25\thold HUD/TouchLeft  ", 2.25, EventKind::Hold, "HUD/TouchLeft", "", nullptr},
        {"3 release HUD/TouchLeft # let go", 3, EventKind::Release, "HUD/TouchLeft", "", nullptr},
        {"4 call Player zPlayer.f_Revival_Yes", 4, EventKind::Call, "Player",
         "zPlayer.f_Revival_Yes", nullptr},
        {"4 call Ctl zMapController.SetIDLevel 3", 4, EventKind::Call, "Ctl",
         "zMapController.SetIDLevel", 3},
        {"4 set Player zPlayer.isTestMode true", 4, EventKind::Set, "Player", "zPlayer.isTestMode",
         true},
        {"4 set P A.speed -2.5", 4, EventKind::Set, "P", "A.speed", -2.5},
        {"4 set P A.text \"two words # not a comment\"", 4, EventKind::Set, "P", "A.text",
         "two words # not a comment"},
        {"4 set P A.text 你好", 4, EventKind::Set, "P", "A.text", "你好"},
        {"4 set P A.target Level/Door", 4, EventKind::Set, "P", "A.target", "Level/Door"},
        {"4 set P A.point 1 2", 4, EventKind::Set, "P", "A.point", vl::json::array({1, 2})},
        {"4 set P A.point [1, 2, 3]", 4, EventKind::Set, "P", "A.point",
         vl::json::array({1, 2, 3})},
        {"4 set P A.target null", 4, EventKind::Set, "P", "A.target", nullptr},
        {"4 set \"My Thing/Sub\" A.flag false", 4, EventKind::Set, "My Thing/Sub", "A.flag", false},
        {"6 load ChooseMaps", 6, EventKind::Load, "ChooseMaps", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto events = parseInputScript(c.text, "s.txt");
        ASSERT_EQ(events.size(), 1u);
        const InputEvent& e = events[0];
        EXPECT_DOUBLE_EQ(e.seconds, c.seconds);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.target, c.target);
        EXPECT_EQ(e.member, c.member);
        EXPECT_EQ(e.value, c.value);
        EXPECT_EQ(e.line, 1);
    }
}

TEST(AppInputScript, MoveTakesTwoOrThreeCoordinates) {
    const auto events = parseInputScript("5 move Player 0 12\n5 move Player 1 -2 3.5\n", "s.txt");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].position, vl::vec3(0, 12, 0));
    // An omitted z leaves 0 in position, the same number a written 0 gives, so hasZ is what tells
    // the two apart.
    EXPECT_FALSE(events[0].hasZ);
    EXPECT_EQ(events[1].position, vl::vec3(1, -2, 3.5f));
    EXPECT_TRUE(events[1].hasZ);
}

TEST(AppInputScript, CommentsAndBlankLinesKeepLineNumbers) {
    // The header, the empty line and the line of spaces are 1 to 3, key-down is 4, the indented
    // comment 5 and key-up 6. The CRLF counts as one line end; counted twice, it would push key-up
    // to 7.
    const auto events =
        parseInputScript("# header\n\n   \n0.5 key-down A\r\n  # indented\n1 key-up A\n", "s.txt");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].line, 4);
    EXPECT_EQ(events[1].line, 6);
}

TEST(AppInputScript, MalformedLinesNameFileAndLine) {
    struct Bad {
        const char* line;
        const char* reason;
    };
    const Bad cases[] = {
        {"key-down D", "expected the time"},
        {"-1 key-down D", "expected the time"},
        {"nan key-down D", "expected the time"},
        {"1s key-down D", "expected the time"},
        {"1", "missing the event"},
        {"1 press D", "unknown event \"press\""},
        {"1 key-down", "needs a key name"},
        {"1 key-down A B", "unexpected \"B\""},
        {"1 pad-down", "needs a gamepad button"},
        {"1 pad-down TRIGGER", "\"TRIGGER\" is not a gamepad button (A, B,"},
        {"1 pad-up A B", "unexpected \"B\""},
        {"1 tap", "needs an entity path"},
        {"1 tap A B", "unexpected \"B\""},
        {"1 call Player", "needs Component.operation"},
        {"1 call Player f_Revive", "expected Component.operation"},
        {"1 set Player zPlayer.isDead", "needs a value"},
        {"1 set Player .isDead true", "expected Component.field"},
        {"1 move Player 1", "needs x and y"},
        {"1 move Player 1 two", "expected a number, got \"two\""},
        {"1 move Player 1 2 3 4", "unexpected \"4\""},
        {"1 load ../etc/passwd", "not a scene name"},
        {"1 load", "needs a scene name"},
        {"1 tap \"unterminated", "unterminated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The broken line is third, between good events, so the reported number has to come from
        // counting lines and the good neighbours must not hide the error.
        const std::string text = std::string("# ok\n0 key-down A\n") + c.line + "\n2 key-up A\n";
        try {
            parseInputScript(text, "replay.txt");
            ADD_FAILURE() << "accepted";
        } catch (const InputScriptError& e) {
            const std::string msg = e.what();
            // With start position 0, rfind can match only at the very beginning, so this is a
            // starts-with test.
            EXPECT_EQ(msg.rfind("replay.txt:3: ", 0), 0u) << msg;
            EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
        }
    }
}

TEST(AppInputScript, RecordedFrameTimesReadBackExactly) {
    // A recorder writes the time of the coming frame; a long game's summed
    // frame times need more than nine digits, and reading one back a hair
    // late would move the event to the next frame.
    double t = 0;
    for (int frame = 1; frame <= 20000; ++frame) {
        // Added up step by step, not computed as frame / 60.0, so that t carries the accumulated
        // rounding of a running clock.
        t += 1.0 / 60.0;
        // Samples 20 frames, from 997 to 19940, the last at about 332 seconds.
        if (frame % 997 != 0) continue;
        vlapp::InputEvent e;
        e.seconds = t;
        e.kind = vlapp::EventKind::Tap;
        e.target = "HUD/Canvas/btn_Pause";
        const auto back = parseInputScript(vlapp::formatEvent(e) + "\n", "rec");
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].seconds, t) << vlapp::formatEvent(e);
    }
}

// Compares events, not text, so the formatter may space or quote differently as long as the
// meaning survives. The target "A B/C" and the value "a # b" come back whole only if they are
// quoted again.
TEST(AppInputScript, FormattedEventsParseBack) {
    const char* text =
        "0.25 key-down D\n0.5 pad-down START\n0.75 pad-up START\n1 tap \"A B/C\"\n2 call X T.op "
        "3\n2 set X T.text \"a # b\"\n3 move X 1.5 "
        "-2\n"
        "3 move X 1 2 3\n4 load HomeScreen\n";
    const auto events = parseInputScript(text, "a");
    std::string again;
    for (const auto& e : events) again += vlapp::formatEvent(e) + "\n";
    const auto reparsed = parseInputScript(again, "b");
    ASSERT_EQ(reparsed.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(again);
        EXPECT_EQ(reparsed[i].kind, events[i].kind);
        EXPECT_EQ(reparsed[i].target, events[i].target);
        EXPECT_EQ(reparsed[i].member, events[i].member);
        EXPECT_EQ(reparsed[i].value, events[i].value);
        EXPECT_EQ(reparsed[i].position, events[i].position);
        EXPECT_DOUBLE_EQ(reparsed[i].seconds, events[i].seconds);
    }
}

// The frame (1-based) before whose step an event of `seconds` applies.
int dueFrame(double seconds, double dt, float timeScale = 1.0f) {
    vl::Engine engine;
    engine.time.setTimeScale(timeScale);
    InputEvent ev;
    ev.seconds = seconds;
    ev.kind = EventKind::KeyDown;
    ev.target = "A";
    InputScript script({ev}, "t");
    for (int frame = 1; frame <= 1000; ++frame) {
        // Asks for the time after the coming step, not the current time, so the event lands before
        // the step whose end reaches it. A result above 0 means it was applied in this pass.
        if (script.applyDue(engine, vlapp::timeAfterStep(engine.time, dt), nullptr) > 0) {
            const double before = engine.time.time();
            engine.step(dt);
            // The first frame whose own game time reaches the event.
            EXPECT_GE(engine.time.time() + 1e-9, seconds);
            // The frame before must not have reached the event, or it came too late. An event at 0
            // cannot meet that, as the clock starts there, so 1 is added and the check becomes
            // 1e-9 < 1.
            EXPECT_LT(before + 1e-9, seconds + (seconds == 0 ? 1 : 0));
            EXPECT_TRUE(engine.input.getKey("A"));
            return frame;
        }
        engine.step(dt);
    }
    // None of the 1000 frames took the event; frames count from 1, so -1 matches no expected
    // value.
    return -1;
}

TEST(AppInputScript, EventAppliesAtStartOfFirstFrameReachingItsTime) {
    struct Case {
        double seconds, dt;
        float timeScale;
        int frame;
    };
    // With steps of 1/60, frame 1 ends at 0.0167 and frame 2 at 0.0333, so 0.02 goes to frame 2.
    // With steps of 0.1, frame 5 reaches 0.5 but 0.55 needs frame 6. The clamped long frames end
    // at 0.1, 0.2 and 0.3, so 0.25 falls in frame 3. At half speed each step adds 1/120, so 0.5
    // takes 60 frames.
    const Case cases[] = {
        {0.0, 1.0 / 60, 1, 1},     {1.0 / 60, 1.0 / 60, 1, 1}, {0.02, 1.0 / 60, 1, 2},
        {1.0, 1.0 / 60, 1, 60},    {0.5, 0.1, 1, 5},           {0.55, 0.1, 1, 6},
        {0.25, 0.5, 1, 3},          // a long frame is clamped to 0.1 s, as the engine clamps it
        {0.5, 1.0 / 60, 0.5f, 60},  // game time is scaled time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "at " << c.seconds << " dt " << c.dt << " scale " << c.timeScale);
        EXPECT_EQ(dueFrame(c.seconds, c.dt, c.timeScale), c.frame);
    }
}

TEST(AppInputScript, EventsRunBeforeTheFrameTicksAndFailuresAreLogged) {
    vltest::Harness h;
    // The journal is reached through the class, not through one recorder, so entries of an earlier
    // test in the same process could mix with these.
    vltest::tRecorder::journal().clear();
    ASSERT_TRUE(h.loadText(R"({"entities": [
        {"name": "Rec", "components": [{"type": "tRecorder"}]},
        {"name": "Box", "components": [{"type": "tHolder"}]}]})"));
    // The ping is written first but due last: 0.02 lies past the end of frame 1 at 0.0167, so it
    // waits for frame 2, while the 0.01 lines go in frame 1. The last four lines are meant to
    // fail.
    InputScript script(parseInputScript("0.02 call Rec tRecorder.ping\n"
                                        "0.01 set Box tHolder.target Rec\n"
                                        "0.01 move Box 2 3\n"
                                        "0.01 set Nobody tHolder.count 1\n"
                                        "0.01 set Box tHolder.count \"many\"\n"
                                        "0.01 call Box tHolder.explode\n"
                                        "0.01 tap Box\n",
                                        "s.txt"),
                       "s.txt");
    for (int i = 0; i < 3; ++i) {
        // The null argument leaves the script without a user interface, which is why the tap
        // fails.
        script.applyDue(h.engine, vlapp::timeAfterStep(h.engine.time, 1.0 / 60), nullptr);
        h.engine.step(1.0 / 60);
    }
    EXPECT_TRUE(script.done());
    EXPECT_EQ(h.get("Box", "tHolder.target"), "Rec");
    EXPECT_EQ(h.find("Box")->position(), vl::vec3(2, 3, 0));
    // The ping (due in frame 2) comes right before frame 2's Update.
    const auto& j = vltest::tRecorder::journal();
    // Keeps the two entries whose order matters: three frames give three updates, with the ping
    // between the first and second.
    std::vector<std::string> updatesAndPings;
    for (const auto& s : j)
        if (s == "r:Update" || s == "r:ping") updatesAndPings.push_back(s);
    EXPECT_EQ(updatesAndPings,
              (std::vector<std::string>{"r:Update", "r:ping", "r:Update", "r:Update"}));
    // Run-time failures are error lines naming the script line; nothing threw.
    std::vector<std::string> errors;
    for (const auto& l : h.engine.log.lines())
        if (l.level == vl::LogLevel::Error) errors.push_back(l.text);
    // Of seven lines, the ping, the target and the move succeed, which leaves four errors in
    // script order.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[0].find("s.txt:4"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("Nobody"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("s.txt:5"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("explode"), std::string::npos) << errors[2];
    EXPECT_NE(errors[3].find("no user interface"), std::string::npos) << errors[3];
}

}  // namespace
