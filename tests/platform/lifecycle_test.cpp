// Callback order, activation, deferred destruction.
#include <gtest/gtest.h>

#include "support/harness.hpp"
#include "support/test_components.hpp"

using vltest::Harness;
using vltest::tRecorder;

namespace {

// Runs small scenes and checks which callbacks came, and in what order, through a journal that the
// recorder components share. Entries read "id:Callback"; journalFor picks those of one id, strips
// the prefix and keeps their order. The journal is static, so the fixture empties it before each
// test, and tests empty it again midway to look at a single frame.
std::vector<std::string> journalFor(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& s : tRecorder::journal())
        if (s.rfind(id + ":", 0) == 0) out.push_back(s.substr(id.size() + 1));
    return out;
}

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { tRecorder::journal().clear(); }
    Harness h;
};

const char* kTwo = R"({ "entities": [
  { "name": "A", "components": [ { "type": "tRecorder", "id": "a" } ],
    "children": [ { "name": "Hidden", "active": false,
                    "components": [ { "type": "tRecorder", "id": "h" } ] } ] }
]})";

TEST_F(Lifecycle, FirstFrameOrderAndInactiveEntitiesGetNothing) {
    ASSERT_TRUE(h.loadText(kTwo));
    // Loading alone brings Awake and OnEnable; Start waits for the first frame.
    EXPECT_EQ(journalFor("a"), (std::vector<std::string>{"Awake", "OnEnable"}));
    h.run(1);
    EXPECT_EQ(journalFor("a"), (std::vector<std::string>{"Awake", "OnEnable", "Start",
                                                         "FixedUpdate", "Update", "LateUpdate"}));
    EXPECT_TRUE(journalFor("h").empty());

    tRecorder::journal().clear();
    h.find("A/Hidden")->setActive(true);
    EXPECT_EQ(journalFor("h"), (std::vector<std::string>{"Awake", "OnEnable"}));
    // Switching off and on again repeats OnDisable and OnEnable but not Awake, which came with the
    // first activation.
    h.find("A/Hidden")->setActive(false);
    h.find("A/Hidden")->setActive(true);
    EXPECT_EQ(journalFor("h"),
              (std::vector<std::string>{"Awake", "OnEnable", "OnDisable", "OnEnable"}));
    h.run(1);
    // Four entries were there before this frame, so index 4 is the first callback the frame itself
    // made.
    EXPECT_EQ(journalFor("h").at(4), "Start");
}

TEST_F(Lifecycle, FrameCallbacksReachTypesThatInheritThemInCreationOrder) {
    // The engine skips types without frame callbacks; one that has them only
    // through its base, and its neighbours without any, must not upset that.
    ASSERT_TRUE(h.loadText(R"({ "entities": [
      { "name": "A", "components": [ { "type": "tRecorder", "id": "a" }, { "type": "tHolder" } ] },
      { "name": "B", "components": [ { "type": "tHolder" }, { "type": "tDerivedRecorder", "id": "b" } ] },
      { "name": "C", "components": [ { "type": "tRecorder", "id": "c" } ] } ] })"));
    h.run(1);
    // Drops the first frame with its Start calls, so the list below holds one plain frame. It also
    // shows that a phase goes through all three recorders before the next phase begins.
    tRecorder::journal().clear();
    h.run(1);
    EXPECT_EQ(tRecorder::journal(),
              (std::vector<std::string>{"a:FixedUpdate", "b:FixedUpdate", "c:FixedUpdate",
                                        "a:Update", "b:Update", "c:Update", "a:LateUpdate",
                                        "b:LateUpdate", "c:LateUpdate"}));
}

TEST_F(Lifecycle, PhysicsTicksFollowAccumulatedTime) {
    ASSERT_TRUE(h.loadText(kTwo));
    auto* r = h.find("A")->getComponent<tRecorder>();
    // A tick is 1/60 s. The half tick left over here is carried into the next frame, where the two
    // halves make the first FixedUpdate, while Update runs once per frame whatever its length.
    h.run(1, 1.0 / 120);  // half a tick: none
    EXPECT_EQ(r->fixedUpdates, 0);
    EXPECT_EQ(r->updates, 1);
    h.run(1, 1.0 / 120);
    EXPECT_EQ(r->fixedUpdates, 1);
    h.run(1, 1.0 / 20);  // three ticks in one frame
    EXPECT_EQ(r->fixedUpdates, 4);
    h.run(1, 5.0);  // a stall is clamped to 0.1 s: six ticks, not three hundred
    EXPECT_EQ(r->fixedUpdates, 10);
}

