#pragma once
// Data-driven animation state machines (assets/anims/<controller>.json):
// states with a length and a loop flag, keyframed properties of the entity
// and its children, bool / integer / trigger parameters with transitions on
// them, layers with weights, and events that call a component operation by
// name at a time within a state.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/engine.hpp"

namespace vl {

class Animator : public Component {
    VL_COMPONENT(Animator)
public:
    Name controller;  // assets/anims/<controller>.json

    void setBool(const std::string& name, bool v);
    bool getBool(const std::string& name) const;
    void setInteger(const std::string& name, int v);
    int getInteger(const std::string& name) const;
    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);
    // Plays a state from its start (layer 0 unless given).
    void play(const std::string& state, int layer = 0);
    void playState(const std::string& state) { play(state, 0); }  // the "play" operation
    // Plays a state in the first layer that has one of that name; false
    // (and a log line) when no layer has it.
    bool playInFirstLayer(const std::string& state);
    void setLayerWeight(int layer, float w);
    float getLayerWeight(int layer) const;
    // The state playing on a layer ("" before the first update).
    std::string currentState(int layer = 0) const;
    float stateTime(int layer = 0) const;

    void Awake() override;
    void OnDestroy() override;

    struct Runtime;  // animation side
    std::shared_ptr<Runtime> runtime;

    // Advances every layer by dt, takes transitions, applies keyframes and
    // calls the events passed (the Animation subsystem calls it each frame).
    void evaluate(float dt);
    // For the dump: the state and its time on each layer (in recycled
    // blocks: an animator made with every shot costs the heap nothing here).
    std::vector<std::string, PoolAllocator<std::string>> states_;
    std::vector<float, PoolAllocator<float>> stateTimes_;
};

struct AnimError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct AnimController;

// Loads controllers once per engine and runs the animators each frame in
// scaled time.
class Animation : public Subsystem {
public:
    explicit Animation(Engine& engine);
    ~Animation() override;
    // The parsed controller; throws AnimError naming the file.
    std::shared_ptr<const AnimController> controller(const std::string& name);
    // Registers a controller from text (tests). Throws AnimError.
    void define(const std::string& name, const std::string& text);
    std::filesystem::path fileOf(const std::string& name) const;
    // The sprites a controller's keyframes set, each with the path (from
    // the animator's entity, "" for its own) of the entity showing it; none
    // for a controller that does not load (reported when it is played).
    struct SpriteFrame {
        std::string path, sprite;
    };
    std::vector<SpriteFrame> spriteFrames(const std::string& name);

    void add(Animator* a);
    void remove(Animator* a);
    void animate(Engine&, float dt) override;
    // Loads the controllers of the entity's animators.
    void prepare(Engine&, const Entity& e) override;
    void reserve(Engine&, std::size_t room) override {
        animators_.reserve(animators_.size() + room);
    }

private:
    Engine& engine_;
    std::map<std::string, std::shared_ptr<const AnimController>> cache_;
    std::map<std::string, std::string> failed_;
    std::vector<Ref<Animator>> animators_;
};

}  // namespace vl
