// Drawing cost per frame of the busiest shipped scene with the program's
// renderer on SDL's software renderer, offscreen at 1080 x 1920 (the same
// path as a headless screenshot).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "app/renderer.hpp"
#include "bench_common.hpp"
#include "figures.hpp"

namespace vlbench {

namespace {

void draw(benchmark::State& st, const std::string& name) {
    constexpr int kW = 1080, kH = 1920;
    auto e = makeEngine();
    if (name.empty() || !e->scenes.load(name)) {
        st.SkipWithError("no shipped scene loads");
        return;
    }
    e->run(120);
    // The same target as the program's offscreen screenshot (src/app/screenshot.cpp).
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    if (!sdl) {
        st.SkipWithError(SDL_GetError());
        if (target) SDL_FreeSurface(target);
        return;
    }
    {
        vlapp::Renderer renderer(sdl, *e);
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
        const double perFrame = static_cast<double>(allocs) / static_cast<double>(std::max<std::int64_t>(frames, 1));
        st.counters["ms_frame"] = ms;
        st.counters["allocs_frame"] = perFrame;
        st.counters["rasters_frame"] =
            static_cast<double>(renderer.sprites().rasterisations() - rasters0) /
            static_cast<double>(std::max<std::int64_t>(frames, 1));
        char info[96];
        std::snprintf(info, sizeof info, "scene %s, %.2f allocations/frame", name.c_str(), perFrame);
        record("drawing 1080x1920 software", ms, "ms/frame", 4, info);
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(target);
}

}  // namespace

void registerDrawBenchmarks() {
    const std::string name = busiestScene();
    benchmark::RegisterBenchmark(("draw/" + (name.empty() ? std::string("none") : name) + "_1080x1920").c_str(),
                                 [name](benchmark::State& st) { draw(st, name); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Repetitions(3);
}

}  // namespace vlbench
