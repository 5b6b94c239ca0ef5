// The free revival with no video to show (--ads off): the revival panel says
// so, counts down and revives at the checkpoint for a life; with no lives
// left the ads panel opens as it always did. Through the real program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/harness.hpp"

namespace {

using nlohmann::json;

const std::string kCard = "HUD/Canvas/panel_Revival/Card/";

// Runs the built program headless on scene 0_0 and returns the dump it leaves after that many
// frames. The tag names the directory for script, data and dump, so runs with different tags share
// no progress. A missing dump fails the test and gives a null json.
json run(const std::string& tag, const std::string& script, int frames,
         const std::string& ads = "off") {
    const std::string dir = vltest::tempDir("free_revival_" + tag);
    std::ofstream(dir + "/die.input") << script;
    const std::string cmd = std::string("\"") + VORLANTH_BINARY +
                            "\" --headless --scene 0_0 --ads " + ads + " --input \"" + dir +
                            "/die.input\" --frames " + std::to_string(frames) + " --data-dir \"" +
                            dir + "\" --dump \"" + dir + "/dump.json\" > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dir + "/dump.json");
    EXPECT_TRUE(in.good());
    return in.good() ? json::parse(in) : json();
}

// Returns a reference into d, so the dump must stay in a variable while the result is used. A path
// that is not found fails the test and returns the static null.
const json& entityRef(const json& d, const std::string& path) {
    static const json none;
    for (const auto& e : d["entities"])
        if (e["path"] == path) return e;
    ADD_FAILURE() << "no " << path;
    return none;
}

// Dies at 0.2 s, asks for a revival at 0.5 s.
const char* kDieAndAsk =
    "0.2 set Player zPlayer.isDead true\n"
    "0.2 call Player zPlayer.Dead_ShowRevival\n"
    "0.5 tap HUD/Canvas/panel_Revival/Card/btn_Revive\n";

TEST(FreeRevival, SaysSoCountsDownAndRevives) {
    struct Step {
        int frames;
        const char* count;  // "" once it has revived
    };
    // At 60 frames a second the tap at 0.5 s falls on frame 30, so these moments lie about 0.25,
    // 1.2, 2.2 and 3.25 seconds into the count: one in each of its three seconds and one just
    // after. A dump shows only the last frame, so each moment needs its own run from the start.
    const Step steps[] = {{45, "3"}, {100, "2"}, {160, "1"}, {225, ""}};
    for (const Step& s : steps) {
        const json d = run(std::to_string(s.frames), kDieAndAsk, s.frames);
        const json& soul = entityRef(d, "Player")["components"]["zPlayer"];
        const bool counting = *s.count != 0;
        EXPECT_EQ(entityRef(d, kCard + "Fallback")["activeSelf"], counting) << s.frames;
        EXPECT_EQ(entityRef(d, kCard + "Hint")["activeSelf"], !counting) << s.frames;
        EXPECT_EQ(entityRef(d, kCard + "btn_Revive")["components"]["Button"]["interactable"],
                  !counting)
            << s.frames;
        EXPECT_EQ(entityRef(d, "HUD/Canvas/panel_Revival")["active"], counting) << s.frames;
        EXPECT_EQ(soul["isDead"], counting) << s.frames;
        if (counting) {
            EXPECT_EQ(entityRef(d, kCard + "Fallback/Count")["components"]["Text"]["text"],
                      s.count);
            // The life is taken when the count ends, not when the revival is asked for.
            EXPECT_EQ(soul["life"], 2);
        } else {
            EXPECT_EQ(soul["life"], 1);  // a revival costs its life as always
            // At its checkpoint a quarter second ago, sinking gently since.
            const json& at = entityRef(d, "Player")["position"];
            const json& start = entityRef(d, "Start")["position"];
            EXPECT_NEAR(at[0].get<double>(), start[0].get<double>(), 0.01);
            EXPECT_NEAR(at[1].get<double>(), start[1].get<double>(), 0.3);
        }
        // No video was shown or completed.
        for (const auto& r : d["ads"]["requests"]) {
            if (r["kind"] == "rewarded") {
                EXPECT_FALSE(r["completed"].get<bool>());
            }
        }
    }
}

// The second ask at 1.0 s calls the handler directly, because the button is not interactable
// during the count. Had it restarted the three seconds, the soul would stay dead until about frame
// 240, after this dump; had it cost another life, life would not be 1.
TEST(FreeRevival, AskingAgainWhileCountingChangesNothing) {
    const json d = run(
        "twice", std::string(kDieAndAsk) + "1.0 call HUD zUIGroupController.f_Revival_Yes\n", 225);
    EXPECT_EQ(entityRef(d, "Player")["components"]["zPlayer"]["life"], 1);
    EXPECT_FALSE(entityRef(d, "Player")["components"]["zPlayer"]["isDead"].get<bool>());
}

// The lives are set to 0 before the death at 0.2 s, and frame 40 is only about ten frames after
// the tap.
TEST(FreeRevival, WithNoLivesLeftTheAdsPanelOpensAtOnce) {
    const json d = run("nolives", std::string("0.1 set Player zPlayer.life 0\n") + kDieAndAsk, 40);
    EXPECT_TRUE(entityRef(d, "HUD/Canvas/panel_Ads")["active"].get<bool>());
    EXPECT_TRUE(entityRef(d, "Player")["components"]["zPlayer"]["isDead"].get<bool>());
    EXPECT_FALSE(entityRef(d, kCard + "Fallback")["activeSelf"].get<bool>());
}

// At frame 40 a count would still be running, so a living soul shows that the revival did not wait
// for one.
TEST(FreeRevival, AVideoThatCanBeShownStillRevivesAtOnce) {
    const json d = run("instant", kDieAndAsk, 40, "instant");
    EXPECT_FALSE(entityRef(d, "Player")["components"]["zPlayer"]["isDead"].get<bool>());
    EXPECT_FALSE(entityRef(d, kCard + "Fallback")["activeSelf"].get<bool>());
}

}  // namespace
