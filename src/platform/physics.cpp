// The physics subsystem: Box2D world, body and collider bookkeeping, the
// contact pairs and their delivery. The design is described in physics.hpp.
#include "platform/physics.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <memory_resource>
#include <unordered_map>

namespace vl {

VL_SUBSYSTEM(Physics, 100)

namespace {

struct Pose2 {
    vec2 p;
    float angle;
};

Pose2 poseOf(const Entity& e) {
    const vec3 p = e.position();
    const vec3 r = e.right();
    return {vec2(p), std::atan2(r.y, r.x)};
}

// x' = a * x + b * y + t
struct Affine {
    vec2 a{1, 0}, b{0, 1}, t{0, 0};
    vec2 apply(const vec2& v) const { return a * v.x + b * v.y + t; }
};

// The collider entity's local space seen from a body at `body`.
Affine relativeAffine(const Pose2& body, const Entity& e) {
    const glm::mat4 m = e.localToWorld();
    const vec2 wa(m[0]), wb(m[1]), wt(m[3]);
    const float c = std::cos(-body.angle), s = std::sin(-body.angle);
    auto rot = [c, s](const vec2& v) { return vec2(c * v.x - s * v.y, s * v.x + c * v.y); };
    return {rot(wa), rot(wb), rot(wt - body.p)};
}

b2Vec2 bv(const vec2& v) { return {v.x, v.y}; }
vec2 vv(const b2Vec2& v) { return {v.x, v.y}; }

b2BodyType toB2(BodyType t) {
    switch (t) {
        case BodyType::Kinematic: return b2_kinematicBody;
        case BodyType::Static: return b2_staticBody;
        default: return b2_dynamicBody;
    }
}

Collider* colliderOf(b2Fixture* f) { return reinterpret_cast<Collider*>(f->GetUserData().pointer); }

bool nearlyEqual(const std::vector<float>& x, const std::vector<float>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::abs(x[i] - y[i]) > 1e-5f * std::max(1.0f, std::abs(x[i]))) return false;
    return true;
}

Rigidbody2D::Applied appliedOf(const Rigidbody2D& rb) {
    return {rb.bodyType, rb.gravityScale, rb.linearDrag, rb.angularDrag, rb.mass, rb.fixedRotation, rb.simulated};
}

// Convex polygons Box2D accepts: at least three points that are not
// (nearly) on one line once points closer than its weld distance merge.
bool usablePolygon(const b2Vec2* p, int n) {
    if (n < 3) return false;
    float best = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                const float area = std::abs(b2Cross(p[j] - p[i], p[k] - p[i]));
                best = std::max(best, area);
            }
    return best > 1e-5f;
}

}  // namespace

struct Physics::Impl : b2ContactListener, b2ContactFilter, b2DestructionListener {
    explicit Impl(Engine& e) : engine(e), world(b2Vec2(0.0f, -9.81f)) {
        world.SetContactListener(this);
        world.SetContactFilter(this);
        world.SetDestructionListener(this);
        b2BodyDef d;
        ground = world.CreateBody(&d);
    }

    Engine& engine;
    b2World world;
    b2Body* ground = nullptr;
    std::uint32_t ignore[32] = {};
    std::vector<Rigidbody2D*> bodies;
    std::vector<Collider*> colliders;
    std::vector<DistanceJoint2D*> joints;
    std::uint32_t nextId = 1;

    // A pair of colliders with touching fixtures; `a` has the lower id.
    struct Pair {
        Ref<Collider> a, b;
        std::uint64_t key = 0;
        int count = 0;
        bool trigger = false;
        bool reported = false;  // enter queued; exit is owed
        bool dirty = false;
        bool live = false;
        std::uint32_t gen = 0;
        std::uint64_t enterTick = 0;
        vec2 point{0}, normal{0}, relVel{0};  // from a: normal a -> b, velocity of a minus b
    };
    std::vector<Pair> pairs;
    std::vector<std::uint32_t> freePairs;
    // Map nodes come from a pool, so pairs that begin and end every tick
    // reuse freed nodes instead of allocating one per new contact.
    std::pmr::unsynchronized_pool_resource pairNodes;
    std::pmr::unordered_map<std::uint64_t, std::uint32_t> pairIndex{&pairNodes};
    std::vector<std::uint32_t> dirty;

