// Scene files, templates, references, scene switches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/harness.hpp"
#include "support/test_components.hpp"

using vl::vec3;
using vltest::Harness;
using vltest::tHolder;
using vltest::tRecorder;
using vltest::tSingleton;

namespace {

// Loads scenes from JSON text or files into a real engine and checks the entities, fields and
// references that come out. The saw template here is defined in memory by the fixture. Its root
// points at its child Blade and Blade points back with ".", so each instance shows whether paths
// resolve inside itself. Later tests cover when a load takes effect: at the end of the frame, or
// spread over several frames in the background. The last ones feed in bad scenes and names, which
// must be refused, with the running scene kept.
const char* kSaw = R"({ "name": "prefab_Saw", "tag": "Enemy", "layer": 9,
  "components": [ { "type": "tHolder", "speed": 2, "target": "Blade" } ],
  "children": [ { "name": "Blade", "position": [0, 1],
                  "components": [ { "type": "tHolder", "target": ".", "text": "blade" } ] } ] })";

// Each test gets its own engine, but the recorder's journal is shared by the whole process, so it
// is cleared before every test.
struct Scenes : ::testing::Test {
    Harness h;
    void SetUp() override {
        tRecorder::journal().clear();
        // Defining the template from text lets scenes name it without a template file on disk.
        h.engine.scenes.templates().define("prefab_Saw", kSaw);
    }
};

TEST_F(Scenes, FieldsOfEveryKindLoadAndDump) {
    // The holder names Level/Mark before the text describes that child, and both an entity
    // reference and a component reference to it must load.
    ASSERT_TRUE(h.loadText(R"({ "entities": [
      { "name": "Level", "position": [1, 2], "rotation": 90, "scale": [-1, 1],
        "components": [ { "type": "tHolder", "flag": true, "count": 3, "speed": 0.5, "text": "嗨",
                          "point": [1, 2, 3], "color": "#ff000080", "target": "Level/Mark",
                          "recorder": "Level/Mark", "points": ["Level", "Level/Mark"], "spawn": "prefab_Saw" } ],
        "children": [ { "name": "Mark", "components": [ { "type": "tRecorder" } ] } ] } ]})"));
    auto* hold = h.find("Level")->getComponent<tHolder>();
    EXPECT_TRUE(hold->flag);
    EXPECT_EQ(hold->count, 3);
    EXPECT_EQ(hold->text, "嗨");
    EXPECT_EQ(hold->target.get(), h.find("Level/Mark"));
    // For a component reference the path names the entity, and the field receives that entity's
    // tRecorder.
    EXPECT_EQ(hold->recorder.get(), h.find("Level/Mark")->getComponent<tRecorder>());
    ASSERT_EQ(hold->points.size(), 2u);
    // The last two hex digits are the alpha: 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(hold->color.a, 128 / 255.0f, 1e-6);
    EXPECT_NEAR(h.find("Level")->eulerAngles().z, 90, 1e-3);
    // Read by field name, a reference comes back as the path of its entity, in the form a scene
    // file uses.
    EXPECT_EQ(h.get("Level", "tHolder.target"), "Level/Mark");
    // The scene text does not set this field, yet it can be read by name.
    EXPECT_EQ(h.get("Level", "tHolder.hidden"), 7);
    auto dump = vl::dumpState(h.engine);
    // The dump is a flat list with the parent ahead of its child, so Level is entry 0 and
    // Level/Mark entry 1.
    EXPECT_EQ(dump["entities"][1]["path"], "Level/Mark");
    EXPECT_EQ(dump["entities"][0]["components"]["tHolder"]["spawn"], "prefab_Saw");
    // Writing a path string to a reference field looks the entity up, just as loading does.
    h.set("Level", "tHolder.target", "Level");
    EXPECT_EQ(hold->target.get(), h.find("Level"));
}

