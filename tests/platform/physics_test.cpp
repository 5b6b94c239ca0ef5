// 2D physics: bodies, colliders, contact callbacks, layers and joints,
// driven through real scenes frame by frame.
#include "platform/physics.hpp"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/drifter.hpp"
#include "support/harness.hpp"

using vl::vec2;
using vl::vec3;
using vltest::Harness;

namespace vltest {

// Writes "<entity>:<Callback>:<other's tag>" into a shared journal; can act
// on a callback (destroy itself, deactivate or destroy the other side).
class tContactLog : public vl::Component {
    VL_COMPONENT(tContactLog)
public:
    static std::vector<std::string>& journal() {
        static std::vector<std::string> j;
        return j;
    }
    std::string onEnter;  // "", "destroySelf", "deactivateOther", "destroyOther", "spawn"
    void OnTriggerEnter(vl::Collider& other) override {
        note("Enter", other);
        act(other);
    }
    void OnTriggerStay(vl::Collider& other) override { note("Stay", other); }
    void OnTriggerExit(vl::Collider& other) override { note("Exit", other); }
    void OnCollisionEnter(const vl::Collision& c) override {
        note("Collide", *c.collider);
        lastNormal = c.normal;
    }
    vec2 lastNormal{0, 0};

private:
    void note(const char* what, vl::Collider& other) {
        journal().push_back(entity().name() + ":" + what + ":" + other.tag());
    }
    void act(vl::Collider& other) {  // once
        const std::string what = std::exchange(onEnter, std::string());
        if (what == "destroySelf")
            entity().destroy();
        else if (what == "deactivateOther")
            other.entity().setActive(false);
        else if (what == "destroyOther")
            other.entity().destroy();
        else if (what == "spawn") {
            auto* e = engine().createEntity("Spawned");
            e->setPosition(entity().position());
            e->addComponent<vl::CircleCollider2D>()->isTrigger = true;
        }
    }
};
void tContactLog::describe(vl::Fields<tContactLog>& f) {
    f.field("onEnter", &tContactLog::onEnter);
}
VL_REGISTER(tContactLog)

// Keeps the set of entities it touches from its own enter and exit calls,
// and counts the calls that make no sense (an enter for a partner it has,
// an exit for one it has not).
class tPartners : public vl::Component {
    VL_COMPONENT(tPartners)
public:
    std::set<const vl::Entity*> partners;
    int nonsense = 0;
    void OnTriggerEnter(vl::Collider& other) override {
        nonsense += partners.insert(&other.entity()).second ? 0 : 1;
    }
    void OnTriggerExit(vl::Collider& other) override {
        nonsense += partners.erase(&other.entity()) == 1 ? 0 : 1;
    }
};
void tPartners::describe(vl::Fields<tPartners>&) {}
VL_REGISTER(tPartners)

// The same calls, inherited rather than its own.
class tPartnersHeir : public tPartners {
    VL_COMPONENT(tPartnersHeir)
};
void tPartnersHeir::describe(vl::Fields<tPartnersHeir>&) {}
VL_REGISTER(tPartnersHeir)

}  // namespace vltest

namespace {

using vltest::tContactLog;

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { tContactLog::journal().clear(); }
    std::vector<std::string>& journal() { return tContactLog::journal(); }
    int count(const std::string& line) const {
        return static_cast<int>(
            std::count(tContactLog::journal().begin(), tContactLog::journal().end(), line));
    }
    vl::Rigidbody2D* rb(const std::string& path) {
        return h.find(path)->getComponent<vl::Rigidbody2D>();
    }
    Harness h;
};

TEST_F(PhysicsTest, DynamicBodyMovesByItsVelocitySetBeforeTheBodyExists) {
    auto* e = h.engine.createEntity("Ball");
    e->setActive(false);
    auto* body = e->addComponent<vl::Rigidbody2D>();
    body->gravityScale = 0;
    body->setVelocity(vec2(2, -1));  // no body yet: applied when it is made
    e->addComponent<vl::CircleCollider2D>();
    e->setActive(true);
    h.runFor(1.0);
    EXPECT_NEAR(e->position().x, 2.0f, 0.05f);
    EXPECT_NEAR(e->position().y, -1.0f, 0.05f);
    EXPECT_NEAR(body->velocity().x, 2.0f, 1e-4f);
    const vl::json dump = vl::dumpEntity(h.engine, *e);
    ASSERT_TRUE(dump.contains("velocity"));
    EXPECT_NEAR(dump["velocity"][0].get<float>(), 2.0f, 1e-4f);
}

