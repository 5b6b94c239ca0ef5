/*
 * Implements the component life cycle and the entity tree. An entity's activeInHierarchy_ combines
 * its own flag with its parent's; attach(), setActive() and attachChild() bring it up to date, and
 * propagateActive() carries a change down the tree, running Awake once and then OnEnable or
 * OnDisable. Start is left to the engine's queue. World poses are not stored but worked out from
 * local values up the parent chain, so setters convert world input to local and call touch().
 */
#include "platform/component.hpp"

#include "platform/engine.hpp"

namespace vl {

// ---------------------------------------------------------------- Component

Engine& Component::engine() const { return entity_->engine(); }

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && entity_ && entity_->activeInHierarchy();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Under an inactive entity, or before Awake, only the flag changes; propagateActive() or
    // attach() reads it later and runs OnEnable then.
    if (!awoken_ || destroyed_ || !entity_->activeInHierarchy()) return;
    Engine& e = engine();
    if (on) {
        e.runCallback(this, "OnEnable", [this] { OnEnable(); });
        if (!started_) e.queueStart(this);
    } else {
        e.runCallback(this, "OnDisable", [this] { OnDisable(); });
    }
}

SequenceHandle Component::startSequence(std::string_view name, Sequence seq) {
    if (!entity_->activeInHierarchy() || destroyed_) {
        engine().log.warn("cannot start sequence " + std::string(name) + " on inactive entity " +
                          entity_->path());
        return {};
    }
    return engine().scheduler.start(this, name, std::move(seq));
}

void Component::stopSequence(const std::string& name) {
    if (!name.empty()) engine().scheduler.stop(this, name);
}

void Component::stopAllSequences() { engine().scheduler.stop(this); }

bool Component::isSequenceRunning(const std::string& name) const {
    return engine().scheduler.isRunning(this, name);
}

void Component::invokeRepeating(const std::string& op, double delay, double rate) {
    // The operation is looked up now, so a wrong name is logged at the call and not when the delay
    // has passed. It is called with a null argument.
    const OpInfo* info = typeInfo().op(op);
    if (!info) {
        engine().log.error("invokeRepeating: " + typeInfo().name + " has no operation " + op);
        return;
    }
    invokeRepeating(
        op, [this, info] { info->call(*this, nullptr); }, delay, rate);
}

void Component::invoke(const std::string& op, double delay) { invokeRepeating(op, delay, 0.0); }

void Component::invokeRepeating(const std::string& name, std::function<void()> fn, double delay,
                                double rate) {
    engine().scheduler.invoke(this, name, std::move(fn), delay, rate);
}

void Component::cancelInvoke(const std::string& name) {
    engine().scheduler.cancelInvokes(this, name);
}

bool Component::isInvoking(const std::string& name) const {
    return engine().scheduler.isInvoking(this, name);
}

// ---------------------------------------------------------------- Entity

Entity::Entity(Engine& engine, std::string_view name) : engine_(engine), name_(name) {}

Entity::~Entity() {
    // Children first, then own components; tokens clear in the base dtors.
    children_.clear();
    components_.clear();
}

Component* Entity::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // The owner is set and the component stored before any callback, so Awake can already reach
    // its entity and siblings. On an inactive entity nothing runs until propagateActive() first
    // activates it.
    raw->entity_ = this;
    components_.push_back(std::move(c));
    if (activeInHierarchy_) {
        raw->awoken_ = true;
        engine_.componentAwoken(raw);
        engine_.runCallback(raw, "Awake", [raw] { raw->Awake(); });
        // Checked after Awake, which may have disabled or destroyed the component or deactivated
        // the entity.
        if (raw->enabled_ && !raw->destroyed_ && activeInHierarchy_) {
            engine_.runCallback(raw, "OnEnable", [raw] { raw->OnEnable(); });
            engine_.queueStart(raw);
        }
    }
    return raw;
}

Component* Entity::getComponentByName(std::string_view typeName) const {
    for (const auto& c : components_)
        if (!c->destroyed_ && c->typeInfo().name == typeName) return c.get();
    return nullptr;
}

