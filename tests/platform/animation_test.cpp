// Animation state machines: events, parameters and transitions, keyframes
// on the entity and its children, layers, the enabled flag, file errors.
#include "platform/animation.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/harness.hpp"

using vl::Animator;
using vl::vec3;
using vltest::Harness;

namespace {

// Records when its operations are called, in game time.
class fxEventProbe : public vl::Component {
    VL_COMPONENT(fxEventProbe)
public:
    std::vector<std::string> calls;
    std::vector<double> shotTimes;
    // Stores the name and the game time together, so a test can check both how often the event
    // fired and how far apart the firings were. Shot1 keeps no time, because its tests need just
    // the count and the argument.
    void Shot() {
        calls.push_back("Shot");
        shotTimes.push_back(engine().time.time());
    }
    void Shot1(int n) { calls.push_back("Shot1 " + std::to_string(n)); }
};
// The op names are the strings a controller's "call" looks up, so they must match kBoss. An event
// with "arg": 2 reaches Shot1 as n = 2 and is recorded as "Shot1 2".
void fxEventProbe::describe(vl::Fields<fxEventProbe>& f) {
    f.op("Shot", &fxEventProbe::Shot).op("Shot1", &fxEventProbe::Shot1);
}
VL_REGISTER(fxEventProbe)

// Something with a sprite and a colour, as a renderer has.
class fxSpriteProbe : public vl::Component {
    VL_COMPONENT(fxSpriteProbe)
public:
    std::string sprite;
    vl::Color color;
};
void fxSpriteProbe::describe(vl::Fields<fxSpriteProbe>& f) {
    f.field("sprite", &fxSpriteProbe::sprite).field("color", &fxSpriteProbe::color);
}
VL_REGISTER(fxSpriteProbe)

// The same two fields held in types without a typed access, so the
// animator writes them through their json codecs.
struct fxBoxedColor {
    vl::Color c;
};
struct fxBoxedName {
    std::string s;
};
}  // namespace
namespace vl {
template <>
struct Codec<fxBoxedColor> {
    // Passes straight through to the codec of the wrapped type, so the json form equals that of a
    // bare Color and one key value suits both probes.
    static json save(const fxBoxedColor& v) { return Codec<Color>::save(v.c); }
    static void load(fxBoxedColor& v, const json& j, LoadContext& ctx) {
        Codec<Color>::load(v.c, j, ctx);
    }
};
template <>
struct Codec<fxBoxedName> {
    static json save(const fxBoxedName& v) { return v.s; }
    static void load(fxBoxedName& v, const json& j, LoadContext& ctx) {
        Codec<std::string>::load(v.s, j, ctx);
    }
};
}  // namespace vl
namespace {

class fxBoxedProbe : public vl::Component {
    VL_COMPONENT(fxBoxedProbe)
public:
    fxBoxedName sprite;
    fxBoxedColor color;
};
// The field names must stay equal to those of fxSpriteProbe: the comparison test drives both
// probes with one controller, whose tracks find their target field by name.
void fxBoxedProbe::describe(vl::Fields<fxBoxedProbe>& f) {
    f.field("sprite", &fxBoxedProbe::sprite).field("color", &fxBoxedProbe::color);
}
VL_REGISTER(fxBoxedProbe)

const char* kBoss = R"(// a small boss
{ "parameters": [ { "name": "Fire", "type": "trigger" }, { "name": "isDead", "type": "bool" },
                  { "name": "hp", "type": "int", "default": 3 } ],
  "layers": [ { "name": "Base", "default": "Idle",
    "states": [
      { "name": "Idle", "length": 1, "loop": true },
      { "name": "Attack", "length": 1, "loop": true,
        "events": [ { "time": 0, "call": "Shot1", "arg": 2 }, { "time": 0.5, "call": "Shot" } ] },
      { "name": "Recover", "length": 0.5 },
      { "name": "Dead", "length": 1 },
      { "name": "Hurt", "length": 1 } ],
    "transitions": [
      { "from": "any", "to": "Dead", "conditions": [ { "param": "isDead", "equals": true } ] },
      { "from": "Idle", "to": "Attack", "conditions": [ { "param": "Fire" } ] },
      { "from": "Attack", "to": "Recover", "conditions": [ { "param": "Fire" } ] },
      { "from": "Recover", "to": "Idle", "exitTime": 0.5 },
      { "from": "Idle", "to": "Hurt", "conditions": [ { "param": "hp", "less": 2 }, { "param": "hp", "greater": 0 } ] } ] } ] })";