    enum class Kind { Enter, Stay, Exit, Collide };
    struct Event {
        Kind kind;
        Ref<Collider> a, b;
        std::uint32_t pair = 0, gen = 0;
        vec2 point{0}, normal{0}, relVel{0};
    };
    std::vector<Event> events;
    bool delivering = false;
    bool inStep = false;
    bool unloading = false;
    std::uint64_t tick = 0;
    std::vector<float> scratch;
    std::vector<b2Vec2> pts;

    // ---- lists ----
    template <class T>
    static void listAdd(std::vector<T*>& v, T* x) {
        x->listIndex = static_cast<int>(v.size());
        v.push_back(x);
    }
    template <class T>
    static void listRemove(std::vector<T*>& v, T* x) {
        const int i = x->listIndex;
        if (i < 0 || i >= static_cast<int>(v.size()) || v[i] != x) return;
        v[i] = v.back();
        v[i]->listIndex = i;
        v.pop_back();
        x->listIndex = -1;
    }

    // ---- pairs ----
    Pair* findPair(Collider* x, Collider* y) {
        auto it = pairIndex.find(keyOf(x, y));
        return it == pairIndex.end() ? nullptr : &pairs[it->second];
    }
    static std::uint64_t keyOf(Collider* x, Collider* y) {
        const std::uint64_t i = std::min(x->physicsId, y->physicsId), j = std::max(x->physicsId, y->physicsId);
        return (i << 32) | j;
    }
    std::uint32_t pairOf(Collider* x, Collider* y) {
        const std::uint64_t key = keyOf(x, y);
        auto it = pairIndex.find(key);
        if (it != pairIndex.end()) return it->second;
        std::uint32_t idx;
        if (!freePairs.empty()) {
            idx = freePairs.back();
            freePairs.pop_back();
        } else {
            idx = static_cast<std::uint32_t>(pairs.size());
            pairs.emplace_back();
        }
        Pair& p = pairs[idx];
        if (x->physicsId > y->physicsId) std::swap(x, y);
        p.a = x;
        p.b = y;
        p.key = key;
        p.count = 0;
        p.reported = false;
        p.dirty = false;
        p.live = true;
        pairIndex.emplace(key, idx);
        return idx;
    }
    void markDirty(std::uint32_t idx) {
        Pair& p = pairs[idx];
        if (!p.dirty) {
            p.dirty = true;
            dirty.push_back(idx);
        }
    }
    void freePair(std::uint32_t idx) {
        Pair& p = pairs[idx];
        pairIndex.erase(p.key);
        p.live = false;
        ++p.gen;
        p.a.reset();
        p.b.reset();
        freePairs.push_back(idx);
    }