// ---- helpers for scenes built in code ----

vl::Entity* make(Harness& h, const std::string& name, const std::string& tag, vec2 at) {
    auto* e = h.engine.createEntity(name);
    e->setTag(tag);
    e->setPosition(vec3(at, 0));
    e->addComponent<tContactLog>();
    return e;
}
vl::Rigidbody2D* body(vl::Entity* e, vl::BodyType t, float gravity = 0) {
    auto* b = e->addComponent<vl::Rigidbody2D>();
    b->bodyType = t;
    b->gravityScale = gravity;
    return b;
}
vl::CircleCollider2D* circle(vl::Entity* e, float r, bool trigger) {
    auto* c = e->addComponent<vl::CircleCollider2D>();
    c->radius = r;
    c->isTrigger = trigger;
    return c;
}
vl::BoxCollider2D* box(vl::Entity* e, vec2 size, bool trigger) {
    auto* c = e->addComponent<vl::BoxCollider2D>();
    c->size = size;
    c->isTrigger = trigger;
    return c;
}

TEST_F(PhysicsTest, TriggerEnterStayExitNameTheOtherTag) {
    auto* soul = make(h, "Soul", "Player", vec2(-3, 0));
    body(soul, vl::BodyType::Dynamic)->setVelocity(vec2(6, 0));
    circle(soul, 0.25f, false);
    auto* zone = make(h, "Zone", "CheckPoint", vec2(0, 0));
    box(zone, vec2(1, 1), true);

    h.runFor(0.4);  // soul reaches x = -0.6: inside
    ASSERT_EQ(count("Soul:Enter:CheckPoint"), 1);
    EXPECT_EQ(count("Zone:Enter:Player"), 1);
    EXPECT_EQ(count("Soul:Exit:CheckPoint"), 0);
    const int staysSoFar = count("Zone:Stay:Player");
    h.run(3);
    EXPECT_EQ(count("Zone:Stay:Player"), staysSoFar + 3);  // every physics tick
    h.runFor(0.5);                                         // soul at x = 2.4: gone
    EXPECT_EQ(count("Soul:Exit:CheckPoint"), 1);
    EXPECT_EQ(count("Zone:Exit:Player"), 1);
    EXPECT_EQ(count("Soul:Enter:CheckPoint"), 1);
    const int stays = count("Zone:Stay:Player");
    h.run(5);
    EXPECT_EQ(count("Zone:Stay:Player"), stays);
    EXPECT_EQ(h.engine.subsystem<vl::Physics>()->contactCount(), 0u);
}