// Halfway through Sway, at 0.5, the tracks give position (1, 2), scale 2 and alpha 0.5, while the
// sprite does not blend but holds "b" from 0.25 until 0.75. Sway has no "loop", so it stops on its
// last keys. Overlay starts at weight 0 and adds nothing until a test raises it.
const char* kMover = R"({
  "layers": [
    { "states": [ { "name": "Sway", "length": 1, "tracks": [
        { "path": "Body", "property": "localPosition", "keys": [ [0, [0, 0]], [1, [2, 4]] ] },
        { "path": "Body", "property": "localRotation", "keys": [ [0, 350], [1, 30] ] },
        { "path": "Body", "property": "localScale", "keys": [ [0, 1], [1, 3] ] },
        { "path": "Body", "property": "alpha", "keys": [ [0, 1], [1, 0] ] },
        { "path": "Body", "property": "sprite", "keys": [ [0, "a"], [0.25, "b"], [0.75, "c"] ] } ] } ] },
    { "name": "Overlay", "weight": 0, "states": [ { "name": "Up", "length": 1, "tracks": [
        { "path": "Body", "property": "localPosition", "keys": [ [0, [10, 10]] ] } ] } ] } ] })";

struct Anim : ::testing::Test {
    Harness h;
    // Defines the controllers from text before a scene is loaded, so an Animator in the scene can
    // name them without a file on disk.
    void SetUp() override {
        auto* anim = h.engine.subsystem<vl::Animation>();
        anim->define("fx_boss", kBoss);
        anim->define("fx_mover", kMover);
    }
    // Loads a fresh scene with the given controller spliced in and returns its Animator. The
    // reference belongs to that scene, so take a new one after another load. The child "Body" is
    // there for tracks with that path. The load is checked with EXPECT_TRUE because gtest's ASSERT
    // macros work just in functions returning void.
    Animator& load(const std::string& controller) {
        EXPECT_TRUE(h.loadText(R"({ "entities": [ { "name": "Boss",
          "components": [ { "type": "Animator", "controller": ")" +
                               controller + R"(" }, { "type": "fxEventProbe" } ],
          "children": [ { "name": "Body", "components": [ { "type": "fxSpriteProbe" } ] } ] } ]})"));
        return *h.find("Boss")->getComponent<Animator>();
    }
    fxEventProbe& probe() { return *h.find("Boss")->getComponent<fxEventProbe>(); }
};

TEST_F(Anim, AnEventCallsItsOperationAtItsTimeOncePerLoop) {
    Animator& a = load("fx_boss");
    // One frame in the default state Idle first, so that entering Attack is a change made by play
    // and not the start of the scene.
    h.run(1);
    a.play("Attack");
    h.run(1);
    const double entered = h.engine.time.time();
    EXPECT_EQ(probe().calls, std::vector<std::string>{"Shot1 2"})
        << "the event at 0 fires on entry";
    // Attack is 1 long and loops, so 1.6 seconds cover Shot at 0.5 and 1.5, and Shot1 at 0 and
    // again at 1.0. The run ends before 2.0, where a third Shot1 would come.
    h.runFor(1.6);
    ASSERT_EQ(probe().shotTimes.size(), 2u);
    // An event fires on the first frame at or after its time, so the window is one frame of 1/60
    // wide. The 1e-6 allows for rounding in the summed frame times.
    EXPECT_GE(probe().shotTimes[0], entered + 0.5 - 1e-6);
    EXPECT_LT(probe().shotTimes[0], entered + 0.5 + 1.0 / 60);
    EXPECT_NEAR(probe().shotTimes[1] - probe().shotTimes[0], 1.0, 1e-6);
    EXPECT_EQ(std::count(probe().calls.begin(), probe().calls.end(), "Shot1 2"), 2);
}

