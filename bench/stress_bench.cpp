// The stress scene (drifting circle triggers and one soul body) run by the
// engine, and the same bodies stepped by bare Box2D in the same run.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "bench_common.hpp"
#include "figures.hpp"
#include "platform/drifter.hpp"
#include "platform/physics.hpp"
#include "stress_scene.hpp"

namespace vlbench {

namespace {

struct StressRun {
    double msPerFrame = 0;
    std::uint64_t callbacks = 0;
    double avgPairs = 0;
    double allocsPerFrame = 0;
};

// N = 300 comes from the committed scene file, so the file and the figure agree.
std::string sceneText(int triggers, int emitters) {
    if (triggers == 300 && emitters == 0) {
        std::ifstream in(sourceDir() / "bench" / "stress_300.json", std::ios::binary);
        std::stringstream ss;
        if (in && (ss << in.rdbuf())) return ss.str();
    }
    return stressSceneText(triggers, emitters);
}

StressRun runEngine(vl::Engine& e, int frames) {
    StressRun r;
    auto* physics = e.subsystem<vl::Physics>();
    vl::BoxDrifter::totalEnters = 0;
    double pairSum = 0;
    int samples = 0;
    std::uint64_t allocsLate = 0;
    const auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
        if (f == frames / 2) allocsLate = allocations();
        e.step(kFrame);
        if (physics && f % 50 == 0) {
            pairSum += static_cast<double>(physics->contactCount());
            ++samples;
        }
    }
    r.msPerFrame = secondsSince(t0) * 1e3 / frames;
    r.allocsPerFrame = static_cast<double>(allocations() - allocsLate) / (frames - frames / 2);
    r.callbacks = vl::BoxDrifter::totalEnters;
    r.avgPairs = samples ? pairSum / samples : 0;
    return r;
}

struct EnterCounter : b2ContactListener {
    std::uint64_t begins = 0;
    void BeginContact(b2Contact*) override { ++begins; }
};

// The same bodies as the engine makes for the scene: each trigger a dynamic
// carrier (no gravity, fixed rotation) holding one sensor circle, moved by
// SetTransform before each step; the soul a dynamic circle with a velocity.
StressRun runBare(int triggers, int frames) {
    StressRun r;
    b2World world(b2Vec2(0.0f, -9.81f));
    EnterCounter counter;
    world.SetContactListener(&counter);
    std::vector<Drifter> drifters = stressLayout(triggers);
    std::vector<b2Body*> bodies;
    bodies.reserve(drifters.size());
    b2CircleShape circle;
    circle.m_radius = kTriggerRadius;
    for (const Drifter& d : drifters) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(d.position.x, d.position.y);
        bd.gravityScale = 0;
        bd.fixedRotation = true;
        b2Body* b = world.CreateBody(&bd);
        b2FixtureDef fd;
        fd.shape = &circle;
        fd.isSensor = true;
        fd.density = 0;
        b->CreateFixture(&fd);
        bodies.push_back(b);
    }
    b2BodyDef sd;
    sd.type = b2_dynamicBody;
    sd.position.Set(kSoulStart.x, kSoulStart.y);
    sd.gravityScale = 0;
    sd.fixedRotation = true;
    b2Body* soul = world.CreateBody(&sd);
    b2CircleShape sc;
    sc.m_radius = kSoulRadius;
    soul->CreateFixture(&sc, 1.0f);
    vl::vec2 soulV = kSoulVelocity;
    const vl::vec2 lo(kBoxMinX, kBoxMinY), hi(kBoxMaxX, kBoxMaxY);
    const float dt = static_cast<float>(kFrame);

    double pairSum = 0;
    int samples = 0;
    const auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            Drifter& d = drifters[i];
            vl::BoxDrifter::drift(d.position, d.velocity, lo, hi, dt);
            bodies[i]->SetTransform(b2Vec2(d.position.x, d.position.y), 0);
            bodies[i]->SetAwake(true);
        }
        const b2Vec2 sp = soul->GetPosition();
        for (int k = 0; k < 2; ++k) {
            const float ahead = (k == 0 ? sp.x : sp.y) + soulV[k] * dt;
            if ((ahead < lo[k] && soulV[k] < 0) || (ahead > hi[k] && soulV[k] > 0))
                soulV[k] = -soulV[k];
        }
        soul->SetLinearVelocity(b2Vec2(soulV.x, soulV.y));
        world.Step(dt, 8, 3);
        if (f % 50 == 0) {
            int touching = 0;
            for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
                if (c->IsTouching()) ++touching;
            pairSum += touching;
            ++samples;
        }
    }
    r.msPerFrame = secondsSince(t0) * 1e3 / frames;
    r.callbacks = 2 * counter.begins;  // both sides hear an enter
    r.avgPairs = samples ? pairSum / samples : 0;
    return r;
}

