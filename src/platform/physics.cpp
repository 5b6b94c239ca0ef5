// The physics subsystem: Box2D world, body and collider bookkeeping, the
// contact pairs and their delivery. The rules are stated in physics.hpp,
// how they are kept in docs/physics.md.
#include "platform/physics.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include "platform/pair_table.hpp"
#include "platform/std_compat.hpp"
#include "platform/trigger_broadphase.hpp"

namespace vl {

VL_SUBSYSTEM(Physics)

// A trigger's shape, kept out of Box2D: the pieces in its host's space
// (the dynamic body it rides on, or its own entity) and, without such a
// body, where that space stands.
// It and its pieces live in recycled blocks: a shot's trigger made in play
// costs the heap nothing.
struct TriggerShape {
    template <class S>
    using Pieces = std::vector<S, PoolAllocator<S>>;
    Pieces<b2CircleShape> circles;
    Pieces<b2PolygonShape> polygons;
    Pieces<b2EdgeShape> edges;
    b2Transform xf;
    // Without a dynamic body: whether the Rigidbody2D it belongs to (if
    // any) was simulated when the shape was made or last switched.
    bool enabled = true;
    // A trigger on a root entity: the entity's rotation and scale when `xf`
    // was last worked out in full (a move that keeps them moves only xf.p).
    bool root = false;
    quat rotation{1, 0, 0, 0};
    vec3 scale{1, 1, 1};
    void notePose(const Entity& e) {
        root = e.parent() == nullptr;
        rotation = e.localRotation();
        scale = e.localScale();
    }
    bool empty() const { return circles.empty() && polygons.empty() && edges.empty(); }
    void clear() {
        circles.clear();
        polygons.clear();
        edges.clear();
    }
    static void* operator new(std::size_t bytes) { return pool::take(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept { pool::give(p, bytes); }
};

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
        case BodyType::Kinematic:
            return b2_kinematicBody;
        case BodyType::Static:
            return b2_staticBody;
        default:
            return b2_dynamicBody;
    }
}

// Asks for the cache line at `p` ahead of a write to it.
inline void prefetchWrite(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p, 1);
#else
    (void)p;
#endif
}

// Asks for the cache line at `p` ahead of a read.
inline void prefetchRead(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p, 0);
#else
    (void)p;
#endif
}

// Asks for an object's liveness token ahead of a Ref made or checked from
// it: the token and its counts sit together in one small block of their own.
inline void prefetchToken(const Object* o) {
    const auto at = reinterpret_cast<std::uintptr_t>(o->liveToken().get());
    prefetchWrite(reinterpret_cast<const void*>(at - sizeof(long)));
    prefetchWrite(reinterpret_cast<const void*>(at));
}

Collider* colliderOf(b2Fixture* f) { return reinterpret_cast<Collider*>(f->GetUserData().pointer); }

bool nearlyEqual(const float* x, const float* y, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (std::abs(x[i] - y[i]) > 1e-5f * std::max(1.0f, std::abs(x[i]))) return false;
    return true;
}
bool nearlyEqual(const ShapeParams& x, const ShapeParams& y) {
    return x.size() == y.size() && nearlyEqual(x.data(), y.data(), x.size());
}

constexpr float kMaxMass = 1e6f;
constexpr float kMaxGravityScale = 1e3f;
constexpr float kMaxDrag = 1e6f;

bool inWorld(float x) { return std::abs(x) <= Physics::kWorldLimit; }  // false for NaN too
bool inWorld(const b2Vec2& v) { return inWorld(v.x) && inWorld(v.y); }
bool inWorld(const Pose2& p) { return inWorld(p.p.x) && inWorld(p.p.y) && std::isfinite(p.angle); }

std::string num(float v) {
    std::ostringstream o;
    o << v;
    return o.str();
}

// Why b2PolygonShape::Set would refuse these points (it asserts), or "".
// It merges points closer than half its linear slop, wraps the rest in a
// convex hull that must keep three corners with edges of some length, and
// needs an area; the area is asked with a margin, so a polygon on the edge
// of what float rounding lets through is refused rather than left to luck.
//
// Fine: Box2D takes it. Empty: squashed flat exactly (scaled to 0 one way,
// a size of 0: a grow animation's first frame), no shape and no problem.
// Thin: merged away by welding, refused at load, quietly shapeless when an
// animation passes through it. Bad: anything else Box2D would choke on.
enum class ShapeKind { Fine, Empty, Thin, Bad };

// A shape squashed flat exactly (scaled to 0 one way, a size of 0: a grow
// animation's first frame) is not a problem: it has no shape, and
// `collapsed` says so.
bool flat(const b2Vec2* v, int count) {
    int j = 1;
    while (j < count && v[j].x == v[0].x && v[j].y == v[0].y) ++j;
    if (j == count) return true;
    const double dx = double(v[j].x) - v[0].x, dy = double(v[j].y) - v[0].y;
    for (int i = j + 1; i < count; ++i)
        if (dx * (double(v[i].y) - v[0].y) - dy * (double(v[i].x) - v[0].x) != 0.0) return false;
    return true;
}

std::string polygonProblem(const b2Vec2* v, int count, ShapeKind* kind = nullptr) {
    ShapeKind scratch;
    ShapeKind& k = kind ? *kind : scratch;
    k = ShapeKind::Bad;
    if (count < 3) return "a polygon needs at least three points";
    if (count > b2_maxPolygonVertices) return "a convex piece has more than 8 points";
    for (int i = 0; i < count; ++i)
        if (!inWorld(v[i]))
            return "a corner lies outside the world (more than " + num(Physics::kWorldLimit) +
                   " out)";
    if (flat(v, count)) {
        k = ShapeKind::Empty;
        return {};
    }
    b2Vec2 ps[b2_maxPolygonVertices];
    int n = 0;
    const float weld = 0.5f * b2_linearSlop;
    for (int i = 0; i < count; ++i) {
        bool unique = true;
        for (int j = 0; j < n && unique; ++j)
            if (b2DistanceSquared(v[i], ps[j]) < weld * weld) unique = false;
        if (unique) ps[n++] = v[i];
    }
    // Written only when it is the answer (a collider is judged at every build).
    const auto thin = [&] {
        return "too thin: corners closer than " + num(weld) +
               " merge and leave no area (at least " + num(b2_linearSlop) + " across is needed)";
    };
    if (n < 3) {
        k = ShapeKind::Thin;
        return thin();
    }
    int i0 = 0;
    float x0 = ps[0].x;
    for (int i = 1; i < n; ++i)
        if (ps[i].x > x0 || (ps[i].x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = ps[i].x;
        }
    int hull[b2_maxPolygonVertices];
    int m = 0;
    for (int ih = i0;;) {
        if (m >= b2_maxPolygonVertices) {
            k = ShapeKind::Thin;
            return thin();
        }
        hull[m] = ih;
        int ie = 0;
        for (int j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]], w = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, w);
            if (c < 0.0f || (c == 0.0f && w.LengthSquared() > r.LengthSquared())) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (m < 3) {
        k = ShapeKind::Thin;
        return thin();
    }
    double lox = ps[hull[0]].x, hix = lox, loy = ps[hull[0]].y, hiy = loy, area2 = 0;
    for (int i = 0; i < m; ++i) {
        const b2Vec2 a = ps[hull[i]], b = ps[hull[(i + 1) % m]];
        if ((b - a).LengthSquared() <= b2_epsilon * b2_epsilon) {
            k = ShapeKind::Thin;
            return thin();
        }
        lox = std::min(lox, double(a.x));
        hix = std::max(hix, double(a.x));
        loy = std::min(loy, double(a.y));
        hiy = std::max(hiy, double(a.y));
        const b2Vec2 s = ps[hull[0]];
        area2 +=
            (double(a.x) - s.x) * (double(b.y) - s.y) - (double(a.y) - s.y) * (double(b.x) - s.x);
    }
    const double extent = std::max(hix - lox, hiy - loy);
    if (extent > Physics::kMaxShapeSize)
        return "bigger than " + num(Physics::kMaxShapeSize) + " across";
    if (!(0.5 * area2 > 4.0 * b2_epsilon + 1e-6 * extent * extent)) {
        k = ShapeKind::Thin;
        return thin();
    }
    k = ShapeKind::Fine;
    return {};
}