TEST_F(Scenes, TemplateInstancesTakeOverridesAndResolveTheirOwnPaths) {
    // The tHolder key beside the template name changes the root's component, while "overrides"
    // reaches children by name.
    ASSERT_TRUE(h.loadText(R"({ "entities": [
      { "name": "Goal" },
      { "template": "prefab_Saw", "name": "Saw1", "position": [5, 0], "tHolder": { "speed": 7 },
        "overrides": { "Blade": { "position": [0, 3], "tHolder": { "target": "Goal" } } } },
      { "template": "prefab_Saw", "name": "Saw2" } ]})"));
    auto* s1 = h.find("Saw1")->getComponent<tHolder>();
    EXPECT_EQ(s1->speed, 7);
    EXPECT_EQ(h.find("Saw1")->tag(), "Enemy");
    EXPECT_EQ(h.find("Saw1")->layer(), 9);
    // "Blade" in the template means the blade of this instance, not that of the other saw.
    EXPECT_EQ(s1->target.get(), h.find("Saw1/Blade"));
    // The override replaces the blade's own [0, 1] with [0, 3]. Added to the saw's [5, 0], that
    // gives (5, 3, 0).
    EXPECT_EQ(h.find("Saw1/Blade")->position(), vec3(5, 3, 0));
    // The saw has no child called Goal, so the name is found among the entities of the scene.
    EXPECT_EQ(h.find("Saw1/Blade")->getComponent<tHolder>()->target.get(), h.find("Goal"));
    // The second saw still has the template's speed, so the first one's override did not leak into
    // the template.
    EXPECT_EQ(h.find("Saw2")->getComponent<tHolder>()->speed, 2);
    // On Blade, "." leads to the root of the instance and not to Blade itself.
    EXPECT_EQ(h.find("Saw2/Blade")->getComponent<tHolder>()->target.get(), h.find("Saw2"));
}