TEST_F(Anim, ATriggerStartsATransitionAndIsConsumed) {
    Animator& a = load("fx_boss");
    h.run(2);
    EXPECT_EQ(a.currentState(), "Idle");
    a.setTrigger("Fire");
    h.run(1);
    EXPECT_EQ(a.currentState(), "Attack");
    EXPECT_FALSE(a.getBool("Fire")) << "consumed by Idle -> Attack";
    // Both Idle -> Attack and Attack -> Recover wait for Fire. If the first transition left the
    // trigger set, these frames would carry the machine on to Recover.
    h.run(10);
    EXPECT_EQ(a.currentState(), "Attack") << "a consumed trigger does not fire Attack -> Recover";
    // This time the trigger goes through the operation called by name, which must have the same
    // effect as the direct call above.
    h.call("Boss", "Animator.setTrigger", "Fire");
    h.run(1);
    EXPECT_EQ(a.currentState(), "Recover");
    // Recover -> Idle has no conditions, so time alone ends the state and no parameter is touched
    // here.
    h.runFor(0.5);
    EXPECT_EQ(a.currentState(), "Idle") << "exit time";
    EXPECT_EQ(vl::dumpState(h.engine)["entities"][0]["components"]["Animator"]["states"],
              vl::json({"Idle"}));
    // A trigger reset before the frame never fires.
    a.setTrigger("Fire");
    a.resetTrigger("Fire");
    h.run(1);
    EXPECT_EQ(a.currentState(), "Idle");
}

TEST_F(Anim, BoolAndIntegerConditions) {
    struct Case {
        bool dead;
        int hp;
        const char* state;
    };
    // Hurt needs hp below 2 and above 0 together, which of these values just 1 meets: 3 fails
    // "less" and 0 fails "greater". In the last case the conditions for Hurt hold as well, but the
    // transition from "any" still ends in Dead.
    for (const Case& c : {Case{false, 3, "Idle"}, Case{false, 1, "Hurt"}, Case{false, 0, "Idle"},
                          Case{true, 3, "Dead"}, Case{true, 1, "Dead"}}) {
        // Dead and Hurt have no transition back to Idle, so each case needs a newly loaded scene;
        // the parameters also return to their defaults that way.
        Animator& a = load("fx_boss");
        h.run(1);
        a.setBool("isDead", c.dead);
        a.setInteger("hp", c.hp);
        h.run(2);
        EXPECT_EQ(a.currentState(), c.state) << "isDead " << c.dead << " hp " << c.hp;
    }
}

TEST_F(Anim, KeyframesDriveAChildAndLayersBlendByWeight) {
    Animator& a = load("fx_mover");
    h.run(1);
    // The tiny cut below half a second keeps rounding from adding one more frame, which would
    // shift the sampled values.
    h.runFor(0.5 - 1e-9);
    vl::Entity* body = h.find("Boss/Body");
    auto* sprite = body->getComponent<fxSpriteProbe>();
    // Fatal on failure, because the expected values below are computed for a state time of 0.5 and
    // mean nothing at another time.
    ASSERT_NEAR(a.stateTime(), 0.5f, 1e-4);
    EXPECT_NEAR(body->localPosition().x, 1, 1e-3);
    EXPECT_NEAR(body->localPosition().y, 2, 1e-3);
    // The short way from 350 to 30 is +40 degrees, so halfway is 370, which reads as 10. Plain
    // interpolation of the two numbers would give 190.
    EXPECT_NEAR(body->localEulerAngles().z, 10, 1e-2) << "350 -> 30 the short way";
    EXPECT_NEAR(body->localScale().x, 2, 1e-3);
    EXPECT_NEAR(sprite->color.a, 0.5, 1e-3);
    EXPECT_EQ(sprite->sprite, "b");
    // The state time is now well past the length of 1, so the values must be those of the last
    // keys: sprite "c" and position (2, 4).
    h.runFor(2);
    EXPECT_EQ(sprite->sprite, "c");
    EXPECT_NEAR(body->localPosition().x, 2, 1e-4) << "a state without loop holds its last frame";

    // The new weight shows after the next frame: 2 + (10 - 2) * 0.5 = 6. Overlay has a single
    // position key, so its value does not depend on how long it has run.
    a.setLayerWeight(1, 0.5f);
    h.run(1);
    EXPECT_NEAR(body->localPosition().x, 6, 1e-3) << "halfway from 2 to 10";

    a.setEnabled(false);
    // Moved by hand after the animator is disabled. If it still ran, the next frame would put x
    // back to 6. The exact comparison below works because nothing else writes the position.
    body->setLocalPosition(vec3(-5, 0, 0));
    h.run(3);
    EXPECT_EQ(body->localPosition().x, -5) << "a disabled animator drives nothing";
}