void Entity::setActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    // A root has no parent to ask, so being in the world takes that role. Switching on a child of
    // an inactive parent only stores the flag: now is false, as before, and no callback runs.
    const bool parentActive = parent_ ? parent_->activeInHierarchy_ : inWorld();
    const bool now = on && parentActive;
    if (now != activeInHierarchy_) propagateActive(now);
}

bool Entity::inWorld() const {
    const Entity* e = this;
    while (e->parent_) e = e->parent_;
    return e->inWorld_;
}

void Entity::propagateActive(bool active) {
    // A callback may reparent, deactivate or (through a nested scene load)
    // free what we walk: check liveness after every callback and walk the
    // children from a snapshot.
    const Ref<Entity> self(this);
    activeInHierarchy_ = active;
    if (active) {
        // Walked by index because a callback may attach components, and growth of the vector would
        // invalidate iterators.
        for (std::size_t i = 0; i < components_.size(); ++i) {
            Component* c = components_[i].get();
            const Ref<Component> alive(c);
            if (c->destroyed_) continue;
            if (!c->awoken_) {
                // Set before the call, so that a nested activation during Awake does not run Awake
                // again.
                c->awoken_ = true;
                engine_.componentAwoken(c);
                engine_.runCallback(c, "Awake", [c] { c->Awake(); });
                // self is tested before any member is read, since the callback may have freed this
                // entity.
                if (!self) return;
                if (!alive) continue;
            }
            if (!activeInHierarchy_) return;  // an Awake deactivated us
            if (c->enabled_ && !c->destroyed_) {
                engine_.runCallback(c, "OnEnable", [c] { c->OnEnable(); });
                if (!self) return;
                if (alive && !c->started_) engine_.queueStart(c);
            }
            if (!activeInHierarchy_) return;
        }
    } else {
        for (std::size_t i = 0; i < components_.size(); ++i) {
            Component* c = components_[i].get();
            // Comes before the enabled test, so disabled components have their sequences stopped
            // too, and OnDisable runs after the stop.
            engine_.scheduler.stop(c);
            if (c->awoken_ && c->enabled_ && !c->destroyed_)
                engine_.runCallback(c, "OnDisable", [c] { c->OnDisable(); });
            if (!self) return;
        }
    }
    std::vector<Ref<Entity>, PoolAllocator<Ref<Entity>>> kids;
    kids.reserve(children_.size());
    for (const auto& ch : children_) kids.emplace_back(ch.get());
    for (const auto& k : kids) {
        if (!self) return;
        Entity* ch = k.get();
        // A child moved elsewhere by a callback is skipped; attachChild() has already matched it
        // to its new parent.
        if (!ch || ch->parent_ != this) continue;
        if (ch->activeSelf_ && ch->activeInHierarchy_ != active) ch->propagateActive(active);
    }
}

void Entity::attachChild(std::unique_ptr<Entity> child) {
    // The link is complete in both directions before propagateActive() runs, so callbacks see the
    // child in its new place.
    child->parent_ = this;
    Entity* raw = child.get();
    children_.push_back(std::move(child));
    const bool now = raw->activeSelf_ && activeInHierarchy_;
    if (now != raw->activeInHierarchy_) raw->propagateActive(now);
}

std::unique_ptr<Entity> Entity::detachChild(Entity* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == child) {
            // Ownership is moved out before the erase, which would otherwise destroy the child.
            // Its active state stays as it was until it is attached again.
            std::unique_ptr<Entity> out = std::move(*it);
            children_.erase(it);
            out->parent_ = nullptr;
            return out;
        }
    }
    return nullptr;
}

