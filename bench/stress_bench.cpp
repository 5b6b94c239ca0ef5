// The stress scene (drifting circle triggers and one soul body) run by the
// engine, the same bodies stepped by bare Box2D, and the floor: the same
// overlaps found by the least program that can find them, all in one run.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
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

// The scene as the engine once handed it to Box2D: each trigger a dynamic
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

// The floor: the work itself, done by a minimal program. Every frame the
// circles drift (the soul too, by its own velocity), a uniform grid with
// cells one circle across is rebuilt, each circle is tested against the
// circles of its own and the neighbouring cells, the touching pairs are
// sorted and compared with the last frame's, and each new pair calls a
// listener once per side.
struct FloorListener {
    virtual ~FloorListener() = default;
    virtual void enter(std::uint32_t self, std::uint32_t other) = 0;
};
struct CountingListener final : FloorListener {
    std::uint64_t enters = 0;
    void enter(std::uint32_t, std::uint32_t) override { ++enters; }
};

StressRun runFloor(int triggers, int frames) {
    StressRun r;
    std::vector<Drifter> drifters = stressLayout(triggers);
    drifters.push_back({kSoulStart, kSoulVelocity});
    const std::size_t n = drifters.size();
    const vl::vec2 lo(kBoxMinX, kBoxMinY), hi(kBoxMaxX, kBoxMaxY);
    const float dt = static_cast<float>(kFrame);
    const float reach = kTriggerRadius + kSoulRadius;  // both radii are the same
    const float cell = reach;
    const int nx = static_cast<int>((kBoxMaxX - kBoxMinX) / cell) + 1;
    const int ny = static_cast<int>((kBoxMaxY - kBoxMinY) / cell) + 1;
    std::vector<std::uint32_t> start(static_cast<std::size_t>(nx * ny) + 1), cellOf(n), order(n);
    std::vector<std::uint64_t> now, before;
    now.reserve(n * 16);
    before.reserve(n * 16);
    CountingListener counting;
    FloorListener* listener = &counting;
    double pairSum = 0;
    int samples = 0;
    const auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
        for (Drifter& d : drifters) vl::BoxDrifter::drift(d.position, d.velocity, lo, hi, dt);
        std::fill(start.begin(), start.end(), 0u);
        for (std::size_t i = 0; i < n; ++i) {
            const vl::vec2 p = drifters[i].position;
            const int cx = std::clamp(static_cast<int>((p.x - kBoxMinX) / cell), 0, nx - 1);
            const int cy = std::clamp(static_cast<int>((p.y - kBoxMinY) / cell), 0, ny - 1);
            cellOf[i] = static_cast<std::uint32_t>(cy * nx + cx);
            ++start[cellOf[i] + 1];
        }
        for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
        for (std::size_t i = n; i-- > 0;)
            order[--start[cellOf[i] + 1]] = static_cast<std::uint32_t>(i);
        // start[c + 1] is now the first of cell c; one slot back.
        for (std::size_t c = 0; c + 1 < start.size(); ++c) start[c] = start[c + 1];
        start.back() = static_cast<std::uint32_t>(n);
        now.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const vl::vec2 p = drifters[i].position;
            const int cx = static_cast<int>(cellOf[i] % static_cast<std::uint32_t>(nx));
            const int cy = static_cast<int>(cellOf[i] / static_cast<std::uint32_t>(nx));
            for (int y = std::max(0, cy - 1); y <= std::min(ny - 1, cy + 1); ++y)
                for (int x = std::max(0, cx - 1); x <= std::min(nx - 1, cx + 1); ++x) {
                    const std::size_t c = static_cast<std::size_t>(y * nx + x);
                    for (std::uint32_t k = start[c]; k < start[c + 1]; ++k) {
                        const std::uint32_t j = order[k];
                        if (j <= i) continue;
                        const vl::vec2 d = drifters[j].position - p;
                        if (d.x * d.x + d.y * d.y < reach * reach)
                            now.push_back((std::uint64_t(i) << 32) | j);
                    }
                }
        }
        std::sort(now.begin(), now.end());
        for (std::size_t a = 0, b = 0; a < now.size(); ++a) {
            while (b < before.size() && before[b] < now[a]) ++b;
            if (b < before.size() && before[b] == now[a]) continue;
            const auto i = static_cast<std::uint32_t>(now[a] >> 32);
            const auto j = static_cast<std::uint32_t>(now[a]);
            listener->enter(i, j);
            listener->enter(j, i);
        }
        now.swap(before);
        if (f % 50 == 0) {
            pairSum += static_cast<double>(before.size());
            ++samples;
        }
    }
    r.msPerFrame = secondsSince(t0) * 1e3 / frames;
    r.callbacks = counting.enters;
    r.avgPairs = samples ? pairSum / samples : 0;
    return r;
}

