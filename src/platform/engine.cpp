#include "platform/engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "platform/paths.hpp"
#include "platform/scene_build.hpp"

namespace vl {

namespace {
Engine* g_current = nullptr;
}  // namespace

std::vector<SubsystemFactory>& SubsystemRegistry::all() {
    static std::vector<SubsystemFactory> v;
    return v;
}

Engine::Engine(EngineConfig config)
    : config_(std::move(config)),
      random(config_.seed),
      prefs(log),
      settings(log),
      scheduler(*this),
      tweens(*this),
      scenes(*this) {
    if (config_.assetsDir.empty()) config_.assetsDir = findAssetsDir();
    previous_ = g_current;
    g_current = this;
    log.setEcho(config_.echoLog);
    prefs.open(config_.dataDir);
    settings.open(config_.dataDir);
    auto factories = SubsystemRegistry::all();
    std::stable_sort(
        factories.begin(), factories.end(),
        [](const SubsystemFactory& a, const SubsystemFactory& b) { return a.order < b.order; });
    for (const auto& f : factories) subsystems_.push_back(f.create(*this));
}

Engine::~Engine() {
    // Tear the world down while subsystems still exist.
    destroyRoots(Teardown::Exit);
    tweens.killAll();
    prefs.flush();
    settings.flush();
    subsystems_.clear();
    g_current = previous_;
}

Engine& Engine::current() { return *g_current; }
bool Engine::hasCurrent() { return g_current != nullptr; }

std::string Engine::setting(const std::string& key, const std::string& fallback) const {
    auto it = config_.settings.find(key);
    return it == config_.settings.end() ? fallback : it->second;
}

void Engine::runCallback(Component* c, const char* what, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        log.error(std::string(what) + " of " + c->typeInfo().name + " on " + c->entity().path() +
                  " failed: " + e.what());
    }
}

void Engine::componentAwoken(Component* c) {
    c->liveIndex_ = live_.size();
    live_.push_back(c);
    const TypeInfo& t = c->typeInfo();
    liveCalls_.push_back(static_cast<std::uint8_t>((t.hasFixedUpdate ? kCallsFixedUpdate : 0) |
                                                   (t.hasUpdate ? kCallsUpdate : 0) |
                                                   (t.hasLateUpdate ? kCallsLateUpdate : 0)));
}

void Engine::queueStart(Component* c) {
    if (c->startQueued_ || c->started_) return;
    c->startQueued_ = true;
    startQueue_.emplace_back(c);
}

void Engine::runStarts() {
    // Starts may create more components; run until the queue is empty.
    for (int guard = 0; !startQueue_.empty() && guard < 64; ++guard) {
        // The queue runs from the spare list, which takes its place (a
        // frame's starts reuse the two lists' room rather than the heap's).
        std::vector<Ref<Component>> queue = std::move(startSpare_);
        queue.clear();
        queue.swap(startQueue_);
        for (auto& r : queue) {
            Component* c = r.get();
            if (!c) continue;
            c->startQueued_ = false;
            if (c->started_ || c->destroyed_) continue;
            if (!c->isActiveAndEnabled()) continue;  // queued again on enable
            c->started_ = true;
            runCallback(c, "Start", [c] { c->Start(); });
        }
        queue.clear();
        if (queue.capacity() > startSpare_.capacity()) startSpare_ = std::move(queue);
    }
}

void Engine::forEachLive(const std::function<void(Component*)>& fn, std::uint8_t calls) {
    const std::size_t n = live_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The mask first: a component without the callback is not touched.
        if (!(liveCalls_[i] & calls)) continue;
        Component* c = live_[i];
        if (!c || !c->started_ || c->destroyed_ || !c->isActiveAndEnabled()) continue;
        fn(c);
    }
}

bool Engine::held() const {
    for (const auto& s : subsystems_)
        if (s->holdsScene()) return true;
    return false;
}

