#pragma once
// 2D physics on Box2D 2.4: bodies, colliders, joints, contact callbacks and
// the layer-collision matrix. World units are metres; gravity defaults to
// (0, -9.81).
//
// Bodies. A Rigidbody2D makes a Box2D body when it is enabled (so its
// velocity can be set at once; a velocity set before that is applied when
// the body is made). Colliders are (re)built lazily at the start of the next
// physics tick. A collider belongs to the nearest enabled Rigidbody2D on its
// entity or an ancestor; without one it is static. Shapes follow the
// entity's world scale (lossyScale) and its rotation about z.
//
// Triggers are not in Box2D. Box2D steps only what collides solidly; the
// engine finds trigger contacts itself (TriggerBroadphase, then Box2D's own
// exact overlap test for each candidate pair) from the poses the step
// starts from, as Box2D tests its contacts before it moves anything. A
// trigger touches every other collider: the soul, other triggers, static
// and kinematic colliders, whatever body (or none) either sits on, so a
// transform-moved tornado touches a static deflector and a transform-moved
// shot touches a creep. A trigger without a dynamic body follows its
// entity; on a dynamic body it rides with the body, and lends the body its
// mass through sensor fixtures that touch nothing. Solid colliders without
// a dynamic body stay static or kinematic (they push dynamic bodies and,
// as in most engines, do not touch each other).
//
// The tick (Physics::fixedStep, once per engine physics tick, after every
// FixedUpdate): transform changes (noticed through Entity::poseVersion) and
// changed fields reach the bodies and trigger shapes; trigger contacts are
// found; the world steps; dynamic and kinematic bodies write their pose
// back to their entity; then contacts are delivered.
//
// Contacts. Box2D's callbacks only count touching fixture pairs per solid
// collider pair; nothing user-visible runs inside the step. After the step
// every collider pair that started touching gets OnTriggerEnter (either
// side a trigger) or OnCollisionEnter (both solid); every trigger pair that
// was already touching gets OnTriggerStay (so stay comes every tick after
// the enter tick; a pair where no component on either side has its own
// OnTriggerStay is not sent one); pairs that stopped get OnTriggerExit. A pair whose
// fixtures are merely rebuilt within a tick (a scale tween) is not reported
// as exit and enter. Each side is told about the other collider
// (`other.tag()`, `other.entity()`); the calls go to every active, enabled
// component of the collider's entity and, when different, of the entity
// carrying its Rigidbody2D. Destruction waits for the end of the frame, so
// an entity destroyed by a callback still hears the rest of that tick's
// calls. Callbacks may create, destroy, activate and deactivate freely.
//
// Ending contacts. When a collider is disabled, its entity deactivated or
// destroyed, or its body switched to not simulated, its contacts end at
// once and OnTriggerExit goes to whichever side can still hear it: the
// other side always, its own side only when its entity is still active
// (the collider component alone was disabled). Destruction: the survivor
// gets the exit while the destroyed collider is still readable. A scene
// switch ends contacts silently.
//
// Layers. ignoreLayerCollision(a, b) stops both collisions and triggers
// between entity layers a and b (0..31). The matrix belongs to the physics
// world, not the scene: it survives scene loads; resetLayerCollisions()
// clears it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/engine.hpp"

class b2World;
class b2Body;
class b2Fixture;
class b2Joint;

namespace vl {

class Physics;
struct TriggerShape;

enum class BodyType { Dynamic = 0, Kinematic = 1, Static = 2 };

class Rigidbody2D : public Component {
    VL_COMPONENT(Rigidbody2D)
public:
    // Scene-set.
    BodyType bodyType = BodyType::Dynamic;
    float gravityScale = 1.0f;
    float linearDrag = 0.0f;
    float angularDrag = 0.05f;
    float mass = 1.0f;
    bool fixedRotation = false;
    bool simulated = true;

    vec2 velocity() const;
    void setVelocity(const vec2& v);
    float angularVelocity() const;  // degrees per second
    void setAngularVelocity(float degPerSecond);
    void addForce(const vec2& f, bool impulse = false);
    // Off: the body neither moves nor touches anything.
    void setSimulated(bool on);
    bool isSimulated() const { return simulated; }
    void setBodyType(BodyType t);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // Why Box2D would refuse this body as it stands (a negative drag, a pose
    // out of the world), or "".
    std::string problem() const;
    // Box2D holds a body for it now (enabled, and accepted into the world).
    bool hasBody() const { return body != nullptr; }

private:
    // Kept by the physics subsystem (physics.cpp).
    friend class Physics;
    b2Body* body = nullptr;
    vec2 pendingVelocity{0, 0};
    bool hasPendingVelocity = false;
    float pendingAngular = 0;
    bool hasPendingAngular = false;
    int listIndex = -1;
    std::uint64_t seenPose = ~std::uint64_t(0);
    // The entity's pose as of seenPose (so an untouched entity needs no
    // transform maths in the write-back), and the pose versions around the
    // last write-back that nothing else had touched (so colliders on the
    // body's own entity know they moved rigidly with it).
    vec3 seenPosition{0, 0, 0};
    float seenAngle = 0;
    std::uint64_t movedFrom = ~std::uint64_t(0), movedTo = ~std::uint64_t(0);
    std::string refused;  // why the body was left out of the world (logged once)
    struct Applied {
        BodyType bodyType;
        float gravityScale, linearDrag, angularDrag, mass;
        bool fixedRotation, simulated;
        bool operator==(const Applied&) const = default;
    } applied{};
    Physics* physics = nullptr;
};

// A collider's numbers as built (shape, offset, pose), compared each tick
// for a change; in recycled blocks, so a shot's collider costs the heap
// nothing.
using ShapeParams = std::vector<float, PoolAllocator<float>>;

// Base of every collider. Tag and entity of "the other collider" in
// callbacks are entity().tag() and entity().
class Collider : public Component {
public:
    bool isTrigger = false;
    vec2 offset{0, 0};
    float friction = 0.4f;
    float bounciness = 0.0f;

