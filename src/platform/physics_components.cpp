// Rigid bodies, colliders and joints: field lists and the component side;
// the bookkeeping lives in the Physics subsystem (physics.cpp).
#include <box2d/box2d.h>

#include "platform/physics.hpp"

namespace vl {

// Ties the 2D physics components to the world. The describe functions list the fields a scene file
// may set, and the enable, disable and destroy hooks hand a component to Physics or take it back.
// A Rigidbody2D passes velocities straight to its Box2D body when there is one and stores them as
// pending when there is not. Colliders reduce their shape to a flat list of floats. Enabling looks
// the subsystem up through the engine, while removal goes through the component's own physics
// pointer.
VL_REGISTER(Rigidbody2D)
VL_REGISTER(BoxCollider2D)
VL_REGISTER(CircleCollider2D)
VL_REGISTER(PolygonCollider2D)
VL_REGISTER(EdgeCollider2D)
VL_REGISTER(DistanceJoint2D)

namespace {

// The casts make each one a member pointer of T itself: naming an inherited member gives a pointer
// typed for the base class, which need not match a field list made for T.
template <class T>
void colliderFields(Fields<T>& f) {
    f.field("isTrigger", static_cast<bool T::*>(&T::isTrigger))
        .field("offset", static_cast<vec2 T::*>(&T::offset))
        .field("friction", static_cast<float T::*>(&T::friction))
        .field("bounciness", static_cast<float T::*>(&T::bounciness))
        .check(&T::problem);
}

Physics* physicsOf(const Component& c) { return c.entity().engine().subsystem<Physics>(); }

}  // namespace

// ---------------------------------------------------------------- Rigidbody2D

void Rigidbody2D::describe(Fields<Rigidbody2D>& f) {
    f.field("bodyType", &Rigidbody2D::bodyType)
        .field("gravityScale", &Rigidbody2D::gravityScale)
        .field("linearDrag", &Rigidbody2D::linearDrag)
        .field("angularDrag", &Rigidbody2D::angularDrag)
        .field("mass", &Rigidbody2D::mass)
        .field("fixedRotation", &Rigidbody2D::fixedRotation)
        .field("simulated", &Rigidbody2D::simulated)
        .check(&Rigidbody2D::problem);
}

vec2 Rigidbody2D::velocity() const {
    if (body) {
        const b2Vec2 v = body->GetLinearVelocity();
        return {v.x, v.y};
    }
    return pendingVelocity;
}

// The value is stored even with a live body, but flagged as pending only without one.
void Rigidbody2D::setVelocity(const vec2& v) {
    pendingVelocity = v;
    if (body)
        body->SetLinearVelocity(b2Vec2(v.x, v.y));
    else
        hasPendingVelocity = true;
}

// Callers see degrees per second and Box2D works in radians, so both accessors convert: 180 goes
// in as about 3.14159 and reads back as 180. The pending value is already in degrees.
float Rigidbody2D::angularVelocity() const {
    if (body) return glm::degrees(body->GetAngularVelocity());
    return pendingAngular;
}

void Rigidbody2D::setAngularVelocity(float degPerSecond) {
    pendingAngular = degPerSecond;
    if (body)
        body->SetAngularVelocity(glm::radians(degPerSecond));
    else
        hasPendingAngular = true;
}

// Without a body the push is dropped, not stored as a velocity would be. An impulse changes the
// velocity at once (2 on a mass of 4 adds 0.5), while a force acts over the next step. The true
// wakes a sleeping body.
void Rigidbody2D::addForce(const vec2& f, bool impulse) {
    if (!body) return;
    if (impulse)
        body->ApplyLinearImpulseToCenter(b2Vec2(f.x, f.y), true);
    else
        body->ApplyForceToCenter(b2Vec2(f.x, f.y), true);
}

void Rigidbody2D::setSimulated(bool on) {
    // The field is written first because applyBodyState gets only the component to read the new
    // state from.
    simulated = on;
    if (physics && body) physics->applyBodyState(this);
}

void Rigidbody2D::setBodyType(BodyType t) {
    bodyType = t;
    if (physics && body) physics->applyBodyState(this);
}

void Rigidbody2D::OnEnable() {
    if (Physics* p = physicsOf(*this)) p->addBody(this);
}

void Rigidbody2D::OnDisable() {
    if (physics) physics->removeBody(this);
}

void Rigidbody2D::OnDestroy() {
    if (physics) physics->removeBody(this);
}

// ---------------------------------------------------------------- Colliders

const std::string& Collider::tag() const { return entity().tag(); }

Rigidbody2D* Collider::attachedRigidbody() const {
    if (Rigidbody2D* rb = hostRb.get()) return rb;
    // With no host body recorded, the nearest enabled Rigidbody2D wins, starting at the collider's
    // own entity. A disabled one does not end the search; the walk goes on to the parent.
    for (Entity* e = &entity(); e; e = e->parent())
        if (auto* rb = e->getComponent<Rigidbody2D>())
            if (rb->enabled()) return rb;
    return nullptr;
}

void Collider::OnEnable() {
    if (Physics* p = physicsOf(*this)) p->addCollider(this);
}

void Collider::OnDisable() {
    if (physics) physics->removeCollider(this);
}

void Collider::OnDestroy() {
    if (physics) physics->removeCollider(this);
}

void BoxCollider2D::describe(Fields<BoxCollider2D>& f) {
    colliderFields(f);
    f.field("size", &BoxCollider2D::size);
}

void BoxCollider2D::shapeParams(ShapeParams& out) const {
    out.push_back(size.x);
    out.push_back(size.y);
}

void CircleCollider2D::describe(Fields<CircleCollider2D>& f) {
    colliderFields(f);
    f.field("radius", &CircleCollider2D::radius);
}

void CircleCollider2D::shapeParams(ShapeParams& out) const { out.push_back(radius); }

void PolygonCollider2D::describe(Fields<PolygonCollider2D>& f) {
    colliderFields(f);
    f.field("points", &PolygonCollider2D::points);
}

// The count comes first, then x and y of each point in order, so a triangle gives seven floats: 3,
// x0, y0, x1, y1, x2, y2.
void PolygonCollider2D::shapeParams(ShapeParams& out) const {
    out.push_back(static_cast<float>(points.size()));
    for (const vec2& p : points) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
}

void EdgeCollider2D::describe(Fields<EdgeCollider2D>& f) {
    colliderFields(f);
    f.field("points", &EdgeCollider2D::points);
}

// Same layout as a polygon's, so the list alone does not tell the two shapes apart.
void EdgeCollider2D::shapeParams(ShapeParams& out) const {
    out.push_back(static_cast<float>(points.size()));
    for (const vec2& p : points) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
}

// ---------------------------------------------------------------- DistanceJoint2D

void DistanceJoint2D::describe(Fields<DistanceJoint2D>& f) {
    f.field("connectedBody", &DistanceJoint2D::connectedBody)
        .field("distance", &DistanceJoint2D::distance)
        .field("autoConfigureDistance", &DistanceJoint2D::autoConfigureDistance)
        .field("anchor", &DistanceJoint2D::anchor)
        .field("connectedAnchor", &DistanceJoint2D::connectedAnchor)
        .check(&DistanceJoint2D::problem);
}

void DistanceJoint2D::OnEnable() {
    if (Physics* p = physicsOf(*this)) p->addJoint(this);
}

void DistanceJoint2D::OnDisable() {
    if (physics) physics->removeJoint(this);
}

void DistanceJoint2D::OnDestroy() {
    if (physics) physics->removeJoint(this);
}

}  // namespace vl
