// Crafted scene data that once crashed, hung or exhausted the game: each is
// refused with the file, the entity and the field, or made harmless.
#include <gtest/gtest.h>

#include <string>

#include "platform/particles.hpp"
#include "platform/physics.hpp"
#include "platform/scene_build.hpp"
#include "support/harness.hpp"

namespace {

// Repeats open and close depth times around the leaf: "[", "1", "]" and 3 give [[[1]]]. It loops
// rather than recurses, so the depth that the loader must refuse costs no stack here.
std::string nested(const std::string& open, const std::string& leaf, const std::string& close,
                   int depth) {
    std::string s;
    // The exact final length, so text of 100,000 levels is built without regrowing.
    s.reserve((open.size() + close.size()) * static_cast<std::size_t>(depth) + leaf.size());
    for (int i = 0; i < depth; ++i) s += open;
    s += leaf;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

// True if any log line so far contains the text; the log is not cleared, so earlier lines count
// too.
bool logHas(const vltest::Harness& h, const std::string& part) {
    for (const auto& l : h.engine.log.lines())
        if (l.text.find(part) != std::string::npos) return true;
    return false;
}

// Takes one or more entities already joined by commas and wraps them as a whole scene.
std::string scene(const std::string& entities) { return R"({ "entities": [ )" + entities + " ] }"; }

// A dynamic body named Body with one more component, entity keys `extra`
// and Rigidbody2D fields `rb`.
std::string body(const std::string& component, const std::string& extra = "",
                 const std::string& rb = "") {
    // The two optional parts are pasted in as they are, so extra must end with a comma and rb must
    // begin with one, as in "scale": [0, 1], and , "linearDrag": -1.
    return R"({ "name": "Body", )" + extra + R"( "components": [ { "type": "Rigidbody2D" )" + rb +
           " }, " + component + " ] }";
}

// One scene that must not load, with the words its error has to contain; what labels the case in a
// failure.
struct Refusal {
    const char* what;
    std::string scene;
    std::vector<std::string> said;  // each must appear in the error
};

TEST(HostileScenes, RefusedAtLoadNamingFileEntityAndField) {
    // Deep enough that code recursing once per level without a limit would be likely to run out of
    // stack.
    const int deep = 100000;
    // A float ends near 3.4e38, so 1e39 is out of range by itself, while 3e38 under a parent at
    // 3e38 passes number by number and fails only as the sum, 6e38. Likewise a 1 by 1 box is fine
    // until a scale of 0.002 makes it 0.002 wide, so sizes must be judged after scaling.
    const Refusal cases[] = {
        {"children nested 100,000 deep",
         scene(nested(R"({ "name": "N", "children": [ )", R"({ "name": "Leaf" })", " ] }", deep)),
         {"nested more than"}},
        {"a field value nested 100,000 deep",
         scene(body(R"({ "type": "BoxCollider2D", "size": )" + nested("[", "1", "]", deep) + " }")),
         {"nested more than"}},
        {"a position written as an array nested deep in an error message",
         scene(R"({ "name": "A", "position": )" + nested("[", "0", "]", deep) + " }"),
         {"nested more than"}},
        {"a position past float range",
         scene(R"({ "name": "Far", "position": [1e39, 0] })"),
         {"Far", "position", "out of range"}},
        {"a child at 3e38 under a parent at 3e38",
         scene(
             R"({ "name": "P", "position": [3e38, 0], "children": [ { "name": "C", "position": [3e38, 0] } ] })"),
         {"P", "position", "out of range"}},
        {"a sliver box",
         scene(body(R"({ "type": "BoxCollider2D", "size": [0.002, 1000] })")),
         {"Body", "BoxCollider2D", "too thin"}},
        {"a box scaled to a sliver",
         scene(body(R"({ "type": "BoxCollider2D", "size": [1, 1] })", R"("scale": [0.002, 1],)")),
         {"Body", "BoxCollider2D", "too thin"}},
        {"a polygon Box2D welds to two points",
         scene(body(
             R"({ "type": "PolygonCollider2D", "points": [[0, 0], [1, 0], [1, 0.001], [0, 0.001]] })")),
         {"Body", "PolygonCollider2D", "too thin"}},
        {"negative linear drag",
         scene(body(R"({ "type": "BoxCollider2D" })", "", R"(, "linearDrag": -1)")),
         {"Body", "linearDrag"}},
        {"negative angular drag",
         scene(body(R"({ "type": "BoxCollider2D" })", "", R"(, "angularDrag": -0.5)")),
         {"Body", "angularDrag"}},
        {"a dynamic circle of radius 1e38",
         scene(body(R"({ "type": "CircleCollider2D", "radius": 1e38 })")),
         {"Body", "CircleCollider2D", "bigger than"}},
        {"a float field past float range",
         scene(body(R"({ "type": "CircleCollider2D", "radius": 1e39 })")),
         {"Body", "CircleCollider2D.radius", "out of range"}},
        {"particles capped at 2^31",
         scene(R"({ "name": "Fx", "components": [ { "type": "ParticleSystem",
            "maxParticles": 2147483647, "rate": 10 } ] })"),
         {"Fx", "maxParticles"}},
        {"particles at a billion a second",
         scene(R"({ "name": "Fx", "components": [ { "type": "ParticleSystem",
            "rate": 1e9 } ] })"),
         {"Fx", "rate"}},
        {"a burst of 2^31",
         scene(R"({ "name": "Fx", "components": [ { "type": "ParticleSystem",
            "burst": 2147483647 } ] })"),
         {"Fx", "burst"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine for each case, so lastError can't be left over from the one before.
        vltest::Harness h;
        EXPECT_FALSE(h.loadText(c.scene, "fuzz"));
        const std::string err = h.engine.scenes.lastError();
        // The scene name passed to loadText comes back as the file name in the error.
        EXPECT_NE(err.find("fuzz.json"), std::string::npos) << err.substr(0, 300);
        for (const auto& s : c.said)
            EXPECT_NE(err.find(s), std::string::npos) << s << " in " << err.substr(0, 300);
        // The nested values run to 200,000 characters and more, so quoting one would break this
        // limit at once.
        EXPECT_LT(err.size(), 2000u);  // no deep value dumped into the message
        h.run(2);                      // and the game goes on
    }
}