TEST_F(Scenes, RuntimeInstantiateAtPoseUnderParent) {
    ASSERT_TRUE(h.loadText(R"({ "entities": [ { "name": "Holder", "position": [10, 0] } ]})"));
    // The pose is in world space: the parent stands at x = 10, yet the new entity must end up at
    // (1, 2, 0).
    auto* e = h.engine.instantiate(vl::TemplateRef{"prefab_Saw"}, vec3(1, 2, 0),
                                   vl::quatFromEuler(vec3(0, 0, 90)), h.find("Holder"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->parent(), h.find("Holder"));
    EXPECT_NEAR(glm::distance(e->position(), vec3(1, 2, 0)), 0, 1e-5);
    // Blade sits at (0, 1) in the saw. A quarter turn makes that (-1, 0), and added to (1, 2) it
    // gives (0, 2).
    EXPECT_NEAR(glm::distance(e->find("Blade")->position(), vec3(0, 2, 0)), 0,
                1e-5);  // rotated child
    // An unknown template gives null and one logged error, so callers have to check the result.
    EXPECT_EQ(h.engine.instantiate(vl::TemplateRef{"prefab_Missing"}, {}, {}), nullptr);
    EXPECT_EQ(h.engine.log.errorCount(), 1u);
}

TEST_F(Scenes, DestroyedSingletonReadsAbsentAndTheNextSceneTakesOver) {
    const char* scene =
        R"({ "entities": [ { "name": "S", "components": [ { "type": "tSingleton" } ] } ]})";
    // The instance is static and may still be set from elsewhere in the process, so the test
    // starts from an empty one.
    tSingleton::instance.reset();
    ASSERT_TRUE(h.loadText(scene, "one"));
    tSingleton* first = tSingleton::instance.get();
    ASSERT_NE(first, nullptr);
    // This entity belongs to scene "one", so the reference must read as empty once "two" has
    // replaced it.
    vl::Ref<tHolder> holder(h.engine.createEntity("X")->addComponent<tHolder>());
    ASSERT_TRUE(h.loadText(scene, "two"));
    EXPECT_FALSE(holder);
    // Both scenes hold a tSingleton. The second must be able to claim the instance even though the
    // first had it when the load began.
    ASSERT_TRUE(tSingleton::instance);
    EXPECT_NE(tSingleton::instance.get(), nullptr);
    EXPECT_EQ(tSingleton::instance->entity().name(), "S");
    EXPECT_EQ(h.engine.scenes.history(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(Scenes, SurvivorOutlivesLoadsAndIsFoundByPath) {
    ASSERT_TRUE(h.loadText(
        R"({ "entities": [ { "name": "Store", "children": [ { "name": "Inner" } ] } ]})", "a"));
    // Only the parent is marked, and its child Inner has to survive with it.
    h.find("Store")->dontDestroyOnLoad();
    ASSERT_TRUE(h.loadText(R"({ "entities": [ { "name": "B" } ]})", "b"));
    EXPECT_NE(h.find("Store/Inner"), nullptr);
    EXPECT_NE(h.find("B"), nullptr);
}

TEST_F(Scenes, LoadDuringFrameSwitchesAtItsEnd) {
    ASSERT_TRUE(h.loadText(R"({ "entities": [ { "name": "A" } ]})", "a"));
    // load() finds a scene by name under the assets directory, so this test writes a real file and
    // uses a second harness pointed at it.
    std::filesystem::path dir = vltest::tempDir("scenes");
    std::filesystem::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes" / "Next.json") << R"({ "entities": [ { "name": "N" } ]})";
    vl::EngineConfig cfg;
    cfg.assetsDir = dir;
    Harness g(cfg);
    // Borrows the recorder's type info because a component has to supply some. The result goes
    // through a pointer into the test, since the component is destroyed with its scene.
    struct Loader : vl::Component {
        const vl::TypeInfo& typeInfo() const override { return tRecorder::staticTypeInfo(); }
        bool* sawOld = nullptr;
        void Update() override {
            // Without this check the component would ask for the scene again if it were ever
            // updated after the switch.
            if (engine().scenes.activeName() == "Next") return;
            engine().scenes.load("Next");
            *sawOld = engine().find("Old") != nullptr;
        }
    };
    bool sawOld = false;
    // The pointer is set before the first frame, as Update() writes through it without a null
    // check.
    g.engine.createEntity("Old")->addComponent<Loader>()->sawOld = &sawOld;
    g.run(1);
    EXPECT_TRUE(sawOld);  // the old scene was still there after the load call
    EXPECT_EQ(g.engine.scenes.activeName(), "Next");
    EXPECT_EQ(g.find("Old"), nullptr);
    EXPECT_NE(g.find("N"), nullptr);
}

TEST_F(Scenes, BackgroundLoadReportsRealProgressAcrossFrames) {
    std::filesystem::path dir = vltest::tempDir("async");
    std::filesystem::create_directories(dir / "scenes");
    // Two hundred entities, E0 to E199, give the loader enough work to need more than one frame.
    std::string big = R"({ "entities": [)";
    for (int i = 0; i < 200; ++i)
        big += std::string(i ? "," : "") + R"({ "name": "E)" + std::to_string(i) + "\" }";
    big += "]}";
    std::ofstream(dir / "scenes" / "Big.json") << big;
    vl::EngineConfig cfg;
    cfg.assetsDir = dir;
    Harness g(cfg);
    // Stands for the scene on display, which must stay until the background load has finished.
    g.engine.createEntity("Loading");
    auto op = g.engine.scenes.loadAsync("Big");
    ASSERT_TRUE(op);
    // Takes one reading before any frame has run, which is why the list must begin with 0.
    std::vector<float> seen{op->progress()};
    // The limit of 50 readings ends the loop if the load never finishes, and the isDone() check
    // below then fails.
    while (!op->isDone() && seen.size() < 50) {
        g.run(1);
        seen.push_back(op->progress());
        if (!op->isDone()) {
            EXPECT_NE(g.find("Loading"), nullptr);
        }
    }
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(seen.front(), 0.0f);
    EXPECT_EQ(seen.back(), 1.0f);
    EXPECT_GE(seen.size(), 5u);  // parse, several build slices, hand-over, switch
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(g.find("Loading"), nullptr);
    // The last entity of the text is there, so the whole scene was built and not just its first
    // slices.
    EXPECT_NE(g.find("E199"), nullptr);
}

// What a scene may make is read when the scene is switched to, not in play:
// the templates it names, the ones those name in turn and their animators'
// controllers still come to life once their files are gone.
TEST(ScenePreparation, TemplatesAndControllersASceneMayMakeAreReadAtTheSwitch) {
    namespace fs = std::filesystem;
    const fs::path dir = vltest::tempDir("prepare");
    fs::create_directories(dir / "templates");
    fs::create_directories(dir / "anims");
    // The files form a chain: Gun names Shot, Shot names Spark, and Spark's Animator names the
    // controller. Each name is known only after the file before it has been read.
    std::ofstream(dir / "templates" / "prefab_Shot.json")
        << R"({ "components": [ { "type": "tHolder", "spawn": "prefab_Spark" } ] })";
    std::ofstream(dir / "templates" / "prefab_Spark.json")
        << R"({ "components": [ { "type": "Animator", "controller": "ctl_Spark" } ] })";
    std::ofstream(dir / "anims" / "ctl_Spark.json") << R"({ "layers": [ { "name": "Base",
        "default": "Glow", "states": [ { "name": "Glow", "length": 1, "loop": true } ] } ] })";
    vl::EngineConfig cfg;
    cfg.assetsDir = dir;
    Harness g(cfg);
    ASSERT_TRUE(g.loadText(R"({ "entities": [ { "name": "Gun",
        "components": [ { "type": "tHolder", "spawn": "prefab_Shot" } ] } ]})"));
    // Deletes the files after the switch but before anything is made, so a template or controller
    // read late would not be found.
    fs::remove_all(dir / "templates");
    fs::remove_all(dir / "anims");
    vl::Entity* shot = g.engine.instantiate(g.find("Gun")->getComponent<tHolder>()->spawn);
    ASSERT_NE(shot, nullptr);
    vl::Entity* spark = g.engine.instantiate(shot->getComponent<tHolder>()->spawn);
    ASSERT_NE(spark, nullptr);
    g.run(2);
    // The state name occurs only in the controller file. The entity is found as prefab_Spark
    // because its template gives no name of its own.
    EXPECT_EQ(g.get("prefab_Spark", "Animator.states"), vl::json::array({"Glow"}));
}

