/*
 * Runs coroutines and timed calls on behalf of components. Each awaitable stores its wake
 * condition in the coroutine's promise, and the per-frame tick reads it back to decide what to
 * resume, then makes a second pass over the timed calls. Both lists hold their items through
 * owning pointers, so a step or call may add more without moving the one in progress. Stopping
 * only marks an item; erasing waits for the end of a tick with no step on the stack.
 */
#include "platform/sequence.hpp"

#include <algorithm>

#include "platform/component.hpp"
#include "platform/engine.hpp"

namespace vl {

namespace {
// Ten frames of 0.1 s sum to 0.9999999999999999 in double, so without this slack a one-second wait
// begun at 0 would slip to the eleventh frame.
constexpr double kEps = 1e-6;

void suspendOn(Sequence::Handle h, WaitKind kind, double wakeAt) {
    auto& p = h.promise();
    p.kind = kind;
    p.wakeAt = wakeAt;
    p.suspendedFrame = Engine::current().time.frameCount();
    p.until = nullptr;
}
}  // namespace

void Wait::await_suspend(Sequence::Handle h) const {
    suspendOn(h, WaitKind::Scaled, Engine::current().time.time() + seconds);
}
void WaitUnscaled::await_suspend(Sequence::Handle h) const {
    suspendOn(h, WaitKind::Unscaled, Engine::current().time.unscaledTime() + seconds);
}
void NextFrame::await_suspend(Sequence::Handle h) const { suspendOn(h, WaitKind::Frame, 0); }
void WaitUntil::await_suspend(Sequence::Handle h) const {
    suspendOn(h, WaitKind::Until, 0);
    // Must follow suspendOn, which clears the predicate left by an earlier wait.
    h.promise().until = pred;
}

Scheduler::~Scheduler() {
    for (auto& e : entries_)
        if (e->h) e->h.destroy();
}

SequenceHandle Scheduler::start(Component* owner, std::string_view name, Sequence seq) {
    auto e = std::make_unique<Entry>();
    e->h = seq.release();
    // An empty sequence queues nothing, and the handle returned reads as not running.
    if (!e->h) return {};
    e->owner = owner;
    e->ownerToken = owner->liveToken();
    e->name.assign(name);
    e->running = std::allocate_shared<bool>(PoolAllocator<bool>{}, true);
    Entry* raw = e.get();
    entries_.push_back(std::move(e));
    SequenceHandle handle(raw->running);
    // The entry is already listed, so this step can find and stop its own sequence. The handle
    // shares the running flag and reads false on return if the first step was also the last.
    resume(*raw);  // the first step runs at once
    return handle;
}

void Scheduler::resume(Entry& e) {
    if (e.cancelled || !e.h || e.h.done()) return;
    // While this is set, finish leaves the coroutine frame alone, because destroying a frame that
    // is still executing is undefined.
    e.active = true;
    ++depth_;
    e.h.resume();
    --depth_;
    e.active = false;
    // The promise catches what the body throws, so resume returns normally and the exception is
    // picked up here. It ends this sequence only.
    if (e.h.promise().error) {
        try {
            std::rethrow_exception(e.h.promise().error);
        } catch (const std::exception& ex) {
            engine_.log.error("sequence " + std::string(e.name) + " failed: " + ex.what());
        } catch (...) {
            engine_.log.error("sequence " + std::string(e.name) + " failed");
        }
        e.cancelled = true;
    }
    // Also completes a stop the sequence made on itself during the step, when its frame could not
    // yet be destroyed.
    if (e.cancelled || e.h.done()) finish(e);
}

void Scheduler::finish(Entry& e) {
    e.cancelled = true;
    *e.running = false;
    if (e.h && !e.active) {
        e.h.destroy();
        // Cleared so the destructor does not destroy the frame twice and compact can drop the
        // entry.
        e.h = {};
    }
}

bool Scheduler::due(const Sequence::promise_type& p) const {
    const Time& t = engine_.time;
    // Suspended in frame 10 means resumed in frame 11 at the earliest, whatever the wait.
    if (t.frameCount() <= p.suspendedFrame) return false;
    switch (p.kind) {
        case WaitKind::Scaled:
            return t.time() + kEps >= p.wakeAt;
        case WaitKind::Unscaled:
            return t.unscaledTime() + kEps >= p.wakeAt;
        case WaitKind::Frame:
            return true;
        case WaitKind::Until:
            // An empty predicate counts as true.
            return !p.until || p.until();
        case WaitKind::None:
            return true;
    }
    return true;
}

void Scheduler::tick() {
    // The count is taken first, so sequences started during this pass wait for the next tick.
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n && i < entries_.size(); ++i) {
        Entry& e = *entries_[i];
        if (e.cancelled || !e.h) continue;
        // With the owner gone, the sequence ends without another step.
        if (!e.ownerToken->ptr) {
            finish(e);
            continue;
        }
        if (due(e.h.promise())) resume(e);
    }
    // Counted after the sequences have run: a zero-delay call queued by one of their steps runs in
    // this tick, one queued by a timed call in the next.
    const std::size_t m = calls_.size();
    for (std::size_t i = 0; i < m && i < calls_.size(); ++i) {
        Call* c = calls_[i].get();
        if (c->cancelled) continue;
        if (!c->ownerToken->ptr) {
            c->cancelled = true;
            continue;
        }
        int guard = 0;
        // Catches up after a long frame: with next at 1.0, rate 0.5 and time 2.2 it runs for 1.0,
        // 1.5 and 2.0 and leaves next at 2.5. One tick makes at most 64 runs per call, and later
        // ticks work off the rest.
        while (!c->cancelled && engine_.time.time() + kEps >= c->next && guard++ < 64) {
            const bool oneShot = c->rate <= 0;
            c->next += oneShot ? 0 : c->rate;
            if (c->owner->entity().activeInHierarchy()) {
                auto fn = c->fn;  // the call may cancel (and free) itself
                Component* owner = c->owner;
                engine_.runCallback(owner, c->name.c_str(), fn);
            }
            if (oneShot) c->cancelled = true;
            if (i >= calls_.size() || calls_[i].get() != c) break;
        }
    }
    compact();
}