// Sprite and colour keys write a renderer's own string and colour fields
// directly; a field of any other type goes through its codec. Both must end
// with the same values, frame by frame, for every kind of key and blend.
TEST_F(Anim, TypedAndCodecWritesOfKeyframesAgree) {
    struct Case {
        const char* what;
        // Spliced into the "tracks" array of the base layer, so it may hold several tracks
        // separated by commas, as the last case does.
        const char* tracks;
        float overlayWeight;
    };
    const Case cases[] = {
        {"sprite names, long and short",
         R"({ "property": "sprite", "keys": [ [0, "a"], [0.3, "a_rather_long_sprite_name"], [0.6, "b"] ] })",
         0},
        {"colour from hex",
         R"({ "property": "color", "keys": [ [0, "#ff000080"], [1, "#00ff00"] ] })", 0},
        {"colour from [r, g, b] and [r, g, b, a]",
         R"({ "property": "color", "keys": [ [0, [0.2, 0.4, 0.6]], [1, [1, 0, 0.5, 0.25]] ] })", 0},
        {"alpha", R"({ "property": "alpha", "keys": [ [0, 1], [0.5, 0.1], [1, 0.7] ] })", 0},
        {"colour and alpha blended by a half-weight layer",
         R"({ "property": "color", "keys": [ [0, [0, 0, 0, 1]], [1, [1, 1, 1, 0]] ] },
            { "property": "alpha", "keys": [ [0, 0.3] ] })",
         0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tracks have no "path", so they drive the entity that holds the Animator. Over has
        // keys for both fields but weight 0; it takes part just in the case that raises the
        // weight.
        const std::string ctl = std::string(R"({ "layers": [
            { "states": [ { "name": "S", "length": 1, "loop": true, "tracks": [ )") +
                                c.tracks + R"( ] } ] },
            { "name": "Over", "weight": 0, "states": [ { "name": "O", "length": 1, "tracks": [
                { "property": "color", "keys": [ [0, [0.9, 0.1, 0.3, 0.6]] ] },
                { "property": "sprite", "keys": [ [0, "overlay"] ] } ] } ] } ] })";
        // The name is reused, so this replaces the controller of the previous case. It has to come
        // before the scene that refers to it.
        h.engine.subsystem<vl::Animation>()->define("fx_kinds", ctl);
        ASSERT_TRUE(h.loadText(R"({ "entities": [
            { "name": "Typed", "components": [ { "type": "Animator", "controller": "fx_kinds" },
                                               { "type": "fxSpriteProbe", "sprite": "start" } ] },
            { "name": "Boxed", "components": [ { "type": "Animator", "controller": "fx_kinds" },
                                               { "type": "fxBoxedProbe", "sprite": "start" } ] } ]})"));
        // Set before the first frame, so the blend is already in force when the comparison starts
        // at frame 0.
        for (const char* e : {"Typed", "Boxed"})
            h.find(e)->getComponent<Animator>()->setLayerWeight(1, c.overlayWeight);
        auto* typed = h.find("Typed")->getComponent<fxSpriteProbe>();
        auto* boxed = h.find("Boxed")->getComponent<fxBoxedProbe>();
        // 75 frames are 1.25 seconds, so a state of length 1 runs through its keys and also wraps
        // round to the start of the loop.
        for (int frame = 0; frame < 75; ++frame) {
            h.run(1);
            ASSERT_EQ(typed->sprite, boxed->sprite.s) << "frame " << frame;
            ASSERT_EQ(typed->color, boxed->color.c) << "frame " << frame;  // bit for bit
        }
        // If both writes failed, the two probes would keep equal starting values and the
        // comparison would pass. An empty error log rules that out.
        EXPECT_EQ(h.engine.log.errorCount(), 0u);
    }
}

TEST_F(Anim, BadControllersAreReportedByFile) {
    const std::string dir = vltest::tempDir("anims");
    std::filesystem::create_directories(dir + "/anims");
    struct Case {
        const char* text;
        const char* complaint;
    };
    // Each text has one mistake, so one complaint is expected. The number 1e39 is valid json but
    // larger than a float can hold, about 3.4e38.
    const Case cases[] = {
        {"{ \"layers\": [ ", "malformed JSON"},
        {R"({ "layers": [ { "states": [ { "name": "A" } ], "transitions": [ { "from": "A", "to": "B", "exitTime": 1 } ] } ] })",
         "no state \"B\""},
        {R"({ "layers": [ { "states": [ { "name": "A", "tracks": [ { "property": "size", "keys": [[0, 1]] } ] } ] } ] })",
         "unknown property \"size\""},
        {R"({ "layers": [ { "states": [ { "name": "A" } ], "transitions": [ { "from": "any", "to": "A", "conditions": [ { "param": "x" } ] } ] } ] })",
         "unknown parameter \"x\""},
        {R"({ "layers": [ { "states": [ { "name": "A", "tracks": [ { "property": "alpha", "keys": [[0, 1e39]] } ] } ] } ] })",
         "out of range"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "bad" + std::to_string(i);
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the engine reads it.
        std::ofstream(dir + "/anims/" + name + ".json") << cases[i].text;
        vl::EngineConfig cfg;
        cfg.assetsDir = dir;
        // A separate engine for each case, with its own assets directory and an empty log, so the
        // error counted below can come from this file alone.
        Harness hb(cfg);
        // The scene must load even though its controller is bad: the mistake costs a log line, not
        // the scene.
        ASSERT_TRUE(hb.loadText(
            R"({ "entities": [ { "name": "E", "components": [ { "type": "Animator", "controller": ")" +
            name + R"(" } ] } ]})"));
        // Two frames, so a complaint repeated on each frame would make the count 2.
        hb.run(2);
        ASSERT_EQ(hb.engine.log.errorCount(), 1u) << name;
        const std::string line = hb.engine.log.lines().back().text;
        EXPECT_NE(line.find(name + ".json"), std::string::npos) << line;
        EXPECT_NE(line.find(cases[i].complaint), std::string::npos) << line;
    }
}

