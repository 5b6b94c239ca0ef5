// A callback that destroys its own entity or component while the entity
// activates, both outside a frame (a scene loaded from a tap before the
// frame runs, as input scripts and pointer events do) and inside one. The
// removal waits for the end of the frame: the components beside the one
// that asked still get their creation steps (the home screen's duplicate
// stores destroy their entity in the first component's Awake, and the
// high-score store and the sound bank beside it must still set up).
#include <gtest/gtest.h>

#include "platform/fields.hpp"
#include "support/harness.hpp"
#include "support/test_components.hpp"

namespace {

class tDestroyOnActivate : public vl::Component {
    VL_COMPONENT(tDestroyOnActivate)
public:
    std::string when = "Awake";  // Awake, OnEnable or Start
    bool wholeEntity = true;     // or just this component
    void Awake() override {
        if (when == "Awake") go();
    }
    void OnEnable() override {
        if (when == "OnEnable") go();
    }
    void Start() override {
        if (when == "Start") go();
    }
    void go() {
        if (wholeEntity)
            entity().destroy();
        else
            vl::engine().destroy(this);
    }
};
void tDestroyOnActivate::describe(vl::Fields<tDestroyOnActivate>& f) {
    f.field("when", &tDestroyOnActivate::when)
        .field("wholeEntity", &tDestroyOnActivate::wholeEntity);
}
VL_REGISTER(tDestroyOnActivate)

// Loads a scene from inside a frame (its Update), as a component does.
class tLoadInFrame : public vl::Component {
    VL_COMPONENT(tLoadInFrame)
public:
    static std::string& scene() {
        static std::string s;
        return s;
    }
    void Update() override {
        if (!scene().empty())
            vl::engine().scenes.loadText(std::exchange(scene(), std::string()), "next",
                                         "next.json");
    }
};
void tLoadInFrame::describe(vl::Fields<tLoadInFrame>&) {}
VL_REGISTER(tLoadInFrame)

TEST(PlatformDestroyOnActivate, OutsideAFrameTheRestOfTheSceneStillActivates) {
    struct Case {
        const char* when;
        bool wholeEntity;
        bool asChild;
    };
    const Case cases[] = {
        {"Awake", true, false}, {"OnEnable", true, false}, {"Awake", false, false},
        {"Awake", true, true},  {"OnEnable", true, true},  {"OnEnable", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.when) + (c.wholeEntity ? " entity" : " component") +
                     (c.asChild ? " child" : " root"));
        vltest::tRecorder::journal().clear();
        const std::string doomed =
            std::string(
                R"({ "name": "Doomed", "components": [ { "type": "tDestroyOnActivate", "when": ")") +
            c.when + R"(", "wholeEntity": )" + (c.wholeEntity ? "true" : "false") +
            R"( }, { "type": "tRecorder", "id": "d" } ] })";
        const std::string after =
            R"({ "name": "After", "components": [ { "type": "tRecorder", "id": "a" } ] })";
        const std::string scene = c.asChild
                                      ? R"({ "entities": [ { "name": "P", "children": [ )" +
                                            doomed + ", " + after + " ] } ] }"
                                      : R"({ "entities": [ )" + doomed + ", " + after + " ] }";
        vltest::Harness h;
        ASSERT_TRUE(h.loadText(scene));
        const std::string at = c.asChild ? "P/" : "";
        EXPECT_EQ(h.find(at + "Doomed") == nullptr, c.wholeEntity);
        ASSERT_NE(h.find(at + "After"), nullptr);
        EXPECT_TRUE(h.find(at + "After")->activeInHierarchy());
        const auto& j = vltest::tRecorder::journal();
        EXPECT_NE(std::find(j.begin(), j.end(), "a:OnEnable"), j.end());
        h.run(2);
        EXPECT_NE(std::find(j.begin(), j.end(), "a:Update"), j.end());
    }
}

TEST(PlatformDestroyOnActivate,
     AnEntityAskedToGoOnCreationSetsUpEveryComponentAndLeavesAtTheEndOfTheNextFrame) {
    struct Case {
        const char* when;
        bool inFrame;
    };
    const Case cases[] = {{"Awake", false}, {"OnEnable", false}, {"Start", false},
                          {"Awake", true},  {"OnEnable", true},  {"Start", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.when) + (c.inFrame ? " in a frame" : " outside a frame"));
        auto& j = vltest::tRecorder::journal();
        // The component that asks comes first; two recorders after it.
        const std::string scene = std::string(R"({ "entities": [ { "name": "Doomed", "components": [
            { "type": "tDestroyOnActivate", "when": ")") +
                                  c.when + R"(" },
            { "type": "tRecorder", "id": "d" }, { "type": "tRecorder", "id": "e" } ] } ] })";
        vltest::Harness h;
        if (c.inFrame) {
            ASSERT_TRUE(h.loadText(
                R"({ "entities": [ { "name": "L", "components": [ { "type": "tLoadInFrame" } ] } ] })"));
            h.run(1);
            tLoadInFrame::scene() = scene;
            j.clear();
            h.run(1);  // built and created at the end of this frame
        } else {
            j.clear();
            ASSERT_TRUE(h.loadText(scene));
        }
        ASSERT_EQ(h.engine.roots().size(), 1u);
        const vl::Ref<vl::Entity> ref(h.engine.roots().back().get());
        EXPECT_EQ(ref->name(), "Doomed");
        EXPECT_EQ(h.find("Doomed") == nullptr, std::string(c.when) != "Start")
            << "asked to go: out of sight";
        h.run(1);  // takes part in this frame, leaves at its end
        for (const char* id : {"d", "e"}) {
            SCOPED_TRACE(id);
            std::vector<std::string> mine;
            for (const auto& line : j)
                if (line.rfind(std::string(id) + ":", 0) == 0) mine.push_back(line.substr(2));
            EXPECT_EQ(mine,
                      (std::vector<std::string>{"Awake", "OnEnable", "Start", "FixedUpdate",
                                                "Update", "LateUpdate", "OnDisable", "OnDestroy"}));
        }
        EXPECT_FALSE(ref) << "gone at the end of the frame";
        EXPECT_EQ(h.find("Doomed"), nullptr);
        EXPECT_EQ(h.engine.log.errorCount(), 0u);
    }
}

TEST(PlatformDestroyOnActivate, HomeScreenLoadsOutsideAFrameWithTheStoresAlreadyMade) {
    vltest::Harness h;
    ASSERT_NE(h.engine.instantiate(vl::TemplateRef{"prefab_Stores"}), nullptr);
    h.run(1);
    ASSERT_TRUE(h.load("HomeScreen"));
    h.run(5);
    EXPECT_EQ(h.engine.scenes.activeName(), "HomeScreen");
    EXPECT_EQ(h.engine.log.errorCount(), 0u);
}

}  // namespace