    const std::string& tag() const;
    // The body this collider belongs to: on its entity or an ancestor.
    Rigidbody2D* attachedRigidbody() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // Why Box2D would refuse this collider's shape where it stands in the
    // world (too thin to keep three corners, too big, out of the world), or "".
    std::string problem() const;

protected:
    // Appends the shape's own numbers (size, radius, points) for change detection.
    virtual void shapeParams(ShapeParams& out) const { (void)out; }

private:
    // Kept by the physics subsystem (physics.cpp).
    friend class Physics;
    std::vector<b2Fixture*> fixtures;
    b2Body* ownBody = nullptr;        // a static body made for a solid collider without one
    TriggerShape* trigger = nullptr;  // a trigger's shape (triggers are not in Box2D's contacts)
    b2Body* host = nullptr;   // the body holding the fixtures (none: a trigger on no dynamic body)
    Ref<Rigidbody2D> hostRb;  // the rigid body found at the last build
    std::uint32_t physicsId = 0;  // never reused
    int listIndex = -1;
    bool needsBuild = true;
    std::uint64_t seenPose = ~std::uint64_t(0);
    std::uint32_t triggerPairs = ~0u;  // first of its trigger pairs (slot * 2 + side)
    std::uint64_t passTick = 0;        // the last tick it stood in the trigger search
    bool passActive = false;           // ... and whether Box2D would update its contacts then
    std::uint64_t earsTick = 0;        // the tick `ears` was worked out
    bool ears = false;                 // someone on its side hears OnTriggerStay
    ShapeParams builtParams;           // what the fixtures were built from
    std::string refused;               // why the last build made no fixtures (logged once)
    Physics* physics = nullptr;
};

class BoxCollider2D : public Collider {
    VL_COMPONENT(BoxCollider2D)
public:
    vec2 size{1, 1};

protected:
    void shapeParams(ShapeParams& out) const override;
};

class CircleCollider2D : public Collider {
    VL_COMPONENT(CircleCollider2D)
public:
    float radius = 0.5f;

protected:
    void shapeParams(ShapeParams& out) const override;
};

class PolygonCollider2D : public Collider {
    VL_COMPONENT(PolygonCollider2D)
public:
    std::vector<vec2> points;  // convex, 3 or more points (more than 8 are split into a fan)

protected:
    void shapeParams(ShapeParams& out) const override;
};

class EdgeCollider2D : public Collider {
    VL_COMPONENT(EdgeCollider2D)
public:
    std::vector<vec2> points;  // a chain of segments

protected:
    void shapeParams(ShapeParams& out) const override;
};

// Keeps the anchor on this entity's Rigidbody2D at `distance` from the
// connected anchor (on connectedBody, or a world point without one).
class DistanceJoint2D : public Component {
    VL_COMPONENT(DistanceJoint2D)
public:
    Ref<Rigidbody2D> connectedBody;
    float distance = 1.0f;
    bool autoConfigureDistance = false;  // take the distance when the joint is made
    vec2 anchor{0, 0};                   // in this entity's space
    vec2 connectedAnchor{0, 0};          // in the connected entity's space, or world

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    std::string problem() const;

private:
    // Kept by the physics subsystem (physics.cpp).
    friend class Physics;
    b2Joint* joint = nullptr;
    int listIndex = -1;
    Rigidbody2D* builtA = nullptr;
    Rigidbody2D* builtB = nullptr;
    float builtDistance = -1;
    Physics* physics = nullptr;
};

class Physics : public Subsystem {
public:
    // Every body and shape point handed to Box2D stays within this distance
    // of the origin, and every single shape within kMaxShapeSize across:
    // far beyond any level, and far from where float sums in Box2D's mass
    // and bounds computations stop being finite.
    static constexpr float kWorldLimit = 1e6f;
    static constexpr float kMaxShapeSize = 1e4f;

    explicit Physics(Engine& engine);
    ~Physics() override;

    vec2 gravity() const;
    void setGravity(const vec2& g);
    void ignoreLayerCollision(int a, int b, bool ignore = true);
    bool getIgnoreLayerCollision(int a, int b) const;
    void resetLayerCollisions();

    // Subsystem
    void fixedStep(Engine&, float dt) override;
    void sceneUnloading(Engine&) override;
    void reserve(Engine&, std::size_t room) override;
    void beginFrame(Engine&) override;
    void endFrame(Engine&) override;
    void dumpEntity(const Entity&, json&) const override;
    // Touching collider pairs right now (for tests and the dump).
    std::size_t contactCount() const;

private:
    // Bodies, colliders and joints join and leave as they are enabled and
    // disabled.
    friend class Rigidbody2D;
    friend class Collider;
    friend class DistanceJoint2D;
    void addBody(Rigidbody2D* rb);
    void removeBody(Rigidbody2D* rb);
    void applyBodyState(Rigidbody2D* rb);
    void addCollider(Collider* c);
    void removeCollider(Collider* c);
    void addJoint(DistanceJoint2D* j);
    void removeJoint(DistanceJoint2D* j);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vl
