// Drawing cost per frame of the busiest shipped scene with the program's
// renderer on SDL's software renderer, offscreen at 1080 x 1920 (the same
// path as a headless screenshot).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/input_script.hpp"
#include "app/renderer.hpp"
#include "app/session.hpp"
#include "bench_common.hpp"
#include "figures.hpp"
#include "platform/paths.hpp"

namespace vlbench {

namespace {

// The same target as the program's offscreen screenshot (src/app/screenshot.cpp).
struct Offscreen {
    SDL_Surface* target = nullptr;
    SDL_Renderer* sdl = nullptr;
    Offscreen(int w, int h)
        : target(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)) {
        if (target) sdl = SDL_CreateSoftwareRenderer(target);
    }
    ~Offscreen() {
        if (sdl) SDL_DestroyRenderer(sdl);
        if (target) SDL_FreeSurface(target);
    }
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;
    bool ok(benchmark::State& st) const {
        if (!sdl) st.SkipWithError(SDL_GetError());
        return sdl != nullptr;
    }
};

void draw(benchmark::State& st, const std::string& name) {
    constexpr int kW = 1080, kH = 1920;
    auto e = makeEngine();
    if (name.empty() || !e->scenes.load(name)) {
        st.SkipWithError("no shipped scene loads");
        return;
    }
    e->run(120);
    Offscreen out(kW, kH);
    if (!out.ok(st)) return;
    SDL_Surface* target = out.target;
    SDL_Renderer* sdl = out.sdl;
    {
        vlapp::Renderer renderer(sdl, *e, target);
        // Fills the sprite and text caches; sprites settle on their exact
        // sizes after a few frames.
        for (int i = 0; i < 2 * vlapp::SvgCache::kSettleFrames; ++i) {
            e->step(kFrame);
            renderer.draw(*e);
            SDL_RenderFlush(sdl);
        }
        const std::uint64_t rasters0 = renderer.sprites().rasterisations();
        double total = 0;
        std::int64_t frames = 0;
        std::uint64_t allocs = 0;
        for (auto _ : st) {
            e->step(kFrame);
            const std::uint64_t a0 = allocations();
            const auto t0 = Clock::now();
            renderer.draw(*e);
            SDL_RenderFlush(sdl);
            const double s = secondsSince(t0);
            allocs += allocations() - a0;
            st.SetIterationTime(s);
            total += s;
            ++frames;
        }
        const double ms = total * 1e3 / static_cast<double>(std::max<std::int64_t>(frames, 1));
        const double perFrame =
            static_cast<double>(allocs) / static_cast<double>(std::max<std::int64_t>(frames, 1));
        st.counters["ms_frame"] = ms;
        st.counters["allocs_frame"] = perFrame;
        st.counters["rasters_frame"] =
            static_cast<double>(renderer.sprites().rasterisations() - rasters0) /
            static_cast<double>(std::max<std::int64_t>(frames, 1));
        char info[96];
        std::snprintf(info, sizeof info, "scene %s, %.2f allocations/frame", name.c_str(),
                      perFrame);
        record("drawing 1080x1920 software", ms, "ms/frame", 4, info);
    }
}

// Every level (and boss fight) played through by its replay
// (assets/replays/<scene>.input, deaths and all; not the three-star ones), drawn at 1080 x 1920
// every fourth frame: the cost of drawing as the camera climbs the whole level, not just its start.
void drawPlayed(benchmark::State& st) {
    constexpr int kW = 1080, kH = 1920, kEvery = 4, kMaxFrames = 12600;
    std::vector<std::filesystem::path> replays;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(vl::findAssetsDir() / "replays", ec))
        if (const std::string stem = f.path().stem().string();
            f.path().extension() == ".input" && !stem.ends_with("_3star"))
            replays.push_back(f.path());
    std::sort(replays.begin(), replays.end());
    if (replays.empty()) {
        st.SkipWithError("no replays in assets/replays");
        return;
    }
    Offscreen out(kW, kH);
    if (!out.ok(st)) return;
    SDL_Surface* target = out.target;
    SDL_Renderer* sdl = out.sdl;
    for (auto _ : st) {
        std::vector<double> all;
        double worstMean = 0, total = 0;
        std::string worstLevel;
        for (const auto& file : replays) {
            const std::string level = file.stem().string();
            auto e = makeEngine();
            if (!e->scenes.load(level)) continue;
            vlapp::InputScript script(vlapp::loadInputScript(file), file.string());
            auto presser = vlapp::makeUiPresser(*e);
            vlapp::Renderer renderer(sdl, *e, target);
            std::vector<double> ms;
            for (int frame = 0; frame < kMaxFrames && !script.done(); ++frame) {
                script.applyDue(*e, vlapp::timeAfterStep(e->time, kFrame), presser.get());
                e->step(kFrame);
                if (frame % kEvery != 0) continue;
                const auto t0 = Clock::now();
                renderer.draw(*e);
                SDL_RenderFlush(sdl);
                ms.push_back(secondsSince(t0) * 1e3);
            }
            // The first frames rasterise the level's art; count the steady state.
            if (ms.size() > 30) ms.erase(ms.begin(), ms.begin() + 30);
            double sum = 0;
            for (double v : ms) sum += v;
            const double mean = ms.empty() ? 0 : sum / static_cast<double>(ms.size());
            if (mean > worstMean) {
                worstMean = mean;
                worstLevel = level;
            }
            total += sum;
            all.insert(all.end(), ms.begin(), ms.end());
        }
        std::sort(all.begin(), all.end());
        const double p99 = all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)];
        st.SetIterationTime(total / 1e3);
        st.counters["worst_level_ms"] = worstMean;
        st.counters["p99_ms"] = p99;
        st.counters["frames_drawn"] = static_cast<double>(all.size());
        char info[128];
        std::snprintf(info, sizeof info,
                      "level %s (mean over its replay); p99 of all %zu frames %.2f ms",
                      worstLevel.c_str(), all.size(), p99);
        record("drawing 1080x1920 software, played", worstMean, "ms/frame", 4, info);
    }
}

}  // namespace

void registerDrawBenchmarks() {
    const std::string name = busiestScene();
    benchmark::RegisterBenchmark(
        ("draw/" + (name.empty() ? std::string("none") : name) + "_1080x1920").c_str(),
        [name](benchmark::State& st) { draw(st, name); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Repetitions(3);
    benchmark::RegisterBenchmark("draw/played_levels_1080x1920", drawPlayed)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
}

}  // namespace vlbench