// Whether b2Body::ResetMassData leaves a dynamic body that may rotate a
// positive rotational inertia (it asserts otherwise): a small shape far
// from its body's origin loses its own inertia to float rounding once the
// offset is taken back out. The sums follow Box2D's own; `extra` fixtures
// count as density 1, `skip` ones not at all.
bool inertiaOk(b2Body* b, const std::vector<b2Fixture*>& extra, const std::vector<b2Fixture*>& skip,
               bool asRotatingDynamic = false) {
    if (!asRotatingDynamic && (b->GetType() != b2_dynamicBody || b->IsFixedRotation())) return true;
    float mass = 0, inertia = 0;
    b2Vec2 center(0, 0);
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
        if (std::find(skip.begin(), skip.end(), f) != skip.end()) continue;
        const float density =
            std::find(extra.begin(), extra.end(), f) != extra.end() ? 1.0f : f->GetDensity();
        if (density == 0.0f) continue;
        b2MassData md;
        f->GetShape()->ComputeMass(&md, density);
        mass += md.mass;
        center += md.mass * md.center;
        inertia += md.I;
    }
    if (!std::isfinite(mass) || !std::isfinite(inertia) || !std::isfinite(center.x) ||
        !std::isfinite(center.y))
        return false;
    if (mass > 0.0f) center *= 1.0f / mass;
    if (!(inertia > 0.0f)) return true;  // Box2D leaves such a body without inertia
    return inertia - mass * b2Dot(center, center) > 1e-5f * inertia;
}

bool finite(float v) { return std::isfinite(v); }

// Why Box2D would refuse this collider's shape in the space `m` maps its
// entity's space into (its host body's, or the world's), or "". The same
// pieces buildCollider makes.
std::string shapeProblem(const Collider& c, const Affine& m, ShapeKind* kind = nullptr) {
    ShapeKind scratch;
    ShapeKind& k = kind ? *kind : scratch;
    k = ShapeKind::Bad;
    if (!finite(c.friction) || c.friction < 0)
        return "friction must be 0 or more, got " + num(c.friction);
    if (!finite(c.bounciness) || c.bounciness < 0)
        return "bounciness must be 0 or more, got " + num(c.bounciness);
    if (!finite(c.offset.x) || !finite(c.offset.y)) return "offset must be finite";
    for (const vec2& v : {m.a, m.b, m.t})
        if (!inWorld(v.x) || !inWorld(v.y))
            return "lies outside the world (more than " + num(Physics::kWorldLimit) +
                   " out, or scaled past it)";
    b2Vec2 pts[b2_maxPolygonVertices];
    if (auto* box = dynamic_cast<const BoxCollider2D*>(&c)) {
        if (!finite(box->size.x) || !finite(box->size.y)) return "size must be finite";
        const vec2 h = box->size * 0.5f;
        int n = 0;
        for (const vec2& q : {vec2(-h.x, -h.y), vec2(h.x, -h.y), vec2(h.x, h.y), vec2(-h.x, h.y)})
            pts[n++] = bv(m.apply(c.offset + q));
        const std::string p = polygonProblem(pts, 4, &k);
        return p.empty() ? p : "box: " + p;
    }
    if (auto* circle = dynamic_cast<const CircleCollider2D*>(&c)) {
        if (!finite(circle->radius)) return "radius must be finite";
        const float r = circle->radius * std::max(glm::length(m.a), glm::length(m.b));
        if (!(2 * r <= Physics::kMaxShapeSize))
            return "circle: bigger than " + num(Physics::kMaxShapeSize) + " across";
        if (!inWorld(bv(m.apply(c.offset)))) return "circle lies outside the world";
        k = r > 1e-4f ? ShapeKind::Fine : ShapeKind::Empty;
        return {};
    }
    auto allInWorld = [&m, &c](const std::vector<vec2>& points) {
        for (const vec2& p : points)
            if (!inWorld(bv(m.apply(c.offset + p)))) return false;
        return true;
    };
    if (auto* poly = dynamic_cast<const PolygonCollider2D*>(&c)) {
        if (!allInWorld(poly->points)) return "a point lies outside the world";
        const int n = static_cast<int>(poly->points.size());
        if (n < 3) {
            k = ShapeKind::Empty;  // fewer than three points make no shape
            return {};
        }
        auto at = [&](int i) {
            return bv(m.apply(c.offset + poly->points[static_cast<std::size_t>(i)]));
        };
        if (n <= b2_maxPolygonVertices) {
            for (int i = 0; i < n; ++i) pts[i] = at(i);
            const std::string p = polygonProblem(pts, n, &k);
            return p.empty() ? p : "polygon: " + p;
        }
        for (int start = 1; start < n - 1; start += b2_maxPolygonVertices - 2) {
            int cnt = 0;
            pts[cnt++] = at(0);
            for (int i = start; i < n && cnt < b2_maxPolygonVertices; ++i) pts[cnt++] = at(i);
            const std::string p = polygonProblem(pts, cnt, &k);
            if (!p.empty()) return "polygon (points 0 and " + std::to_string(start) + " on): " + p;
        }
        k = ShapeKind::Fine;  // pieces flat on their own are skipped
        return {};
    }
    if (auto* edge = dynamic_cast<const EdgeCollider2D*>(&c)) {
        if (!allInWorld(edge->points)) return "a point lies outside the world";
    }
    k = ShapeKind::Fine;
    return {};
}

}  // namespace

std::string Collider::problem() const {
    const glm::mat4 w = entity().localToWorld();
    return shapeProblem(*this, Affine{vec2(w[0]), vec2(w[1]), vec2(w[3])});
}

std::string Rigidbody2D::problem() const {
    if (!finite(gravityScale) || std::abs(gravityScale) > kMaxGravityScale)
        return "gravityScale must be within " + num(kMaxGravityScale) + " either way, got " +
               num(gravityScale);
    if (!finite(linearDrag) || linearDrag < 0 || linearDrag > kMaxDrag)
        return "linearDrag must be from 0 to " + num(kMaxDrag) + ", got " + num(linearDrag);
    if (!finite(angularDrag) || angularDrag < 0 || angularDrag > kMaxDrag)
        return "angularDrag must be from 0 to " + num(kMaxDrag) + ", got " + num(angularDrag);
    if (!finite(mass) || mass < 0 || mass > kMaxMass)
        return "mass must be from 0 to " + num(kMaxMass) + ", got " + num(mass);
    const vec3 p = entity().position();
    if (!inWorld(p.x) || !inWorld(p.y))
        return "lies outside the world (more than " + num(Physics::kWorldLimit) + " out)";
    return {};
}

std::string DistanceJoint2D::problem() const {
    if (!finite(distance) || std::abs(distance) > Physics::kWorldLimit)
        return "distance must be finite";
    for (const vec2& v : {anchor, connectedAnchor})
        if (!inWorld(v.x) || !inWorld(v.y)) return "anchors must lie inside the world";
    return {};
}

struct Physics::Impl : b2ContactListener, b2ContactFilter, b2DestructionListener {
    static Rigidbody2D::Applied appliedOf(const Rigidbody2D& rb) {
        return {rb.bodyType, rb.gravityScale,  rb.linearDrag, rb.angularDrag,
                rb.mass,     rb.fixedRotation, rb.simulated};
    }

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