    // ---- Box2D callbacks (the world is locked; record only) ----
    void BeginContact(b2Contact* contact) override {
        Collider* ca = colliderOf(contact->GetFixtureA());
        Collider* cb = colliderOf(contact->GetFixtureB());
        if (!ca || !cb) return;
        const std::uint32_t idx = pairOf(ca, cb);
        Pair& p = pairs[idx];
        p.trigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
        if (++p.count == 1 && !p.trigger) {
            b2WorldManifold wm;
            contact->GetWorldManifold(&wm);
            const int n = contact->GetManifold()->pointCount;
            b2Vec2 pt(0, 0);
            for (int i = 0; i < n; ++i) pt += wm.points[i];
            if (n > 0) pt = (1.0f / static_cast<float>(n)) * pt;
            const b2Vec2 va = contact->GetFixtureA()->GetBody()->GetLinearVelocityFromWorldPoint(pt);
            const b2Vec2 vb = contact->GetFixtureB()->GetBody()->GetLinearVelocityFromWorldPoint(pt);
            const bool flip = p.a.raw() != ca;
            p.point = vv(pt);
            p.normal = flip ? -vv(wm.normal) : vv(wm.normal);
            p.relVel = flip ? vv(vb - va) : vv(va - vb);
        }
        markDirty(idx);
    }
    void EndContact(b2Contact* contact) override {
        Collider* ca = colliderOf(contact->GetFixtureA());
        Collider* cb = colliderOf(contact->GetFixtureB());
        if (!ca || !cb) return;
        auto it = pairIndex.find(keyOf(ca, cb));
        if (it == pairIndex.end()) return;
        Pair& p = pairs[it->second];
        if (p.count > 0) --p.count;
        markDirty(it->second);
    }
    static const void* groupOf(Collider* c) {
        if (Rigidbody2D* rb = c->hostRb.get()) return rb;
        return &c->entity();
    }
    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
        Collider* ca = colliderOf(fa);
        Collider* cb = colliderOf(fb);
        if (!ca || !cb) return true;
        if (ca == cb || groupOf(ca) == groupOf(cb)) return false;
        const int la = ca->entity().layer(), lb = cb->entity().layer();
        return ((ignore[la] >> lb) & 1u) == 0;
    }
    void SayGoodbye(b2Joint* j) override {
        if (auto* dj = reinterpret_cast<DistanceJoint2D*>(j->GetUserData().pointer)) {
            dj->joint = nullptr;
            dj->builtA = dj->builtB = nullptr;
        }
    }
    void SayGoodbye(b2Fixture* f) override {
        Collider* c = colliderOf(f);
        if (!c) return;
        if (c->host == f->GetBody()) {
            c->fixtures.clear();
            c->host = nullptr;
        }
        if (c->ownBody == f->GetBody()) c->ownBody = nullptr;
        c->needsBuild = true;
    }

    void refilterAll() {
        for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
            for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
    }

    // ---- bodies ----
    void applyMass(Rigidbody2D* rb) {
        b2Body* b = rb->body;
        if (!b || b->GetType() != b2_dynamicBody) return;
        b->ResetMassData();
        b2MassData md;
        b->GetMassData(&md);
        if (md.mass <= 0) {
            // No fixtures (or none with area): Box2D would leave the body
            // without mass, and such a body never moves.
            md.mass = rb->mass > 0 ? rb->mass : 1.0f;
            md.center.SetZero();
            md.I = 0;
            b->SetMassData(&md);
        } else if (rb->mass > 0) {
            const float f = rb->mass / md.mass;
            const float c2 = b2Dot(md.center, md.center);
            const float ic = md.I - md.mass * c2;
            md.I = std::max(0.0f, ic * f + rb->mass * c2);
            md.mass = rb->mass;
            b->SetMassData(&md);
        }
    }

    static void markSubtree(Rigidbody2D* rb) {
        for (Collider* c : rb->entity().getComponentsInChildren<Collider>(true)) c->needsBuild = true;
    }

    void createBody(Rigidbody2D* rb) {
        Entity& e = rb->entity();
        const Pose2 pose = poseOf(e);
        b2BodyDef d;
        d.type = toB2(rb->bodyType);
        d.position = bv(pose.p);
        d.angle = pose.angle;
        d.gravityScale = rb->gravityScale;
        d.linearDamping = rb->linearDrag;
        d.angularDamping = rb->angularDrag;
        d.fixedRotation = rb->fixedRotation;
        d.enabled = rb->simulated;
        if (rb->hasPendingVelocity) d.linearVelocity = bv(rb->pendingVelocity);
        if (rb->hasPendingAngular) d.angularVelocity = glm::radians(rb->pendingAngular);
        rb->hasPendingVelocity = rb->hasPendingAngular = false;
        d.userData.pointer = reinterpret_cast<std::uintptr_t>(rb);
        rb->body = world.CreateBody(&d);
        rb->applied = appliedOf(*rb);
        notePose(rb, e.position(), pose.angle);
        applyMass(rb);
        markSubtree(rb);
    }

    void destroyBody(Rigidbody2D* rb) {
        if (!rb->body) return;
        rb->pendingVelocity = vv(rb->body->GetLinearVelocity());
        b2Body* b = rb->body;
        rb->body = nullptr;
        world.DestroyBody(b);
        markSubtree(rb);
    }

    void applyBodyState(Rigidbody2D* rb) {
        b2Body* b = rb->body;
        if (!b) return;
        const Rigidbody2D::Applied now = appliedOf(*rb);
        if (now == rb->applied) return;
        const Rigidbody2D::Applied was = rb->applied;
        rb->applied = now;
        if (now.bodyType != was.bodyType) {
            b->SetType(toB2(now.bodyType));
            markSubtree(rb);
        }
        b->SetGravityScale(now.gravityScale);
        b->SetLinearDamping(now.linearDrag);
        b->SetAngularDamping(now.angularDrag);
        if (now.fixedRotation != was.fixedRotation) b->SetFixedRotation(now.fixedRotation);
        applyMass(rb);
        if (now.simulated != was.simulated) {
            b->SetEnabled(now.simulated);
            for (Collider* c : rb->entity().getComponentsInChildren<Collider>(true))
                if (c->ownBody && c->hostRb.get() == rb) c->ownBody->SetEnabled(now.simulated);
        }
    }

    void syncBody(Rigidbody2D* rb) {
        if (!rb->body) return;
        applyBodyState(rb);
        Entity& e = rb->entity();
        const std::uint64_t pv = e.poseVersion();
        if (pv == rb->seenPose) return;
        const Pose2 pose = poseOf(e);
        notePose(rb, e.position(), pose.angle);
        rb->body->SetTransform(bv(pose.p), pose.angle);
        if (rb->body->GetType() != b2_staticBody) rb->body->SetAwake(true);
    }

    static void notePose(Rigidbody2D* rb, const vec3& position, float angle) {
        rb->seenPose = rb->entity().poseVersion();
        rb->seenPosition = position;
        rb->seenAngle = angle;
    }

    void writeBack() {
        for (Rigidbody2D* rb : bodies) {
            b2Body* b = rb->body;
            if (!b || b->GetType() == b2_staticBody || !b->IsEnabled() || !b->IsAwake()) continue;
            Entity& e = rb->entity();
            const std::uint64_t before = e.poseVersion();
            // Untouched since the last sync or write-back: the entity still
            // stands where it was put, so only what the body changed is
            // written (most bodies do not turn, many do not move).
            const bool known = before == rb->seenPose;
            const vec3 cur = known ? rb->seenPosition : e.position();
            const b2Vec2 p = b->GetPosition();
            vec3 now = cur;
            if (p.x != cur.x || p.y != cur.y) {
                now = vec3(p.x, p.y, cur.z);
                e.setPosition(now);
            }
            const float angle = b->GetAngle();
            if (!known || angle != rb->seenAngle) {
                const vec3 r = e.right();
                const float d = std::remainder(angle - std::atan2(r.y, r.x), 2.0f * b2_pi);
                if (std::abs(d) > 1e-6f)
                    e.setRotation(glm::angleAxis(d, vec3(0, 0, 1)) * e.rotation());
            }
            notePose(rb, now, angle);
            rb->movedFrom = known ? before : ~std::uint64_t(0);
            rb->movedTo = rb->seenPose;
        }
    }

    // ---- colliders ----
    void collectParams(Collider* c, std::vector<float>& out) {
        out.clear();
        out.push_back(c->isTrigger ? 1.0f : 0.0f);
        out.push_back(c->offset.x);
        out.push_back(c->offset.y);
        out.push_back(c->friction);
        out.push_back(c->bounciness);
        c->shapeParams(out);
    }
    static void pushAffine(const Affine& m, std::vector<float>& out) {
        out.insert(out.end(), {m.a.x, m.a.y, m.b.x, m.b.y, m.t.x, m.t.y});
    }

    void destroyFixtures(Collider* c) {
        if (c->ownBody) {
            b2Body* b = c->ownBody;
            c->ownBody = nullptr;
            world.DestroyBody(b);
        } else if (c->host) {
            for (b2Fixture* f : c->fixtures) c->host->DestroyFixture(f);
            if (Rigidbody2D* rb = c->hostRb.get()) applyMass(rb);
        }
        c->fixtures.clear();
        c->host = nullptr;
    }

    static Rigidbody2D* findRigidbody(Collider* c) {
        for (Entity* e = &c->entity(); e; e = e->parent())
            if (auto* rb = e->getComponent<Rigidbody2D>())
                if (rb->isActiveAndEnabled() && rb->body) return rb;
        return nullptr;
    }

    void addPolygon(Collider* c, const b2FixtureDef& base, const b2Vec2* p, int n) {
        if (!usablePolygon(p, n)) return;
        b2PolygonShape s;
        s.Set(p, n);
        b2FixtureDef fd = base;
        fd.shape = &s;
        c->fixtures.push_back(c->host->CreateFixture(&fd));
    }

    void buildCollider(Collider* c) {
        destroyFixtures(c);
        c->needsBuild = false;
        Rigidbody2D* rb = findRigidbody(c);
        c->hostRb = rb;
        Entity& e = c->entity();
        const bool dynamicRb = rb && rb->bodyType == BodyType::Dynamic;
        Pose2 hostPose;
        if (rb && (dynamicRb || !c->isTrigger)) {
            c->host = rb->body;
            hostPose = poseOf(rb->entity());
        } else {
            hostPose = poseOf(e);
            b2BodyDef d;
            d.type = c->isTrigger ? b2_dynamicBody : b2_staticBody;  // trigger carrier, or static
            d.position = bv(hostPose.p);
            d.angle = hostPose.angle;
            d.gravityScale = 0;
            d.fixedRotation = true;
            d.enabled = rb ? rb->simulated : true;
            d.allowSleep = !c->isTrigger;  // a sleeping carrier would miss static colliders
            c->ownBody = world.CreateBody(&d);
            c->host = c->ownBody;
        }
        const Affine m = relativeAffine(hostPose, e);
        b2FixtureDef fd;
        fd.friction = c->friction;
        fd.restitution = c->bounciness;
        fd.density = c->host->GetType() == b2_dynamicBody && !c->ownBody ? 1.0f : 0.0f;
        fd.isSensor = c->isTrigger;
        fd.userData.pointer = reinterpret_cast<std::uintptr_t>(c);

        pts.clear();
        if (auto* box = dynamic_cast<BoxCollider2D*>(c)) {
            const vec2 h = box->size * 0.5f;
            for (const vec2& k : {vec2(-h.x, -h.y), vec2(h.x, -h.y), vec2(h.x, h.y), vec2(-h.x, h.y)})
                pts.push_back(bv(m.apply(c->offset + k)));
            addPolygon(c, fd, pts.data(), 4);
        } else if (auto* circle = dynamic_cast<CircleCollider2D*>(c)) {
            const float r = circle->radius * std::max(glm::length(m.a), glm::length(m.b));
            if (r > 1e-4f) {
                b2CircleShape s;
                s.m_p = bv(m.apply(c->offset));
                s.m_radius = r;
                b2FixtureDef f = fd;
                f.shape = &s;
                c->fixtures.push_back(c->host->CreateFixture(&f));
            }
        } else if (auto* poly = dynamic_cast<PolygonCollider2D*>(c)) {
            for (const vec2& p : poly->points) pts.push_back(bv(m.apply(c->offset + p)));
            const int n = static_cast<int>(pts.size());
            if (n <= b2_maxPolygonVertices) {
                addPolygon(c, fd, pts.data(), n);
            } else {
                // A fan of convex pieces sharing the first point.
                b2Vec2 piece[b2_maxPolygonVertices];
                for (int start = 1; start < n - 1; start += b2_maxPolygonVertices - 2) {
                    int k = 0;
                    piece[k++] = pts[0];
                    for (int i = start; i < n && k < b2_maxPolygonVertices; ++i) piece[k++] = pts[i];
                    addPolygon(c, fd, piece, k);
                }
            }
        } else if (auto* edge = dynamic_cast<EdgeCollider2D*>(c)) {
            for (const vec2& p : edge->points) pts.push_back(bv(m.apply(c->offset + p)));
            for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
                if (b2Distance(pts[i], pts[i + 1]) <= b2_linearSlop) continue;
                b2EdgeShape s;
                s.SetTwoSided(pts[i], pts[i + 1]);
                b2FixtureDef f = fd;
                f.shape = &s;
                c->fixtures.push_back(c->host->CreateFixture(&f));
            }
        }
        collectParams(c, c->builtParams);
        pushAffine(m, c->builtParams);
        c->seenPose = e.poseVersion();
        if (dynamicRb) applyMass(rb);
    }

    void syncCollider(Collider* c) {
        if (c->needsBuild || (c->hostRb.raw() && !c->hostRb)) {
            buildCollider(c);
            return;
        }
        Entity& e = c->entity();
        const std::uint64_t pv = e.poseVersion();
        bool moved = pv != c->seenPose;
        if (moved && !c->ownBody) {
            // Carried rigidly by its own entity's body in the last
            // write-back, and touched by nothing since: the shape, held in
            // the body's space, is unchanged.
            const Rigidbody2D* rb = c->hostRb.get();
            if (rb && &rb->entity() == &e && c->seenPose == rb->movedFrom && pv == rb->movedTo) {
                c->seenPose = pv;
                moved = false;
            }
        }
        collectParams(c, scratch);
        Pose2 pose{};
        if (moved) {
            Rigidbody2D* rb = c->ownBody ? nullptr : c->hostRb.get();
            pose = poseOf(e);
            pushAffine(relativeAffine(rb ? poseOf(rb->entity()) : pose, e), scratch);
        } else if (c->builtParams.size() >= 6) {
            scratch.insert(scratch.end(), c->builtParams.end() - 6, c->builtParams.end());
        }
        if (!nearlyEqual(scratch, c->builtParams)) {
            buildCollider(c);
            return;
        }
        if (!moved) return;
        c->seenPose = pv;
        if (c->ownBody) {
            // A static collider that moves becomes kinematic, so it wakes
            // what it reaches.
            if (c->ownBody->GetType() == b2_staticBody) c->ownBody->SetType(b2_kinematicBody);
            c->ownBody->SetTransform(bv(pose.p), pose.angle);
            c->ownBody->SetAwake(true);
        }
    }

    void carrierVelocities() {
        // Triggers under a kinematic body move with it during the step.
        for (Collider* c : colliders) {
            if (!c->ownBody || !c->hostRb.raw()) continue;
            Rigidbody2D* rb = c->hostRb.get();
            if (rb && rb->body && rb->body->GetType() == b2_kinematicBody)
                c->ownBody->SetLinearVelocity(rb->body->GetLinearVelocity());
        }
    }

    // ---- joints ----
    void destroyJoint(DistanceJoint2D* j) {
        if (j->joint) world.DestroyJoint(j->joint);
        j->joint = nullptr;
        j->builtA = j->builtB = nullptr;
    }

    void syncJoint(DistanceJoint2D* j) {
        Rigidbody2D* a = j->getComponent<Rigidbody2D>();
        if (a && (!a->isActiveAndEnabled() || !a->body)) a = nullptr;
        Rigidbody2D* b = j->connectedBody.get();
        if (b && (!b->isActiveAndEnabled() || !b->body)) b = nullptr;
        if (j->joint && (a != j->builtA || b != j->builtB)) destroyJoint(j);
        if (!a || a == b) return;
        if (!j->joint) {
            const vec2 wa(j->entity().transformPoint(vec3(j->anchor, 0)));
            const vec2 wb = b ? vec2(b->entity().transformPoint(vec3(j->connectedAnchor, 0))) : j->connectedAnchor;
            b2Body* bodyB = b ? b->body : ground;
            if (j->autoConfigureDistance) j->distance = glm::distance(wa, wb);
            const float len = std::max(j->distance, b2_linearSlop);
            b2DistanceJointDef d;
            d.bodyA = a->body;
            d.bodyB = bodyB;
            d.localAnchorA = a->body->GetLocalPoint(bv(wa));
            d.localAnchorB = bodyB->GetLocalPoint(bv(wb));
            d.length = d.minLength = d.maxLength = len;
            d.collideConnected = false;
            d.userData.pointer = reinterpret_cast<std::uintptr_t>(j);
            j->joint = world.CreateJoint(&d);
            j->builtA = a;
            j->builtB = b;
            j->builtDistance = j->distance;
        } else if (j->distance != j->builtDistance) {
            auto* dj = static_cast<b2DistanceJoint*>(j->joint);
            const float len = std::max(j->distance, b2_linearSlop);
            dj->SetMaxLength(std::max(len, dj->GetMaxLength()));
            dj->SetMinLength(len);
            dj->SetLength(len);
            dj->SetMaxLength(len);
            j->builtDistance = j->distance;
            a->body->SetAwake(true);
        }
    }

    // ---- contacts after the step ----
    void pushEvent(Kind k, const Pair& p, std::uint32_t idx) {
        events.push_back(Event{k, p.a, p.b, idx, p.gen, p.point, p.normal, p.relVel});
    }

    void collectEvents() {
        for (std::uint32_t idx : dirty) {
            Pair& p = pairs[idx];
            p.dirty = false;
            if (!p.live) continue;
            if (p.count > 0 && !p.reported) {
                p.reported = true;
                p.enterTick = tick;
                pushEvent(p.trigger ? Kind::Enter : Kind::Collide, p, idx);
            } else if (p.count <= 0) {
                if (p.reported && p.trigger) pushEvent(Kind::Exit, p, idx);
                freePair(idx);
            }
        }
        dirty.clear();
        for (std::uint32_t idx = 0; idx < pairs.size(); ++idx) {
            const Pair& p = pairs[idx];
            if (p.live && p.trigger && p.reported && p.count > 0 && p.enterTick != tick)
                pushEvent(Kind::Stay, p, idx);
        }
    }

    // Contacts that ended outside the step (a collider disabled, destroyed,
    // a body no longer simulated) end at once.
    void flushEnded() {
        if (inStep) return;
        std::size_t keep = 0;
        for (std::size_t i = 0; i < dirty.size(); ++i) {
            const std::uint32_t idx = dirty[i];
            Pair& p = pairs[idx];
            if (!p.live) {
                p.dirty = false;
                continue;
            }
            if (p.count > 0) {
                dirty[keep++] = idx;
                continue;
            }
            p.dirty = false;
            if (p.reported && p.trigger && !unloading) pushEvent(Kind::Exit, p, idx);
            freePair(idx);
        }
        dirty.resize(keep);
        deliver();
    }

    void deliver() {
        if (delivering) return;
        delivering = true;
        for (std::size_t i = 0; i < events.size(); ++i) {
            Event ev = std::move(events[i]);
            deliverOne(ev);
        }
        events.clear();
        delivering = false;
    }

    void deliverOne(const Event& ev) {
        if (unloading) return;
        Collider* a = ev.a.get();
        Collider* b = ev.b.get();
        if (!a || !b) return;
        if (ev.kind == Kind::Stay) {
            const Pair& p = pairs[ev.pair];
            if (!p.live || p.gen != ev.gen || p.count <= 0) return;
        }
        sendSide(ev, *a, *b, false);
        if (ev.a && ev.b) sendSide(ev, *b, *a, true);
    }

    void sendSide(const Event& ev, Collider& self, Collider& other, bool isB) {
        Collision col;
        if (ev.kind == Kind::Collide) {
            col.collider = &other;
            col.entity = &other.entity();
            col.point = ev.point;
            // Out of the other collider, towards this one.
            col.normal = isB ? ev.normal : -ev.normal;
            col.relativeVelocity = isB ? -ev.relVel : ev.relVel;
        }
        Entity* targets[2] = {&self.entity(), nullptr};
        if (Rigidbody2D* rb = self.hostRb.get())
            if (&rb->entity() != targets[0]) targets[1] = &rb->entity();
        for (Entity* raw : targets) {
            if (!raw) continue;
            Ref<Entity> e(raw);
            if (!raw->activeInHierarchy()) continue;
            // A side being destroyed hears no exit; otherwise destruction
            // waits for the end of the frame and the calls still go.
            if (ev.kind == Kind::Exit && raw->pendingDestroy()) continue;
            for (std::size_t i = 0; e && i < raw->components().size(); ++i) {
                Component* c = raw->components()[i].get();
                if (!c->isActiveAndEnabled()) continue;
                if (!ev.a || !ev.b) return;
                switch (ev.kind) {
                    case Kind::Enter:
                        engine.runCallback(c, "OnTriggerEnter", [c, &other] { c->OnTriggerEnter(other); });
                        break;
                    case Kind::Stay:
                        engine.runCallback(c, "OnTriggerStay", [c, &other] { c->OnTriggerStay(other); });
                        break;
                    case Kind::Exit:
                        engine.runCallback(c, "OnTriggerExit", [c, &other] { c->OnTriggerExit(other); });
                        break;
                    case Kind::Collide:
                        engine.runCallback(c, "OnCollisionEnter", [c, &col] { c->OnCollisionEnter(col); });
                        break;
                }
            }
        }
    }
};

