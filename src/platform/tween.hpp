#pragma once
// The tweening facility. Tweens belong to the facility, not to entities: a
// tween whose target has been destroyed ends quietly, and stopping an
// owner's timed sequences leaves its tweens running.
//
// - A tween starts (captures its start value) on its first advance, in the
//   frame after it was made, and runs in scaled game time, so a 1 s tween
//   made at game time t lands exactly in the first frame whose time reaches
//   t + 1, like a 1 s wait.
// - The default easing is OutQuad (fast start, gentle landing).
// - Rotations go the shortest way (quaternion slerp).
// - A shake offsets the local position around where it started and puts the
//   entity back there at the end.
// - Making a tween or a sequence in steady play allocates nothing: states
//   and callbacks come from recycled blocks (pool.hpp).
#include <functional>
#include <memory>
#include <vector>

#include "platform/math.hpp"
#include "platform/object.hpp"
#include "platform/pool.hpp"

namespace vl {

class Entity;
class Engine;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InOutSine,
    OutBack
};
float applyEase(Ease e, float t);

struct TweenState;

class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(std::shared_ptr<TweenState> s) : s_(std::move(s)) {}
    TweenHandle& onComplete(SmallFunction<void()> fn);
    TweenHandle& setEase(Ease e);
    TweenHandle& setDelay(float seconds);
    TweenHandle& setUnscaled(bool on = true);
    // Ends the tween; with complete, jumps to the end and runs onComplete.
    void kill(bool complete = false);
    bool active() const;
    bool valid() const { return s_ != nullptr; }
    const std::shared_ptr<TweenState>& state() const { return s_; }

private:
    std::shared_ptr<TweenState> s_;
};

class TweenSequence {
public:
    TweenSequence() = default;
    explicit TweenSequence(std::shared_ptr<TweenState> s) : s_(std::move(s)) {}
    TweenSequence& append(const TweenHandle& t);
    TweenSequence& appendInterval(float seconds);
    TweenSequence& appendCallback(SmallFunction<void()> fn);
    TweenSequence& onComplete(SmallFunction<void()> fn);
    void kill();
    bool active() const;
    TweenHandle handle() const { return TweenHandle(s_); }

private:
    std::shared_ptr<TweenState> s_;
};

class Tweens {
public:
    explicit Tweens(Engine& engine) : engine_(engine) {}

    TweenHandle move(Entity* target, const vec3& to, float duration);
    TweenHandle moveLocal(Entity* target, const vec3& to, float duration);
    TweenHandle rotate(Entity* target, const vec3& eulerTo, float duration);
    TweenHandle localRotate(Entity* target, const vec3& eulerTo, float duration);
    TweenHandle scale(Entity* target, const vec3& to, float duration);
    TweenHandle shakePosition(Entity* target, float duration, const vec3& strength,
                              int vibrato = 10, float randomness = 90, bool fadeOut = true);
    // A plain value from `from` to `to`, fed to `set` each frame.
    TweenHandle value(float from, float to, float duration, SmallFunction<void(float)> set);
    TweenSequence sequence();

    // Kills every tween on this target (without completing them).
    void killTarget(const Entity* target);
    void killAll();
    std::size_t activeCount() const;

    // Engine side.
    void tick(float dt, float unscaledDt);
    // Room for `room` more running tweens without growing.
    void reserve(std::size_t room) { active_.reserve(active_.size() + room); }

private:
    TweenHandle add(std::shared_ptr<TweenState> s);
    Engine& engine_;
    std::vector<std::shared_ptr<TweenState>> active_;
};

}  // namespace vl
