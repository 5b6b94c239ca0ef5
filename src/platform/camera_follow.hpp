#pragma once
// A component that drives a camera toward a target: the level camera and
// the boss camera are both followers, so code that only needs to point "the
// camera" somewhere reads the follower on the camera's entity and need not
// know which kind it is.
#include <algorithm>

#include "platform/component.hpp"

namespace vl {

class CameraFollower {
public:
    virtual ~CameraFollower() = default;
    virtual Entity* followTarget() const = 0;
    virtual void setFollowTarget(Entity* t) = 0;

    // The follower on a camera's entity (or its ancestors), if any.
    static CameraFollower* of(const Entity& camera) {
        for (const Entity* e = &camera; e; e = e->parent())
            for (const auto& c : e->components())
                if (!c->destroyed())
                    if (auto* f = dynamic_cast<CameraFollower*>(c.get())) return f;
        return nullptr;
    }
};

// One late tick of a follower: `fraction` of the gap to the goal, clamped
// to 0..1. The fraction is per rendered frame, whatever its duration.
inline vec3 followStep(const vec3& from, const vec3& goal, float fraction) {
    return from + (goal - from) * std::clamp(fraction, 0.0f, 1.0f);
}

}  // namespace vl