void Engine::heldStep(double dt) {
    inFrame_ = true;
    if (!holding_) {
        holding_ = true;
        keysAtHold_ = input.releaseAll();
        for (auto& s : subsystems_) s->holdStarted(*this);
    }
    const double d = std::isfinite(dt) ? std::clamp(dt, 0.0, Time::kMaxDelta) : 0.0;
    for (auto& s : subsystems_) s->heldFrame(*this, d);
    destroyQueued();
    input.endFrame();
    inFrame_ = false;
}

void Engine::applicationPause(bool paused) {
    if (paused == backgrounded_) return;
    backgrounded_ = paused;
    forEachLive([this, paused](Component* c) {
        runCallback(c, "OnApplicationPause", [c, paused] { c->OnApplicationPause(paused); });
    });
}

void Engine::step(double dt) {
    if (held()) {
        heldStep(dt);
        return;
    }
    if (holding_) {
        // The scene never saw these keys go up.
        holding_ = false;
        for (const auto& k : keysAtHold_)
            if (!input.getKey(k)) input.markReleased(k);
        keysAtHold_.clear();
    }
    inFrame_ = true;
    time.beginFrame(dt);
    log.setClock(time.frameCount(), time.time());
    for (auto& s : subsystems_) s->beginFrame(*this);
    runStarts();

    fixedAccumulator_ += time.frameDelta();
    int ticks = 0;
    while (fixedAccumulator_ + 1e-9 >= Time::kFixedStep && ticks < 8) {
        fixedAccumulator_ -= Time::kFixedStep;
        ++ticks;
        runStarts();
        time.setInFixed(true);
        forEachLive(
            [this](Component* c) { runCallback(c, "FixedUpdate", [c] { c->FixedUpdate(); }); },
            kCallsFixedUpdate);
        for (auto& s : subsystems_) s->fixedStep(*this, static_cast<float>(Time::kFixedStep));
        time.setInFixed(false);
    }
    if (ticks == 8) fixedAccumulator_ = 0;  // never spiral after a stall

    runStarts();
    forEachLive([this](Component* c) { runCallback(c, "Update", [c] { c->Update(); }); },
                kCallsUpdate);
    scheduler.tick();
    tweens.tick(time.deltaTime(), time.unscaledDeltaTime());
    for (auto& s : subsystems_) s->animate(*this, time.deltaTime());
    forEachLive([this](Component* c) { runCallback(c, "LateUpdate", [c] { c->LateUpdate(); }); },
                kCallsLateUpdate);
    for (auto& s : subsystems_) s->lateFrame(*this);
    endOfFrame();
    inFrame_ = false;
}

void Engine::run(int frames, double dt) {
    for (int i = 0; i < frames; ++i) step(dt);
}

void Engine::endOfFrame() {
    destroyQueued();
    // A scene's first frame has run its starts and first bursts: the pool
    // is topped up again past what they took.
    if (warmAfterFrame_) {
        warmAfterFrame_ = false;
        pool::warm();
    }
    scenes.tick();
    scenes.endFrame();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < live_.size(); ++i) {
        if (!live_[i]) continue;
        live_[kept] = live_[i];
        liveCalls_[kept] = liveCalls_[i];
        live_[kept]->liveIndex_ = kept;
        ++kept;
    }
    live_.resize(kept);
    liveCalls_.resize(kept);
    prefs.flush();
    settings.flush();
    for (auto& s : subsystems_) s->endFrame(*this);
    input.endFrame();
}

