// Component callback slots, the scene-singleton rule and the camera
// follower seam: one handler per slot (assignment replaces), empty slots
// and destroyed owners skipped, the dump shows who listens; a destroyed
// instance counts as absent.
#include "platform/event_slot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/camera_follow.hpp"
#include "platform/inspect.hpp"
#include "platform/scene_instance.hpp"
#include "support/harness.hpp"

namespace {

// Keeps the values it is handed in call order, so a test can tell which listener was called, how
// often and with what.
struct tSlotListener : vl::Component {
    VL_COMPONENT(tSlotListener)
public:
    std::vector<bool> heard;
    void onValue(bool v) { heard.push_back(v); }
};
void tSlotListener::describe(vl::Fields<tSlotListener>&) {}

struct tSlotSource : vl::Component {
    VL_COMPONENT(tSlotSource)
public:
    vl::EventSlot<bool> changed;
    // Static, so it outlives each test's harness: a claim made by a source in an earlier test must
    // read as absent when the next scene's source claims.
    static vl::SceneInstance<tSlotSource> instance;
    // Claiming in Awake means the instance is already settled when loadText returns, before a
    // frame has run.
    void Awake() override { instance.claim(this); }
};
vl::SceneInstance<tSlotSource> tSlotSource::instance;
void tSlotSource::describe(vl::Fields<tSlotSource>& f) {
    // Describing the slot as a field is what lets the tests read and write it by the path
    // tSlotSource.changed.
    f.field("changed", &tSlotSource::changed);
}
VL_REGISTER(tSlotSource)
VL_REGISTER(tSlotListener)

struct Slots : ::testing::Test {
    vltest::Harness h;
    // Plain pointers into the loaded scene, good only while their entities live. A test that
    // destroys one must not read it after the frame ends.
    tSlotSource* src = nullptr;
    tSlotListener* a = nullptr;
    tSlotListener* b = nullptr;
    void SetUp() override {
        // A failed load is fatal here, so the test body is skipped instead of running with null
        // pointers.
        ASSERT_TRUE(h.loadText(R"({ "entities": [
            { "name": "Src", "components": [ { "type": "tSlotSource" } ] },
            { "name": "A", "components": [ { "type": "tSlotListener" } ] },
            { "name": "B", "components": [ { "type": "tSlotListener" } ] } ] })"));
        src = h.find("Src")->getComponent<tSlotSource>();
        a = h.find("A")->getComponent<tSlotListener>();
        b = h.find("B")->getComponent<tSlotListener>();
    }
};

TEST_F(Slots, OneHandlerAssignmentReplacesEmptyIsSkipped) {
    src->changed(true);  // empty: nothing to call, nothing thrown
    src->changed.assign(a, &tSlotListener::onValue, "onValue");
    // Takes the slot over from a, which therefore hears neither of the two calls below.
    src->changed.assign(b, &tSlotListener::onValue, "onValue");
    src->changed(true);
    src->changed(false);
    EXPECT_TRUE(a->heard.empty());
    EXPECT_EQ(b->heard, (std::vector<bool>{true, false}));
    src->changed.reset();
    src->changed(true);
    // Still the two values from before the reset; the third call reached nobody.
    EXPECT_EQ(b->heard.size(), 2u);
}

TEST_F(Slots, DestroyedOwnerIsNeverCalledAndReadsEmpty) {
    src->changed.assign(a, &tSlotListener::onValue, "onValue");
    h.find("A")->destroy();
    src->changed(true);  // same frame: the owner is still there until the frame ends
    // Ends the frame and frees the listener, so a dangles from here on and its heard list can't be
    // checked.
    h.run(1);
    // The slot turns unbound by itself; no reset was called.
    EXPECT_FALSE(src->changed.bound());
    src->changed(true);  // would touch freed memory if called
    EXPECT_EQ(h.get("Src", "tSlotSource.changed"), nullptr);
}

