#pragma once
// The "one per scene" rule of controllers reached through a static
// `instance`:
//
//   static vl::SceneInstance<zBoss> instance;   // in the class
//   void zBoss::Awake() { instance.claim(this); }
//
// claim() takes the slot when it is empty or when its holder has been
// destroyed (a component of an earlier scene counts as absent), otherwise
// leaves it alone. claimLongLived() is the form for stores that survive
// scene loads: the first one marks its entity to survive, a later copy
// (made when its scene is loaded again) destroys its own entity.
#include "platform/component.hpp"

namespace vl {

template <class T>
class SceneInstance {
public:
    // True when `c` now holds the slot.
    bool claim(T* c) {
        if (!ref_) ref_ = c;
        return ref_ == c;
    }
    bool claimLongLived(T* c) {
        if (claim(c)) {
            static_cast<Component*>(c)->entity().dontDestroyOnLoad();
            return true;
        }
        static_cast<Component*>(c)->entity().destroy();
        return false;
    }
    void reset() { ref_.reset(); }

    T* get() const { return ref_.get(); }
    T* operator->() const { return ref_.get(); }
    T& operator*() const { return *ref_.get(); }
    explicit operator bool() const { return ref_.get() != nullptr; }
    bool operator==(const T* p) const { return ref_.get() == p; }

private:
    Ref<T> ref_;
};

}  // namespace vl
