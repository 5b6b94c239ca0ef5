/*
 * Emits, ages and moves particles, and registers the fields of particle systems and line
 * renderers. A system joins the Particles subsystem from Start or play; each frame the subsystem
 * drops dead references, recounts the particles and advances the active systems.
 * ParticleSystem::advance moves the particles already there, then turns the elapsed time into
 * whole births through emitOne, which respects both the system's cap and the world's.
 * ParticleSystem::simulate takes the same path directly, without waiting for the frame.
 */
#include "platform/particles.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine.hpp"

namespace vl {

// Simulates every live particle system once per frame, in scaled time (a
// frozen game freezes its particles; simulate() moves them anyway).
class Particles : public Subsystem {
public:
    explicit Particles(Engine&) {}
    void add(ParticleSystem* ps) {
        // Start and play both call this, often one right after the other; a second entry would
        // advance the system twice a frame.
        for (const auto& r : systems_)
            if (r.get() == ps) return;
        systems_.emplace_back(ps);
    }
    void reserve(Engine& e, std::size_t room) override {
        systems_.reserve(systems_.size() + room);
        e.forEachEntity([](Entity& en) {
            for (const auto& c : en.components())
                if (auto* ps = dynamic_cast<ParticleSystem*>(c.get())) ps->reserveFirstRoom();
        });
    }
    void remove(ParticleSystem* ps) {
        std::erase_if(systems_, [&](const Ref<ParticleSystem>& r) { return !r || r.get() == ps; });
    }
    void animate(Engine&, float dt) override {
        std::erase_if(systems_, [](const Ref<ParticleSystem>& r) { return !r; });
        // Recounted before the dt check, so the count is fresh in a frozen frame too, when play or
        // simulate may still emit. Between recounts it only grows: a particle that dies during the
        // frame holds its place until the next one.
        live_ = 0;
        for (const auto& r : systems_)
            if (const ParticleSystem* ps = r.get()) live_ += ps->particleCount();
        if (dt <= 0) return;
        // Indexed, with the size read on each turn, so the loop stays valid if the list grows
        // while a system advances.
        for (std::size_t i = 0; i < systems_.size(); ++i)
            if (ParticleSystem* ps = systems_[i].get(); ps && ps->isActiveAndEnabled())
                ps->advance(dt);
    }