// The accepting side of the refusals above: a width of exactly 0 is allowed though 0.002 is too
// thin, and 4096 particles with a burst of 4096 are accepted.
TEST(HostileScenes, ShapesSquashedFlatOrWithinLimitsStillLoad) {
    // A grow animation's first frame: scaled to 0, no shape, no error.
    vltest::Harness h;
    ASSERT_TRUE(h.loadText(
        scene(body(R"({ "type": "BoxCollider2D", "size": [1, 1] })", R"("scale": [0, 1],)") +
              R"(, { "name": "Fx", "components": [ { "type": "ParticleSystem", "maxParticles": 4096,
                                 "burst": 4096 } ] })"),
        "ok"))
        << h.engine.scenes.lastError();
    h.run(3);
    // The new width is 2 times a scale of 0, still 0, so the set must neither throw nor log an
    // error.
    h.set("Body", "BoxCollider2D.size", vl::json::array({2, 2}));  // still flat: fine
    EXPECT_EQ(h.engine.log.errorCount(), 0u);
}

TEST(HostileScenes, TemplateFanOutStopsAtTheEntityLimit) {
    // 13 small templates, each including the next four times: 4^12 leaves.
    vltest::Harness h;
    // Templates are defined from the leaf upwards, so the name each one includes is already
    // defined when it is added.
    auto& t = h.engine.scenes.templates();
    t.define("fan_12", R"({ "name": "Leaf" })");
    // The last pass defines fan_0. Expanding it gives 4 copies of fan_1, 16 of fan_2 and in the
    // end 16,777,216 leaves, so the build has to count entities as it goes; the texts themselves
    // are tiny.
    for (int i = 11; i >= 0; --i) {
        const std::string next = "fan_" + std::to_string(i + 1);
        std::string kids;
        for (int k = 0; k < 4; ++k)
            kids += std::string(k ? ", " : "") + R"({ "template": ")" + next + R"(", "name": "K)" +
                    std::to_string(k) + R"(" })";
        t.define("fan_" + std::to_string(i), R"({ "name": "F", "children": [ )" + kids + " ] }");
    }
    EXPECT_FALSE(h.loadText(scene(R"({ "template": "fan_0" })"), "fan"));
    EXPECT_NE(h.engine.scenes.lastError().find(
                  "more than " + std::to_string(vl::SceneBuild::kMaxEntities) + " entities"),
              std::string::npos)
        << h.engine.scenes.lastError();
    // The same limit holds when a template is instantiated from code, where the failure shows as a
    // null result.
    EXPECT_EQ(h.engine.instantiate(vl::TemplateRef{"fan_0"}), nullptr);
}

