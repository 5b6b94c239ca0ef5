#pragma once
// Entities and components.
//
// Callback order (all driven by the Engine):
//  - Awake: once, when the entity first becomes active in the hierarchy (or
//    at once for a component added to an active entity).
//  - OnEnable: right after Awake, and again on every later activation of the
//    entity or re-enable of the component.
//  - Start: once, before the component's first FixedUpdate or Update,
//    whichever comes first. Components created during a frame get Awake and
//    OnEnable at once and Start before their first tick.
//  - Per frame: FixedUpdate ticks (zero or more, each followed by the
//    physics step and the contact callbacks), Update, due timed sequences
//    and repeating calls, tweens, animation, LateUpdate, then end-of-frame
//    destruction and scene switches.
//  - OnApplicationPause(true / false): the application goes to the
//    background (window focus lost, minimised) and comes back; frames stop
//    in between.
//  - OnDisable: when the component is disabled or its entity leaves the
//    active hierarchy; OnDestroy: when it is destroyed (end of frame).
// A destroy() always takes effect at the end of the frame (outside a frame,
// at the end of the next one); until then the entity takes part as before,
// only find() no longer sees it and its audio sources stay silent. So a
// component that removes its own entity in Awake (a duplicate singleton)
// leaves the creation steps of the components beside it intact.
// An inactive entity's components get none of these until activated.
// Deactivating an entity ends its components' timed sequences at once.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/fields.hpp"
#include "platform/math.hpp"
#include "platform/name.hpp"
#include "platform/object.hpp"
#include "platform/sequence.hpp"

namespace vl {

class Entity;
class Engine;
class Collider;

// A solid contact, delivered to OnCollisionEnter.
struct Collision {
    Collider* collider = nullptr;  // the other collider
    Entity* entity = nullptr;      // the other collider's entity
    vec2 point{0, 0};
    vec2 normal{0, 0};
    vec2 relativeVelocity{0, 0};
};

class Component : public Object {
public:
    virtual ~Component() = default;
    virtual const TypeInfo& typeInfo() const = 0;

    Entity& entity() const { return *entity_; }
    Engine& engine() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled and on an entity active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Callbacks; override what you need.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(const Collision&) {}

    // Timed sequences owned by this component.
    SequenceHandle startSequence(std::string_view name, Sequence seq);
    SequenceHandle startSequence(Sequence seq) { return startSequence({}, std::move(seq)); }
    void stopSequence(const std::string& name);
    void stopAllSequences();
    bool isSequenceRunning(const std::string& name) const;

    // Repeating calls. By name, through the field list's operations:
    void invokeRepeating(const std::string& op, double delay, double rate);
    void invoke(const std::string& op, double delay);
    // Or with a function (the name is for cancelling and the dump).
    void invokeRepeating(const std::string& name, std::function<void()> fn, double delay,
                         double rate);
    void cancelInvoke(const std::string& name = {});
    bool isInvoking(const std::string& name = {}) const;

    // Convenience for component code.
    template <class T>
    T* getComponent() const;

    // Awake has run.
    bool awoken() const { return awoken_; }
    // Destroyed (end of frame, after its OnDestroy): inert until its entity's
    // memory goes, skipped by every search.
    bool destroyed() const { return destroyed_; }

private:
    // The engine drives the callbacks and keeps these.
    friend class Engine;
    friend class Entity;
    Entity* entity_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyed_ = false;
    std::size_t liveIndex_ = static_cast<std::size_t>(-1);  // in the engine's live list
};

// An entity's own lists, in recycled blocks: a shot made and dropped every
// second costs the heap nothing for them once play has settled.
using ComponentList =
    std::vector<std::unique_ptr<Component>, PoolAllocator<std::unique_ptr<Component>>>;
using ChildList = std::vector<std::unique_ptr<Entity>, PoolAllocator<std::unique_ptr<Entity>>>;

class Entity : public Object {
public:
    explicit Entity(Engine& engine, std::string_view name = "Entity");
    ~Entity() override;