// Colliders moved by their transform (tweens, per-frame translation,
// SetPosition) still meet: with dynamic bodies, with each other and with
// static colliders.
TEST_F(PhysicsTest, TransformMovedCollidersRaiseTriggers) {
    enum class Mover { Tween, SetPosition, KinematicTransform, ParentMoves };
    struct Case {
        const char* name;
        Mover mover;
        bool moverTrigger;
        const char* target;  // "dynamic", "static solid", "static trigger", "moving trigger"
    };
    const Case cases[] = {
        {"tweened trigger hits a dynamic body", Mover::Tween, true, "dynamic"},
        {"tornado by SetPosition hits a static deflector", Mover::SetPosition, true,
         "static solid"},
        {"two transform-moved triggers", Mover::SetPosition, true, "moving trigger"},
        {"shot under a kinematic body touches a static trigger", Mover::KinematicTransform, true,
         "static trigger"},
        {"trigger on a child of a moving parent", Mover::ParentMoves, true, "static solid"},
        {"transform-moved solid touches a static trigger", Mover::SetPosition, false,
         "static trigger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tContactLog::journal().clear();
        Harness hh;
        vl::Entity* root = nullptr;
        auto* mover = make(hh, "Mover", "Tornado", vec2(-4, 0));
        if (c.mover == Mover::ParentMoves) {
            root = hh.engine.createEntity("Root");
            root->setPosition(vec3(-4, 0, 0));
            mover->setParent(root, false);
            mover->setLocalPosition(vec3(0, 0, 0));
        }
        if (c.mover == Mover::KinematicTransform) body(mover, vl::BodyType::Kinematic);
        circle(mover, 0.3f, c.moverTrigger);

        auto* target = make(hh, "Target", "TornadoBounce", vec2(0, 0));
        const std::string t = c.target;
        if (t == "dynamic") body(target, vl::BodyType::Dynamic);
        box(target, vec2(1, 1), t == "static trigger" || t == "moving trigger");

        hh.run(2);
        ASSERT_TRUE(journal().empty());
        if (c.mover == Mover::Tween) hh.engine.tweens.move(mover, vec3(0, 0, 0), 0.5f);
        for (int i = 0; i < 40; ++i) {
            const float x = -4.0f + 0.1f * static_cast<float>(i + 1);
            if (c.mover == Mover::ParentMoves)
                root->setPosition(vec3(x, 0, 0));
            else if (c.mover != Mover::Tween)
                mover->setPosition(vec3(x, 0, 0));
            if (t == "moving trigger") target->setPosition(vec3(-x * 0.01f, 0, 0));
            hh.run(1);
        }
        EXPECT_EQ(count("Target:Enter:Tornado"), 1);
        EXPECT_EQ(count("Mover:Enter:TornadoBounce"), 1);
        EXPECT_GT(count("Mover:Stay:TornadoBounce"), 0);
        (c.mover == Mover::ParentMoves ? root : mover)->setPosition(vec3(5, 0, 0));
        hh.run(2);
        EXPECT_EQ(count("Mover:Exit:TornadoBounce"), 1);
        EXPECT_EQ(hh.engine.log.errorCount(), 0u);
    }
}

TEST_F(PhysicsTest, ColliderShapeFollowsWorldScaleAndRotation) {
    auto* probe = make(h, "Probe", "Player", vec2(1.6f, 0));
    circle(probe, 0.05f, true);
    auto* big = make(h, "Big", "Enemy", vec2(0, 0));
    auto* c = box(big, vec2(1, 0.2f), false);
    h.run(2);
    EXPECT_EQ(count("Probe:Enter:Enemy"), 0);
    big->setLocalScale(vec3(4, 1, 1));  // now reaches x = 2
    h.run(2);
    EXPECT_EQ(count("Probe:Enter:Enemy"), 1);
    big->setEulerAngles(vec3(0, 0, 90));  // now stands upright
    h.run(2);
    EXPECT_EQ(count("Probe:Exit:Enemy"), 1);
    probe->setPosition(vec3(0, 1.8f, 0));
    h.run(2);
    EXPECT_EQ(count("Probe:Enter:Enemy"), 2);
    c->offset = vec2(0, 0.5f);  // a field change rebuilds the shape: local y is world -x
    probe->setPosition(vec3(-0.5f, 1.8f, 0));
    h.run(2);
    EXPECT_EQ(count("Probe:Exit:Enemy"), 1);
    EXPECT_EQ(count("Probe:Enter:Enemy"), 2);
}

TEST_F(PhysicsTest, IgnoredLayerPairsRaiseNothingWhileOtherPairsStillDo) {
    // Layers 8..11 ignore each other, as the level flow sets them up.
    auto* physics = h.engine.subsystem<vl::Physics>();
    for (int a = 8; a <= 11; ++a)
        for (int b = 8; b <= 11; ++b) physics->ignoreLayerCollision(a, b, true);
    ASSERT_TRUE(h.loadText(R"({"entities": [
        {"name": "A", "layer": 8, "position": [0, 0], "tag": "L8",
         "components": [{"type": "tContactLog"}, {"type": "CircleCollider2D", "radius": 0.5, "isTrigger": true}]},
        {"name": "B", "layer": 11, "position": [0.2, 0], "tag": "L11",
         "components": [{"type": "tContactLog"}, {"type": "CircleCollider2D", "radius": 0.5, "isTrigger": true}]},
        {"name": "C", "layer": 0, "position": [-0.2, 0], "tag": "L0",
         "components": [{"type": "tContactLog"}, {"type": "BoxCollider2D", "size": [1, 1]}]},
        {"name": "Rock", "layer": 9, "position": [3, 2], "tag": "L9",
         "components": [{"type": "tContactLog"}, {"type": "Rigidbody2D", "gravityScale": 1},
                        {"type": "BoxCollider2D", "size": [0.5, 0.5]}]},
        {"name": "Floor", "layer": 10, "position": [3, 0], "tag": "L10",
         "components": [{"type": "tContactLog"}, {"type": "BoxCollider2D", "size": [4, 0.5]}]}
    ]})"));
    h.runFor(1.5);
    EXPECT_EQ(count("A:Enter:L0"), 1);
    EXPECT_EQ(count("B:Enter:L0"), 1);
    EXPECT_EQ(count("A:Enter:L11"), 0);
    EXPECT_EQ(count("B:Enter:L8"), 0);
    EXPECT_EQ(count("Rock:Collide:L10"), 0);
    EXPECT_LT(h.find("Rock")->position().y, -1.0f);  // fell through the floor
    EXPECT_TRUE(physics->getIgnoreLayerCollision(11, 8));
    EXPECT_FALSE(physics->getIgnoreLayerCollision(8, 0));

    // The matrix belongs to the world: it survives a scene load, and
    // lifting an ignore lets existing overlaps begin.
    ASSERT_TRUE(h.loadText(R"({"entities": []})", "other"));
    h.run(1);
    EXPECT_TRUE(physics->getIgnoreLayerCollision(9, 10));
    auto* x = make(h, "X", "L8", vec2(0, 0));
    x->setLayer(8);
    circle(x, 0.5f, true);
    auto* y = make(h, "Y", "L9", vec2(0, 0));
    y->setLayer(9);
    circle(y, 0.5f, true);
    h.run(2);
    EXPECT_EQ(count("X:Enter:L9"), 0);
    physics->resetLayerCollisions();
    h.run(2);
    EXPECT_EQ(count("X:Enter:L9"), 1);
    physics->ignoreLayerCollision(40, 1);
    EXPECT_TRUE(h.logged("ignoreLayerCollision: layers must be 0 to 31, got 40 and 1"));
}