void Scheduler::compact() {
    // A step on the stack still holds a reference to its entry, so nothing may be erased yet.
    if (depth_ > 0) return;
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(),
                       [](const auto& e) { return e->cancelled && !e->h && !e->active; }),
        entries_.end());
    calls_.erase(
        std::remove_if(calls_.begin(), calls_.end(), [](const auto& c) { return c->cancelled; }),
        calls_.end());
}

void Scheduler::stop(const Component* owner, const std::string& name) {
    for (auto& e : entries_)
        if (e->owner == owner && !e->cancelled &&
            (name.empty() || std::string_view(e->name) == name))
            finish(*e);
}

bool Scheduler::isRunning(const Component* owner, const std::string& name) const {
    for (const auto& e : entries_)
        if (e->owner == owner && !e->cancelled && e->h && std::string_view(e->name) == name)
            return true;
    return false;
}

std::size_t Scheduler::count() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                  [](const auto& e) { return !e->cancelled; }));
}

// Adds a call even if one of that name exists. A negative delay counts as 0, and fn is run by
// tick, not from here.
void Scheduler::invoke(Component* owner, std::string name, std::function<void()> fn, double delay,
                       double rate) {
    auto c = std::make_unique<Call>();
    c->owner = owner;
    c->ownerToken = owner->liveToken();
    c->name = std::move(name);
    c->fn = std::move(fn);
    c->next = engine_.time.time() + std::max(0.0, delay);
    c->rate = rate;
    calls_.push_back(std::move(c));
}

void Scheduler::cancelInvokes(const Component* owner, const std::string& name) {
    for (auto& c : calls_)
        if (c->owner == owner && (name.empty() || c->name == name)) c->cancelled = true;
}

bool Scheduler::isInvoking(const Component* owner, const std::string& name) const {
    for (const auto& c : calls_)
        if (c->owner == owner && !c->cancelled && (name.empty() || c->name == name)) return true;
    return false;
}

void Scheduler::reserve(std::size_t room) {
    // Grows the pointer arrays only; each entry and call is still allocated when it is created.
    entries_.reserve(entries_.size() + room);
    calls_.reserve(calls_.size() + room);
}

void Scheduler::forgetOwner(const Component* owner) {
    stop(owner);
    cancelInvokes(owner);
}

}  // namespace vl