void Engine::destroyQueued() {
    for (int guard = 0; guard < 16 && (!destroyQueue_.empty() || !destroyComponents_.empty());
         ++guard) {
        // The lists go round: the queue takes the spare one's room, so
        // steady play grows neither (a nested call finds no spare and
        // simply starts a list of its own).
        auto comps = std::move(destroyComponents_);
        destroyComponents_ = std::move(spareComponents_);
        destroyComponents_.clear();
        for (auto& r : comps)
            if (Component* c = r.get()) destroyComponentNow(c);
        comps.clear();
        spareComponents_ = std::move(comps);
        auto ents = std::move(destroyQueue_);
        destroyQueue_ = std::move(spareEntities_);
        destroyQueue_.clear();
        for (auto& r : ents)
            if (Entity* e = r.get()) destroyNow(e);
        ents.clear();
        spareEntities_ = std::move(ents);
    }
}

Entity* Engine::createEntity(const std::string& name, Entity* parent) {
    auto e = std::make_unique<Entity>(*this, name);
    return adopt(std::move(e), parent);
}

Entity* Engine::adopt(std::unique_ptr<Entity> root, Entity* parent) {
    Entity* raw = root.get();
    if (parent) {
        parent->attachChild(std::move(root));
        return raw;
    }
    raw->inWorld_ = true;
    roots_.push_back(std::move(root));
    if (raw->activeSelf() && !raw->activeInHierarchy()) raw->propagateActive(true);
    return raw;
}

std::unique_ptr<Entity> Engine::detachRoot(Entity* e) {
    // From the back: the roots made at run time (shots, effects), the ones
    // that come and go, sit there.
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
        if (it->get() == e) {
            std::unique_ptr<Entity> out = std::move(*it);
            roots_.erase(std::next(it).base());
            out->inWorld_ = false;
            return out;
        }
    return nullptr;
}

std::unique_ptr<Entity> Engine::buildFromTemplate(const TemplateRef& tmpl) {
    if (!tmpl) {
        log.error("instantiate: no template given");
        return nullptr;
    }
    try {
        SceneBuild b(*this, SceneBuild::OfTemplate{tmpl.name});
        return b.buildTemplate(tmpl.name);
    } catch (const std::exception& ex) {
        log.error(std::string("instantiate failed: ") + ex.what());
        return nullptr;
    }
}

Entity* Engine::instantiate(const TemplateRef& tmpl, const vec3& position, const quat& rotation,
                            Entity* parent) {
    std::unique_ptr<Entity> e = buildFromTemplate(tmpl);
    if (!e) return nullptr;
    if (!parent) {
        e->setLocalPosition(position);
        e->setLocalRotation(rotation);
        return adopt(std::move(e));
    }
    // Keep the requested world pose under the parent.
    Entity* raw = adopt(std::move(e), parent);
    raw->setPosition(position);
    raw->setRotation(rotation);
    return raw;
}

Entity* Engine::instantiate(const TemplateRef& tmpl, Entity* parent) {
    std::unique_ptr<Entity> e = buildFromTemplate(tmpl);
    return e ? adopt(std::move(e), parent) : nullptr;
}

void Engine::destroy(Entity* e) {
    if (!e || e->pendingDestroy()) return;
    e->markPendingDestroy();
    // Always at the end of a frame (outside one, at the end of the next), so
    // a callback that removes its own entity never cuts short the creation
    // steps of the components beside it.
    destroyQueue_.emplace_back(e);
}

void Engine::destroy(Component* c) {
    if (!c || c->destroyed_) return;
    destroyComponents_.emplace_back(c);
}

void Engine::destroyComponentNow(Component* c) {
    Entity& owner = c->entity();
    if (c->awoken_ && c->enabled() && owner.activeInHierarchy())
        runCallback(c, "OnDisable", [c] { c->OnDisable(); });
    if (c->awoken_) runCallback(c, "OnDestroy", [c] { c->OnDestroy(); });
    c->destroyed_ = true;
    scheduler.forgetOwner(c);
    if (c->liveIndex_ < live_.size() && live_[c->liveIndex_] == c) live_[c->liveIndex_] = nullptr;
    c->markDead();
    // Memory goes with the entity; the component stays inert until then.
}