// Values set while running (input scripts, the inspector) that Box2D would
// assert on: refused with a reason, the old value kept, the world running.
TEST(HostileRuntime, FieldSetsBox2DWouldRefuseAreNotApplied) {
    // The field to set, a value it must refuse, and a word the reason has to contain. The scene
    // below starts with valid values throughout.
    struct Case {
        const char* path;
        const char* field;
        vl::json value;
        const char* said;
    } cases[] = {
        {"Walls/Floor", "BoxCollider2D.size", vl::json::array({0.002, 1000}), "too thin"},
        {"Walls/Floor", "BoxCollider2D.size", vl::json::array({3e38, 1}), "outside the world"},
        {"Body", "Rigidbody2D.linearDrag", -1, "linearDrag"},
        {"Body", "Rigidbody2D.angularDrag", -1, "angularDrag"},
        {"Body", "Rigidbody2D.mass", 1e38, "mass"},
        {"Body", "CircleCollider2D.radius", 1e38, "bigger than"},
        {"Fx", "ParticleSystem.maxParticles", 2147483647, "maxParticles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.field);
        vltest::Harness h;
        ASSERT_TRUE(h.loadText(
            scene(R"({ "name": "Walls", "children": [ { "name": "Floor", "position": [0, -1],
                "components": [ { "type": "BoxCollider2D", "size": [10, 1] } ] } ] },
            { "name": "Body", "position": [0, 1], "components": [ { "type": "Rigidbody2D" },
                { "type": "CircleCollider2D", "radius": 0.5 } ] },
            { "name": "Fx", "components": [ { "type": "ParticleSystem" } ] })")))
            << h.engine.scenes.lastError();
        // The sets should meet a world that is already running, not one just loaded.
        h.run(2);
        const vl::json before = h.get(c.path, c.field);
        try {
            h.set(c.path, c.field, c.value);
            // Reached only if set returns normally. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "applied";
        } catch (const vl::FieldError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("not applied"), std::string::npos) << e.what();
        }
        // A refused value must not linger in the field either, or the dump would disagree with the
        // physics.
        EXPECT_EQ(h.get(c.path, c.field), before);
        // Steps the world after the refusal, where a bad value that had slipped through to Box2D
        // would assert.
        h.run(5);
    }
}

// What game code (or a move) does to a body behind the field checks: the
// physics keeps it from Box2D and says so, once.
TEST(HostileRuntime, PosesAndShapesOutsideWhatBox2DTakesAreKeptFromIt) {
    vltest::Harness h;
    ASSERT_TRUE(h.loadText(
        scene(R"({ "name": "Body", "components": [ { "type": "Rigidbody2D" } ], "children": [
            { "name": "Big", "components": [ { "type": "CircleCollider2D", "radius": 1 } ] },
            { "name": "Speck", "position": [5000, 0],
              "components": [ { "type": "CircleCollider2D", "radius": 0.01 } ] } ] })")))
        << h.engine.scenes.lastError();
    h.run(2);  // the speck far out is fine beside the big circle
    // Alone, the speck's inertia rounds away once its offset is taken out:
    // ResetMassData would assert.
    h.find("Body/Big")->destroy();
    // Destroying waits for the frame's end, so the second frame is the one with the speck alone.
    // Per unit of mass its own inertia is 0.01 squared over 2, or 0.00005, against 25,000,000 for
    // an offset of 5000. Floats near that size are 2 apart, so the small part is lost in the sum
    // and nothing is left after the subtraction.
    h.run(2);
    auto* rb = h.find("Body")->getComponent<vl::Rigidbody2D>();
    rb->linearDrag = -3;  // game code writing the field directly
    h.run(2);
    // Put right before the move, so that the pose is the one thing still wrong when errors are
    // counted.
    rb->linearDrag = 0;
    // A finite float, so a check for infinity or NaN alone would let it through.
    h.find("Body")->setPosition(vl::vec3(3e38f, 0, 0));
    h.run(3);
    EXPECT_TRUE(logHas(h, "linearDrag must be from 0"));
    EXPECT_TRUE(logHas(h, "out of the world"));
    // Taken once both complaints are in the log; thirty more frames with the body still far out
    // must add none.
    const std::size_t errors = h.engine.log.errorCount();
    h.run(30);
    EXPECT_EQ(h.engine.log.errorCount(), errors);  // said once, not every frame
    // Being kept from Box2D is not final: a valid pose is enough for the body to be simulated
    // again.
    h.find("Body")->setPosition(vl::vec3(0, 0, 0));
    h.run(30);
    EXPECT_LT(h.find("Body")->position().y, -0.5f);  // back in the world, it falls again

    // A body that arrives out of the world is made once it is back.
    vl::Entity* late = h.engine.createEntity("Late");
    // Moved away before the Rigidbody2D is added, so there is no earlier body to fall back on.
    late->setPosition(vl::vec3(0, -3e38f, 0));
    late->addComponent<vl::Rigidbody2D>();
    h.run(2);
    // The component exists without a Box2D body, so code that uses the body has to ask hasBody
    // first.
    EXPECT_FALSE(late->getComponent<vl::Rigidbody2D>()->hasBody());
    late->setPosition(vl::vec3(0, 0, 0));
    h.run(30);
    EXPECT_LT(late->position().y, -0.5f);
}