void Entity::setParent(Entity* p, bool keepWorld) {
    if (p == parent_) return;
    // Starting at p itself also refuses making an entity its own parent.
    for (Entity* a = p; a; a = a->parent_)
        if (a == this) return;  // cannot move under own descendant
    // The world pose has to be read before detaching, while the old parent chain still defines it.
    const vec3 wpos = position();
    const quat wrot = rotation();
    const vec3 wscale = lossyScale();
    std::unique_ptr<Entity> self;
    if (parent_)
        self = parent_->detachChild(this);
    else
        self = engine_.detachRoot(this);
    if (!self) return;
    if (p) {
        p->attachChild(std::move(self));
    } else {
        engine_.adopt(std::move(self));
    }
    if (keepWorld) {
        setPosition(wpos);
        setRotation(wrot);
        const vec3 ps = parent_ ? parent_->lossyScale() : vec3(1);
        // World scale 6 under a parent scale of 2 gives local 3. An axis where the parent's scale
        // is 0 takes the world value, avoiding a division by zero.
        localScale_ =
            vec3(ps.x != 0 ? wscale.x / ps.x : wscale.x, ps.y != 0 ? wscale.y / ps.y : wscale.y,
                 ps.z != 0 ? wscale.z / ps.z : wscale.z);
    }
    touch();
}

// Empty and "." segments are skipped, so "" yields this entity and "a//b" equals "a/b". Among
// children of the same name the first not pending destruction is taken, and there is no going back
// to try the next one.
Entity* Entity::find(std::string_view relPath) const {
    const Entity* cur = this;
    while (!relPath.empty()) {
        const auto slash = relPath.find('/');
        const std::string_view seg = relPath.substr(0, slash);
        relPath = slash == std::string_view::npos ? std::string_view{} : relPath.substr(slash + 1);
        if (seg.empty() || seg == ".") continue;
        const Entity* next = nullptr;
        for (const auto& ch : cur->children_)
            if (ch->name_ == seg && !ch->pendingDestroy_) {
                next = ch.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<Entity*>(cur);
}

std::string Entity::path() const {
    if (!parent_) return name_;
    return parent_->path() + "/" + name_;
}

Entity* Entity::root() {
    Entity* e = this;
    while (e->parent_) e = e->parent_;
    return e;
}

void Entity::dontDestroyOnLoad() {
    // Moved to the top level first, keeping its world pose, so it no longer hangs under a parent
    // that a load may remove.
    if (parent_) setParent(nullptr, true);
    surviveLoads_ = true;
}

void Entity::destroy() { engine_.destroy(this); }

void Entity::markPendingDestroy() {
    pendingDestroy_ = true;
    for (auto& ch : children_) ch->markPendingDestroy();
}

glm::mat4 Entity::localMatrix() const {
    // A point is scaled first, then rotated, then moved, as each factor is multiplied on the
    // right.
    glm::mat4 m = glm::translate(glm::mat4(1), localPos_);
    m *= glm::mat4_cast(localRot_);
    m = glm::scale(m, localScale_);
    return m;
}

glm::mat4 Entity::localToWorld() const {
    return parent_ ? parent_->localToWorld() * localMatrix() : localMatrix();
}

vec3 Entity::position() const {
    if (!parent_) return localPos_;
    return vec3(parent_->localToWorld() * vec4(localPos_, 1));
}

void Entity::setPosition(const vec3& p) {
    if (!parent_)
        localPos_ = p;
    else
        localPos_ = vec3(glm::inverse(parent_->localToWorld()) * vec4(p, 1));
    touch();
}

quat Entity::rotation() const { return parent_ ? parent_->rotation() * localRot_ : localRot_; }

void Entity::setRotation(const quat& q) {
    localRot_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
    touch();
}

// A per-axis product that ignores rotation, so it is only approximate below a rotated child of an
// unevenly scaled parent.
vec3 Entity::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void Entity::translate(const vec3& d, bool selfSpace) {
    setPosition(position() + (selfSpace ? rotation() * d : d));
}

void Entity::rotateBy(const vec3& eulerDeg, bool selfSpace) {
    const quat r = quatFromEuler(eulerDeg);
    // Multiplying on the right turns about the entity's own axes, on the left about the world's.
    if (selfSpace)
        setLocalRotation(localRot_ * r);
    else
        setRotation(r * rotation());
}

// Summing the counters up to the root lets one number reflect changes in ancestors too: counters 3
// and 2 give 5, and 6 once the parent's becomes 3.
std::uint64_t Entity::poseVersion() const {
    std::uint64_t v = 0;
    for (const Entity* e = this; e; e = e->parent_) v += e->poseVersion_;
    return v;
}

}  // namespace vl
