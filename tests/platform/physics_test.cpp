// 2D physics: bodies, colliders, contact callbacks, layers and joints,
// driven through real scenes frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics.hpp"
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
    void act(vl::Collider& other) {
        if (onEnter == "destroySelf") entity().destroy();
        else if (onEnter == "deactivateOther") other.entity().setActive(false);
        else if (onEnter == "destroyOther") other.entity().destroy();
        else if (onEnter == "spawn") {
            auto* e = engine().createEntity("Spawned");
            e->setPosition(entity().position());
            e->addComponent<vl::CircleCollider2D>()->isTrigger = true;
        }
    }
};
void tContactLog::describe(vl::Fields<tContactLog>& f) { f.field("onEnter", &tContactLog::onEnter); }
VL_REGISTER(tContactLog)

}  // namespace vltest

namespace {

using vltest::tContactLog;

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { tContactLog::journal().clear(); }
    std::vector<std::string>& journal() { return tContactLog::journal(); }
    int count(const std::string& line) const {
        return static_cast<int>(std::count(tContactLog::journal().begin(), tContactLog::journal().end(), line));
    }
    vl::Rigidbody2D* rb(const std::string& path) { return h.find(path)->getComponent<vl::Rigidbody2D>(); }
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

}  // namespace
