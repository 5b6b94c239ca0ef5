/*
 * Runs timed changes of entity transforms and plain values. The making methods fill in a shared
 * TweenState and put it on the active list; from the next frame on, tick advances it, which
 * captures the start values, eases the progress, writes the result and calls back at the end. A
 * sequence is a state too: it steps through its items in order and hands the time one leaves over
 * to the next. Handles share the state, so a kill sets a flag there and tick drops the state from
 * the list after its loop.
 */
#include "platform/tween.hpp"

#include <algorithm>
#include <cmath>

#include "platform/component.hpp"
#include "platform/engine.hpp"

namespace vl {

// Clamps t first, so progress outside 0..1 holds at an end of the curve. The halves of an in-out
// curve meet at 0.5: InOutCubic gives 4 * 0.125 = 0.5 on one side and 4 * -0.125 + 1 = 0.5 on the
// other.
float applyEase(Ease e, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic: {
            const float u = t - 1;
            return u * u * u + 1;
        }
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
        case Ease::InOutSine:
            return -(std::cos(glm::pi<float>() * t) - 1) / 2;
        case Ease::OutBack: {
            // Overshoots before settling: at t = 0.5, u is -0.5 and the result is 1 - 0.338 +
            // 0.425, about 1.088.
            const float c1 = 1.70158f, c3 = c1 + 1, u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

// All that one tween or sequence needs while it runs. Handles, the active list and a sequence's
// items share ownership, so it lives until the last of them lets go.
struct TweenState {
    enum Kind { Plain, Seq } kind = Plain;
    // What a transform tween drives (None: the callbacks below do it).
    enum Prop { None, Position, LocalPosition, Rotation, LocalRotation, Scale } prop = None;
    Ref<Entity> target;
    // Tells a tween that lost its target, which must end, from one made without a target, which
    // runs on.
    bool hasTarget = false;
    float duration = 0, delay = 0, elapsed = 0;
    Ease ease = Ease::OutQuad;
    bool unscaled = false;
    // An owned state is advanced by its sequence, so tick must leave it alone or its time would
    // run twice.
    bool started = false, finished = false, killed = false, owned = false;
    std::int64_t createdFrame = 0;
    vec3 fromV{0}, toV{0};
    quat fromQ{1, 0, 0, 0}, toQ{1, 0, 0, 0};
    SmallFunction<void()> setup;          // captures start values
    SmallFunction<void(float)> apply;     // eased 0..1
    SmallFunction<void(float)> applyRaw;  // raw 0..1 (shake ignores easing)
    SmallFunction<void()> onComplete;

    // Sequence items.
    struct Item {
        std::shared_ptr<TweenState> tween;
        float interval = 0;
        SmallFunction<void()> callback;
    };
    std::vector<Item, PoolAllocator<Item>> items;
    std::size_t index = 0;
    float itemElapsed = 0;

    // Start values, on the first advance.
    void begin() {
        Entity* e = target.get();
        switch (prop) {
            case None:
                if (setup) setup();
                return;
            case Position:
                fromV = e->position();
                return;
            case LocalPosition:
                fromV = e->localPosition();
                return;
            case Rotation:
                fromQ = e->rotation();
                return;
            case LocalRotation:
                fromQ = e->localRotation();
                return;
            case Scale:
                fromV = e->localScale();
                return;
        }
    }

    // Eased progress e, raw progress t.
    void set(float e, float t) {
        Entity* en = target.get();
        switch (prop) {
            case None:
                if (apply) apply(e);
                if (applyRaw) applyRaw(t);
                return;
            case Position:
                en->setPosition(glm::mix(fromV, toV, e));
                return;
            case LocalPosition:
                en->setLocalPosition(glm::mix(fromV, toV, e));
                return;
            case Rotation:
                // Lands exactly on the target. An easing that passes 1 is held there, while
                // positions and scales do go beyond their end value.
                en->setRotation(e >= 1.0f ? toQ : glm::slerp(fromQ, toQ, e));
                return;
            case LocalRotation:
                en->setLocalRotation(e >= 1.0f ? toQ : glm::slerp(fromQ, toQ, e));
                return;
            case Scale:
                en->setLocalScale(glm::mix(fromV, toV, e));
                return;
        }
    }

    bool targetGone() const { return hasTarget && !target; }

    // Advances by dt; returns the time left over after finishing.
    float advance(float dt) {
        if (finished || killed) return dt;
        if (targetGone()) {
            killed = true;
            // Handing back the whole dt lets a sequence pass over this item without losing time.
            return dt;
        }
        if (kind == Seq) return advanceSeq(dt);
        if (delay > 0) {
            // Time beyond the delay counts at once: with 0.1 s of delay left and a dt of 0.25, the
            // tween starts now and advances by 0.15.
            const float use = std::min(delay, dt);
            delay -= use;
            dt -= use;
            if (delay > 0) return 0;
        }
        if (!started) {
            // Start values are read after the delay, so the tween sets off from where the target
            // is by then.
            started = true;
            begin();
        }
        elapsed += dt;
        const float t = duration <= 0 ? 1.0f : std::min(1.0f, elapsed / duration);
        set(applyEase(ease, t), t);
        if (t >= 1.0f) {
            // Set before the callback, so a kill from inside it finds the tween done and returns.
            finished = true;
            if (onComplete) onComplete();
            // The overrun goes to the next item of a sequence: a 0.5 s tween at 0.48 given 0.05
            // reaches 0.53 and returns 0.03.
            return duration <= 0 ? dt : elapsed - duration;
        }
        return 0;
    }

    float advanceSeq(float dt) {
        if (delay > 0) {
            const float use = std::min(delay, dt);
            delay -= use;
            dt -= use;
            if (delay > 0) return 0;
        }
        started = true;
        float left = dt;
        // The size is read on each pass, so items appended by a callback item can still run in
        // this advance, and a kill from one ends the loop.
        while (index < items.size() && !killed) {
            Item& it = items[index];
            if (it.callback) {
                // Taken out first: the callback may append to this very sequence.
                auto cb = std::move(it.callback);
                ++index;
                cb();
                continue;
            }
            if (it.tween) {
                // The child runs on the sequence's time; its own unscaled flag is not consulted.
                left = it.tween->advance(left);
                if (it.tween->finished || it.tween->killed) {
                    ++index;
                    continue;
                }
                return 0;
            }
            // interval
            const float need = it.interval - itemElapsed;
            // With an interval of 0.3, 0.25 already waited and 0.1 left, need is 0.05 and the
            // other 0.05 goes on to the next item.
            if (left < need) {
                itemElapsed += left;
                return 0;
            }
            left -= need;
            itemElapsed = 0;
            ++index;
        }
        if (!killed && !finished) {
            finished = true;
            if (onComplete) onComplete();
        }
        return left;
    }
};

TweenHandle& TweenHandle::onComplete(SmallFunction<void()> fn) {
    if (s_) s_->onComplete = std::move(fn);
    return *this;
}
TweenHandle& TweenHandle::setEase(Ease e) {
    if (s_) s_->ease = e;
    return *this;
}
TweenHandle& TweenHandle::setDelay(float seconds) {
    if (s_) s_->delay = std::max(0.0f, seconds);
    return *this;
}
TweenHandle& TweenHandle::setUnscaled(bool on) {
    if (s_) s_->unscaled = on;
    return *this;
}
// Completing applies to plain tweens whose target still exists; a sequence is stopped where it is,
// without onComplete.
void TweenHandle::kill(bool complete) {
    if (!s_ || s_->finished || s_->killed) return;
    if (complete && s_->kind == TweenState::Plain && !s_->targetGone()) {
        // A tween killed before its first advance has no start values yet. A shake needs them even
        // to finish, since its end is the position captured here.
        if (!s_->started) s_->begin();
        s_->started = true;
        s_->set(1.0f, 1.0f);
        s_->finished = true;
        if (s_->onComplete) s_->onComplete();
        return;
    }
    s_->killed = true;
}
bool TweenHandle::active() const { return s_ && !s_->finished && !s_->killed && !s_->targetGone(); }

// Marks the tween as owned, so tick stops advancing it and drops it from the active list; the item
// keeps it alive from then on. Items added once the sequence has finished do not run.
TweenSequence& TweenSequence::append(const TweenHandle& t) {
    if (s_ && t.state()) {
        t.state()->owned = true;
        s_->items.push_back({t.state(), 0, {}});
    }
    return *this;
}
TweenSequence& TweenSequence::appendInterval(float seconds) {
    if (s_) s_->items.push_back({nullptr, std::max(0.0f, seconds), {}});
    return *this;
}
TweenSequence& TweenSequence::appendCallback(SmallFunction<void()> fn) {
    if (s_) s_->items.push_back({nullptr, 0, std::move(fn)});
    return *this;
}
TweenSequence& TweenSequence::onComplete(SmallFunction<void()> fn) {
    if (s_) s_->onComplete = std::move(fn);
    return *this;
}
void TweenSequence::kill() {
    if (s_) s_->killed = true;
}
bool TweenSequence::active() const { return s_ && !s_->finished && !s_->killed; }

TweenHandle Tweens::add(std::shared_ptr<TweenState> s) {
    s->createdFrame = engine_.time.frameCount();
    active_.push_back(s);
    return TweenHandle(std::move(s));
}

namespace {
std::shared_ptr<TweenState> made() {
    return std::allocate_shared<TweenState>(PoolAllocator<TweenState>{});
}

std::shared_ptr<TweenState> targeted(Entity* target, float duration) {
    auto s = made();
    s->target = target;
    s->hasTarget = true;
    s->duration = std::max(0.0f, duration);
    return s;
}
}  // namespace

TweenHandle Tweens::move(Entity* target, const vec3& to, float duration) {
    auto s = targeted(target, duration);
    s->prop = TweenState::Position;
    s->toV = to;
    return add(s);
}

TweenHandle Tweens::moveLocal(Entity* target, const vec3& to, float duration) {
    auto s = targeted(target, duration);
    s->prop = TweenState::LocalPosition;
    s->toV = to;
    return add(s);
}

TweenHandle Tweens::rotate(Entity* target, const vec3& eulerTo, float duration) {
    auto s = targeted(target, duration);
    s->prop = TweenState::Rotation;
    s->toQ = quatFromEuler(eulerTo);
    return add(s);
}

TweenHandle Tweens::localRotate(Entity* target, const vec3& eulerTo, float duration) {
    auto s = targeted(target, duration);
    s->prop = TweenState::LocalRotation;
    s->toQ = quatFromEuler(eulerTo);
    return add(s);
}

TweenHandle Tweens::scale(Entity* target, const vec3& to, float duration) {
    auto s = targeted(target, duration);
    s->prop = TweenState::Scale;
    s->toV = to;
    return add(s);
}

TweenHandle Tweens::shakePosition(Entity* target, float duration, const vec3& strength, int vibrato,
                                  float randomness, bool fadeOut) {
    auto s = targeted(target, duration);
    s->ease = Ease::Linear;
    struct Shake {
        vec3 origin{0};
        std::vector<vec3> points;  // offsets at segment ends; last is zero
    };
    auto sh = std::allocate_shared<Shake>(PoolAllocator<Shake>{});
    // A plain pointer, because a shared one held by the state's own callbacks would keep the state
    // alive for good.
    TweenState* raw = s.get();
    Random* rnd = &engine_.random;
    // vibrato counts swings per second: 10 over 0.5 s makes 5 segments, four random points and the
    // closing zero.
    const int segments =
        std::max(1, static_cast<int>(std::round(std::max(1, vibrato) * std::max(0.0f, duration))));
    s->setup = [raw, sh, rnd, segments, strength, randomness, fadeOut] {
        sh->origin = raw->target->localPosition();
        sh->points.clear();
        float angle = rnd->range(0.0f, 360.0f);
        for (int i = 0; i < segments - 1; ++i) {
            // With 5 segments the fading strengths are 1, 0.8, 0.6 and 0.4.
            const float k =
                fadeOut ? 1.0f - static_cast<float>(i) / static_cast<float>(segments) : 1.0f;
            // Each point swings roughly opposite the previous one.
            angle += 180.0f + rnd->range(-randomness, randomness);
            const float a = glm::radians(angle);
            sh->points.push_back(vec3(std::cos(a) * strength.x, std::sin(a) * strength.y, 0) * k);
        }
        sh->points.push_back(vec3(0));
    };
    s->applyRaw = [raw, sh](float t) {
        const int n = static_cast<int>(sh->points.size());
        if (t >= 1.0f || n == 0) {
            raw->target->setLocalPosition(sh->origin);
            return;
        }
        // With 5 points, t = 0.5 gives f = 2.5 and i = 2: halfway from points[1] to points[2]. The
        // first segment starts from no offset.
        const float f = t * static_cast<float>(n);
        const int i = std::min(n - 1, static_cast<int>(f));
        const vec3 a = i == 0 ? vec3(0) : sh->points[static_cast<std::size_t>(i - 1)];
        const vec3 b = sh->points[static_cast<std::size_t>(i)];
        raw->target->setLocalPosition(sh->origin + glm::mix(a, b, f - static_cast<float>(i)));
    };
    return add(s);
}

// Has no target, so neither killTarget nor a destroyed entity stops it; whatever the setter
// captures must outlast the tween, or the caller must kill it.
TweenHandle Tweens::value(float from, float to, float duration, SmallFunction<void(float)> set) {
    auto s = made();
    s->duration = std::max(0.0f, duration);
    s->apply = [from, to, set = std::move(set)](float e) { set(from + (to - from) * e); };
    return add(s);
}

TweenSequence Tweens::sequence() {
    auto s = made();
    s->kind = TweenState::Seq;
    add(s);
    return TweenSequence(s);
}

// Flags the states and leaves the list as it is, so a tween callback can call this while tick is
// looping.
void Tweens::killTarget(const Entity* target) {
    for (auto& s : active_)
        if (s->hasTarget && s->target.get() == target) s->killed = true;
}

void Tweens::killAll() {
    for (auto& s : active_) s->killed = true;
}

// A sequence counts as one, whatever it holds; tweens still waiting to start count too.
std::size_t Tweens::activeCount() const {
    return static_cast<std::size_t>(
        std::count_if(active_.begin(), active_.end(),
                      [](const auto& s) { return !s->owned && !s->finished && !s->killed; }));
}

void Tweens::tick(float dt, float unscaledDt) {
    const std::int64_t frame = engine_.time.frameCount();
    // Callbacks may add tweens during the loop. They land beyond n and wait for a later tick, and
    // indexing stays valid when the list's storage moves.
    const std::size_t n = active_.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto s = active_[i];  // keep alive through callbacks
        if (s->owned || s->finished || s->killed) continue;
        if (s->createdFrame >= frame) continue;  // starts next frame
        s->advance(s->unscaled ? unscaledDt : dt);
    }
    active_.erase(
        std::remove_if(active_.begin(), active_.end(),
                       [](const auto& s) { return s->owned || s->finished || s->killed; }),
        active_.end());
}

}  // namespace vl
