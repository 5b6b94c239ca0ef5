#pragma once
// Data-driven animation state machines (assets/anims/<controller>.json):
// states with a length and a loop flag, keyframed properties of the entity
// and its children, bool / integer / trigger parameters with transitions on
// them, layers with weights, and events that call a component operation by
// name at a time within a state.
#include <map>
#include <memory>
#include <string>

#include "platform/component.hpp"

namespace vl {

class Animator : public Component {
    VL_COMPONENT(Animator)
public:
    std::string controller;  // assets/anims/<controller>.json

    void setBool(const std::string& name, bool v);
    bool getBool(const std::string& name) const;
    void setInteger(const std::string& name, int v);
    int getInteger(const std::string& name) const;
    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);
    // Plays a state from its start (layer 0 unless given).
    void play(const std::string& state, int layer = 0);
    void setLayerWeight(int layer, float w);
    float getLayerWeight(int layer) const;
    // The state playing on a layer ("" before the first update).
    std::string currentState(int layer = 0) const;
    float stateTime(int layer = 0) const;

    void Awake() override;

    struct Runtime;                    // animation side
    std::shared_ptr<Runtime> runtime;
};

}  // namespace vl
