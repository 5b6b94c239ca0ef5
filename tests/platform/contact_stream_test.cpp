// The contact stream of a busy recorded scene, compared with a stored copy:
// moving triggers of every shape (no body, kinematic and static bodies, one
// on a dynamic body), solid bodies bouncing in a walled arena, a layer rule
// lifted and put back, colliders disabled, entities deactivated, destroyed
// and spawned while touching, and a trigger that destroys itself on its
// first enter. Every enter, stay, exit and collision callback is written as
// "<tick> <kind> <hearer> <other>".
//
// Within one tick, events of different pairs are compared as sets in three
// runs (the changes found by the step, the stays, what the tick's callbacks
// and the frame's end raised after them); each event keeps its two sides in
// order. Everything else (which tick, which pairs, which side hears what,
// enter before stay before exit) must match line for line.
//
// VORLANTH_WRITE_CONTACT_STREAM=1 rewrites the stored copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/physics.hpp"
#include "support/harness.hpp"

using vl::vec2;
using vl::vec3;

namespace vltest {

class tStreamLog : public vl::Component {
    VL_COMPONENT(tStreamLog)
public:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static int& tick() {
        static int t = 0;
        return t;
    }
    bool destroySelfOnEnter = false;
    void OnTriggerEnter(vl::Collider& other) override {
        note("enter", other);
        if (std::exchange(destroySelfOnEnter, false)) entity().destroy();
    }
    void OnTriggerStay(vl::Collider& other) override { note("stay", other); }
    void OnTriggerExit(vl::Collider& other) override { note("exit", other); }
    void OnCollisionEnter(const vl::Collision& c) override { note("collide", *c.collider); }

private:
    void note(const char* kind, vl::Collider& other) {
        lines().push_back(std::to_string(tick()) + " " + kind + " " + entity().name() + " " +
                          other.entity().name());
    }
};
void tStreamLog::describe(vl::Fields<tStreamLog>& f) {
    f.field("destroySelfOnEnter", &tStreamLog::destroySelfOnEnter);
}
VL_REGISTER(tStreamLog)

}  // namespace vltest

namespace {

using vltest::tStreamLog;

constexpr int kTicks = 300;

struct Scene {
    vltest::Harness h;
    vl::Physics* physics = nullptr;

