// Win areas fire on the soul only, on every entry.
#include <gtest/gtest.h>

#include "progress/zMapController.hpp"
#include "support/level_fixture.hpp"

using leveltest::LevelTest;
using leveltest::SceneOptions;
using vl::json;

namespace {

json area(const std::string& name, const std::string& type, float x) {
    return {
        {"name", name},
        {"position", {x, 3}},
        {"components",
         {{{"type", type}}, {{"type", "BoxCollider2D"}, {"isTrigger", true}, {"size", {2, 1}}}}}};
}

// It carries no tag and no player component, so a win while it is around would mean that the area
// answers to bodies in general. Zero gravity keeps it from falling out of the scene.
json wanderer() {
    return {{"name", "Wanderer"},
            {"position", {0, 5}},
            {"components",
             {{{"type", "Rigidbody2D"}, {"gravityScale", 0}},
              {{"type", "CircleCollider2D"}, {"radius", 0.25}}}}};
}

class WinArea : public LevelTest {
protected:
    // Moves the soul through a frame into the area at x and back out.
    void enter(float x) {
        h.find("Soul")->setPosition({x, 3, 0});
        // Frames have to run after each move so that the entry and then the exit are both noticed.
        // Without the second move, a later call would find the soul still inside and make no new
        // entry.
        h.run(2);
        h.find("Soul")->setPosition({x, -3, 0});
        h.run(2);
    }
};

TEST_F(WinArea, OnlyThePlayerWinsAndEveryEntryWinsAgain) {
    load({}, json::array({area("Win", "zWinArea", 0), wanderer()}));
    h.runFor(0.5);
    EXPECT_FALSE(h.logged("win==========="));  // the untagged body inside it does nothing
    h.find("Wanderer")->destroy();
    enter(0);
    // An exact count, because a plain check for the line could not tell the second win below from
    // the first.
    EXPECT_EQ(h.engine.log.count("win==========="), 1u);
    EXPECT_TRUE(active("HUD/Win"));
    EXPECT_TRUE(soul().isWin);
    enter(0);
    EXPECT_EQ(h.engine.log.count("win==========="), 2u);
}

TEST_F(WinArea, NextCircleAreaLogsAndOpensTheNextCircle) {
    SceneOptions o;
    o.store = true;
    load(o, json::array({area("WinNext", "zWinAreaNextCircle", 6)}));
    enter(6);
    EXPECT_TRUE(h.logged("f_WinToNextCircle"));
    EXPECT_TRUE(active("HUD/WinNext"));
    // The value is the highest open circle, so 1 means circles 0 and 1 are open.
    EXPECT_EQ(h.engine.prefs.getInt("Circle_Unlock"), 1);
}

TEST_F(WinArea, WithoutAControllerTheEntryIsLoggedNotFatal) {
    SceneOptions o;
    o.controller = false;
    load(o, json::array({area("Win", "zWinArea", 0)}));
    enter(0);
    EXPECT_GE(h.engine.log.errorCount(), 1u);
    // The flag staying false shows that the entry stopped before any part of the win was applied
    // to the soul.
    EXPECT_FALSE(soul().isWin);
}

}  // namespace