TEST_F(PhysicsTest, SolidContactRaisesCollisionEnterOnceOnBothSides) {
    auto* ball = make(h, "Ball", "Rock", vec2(0, 2));
    body(ball, vl::BodyType::Dynamic, 1.0f);
    circle(ball, 0.25f, false);
    auto* ground = make(h, "Ground", "Floor", vec2(0, 0));
    box(ground, vec2(4, 0.5f), false);
    h.runFor(2.0);
    EXPECT_EQ(count("Ball:Collide:Floor"), 1);
    EXPECT_EQ(count("Ground:Collide:Rock"), 1);
    EXPECT_EQ(count("Ball:Stay:Floor"), 0);        // solid contacts have no trigger calls
    EXPECT_NEAR(ball->position().y, 0.5f, 0.05f);  // resting on top
    const vec2 n = ball->getComponent<tContactLog>()->lastNormal;
    EXPECT_NEAR(n.y, 1.0f, 1e-3f);  // out of the ground, towards the ball
    EXPECT_NEAR(ground->getComponent<tContactLog>()->lastNormal.y, -1.0f, 1e-3f);
}

TEST_F(PhysicsTest, DistanceJointKeepsItsLength) {
    auto* anchor = make(h, "Hook", "Untagged", vec2(0, 5));
    auto* hookBody = body(anchor, vl::BodyType::Static);
    auto* bob = make(h, "Bob", "Untagged", vec2(2, 5));
    body(bob, vl::BodyType::Dynamic, 1.0f);
    circle(bob, 0.1f, false);
    auto* joint = bob->addComponent<vl::DistanceJoint2D>();
    joint->connectedBody = hookBody;
    joint->distance = 1.5f;
    h.run(1);
    float maxErr = 0;
    for (int i = 0; i < 180; ++i) {
        h.run(1);
        maxErr =
            std::max(maxErr, std::abs(glm::distance(bob->position(), anchor->position()) - 1.5f));
    }
    EXPECT_LT(maxErr, 0.02f);
    EXPECT_LT(bob->position().y, 5.0f);  // it swung down

    // Auto-configured: the distance at creation, anchored to a world point.
    auto* free = make(h, "Free", "Untagged", vec2(0, 0));
    body(free, vl::BodyType::Dynamic, 1.0f);
    auto* j2 = free->addComponent<vl::DistanceJoint2D>();
    j2->autoConfigureDistance = true;
    j2->connectedAnchor = vec2(0, 3);
    h.runFor(1.0);
    EXPECT_NEAR(j2->distance, 3.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(vec2(free->position()), vec2(0, 3)), 3.0f, 0.02f);
    // Shortening the rope at runtime pulls the body in.
    j2->distance = 2.0f;
    h.runFor(1.0);
    EXPECT_NEAR(glm::distance(vec2(free->position()), vec2(0, 3)), 2.0f, 0.05f);
}