    vl::Entity* make(const std::string& name, vec2 at, bool listens = true, int layer = 0) {
        auto* e = h.engine.createEntity(name);
        e->setPosition(vec3(at, 0));
        e->setLayer(layer);
        if (listens) e->addComponent<tStreamLog>();
        return e;
    }
    static vl::Rigidbody2D* body(vl::Entity* e, vl::BodyType t) {
        auto* b = e->addComponent<vl::Rigidbody2D>();
        b->bodyType = t;
        b->gravityScale = 0;
        return b;
    }
    static vl::Collider* circle(vl::Entity* e, float r, bool trigger) {
        auto* c = e->addComponent<vl::CircleCollider2D>();
        c->radius = r;
        c->isTrigger = trigger;
        c->friction = 0;
        c->bounciness = 1;
        return c;
    }
    static vl::Collider* box(vl::Entity* e, vec2 size, bool trigger) {
        auto* c = e->addComponent<vl::BoxCollider2D>();
        c->size = size;
        c->isTrigger = trigger;
        c->friction = 0;
        c->bounciness = 1;
        return c;
    }
    static vl::Collider* polygon(vl::Entity* e, std::vector<vec2> pts, bool trigger) {
        auto* c = e->addComponent<vl::PolygonCollider2D>();
        c->points = std::move(pts);
        c->isTrigger = trigger;
        c->friction = 0;
        c->bounciness = 1;
        return c;
    }
};

// Regular n-gon of radius r (n > 8 makes a fan of pieces).
std::vector<vec2> ngon(int n, float r, float turn = 0) {
    std::vector<vec2> p;
    for (int i = 0; i < n; ++i) {
        const float a = turn + 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        p.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return p;
}

std::vector<std::string> record() {
    tStreamLog::lines().clear();
    tStreamLog::tick() = 0;
    Scene s;
    s.physics = s.h.engine.subsystem<vl::Physics>();
    s.physics->resetLayerCollisions();
    s.physics->ignoreLayerCollision(3, 4);

    // The arena: four static walls, two static obstacles (one silent).
    const struct {
        const char* name;
        vec2 at, size;
    } walls[] = {{"WallL", {-5.5f, 0}, {1, 12}},
                 {"WallR", {5.5f, 0}, {1, 12}},
                 {"WallB", {0, -5.5f}, {12, 1}},
                 {"WallT", {0, 5.5f}, {12, 1}}};
    for (const auto& w : walls) Scene::box(s.make(w.name, w.at), w.size, false);
    Scene::box(s.make("Pillar", {1, 1}, false), {1, 2}, false);
    Scene::polygon(s.make("Spike", {-2, -2}), ngon(3, 0.7f), false);

    // Solid dynamic bodies bouncing about; one carries a trigger child.
    auto* ball = s.make("Ball", {-3, 3}, true, 4);
    Scene::body(ball, vl::BodyType::Dynamic)->setVelocity({3.1f, 1.7f});
    Scene::circle(ball, 0.4f, false);
    auto* crate = s.make("Crate", {3, -3});
    auto* crateBody = Scene::body(crate, vl::BodyType::Dynamic);
    crateBody->setVelocity({-2.3f, 2.6f});
    crateBody->setAngularVelocity(90);
    Scene::box(crate, {0.6f, 0.8f}, false);
    auto* rock = s.make("Rock", {0, -3.5f});
    Scene::body(rock, vl::BodyType::Dynamic)->setVelocity({2.2f, 3.3f});
    Scene::polygon(rock, ngon(5, 0.35f), false);
    auto* carrier = s.make("Carrier", {-3.5f, -3.5f});
    auto* carrierBody = Scene::body(carrier, vl::BodyType::Dynamic);
    carrierBody->fixedRotation = true;
    carrierBody->setVelocity({2.7f, 0.9f});
    Scene::circle(carrier, 0.3f, false);
    auto* aura = s.make("Aura", {0, 0});
    aura->setParent(carrier, false);
    Scene::circle(aura, 0.8f, true);

    // A kinematic solid sliding to and fro.
    auto* slider = s.make("Slider", {0, 3.5f});
    auto* sliderBody = Scene::body(slider, vl::BodyType::Kinematic);
    sliderBody->setVelocity({1.5f, 0});
    Scene::box(slider, {1.5f, 0.3f}, false);

    // Triggers moved by their transform along closed paths, some turning.
    std::vector<vl::Entity*> movers;
    for (int i = 0; i < 10; ++i) {
        const int layer = (i == 2 || i == 3) ? 3 : 0;
        auto* t = s.make("T" + std::to_string(i), {0, 0}, i != 5, layer);
        switch (i % 4) {
            case 0:
                Scene::circle(t, 0.3f + 0.05f * static_cast<float>(i), true);
                break;
            case 1:
                Scene::box(t, {0.5f, 0.9f}, true);
                break;
            case 2:
                Scene::polygon(t, ngon(3 + i, 0.45f, 0.3f), true);
                break;
            default:
                Scene::polygon(t, ngon(11, 0.4f), true);  // split into pieces
                break;
        }
        movers.push_back(t);
    }
    // Triggers on kinematic bodies, and one on a static body moved now and then.
    auto* k0 = s.make("K0", {-4, 0});
    Scene::body(k0, vl::BodyType::Kinematic)->setVelocity({2, 0.5f});
    Scene::circle(k0, 0.35f, true);
    auto* k1 = s.make("K1", {4, 2});
    Scene::body(k1, vl::BodyType::Kinematic)->setVelocity({-1.2f, -1.6f});
    Scene::box(k1, {0.7f, 0.4f}, true);
    auto* s0 = s.make("S0", {-1, 2});
    Scene::body(s0, vl::BodyType::Static);
    Scene::box(s0, {0.8f, 0.8f}, true);
    // Still triggers: two zones (one on the ignored layer) and a mine.
    auto* zone1 = s.make("Zone1", {2.5f, 0});
    Scene::box(zone1, {1.2f, 3}, true);
    auto* zone2 = s.make("Zone2", {-2.5f, 1}, true, 4);
    Scene::circle(zone2, 1.0f, true);
    auto* mine = s.make("Mine", {0.5f, -1.5f});
    mine->getComponent<tStreamLog>()->destroySelfOnEnter = true;
    Scene::circle(mine, 0.3f, true);

    vl::Collider* t1Collider = movers[1]->getComponent<vl::Collider>();
    std::vector<std::string> out;
    for (int tick = 1; tick <= kTicks; ++tick) {
        tStreamLog::tick() = tick;
        const float t = static_cast<float>(tick) / 60.0f;
        for (std::size_t i = 0; i < movers.size(); ++i) {
            vl::Entity* m = movers[i];
            if (!m) continue;
            const float f = static_cast<float>(i);
            const float ax = 3.6f - 0.2f * f, ay = 3.4f - 0.15f * f;
            m->setPosition(vec3(ax * std::sin(t * (0.7f + 0.11f * f) + f),
                                ay * std::cos(t * (0.9f + 0.07f * f) + 2 * f), 0));
            if (i % 2 == 1) m->setEulerAngles(vec3(0, 0, 40.0f * t * (1 + f)));
        }
        if (tick % 90 == 0) sliderBody->setVelocity(-sliderBody->velocity());
        if (tick % 80 == 40) {
            k0->getComponent<vl::Rigidbody2D>()->setVelocity(
                -k0->getComponent<vl::Rigidbody2D>()->velocity());
            k1->getComponent<vl::Rigidbody2D>()->setVelocity(
                -k1->getComponent<vl::Rigidbody2D>()->velocity());
        }
        if (tick % 50 == 0) s0->setPosition(vec3(-1.0f + 0.4f * std::sin(t), 2.0f - 0.3f * t, 0));
        switch (tick) {
            case 60:
                t1Collider->setEnabled(false);
                break;
            case 90:
                t1Collider->setEnabled(true);
                break;
            case 80:
                movers[4]->setActive(false);
                break;
            case 110:
                movers[4]->setActive(true);
                break;
            case 130:
                movers[6]->destroy();
                movers[6] = nullptr;
                break;
            case 140:
                zone1->setLocalScale(vec3(1.3f, 1.1f, 1));  // rebuilt, not re-entered
                break;
            case 150:
                s.physics->ignoreLayerCollision(3, 4, false);
                break;
            case 200:
                s.physics->ignoreLayerCollision(3, 4, true);
                break;
            case 170:
                carrierBody->setSimulated(false);
                break;
            case 185:
                carrierBody->setSimulated(true);
                break;
            case 220: {
                auto* late = s.make("Late", {0.3f, 0.2f});
                Scene::circle(late, 0.9f, true);
                break;
            }
            case 240:
                zone2->setActive(false);
                break;
            case 250:
                crate->destroy();
                break;
            default:
                break;
        }
        s.h.run(1);
    }
    EXPECT_EQ(s.h.engine.log.errorCount(), 0u);
    return tStreamLog::lines();
}

std::string storedPath() { return std::string(VORLANTH_TEST_SCENES) + "/contact_stream.txt"; }

// One tick's lines in a form where only the order of independent pairs
// within a run is forgotten.
std::vector<std::string> canonical(const std::vector<std::string>& lines) {
    struct Line {
        int tick;
        std::string kind, self, other, text;
    };
    std::vector<Line> ls;
    for (const std::string& s : lines) {
        std::istringstream in(s);
        Line l;
        in >> l.tick >> l.kind >> l.self >> l.other;
        l.text = s;
        ls.push_back(l);
    }
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < ls.size()) {
        const int tick = ls[i].tick;
        // Events: a line and, straight after it, its mirror.
        std::vector<std::pair<int, std::string>> events;
        bool seenStay = false;
        while (i < ls.size() && ls[i].tick == tick) {
            std::string ev = ls[i].text;
            const Line& a = ls[i];
            ++i;
            if (i < ls.size() && ls[i].tick == tick && ls[i].kind == a.kind &&
                ls[i].self == a.other && ls[i].other == a.self) {
                ev += " | " + ls[i].text;
                ++i;
            }
            const bool stay = a.kind == "stay";
            seenStay = seenStay || stay;
            events.emplace_back(stay ? 1 : (seenStay ? 2 : 0), ev);
        }
        std::stable_sort(events.begin(), events.end());
        for (auto& e : events) out.push_back(std::to_string(e.first) + " " + e.second);
    }
    return out;
}

TEST(ContactStream, RecordedSceneReportsTheStoredStream) {
    const std::vector<std::string> got = record();
    ASSERT_FALSE(got.empty());
    if (const char* w = std::getenv("VORLANTH_WRITE_CONTACT_STREAM"); w && *w == '1') {
        std::ofstream o(storedPath(), std::ios::binary);
        o << "# Contact stream of the recorded scene in contact_stream_test.cpp:\n"
             "# <tick> <kind> <hearer> <other>\n";
        for (const std::string& l : got) o << l << "\n";
        GTEST_SKIP() << "wrote " << storedPath();
    }
    std::ifstream in(storedPath(), std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << storedPath();
    std::vector<std::string> want;
    for (std::string l; std::getline(in, l);)
        if (!l.empty() && l[0] != '#') want.push_back(l);

    // Every kind of event must be in the stream for it to prove anything.
    for (const char* kind : {" enter ", " stay ", " exit ", " collide "})
        EXPECT_TRUE(std::any_of(want.begin(), want.end(), [&](const std::string& l) {
            return l.find(kind) != l.npos;
        })) << kind;
    const std::vector<std::string> a = canonical(want), b = canonical(got);
    std::size_t diff = 0;
    while (diff < a.size() && diff < b.size() && a[diff] == b[diff]) ++diff;
    if (diff < a.size() || diff < b.size()) {
        ADD_FAILURE() << "streams differ from line " << diff << " of " << a.size() << ": stored \""
                      << (diff < a.size() ? a[diff] : "<end>") << "\", now \""
                      << (diff < b.size() ? b[diff] : "<end>") << "\"";
    }
}

}  // namespace