    // Every system in the world together stays under a cap (counted each
    // frame, and as particles are born).
    bool mayEmit() const { return live_ < ParticleSystem::kMaxPerWorld; }
    void born() { ++live_; }

private:
    std::vector<Ref<ParticleSystem>> systems_;
    std::size_t live_ = 0;
};
VL_SUBSYSTEM(Particles)

void ParticleSystem::describe(Fields<ParticleSystem>& f) {
    f.field("rate", &ParticleSystem::rate)
        .field("burst", &ParticleSystem::burst)
        .field("lifetime", &ParticleSystem::lifetime)
        .field("speed", &ParticleSystem::speed)
        .field("spread", &ParticleSystem::spread)
        .field("sizeStart", &ParticleSystem::sizeStart)
        .field("sizeEnd", &ParticleSystem::sizeEnd)
        .field("colorStart", &ParticleSystem::colorStart)
        .field("colorEnd", &ParticleSystem::colorEnd)
        .field("gravity", &ParticleSystem::gravity)
        .field("worldSpace", &ParticleSystem::worldSpace)
        .field("sprite", &ParticleSystem::sprite)
        .field("playOnStart", &ParticleSystem::playOnStart)
        .field("duration", &ParticleSystem::duration)
        .field("additive", &ParticleSystem::additive)
        .field("sortingLayer", &ParticleSystem::sortingLayer)
        .field("order", &ParticleSystem::order)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .field("destroyWhenDone", &ParticleSystem::destroyWhenDone)
        .field("isEmitting", &ParticleSystem::emitting_, Private)
        .field("emitTime", &ParticleSystem::emitTime_, Private)
        .check(&ParticleSystem::problem)
        .op("play", &ParticleSystem::play)
        .op("stop", &ParticleSystem::stop)
        .op("clear", &ParticleSystem::clear)
        .op("simulate", &ParticleSystem::simulate);
}
VL_REGISTER(ParticleSystem)

namespace {
Particles* particlesOf(Engine& e) { return e.subsystem<Particles>(); }

std::string within(const char* what, double v, double lo, double hi) {
    if (std::isfinite(v) && v >= lo && v <= hi) return {};
    return std::string(what) + " must be from " + std::to_string(static_cast<long long>(lo)) +
           " to " + std::to_string(static_cast<long long>(hi)) + ", got " + json(v).dump();
}

}  // namespace

// Returns the first complaint in the order maxParticles, burst, rate; an empty string means that
// all three are in range.
std::string ParticleSystem::problem() const {
    for (const std::string& p :
         {within("ParticleSystem.maxParticles", maxParticles, 0, kMaxPerSystem),
          within("ParticleSystem.burst", burst, 0, kMaxPerSystem),
          within("ParticleSystem.rate", rate, 0, kMaxRate)})
        if (!p.empty()) return p;
    return {};
}

vec3 ParticleSystem::worldPositionOf(const Particle& p) const {
    // Local particles follow the entity when it moves or turns; world-space ones stay where they
    // were.
    return worldSpace ? p.pos : entity().transformPoint(p.pos);
}

void ParticleSystem::Start() {
    // The first particles' room now, with the scene (or the shot) it comes
    // in, rather than at a first emission later in play.
    reserveFirstRoom();
    if (Particles* s = particlesOf(engine())) s->add(this);
    if (playOnStart) play();
}

void ParticleSystem::OnDestroy() {
    if (Particles* s = particlesOf(engine())) s->remove(this);
}

void ParticleSystem::play() {
    if (Particles* s = particlesOf(engine())) s->add(this);
    emitting_ = true;
    played_ = true;
    emitTime_ = 0;
    emitAccum_ = 0;
    // Live particles count against the burst: with maxParticles 50, 40 alive and a burst of 30,
    // only 10 are born. If maxParticles was lowered below the live count, room is negative and the
    // loop does not run.
    const int room =
        std::clamp(maxParticles, 0, kMaxPerSystem) - static_cast<int>(particles_.size());
    for (int i = 0, n = std::min(burst, room); i < n; ++i) emitOne();
}

// Only births stop; live particles go on ageing and moving in advance until their life ends.
void ParticleSystem::stop() { emitting_ = false; }

void ParticleSystem::clear() {
    particles_.clear();
    emitAccum_ = 0;
}

void ParticleSystem::simulate(float dt) {
    if (dt > 0) advance(dt);
}

namespace {
constexpr int kFirstRoom = 32;
}  // namespace

void ParticleSystem::emitOne() {
    if (static_cast<int>(particles_.size()) >= std::clamp(maxParticles, 0, kMaxPerSystem)) return;
    Particles* world = particlesOf(engine());
    if (world && !world->mayEmit()) return;
    if (world) world->born();
    Random& rnd = engine().random;
    // The spread is the full opening: 60 gives angles from -30 to 30 degrees about the up axis. A
    // spread of 0 draws no random number.
    const float half = std::clamp(spread, 0.0f, 360.0f) * 0.5f;
    const float angle = glm::radians(half > 0 ? rnd.range(-half, half) : 0.0f);
    // Around the up axis, turning in the entity's plane.
    const vec3 dirLocal(-std::sin(angle), std::cos(angle), 0.0f);
    Particle p;
    if (worldSpace) {
        // The entity's rotation is applied once, at birth, so turning it later does not bend the
        // path of particles already flying.
        p.pos = entity().position();
        p.vel = entity().rotation() * dirLocal * speed;
    } else {
        p.pos = vec3(0, 0, 0);
        p.vel = dirLocal * speed;
    }
    p.age = 0;
    p.life = std::max(lifetime, 0.0f);
    reserveFirstRoom();
    particles_.push_back(p);
}

// Does nothing once there is any capacity, so Start, Particles::reserve and emitOne can each call
// it freely. A maxParticles of 10 reserves 10, while larger values stop at kFirstRoom.
void ParticleSystem::reserveFirstRoom() {
    // A new system's first particles: room for a few at once, not one
    // doubling after another (a shot's trail is born with every shot).
    if (particles_.capacity() == 0)
        particles_.reserve(static_cast<std::size_t>(
            std::clamp(maxParticles, 1, std::min(kMaxPerSystem, kFirstRoom))));
}

void ParticleSystem::advance(float dt) {
    // Live particles age and move; the dead go.
    for (auto& p : particles_) {
        p.age += dt;
        // Gravity pulls along negative y of the space the particle lives in, so for local
        // particles that direction turns with the entity.
        p.vel.y -= gravity * dt;
        p.pos += p.vel * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
    if (!emitting_) {
        // A system that was never played is empty as well; played_ keeps its entity from being
        // destroyed before its first emission.
        if (destroyWhenDone && played_ && particles_.empty()) entity().destroy();
        return;
    }
    float span = dt;
    if (duration > 0) {
        // Only the part of the step inside the duration emits: with duration 1, emitTime_ 0.75 and
        // dt 0.5, span is 0.25.
        span = std::min(dt, std::max(duration - emitTime_, 0.0f));
        emitTime_ += dt;
    } else {
        emitTime_ += dt;
    }
    // The fraction carries over between steps: rate 10 and dt 0.25 add 2.5, so two are born and
    // 0.5 waits for the next step.
    emitAccum_ += std::max(rate, 0.0f) * span;
    // A long step cannot emit more than the cap allows anyway.
    emitAccum_ =
        std::min(emitAccum_, static_cast<float>(std::clamp(maxParticles, 0, kMaxPerSystem)) + 1.0f);
    // Each whole unit is spent even when emitOne refuses at a cap, so refused births are not saved
    // up for later.
    while (emitAccum_ >= 1.0f) {
        emitAccum_ -= 1.0f;
        emitOne();
    }
    // Comes after the births, so the step that reaches the duration still emits its share.
    if (duration > 0 && emitTime_ >= duration) emitting_ = false;
}

void LineRenderer::describe(Fields<LineRenderer>& f) {
    f.field("points", &LineRenderer::points)
        .field("width", &LineRenderer::width)
        .field("color", &LineRenderer::color)
        .field("worldSpace", &LineRenderer::worldSpace)
        .field("sortingLayer", &LineRenderer::sortingLayer)
        .field("order", &LineRenderer::order)
        .op("setPositionCount", &LineRenderer::setPositionCount);
}
VL_REGISTER(LineRenderer)

}  // namespace vl
