#pragma once
// A callback slot of a component: one handler at a time.
//
//   vl::EventSlot<bool> hurt;                                  // in zBoss
//   boss->hurt.assign(this, &zBossTornado::PlayHurtAction, "PlayHurtAction");
//   hurt(true);                                                // raise it
//
// Assigning replaces whatever the slot held; nothing combines handlers. An
// empty slot is skipped when raised. A handler bound to a component is
// never called once that component has been destroyed (the slot then reads
// as empty). The state dump shows the handler as
// { "owner": <entity path>, "handler": "<Component>.<name>" }, or null.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/component.hpp"
#include "platform/fields.hpp"

namespace vl {

template <class... Args>
class EventSlot {
public:
    // A member function of a live component.
    template <class C>
    void assign(C* owner, void (C::*fn)(Args...), std::string name = {}) {
        if (!owner) {
            reset();
            return;
        }
        owner_ = static_cast<const Object*>(owner)->liveToken();
        ownerComponent_ = owner;
        hasOwner_ = true;
        label_ =
            componentLabel<C>() + "." + (name.empty() ? std::string("handler") : std::move(name));
        fn_ = std::allocate_shared<const Handler>(PoolAllocator<Handler>{}, [owner, fn](Args... a) {
            (owner->*fn)(std::forward<Args>(a)...);
        });
    }
    // A free handler with no owner (tests, tools).
    void assign(std::function<void(Args...)> fn, std::string name = "function") {
        reset();
        if (!fn) return;
        fn_ = std::allocate_shared<const Handler>(PoolAllocator<Handler>{}, std::move(fn));
        label_ = std::move(name);
    }
    void reset() {
        fn_.reset();
        owner_.reset();
        ownerComponent_ = nullptr;
        hasOwner_ = false;
        label_.clear();
    }
    // A handler that can still be called.
    bool bound() const { return fn_ && (!hasOwner_ || (owner_ && owner_->ptr)); }
    explicit operator bool() const { return bound(); }

    // Calls the handler; an empty slot or a destroyed owner does nothing.
    void operator()(Args... a) const {
        if (!bound()) return;
        // Held while it runs: the handler may reassign this slot.
        const std::shared_ptr<const Handler> fn = fn_;
        (*fn)(std::forward<Args>(a)...);
    }

    // For the dump.
    const std::string& label() const { return label_; }
    const Component* owner() const { return bound() && hasOwner_ ? ownerComponent_ : nullptr; }

private:
    using Handler = std::function<void(Args...)>;
    // Shared with a call under way (in a recycled block), so raising the
    // slot copies no handler.
    std::shared_ptr<const Handler> fn_;
    std::shared_ptr<LiveToken> owner_;
    const Component* ownerComponent_ = nullptr;
    bool hasOwner_ = false;
    std::string label_;
};

// Shown in the dump; only null can be written (handlers are set from code).
template <class... Args>
struct Codec<EventSlot<Args...>> {
    static json save(const EventSlot<Args...>& s) {
        if (!s.bound()) return nullptr;
        json j = {{"handler", s.label()}};
        if (const Component* o = s.owner()) j["owner"] = entityPath(&o->entity());
        return j;
    }
    static void load(EventSlot<Args...>& s, const json& j, LoadContext&) {
        if (!j.is_null())
            throw FieldError(
                "a handler slot is set from code; only null (empty it) can be written");
        s.reset();
    }
};

}  // namespace vl
