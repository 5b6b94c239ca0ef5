#pragma once
// The engine: owns the world (the entity trees), time, the log, the random
// source, preferences, input, timed sequences, tweens, scenes, and the
// pluggable subsystems (physics, animation, audio, UI, ...).
//
// One frame, Engine::step(dt):
//   1. time advances (dt clamped to Time::kMaxDelta, scaled by timeScale);
//   2. pending Start callbacks;
//   3. physics ticks: while the accumulator holds a fixed step: pending
//      Starts, FixedUpdate, subsystems' fixedStep (the physics step and its
//      contact callbacks);
//   4. pending Starts, Update;
//   5. timed sequences and repeating calls that are due;
//   6. tweens; subsystems' animate (animation, particles);
//   7. LateUpdate; subsystems' lateFrame;
//   8. end of frame: destruction, scene switch, preference and settings flush,
//      subsystems' endFrame, input edge reset.
//
// Teardown, one routine for a scene switch and for the engine's end:
// subsystems hear sceneUnloading, then the roots are destroyed the last one
// first, each tree children before parents and OnDisable before OnDestroy
// on each entity. A switch spares the roots that survive loads; the end
// takes them too, and then any root an OnDestroy made meanwhile.
//
// A subsystem may hold the scene (holdsScene(), e.g. a full-screen advert):
// a step then runs only the subsystems' heldFrame and the destruction
// queue, and resets key edges. Time, frame count, ticks, timed sequences,
// tweens, animation, physics and scene switches all wait. Holding lets go
// of every key and pointer (holdStarted); the first frame that runs again
// sees the "up" of each key that was down when the hold began and is not
// down now.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/prefs.hpp"
#include "platform/random.hpp"
#include "platform/scenes.hpp"
#include "platform/sequence.hpp"
#include "platform/settings.hpp"
#include "platform/time.hpp"
#include "platform/tween.hpp"

namespace vl {

class Engine;

// A pluggable part of the engine, created with every Engine from its
// static registration (VL_SUBSYSTEM).
class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual void beginFrame(Engine&) {}
    virtual void fixedStep(Engine&, float /*dt*/) {}
    virtual void animate(Engine&, float /*dt*/) {}
    virtual void lateFrame(Engine&) {}
    virtual void endFrame(Engine&) {}
    // The scene is held while any subsystem says so (see Engine::step).
    virtual bool holdsScene() const { return false; }
    // A hold begins (before its first held frame).
    virtual void holdStarted(Engine&) {}
    // One held frame of `dt` unscaled seconds (clamped to Time::kMaxDelta).
    virtual void heldFrame(Engine&, double /*dt*/) {}
    // Before a scene switch destroys the old scene's entities.
    virtual void sceneUnloading(Engine&) {}
    // After a switch, each entity of the new scene and of every template it
    // may make (built on its own, never put in the world): load what making
    // and playing one will read from disk, so play itself reads nothing.
    // Nothing is reported here; a problem is reported when it is met in play.
    virtual void prepare(Engine&, const Entity&) {}
    // After the preparation: room for `room` more entries than the scene
    // holds in each list that play adds to and empties, so their first
    // growths fall at the switch rather than in play.
    virtual void reserve(Engine&, std::size_t /*room*/) {}
    // State dump hooks.
    virtual void dumpEntity(const Entity&, json&) const {}
    virtual void dumpState(json&) const {}
};

// Where each subsystem stands, all in one place: subsystems are made in this
// order (lowest first) and every phase of a frame (beginFrame, fixedStep,
// animate, lateFrame, endFrame, the held frames, sceneUnloading) visits them
// in it. The gaps leave room for new ones.
enum class SubsystemOrder : int {
    Physics = 100,
    Animation = 200,
    Particles = 300,
    Audio = 400,
    Texts = 450,
    UI = 500,
    Focus = 510,
    Ads = 600,
    Leaderboards = 650,
};

struct SubsystemFactory {
    SubsystemOrder order;
    std::function<std::unique_ptr<Subsystem>(Engine&)> create;
};
class SubsystemRegistry {
public:
    static std::vector<SubsystemFactory>& all();
};
template <class T>
struct SubsystemRegistrar {
    explicit SubsystemRegistrar(SubsystemOrder order) {
        SubsystemRegistry::all().push_back(
            {order, [](Engine& e) { return std::unique_ptr<Subsystem>(new T(e)); }});
    }
};
// In the subsystem's .cpp, once: VL_SUBSYSTEM(Physics) (its place is
// SubsystemOrder::Physics).
#define VL_SUBSYSTEM(Type) \
    static const ::vl::SubsystemRegistrar<Type> vl_subsystem_##Type(::vl::SubsystemOrder::Type);

struct EngineConfig {
    std::filesystem::path assetsDir;               // default: findAssetsDir() (paths.hpp)
    std::optional<std::filesystem::path> dataDir;  // none: preferences in memory only
    std::uint64_t seed = 1;
    bool headless = true;
    bool echoLog = false;
    std::map<std::string, std::string> settings;  // string settings (ads mode, rating address, ...)
};

class Engine {
    EngineConfig config_;  // first: the members below are built from it

public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of the running game (the last one constructed and alive).
    static Engine& current();
    static bool hasCurrent();

    const EngineConfig& config() const { return config_; }
    std::string setting(const std::string& key, const std::string& fallback = {}) const;
    void setSetting(const std::string& key, std::string value) {
        config_.settings[key] = std::move(value);
    }
    const std::filesystem::path& assetsDir() const { return config_.assetsDir; }
    bool headless() const { return config_.headless; }