TEST_F(PhysicsTest, SimulatedOffFreezesTheBodyAndEndsItsContacts) {
    auto* rock = make(h, "Rock", "Enemy", vec2(0, 0));
    auto* rb = body(rock, vl::BodyType::Dynamic, 1.0f);
    circle(rock, 0.3f, false);
    auto* zone = make(h, "Zone", "Zone", vec2(0, 0));
    box(zone, vec2(3, 3), true);
    h.run(2);
    ASSERT_EQ(count("Rock:Enter:Zone"), 1);
    rb->setSimulated(false);
    EXPECT_EQ(count("Zone:Exit:Enemy"), 1);  // at once
    const vec3 at = rock->position();
    const int stays = count("Zone:Stay:Enemy");
    h.runFor(1.0);
    EXPECT_EQ(rock->position(), at);
    EXPECT_EQ(count("Zone:Stay:Enemy"), stays);
    EXPECT_EQ(count("Rock:Enter:Zone"), 1);
    // Also through the field, as a scene or inspector would set it.
    h.set("Rock", "Rigidbody2D.simulated", true);
    h.runFor(0.5);
    EXPECT_LT(rock->position().y, at.y - 0.5f);
    EXPECT_EQ(count("Rock:Enter:Zone"), 2);
}

// Callbacks may destroy, deactivate and create; each case says who still
// hears about it. The shot's collider is older, so it hears first.
TEST_F(PhysicsTest, CallbacksMayDestroyDeactivateAndCreate) {
    struct Case {
        const char* action;
        int creepEnters;            // the shot acts before the creep hears
        int shotExits, creepExits;  // OnTriggerExit heard by each side
        bool shotAlive, creepAlive, creepActive;
    };
    const Case cases[] = {
        {"destroySelf", 1, 0, 1, false, true, true},      // the survivor hears the exit
        {"destroyOther", 1, 1, 0, true, false, false},    // likewise from the other side
        {"deactivateOther", 0, 1, 0, true, true, false},  // the inactive side hears nothing
        {"spawn", 1, 0, 0, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        tContactLog::journal().clear();
        Harness hh;
        auto* shot = make(hh, "Shot", "Shot", vec2(-2, 0));
        shot->getComponent<tContactLog>()->onEnter = c.action;
        circle(shot, 0.2f, true);
        auto* creep = make(hh, "Creep", "Creep", vec2(0, 0));
        body(creep, vl::BodyType::Dynamic);
        circle(creep, 0.4f, false);
        vl::Ref<vl::Entity> shotRef(shot), creepRef(creep);
        hh.run(1);
        for (int i = 0; i < 20; ++i) {
            if (shotRef) shot->translate(vec3(0.1f, 0, 0));
            hh.run(1);
        }
        EXPECT_EQ(count("Shot:Enter:Creep"), 1);
        EXPECT_EQ(count("Creep:Enter:Shot"), c.creepEnters);
        EXPECT_EQ(static_cast<bool>(shotRef), c.shotAlive);
        ASSERT_EQ(static_cast<bool>(creepRef), c.creepAlive);
        if (creepRef) {
            EXPECT_EQ(creep->activeSelf(), c.creepActive);
        }
        EXPECT_EQ(count("Shot:Exit:Creep"), c.shotExits);
        EXPECT_EQ(count("Creep:Exit:Shot"), c.creepExits);
        EXPECT_EQ(hh.engine.log.errorCount(), 0u);
        if (std::string(c.action) == "spawn") {
            ASSERT_NE(hh.find("Spawned"), nullptr);  // and its trigger works at once
            EXPECT_EQ(count("Shot:Enter:Untagged"), 1);
        }
        if (std::string(c.action) == "deactivateOther") {
            // Back on: the overlap begins again.
            creep->setActive(true);
            hh.run(2);
            EXPECT_EQ(count("Creep:Enter:Shot"), 1);
            EXPECT_EQ(count("Shot:Enter:Creep"), 2);
        }
    }
}

TEST_F(PhysicsTest, CallsReachTheColliderEntityAndTheBodyEntityOnce) {
    auto* soul = make(h, "Soul", "Player", vec2(0, 0));
    body(soul, vl::BodyType::Dynamic);
    circle(soul, 0.3f, false);  // on the body's own entity: heard once
    auto* feet = make(h, "Feet", "Player", vec2(0, 0));
    feet->setParent(soul, false);
    feet->setLocalPosition(vec3(0, -1, 0));
    auto* sensor = circle(feet, 0.2f, true);
    auto* spike = make(h, "Spike", "Enemy", vec2(0, -1));
    box(spike, vec2(0.5f, 0.5f), false);
    h.run(2);
    EXPECT_EQ(count("Feet:Enter:Enemy"), 1);
    EXPECT_EQ(count("Soul:Enter:Enemy"), 1);  // through the body
    EXPECT_EQ(count("Spike:Enter:Player"), 1);
    EXPECT_EQ(sensor->attachedRigidbody(), soul->getComponent<vl::Rigidbody2D>());
    sensor->setEnabled(false);
    EXPECT_EQ(count("Soul:Exit:Enemy"), 1);
    EXPECT_EQ(count("Feet:Exit:Enemy"), 1);
}

TEST_F(PhysicsTest, DisabledColliderEndsContactsAndItsOwnEntityHearsTheExit) {
    auto* soul = make(h, "Soul", "Player", vec2(0, 0));
    body(soul, vl::BodyType::Dynamic);
    circle(soul, 0.3f, false);
    auto* zone = make(h, "Zone", "Orchid", vec2(0, 0));
    auto* c = box(zone, vec2(1, 1), true);
    h.run(2);
    ASSERT_EQ(count("Soul:Enter:Orchid"), 1);
    c->setEnabled(false);
    EXPECT_EQ(count("Soul:Exit:Orchid"), 1);
    EXPECT_EQ(count("Zone:Exit:Player"), 1);  // its entity is still active
    h.run(3);
    EXPECT_EQ(count("Soul:Stay:Orchid"), count("Zone:Stay:Player"));
    c->setEnabled(true);
    h.run(1);
    EXPECT_EQ(count("Soul:Enter:Orchid"), 2);
}

TEST_F(PhysicsTest, SceneSwitchEndsContactsQuietly) {
    const char* scene = R"({"entities": [
        {"name": "Soul", "tag": "Player", "components": [{"type": "tContactLog"},
            {"type": "Rigidbody2D", "gravityScale": 0}, {"type": "CircleCollider2D"}]},
        {"name": "Zone", "tag": "Zone", "components": [{"type": "tContactLog"},
            {"type": "BoxCollider2D", "isTrigger": true}]}
    ]})";
    ASSERT_TRUE(h.loadText(scene, "one"));
    h.run(2);
    ASSERT_EQ(count("Soul:Enter:Zone"), 1);
    // A body that survives the load keeps working in the next scene.
    auto* keeper = make(h, "Keeper", "Player", vec2(5, 0));
    body(keeper, vl::BodyType::Dynamic)->setVelocity(vec2(1, 0));
    keeper->dontDestroyOnLoad();
    ASSERT_TRUE(h.loadText(scene, "two"));
    h.run(2);
    EXPECT_EQ(count("Soul:Exit:Zone"), 0);
    EXPECT_EQ(count("Soul:Enter:Zone"), 2);  // the new scene's pair
    EXPECT_EQ(h.engine.subsystem<vl::Physics>()->contactCount(), 1u);
    EXPECT_GT(keeper->position().x, 5.0f);
    EXPECT_EQ(h.engine.log.errorCount(), 0u);
}