// ---------------------------------------------------------------- Physics

Physics::Physics(Engine& engine) : impl_(new Impl(engine)) {}

Physics::~Physics() {
    // Components still holding bodies (none after a normal teardown) lose them.
    for (Rigidbody2D* rb : impl_->bodies) {
        rb->body = nullptr;
        rb->listIndex = -1;
        rb->physics = nullptr;
    }
    for (Collider* c : impl_->colliders) {
        c->fixtures.clear();
        c->host = c->ownBody = nullptr;
        c->listIndex = -1;
        c->physics = nullptr;
    }
    for (DistanceJoint2D* j : impl_->joints) {
        j->joint = nullptr;
        j->listIndex = -1;
        j->physics = nullptr;
    }
    delete impl_;
}

b2World& Physics::world() { return impl_->world; }

vec2 Physics::gravity() const { return vv(impl_->world.GetGravity()); }

void Physics::setGravity(const vec2& g) {
    impl_->world.SetGravity(bv(g));
    for (b2Body* b = impl_->world.GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

void Physics::ignoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        impl_->engine.log.error("ignoreLayerCollision: layers must be 0 to 31, got " + std::to_string(a) + " and " +
                                std::to_string(b));
        return;
    }
    const std::uint32_t ba = 1u << a, bb = 1u << b;
    if (ignore) {
        impl_->ignore[a] |= bb;
        impl_->ignore[b] |= ba;
    } else {
        impl_->ignore[a] &= ~bb;
        impl_->ignore[b] &= ~ba;
    }
    impl_->refilterAll();
}

