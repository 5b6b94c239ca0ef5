// Teardown order: a scene switch and the engine's end destroy the world the
// same way (the last root first, children before parents, OnDisable before
// OnDestroy), so what OnDestroy callbacks write or log comes in one order.
#include <gtest/gtest.h>

#include <memory>

#include "support/harness.hpp"
#include "support/test_components.hpp"

using vltest::Harness;
using vltest::tRecorder;

namespace {

using Lines = std::vector<std::string>;

// The journal's OnDisable and OnDestroy lines, in order.
Lines goodbyes() {
    Lines out;
    for (const auto& s : tRecorder::journal())
        if (s.ends_with(":OnDisable") || s.ends_with(":OnDestroy")) out.push_back(s);
    return out;
}

// Its OnDestroy makes a new root (an effect left behind, say).
class Spawner : public tRecorder {
public:
    void OnDestroy() override {
        tRecorder::OnDestroy();
        engine().createEntity("Spawned")->addComponent<tRecorder>()->id = "spawned";
    }
};

const char* kFirst = R"({ "entities": [
  { "name": "A", "components": [ { "type": "tRecorder", "id": "a" } ],
    "children": [ { "name": "A1", "components": [ { "type": "tRecorder", "id": "a1" } ] } ] },
  { "name": "S", "components": [ { "type": "tRecorder", "id": "s" } ] },
  { "name": "B", "components": [ { "type": "tRecorder", "id": "b" } ] }
]})";

const char* kSecond = R"({ "entities": [
  { "name": "C", "components": [ { "type": "tRecorder", "id": "c" } ] }
]})";

TEST(Teardown, SwitchAndExitDestroyTheLastRootFirst) {
    tRecorder::journal().clear();
    auto h = std::make_unique<Harness>();
    ASSERT_TRUE(h->loadText(kFirst, "first"));
    h->find("S")->dontDestroyOnLoad();
    h->engine.createEntity("Late")->addComponent<tRecorder>()->id = "late";
    h->run(2);

    // A switch: the roots that survive loads stay where they are.
    tRecorder::journal().clear();
    ASSERT_TRUE(h->loadText(kSecond, "second"));
    EXPECT_EQ(goodbyes(), (Lines{"late:OnDisable", "late:OnDestroy", "b:OnDisable", "b:OnDestroy",
                                 "a1:OnDisable", "a1:OnDestroy", "a:OnDisable", "a:OnDestroy"}));
    ASSERT_EQ(h->engine.roots().size(), 2u);  // the dead ones are out of the list
    EXPECT_EQ(h->engine.roots()[0]->name(), "S");
    EXPECT_EQ(h->engine.roots()[1]->name(), "C");
    h->run(2);

    // The end: every root, survivors included, and what an OnDestroy made.
    h->find("C")->addComponent<Spawner>()->id = "spawner";
    h->run(1);
    tRecorder::journal().clear();
    h.reset();
    EXPECT_EQ(goodbyes(),
              (Lines{"c:OnDisable", "spawner:OnDisable", "c:OnDestroy", "spawner:OnDestroy",
                     "s:OnDisable", "s:OnDestroy", "spawned:OnDisable", "spawned:OnDestroy"}));
}

// An OnDestroy that makes a root every time cannot keep the end from coming:
// after a bounded number of rounds the rest go without callbacks.
class Breeder : public tRecorder {
public:
    static inline int destroyed = 0;
    void OnDestroy() override {
        ++destroyed;
        engine().createEntity("Again")->addComponent<Breeder>();
    }
};

TEST(Teardown, ExitEndsWhenOnDestroyKeepsMakingRoots) {
    auto h = std::make_unique<Harness>();
    h->engine.createEntity("First")->addComponent<Breeder>();
    h->run(1);
    Breeder::destroyed = 0;
    h.reset();
    EXPECT_GT(Breeder::destroyed, 1);
    EXPECT_LT(Breeder::destroyed, 100);
}

}  // namespace