TEST_F(Slots, DumpShowsTheHandlerAndOnlyNullCanBeWritten) {
    src->changed.assign(b, &tSlotListener::onValue, "onValue");
    // The dump joins the owner's component type with the name passed to assign, and gives the
    // entity's name as owner.
    EXPECT_EQ(h.get("Src", "tSlotSource.changed"),
              (vl::json{{"handler", "tSlotListener.onValue"}, {"owner", "B"}}));
    // A handler can't be bound from data, and the refused write leaves the present one in place.
    EXPECT_THROW(h.set("Src", "tSlotSource.changed", "B"), std::exception);
    EXPECT_TRUE(src->changed.bound());
    // Writing null does the same as reset.
    h.set("Src", "tSlotSource.changed", nullptr);
    EXPECT_FALSE(src->changed.bound());
}

TEST(SceneInstance, FirstClaimHoldsUntilItsEntityIsDestroyed) {
    vltest::Harness h;
    const char* scene =
        R"({ "entities": [ { "name": "S1", "components": [ { "type": "tSlotSource" } ] },
                                           { "name": "S2", "components": [ { "type": "tSlotSource" } ] } ] })";
    ASSERT_TRUE(h.loadText(scene));
    // Both sources claim as the scene loads; S2 comes second and does not displace S1.
    EXPECT_EQ(tSlotSource::instance.get(), h.find("S1")->getComponent<tSlotSource>());
    // The next scene's first one takes over from a destroyed instance.
    ASSERT_TRUE(h.loadText(
        R"({ "entities": [ { "name": "S3", "components": [ { "type": "tSlotSource" } ] } ] })"));
    h.run(2);
    ASSERT_TRUE(tSlotSource::instance);
    EXPECT_EQ(tSlotSource::instance.get(), h.find("S3")->getComponent<tSlotSource>());
}

// Found through the CameraFollower interface, not by its concrete type. The target is a Ref, so a
// destroyed target reads as null instead of dangling.
struct tFollower : vl::Component, vl::CameraFollower {
    VL_COMPONENT(tFollower)
public:
    vl::Ref<vl::Entity> target;
    vl::Entity* followTarget() const override { return target.get(); }
    void setFollowTarget(vl::Entity* t) override { target = t; }
};
void tFollower::describe(vl::Fields<tFollower>&) {}
VL_REGISTER(tFollower)

TEST(CameraFollower, FoundOnTheCameraOrItsRigAndStepsAFixedFraction) {
    vltest::Harness h;
    ASSERT_TRUE(h.loadText(R"({ "entities": [
        { "name": "Rig", "components": [ { "type": "tFollower" } ], "children": [ { "name": "Cam" } ] },
        { "name": "Bare" }, { "name": "Soul" } ] })"));
    // Cam has no components of its own, so the search must go up to its parent, Rig.
    vl::CameraFollower* f = vl::CameraFollower::of(*h.find("Rig/Cam"));
    ASSERT_NE(f, nullptr);
    f->setFollowTarget(h.find("Soul"));
    EXPECT_EQ(f->followTarget(), h.find("Soul"));
    EXPECT_EQ(vl::CameraFollower::of(*h.find("Bare")), nullptr);
    // A quarter of the way from 0 to 10 is 2.5. Below, a fraction of 3 counts as 1 and lands on
    // 10, not 30; a fraction of -1 counts as 0 and stays at 1, where unclamped it would back away
    // to -8.
    EXPECT_EQ(vl::followStep({0, 0, 0}, {10, 0, 0}, 0.25f), vl::vec3(2.5f, 0, 0));
    EXPECT_EQ(vl::followStep({0, 0, 0}, {10, 0, 0}, 3.0f), vl::vec3(10, 0, 0));  // clamped
    EXPECT_EQ(vl::followStep({1, 0, 0}, {10, 0, 0}, -1.0f), vl::vec3(1, 0, 0));
}

}  // namespace