    // A pair of touching colliders; `a` has the lower id. Solid pairs count
    // Box2D's touching fixture pairs; trigger pairs are found by
    // findTriggerContacts and count 1 while touching.
    //
    // A pair lives in two arrays under one slot: `pairs` holds what the
    // trigger search reads and writes for every touching pair every tick,
    // 8 bytes a pair, so that thousands of pairs are scanned and updated
    // in cache; `pairSides` holds the rest, read only when a pair begins,
    // ends or is reported, one cache line a pair; `pairContacts` holds where
    // a solid pair began touching, read only for its OnCollisionEnter.
    static constexpr std::uint32_t kNone = ~0u;
    struct Pair {
        std::int32_t count = 0;
        // Trigger pairs: found touching by this tick's search (the search's
        // pass over the pairs reads it and clears it).
        bool found : 1 = false;
        bool trigger : 1 = false;
        bool reported : 1 = false;  // enter queued; exit is owed
        bool live : 1 = false;
        bool linked : 1 = false;  // trigger pairs: in both colliders' lists
        // Trigger pairs: someone on either side heard stays when it was last
        // found (worked out only for colliders that already had pairs).
        bool ears : 1 = false;
        bool dirty : 1 = false;  // listed in `dirty`
        // Its enter was queued this tick (cleared by the next tick's search).
        bool enteredNow : 1 = false;
    };
    static_assert(sizeof(Pair) <= 8);
    struct alignas(64) PairSides {
        Ref<Collider> a, b;
        std::uint64_t key = 0;
        std::uint32_t gen = 0;
    };
    static_assert(sizeof(PairSides) == 64);
    struct PairContact {
        vec2 point{0}, normal{0}, relVel{0};  // from a: normal a -> b, velocity of a minus b
    };
    // Each collider's trigger pairs form a list through the pairs, so a
    // collider that goes ends its pairs without a search. A link names a
    // slot and the side the collider is on in it (slot * 2 + side, side 0
    // for `a`), so walking or mending a list reads these links only.
    struct PairLinks {
        std::uint32_t next[2] = {kNone, kNone}, prev[2] = {kNone, kNone};  // per side
    };
    std::vector<Pair> pairs;
    std::vector<PairSides> pairSides;
    std::vector<PairLinks> pairLinks;
    std::vector<PairContact> pairContacts;
    std::vector<std::uint32_t> freePairs;
    PairTable pairIndex;
    std::vector<std::uint32_t> dirty;

    // Trigger shapes, reused as colliders come and go.
    std::vector<std::unique_ptr<TriggerShape>, PoolAllocator<std::unique_ptr<TriggerShape>>>
        triggerStore;
    std::vector<TriggerShape*, PoolAllocator<TriggerShape*>> freeTriggers;
    // One box per trigger piece or solid fixture, for findTriggerContacts,
    // in two arrays under one index: `hot` holds what every candidate pair
    // reads (32 bytes, two to a cache line, so thousands of them stay in
    // cache while the pairs are tested), `items` the rest.
    struct Item {
        Collider* collider;
        const b2Shape* shape;
        const b2Body* body;  // null for a trigger without a dynamic body
        b2Transform xf;
    };
    struct HotItem {
        b2Vec2 center;      // a circle's centre in the world
        float radius;       // a circle's radius; below 0 for the other shapes
        std::uint32_t id;   // the collider's physicsId (one per collider)
        const void* group;  // colliders of one body or entity never touch
        std::uint8_t layer;
        bool active;  // Box2D would update its contacts (awake, not static)
        bool ears;    // see earsFor
        bool joints;  // on a body with joints (see jointed)
    };
    static_assert(sizeof(HotItem) <= 32);
    std::vector<Item> items;
    std::vector<HotItem> hot;
    // The touching pairs the search found this tick, in the order found.
    struct Touch {
        std::uint64_t key;
        std::uint32_t x, y;  // items
        std::uint32_t slot;  // in `pairs`, or PairTable::kMissing
        bool ears;           // either item's
    };
    std::vector<Touch> touches;
    // Some collider in this tick's search would not have its contacts
    // brought up to date (asleep, or static).
    bool anyAsleep = false;
    TriggerBroadphase broadphase;
    // Trigger pairs touching since before this tick, in slot order (the
    // stays of the tick, where someone hears them).
    std::vector<std::uint32_t> stayList;
    // Box2D looks for new contacts at the start of a step only when told
    // to; the engine tells it whenever a trigger moved or was made as the
    // trigger bodies it once kept did, so solid contacts begin as before.
    bool newContacts = false;
    // A layer rule lifted since the last step: with nothing else moved,
    // the pairs it allows begin one step late (Box2D's own rhythm).
    bool layersChanged = false;
    std::uint32_t ignoreAtStep[32] = {};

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
    ShapeParams scratch;
    std::vector<b2Vec2> pts;