bool Physics::getIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return ((impl_->ignore[a] >> b) & 1u) != 0;
}

void Physics::resetLayerCollisions() {
    std::fill(std::begin(impl_->ignore), std::end(impl_->ignore), 0u);
    impl_->refilterAll();
}

void Physics::fixedStep(Engine&, float dt) {
    Impl& m = *impl_;
    ++m.tick;
    m.unloading = false;
    m.inStep = true;
    for (std::size_t i = 0; i < m.bodies.size(); ++i) m.syncBody(m.bodies[i]);
    for (std::size_t i = 0; i < m.colliders.size(); ++i) m.syncCollider(m.colliders[i]);
    for (std::size_t i = 0; i < m.joints.size(); ++i) m.syncJoint(m.joints[i]);
    m.carrierVelocities();
    m.world.Step(dt, 8, 3);
    m.writeBack();
    m.inStep = false;
    m.collectEvents();
    m.deliver();
}

void Physics::sceneUnloading(Engine&) {
    impl_->unloading = true;
    impl_->events.clear();
}

void Physics::beginFrame(Engine&) { impl_->unloading = false; }

void Physics::endFrame(Engine&) { impl_->unloading = false; }

void Physics::dumpEntity(const Entity& e, json& j) const {
    if (auto* rb = e.getComponent<Rigidbody2D>()) {
        const vec2 v = rb->velocity();
        j["velocity"] = json::array({v.x, v.y});
    }
}