TEST_F(Anim, AnEntityDestroyedDuringTheFrameIsNotAnimatedAgain) {
    // A track whose target cannot be found is logged as an error, so an animator that ran on after
    // its child was gone would show in the count.
    load("fx_mover");  // animates the child "Body"
    h.run(2);
    h.find("Boss")->destroy();  // as a shot destroying itself in its frame tick
    h.run(1);
    EXPECT_EQ(h.engine.log.errorCount(), 0u) << "its children read as gone before the frame ends";
}

TEST_F(Anim, TheShippedControllersLoad) {
    auto* anim = h.engine.subsystem<vl::Animation>();
    for (const auto& f : std::filesystem::directory_iterator(h.engine.assetsDir() / "anims")) {
        if (f.path().extension() != ".json") continue;
        // The controller name is the file name without its extension. A failed expectation does
        // not end the loop, so one run reports the broken files together.
        EXPECT_NO_THROW(anim->controller(f.path().stem().string())) << f.path();
    }
}

TEST_F(Anim, MistakesAtRunTimeAreLoggedNotFatal) {
    h.engine.subsystem<vl::Animation>()->define(
        "fx_stray", R"({ "layers": [ { "states": [ { "name": "A", "length": 1,
           "events": [ { "time": 0, "call": "NoSuchOp" } ],
           "tracks": [ { "path": "Gone", "property": "localScale", "keys": [[0, 2]] } ] } ] } ] })");
    Animator& a = load("fx_stray");
    // The event at 0 and the missing child are both met at the start. Three frames show that the
    // missing child is reported once and not on each frame.
    h.run(3);
    a.play("NoSuchState");
    EXPECT_EQ(a.currentState(), "A");
    // One error each for the unknown operation, the missing child and the unknown state. The
    // failed play leaves the machine in A.
    EXPECT_EQ(h.engine.log.errorCount(), 3u);
    // Searches the whole log for each name, so the test does not depend on the order in which the
    // mistakes are reported.
    for (const char* what : {"NoSuchOp", "\"Gone\"", "NoSuchState"}) {
        bool found = false;
        for (const auto& l : h.engine.log.lines())
            found = found || l.text.find(what) != std::string::npos;
        EXPECT_TRUE(found) << what;
    }
}

}  // namespace