TEST_F(Lifecycle, ComponentAddedDuringFrameStartsBeforeItsFirstTick) {
    ASSERT_TRUE(h.loadText(kTwo));
    h.run(1);
    tRecorder::journal().clear();
    auto* late = h.engine.createEntity("Late")->addComponent<tRecorder>();
    // Awake and OnEnable run inside addComponent, before the id below is set, so they are filed
    // under the default id "r". Later entries go under "late".
    EXPECT_EQ(journalFor("r"), (std::vector<std::string>{"Awake", "OnEnable"}));  // at once
    late->id = "late";
    h.run(1);
    EXPECT_EQ(journalFor("late"),
              (std::vector<std::string>{"Start", "FixedUpdate", "Update", "LateUpdate"}));
}

TEST_F(Lifecycle, DestroyTakesEffectAtEndOfFrameWithChildren) {
    ASSERT_TRUE(h.loadText(kTwo));
    // Done before the first frame so that the child's Start is already past when the journal is
    // cleared.
    h.find("A/Hidden")->setActive(true);
    h.run(1);
    struct Killer : vl::Component {
        const vl::TypeInfo& typeInfo() const override { return tRecorder::staticTypeInfo(); }
        vl::Entity* victim = nullptr;
        bool stillThere = false;
        void Update() override {
            if (!victim) return;
            victim->destroy();
            stillThere = engine().find("A/Hidden") != nullptr || victim->alive();
            // The entity is gone after this frame, so the pointer is dropped here and the next
            // Update returns early.
            victim = nullptr;
        }
    };
    auto* k = h.engine.createEntity("K")->addComponent<Killer>();
    k->victim = h.find("A");
    // The reference turns false once its entity is destroyed, which a raw pointer could not show.
    vl::Ref<vl::Entity> child(h.find("A/Hidden"));
    tRecorder::journal().clear();
    h.run(1);
    EXPECT_TRUE(k->stillThere);
    EXPECT_FALSE(child);
    EXPECT_EQ(h.find("A"), nullptr);
    // destroy() was called during Update, yet the child still gets its LateUpdate; OnDisable and
    // OnDestroy come after that.
    EXPECT_EQ(journalFor("h"), (std::vector<std::string>{"FixedUpdate", "Update", "LateUpdate",
                                                         "OnDisable", "OnDestroy"}));
}

TEST_F(Lifecycle, DisablingAComponentStopsItsTicksButNotItsEntity) {
    ASSERT_TRUE(h.loadText(kTwo));
    h.run(1);
    auto* r = h.find("A")->getComponent<tRecorder>();
    r->setEnabled(false);
    h.run(3);
    // The one update is from the frame before the component was disabled; the three frames since
    // added none.
    EXPECT_EQ(r->updates, 1);
    r->setEnabled(true);
    h.run(1);
    EXPECT_EQ(r->updates, 2);
}

TEST_F(Lifecycle, FindsByTagAndComponentsDepthFirstSkippingInactive) {
    ASSERT_TRUE(h.loadText(R"({ "entities": [
      { "name": "Root", "tag": "T", "children": [
          { "name": "B", "tag": "T", "components": [ { "type": "tRecorder", "id": "b" } ],
            "children": [ { "name": "B1", "components": [ { "type": "tRecorder", "id": "b1" } ] } ] },
          { "name": "Off", "tag": "T", "active": false, "components": [ { "type": "tRecorder", "id": "off" } ] },
          { "name": "C", "components": [ { "type": "tRecorder", "id": "c" } ] } ] } ]})"));
    std::vector<std::string> ids;
    for (auto* r : h.find("Root")->getComponentsInChildren<tRecorder>()) ids.push_back(r->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "b1", "c"}));
    // Root and B are counted. Off has the tag too but is inactive. Tagging C at run time then
    // makes three, so the search follows setTag as well as scene data.
    EXPECT_EQ(h.engine.findWithTag("T").size(), 2u);
    h.find("Root/C")->setTag("T");
    EXPECT_EQ(h.engine.findWithTag("T").size(), 3u);
}

}  // namespace
