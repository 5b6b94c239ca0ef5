#pragma once
// 2D physics on Box2D 2.4: bodies, colliders, joints, contact callbacks and
// the layer-collision matrix. World units are metres for Box2D.
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/engine.hpp"

class b2World;
class b2Body;
class b2Fixture;
class b2Joint;

namespace vl {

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
    float angularVelocity() const;
    void setAngularVelocity(float degPerSecond);
    void addForce(const vec2& f, bool impulse = false);
    // Off: the body neither moves nor touches anything.
    void setSimulated(bool on);
    bool isSimulated() const { return simulated; }
    void setBodyType(BodyType t);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    b2Body* body = nullptr;  // physics side
    vec2 pendingVelocity{0, 0};
};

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

    std::vector<b2Fixture*> fixtures;  // physics side
    b2Body* ownBody = nullptr;         // a static/kinematic body made for a collider without a rigid body
};

class BoxCollider2D : public Collider {
    VL_COMPONENT(BoxCollider2D)
public:
    vec2 size{1, 1};
};

class CircleCollider2D : public Collider {
    VL_COMPONENT(CircleCollider2D)
public:
    float radius = 0.5f;
};

class PolygonCollider2D : public Collider {
    VL_COMPONENT(PolygonCollider2D)
public:
    std::vector<vec2> points;  // convex, counter-clockwise, 3..8 points
};

class EdgeCollider2D : public Collider {
    VL_COMPONENT(EdgeCollider2D)
public:
    std::vector<vec2> points;  // a chain of segments
};

class DistanceJoint2D : public Component {
    VL_COMPONENT(DistanceJoint2D)
public:
    Ref<Rigidbody2D> connectedBody;
    float distance = 1.0f;
    bool autoConfigureDistance = false;
    vec2 anchor{0, 0};
    vec2 connectedAnchor{0, 0};

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    b2Joint* joint = nullptr;
};

class Physics : public Subsystem {
public:
    explicit Physics(Engine& engine);
    ~Physics() override;

    vec2 gravity() const;
    void setGravity(const vec2& g);
    void ignoreLayerCollision(int a, int b, bool ignore = true);
    bool getIgnoreLayerCollision(int a, int b) const;
    void resetLayerCollisions();

    b2World& world();
    // Subsystem
    void fixedStep(Engine&, float dt) override;
    void sceneUnloading(Engine&) override;
    void dumpEntity(const Entity&, json&) const override;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace vl