TEST_F(PhysicsTest, DumpAndFieldListsCoverEveryField) {
    auto has = [](const std::string& type, std::vector<std::string> names) {
        const vl::TypeInfo* info = vl::ComponentRegistry::get().find(type);
        ASSERT_NE(info, nullptr) << type;
        for (const auto& n : names) EXPECT_NE(info->field(n), nullptr) << type << "." << n;
    };
    has("Rigidbody2D", {"bodyType", "gravityScale", "linearDrag", "angularDrag", "mass",
                        "fixedRotation", "simulated"});
    for (const char* t :
         {"BoxCollider2D", "CircleCollider2D", "PolygonCollider2D", "EdgeCollider2D"})
        has(t, {"isTrigger", "offset", "friction", "bounciness"});
    has("BoxCollider2D", {"size"});
    has("CircleCollider2D", {"radius"});
    has("PolygonCollider2D", {"points"});
    has("EdgeCollider2D", {"points"});
    has("DistanceJoint2D",
        {"connectedBody", "distance", "autoConfigureDistance", "anchor", "connectedAnchor"});
    auto* plain = h.engine.createEntity("Plain");
    EXPECT_FALSE(vl::dumpEntity(h.engine, *plain).contains("velocity"));
}

TEST_F(PhysicsTest, PolygonAndEdgeShapesIncludingDegenerateOnes) {
    // A wedge floor of edges, a polygon with more points than Box2D takes in
    // one piece, and shapes with no area that must not turn into anything.
    auto* floor = make(h, "Floor", "Floor", vec2(0, 0));
    floor->addComponent<vl::EdgeCollider2D>()->points = {vec2(-3, 0), vec2(0, 0), vec2(0, 0),
                                                         vec2(3, 0)};
    auto* ball = make(h, "Ball", "Ball", vec2(-1, 1));
    body(ball, vl::BodyType::Dynamic, 1.0f);
    auto* poly = ball->addComponent<vl::PolygonCollider2D>();
    for (int i = 0; i < 12; ++i) {
        const float a = static_cast<float>(i) * 6.2831853f / 12.0f;
        poly->points.push_back(0.3f * vec2(std::cos(a), std::sin(a)));
    }
    auto* flat = make(h, "Flat", "Flat", vec2(1, 0.5f));
    box(flat, vec2(0, 1), true);  // no area
    flat->addComponent<vl::PolygonCollider2D>()->points = {vec2(0, 0), vec2(1, 0), vec2(2, 0)};
    auto* shrink = make(h, "Shrink", "Shrink", vec2(-1, 1));
    circle(shrink, 0.5f, true);
    shrink->setLocalScale(vec3(0));
    h.runFor(1.5);
    EXPECT_EQ(count("Ball:Collide:Floor"), 1);
    EXPECT_NEAR(ball->position().y, 0.3f, 0.05f);
    EXPECT_EQ(count("Flat:Enter:Ball"), 0);
    EXPECT_EQ(count("Shrink:Enter:Ball"), 0);
}

