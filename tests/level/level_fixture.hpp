/*
 * Builds scene JSON in memory and runs it through the test harness. SceneOptions and any extra
 * entities go into sceneText, which assembles the scene; LevelTest::load hands that text to the
 * harness and runs one tick. The accessors then look entities up by name or path, so they work
 * only after a load that included those entities. Entity names are the shared contract: component
 * fields, accessors and tests all refer to the same path strings.
 */
#pragma once
// Small level scenes for the level-play tests: a soul with its start point,
// a HUD with every panel, optionally the progress stores and a few tagged
// things to touch (placed far apart, touched by direct contact calls or by
// moving the soul onto them).
#include <string>

#include "level/zGameController.hpp"
#include "level/zPlayer.hpp"
#include "level/zUIGroupController.hpp"
#include "platform/physics.hpp"
#include "platform/ui.hpp"
#include "support/harness.hpp"

namespace leveltest {

using vl::json;

struct SceneOptions {
    // Without the HUD, hud(), lifeText() and HUD paths have nothing to look up.
    bool hud = true;
    // circle and level below are written into the scene only when this is true.
    bool store = false;
    int circle = 0;
    int level = 0;
    bool controller = true;
    bool checkPoint = true;
    // Merged last into the zPlayer component, so an entry here replaces a default of the same key,
    // checkPoint included.
    json soulFields = json::object();
};

inline json tagged(const std::string& name, const std::string& tag, float x,
                   json extra = json::object()) {
    json e = {{"name", name},
              {"tag", tag},
              {"position", {x, 40.0f}},
              {"components", {{{"type", "BoxCollider2D"}, {"isTrigger", true}, {"size", {1, 1}}}}}};
    // Each key in extra replaces the whole top-level value: a new "position" moves the box, while
    // a new "components" would drop the trigger collider.
    for (auto& [k, v] : extra.items()) e[k] = v;
    return e;
}

inline json hudEntity() {
    auto panel = [](const std::string& n, json children = json::array()) {
        return json{{"name", n}, {"children", children}};
    };
    auto image = [](const std::string& n) {
        return json{{"name", n}, {"components", {{{"type", "Image"}, {"sprite", "star_off"}}}}};
    };
    // The brace depth matters: nlohmann::json reads a list made up of string-keyed pairs as an
    // object, so the additional pair of braces makes "components" an array holding one object.
    auto text = [](const std::string& n) {
        return json{{"name", n}, {"components", {{{"type", "Text"}}}}};
    };
    json stars = json::array();
    // Numbering runs on across both panels: 0 to 2 give HUD/Win/S0 to S2, and 3 to 5 give
    // HUD/WinNext/S3 to S5. The image names below must match.
    for (int i = 0; i < 6; ++i)
        stars.push_back((i < 3 ? "HUD/Win/S" : "HUD/WinNext/S") + std::to_string(i));
    json hud = {
        {"name", "HUD"},
        {"components",
         {{{"type", "zUIGroupController"},
           {"btn_TestMode", "HUD/TestMode"},
           {"panel_Revival", "HUD/Revival"},
           {"panel_Win", "HUD/Win"},
           {"panel_Tutorial", "HUD/Tutorial"},
           {"panel_Pause", "HUD/Pause"},
           {"panel_Ads", "HUD/Ads"},
           {"panel_BossWarning", "HUD/Boss"},
           {"panel_WinToNextCircle", "HUD/WinNext"},
           {"btn_NextLevel", "HUD/Win/Next"},
           {"btn_NextCircle", "HUD/WinNext/Next"},
           {"message", "HUD/Message"},
           {"life", "HUD/Life"},
           {"time", "HUD/Time"},
           {"btn_Sound", "HUD/Sound"},
           {"SoundOn", "sound_on"},
           {"SoundOff", "sound_off"},
           {"Stars", stars},
           {"StarON", "star_on"},
           {"restartpanel", "HUD/Restart"},
           {"gomainpanel", "HUD/GoMain"}}}},
        {"children",
         {panel("Revival"), panel("Win", {image("S0"), image("S1"), image("S2"), panel("Next")}),
          panel("WinNext", {image("S3"), image("S4"), image("S5"), panel("Next")}),
          panel("Tutorial"), panel("Pause"), panel("Ads"), panel("Boss"), panel("Restart"),
          panel("GoMain"), text("Message"), text("Life"), text("Time"), image("TestMode"),
          image("Sound")}}};
    // Indices 7 and 8 are Restart and GoMain, counted from Revival at 0. A child inserted before
    // them shifts these numbers.
    hud["children"][7]["active"] = false;
    hud["children"][8]["active"] = false;
    return hud;
}

// Gravity and drag are zero, so the velocity stays as set until steering, a contact or a test
// changes it. The velocity checks depend on that.
inline json soulEntity(const SceneOptions& o) {
    json fields = {{"type", "zPlayer"},        {"NormalPlayer", "Soul/Body"},
                   {"PS_Normal", "Soul/Glow"}, {"PS_Poison", "Soul/Poison"},
                   {"DeadPlayer", "tBurst"},   {"DeadSoundEffect", "death"}};
    if (o.checkPoint) fields["checkPoint"] = "Start";
    for (auto& [k, v] : o.soulFields.items()) fields[k] = v;
    return {{"name", "Soul"},
            {"tag", "Player"},
            {"position", {0, 0}},
            {"components",
             {{{"type", "Rigidbody2D"},
               {"gravityScale", 0},
               {"linearDrag", 0},
               {"fixedRotation", true}},
              {{"type", "CircleCollider2D"}, {"radius", 0.25}},
              fields}},
            {"children",
             {{{"name", "Body"}}, {{"name", "Glow"}}, {{"name", "Poison"}, {"active", false}}}}};
}

// Extras come after the soul in the entity list. Start lies away from the soul's origin, so a
// revival shows up as a change of position.
inline std::string sceneText(const SceneOptions& o, json extra = json::array()) {
    json ents = json::array();
    if (o.store)
        ents.push_back({{"name", "Store"},
                        {"components",
                         {{{"type", "zMapController"},
                           {"IDCircleChoose", o.circle},
                           {"IDLevelChoose", o.level}},
                          {{"type", "zHighScoreController"}},
                          {{"type", "LeaderBoardController"}}}}});
    if (o.controller)
        ents.push_back({{"name", "Game"}, {"components", {{{"type", "zGameController"}}}}});
    ents.push_back({{"name", "Start"}, {"position", {1, -2, 0.5}}});
    ents.push_back(soulEntity(o));
    if (o.hud) ents.push_back(hudEntity());
    for (auto& e : extra) ents.push_back(e);
    return json{{"entities", ents}}.dump();
}

class LevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered before any load, under the name the soul's DeadPlayer field uses. The spawned
        // entity is called Burst, and tests search for that.
        h.engine.scenes.templates().define("tBurst", R"({ "name": "Burst" })");
    }

    void load(const SceneOptions& o = {}, json extra = json::array()) {
        ASSERT_TRUE(h.loadText(sceneText(o, extra))) << h.engine.scenes.lastError();
        h.run(1);
    }
    // Looked up afresh on each call, so it follows a reload; a reference kept across load() would
    // not.
    zPlayer& soul() { return *h.find("Soul")->getComponent<zPlayer>(); }
    vl::Rigidbody2D& body() { return *h.find("Soul")->getComponent<vl::Rigidbody2D>(); }
    zUIGroupController& hud() { return *h.find("HUD")->getComponent<zUIGroupController>(); }
    bool active(const std::string& path) { return h.find(path)->activeSelf(); }
    std::string lifeText() { return h.find("HUD/Life")->getComponent<vl::Text>()->text; }
    int life() { return h.get("Soul", "zPlayer.life").get<int>(); }
    // The soul touches the entity at `path` (a trigger contact).
    void touch(const std::string& path) {
        // The handler finishes before this returns, so its effects can be checked without running
        // a tick.
        soul().OnTriggerEnter(*h.find(path)->getComponent<vl::Collider>());
    }

    vltest::Harness h;
};

}  // namespace leveltest