std::size_t Physics::contactCount() const {
    std::size_t n = 0;
    for (const auto& p : impl_->pairs)
        if (p.live && p.count > 0) ++n;
    return n;
}

void Physics::addBody(Rigidbody2D* rb) {
    if (rb->listIndex >= 0) return;
    rb->physics = this;
    Impl::listAdd(impl_->bodies, rb);
    impl_->createBody(rb);
}

void Physics::removeBody(Rigidbody2D* rb) {
    if (rb->listIndex < 0 && !rb->body) return;
    Impl::listRemove(impl_->bodies, rb);
    impl_->destroyBody(rb);
    impl_->flushEnded();
}

void Physics::applyBodyState(Rigidbody2D* rb) {
    impl_->applyBodyState(rb);
    impl_->flushEnded();
}

void Physics::addCollider(Collider* c) {
    if (c->listIndex >= 0) return;
    c->physics = this;
    c->physicsId = impl_->nextId++;
    c->needsBuild = true;
    Impl::listAdd(impl_->colliders, c);
}

void Physics::removeCollider(Collider* c) {
    if (c->listIndex < 0 && !c->host && !c->ownBody) return;
    Impl::listRemove(impl_->colliders, c);
    impl_->destroyFixtures(c);
    c->needsBuild = true;
    impl_->flushEnded();  // the body's entity still hears the exits
    c->hostRb.reset();
}

void Physics::addJoint(DistanceJoint2D* j) {
    if (j->listIndex >= 0) return;
    j->physics = this;
    Impl::listAdd(impl_->joints, j);
}

void Physics::removeJoint(DistanceJoint2D* j) {
    Impl::listRemove(impl_->joints, j);
    impl_->destroyJoint(j);
}

}  // namespace vl
