#pragma once
// Timed sequences: C++20 coroutines owned by a component.
//
//   vl::Sequence zDoor::i_Open() {
//       ...first step...
//       co_await vl::Wait(1.5f);     // scaled game time
//       co_await vl::NextFrame();
//       co_await vl::WaitUnscaled(2); // real time, ignores the time scale
//   }
//   startSequence("i_Open", i_Open());
//
// Starting a sequence runs its first step at once. A suspended sequence is
// resumed in the frame's sequence phase (after frame ticks, before tweens):
// a wait of s seconds begun at game time t resumes in the first later frame
// whose game time has reached t + s (within 1e-6 s, to absorb rounding of the
// summed frame times). A sequence never resumes in the frame it suspended,
// so `Wait(0)` and `NextFrame()` both mean "next frame".
// A sequence ends when its body returns, when its owner stops it (by name or
// all at once), or when the owner's entity is deactivated or destroyed.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.hpp"
#include "platform/pool.hpp"
#include "platform/std_compat.hpp"

namespace vl {

class Component;
class Engine;

enum class WaitKind { None, Scaled, Unscaled, Frame, Until };

class Sequence {
public:
    struct promise_type {
        WaitKind kind = WaitKind::None;
        double wakeAt = 0;
        std::int64_t suspendedFrame = 0;
        std::function<bool()> until;
        std::exception_ptr error;

        // Frames come from recycled blocks: starting a sequence in steady play allocates nothing.
        static void* operator new(std::size_t n) { return pool::take(n); }
        static void operator delete(void* p, std::size_t n) noexcept { pool::give(p, n); }

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : h_(h) {}
    Sequence(Sequence&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    ~Sequence() {
        if (h_) h_.destroy();
    }
    Handle release() {
        Handle h = h_;
        h_ = {};
        return h;
    }

private:
    Handle h_;
};

// Awaitables.
struct Wait {
    double seconds;
    explicit Wait(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};
struct WaitUnscaled {
    double seconds;
    explicit WaitUnscaled(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};
// Resumes in the first later frame in which the predicate holds.
struct WaitUntil {
    std::function<bool()> pred;
    explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

// A handle to a started sequence; reads as not running once it has ended.
class SequenceHandle {
public:
    SequenceHandle() = default;
    explicit SequenceHandle(std::shared_ptr<bool> running) : running_(std::move(running)) {}
    bool running() const { return running_ && *running_; }

private:
    std::shared_ptr<bool> running_;
};

class Scheduler {
public:
    explicit Scheduler(Engine& engine) : engine_(engine) {}
    ~Scheduler();

    SequenceHandle start(Component* owner, std::string_view name, Sequence seq);
    // Stops the owner's sequences with this name (all of them when empty).
    void stop(const Component* owner, const std::string& name = {});
    bool isRunning(const Component* owner, const std::string& name) const;
    std::size_t count() const;

    // Repeating calls: fn runs at now + delay, then every `rate` seconds
    // (rate <= 0: once). Skipped, not cancelled, while the owner is inactive.
    void invoke(Component* owner, std::string name, std::function<void()> fn, double delay,
                double rate);
    void cancelInvokes(const Component* owner, const std::string& name = {});
    bool isInvoking(const Component* owner, const std::string& name = {}) const;

    // Engine side: resume what is due, run due calls.
    void tick();
    void forgetOwner(const Component* owner);
    // Room for `room` more sequences and timed calls without growing.
    void reserve(std::size_t room);

private:
    struct Entry {
        static void* operator new(std::size_t n) { return pool::take(n); }
        static void operator delete(void* p, std::size_t n) noexcept { pool::give(p, n); }
        Sequence::Handle h;
        Component* owner = nullptr;
        std::shared_ptr<LiveToken> ownerToken;
        PoolString name;  // a shot's sequence costs the heap nothing for its name
        std::shared_ptr<bool> running;
        bool active = false;  // currently executing a step
        bool cancelled = false;
    };
    struct Call {
        Component* owner = nullptr;
        std::shared_ptr<LiveToken> ownerToken;
        std::string name;
        std::function<void()> fn;
        double next = 0, rate = 0;
        bool cancelled = false;
    };
    void resume(Entry& e);
    bool due(const Sequence::promise_type& p) const;
    void finish(Entry& e);
    void compact();

    Engine& engine_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<std::unique_ptr<Call>> calls_;
    int depth_ = 0;
};

}  // namespace vl