    Time time;
    Log log;
    Random random;
    Prefs prefs;
    Settings settings;  // the player's settings (settings.hpp)
    Input input;
    Scheduler scheduler;
    Tweens tweens;
    Scenes scenes;

    template <class T>
    T* subsystem() const {
        for (const auto& s : subsystems_)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Subsystem>>& subsystems() const { return subsystems_; }

    // Runs one frame of `dt` unscaled seconds.
    void step(double dt);
    // Runs frames until `frames` have passed.
    void run(int frames, double dt = 1.0 / 60.0);
    // Whether a subsystem holds the scene (the next step will not advance it).
    bool held() const;

    // ---- The world ----
    // A new, active entity at the scene root (or under parent), created now.
    Entity* createEntity(const std::string& name = "Entity", Entity* parent = nullptr);
    // Adds a built tree to the world root and activates it.
    Entity* adopt(std::unique_ptr<Entity> root, Entity* parent = nullptr);
    // From a template; nullptr (with a log line) if it cannot be built.
    Entity* instantiate(const TemplateRef& tmpl, const vec3& position, const quat& rotation,
                        Entity* parent = nullptr);
    Entity* instantiate(const TemplateRef& tmpl, Entity* parent = nullptr);
    void destroy(Entity* e);
    void destroy(Component* c);
    // The application goes to the background (true) or comes back (false):
    // OnApplicationPause of every started, active and enabled component.
    void applicationPause(bool paused);

    const std::vector<std::unique_ptr<Entity>>& roots() const { return roots_; }
    // Names from the scene root joined by '/' (inactive entities included).
    Entity* find(std::string_view path) const;
    std::vector<Entity*> findWithTag(std::string_view tag) const;  // active only
    Entity* findWithTagFirst(std::string_view tag) const;
    template <class T>
    T* findComponent() const {
        for (const auto& r : roots_)
            if (T* t = r->getComponentInChildren<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> findComponents() const {
        std::vector<T*> out;
        for (const auto& r : roots_)
            for (T* t : r->getComponentsInChildren<T>()) out.push_back(t);
        return out;
    }
    std::size_t entityCount() const;
    void forEachEntity(const std::function<void(Entity&)>& fn) const;
    // Every entity of the scene, then every entity of each template the
    // scene may make (one a string field names, and those such templates
    // name in turn), each template built once on its own at the origin and
    // never put in the world; one that does not build is passed over (it is
    // reported when the game makes one).
    void forEachReachable(const std::function<void(Entity&)>& visit);

    // Runs one callback of a component (for subsystems that call them: the
    // scheduler, physics contacts); what it throws is logged with the
    // callback's name, the component and its entity, and goes no further.
    void runCallback(Component* c, const char* what, const std::function<void()>& fn);
    // Inside step() (scene loads then wait for the end of the frame).
    bool inFrame() const { return inFrame_; }

private:
    // Entities, components and scenes report to the engine here.
    friend class Entity;
    friend class Component;
    friend class Scenes;
    void componentAwoken(Component* c);
    void queueStart(Component* c);
    std::unique_ptr<Entity> detachRoot(Entity* e);
    void switchScene(std::vector<std::unique_ptr<Entity>> newRoots);
    // Reads every template the scene may make (and the ones those may make)
    // and lets the subsystems prepare their entities.
    void prepareReachable();
    // Room in the engine's lists and the subsystems' for what play makes
    // and drops (Subsystem::reserve).
    void reserveForPlay();

    // A template built and not yet in the world; nullptr with a log line.
    std::unique_ptr<Entity> buildFromTemplate(const TemplateRef& tmpl);
    void runStarts();
    // Each live, started, active and enabled component whose type has one
    // of the `calls` callbacks.
    static constexpr std::uint8_t kCallsFixedUpdate = 1, kCallsUpdate = 2, kCallsLateUpdate = 4;
    void forEachLive(const std::function<void(Component*)>& fn, std::uint8_t calls = 0xff);
    void destroyNow(Entity* e);
    void destroyComponentNow(Component* c);
    // The one teardown of the world, for a scene switch or the end (see
    // engine.cpp for the order).
    enum class Teardown { SceneSwitch, Exit };
    void destroyRoots(Teardown why);
    // At the end, rounds of roots made by OnDestroy callbacks before the
    // rest go without callbacks.
    static constexpr int kTeardownRounds = 16;
    void endOfFrame();
    void heldStep(double dt);
    // Destroys what is queued (and what its OnDestroy destroys in turn).
    void destroyQueued();

    std::vector<std::unique_ptr<Subsystem>> subsystems_;
    std::vector<std::unique_ptr<Entity>> roots_;
    bool unloading_ = false;  // destroyRoots is running
    std::vector<Component*> live_;
    std::vector<std::uint8_t> liveCalls_;  // beside live_: the kCalls bits of each one's type
    std::vector<Ref<Component>> startQueue_;
    std::vector<Ref<Component>> startSpare_;  // runStarts' list between runs
    std::vector<Ref<Entity>> destroyQueue_;
    std::vector<Ref<Component>> destroyComponents_;
    bool warmAfterFrame_ = false;             // tops the pool up after a scene's first frame
    std::vector<Ref<Entity>> spareEntities_;  // the queues' room between frames
    std::vector<Ref<Component>> spareComponents_;
    double fixedAccumulator_ = 0;
    bool inFrame_ = false;
    bool holding_ = false;              // the last step was held
    std::set<std::string> keysAtHold_;  // keys let go when the hold began
    bool backgrounded_ = false;
    Engine* previous_ = nullptr;
};

// Shorthand for component code.
inline Engine& engine() { return Engine::current(); }

}  // namespace vl
