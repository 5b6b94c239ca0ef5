#pragma once
// A small boss scene for the boss tests: the level fixture's soul and HUD,
// a boss hit box (zBoss, tag "Boss") with an HP bar of n segments using the
// game's segment controller, an "Enemy" thing and the soul to touch it
// with, and optionally the tornado boss with its real templates and one
// deflector (its collider off: the tests touch it by direct calls).
#include <string>
#include <vector>

#include "bosses/zBoss.hpp"
#include "support/level_fixture.hpp"

namespace bosstest {

using vl::json;

struct BossOptions {
    int segments = 12;
    json bossFields = json::object();
    bool tornadoBoss = false;
    json tornadoFields = json::object();
    bool camera = true;
};

inline json bossScene(const BossOptions& o) {
    json segs = json::array();
    for (int i = 0; i < o.segments; ++i)
        segs.push_back(
            {{"name", "S" + std::to_string(i)},
             {"components", {{{"type", "Animator"}, {"controller", "boss_hp_segment"}}}}});
    json boss = {{"type", "zBoss"}, {"parentHP", "Bar"}};
    for (auto& [k, v] : o.bossFields.items()) boss[k] = v;
    json ents = json::array();
    ents.push_back({{"name", "Bar"}, {"children", segs}});
    json root = {{"name", "Boss"}, {"position", {0, 8}}, {"children", json::array()}};
    json hit = {
        {"name", "HitBox"},
        {"tag", "Boss"},
        {"components", {{{"type", "CircleCollider2D"}, {"isTrigger", true}, {"radius", 1}}, boss}}};
    if (o.tornadoBoss) {
        json tb = {{"type", "zBossTornado"},
                   {"boss", "Boss/Body/HitBox"},
                   {"turnOffWhenDead", "Boss/Body"},
                   {"TornadoBounce", "Deflectors"},
                   {"_winArea", "prefab_WinArea"},
                   {"_TornadoAttack1", "_TornadoAttack1"},
                   {"_TornadoAttack2", "_TornadoAttack2"}};
        for (auto& [k, v] : o.tornadoFields.items()) tb[k] = v;
        root["components"] = json::array({tb});
        root["children"].push_back({{"name", "Body"}, {"children", json::array({hit})}});
        ents.push_back(json::parse(R"({ "name": "Deflectors", "children": [
            { "name": "D1", "tag": "TornadoBounce", "position": [30, 0],
              "components": [ { "type": "CircleCollider2D", "isTrigger": true, "radius": 0.5, "enabled": false } ] } ] })"));
    } else {
        root["children"].push_back(hit);
    }
    ents.push_back(root);
    if (o.camera)
        ents.push_back(json::parse(R"({ "name": "Rig", "position": [0, 0, -10],
            "components": [ { "type": "zCameraBoss" } ],
            "children": [ { "name": "Cam", "components": [ { "type": "Camera" } ] } ] })"));
    ents.push_back(leveltest::tagged("Spike", "Enemy", 20));
    ents.push_back(leveltest::tagged("Spike2", "Enemy", 24));
    return ents;
}

class BossTest : public leveltest::LevelTest {
protected:
    void loadBoss(const BossOptions& o = {}, leveltest::SceneOptions s = {}) {
        load(s, bossScene(o));
    }
    std::string hitPath() const { return hitPath_; }
    zBoss& boss() { return *h.find(hitPath_)->getComponent<zBoss>(); }
    // An "Enemy" thing enters the boss's trigger.
    void strike(const std::string& what = "Spike") {
        boss().OnTriggerEnter(*h.find(what)->getComponent<vl::Collider>());
    }
    std::vector<bool> lost() {
        std::vector<bool> out;
        for (auto& s : boss().childsHP) out.push_back(s->getBool("Lost"));
        return out;
    }
    int lostCount() {
        int n = 0;
        for (bool b : lost()) n += b;
        return n;
    }
    void useTornadoBoss() { hitPath_ = "Boss/Body/HitBox"; }

private:
    std::string hitPath_ = "Boss/HitBox";
};

}  // namespace bosstest