    Engine& engine() const { return engine_; }
    const std::string& name() const { return name_.str(); }
    void setName(std::string_view n) { name_ = Name(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void setLayer(int l) { layer_ = std::clamp(l, 0, 31); }

    // Activation follows the hierarchy.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool on);

    Entity* parent() const { return parent_; }
    const ChildList& children() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    Entity* child(std::size_t i) const {
        return i < children_.size() ? children_[i].get() : nullptr;
    }
    // Moves this entity under `p` (nullptr: to the scene root). With
    // keepWorld the world pose is kept, otherwise the local one.
    void setParent(Entity* p, bool keepWorld = true);
    // Finds a descendant by a relative path "A/B/C".
    Entity* find(std::string_view relPath) const;
    std::string path() const;
    Entity* root();

    // Survive scene loads (moves the entity to the scene root first).
    void dontDestroyOnLoad();
    bool survivesLoads() const { return surviveLoads_; }
    // Destroy at the end of the frame, with the children.
    void destroy();
    bool pendingDestroy() const { return pendingDestroy_; }

    // ---- Transform ----
    vec3 localPosition() const { return localPos_; }
    void setLocalPosition(const vec3& p) {
        localPos_ = p;
        touch();
    }
    quat localRotation() const { return localRot_; }
    void setLocalRotation(const quat& q) {
        localRot_ = glm::normalize(q);
        touch();
    }
    vec3 localEulerAngles() const { return eulerFromQuat(localRot_); }
    void setLocalEulerAngles(const vec3& e) { setLocalRotation(quatFromEuler(e)); }
    vec3 localScale() const { return localScale_; }
    void setLocalScale(const vec3& s) {
        localScale_ = s;
        touch();
    }

    vec3 position() const;
    void setPosition(const vec3& p);
    quat rotation() const;
    void setRotation(const quat& q);
    vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
    void setEulerAngles(const vec3& e) { setRotation(quatFromEuler(e)); }
    vec3 lossyScale() const;
    vec3 right() const { return rotation() * vec3(1, 0, 0); }
    vec3 up() const { return rotation() * vec3(0, 1, 0); }
    vec3 forward() const { return rotation() * vec3(0, 0, 1); }
    // Moves by `d` in own axes (selfSpace) or world axes.
    void translate(const vec3& d, bool selfSpace = true);
    void rotateBy(const vec3& eulerDeg, bool selfSpace = true);
    glm::mat4 localMatrix() const;
    glm::mat4 localToWorld() const;
    glm::mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
    vec3 transformPoint(const vec3& p) const { return vec3(localToWorld() * vec4(p, 1)); }
    vec3 inverseTransformPoint(const vec3& p) const { return vec3(worldToLocal() * vec4(p, 1)); }
    // Bumped on every change of this entity's or an ancestor's pose (read by
    // physics to notice transform-driven movement).
    std::uint64_t poseVersion() const;

    // ---- Components ----
    template <class T, class... Args>
    T* addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        attach(std::move(c));
        return raw;
    }
    Component* addComponent(std::unique_ptr<Component> c) { return attach(std::move(c)); }
    const ComponentList& components() const { return components_; }

    template <class T>
    T* getComponent() const {
        for (const auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Depth first, this entity first; inactive descendants are skipped
    // unless includeInactive.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy_)
            if (T* t = getComponent<T>()) return t;
        for (const auto& ch : children_) {
            if (!includeInactive && !ch->activeSelf_) continue;
            if (T* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collectInChildren<T>(out, includeInactive);
        return out;
    }
    // Calls fn(T&) for each, in getComponentsInChildren's order, with no
    // list made.
    template <class T, class F>
    void forEachComponentInChildren(F&& fn, bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy_)
            for (const auto& c : components_)
                if (!c->destroyed_)
                    if (auto* t = dynamic_cast<T*>(c.get())) fn(*t);
        for (const auto& ch : children_) {
            if (!includeInactive && !ch->activeSelf_) continue;
            ch->forEachComponentInChildren<T>(fn, includeInactive);
        }
    }
    template <class T>
    T* getComponentInParent() const {
        for (const Entity* e = this; e; e = e->parent_)
            if (T* t = e->getComponent<T>()) return t;
        return nullptr;
    }
    Component* getComponentByName(std::string_view typeName) const;

private:
    // The engine and the scene builder link trees and drive activation.
    friend class Engine;
    friend class SceneBuild;
    void propagateActive(bool active);
    void attachChild(std::unique_ptr<Entity> child);
    std::unique_ptr<Entity> detachChild(Entity* child);
    void markPendingDestroy();
    bool inWorld() const;

    template <class T>
    void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
        forEachComponentInChildren<T>([&](T& t) { out.push_back(&t); }, includeInactive);
    }
    Component* attach(std::unique_ptr<Component> c);
    void touch() { ++poseVersion_; }

    Engine& engine_;
    // Kept once per text (names come from scene and template files): a shot
    // made in play copies its name as a pointer.
    Name name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool pendingDestroy_ = false;
    bool surviveLoads_ = false;
    bool inWorld_ = false;  // a root held by the engine
    Entity* parent_ = nullptr;
    ChildList children_;
    ComponentList components_;
    vec3 localPos_{0, 0, 0};
    quat localRot_{1, 0, 0, 0};
    vec3 localScale_{1, 1, 1};
    std::uint64_t poseVersion_ = 0;
};

template <class T>
T* Component::getComponent() const {
    return entity_->getComponent<T>();
}

// Shows or hides a referenced entity; nothing happens when it is gone.
inline void setActive(const Ref<Entity>& e, bool on) {
    if (Entity* p = e.get()) p->setActive(on);
}

// Appends the descendants of `e` that are active themselves, depth first; an
// inactive entity hides its whole subtree.
inline void collectActiveDescendants(const Entity& e, std::vector<Ref<Entity>>& out) {
    for (const auto& ch : e.children()) {
        if (!ch->activeSelf()) continue;
        out.emplace_back(ch.get());
        collectActiveDescendants(*ch, out);
    }
}

// ---- Reference codecs ----
template <class T>
std::string componentLabel() {
    if constexpr (requires { T::staticTypeInfo(); })
        return T::staticTypeInfo().name;
    else
        return typeid(T).name();
}

template <class T>
json Codec<Ref<T>>::save(const Ref<T>& r) {
    T* p = r.get();
    if (!p) return nullptr;
    if constexpr (std::is_base_of_v<Entity, T>) {
        return entityPath(p);
    } else {
        return entityPath(&static_cast<const Component*>(p)->entity());
    }
}

template <class T>
void Codec<Ref<T>>::load(Ref<T>& r, const json& j, LoadContext& ctx) {
    if (j.is_null()) {
        r.reset();
        return;
    }
    if (!j.is_string()) throw FieldError("expected an entity path, got " + j.dump());
    const std::string& path = j.get_ref<const std::string&>();
    if (path.empty()) {
        r.reset();
        return;
    }
    ctx.resolveEntity(path, [&r, path](Entity* e) {
        if constexpr (std::is_base_of_v<Entity, T>) {
            r.reset(e);
        } else {
            T* c = e->getComponent<T>();
            if (!c)
                throw FieldError("\"" + path + "\" has no " + componentLabel<T>() + " component");
            r.reset(c);
        }
    });
}

}  // namespace vl
