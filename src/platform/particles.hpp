#pragma once
// CPU particle systems, drawn by the renderer.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/color.hpp"
#include "platform/component.hpp"

namespace vl {

class ParticleSystem : public Component {
    VL_COMPONENT(ParticleSystem)
public:
    // Scene-set.
    float rate = 10;     // particles per second while emitting
    int burst = 0;       // particles emitted at once on play
    float lifetime = 1;  // seconds
    float speed = 1;     // units per second
    float spread = 360;  // degrees around the entity's up axis
    float sizeStart = 0.2f, sizeEnd = 0.0f;
    Color colorStart, colorEnd{1, 1, 1, 0};
    float gravity = 0;  // units per second squared, downwards
    bool worldSpace = true;
    std::string sprite;  // empty: a soft round dot
    bool playOnStart = true;
    float duration = 0;  // seconds of emission; 0: until stopped
    bool additive = true;
    int sortingLayer = 0, order = 0;
    int maxParticles = 500;
    // One-shot effects (bursts): destroy the entity once it has played, stopped
    // emitting and its last particle has died.
    bool destroyWhenDone = false;

    void play();  // starts emitting (and fires the burst)
    void stop();  // stops emitting; live particles live on
    void clear();
    bool isEmitting() const { return emitting_; }
    // Advances by dt without restarting (effects that play while time is frozen).
    void simulate(float dt);
    std::size_t particleCount() const { return particles_.size(); }

    // pos and vel are in world space, or in the entity's space when
    // worldSpace is off (then draw at entity().transformPoint(pos)).
    struct Particle {
        vec3 pos, vel;
        float age, life;
    };
    // In recycled blocks: a shot's trail costs the heap nothing.
    using ParticleList = std::vector<Particle, PoolAllocator<Particle>>;
    const ParticleList& particles() const { return particles_; }
    // How far through its life a particle is, 0 to 1.
    static float lifeFraction(const Particle& p) {
        return p.life > 0 ? std::clamp(p.age / p.life, 0.0f, 1.0f) : 1.0f;
    }
    // Size and colour at that point of a life (here, to be inlined: a renderer asks for
    // thousands a frame).
    float sizeAt(float t) const { return sizeStart + (sizeEnd - sizeStart) * t; }
    Color colorAt(float t) const {
        auto mix = [t](float a, float b) { return a + (b - a) * t; };
        return Color{mix(colorStart.r, colorEnd.r), mix(colorStart.g, colorEnd.g),
                     mix(colorStart.b, colorEnd.b), mix(colorStart.a, colorEnd.a)};
    }
    // Size and colour of a particle now, interpolated over its life.
    float sizeOf(const Particle& p) const { return sizeAt(lifeFraction(p)); }
    Color colorOf(const Particle& p) const { return colorAt(lifeFraction(p)); }
    vec3 worldPositionOf(const Particle& p) const;

    // Limits: live particles per system and per world, bursts, emission rate.
    static constexpr int kMaxPerSystem = 4096;
    static constexpr std::size_t kMaxPerWorld = 20000;
    static constexpr float kMaxRate = 100000;
    // Why these settings are refused (a cap or rate past the limits), or "".
    std::string problem() const;

    void Start() override;
    void OnDestroy() override;
    // One step of the simulation (the Particles subsystem calls it each
    // frame with the scaled frame time).
    void advance(float dt);
    // Room for the first few particles, once (at its start, or at the
    // switch for every system of the scene, inactive ones too).
    void reserveFirstRoom();

    void emitOne();
    bool emitting_ = false;
    bool played_ = false;
    float emitAccum_ = 0, emitTime_ = 0;
    ParticleList particles_;
};

class LineRenderer : public Component {
    VL_COMPONENT(LineRenderer)
public:
    std::vector<vec3> points;
    float width = 0.1f;
    Color color;
    bool worldSpace = true;
    int sortingLayer = 0, order = 0;
    int positionCount() const { return static_cast<int>(points.size()); }
    void setPositionCount(int n) { points.resize(static_cast<std::size_t>(n < 0 ? 0 : n)); }
    void setPosition(int i, const vec3& p) {
        if (i >= 0 && static_cast<std::size_t>(i) < points.size())
            points[static_cast<std::size_t>(i)] = p;
    }
};

}  // namespace vl