void Engine::destroyNow(Entity* e) {
    // Callbacks first (children before parents), then free the tree.
    std::function<void(Entity*)> notify = [&](Entity* x) {
        for (auto& ch : x->children()) notify(ch.get());
        for (auto& cp : x->components()) {
            Component* c = cp.get();
            if (c->destroyed_) continue;
            if (c->awoken_ && c->enabled() && x->activeInHierarchy())
                runCallback(c, "OnDisable", [c] { c->OnDisable(); });
        }
        for (auto& cp : x->components()) {
            Component* c = cp.get();
            if (c->destroyed_) continue;
            if (c->awoken_) runCallback(c, "OnDestroy", [c] { c->OnDestroy(); });
            c->destroyed_ = true;
            scheduler.forgetOwner(c);
            if (c->liveIndex_ < live_.size() && live_[c->liveIndex_] == c)
                live_[c->liveIndex_] = nullptr;
            c->markDead();
        }
        x->markDead();
    };
    notify(e);
    // While the world is torn down, dead roots stay in the list until one
    // sweep at the end (destroyRoots).
    if (!e->parent() && unloading_) return;
    std::unique_ptr<Entity> owned = e->parent() ? e->parent()->detachChild(e) : detachRoot(e);
    // `owned` frees the tree here.
}

void Engine::destroyRoots(Teardown why) {
    // One order for a scene switch and for the end: the last root first (a
    // later root, such as one made at run time, may lean on an earlier one,
    // as a C++ object's later members may lean on its earlier ones), each
    // tree children before parents, OnDisable before OnDestroy per entity.
    // A switch keeps the roots that survive loads and leaves alone the roots
    // made while it runs; the end takes everything, in rounds, so roots made
    // by an OnDestroy go too.
    for (auto& s : subsystems_) s->sceneUnloading(*this);
    const bool outer = !unloading_;  // a switch inside another's OnDestroy
    unloading_ = true;
    std::vector<Ref<Entity>> doomed;
    for (int round = 0;; ++round) {
        doomed.clear();
        for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
            if ((*it)->alive() && (why == Teardown::Exit || !(*it)->survivesLoads()))
                doomed.emplace_back(it->get());
        if (doomed.empty()) break;
        if (round == kTeardownRounds) {
            log.error("teardown: OnDestroy keeps making entities; " +
                      std::to_string(doomed.size()) + " roots go without their callbacks");
            break;
        }
        for (const auto& r : doomed)
            if (Entity* e = r.get()) destroyNow(e);
        if (why == Teardown::SceneSwitch) break;
    }
    if (!outer) return;
    unloading_ = false;
    // Out of the list in one sweep (taking each out as it goes would scan
    // the list per root), then freed, outside the list.
    std::vector<std::unique_ptr<Entity>> dead;
    auto keep = std::stable_partition(roots_.begin(), roots_.end(), [why](const auto& r) {
        return why == Teardown::SceneSwitch && r->alive();
    });
    for (auto it = keep; it != roots_.end(); ++it) {
        (*it)->inWorld_ = false;
        dead.push_back(std::move(*it));
    }
    roots_.erase(keep, roots_.end());
    dead.clear();  // frees the trees
}

void Engine::switchScene(std::vector<std::unique_ptr<Entity>> newRoots) {
    destroyRoots(Teardown::SceneSwitch);
    startQueue_.erase(
        std::remove_if(startQueue_.begin(), startQueue_.end(), [](const auto& r) { return !r; }),
        startQueue_.end());
    for (auto& r : newRoots) adopt(std::move(r));
    prepareReachable();
    reserveForPlay();
}

namespace {
// How many more entries than the scene starts with the lists play fills
// have room for after a switch: more shots, bursts and sequences than a
// boss fight keeps at once. Past it they grow as lists do, and keep it.
constexpr std::size_t kPlayRoom = 256;

template <class V>
void roomFor(V& v, std::size_t n) {
    if (v.capacity() < n) v.reserve(n);
}
}  // namespace

