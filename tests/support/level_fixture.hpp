/*
 * Assembles a level scene as JSON from a set of options, loads it through the harness and gives
 * derived tests short ways to the soul, the HUD and contacts. The entities refer to each other by
 * path, so the names "Soul", "Start" and "HUD" are shared between the builders and the accessors.
 * The accessors use what they find without checking it, so a test calls load first and asks only
 * for parts its options include.
 */
#pragma once
// Small level scenes for the level-play, hazard, boss and progress tests: a
// soul with its start point, the small HUD (support/hud.hpp), optionally the
// long-lived stores and a few tagged things to touch (placed far apart,
// touched by direct contact calls or by moving the soul onto them).
#include <string>

#include "level/zGameController.hpp"
#include "level/zPlayer.hpp"
#include "level/zUIGroupController.hpp"
#include "platform/physics.hpp"
#include "platform/ui.hpp"
#include "support/harness.hpp"
#include "support/hud.hpp"
#include "support/stores.hpp"

namespace leveltest {

using vl::json;

// The circle and level are handed to the stores entity alone, so they have no effect unless store
// is true.
struct SceneOptions {
    bool hud = true;
    bool store = false;
    int circle = 0;
    int level = 0;
    bool controller = true;
    bool checkPoint = true;
    json soulFields = json::object();
};

// Everything sits at y = 40, far from the soul at the origin, and x keeps the things apart. An
// extra key replaces the whole default: passing "components" drops the trigger box unless it is
// listed again.
inline json tagged(const std::string& name, const std::string& tag, float x,
                   json extra = json::object()) {
    json e = {{"name", name},
              {"tag", tag},
              {"position", {x, 40.0f}},
              {"components", {{{"type", "BoxCollider2D"}, {"isTrigger", true}, {"size", {1, 1}}}}}};
    for (auto& [k, v] : extra.items()) e[k] = v;
    return e;
}

inline json soulEntity(const SceneOptions& o) {
    json fields = {{"type", "zPlayer"},        {"NormalPlayer", "Soul/Body"},
                   {"PS_Normal", "Soul/Glow"}, {"PS_Poison", "Soul/Poison"},
                   {"DeadPlayer", "tBurst"},   {"DeadSoundEffect", "death"}};
    // Left out, the field keeps the component's own default.
    if (o.checkPoint) fields["checkPoint"] = "Start";
    // Applied last, so a test's value wins over any default above, the checkpoint included.
    for (auto& [k, v] : o.soulFields.items()) fields[k] = v;
    // Without gravity or drag the body does not fall, and a velocity given to it does not fade.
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

// The extra entities are walked as a list, so a single one must be wrapped in an array; a bare
// object would have its field values added instead.
inline std::string sceneText(const SceneOptions& o, json extra = json::array()) {
    json ents = json::array();
    if (o.store)
        ents.push_back(
            vltest::storesEntity({.leaderboard = true, .circle = o.circle, .level = o.level}));
    if (o.controller)
        ents.push_back({{"name", "Game"}, {"components", {{{"type", "zGameController"}}}}});
    // Away from the soul's (0, 0), so a return to the checkpoint shows as a change of position.
    ents.push_back({{"name", "Start"}, {"position", {1, -2, 0.5}}});
    ents.push_back(soulEntity(o));
    if (o.hud) ents.push_back(vltest::miniHud());
    for (auto& e : extra) ents.push_back(e);
    return json{{"entities", ents}}.dump();
}

class LevelTest : public ::testing::Test {
protected:
    // The soul names tBurst as its DeadPlayer, so the template is defined before a test loads a
    // scene. A fixture overriding SetUp has to call this one.
    void SetUp() override {
        h.engine.scenes.templates().define("tBurst", R"({ "name": "Burst" })");
    }

    // A failed ASSERT leaves only this function, and the test body goes on. The single frame lets
    // tests begin from a scene that has already been stepped.
    void load(const SceneOptions& o = {}, json extra = json::array()) {
        ASSERT_TRUE(h.loadText(sceneText(o, extra))) << h.engine.scenes.lastError();
        h.run(1);
    }
    zPlayer& soul() { return *h.find("Soul")->getComponent<zPlayer>(); }
    vl::Rigidbody2D& body() { return *h.find("Soul")->getComponent<vl::Rigidbody2D>(); }
    zUIGroupController& hud() { return *h.find("HUD")->getComponent<zUIGroupController>(); }
    bool active(const std::string& path) { return h.find(path)->activeSelf(); }
    std::string lifeText() { return vltest::HudParts(h.engine).text("Life"); }
    int life() { return h.get("Soul", "zPlayer.life").get<int>(); }
    // The soul touches the entity at `path` (a trigger contact).
    void touch(const std::string& path) {
        // Calls the soul's handler directly, so no overlap or physics step is needed; the entity
        // must carry a collider.
        soul().OnTriggerEnter(*h.find(path)->getComponent<vl::Collider>());
    }

    // The test framework builds a new fixture for each test, so each gets its own engine.
    vltest::Harness h;
};

}  // namespace leveltest