    // Room at a switch for `room` more colliders and bodies than the scene
    // holds, and for as many touching pairs, search boxes and events, so
    // the first burst of shots that big grows nothing in play.
    void reserveForPlay(std::size_t room) {
        const std::size_t n = colliders.size() + room;
        colliders.reserve(n);
        bodies.reserve(bodies.size() + room);
        const std::size_t p = pairs.size() + room;
        pairs.reserve(p);
        pairSides.reserve(p);
        pairLinks.reserve(p);
        pairContacts.reserve(p);
        freePairs.reserve(p);
        pairIndex.reserve(p);
        dirty.reserve(p);
        stayList.reserve(p);
        touches.reserve(touches.size() + room);
        events.reserve(events.size() + room);
        items.reserve(n);
        hot.reserve(n);
        broadphase.reserve(n);
    }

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
    static std::uint64_t keyOf(std::uint32_t x, std::uint32_t y) {
        return (std::uint64_t(std::min(x, y)) << 32) | std::max(x, y);
    }
    static std::uint64_t keyOf(Collider* x, Collider* y) {
        return keyOf(x->physicsId, y->physicsId);
    }
    std::uint32_t pairOf(Collider* x, Collider* y) {
        const std::uint64_t key = keyOf(x, y);
        if (const std::uint32_t found = pairIndex.find(key); found != PairTable::kMissing)
            return found;
        return newPair(x, y, key);
    }
    // Makes the pair of `x` and `y`, not yet in the table.
    std::uint32_t newPair(Collider* x, Collider* y, std::uint64_t key) {
        std::uint32_t idx;
        if (!freePairs.empty()) {
            idx = freePairs.back();
            freePairs.pop_back();
        } else {
            idx = static_cast<std::uint32_t>(pairs.size());
            pairs.emplace_back();
            pairSides.emplace_back();
            pairLinks.emplace_back();
            pairContacts.emplace_back();
        }
        Pair& p = pairs[idx];
        PairSides& s = pairSides[idx];
        if (x->physicsId > y->physicsId) std::swap(x, y);
        s.a = x;
        s.b = y;
        s.key = key;
        p.dirty = false;
        p.count = 0;
        p.reported = false;
        p.live = true;
        p.linked = false;
        p.trigger = false;
        p.ears = false;
        p.enteredNow = false;
        p.found = false;
        pairIndex.insert(key, idx);
        return idx;
    }
    // Trigger pairs are kept in a list per collider (see PairLinks).
    void link(std::uint32_t idx) {
        Pair& p = pairs[idx];
        if (p.linked) return;
        p.linked = true;
        const PairSides& s = pairSides[idx];
        PairLinks& l = pairLinks[idx];
        for (std::uint32_t side = 0; side < 2; ++side) {
            Collider* c = side == 0 ? s.a.raw() : s.b.raw();
            const std::uint32_t head = c->triggerPairs;
            l.prev[side] = kNone;
            l.next[side] = head;
            if (head != kNone) pairLinks[head >> 1].prev[head & 1] = idx * 2 + side;
            c->triggerPairs = idx * 2 + side;
        }
    }
    void unlink(std::uint32_t idx) {
        Pair& p = pairs[idx];
        if (!p.linked) return;
        p.linked = false;
        const PairLinks& l = pairLinks[idx];
        for (std::uint32_t side = 0; side < 2; ++side) {
            const std::uint32_t prev = l.prev[side], next = l.next[side];
            if (prev != kNone) {
                pairLinks[prev >> 1].next[prev & 1] = next;
            } else {
                const PairSides& s = pairSides[idx];
                (side == 0 ? s.a.raw() : s.b.raw())->triggerPairs = next;
            }
            if (next != kNone) pairLinks[next >> 1].prev[next & 1] = prev;
        }
    }
    // Ends every trigger pair of `c` (exits follow at the next flush).
    void endTriggerPairs(Collider* c) {
        while (c->triggerPairs != kNone) {
            const std::uint32_t idx = c->triggerPairs >> 1;
            unlink(idx);
            if (pairs[idx].count > 0) {
                pairs[idx].count = 0;
                markDirty(idx);
            }
        }
    }
    void endBodyTriggerPairs(b2Body* b) {
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            if (Collider* c = colliderOf(f)) endTriggerPairs(c);
    }
    void markDirty(std::uint32_t idx) {
        Pair& p = pairs[idx];
        if (!p.dirty) {
            p.dirty = true;
            dirty.push_back(idx);
        }
    }
    void freePair(std::uint32_t idx) {
        unlink(idx);
        PairSides& s = pairSides[idx];
        pairIndex.erase(s.key);
        pairs[idx].live = false;
        ++s.gen;
        s.a.reset();
        s.b.reset();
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
            const b2Vec2 va =
                contact->GetFixtureA()->GetBody()->GetLinearVelocityFromWorldPoint(pt);
            const b2Vec2 vb =
                contact->GetFixtureB()->GetBody()->GetLinearVelocityFromWorldPoint(pt);
            PairContact& s = pairContacts[idx];
            const bool flip = pairSides[idx].a.raw() != ca;
            s.point = vv(pt);
            s.normal = flip ? -vv(wm.normal) : vv(wm.normal);
            s.relVel = flip ? vv(vb - va) : vv(va - vb);
        }
        markDirty(idx);
    }
    void EndContact(b2Contact* contact) override {
        Collider* ca = colliderOf(contact->GetFixtureA());
        Collider* cb = colliderOf(contact->GetFixtureB());
        if (!ca || !cb) return;
        const std::uint32_t idx = pairIndex.find(keyOf(ca, cb));
        if (idx == PairTable::kMissing) return;
        Pair& p = pairs[idx];
        if (p.count > 0) --p.count;
        markDirty(idx);
    }
    static const void* groupOf(Collider* c) {
        if (Rigidbody2D* rb = c->hostRb.get()) return rb;
        return &c->entity();
    }
    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
        Collider* ca = colliderOf(fa);
        Collider* cb = colliderOf(fb);
        if (!ca || !cb) return true;
        // Sensor fixtures only give a trigger on a dynamic body its mass;
        // its contacts are the engine's own.
        if (fa->IsSensor() || fb->IsSensor()) return false;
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
        // The body goes with its contacts.
        endTriggerPairs(c);
        if (c->trigger) c->trigger->clear();
        c->needsBuild = true;
    }

    void refilterAll() {
        layersChanged = true;
        for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
            for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
    }

    // ---- refusals ----
    void refuse(Rigidbody2D* rb, const std::string& why) {
        if (rb->refused == why) return;
        rb->refused = why;
        engine.log.error("physics: " + rb->entity().path() + ": Rigidbody2D " + why +
                         "; not handed to Box2D");
    }
    void refuse(Collider* c, const std::string& why) {
        if (c->refused == why) return;
        c->refused = why;
        engine.log.error("physics: " + c->entity().path() + ": " + c->typeInfo().name + " " + why +
                         "; it has no shape until that changes");
    }
    void degenerate(Rigidbody2D* rb) {
        // A body whose shapes leave Box2D no usable rotational inertia
        // (it would assert) keeps its rotation instead.
        rb->body->SetFixedRotation(true);
        refuse(rb, "has shapes whose inertia rounds away to nothing; it keeps a fixed rotation");
    }

    // ---- bodies ----
    void applyMass(Rigidbody2D* rb) {
        b2Body* b = rb->body;
        if (!b || b->GetType() != b2_dynamicBody) return;
        b->ResetMassData();
        b2MassData md;
        b->GetMassData(&md);
        const float wanted = rb->mass > 0 && rb->mass <= kMaxMass ? rb->mass : 0.0f;
        if (md.mass <= 0) {
            // No fixtures (or none with area): Box2D would leave the body
            // without mass, and such a body never moves.
            md.mass = wanted > 0 ? wanted : 1.0f;
            md.center.SetZero();
            md.I = 0;
            b->SetMassData(&md);
        } else if (wanted > 0) {
            const float f = wanted / md.mass;
            const float c2 = b2Dot(md.center, md.center);
            const float ic = md.I - md.mass * c2;
            md.I = std::max(0.0f, ic * f + wanted * c2);
            md.mass = wanted;
            // SetMassData takes the offset back out and asserts on what is
            // left: an inertia lost to rounding is no inertia.
            if (!(md.I - md.mass * b2Dot(md.center, md.center) > 1e-5f * md.I)) md.I = 0;
            b->SetMassData(&md);
        }
    }

    static void markSubtree(Rigidbody2D* rb) {
        for (Collider* c : rb->entity().getComponentsInChildren<Collider>(true))
            c->needsBuild = true;
    }

    void createBody(Rigidbody2D* rb) {
        Entity& e = rb->entity();
        const Pose2 pose = poseOf(e);
        const std::string problem = rb->problem();
        if (!problem.empty()) {
            refuse(rb, problem);
            return;
        }
        b2BodyDef d;
        d.type = toB2(rb->bodyType);
        d.position = bv(pose.p);
        d.angle = pose.angle;
        d.gravityScale = rb->gravityScale;
        d.linearDamping = rb->linearDrag;
        d.angularDamping = rb->angularDrag;
        d.fixedRotation = rb->fixedRotation;
        d.enabled = rb->simulated;
        if (rb->hasPendingVelocity && inWorld(bv(rb->pendingVelocity)))
            d.linearVelocity = bv(rb->pendingVelocity);
        if (rb->hasPendingAngular && inWorld(rb->pendingAngular))
            d.angularVelocity = glm::radians(rb->pendingAngular);
        rb->hasPendingVelocity = rb->hasPendingAngular = false;
        d.userData.pointer = reinterpret_cast<std::uintptr_t>(rb);
        rb->body = world.CreateBody(&d);
        rb->refused.clear();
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
        // Game code may write the fields directly: what Box2D would assert
        // on is not passed on.
        const std::string problem = rb->problem();
        if (!problem.empty()) {
            refuse(rb, problem);
            return;
        }
        if (now.bodyType != was.bodyType) {
            // SetType recomputes the mass from the fixtures.
            if (now.bodyType == BodyType::Dynamic && !b->IsFixedRotation() &&
                !inertiaOk(b, {}, {}, true))
                degenerate(rb);
            b->SetType(toB2(now.bodyType));
            markSubtree(rb);
        }
        b->SetGravityScale(now.gravityScale);
        b->SetLinearDamping(now.linearDrag);
        b->SetAngularDamping(now.angularDrag);
        if (now.fixedRotation != was.fixedRotation) {
            if (now.fixedRotation || inertiaOk(b, {}, {}, true))
                b->SetFixedRotation(now.fixedRotation);
            else
                degenerate(rb);
        }
        applyMass(rb);
        if (now.simulated != was.simulated) {
            if (!now.simulated) endBodyTriggerPairs(b);
            b->SetEnabled(now.simulated);
            // Triggers that follow the body without riding on it.
            rb->entity().forEachComponentInChildren<Collider>(
                [&](Collider& cr) {
                    Collider* c = &cr;
                    if (c->trigger && !c->host && c->hostRb.get() == rb) {
                        c->trigger->enabled = now.simulated;
                        if (!now.simulated)
                            endTriggerPairs(c);
                        else
                            newContacts = true;
                    }
                },
                true);
        }
    }

    void syncBody(Rigidbody2D* rb) {
        if (!rb->body) {
            // Refused when it came: made once what was wrong is put right.
            if (!rb->refused.empty() && rb->problem().empty()) createBody(rb);
            return;
        }
        applyBodyState(rb);
        Entity& e = rb->entity();
        const std::uint64_t pv = e.poseVersion();
        if (pv == rb->seenPose) return;
        const Pose2 pose = poseOf(e);
        notePose(rb, e.position(), pose.angle);
        if (!inWorld(pose)) {
            refuse(rb,
                   "was moved out of the world (more than " + num(Physics::kWorldLimit) + " out)");
            endBodyTriggerPairs(rb->body);
            rb->body->SetEnabled(false);
            return;
        }
        if (!rb->body->IsEnabled() && rb->simulated && !rb->refused.empty()) {
            rb->body->SetEnabled(true);  // back in the world
            rb->refused.clear();
        }
        rb->body->SetTransform(bv(pose.p), pose.angle);
        newContacts = true;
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
            if (!inWorld(p) || !std::isfinite(b->GetAngle())) {
                // Flung out of the world (or into NaN): stop simulating it
                // before Box2D's own sums overflow.
                endBodyTriggerPairs(b);
                b->SetEnabled(false);
                refuse(rb, "left the world (more than " + num(Physics::kWorldLimit) + " out)");
                continue;
            }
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
    void collectParams(Collider* c, ShapeParams& out) {
        out.clear();
        out.reserve(16);  // a box's or a circle's numbers and the pose, at once
        out.push_back(c->isTrigger ? 1.0f : 0.0f);
        out.push_back(c->offset.x);
        out.push_back(c->offset.y);
        out.push_back(c->friction);
        out.push_back(c->bounciness);
        c->shapeParams(out);
    }
    static void pushAffine(const Affine& m, ShapeParams& out) {
        out.insert(out.end(), {m.a.x, m.a.y, m.b.x, m.b.y, m.t.x, m.t.y});
    }

    void releaseTrigger(Collider* c) {
        if (!c->trigger) return;
        c->trigger->clear();
        freeTriggers.push_back(c->trigger);
        c->trigger = nullptr;
    }
    TriggerShape* acquireTrigger() {
        if (freeTriggers.empty()) {
            triggerStore.push_back(std::make_unique<TriggerShape>());
            return triggerStore.back().get();
        }
        TriggerShape* t = freeTriggers.back();
        freeTriggers.pop_back();
        return t;
    }

    void destroyFixtures(Collider* c) {
        releaseTrigger(c);
        if (c->ownBody) {
            b2Body* b = c->ownBody;
            c->ownBody = nullptr;
            world.DestroyBody(b);
        } else if (c->host) {
            // Each DestroyFixture recomputes the body's mass from the rest.
            if (!c->fixtures.empty() && !inertiaOk(c->host, {}, c->fixtures)) {
                if (Rigidbody2D* rb = c->hostRb.get())
                    degenerate(rb);
                else
                    c->host->SetFixedRotation(true);
            }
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

    // One piece of a collider's shape: a fixture on its host body, and for
    // a trigger a copy in its trigger shape.
    template <class Shape>
    void emit(Collider* c, const b2FixtureDef& base, const Shape& s) {
        if (c->trigger) {
            if constexpr (std::is_same_v<Shape, b2CircleShape>)
                c->trigger->circles.push_back(s);
            else if constexpr (std::is_same_v<Shape, b2PolygonShape>)
                c->trigger->polygons.push_back(s);
            else
                c->trigger->edges.push_back(s);
            newContacts = true;
            if (!c->host) return;
        }
        b2FixtureDef fd = base;
        fd.shape = &s;
        c->fixtures.push_back(c->host->CreateFixture(&fd));
        newContacts = true;
    }

    void addPolygon(Collider* c, const b2FixtureDef& base, const b2Vec2* p, int n) {
        ShapeKind kind;
        if (!polygonProblem(p, n, &kind).empty() || kind != ShapeKind::Fine)
            return;  // shapeProblem said why
        b2PolygonShape s;
        s.Set(p, n);
        emit(c, base, s);
    }

    void buildCollider(Collider* c) {
        destroyFixtures(c);
        c->needsBuild = false;
        Rigidbody2D* rb = findRigidbody(c);
        c->hostRb = rb;
        Entity& e = c->entity();
        const bool dynamicRb = rb && rb->bodyType == BodyType::Dynamic;
        const bool onBody = rb && (dynamicRb || !c->isTrigger);
        const Pose2 hostPose = onBody ? poseOf(rb->entity()) : poseOf(e);
        const Affine m = relativeAffine(hostPose, e);
        ShapeKind kind = ShapeKind::Bad;
        std::string problem =
            inWorld(hostPose) ? shapeProblem(*c, m, &kind) : "lies outside the world";
        if (!problem.empty()) {
            // Passing through a sliver (a squash animation) quietly leaves
            // no shape for a while; anything else is said once.
            if (kind != ShapeKind::Thin) refuse(c, problem);
            collectParams(c, c->builtParams);
            pushAffine(m, c->builtParams);
            c->seenPose = e.poseVersion();
            return;
        }
        if (c->isTrigger) {
            // A trigger is not in Box2D's contacts (findTriggerContacts finds
            // its touches); on a dynamic body it still lends the body its mass
            // through sensor fixtures that touch nothing.
            c->trigger = acquireTrigger();
            c->trigger->enabled = rb ? rb->simulated : true;
            c->trigger->xf.Set(bv(hostPose.p), hostPose.angle);
            c->trigger->notePose(e);
            c->host = onBody ? rb->body : nullptr;
        } else if (onBody) {
            c->host = rb->body;
        } else {
            b2BodyDef d;
            d.type = b2_staticBody;
            d.position = bv(hostPose.p);
            d.angle = hostPose.angle;
            d.gravityScale = 0;
            d.fixedRotation = true;
            d.enabled = rb ? rb->simulated : true;
            c->ownBody = world.CreateBody(&d);
            c->host = c->ownBody;
        }
        b2FixtureDef fd;
        fd.friction = c->friction;
        fd.restitution = c->bounciness;
        // Density is set once the body's mass is known to stay usable.
        const bool massive = c->host && c->host->GetType() == b2_dynamicBody && !c->ownBody;
        fd.density = 0.0f;
        fd.isSensor = c->isTrigger;
        fd.userData.pointer = reinterpret_cast<std::uintptr_t>(c);

        pts.clear();
        if (auto* box = dynamic_cast<BoxCollider2D*>(c)) {
            const vec2 h = box->size * 0.5f;
            for (const vec2& k :
                 {vec2(-h.x, -h.y), vec2(h.x, -h.y), vec2(h.x, h.y), vec2(-h.x, h.y)})
                pts.push_back(bv(m.apply(c->offset + k)));
            addPolygon(c, fd, pts.data(), 4);
        } else if (auto* circle = dynamic_cast<CircleCollider2D*>(c)) {
            const float r = circle->radius * std::max(glm::length(m.a), glm::length(m.b));
            if (r > 1e-4f) {
                b2CircleShape s;
                s.m_p = bv(m.apply(c->offset));
                s.m_radius = r;
                emit(c, fd, s);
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
                    for (int i = start; i < n && k < b2_maxPolygonVertices; ++i)
                        piece[k++] = pts[i];
                    addPolygon(c, fd, piece, k);
                }
            }
        } else if (auto* edge = dynamic_cast<EdgeCollider2D*>(c)) {
            for (const vec2& p : edge->points) pts.push_back(bv(m.apply(c->offset + p)));
            for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
                if (b2Distance(pts[i], pts[i + 1]) <= b2_linearSlop) continue;
                b2EdgeShape s;
                s.SetTwoSided(pts[i], pts[i + 1]);
                emit(c, fd, s);
            }
        }
        if (massive && !c->fixtures.empty()) {
            if (inertiaOk(c->host, c->fixtures, {})) {
                for (b2Fixture* f : c->fixtures) f->SetDensity(1.0f);
            } else {
                for (b2Fixture* f : c->fixtures) c->host->DestroyFixture(f);
                c->fixtures.clear();
                if (c->trigger) c->trigger->clear();
                problem =
                    "is too small for its distance from its body's origin: the body's rotational "
                    "inertia "
                    "would round away to nothing";
            }
        }
        if (problem.empty())
            c->refused.clear();
        else
            refuse(c, problem);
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
        // Its own pose: a static body made for it, or a trigger without a
        // dynamic body.
        const bool ownPose = c->ownBody || (c->trigger && !c->host);
        if (moved && !ownPose) {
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
        if (moved && c->trigger && !c->host && c->trigger->root && !e.parent() &&
            e.localRotation() == c->trigger->rotation && e.localScale() == c->trigger->scale &&
            c->refused.empty() && c->builtParams.size() == scratch.size() + 6 &&
            nearlyEqual(scratch.data(), c->builtParams.data(), scratch.size())) {
            // A trigger on a root entity that moved without turning or
            // scaling: its shape in its own space is the same (the same
            // sums would give the same numbers), only where it stands moved.
            const vec3 p = e.localPosition();
            if (inWorld(p.x) && inWorld(p.y)) {
                c->seenPose = pv;
                c->trigger->xf.p = b2Vec2(p.x, p.y);
                newContacts = true;
                return;
            }
        }
        Pose2 pose{};
        if (moved) {
            Rigidbody2D* rb = ownPose ? nullptr : c->hostRb.get();
            pose = poseOf(e);
            pushAffine(relativeAffine(rb ? poseOf(rb->entity()) : pose, e), scratch);
        } else if (c->builtParams.size() >= 6) {
            scratch.insert(scratch.end(), c->builtParams.end() - 6, c->builtParams.end());
        }
        if (!nearlyEqual(scratch, c->builtParams) || (moved && !c->refused.empty())) {
            buildCollider(c);
            return;
        }
        if (!moved) return;
        c->seenPose = pv;
        if (ownPose && !inWorld(pose)) {
            buildCollider(c);  // refuses, and drops the shape
            return;
        }
        if (c->trigger && !c->host) {
            c->trigger->xf.Set(bv(pose.p), pose.angle);
            c->trigger->notePose(e);
            newContacts = true;
            return;
        }
        if (c->ownBody) {
            // A static collider that moves becomes kinematic, so it wakes
            // what it reaches.
            if (c->ownBody->GetType() == b2_staticBody) c->ownBody->SetType(b2_kinematicBody);
            c->ownBody->SetTransform(bv(pose.p), pose.angle);
            c->ownBody->SetAwake(true);
            newContacts = true;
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
        if (!j->problem().empty()) {
            if (j->joint) destroyJoint(j);
            return;
        }
        if (!j->joint) {
            const vec2 wa(j->entity().transformPoint(vec3(j->anchor, 0)));
            const vec2 wb = b ? vec2(b->entity().transformPoint(vec3(j->connectedAnchor, 0)))
                              : j->connectedAnchor;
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

    // ---- trigger contacts ----
    // Which trigger pairs touch, from the poses the step starts from (as
    // Box2D tests its contacts before it moves anything). Every trigger
    // piece and every solid fixture goes into the broadphase; pairs with a
    // trigger in them that pass the rules Box2D's contacts obey (not the
    // same body or entity, layers, joints) get Box2D's own overlap test.
    void addItem(Collider* c, const b2Shape* shape, const b2Body* body, const b2Transform& xf,
                 bool trigger, bool active, bool ears) {
        b2AABB box;
        shape->ComputeAABB(&box, xf, 0);
        // Box2D counts shapes closer than a hair as touching.
        constexpr float kHair = 1e-4f;
        broadphase.add({box.lowerBound.x - kHair, box.lowerBound.y - kHair,
                        box.upperBound.x + kHair, box.upperBound.y + kHair},
                       static_cast<std::uint32_t>(items.size()), trigger);
        items.push_back({.collider = c, .shape = shape, .body = body, .xf = xf});
        HotItem h{.center = {0, 0},
                  .radius = -1,
                  .id = c->physicsId,
                  .group = groupOf(c),
                  .layer = static_cast<std::uint8_t>(c->entity().layer()),
                  .active = active,
                  .ears = ears,
                  .joints = body && body->GetJointList() != nullptr};
        if (shape->GetType() == b2Shape::e_circle) {
            const auto& circle = *static_cast<const b2CircleShape*>(shape);
            h.center = b2Mul(xf, circle.m_p);
            h.radius = circle.m_radius;
        }
        hot.push_back(h);
    }

    // Whether `c`'s stays could matter this tick: only a collider already
    // in a trigger pair can be in one touching since an earlier tick.
    bool earsFor(Collider* c) { return c->triggerPairs != kNone && hearsStay(c); }

    void gatherItems() {
        items.clear();
        hot.clear();
        broadphase.clear();
        anyAsleep = false;
        for (Collider* c : colliders) {
            TriggerShape* t = c->trigger;
            if (!t) continue;
            const b2Body* h = c->host;
            if ((h ? !h->IsEnabled() : !t->enabled) || t->empty()) continue;
            const b2Transform xf = h ? h->GetTransform() : t->xf;
            // Without a body of its own it moves every step, as far as
            // Box2D can tell: its contacts are always brought up to date.
            const bool active = h ? h->IsAwake() : true;
            const bool ears = earsFor(c);
            for (const b2CircleShape& s : t->circles) addItem(c, &s, h, xf, true, active, ears);
            for (const b2PolygonShape& s : t->polygons) addItem(c, &s, h, xf, true, active, ears);
            for (const b2EdgeShape& s : t->edges) addItem(c, &s, h, xf, true, active, ears);
            c->passTick = tick;
            c->passActive = active;
            anyAsleep = anyAsleep || !active;
        }
        if (items.empty()) return;  // no trigger: no solid needs looking at
        for (Collider* c : colliders) {
            const b2Body* h = c->host;
            if (c->trigger || !h || !h->IsEnabled() || c->fixtures.empty()) continue;
            const bool active = h->GetType() != b2_staticBody && h->IsAwake();
            const bool ears = earsFor(c);
            for (b2Fixture* f : c->fixtures)
                addItem(c, f->GetShape(), h, h->GetTransform(), false, active, ears);
            c->passTick = tick;
            c->passActive = active;
            anyAsleep = anyAsleep || !active;
        }
    }

    static bool jointed(const b2Body* x, const b2Body* y) {
        for (const b2JointEdge* j = x->GetJointList(); j; j = j->next)
            if (j->other == y && !j->joint->GetCollideConnected()) return true;
        return false;
    }

    // Box2D's overlap test, with its circle case done here the same way
    // (the same sums in the same order, so the same answer to the bit).
    // Most circle pairs lie clearly inside or clearly outside the band where
    // that answer turns; only those in it pay for the square root.
    static bool overlap(const HotItem& hx, const HotItem& hy, const Item& x, const Item& y) {
        if (hx.radius >= 0 && hy.radius >= 0) {
            const b2Vec2 c = hx.center - hy.center;
            const float s = c.x * c.x + c.y * c.y;  // b2Distance's own sum
            // Margins of a part in five hundred: far beyond float rounding,
            // and the far side also clears the test's own 10 * b2_epsilon.
            const float r = hx.radius + hy.radius;
            const float inside = 0.998f * r, outside = 1.002f * r + 1e-5f;
            if (s < inside * inside) return true;
            if (s > outside * outside) return false;
            const float d = b2Sqrt(s);
            return d < b2_epsilon || b2Max(0.0f, d - hx.radius - hy.radius) < 10.0f * b2_epsilon;
        }
        // Box2D's contact puts the edge, then the polygon, first.
        const b2Shape::Type tx = x.shape->GetType(), ty = y.shape->GetType();
        auto rank = [](b2Shape::Type t) {
            return t == b2Shape::e_edge ? 0 : t == b2Shape::e_polygon ? 1 : 2;
        };
        if (rank(ty) < rank(tx)) return b2TestOverlap(y.shape, 0, x.shape, 0, y.xf, x.xf);
        return b2TestOverlap(x.shape, 0, y.shape, 0, x.xf, y.xf);
    }

    void findTriggerContacts() {
        gatherItems();
        // A lifted layer rule with nothing else moved: Box2D would find the
        // pairs it allows at the end of this step and begin them next step.
        const bool lateLayers = layersChanged && !newContacts;
        touches.clear();
        broadphase.findPairs([&](std::uint32_t i, std::uint32_t j) {
            const HotItem& hx = hot[i];
            const HotItem& hy = hot[j];
            if (hx.id == hy.id || hx.group == hy.group) return;
            if (!hx.active && !hy.active) return;  // Box2D leaves such contacts as they are
            if ((ignore[hx.layer] >> hy.layer) & 1u) return;
            if (hx.joints && hy.joints) {
                const Item& x = items[i];
                const Item& y = items[j];
                if (x.body != y.body && jointed(x.body, y.body)) return;
            }
            if (!overlap(hx, hy, items[i], items[j])) return;
            const std::uint64_t key = keyOf(hx.id, hy.id);
            if (lateLayers && ((ignoreAtStep[hx.layer] >> hy.layer) & 1u) &&
                pairIndex.find(key) == PairTable::kMissing)
                return;
            touches.push_back({key, i, j, PairTable::kMissing, hx.ears || hy.ears});
        });
        // The touching pairs, in the order found: with thousands of them the
        // pair table and the pair states no longer stay in cache, so each
        // lookup and update is asked of memory a few pairs ahead of its use.
        constexpr std::size_t kAhead = 32, kFindAhead = 64;  // a find is quicker than an update
        const std::size_t n = touches.size();
        for (std::size_t k = 0; k < n; ++k) {
            if (k + kFindAhead < n) pairIndex.prefetch(touches[k + kFindAhead].key);
            touches[k].slot = pairIndex.find(touches[k].key);
        }
        // New pairs take the free slots from the back of the free list in
        // turn: those, and the colliders of new pairs, are asked for ahead.
        constexpr std::size_t kFreeAhead = 8;
        const auto prefetchFree = [this](std::size_t depth) {
            if (depth >= freePairs.size()) return;
            const std::uint32_t f = freePairs[freePairs.size() - 1 - depth];
            prefetchWrite(&pairs[f]);
            prefetchWrite(&pairSides[f]);
            prefetchWrite(&pairLinks[f]);
        };
        const auto prefetchCollider = [](const Collider* c) {
            prefetchWrite(c);
            prefetchWrite(&c->triggerPairs);
        };
        for (std::size_t d = 0; d < kFreeAhead; ++d) prefetchFree(d);
        for (std::size_t k = 0; k < n; ++k) {
            if (k + kAhead < n) {
                const Touch& ahead = touches[k + kAhead];
                if (ahead.slot != PairTable::kMissing) {
                    prefetchWrite(&pairs[ahead.slot]);
                } else {
                    prefetchCollider(items[ahead.x].collider);
                    prefetchCollider(items[ahead.y].collider);
                }
            }
            // ... and, half as far ahead, once the colliders are on their
            // way, the tokens the new pair's references will count.
            if (k + kAhead / 2 < n) {
                const Touch& ahead = touches[k + kAhead / 2];
                if (ahead.slot == PairTable::kMissing) {
                    for (const Collider* c : {items[ahead.x].collider, items[ahead.y].collider}) {
                        prefetchToken(c);
                        // link() puts the pair before the head of c's list.
                        if (c->triggerPairs != kNone)
                            prefetchWrite(&pairLinks[c->triggerPairs >> 1]);
                    }
                }
            }
            const Touch& t = touches[k];
            std::uint32_t idx = t.slot;
            // New this tick (or made just now by another piece of the pair).
            if (idx == PairTable::kMissing) idx = pairIndex.find(t.key);
            if (idx == PairTable::kMissing) {
                idx = newPair(items[t.x].collider, items[t.y].collider, t.key);
                prefetchFree(kFreeAhead - 1);
            }
            Pair& p = pairs[idx];
            p.trigger = true;
            p.found = true;
            p.ears = t.ears;
            link(idx);
        }
        // Pairs found touching count 1, the rest 0, except where neither
        // side would have its contacts brought up to date.
        // A pair that ends is taken out of its colliders' lists: the pairs
        // next to it there are asked for a few pairs ahead.
        constexpr std::uint32_t kEndAhead = 16;
        const auto size = static_cast<std::uint32_t>(pairs.size());
        for (std::uint32_t idx = 0; idx < size; ++idx) {
            if (idx + kEndAhead < size) {
                const Pair& q = pairs[idx + kEndAhead];
                if (q.live && q.trigger && q.linked && !q.found) {
                    const PairLinks& l = pairLinks[idx + kEndAhead];
                    for (std::uint32_t side = 0; side < 2; ++side) {
                        if (l.prev[side] != kNone) prefetchWrite(&pairLinks[l.prev[side] >> 1]);
                        if (l.next[side] != kNone) prefetchWrite(&pairLinks[l.next[side] >> 1]);
                    }
                }
            }
            Pair& p = pairs[idx];
            if (!p.live || !p.trigger || !p.linked) continue;
            p.enteredNow = false;
            const bool found = p.found;
            p.found = false;
            int now = found ? 1 : 0;
            if (!found && anyAsleep) {
                const Collider* a = pairSides[idx].a.raw();
                const Collider* b = pairSides[idx].b.raw();
                if (a->passTick == tick && b->passTick == tick && !a->passActive && !b->passActive)
                    now = p.count;
            }
            if (now != p.count) p.count = now;
            if (!now) {
                unlink(idx);
                markDirty(idx);  // freed when the events are collected
            } else if (found && !p.reported) {
                markDirty(idx);  // begun
            } else if (p.reported && (found ? p.ears
                                            : hearsStay(pairSides[idx].a.raw()) ||
                                                  hearsStay(pairSides[idx].b.raw()))) {
                stayList.push_back(idx);  // touching since an earlier tick, and heard
            }
        }
    }

    // Whether a stay would reach anyone: a component on either entity the
    // calls go to that has its own OnTriggerStay.
    bool hearsStay(Collider* c) {
        if (c->earsTick == tick) return c->ears;
        auto listens = [](const Entity& e) {
            for (const auto& comp : e.components())
                if (comp->typeInfo().hasTriggerStay) return true;
            return false;
        };
        bool ears = listens(c->entity());
        if (!ears)
            if (Rigidbody2D* rb = c->hostRb.get())
                if (&rb->entity() != &c->entity()) ears = listens(rb->entity());
        c->earsTick = tick;
        c->ears = ears;
        return ears;
    }

    // ---- contacts after the step ----
    void pushEvent(Kind k, std::uint32_t idx) {
        const PairSides& s = pairSides[idx];
        Event& ev = events.emplace_back(Event{k, s.a, s.b, idx, s.gen});
        if (k == Kind::Collide) {
            const PairContact& c = pairContacts[idx];
            ev.point = c.point;
            ev.normal = c.normal;
            ev.relVel = c.relVel;
        }
    }
    // The exit of a pair about to be freed: it takes the pair's sides.
    void pushExitAndFree(std::uint32_t idx) {
        unlink(idx);
        PairSides& s = pairSides[idx];
        events.push_back(Event{Kind::Exit, std::move(s.a), std::move(s.b), idx, s.gen});
        freePair(idx);
    }

    void collectEvents() {
        // With thousands of pairs beginning and ending in a tick, their
        // sides are asked of memory ahead too, and then the table slots
        // of the ones that may be freed.
        constexpr std::size_t kAhead = 16;
        const std::size_t n = dirty.size();
        for (std::size_t k = 0; k < n; ++k) {
            if (k + 2 * kAhead < n) prefetchWrite(&pairSides[dirty[k + 2 * kAhead]]);
            if (k + kAhead < n && pairs[dirty[k + kAhead]].count <= 0)
                pairIndex.prefetch(pairSides[dirty[k + kAhead]].key);
            const std::uint32_t idx = dirty[k];
            Pair& p = pairs[idx];
            p.dirty = false;
            if (!p.live) continue;
            if (p.count > 0 && !p.reported) {
                p.reported = true;
                p.enteredNow = true;
                pushEvent(p.trigger ? Kind::Enter : Kind::Collide, idx);
            } else if (p.count <= 0) {
                if (p.reported && p.trigger)
                    pushExitAndFree(idx);
                else
                    freePair(idx);
            }
        }
        dirty.clear();
        for (std::uint32_t idx : stayList) {
            const Pair& p = pairs[idx];
            if (p.live && p.trigger && p.linked && p.reported && p.count > 0 && !p.enteredNow)
                pushEvent(Kind::Stay, idx);
        }
        stayList.clear();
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
            if (p.reported && p.trigger && !unloading)
                pushExitAndFree(idx);
            else
                freePair(idx);
        }
        dirty.resize(keep);
        deliver();
    }

    // What delivering `ev` reads first, asked of memory ahead in four
    // steps, each once the last one's lines have had time to come: the
    // colliders (their first 128 bytes: the entity and the body are looked
    // up there) and their tokens, then their entities, then the entities'
    // component lists, then the components (callbacks may have changed any
    // of it since; these are hints only).
    static void prefetchEvent(const Event& ev, int stage) {
        for (const Ref<Collider>* r : {&ev.a, &ev.b}) {
            if (stage == 0) {
                const auto* raw = reinterpret_cast<const char*>(r->raw());
                if (!raw) continue;
                prefetchRead(raw);
                prefetchRead(raw + 64);
                prefetchRead(raw + 127);
                prefetchRead(r->token().get());
                continue;
            }
            const Collider* c = r->get();
            if (!c) continue;
            const Entity& e = c->entity();
            const auto& comps = e.components();
            if (stage == 1) {
                prefetchRead(&e);
                prefetchRead(&comps);
            } else if (stage == 2) {
                prefetchRead(comps.data());
            } else {
                for (std::size_t k = 0; k < comps.size() && k < 3; ++k)
                    prefetchRead(comps[k].get());
            }
        }
    }

    void deliver() {
        if (delivering) return;
        delivering = true;
        constexpr std::size_t kStep = 4, kStages = 4;
        for (std::size_t i = 0; i < events.size(); ++i) {
            // Callbacks may add events: the size is read afresh.
            for (std::size_t st = 0; st < kStages; ++st) {
                const std::size_t ahead = i + kStep * (kStages - st);
                if (ahead < events.size()) prefetchEvent(events[ahead], static_cast<int>(st));
            }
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
            if (!p.live || pairSides[ev.pair].gen != ev.gen || p.count <= 0) return;
        }
        sendSide(ev, *a, *b, false);
        if (ev.a && ev.b) sendSide(ev, *b, *a, true);
    }

    // Whether a component of this type has its own callback for `k` (the
    // colliders and bodies themselves, on every side of every contact, have
    // none).
    static bool hears(const TypeInfo& t, Kind k) {
        switch (k) {
            case Kind::Enter:
                return t.hasTriggerEnter;
            case Kind::Stay:
                return t.hasTriggerStay;
            case Kind::Exit:
                return t.hasTriggerExit;
            case Kind::Collide:
                return t.hasCollisionEnter;
        }
        return true;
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
            // Most sides of most contacts have no one who hears this kind
            // (nobody hears the exits of a cloud of drifting triggers): such
            // a side is passed over before anything else is looked at.
            bool heard = false;
            for (const auto& comp : raw->components())
                if (hears(comp->typeInfo(), ev.kind)) {
                    heard = true;
                    break;
                }
            if (!heard) continue;
            Ref<Entity> e(raw);
            if (!raw->activeInHierarchy()) continue;
            // A side being destroyed hears no exit; otherwise destruction
            // waits for the end of the frame and the calls still go.
            if (ev.kind == Kind::Exit && raw->pendingDestroy()) continue;
            for (std::size_t i = 0; e && i < raw->components().size(); ++i) {
                Component* c = raw->components()[i].get();
                if (!hears(c->typeInfo(), ev.kind) || !c->isActiveAndEnabled()) continue;
                if (!ev.a || !ev.b) return;
                switch (ev.kind) {
                    case Kind::Enter:
                        engine.runCallback(c, "OnTriggerEnter",
                                           [c, &other] { c->OnTriggerEnter(other); });
                        break;
                    case Kind::Stay:
                        engine.runCallback(c, "OnTriggerStay",
                                           [c, &other] { c->OnTriggerStay(other); });
                        break;
                    case Kind::Exit:
                        engine.runCallback(c, "OnTriggerExit",
                                           [c, &other] { c->OnTriggerExit(other); });
                        break;
                    case Kind::Collide:
                        engine.runCallback(c, "OnCollisionEnter",
                                           [c, &col] { c->OnCollisionEnter(col); });
                        break;
                }
            }
        }
    }
};

// ---------------------------------------------------------------- Physics

Physics::Physics(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}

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
        c->trigger = nullptr;
        c->triggerPairs = Impl::kNone;
        c->listIndex = -1;
        c->physics = nullptr;
    }
    for (DistanceJoint2D* j : impl_->joints) {
        j->joint = nullptr;
        j->listIndex = -1;
        j->physics = nullptr;
    }
}

vec2 Physics::gravity() const { return vv(impl_->world.GetGravity()); }

void Physics::setGravity(const vec2& g) {
    impl_->world.SetGravity(bv(g));
    for (b2Body* b = impl_->world.GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

void Physics::ignoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        impl_->engine.log.error("ignoreLayerCollision: layers must be 0 to 31, got " +
                                std::to_string(a) + " and " + std::to_string(b));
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
    m.findTriggerContacts();
    if (m.newContacts) m.ground->SetTransform(b2Vec2(0, 0), 0);  // see newContacts
    m.newContacts = m.layersChanged = false;
    std::copy(std::begin(m.ignore), std::end(m.ignore), std::begin(m.ignoreAtStep));
    m.world.Step(dt, 8, 3);
    m.writeBack();
    m.inStep = false;
    m.collectEvents();
    m.deliver();
}

void Physics::reserve(Engine&, std::size_t room) { impl_->reserveForPlay(room); }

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
    if (c->listIndex < 0 && !c->host && !c->ownBody && !c->trigger &&
        c->triggerPairs == Impl::kNone)
        return;
    Impl::listRemove(impl_->colliders, c);
    impl_->endTriggerPairs(c);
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