// A crowd of drifting triggers, far denser than any level (hundreds of
// pairs beginning and ending every tick, slots freed and taken again, each
// collider on a dozen pair lists): after every tick each one's partners, as
// its own enter and exit calls tell them, are exactly the circles it
// overlaps; one that is switched off leaves every partner's set at once.
TEST_F(PhysicsTest, CrowdOfTriggersHearsExactlyItsOverlaps) {
    constexpr int kCount = 160;
    constexpr float kRadius = 0.3f;
    const vec2 lo(-2, -2), hi(2, 2);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(-2, 2), dir(0, 6.2831853f);
    std::vector<vl::Entity*> crowd;
    std::vector<vltest::tPartners*> ears;
    for (int i = 0; i < kCount; ++i) {
        auto* e = h.engine.createEntity("T" + std::to_string(i));
        e->setPosition(vec3(at(rng), at(rng), 0));
        auto* d = e->addComponent<vl::BoxDrifter>();
        const float a = dir(rng);
        d->velocity = 2.5f * vec2(std::cos(a), std::sin(a));
        d->boxMin = lo;
        d->boxMax = hi;
        circle(e, kRadius, true);
        // Half hear through callbacks of their own type, half inherit them.
        if (i % 2)
            ears.push_back(e->addComponent<vltest::tPartnersHeir>());
        else
            ears.push_back(e->addComponent<vltest::tPartners>());
        crowd.push_back(e);
    }
    auto overlapsAt = [&](int i, int j, float slack) {
        const vec3 d = crowd[i]->position() - crowd[j]->position();
        return std::sqrt(d.x * d.x + d.y * d.y) < 2 * kRadius + slack;
    };
    int pairsSeen = 0, mismatches = 0;
    for (int tick = 0; tick < 240; ++tick) {
        if (tick % 60 == 45)  // back on, in time for the tick
            for (int i = 0; i < kCount; i += 7) crowd[i]->setActive(true);
        h.run(1);
        if (tick % 60 == 30) {
            // A few switched off: their partners hear the exits at once.
            for (int i = 0; i < kCount; i += 7) {
                crowd[i]->setActive(false);
                ears[i]->partners.clear();
            }
            for (int i = 0; i < kCount; ++i) {
                if (!crowd[i]->activeSelf()) continue;
                for (int j = 0; j < kCount; j += 7) {
                    EXPECT_EQ(ears[i]->partners.count(crowd[j]), 0u) << i << " " << j;
                }
            }
        }
        if (tick % 2) continue;
        for (int i = 0; i < kCount; ++i) {
            if (!crowd[i]->activeSelf()) continue;
            for (int j = 0; j < kCount; ++j) {
                if (j == i || !crowd[j]->activeSelf()) continue;
                // Right at the edge, rounding decides; either answer goes.
                if (overlapsAt(i, j, 1e-3f) && !overlapsAt(i, j, -1e-3f)) continue;
                const bool heard = ears[i]->partners.count(crowd[j]) == 1;
                const bool touching = overlapsAt(i, j, 0);
                mismatches += heard != touching ? 1 : 0;

                pairsSeen += touching ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(pairsSeen / 120, 400);  // the crowd was as dense as meant
    for (const auto* e : ears) EXPECT_EQ(e->nonsense, 0);
}

// Two circles a hair apart either side of touching, and on either side of
// where the search's quick answers stop: a trigger touches another trigger,
// or a solid circle, exactly when Box2D's own overlap test says so.
TEST_F(PhysicsTest, CirclesAtTheEdgeTouchExactlyAsBox2DSays) {
    const std::pair<float, float> radii[] = {{0.3f, 0.3f}, {5e-4f, 7e-4f}, {0.3f, 2.5f}, {40, 25}};
    // Gap between the circles, as a part of the sum of the radii, then in
    // world units on top.
    const std::pair<float, float> gaps[] = {
        {-1e-2f, 0},  {-2.1e-3f, 0},    {-1.9e-3f, 0},  {-1e-6f, 0}, {0, 0},
        {0, 5e-7f},   {0, 1.1e-6f},     {0, 1.3e-6f},   {0, 3e-6f},  {1e-3f, 0},
        {1.9e-3f, 0}, {2.1e-3f, 1e-5f}, {2e-3f, 1e-5f}, {1e-2f, 0}};
    const vec2 base(3.7f, -2.1f);
    int k = 0, touched = 0;
    for (const bool solid : {false, true})
        for (const auto& [ra, rb] : radii)
            for (const auto& [part, extra] : gaps)
                for (const float angle : {0.0f, 0.6458f, 1.5708f}) {
                    const float d = (ra + rb) * (1 + part) + extra;
                    const vec2 at = base + d * vec2(std::cos(angle), std::sin(angle));
                    const std::string name = "A" + std::to_string(++k);
                    auto* a = make(h, name, "A", base);
                    circle(a, ra, true);
                    auto* b = make(h, "B" + std::to_string(k), "B", at);
                    if (solid) body(b, vl::BodyType::Dynamic);
                    circle(b, rb, !solid);
                    h.run(1);

                    b2CircleShape ca, cb;
                    ca.m_radius = ra;
                    cb.m_radius = rb;
                    b2Transform xa, xb;
                    xa.Set(b2Vec2(base.x, base.y), 0);
                    xb.Set(b2Vec2(at.x, at.y), 0);
                    const bool box2d = b2TestOverlap(&ca, 0, &cb, 0, xa, xb);
                    const bool heard = count(name + ":Enter:B") == 1;
                    EXPECT_EQ(heard, box2d)
                        << "radii " << ra << " " << rb << ", gap " << part << " + " << extra
                        << ", angle " << angle << (solid ? ", solid" : "");
                    touched += box2d ? 1 : 0;
                    a->destroy();
                    b->destroy();
                    h.run(1);
                }
    // Both answers came up, for every pair of radii.
    EXPECT_GT(touched, k / 3);
    EXPECT_LT(touched, 2 * k / 3);
}

}  // namespace
