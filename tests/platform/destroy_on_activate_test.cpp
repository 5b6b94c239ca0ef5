// A callback that destroys its own entity or component while the entity
// activates. Outside a frame (a scene loaded from a tap before the frame
// runs, as input scripts and pointer events do) a destroy() takes effect at
// once; activation used to go on with the freed entity (found by the soak
// tool: the home screen's duplicate stores destroy themselves in Awake).
#include <gtest/gtest.h>

#include "platform/fields.hpp"
#include "support/harness.hpp"
#include "support/test_components.hpp"

namespace {

class tDestroyOnActivate : public vl::Component {
    VL_COMPONENT(tDestroyOnActivate)
public:
    std::string when = "Awake";  // Awake or OnEnable
    bool wholeEntity = true;     // or just this component
    void Awake() override {
        if (when == "Awake") go();
    }
    void OnEnable() override {
        if (when == "OnEnable") go();
    }
    void go() {
        if (wholeEntity) entity().destroy();
        else vl::engine().destroy(this);
    }
};
void tDestroyOnActivate::describe(vl::Fields<tDestroyOnActivate>& f) {
    f.field("when", &tDestroyOnActivate::when).field("wholeEntity", &tDestroyOnActivate::wholeEntity);
}
VL_REGISTER(tDestroyOnActivate)

TEST(PlatformDestroyOnActivate, OutsideAFrameTheRestOfTheSceneStillActivates) {
    struct Case {
        const char* when;
        bool wholeEntity;
        bool asChild;
    };
    const Case cases[] = {
        {"Awake", true, false},  {"OnEnable", true, false},  {"Awake", false, false},
        {"Awake", true, true},   {"OnEnable", true, true},   {"OnEnable", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.when) + (c.wholeEntity ? " entity" : " component") + (c.asChild ? " child" : " root"));
        vltest::tRecorder::journal().clear();
        const std::string doomed = std::string(R"({ "name": "Doomed", "components": [ { "type": "tDestroyOnActivate", "when": ")") +
                                   c.when + R"(", "wholeEntity": )" + (c.wholeEntity ? "true" : "false") +
                                   R"( }, { "type": "tRecorder", "id": "d" } ] })";
        const std::string after = R"({ "name": "After", "components": [ { "type": "tRecorder", "id": "a" } ] })";
        const std::string scene =
            c.asChild ? R"({ "entities": [ { "name": "P", "children": [ )" + doomed + ", " + after + " ] } ] }"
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