int stressFrames(int triggers) { return triggers >= 3000 ? 1000 : kStressFrames; }
// From N = 1000 on, the engine's figure (and the floor's) is the fastest of
// a few runs, each in a fresh engine: a run takes seconds there, and the
// memory traffic of a busy machine weighs most on the biggest tables (bare
// Box2D, far slower, runs once a repetition).
int engineRuns(int triggers) { return triggers >= 1000 ? 3 : 1; }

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
        const int frames = stressFrames(triggers);
        StressRun eng;
        bool loaded = true;
        for (int run = 0; run < engineRuns(triggers) && loaded; ++run) {
            auto e = makeEngine();
            if (!e->scenes.loadText(text, "Stress", "stress scene")) {
                st.SkipWithError(("stress scene does not load: " + e->scenes.lastError()).c_str());
                loaded = false;
                break;
            }
            const StressRun r = runEngine(*e, frames);
            if (run == 0 || r.msPerFrame < eng.msPerFrame) eng = r;
        }
        if (!loaded) break;
        const StressRun bare = runBare(triggers, frames);
        // The floor is timed the same way, so the ratio between them is fair.
        StressRun floor;
        for (int run = 0; run < engineRuns(triggers) && !emitters; ++run) {
            const StressRun r = runFloor(triggers, frames);
            if (run == 0 || r.msPerFrame < floor.msPerFrame) floor = r;
        }
        st.SetIterationTime(eng.msPerFrame * frames / 1e3);
        st.counters["ms_frame"] = eng.msPerFrame;
        st.counters["bare_ms_frame"] = bare.msPerFrame;
        st.counters["ratio"] = eng.msPerFrame / bare.msPerFrame;
        if (!emitters) {
            st.counters["floor_ms_frame"] = floor.msPerFrame;
            st.counters["floor_ratio"] = eng.msPerFrame / floor.msPerFrame;
        }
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
        record(label + " engine", eng.msPerFrame, "ms/frame", budgeted ? 0.1 : -1, info);
        record(label + " bare Box2D", bare.msPerFrame, "ms/frame");
        record(label + " engine/bare", eng.msPerFrame / bare.msPerFrame, "x", budgeted ? 1.5 : -1);
        if (!emitters) {
            char floorInfo[160];
            std::snprintf(floorInfo, sizeof floorInfo, "%llu enter callbacks, %.0f touching pairs",
                          static_cast<unsigned long long>(floor.callbacks), floor.avgPairs);
            record(label + " floor", floor.msPerFrame, "ms/frame", -1, floorInfo);
            const double floorTarget = triggers == 1000 ? 3 : triggers == 3000 ? 4 : -1;
            record(label + " engine/floor", eng.msPerFrame / floor.msPerFrame, "x", floorTarget);
        }
        if (emitters == 0) {
            auto& g = growth()[triggers];
            if (g.engineMs == 0 || eng.msPerFrame < g.engineMs)
                g = {eng.msPerFrame, bare.msPerFrame, eng.avgPairs + triggers};
        }
    }
}

// The growth from N = 1000 to N = 3000 from runs taken in turns, best of
// each: runs of one size seconds apart from those of the other would also
// measure how the machine's load drifted between them.
void stressGrowth(benchmark::State& st) {
    constexpr int kSmall = 1000, kLarge = 3000, kRounds = 4;
    const std::string small = sceneText(kSmall, 0), large = sceneText(kLarge, 0);
    for (auto _ : st) {
        StressRun best[2];
        for (int round = 0; round < kRounds; ++round)
            for (int k = 0; k < 2; ++k) {
                auto e = makeEngine();
                if (!e->scenes.loadText(k == 0 ? small : large, "Stress", "stress scene")) {
                    st.SkipWithError(
                        ("stress scene does not load: " + e->scenes.lastError()).c_str());
                    return;
                }
                const StressRun r = runEngine(*e, stressFrames(k == 0 ? kSmall : kLarge));
                if (round == 0 || r.msPerFrame < best[k].msPerFrame) best[k] = r;
            }
        st.SetIterationTime(best[1].msPerFrame * stressFrames(kLarge) / 1e3);
        const double cost = best[1].msPerFrame / best[0].msPerFrame;
        const double work = (best[1].avgPairs + kLarge) / (best[0].avgPairs + kSmall);
        st.counters["cost_growth"] = cost;
        st.counters["work_growth"] = work;
        char line[200];
        std::snprintf(line, sizeof line,
                      "stress N=%d -> %d in turns (best of %d each): %.4f -> %.4f ms/frame, engine "
                      "cost x%.2f, bodies + touching pairs x%.2f",
                      kSmall, kLarge, kRounds, best[0].msPerFrame, best[1].msPerFrame, cost, work);
        note(line);
        // The target: the engine's cost grows no faster than the work (1 or less).
        record("stress N=1000->3000 growth/work", cost / work, "x", 1.0);
    }
}

}  // namespace

void registerStressBenchmarks() {
    for (int n : {100, 300, 1000, 3000})
        benchmark::RegisterBenchmark(("stress/" + std::to_string(n)).c_str(),
                                     [n](benchmark::State& st) { stress(st, n, 0); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(n >= 3000   ? 1
                          : n >= 1000 ? 2
                                      : 3);
    benchmark::RegisterBenchmark("stress/growth_1000_3000", stressGrowth)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(1);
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
                      cost <= work   ? "grows no faster than bodies + pairs"
                      : cost <= bare ? "faster than bodies + pairs, no faster than bare Box2D"
                                     : "grows FASTER than bodies + pairs and than bare Box2D");
        note(line);
        // The target is on the step from 1000 to 3000 measured in turns
        // (stress/growth_1000_3000); these steps are for reading only.
        record("stress N=" + std::to_string(prev->first) + "->" + std::to_string(it->first) +
                   " growth/work, runs apart",
               cost / work, "x", -1);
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