void Engine::reserveForPlay() {
    roomFor(roots_, roots_.size() + kPlayRoom);
    roomFor(startQueue_, startQueue_.size() + kPlayRoom);
    roomFor(startSpare_, kPlayRoom);
    roomFor(destroyQueue_, kPlayRoom);
    roomFor(spareEntities_, kPlayRoom);
    roomFor(destroyComponents_, kPlayRoom);
    roomFor(spareComponents_, kPlayRoom);
    log.reserve(kPlayRoom);
    scheduler.reserve(kPlayRoom);
    tweens.reserve(kPlayRoom);
    for (auto& s : subsystems_) s->reserve(*this, kPlayRoom);
    pool::warm();
    warmAfterFrame_ = true;
}

namespace {
// Every string in a field's value (lists and objects included).
void stringsOf(const json& j, const std::function<void(const std::string&)>& fn) {
    if (j.is_string()) {
        fn(j.get_ref<const std::string&>());
    } else if (j.is_array() || j.is_object()) {
        for (const auto& v : j) stringsOf(v, fn);
    }
}
}  // namespace

void Engine::prepareReachable() {
    forEachReachable([this](Entity& e) {
        for (auto& s : subsystems_) s->prepare(*this, e);
    });
}

void Engine::forEachReachable(const std::function<void(Entity&)>& visit) {
    // A template is named by a string field (a TemplateRef, or a list of
    // them); each is built once on its own, which reads and keeps its file,
    // and looked into for the templates it names in turn.
    Templates& templates = scenes.templates();
    std::set<std::string, std::less<>> seen;
    std::vector<std::string> todo;
    auto look = [&](Entity& e) {
        for (const auto& cp : e.components()) {
            const Component& c = *cp;
            if (c.destroyed()) continue;
            for (const FieldInfo& f : c.typeInfo().fields)
                stringsOf(f.save(c), [&](const std::string& name) {
                    if (seen.insert(name).second && templates.exists(name)) todo.push_back(name);
                });
        }
        visit(e);
    };
    std::function<void(Entity&)> walk = [&](Entity& e) {
        look(e);
        for (const auto& ch : e.children()) walk(*ch);
    };
    forEachEntity(look);
    while (!todo.empty()) {
        const std::string name = std::move(todo.back());
        todo.pop_back();
        try {
            SceneBuild build(*this, SceneBuild::OfTemplate{name});
            const std::unique_ptr<Entity> root = build.buildTemplate(name);
            if (root) walk(*root);
        } catch (const std::exception&) {
            // Reported when the game makes one.
        }
    }
}

Entity* Engine::find(std::string_view path) const {
    const auto slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (const auto& r : roots_)
        if (r->name() == first && !r->pendingDestroy() && r->alive()) {
            if (rest.empty()) return r.get();
            if (Entity* e = r->find(rest)) return e;
        }
    return nullptr;
}

void Engine::forEachEntity(const std::function<void(Entity&)>& fn) const {
    std::function<void(Entity&)> walk = [&](Entity& e) {
        fn(e);
        for (const auto& ch : e.children()) walk(*ch);
    };
    for (const auto& r : roots_)
        if (r->alive()) walk(*r);
}

std::vector<Entity*> Engine::findWithTag(std::string_view tag) const {
    std::vector<Entity*> out;
    forEachEntity([&](Entity& e) {
        if (e.activeInHierarchy() && !e.pendingDestroy() && e.tag() == tag) out.push_back(&e);
    });
    return out;
}

Entity* Engine::findWithTagFirst(std::string_view tag) const {
    auto v = findWithTag(tag);
    return v.empty() ? nullptr : v.front();
}

std::size_t Engine::entityCount() const {
    std::size_t n = 0;
    forEachEntity([&](Entity&) { ++n; });
    return n;
}

}  // namespace vl