// One refused scene: a label that also becomes the test's name, the JSON text, and the words the
// error must contain.
struct BadCase {
    const char* what;
    const char* text;
    const char* expect;  // part of the error line
};

class BadScenes : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadScenes, AreRefusedWithFileAndPathAndKeepTheCurrentScene) {
    Harness h;
    h.engine.scenes.templates().define("prefab_Saw", kSaw);
    // A good scene is loaded first, so that the refused one has something to leave untouched.
    ASSERT_TRUE(h.loadText(R"({ "entities": [ { "name": "Current" } ]})", "ok"));
    // The second argument is the scene's name and the third the file name that the error must
    // mention.
    EXPECT_FALSE(h.engine.scenes.loadText(GetParam().text, "bad", "bad.json"));
    const std::string err = h.engine.scenes.lastError();
    EXPECT_NE(err.find("bad.json"), std::string::npos) << err;
    EXPECT_NE(err.find(GetParam().expect), std::string::npos) << err;
    EXPECT_NE(h.find("Current"), nullptr);
    EXPECT_EQ(h.engine.scenes.activeName(), "ok");
}

// Where an entity is at fault, the expected text can include its path, such as A/B for a child, so
// a nested mistake can be located.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadScenes,
    ::testing::Values(
        BadCase{"malformed", R"({ "entities": [ { "name": "A" ] })", "line 1"},
        BadCase{"unknown component",
                R"({ "entities": [ { "name": "A", "components": [ { "type": "zNope" } ] } ]})",
                "A: unknown component type \"zNope\""},
        BadCase{
            "unknown field",
            R"({ "entities": [ { "name": "A", "children": [ { "name": "B", "components": [ { "type": "tHolder", "nope": 1 } ] } ] } ]})",
            "A/B: tHolder has no field \"nope\""},
        BadCase{
            "wrong type",
            R"({ "entities": [ { "name": "A", "components": [ { "type": "tHolder", "count": "three" } ] } ]})",
            "A: tHolder.count: expected a number"},
        BadCase{
            "dangling reference",
            R"({ "entities": [ { "name": "A", "components": [ { "type": "tHolder", "target": "A/Ghost" } ] } ]})",
            "no entity at \"A/Ghost\""},
        BadCase{
            "reference to wrong component",
            R"({ "entities": [ { "name": "A", "components": [ { "type": "tHolder", "recorder": "A" } ] } ]})",
            "has no tRecorder component"},
        BadCase{"unknown template", R"({ "entities": [ { "template": "prefab_Nope" } ]})",
                "no template named"},
        BadCase{
            "missing template field",
            R"({ "entities": [ { "name": "A", "components": [ { "type": "tHolder", "spawn": "prefab_Nope" } ] } ]})",
            "no template named \"prefab_Nope\""},
        BadCase{"bad override",
                R"({ "entities": [ { "template": "prefab_Saw", "overrides": { "Nope": {} } } ]})",
                "no such child"},
        BadCase{"unknown key", R"({ "entities": [ { "name": "A", "colour": 1 } ]})",
                "unknown key \"colour\""},
        BadCase{"bad layer", R"({ "entities": [ { "name": "A", "layer": 40 } ]})", "layer"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "unknown field" becomes
        // "unknown_field". The labels must stay distinct after this change.
        std::string n = info.param.what;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST(SceneNames, OnlyPlainIdentifiersReachTheSceneFolder) {
    Harness h;
    for (const char* bad : {"../secrets", "/etc/passwd", "a b", "", "0_0.json", "Home\\Screen"}) {
        EXPECT_FALSE(h.engine.scenes.load(bad)) << bad;
        EXPECT_FALSE(h.engine.scenes.loadAsync(bad)) << bad;
    }
    // A plain name without a file fails as well, and the error says that no such scene exists.
    EXPECT_FALSE(h.engine.scenes.load("NoSuchScene"));
    EXPECT_NE(h.engine.scenes.lastError().find("no scene named"), std::string::npos);
}

}  // namespace