struct Growth {
    double engineMs = 0, bareMs = 0, work = 0;  // work: bodies + touching pairs
};
std::map<int, Growth>& growth() {
    static std::map<int, Growth> m;
    return m;
}

void stress(benchmark::State& st, int triggers, int emitters) {
    const std::string text = sceneText(triggers, emitters);
    for (auto _ : st) {
        auto e = makeEngine();
        if (!e->scenes.loadText(text, "Stress", "stress scene")) {
            st.SkipWithError(("stress scene does not load: " + e->scenes.lastError()).c_str());
            break;
        }
        const StressRun eng = runEngine(*e, kStressFrames);
        e.reset();
        const StressRun bare = runBare(triggers, kStressFrames);
        st.SetIterationTime(eng.msPerFrame * kStressFrames / 1e3);
        st.counters["ms_frame"] = eng.msPerFrame;
        st.counters["bare_ms_frame"] = bare.msPerFrame;
        st.counters["ratio"] = eng.msPerFrame / bare.msPerFrame;
        st.counters["callbacks"] = static_cast<double>(eng.callbacks);
        st.counters["bare_callbacks"] = static_cast<double>(bare.callbacks);
        st.counters["pairs"] = eng.avgPairs;
        st.counters["allocs_frame"] = eng.allocsPerFrame;

        const std::string label =
            "stress N=" + std::to_string(triggers) + (emitters ? " +20 emitters" : "");
        char info[160];
        std::snprintf(
            info, sizeof info,
            "%llu enter callbacks (bare Box2D %llu), %.0f touching pairs, %.2f allocs/frame",
            static_cast<unsigned long long>(eng.callbacks),
            static_cast<unsigned long long>(bare.callbacks), eng.avgPairs, eng.allocsPerFrame);
        const bool budgeted = triggers == 300 && emitters == 0;
        record(label + " engine", eng.msPerFrame, "ms/frame", budgeted ? 0.5 : -1, info);
        record(label + " bare Box2D", bare.msPerFrame, "ms/frame");
        record(label + " engine/bare", eng.msPerFrame / bare.msPerFrame, "x", budgeted ? 1.5 : -1);
        if (emitters == 0) {
            auto& g = growth()[triggers];
            if (g.engineMs == 0 || eng.msPerFrame < g.engineMs)
                g = {eng.msPerFrame, bare.msPerFrame, eng.avgPairs + triggers};
        }
    }
}

}  // namespace

void registerStressBenchmarks() {
    for (int n : {100, 300, 1000})
        benchmark::RegisterBenchmark(("stress/" + std::to_string(n)).c_str(),
                                     [n](benchmark::State& st) { stress(st, n, 0); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(n >= 1000 ? 2 : 3);
    benchmark::RegisterBenchmark("stress/300_emitters20",
                                 [](benchmark::State& st) { stress(st, 300, 20); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(2);
}

void stressSummary() {
    const auto& g = growth();
    if (g.size() < 2) return;
    const auto first = g.begin();
    for (auto it = std::next(first); it != g.end(); ++it) {
        const auto prev = std::prev(it);
        const double cost = it->second.engineMs / prev->second.engineMs;
        const double bare = it->second.bareMs / prev->second.bareMs;
        const double work = it->second.work / prev->second.work;
        char line[240];
        std::snprintf(line, sizeof line,
                      "stress N=%d -> %d: engine cost x%.2f, bare Box2D x%.2f, bodies + touching "
                      "pairs x%.2f (%s)",
                      prev->first, it->first, cost, bare, work,
                      cost <= work * 1.1   ? "grows no faster than the pairs"
                      : cost <= bare * 1.1 ? "faster than the pairs, as fast as bare Box2D"
                                           : "grows FASTER than the pairs and than bare Box2D");
        note(line);
    }
}

int runSceneFile(const std::string& file, int frames) {
    auto e = makeEngine();
    if (!e->scenes.loadFile(file)) {
        std::fprintf(stderr, "vorlanth_bench: cannot load %s: %s\n", file.c_str(),
                     e->scenes.lastError().c_str());
        return 1;
    }
    const StressRun r = runEngine(*e, frames);
    std::printf("%s: %d frames, %.4f ms/frame, %llu trigger-enter callbacks, %.0f touching pairs\n",
                file.c_str(), frames, r.msPerFrame, static_cast<unsigned long long>(r.callbacks),
                r.avgPairs);
    return 0;
}

}  // namespace vlbench
