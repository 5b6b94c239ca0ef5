// How the trigger search's broadphase was chosen: the stress scene's boxes
// (drifting circles in a 9 x 30 box), moved every frame, handed to three
// ways of finding the overlapping pairs: the engine's grid rebuilt every
// frame, a sweep-and-prune along the long axis kept sorted by insertion
// from frame to frame, and Box2D's dynamic AABB tree (fat boxes, moved
// proxies queried), each counting the same tight overlaps.
#include <benchmark/benchmark.h>
#include <box2d/b2_dynamic_tree.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "figures.hpp"
#include "platform/drifter.hpp"
#include "platform/trigger_broadphase.hpp"
#include "stress_scene.hpp"

namespace vlbench {

namespace {

using Box = vl::TriggerBroadphase::Box;

// Both the length of each run and the divisor that turns its totals into per-frame figures, so the
// loops and the averages must share it.
constexpr int kBroadphaseFrames = 300;

// Inclusive on all four sides: boxes that only share an edge or a corner count as touching.
bool touches(const Box& a, const Box& b) {
    return a.lox <= b.hix && b.lox <= a.hix && a.loy <= b.hiy && b.loy <= a.hiy;
}

// boxes[i] always belongs to drifters[i], and the runs use that index as the box's identity.
// drifters must stay declared before boxes, whose size is taken from it. The constructor steps
// once so that the boxes are filled before runTree builds its proxies from them.
struct Moving {
    std::vector<Drifter> drifters;
    std::vector<Box> boxes;
    explicit Moving(int n) : drifters(stressLayout(n)), boxes(drifters.size()) { step(); }
    void step() {
        const vl::vec2 lo(kBoxMinX, kBoxMinY), hi(kBoxMaxX, kBoxMaxY);
        for (std::size_t i = 0; i < drifters.size(); ++i) {
            Drifter& d = drifters[i];
            vl::BoxDrifter::drift(d.position, d.velocity, lo, hi, static_cast<float>(kFrame));
            boxes[i] = {d.position.x - kTriggerRadius, d.position.y - kTriggerRadius,
                        d.position.x + kTriggerRadius, d.position.y + kTriggerRadius};
        }
    }
};

// Clearing before the adds keeps the last frame's boxes out of this frame's pairs. The callback
// ignores the indices it is given and only counts.
std::uint64_t runGrid(Moving& m) {
    vl::TriggerBroadphase bp;
    std::uint64_t pairs = 0;
    for (int f = 0; f < kBroadphaseFrames; ++f) {
        m.step();
        bp.clear();
        for (std::size_t i = 0; i < m.boxes.size(); ++i)
            bp.add(m.boxes[i], static_cast<std::uint32_t>(i), true);
        bp.findPairs([&](std::uint32_t, std::uint32_t) { ++pairs; });
    }
    return pairs;
}

// order holds box indices sorted by lower y and outlives the frame, so later sorts mostly confirm
// it. Only the first frame starts from plain index order.
std::uint64_t runSweep(Moving& m) {
    std::vector<std::uint32_t> order(m.boxes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::uint64_t pairs = 0;
    for (int f = 0; f < kBroadphaseFrames; ++f) {
        m.step();
        const auto& b = m.boxes;
        // Insertion sort: the order is nearly right from the last frame.
        for (std::size_t i = 1; i < order.size(); ++i) {
            const std::uint32_t v = order[i];
            std::size_t j = i;
            // Larger entries shift up until v's place is free: lower edges 1, 3, 2 become 1, 3, 3,
            // then 1, 2, 3. Equal edges don't move.
            for (; j > 0 && b[order[j - 1]].loy > b[v].loy; --j) order[j] = order[j - 1];
            order[j] = v;
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Box& a = b[order[i]];
            // Once a lower edge lies above a.hiy, so do all later ones, and the scan can stop. If
            // a spans y 2 to 3, a box starting at 3 is still tested and one at 3.1 ends it.
            // Starting at i + 1 counts each pair once.
            for (std::size_t j = i + 1; j < order.size() && b[order[j]].loy <= a.hiy; ++j)
                if (touches(a, b[order[j]])) ++pairs;
        }
    }
    return pairs;
}

std::uint64_t runTree(Moving& m) {
    b2DynamicTree tree;
    std::vector<int> proxy(m.boxes.size());
    auto aabb = [](const Box& x) {
        b2AABB a;
        a.lowerBound.Set(x.lox, x.loy);
        a.upperBound.Set(x.hix, x.hiy);
        return a;
    };
    // The user data is the box index cast to a pointer, never dereferenced; QueryCallback casts it
    // back.
    for (std::size_t i = 0; i < m.boxes.size(); ++i)
        proxy[i] = tree.CreateProxy(aabb(m.boxes[i]), reinterpret_cast<void*>(i));
    struct Query {
        const b2DynamicTree* tree;
        const std::vector<Box>* boxes;
        std::size_t self;
        std::uint64_t* pairs;
        // The tree reports fat boxes, so the tight ones are tested again here. A pair turns up
        // from both sides: boxes 3 and 7 count in 3's query and are skipped in 7's, as is a box
        // finding itself. Returning true keeps the query going.
        bool QueryCallback(int id) {
            const auto other = reinterpret_cast<std::size_t>(tree->GetUserData(id));
            if (other > self && touches((*boxes)[self], (*boxes)[other])) ++*pairs;
            return true;
        }
    };
    std::vector<Drifter> before = m.drifters;
    std::uint64_t pairs = 0;
    for (int f = 0; f < kBroadphaseFrames; ++f) {
        m.step();
        for (std::size_t i = 0; i < m.boxes.size(); ++i) {
            const vl::vec2 d = m.drifters[i].position - before[i].position;
            tree.MoveProxy(proxy[i], aabb(m.boxes[i]), b2Vec2(d.x, d.y));
        }
        // Taken only after every proxy has moved, since the displacements above are measured from
        // it. The copy is part of the tree's measured time.
        before = m.drifters;
        // A separate pass, because a query made while others still had to move would search stale
        // boxes.
        for (std::size_t i = 0; i < m.boxes.size(); ++i) {
            Query q{&tree, &m.boxes, i, &pairs};
            tree.Query(&q, aabb(m.boxes[i]));
        }
    }
    return pairs;
}

// kind indexes names and picks the run, so the two orders must agree. The layout is built before
// the clock starts, but moving the boxes is timed in all three.
void broadphase(benchmark::State& st, int n, int kind) {
    static const char* names[] = {"grid", "sweep", "tree"};
    for (auto _ : st) {
        Moving m(n);
        const auto t0 = Clock::now();
        const std::uint64_t pairs = kind == 0 ? runGrid(m) : kind == 1 ? runSweep(m) : runTree(m);
        const double ms = secondsSince(t0) * 1e3 / kBroadphaseFrames;
        // Back to seconds for the whole run: 0.5 ms a frame gives 0.15 s over 300 frames.
        st.SetIterationTime(ms * kBroadphaseFrames / 1e3);
        st.counters["ms_frame"] = ms;
        st.counters["pairs_frame"] = static_cast<double>(pairs) / kBroadphaseFrames;
        char info[80];
        std::snprintf(info, sizeof info, "%.0f overlapping boxes per frame",
                      static_cast<double>(pairs) / kBroadphaseFrames);
        record("broadphase N=" + std::to_string(n) + " " + names[kind], ms, "ms/frame", -1, info);
    }
}

}  // namespace

// One iteration is enough, as it already spans all the frames of a run. The lambda copies n and
// kind because it is called after these loops have ended.
void registerBroadphaseBenchmarks() {
    for (int n : {300, 1000, 3000})
        for (int kind = 0; kind < 3; ++kind)
            benchmark::RegisterBenchmark(
                ("broadphase/" +
                 std::string(kind == 0   ? "grid"
                             : kind == 1 ? "sweep"
                                         : "tree") +
                 "/" + std::to_string(n))
                    .c_str(),
                [n, kind](benchmark::State& st) { broadphase(st, n, kind); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(3);
}

}  // namespace vlbench