// The twelve systems ask for 4096 particles each, 49,152 together, so the limit for the world is
// tested as well as the limit for one system.
TEST(HostileRuntime, ParticlesStayUnderTheirCapsPerSystemAndPerWorld) {
    std::string systems;
    for (int i = 0; i < 12; ++i)
        systems +=
            std::string(i ? ", " : "") + R"({ "name": "Fx)" + std::to_string(i) +
            R"(", "components": [ { "type": "ParticleSystem", "rate": 100000, "lifetime": 100,
                      "maxParticles": 4096, "burst": 4096 } ] })";
    vltest::Harness h;
    ASSERT_TRUE(h.loadText(scene(systems))) << h.engine.scenes.lastError();
    h.run(20);
    std::size_t total = 0;
    for (int i = 0; i < 12; ++i) {
        const auto* ps = h.find("Fx" + std::to_string(i))->getComponent<vl::ParticleSystem>();
        EXPECT_LE(ps->particleCount(), static_cast<std::size_t>(vl::ParticleSystem::kMaxPerSystem));
        total += ps->particleCount();
    }
    // The total may pass the world limit by up to one system's share, so the bound is the sum of
    // both limits.
    EXPECT_LE(total, vl::ParticleSystem::kMaxPerWorld +
                         static_cast<std::size_t>(vl::ParticleSystem::kMaxPerSystem));
    // A floor, so that the test can't pass with systems that emit little or nothing.
    EXPECT_GE(total, vl::ParticleSystem::kMaxPerWorld / 2);
}

// With 20,000 roots, taking them out of the list one by one would shift the rest each time, and
// the cost would grow with the square of the count.
TEST(HostileRuntime, SceneSwitchWithManyRootsKeepsSurvivorsInOrder) {
    // The old roots go in one sweep; survivors keep their order, and lookups
    // during the teardown never see a root already destroyed.
    std::string roots;
    for (int i = 0; i < 20000; ++i)
        roots += std::string(i ? ", " : "") + R"({ "name": "R)" + std::to_string(i) + "\" }";
    vltest::Harness h;
    ASSERT_TRUE(h.loadText(scene(roots)));
    // Created after the load, so they stand behind all the old roots and have to move to the front
    // when those go.
    vl::Entity* keepA = h.engine.createEntity("KeepA");
    vl::Entity* keepB = h.engine.createEntity("KeepB");
    // Must be set before the next load, which would otherwise take these two away with the old
    // scene.
    keepA->dontDestroyOnLoad();
    keepB->dontDestroyOnLoad();
    ASSERT_TRUE(h.loadText(scene(R"({ "name": "New" })"), "next"));
    h.run(1);
    std::vector<std::string> names;
    for (const auto& r : h.engine.roots()) names.push_back(r->name());
    // Survivors come first, in the order they were created, and the new scene's roots follow.
    EXPECT_EQ(names, (std::vector<std::string>{"KeepA", "KeepB", "New"}));
    // Lookup by name must agree with the list of roots: an old name finds nothing.
    EXPECT_EQ(h.find("R5"), nullptr);
}

}  // namespace
