#pragma once
// Small components used by the engine tests.
#include <string>
#include <vector>

#include "platform/component.hpp"

namespace vltest {

// Appends "<id>:<Callback>" to a shared journal for every callback.
class tRecorder : public vl::Component {
    VL_COMPONENT(tRecorder)
public:
    static std::vector<std::string>& journal();
    std::string id = "r";
    int updates = 0;
    int fixedUpdates = 0;
    void Awake() override { note("Awake"); }
    void OnEnable() override { note("OnEnable"); }
    void Start() override { note("Start"); }
    void FixedUpdate() override {
        ++fixedUpdates;
        note("FixedUpdate");
    }
    void Update() override {
        ++updates;
        note("Update");
    }
    void LateUpdate() override { note("LateUpdate"); }
    void OnDisable() override { note("OnDisable"); }
    void OnDestroy() override { note("OnDestroy"); }
    void ping() { note("ping"); }
    void pingInt(int n) { note("ping " + std::to_string(n)); }
    void note(const std::string& what) { journal().push_back(id + ":" + what); }
};

// A recorder whose callbacks all come from its base.
class tDerivedRecorder : public tRecorder {
    VL_COMPONENT(tDerivedRecorder)
};

// Every field type the loader knows, plus references.
class tHolder : public vl::Component {
    VL_COMPONENT(tHolder)
public:
    bool flag = false;
    int count = 0;
    float speed = 1.0f;
    std::string text;
    vl::vec3 point{0, 0, 0};
    vl::Color color;
    vl::Ref<vl::Entity> target;
    vl::Ref<tRecorder> recorder;
    std::vector<vl::Ref<vl::Entity>> points;
    vl::TemplateRef spawn;
    int hidden = 7;
};

// A scene-local singleton.
class tSingleton : public vl::Component {
    VL_COMPONENT(tSingleton)
public:
    static vl::Ref<tSingleton> instance;
    int serial = 0;
    void Awake() override {
        if (!instance) instance = this;
    }
};

}  // namespace vltest
