// Drawing cost per frame of the busiest shipped scene with the program's
// renderer on SDL's software renderer, offscreen at 1080 x 1920 (the same
// path as a headless screenshot). Frames are timed by the drawing thread's
// CPU clock: drawing is single-threaded, and on a loaded machine the wall
// clock also counts other processes' turns on the core.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/input_script.hpp"
#include "app/renderer.hpp"
#include "app/session.hpp"
#include "app/soft_blit.hpp"
#include "bench_common.hpp"
#include "figures.hpp"
#include "hazards/zHypnosicBullet.hpp"
#include "platform/particles.hpp"
#include "platform/paths.hpp"

namespace vlbench {

namespace {

// Seconds of this thread's CPU time.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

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
        std::int64_t frames = 0, whole = 0;
        std::uint64_t allocs = 0;
        double redrawn = 0;
        for (auto _ : st) {
            e->step(kFrame);
            const std::uint64_t a0 = allocations();
            const double t0 = threadSeconds();
            renderer.draw(*e);
            SDL_RenderFlush(sdl);
            const double s = threadSeconds() - t0;
            allocs += allocations() - a0;
            st.SetIterationTime(s);
            total += s;
            ++frames;
            whole += renderer.lastFrame().whole;
            redrawn += static_cast<double>(renderer.lastFrame().pixels);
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
        record("drawing 1080x1920 software, start of " + name, ms, "ms/frame", 1, info);
        // Pixels written in one frame, in screens (the background fill counts as copied), and as
        // many with every hidden pixel drawn; noted once, not every repetition.
        static std::set<std::string> noted;
        if (!noted.count(name)) {
            char line[160];
            std::snprintf(
                line, sizeof line,
                "start of %s: %.1f %% of frames drawn whole, %.3f screens drawn again per "
                "frame",
                name.c_str(),
                100.0 * static_cast<double>(whole) /
                    static_cast<double>(std::max<std::int64_t>(frames, 1)),
                redrawn / (static_cast<double>(kW) * kH) /
                    static_cast<double>(std::max<std::int64_t>(frames, 1)));
            note(line);
        }
        // Drawn whole: the last frame's pixels are not reused.
        renderer.reuseLastFrame(false);
        for (const bool skip : {true, false}) {
            if (noted.count(name)) break;
            renderer.skipHidden(skip);
            const vlapp::soft::Written w0 = vlapp::soft::written();
            renderer.draw(*e);
            SDL_RenderFlush(sdl);
            const vlapp::soft::Written& w = vlapp::soft::written();
            const double screen = static_cast<double>(kW) * kH;
            char line[160];
            std::snprintf(
                line, sizeof line,
                "start of %s, %s: screens copied %.2f, blended %.2f, added %.2f per frame",
                name.c_str(), skip ? "hidden pixels left out" : "everything drawn",
                static_cast<double>(w.copied - w0.copied) / screen,
                static_cast<double>(w.blended - w0.blended) / screen,
                static_cast<double>(w.added - w0.added) / screen);
            note(line);
        }
        noted.insert(name);
        renderer.skipHidden(true);
        renderer.reuseLastFrame(true);
    }
}

// The levels VORLANTH_BENCH_LEVELS names (comma-separated scene names, e.g. "1_1,Boss_1_9"),
// every level when it is unset or empty.
std::set<std::string> levelsWanted() {
    std::set<std::string> out;
    const char* env = std::getenv("VORLANTH_BENCH_LEVELS");
    for (std::string rest = env ? env : ""; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        if (std::string name = rest.substr(0, comma); !name.empty()) out.insert(std::move(name));
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
    return out;
}

// VORLANTH_BENCH_CHECKSUM set (and not "0"): the drawing benchmarks note checksums of what they
// drew (see checksumOf).
bool checksumWanted() {
    const char* env = std::getenv("VORLANTH_BENCH_CHECKSUM");
    return env && *env && std::string(env) != "0";
}

// `sum` carried over every pixel of a 32-bit surface, row by row (FNV-1a's step, a pixel at a
// time: not a hash to trust against malice, only to tell frames apart).
std::uint64_t checksumOf(SDL_Surface* s, std::uint64_t sum) {
    for (int y = 0; y < s->h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const unsigned char*>(s->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * s->pitch);
        for (int x = 0; x < s->w; ++x) sum = (sum ^ row[x]) * 1099511628211ull;
    }
    return sum;
}

// Every level (and boss fight) played through by its replay
// (assets/replays/<scene>.input, deaths and all; not the three-star ones), drawn at 1080 x 1920
// every fourth frame: the cost of drawing as the camera climbs the whole level, not just its start.
// To time only some of them while working on one, name them in VORLANTH_BENCH_LEVELS:
//     VORLANTH_BENCH_LEVELS=1_1,Boss_1_9 vorlanth_bench --benchmark_filter=played
// (a level named that has no replay is left out; the worst-level figure is then of those named).
// With VORLANTH_BENCH_CHECKSUM=1 each level's note also gives a checksum of every frame it drew
// (timing is not affected: it is taken after the frame's clock stops), so a change to drawing
// can be shown to leave every pixel of every frame as it was.
// VORLANTH_BENCH_BAND_ROWS=0,64,128 draws every frame once per height of strip named (0: in one
// pass), each with a renderer and target of its own, in turns that rotate frame by frame, so the
// machine's other load weighs on each alike; each gets its notes, the figures are of the first.
void drawPlayed(benchmark::State& st) {
    constexpr int kW = 1080, kH = 1920, kEvery = 4, kMaxFrames = 12600;
    const std::set<std::string> wanted = levelsWanted();
    const bool checksum = checksumWanted();
    // The heights of strip to compare (-1: the renderer's own).
    std::vector<int> bandRows;
    const char* bandsEnv = std::getenv("VORLANTH_BENCH_BAND_ROWS");
    for (std::string rest = bandsEnv ? bandsEnv : ""; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        if (const std::string rows = rest.substr(0, comma); !rows.empty())
            bandRows.push_back(std::max(0, std::atoi(rows.c_str())));
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
    if (bandRows.empty()) bandRows.push_back(-1);
    const std::size_t ways = bandRows.size();
    std::vector<std::filesystem::path> replays;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(vl::findAssetsDir() / "replays", ec))
        if (const std::string stem = f.path().stem().string();
            f.path().extension() == ".input" && !stem.ends_with("_3star") &&
            (wanted.empty() || wanted.count(stem)))
            replays.push_back(f.path());
    std::sort(replays.begin(), replays.end());
    if (replays.empty()) {
        st.SkipWithError(wanted.empty() ? "no replays in assets/replays"
                                        : "no replay of the levels VORLANTH_BENCH_LEVELS names");
        return;
    }
    std::vector<std::unique_ptr<Offscreen>> outs;
    for (std::size_t w = 0; w < ways; ++w) {
        outs.push_back(std::make_unique<Offscreen>(kW, kH));
        if (!outs.back()->ok(st)) return;
    }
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
            std::vector<std::unique_ptr<vlapp::Renderer>> renderers;
            for (std::size_t w = 0; w < ways; ++w) {
                renderers.push_back(
                    std::make_unique<vlapp::Renderer>(outs[w]->sdl, *e, outs[w]->target));
                if (bandRows[w] >= 0) renderers.back()->drawInBands(bandRows[w]);
            }
            std::vector<std::vector<double>> ms(ways);
            // Pixels of art copied unblended (the first way's), and of them those filled.
            std::uint64_t copied = 0, filled = 0, drawn = 0;
            // FNV-1a over the frames' pixels.
            std::vector<std::uint64_t> sum64(ways, 14695981039346656037ull);
            for (int frame = 0; frame < kMaxFrames && !script.done(); ++frame) {
                script.applyDue(*e, vlapp::timeAfterStep(e->time, kFrame), presser.get());
                e->step(kFrame);
                if (frame % kEvery != 0) continue;
                for (std::size_t turn = 0; turn < ways; ++turn) {
                    const std::size_t w = (turn + static_cast<std::size_t>(frame / kEvery)) % ways;
                    const vlapp::soft::Written w0 = vlapp::soft::written();
                    const double t0 = threadSeconds();
                    renderers[w]->draw(*e);
                    SDL_RenderFlush(outs[w]->sdl);
                    ms[w].push_back((threadSeconds() - t0) * 1e3);
                    if (w == 0) {
                        copied += vlapp::soft::written().copied - w0.copied;
                        filled += vlapp::soft::written().filled - w0.filled;
                        ++drawn;
                    }
                    if (checksum) sum64[w] = checksumOf(outs[w]->target, sum64[w]);
                }
            }
            for (std::size_t w = 0; w < ways; ++w) {
                // The first frames rasterise the level's art; count the steady state.
                std::vector<double>& times = ms[w];
                if (times.size() > 30) times.erase(times.begin(), times.begin() + 30);
                double sum = 0;
                for (double v : times) sum += v;
                const double mean = times.empty() ? 0 : sum / static_cast<double>(times.size());
                std::vector<double> sorted = times;
                std::sort(sorted.begin(), sorted.end());
                char line[256];
                int n = std::snprintf(
                    line, sizeof line, "played %-10s mean %6.2f ms, p99 %6.2f ms over %zu frames",
                    level.c_str(), mean, sorted.empty() ? 0.0 : sorted[sorted.size() * 99 / 100],
                    sorted.size());
                if (w == 0 && n > 0 && static_cast<std::size_t>(n) < sizeof line)
                    n += std::snprintf(
                        line + n, sizeof line - static_cast<std::size_t>(n),
                        ", copied %.2f screens a frame (%.0f %% of it filled)",
                        static_cast<double>(copied) / (double{kW} * kH) /
                            static_cast<double>(std::max<std::uint64_t>(drawn, 1)),
                        copied ? 100.0 * static_cast<double>(filled) / static_cast<double>(copied)
                               : 0.0);
                if (ways > 1 && n > 0 && static_cast<std::size_t>(n) < sizeof line)
                    n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n),
                                       ", strips of %d rows", bandRows[w]);
                if (checksum && n > 0 && static_cast<std::size_t>(n) < sizeof line)
                    std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n),
                                  ", frames' checksum %016llx",
                                  static_cast<unsigned long long>(sum64[w]));
                note(line);
                if (w != 0) continue;
                if (mean > worstMean) {
                    worstMean = mean;
                    worstLevel = level;
                }
                total += sum;
                all.insert(all.end(), times.begin(), times.end());
            }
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
        record("drawing 1080x1920 software, played", worstMean, "ms/frame", 2, info);
        record("drawing 1080x1920 software, played, p99", p99, "ms/frame", 4,
               "of every frame drawn in every replay");
    }
}

// The fire wolf's shots, 500 alive at once with their ember trails (about
// 12,000 additive particles and 500 additive cores), over a plain
// background at 1080 x 1920: the worst a boss arena could ask of particle
// drawing. Each shot starts where, flying its own way, it is on screen
// 0.6 s later (its trail full); that frame is drawn again and again.
void drawShots(benchmark::State& st) {
    constexpr int kW = 1080, kH = 1920, kShots = 500;
    auto e = makeEngine();
    if (!e->scenes.loadText(
            R"({ "entities": [ { "name": "Camera", "components": [ { "type": "Camera", "worldWidth": 9 } ] } ] })",
            "shots", "shots.json")) {
        st.SkipWithError("cannot load the empty scene");
        return;
    }
    e->run(1);
    const vl::TemplateRef shot{"prefab_WolfFireBullet"};
    constexpr float kFlight = 0.6f;
    std::uint32_t seed = 12345;
    auto unit = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < kShots; ++i) {
        const float angle = unit() * 6.2831853f;
        const vl::vec3 dir{std::cos(angle), std::sin(angle), 0};
        const vl::vec3 at{(unit() - 0.5f) * 9.0f, (unit() - 0.5f) * 16.0f, 0};
        vl::Entity* s = e->instantiate(shot, at - dir * (10.0f * kFlight), vl::quat(1, 0, 0, 0));
        if (auto* b = s ? s->getComponent<zHypnosicBullet>() : nullptr) b->direction = dir;
    }
    e->run(static_cast<int>(kFlight * 60));
    Offscreen out(kW, kH);
    if (!out.ok(st)) return;
    vlapp::Renderer renderer(out.sdl, *e, out.target);
    // Sprites settle on their exact sizes after a few frames, as they do in play.
    for (int i = 0; i < 2 * vlapp::SvgCache::kSettleFrames; ++i) {
        renderer.draw(*e);
        SDL_RenderFlush(out.sdl);
    }
    double total = 0;
    std::int64_t frames = 0;
    for (auto _ : st) {
        // The same frame again and again: nothing would be drawn again from the last
        // one, so each is drawn whole, as one of a volley in flight is (its calls noted too).
        renderer.forgetLastFrame();
        const double t0 = threadSeconds();
        renderer.draw(*e);
        SDL_RenderFlush(out.sdl);
        const double s = threadSeconds() - t0;
        st.SetIterationTime(s);
        total += s;
        ++frames;
    }
    std::size_t particles = 0;
    for (vl::ParticleSystem* ps : e->findComponents<vl::ParticleSystem>())
        particles += ps->particleCount();
    const double ms = total * 1e3 / static_cast<double>(std::max<std::int64_t>(frames, 1));
    st.counters["ms_frame"] = ms;
    st.counters["particles"] = static_cast<double>(particles);
    char info[96];
    std::snprintf(info, sizeof info, "%d shots, %zu trail particles alive", kShots, particles);
    record("drawing 500 wolf shots 1080x1920 software", ms, "ms/frame", 4, info);
    // With VORLANTH_BENCH_CHECKSUM=1, the frame's checksum: a change to drawing can be shown to
    // leave it as it was.
    static bool noted = false;
    if (checksumWanted() && !noted) {
        char line[96];
        std::snprintf(
            line, sizeof line, "500 wolf shots: the frame's checksum %016llx",
            static_cast<unsigned long long>(checksumOf(out.target, 14695981039346656037ull)));
        note(line);
        noted = true;
    }
}

// One screen of translucent art blended (or added, or sampled turned) over
// the frame with each set of row instructions this CPU runs.
void screenRows(benchmark::State& st, vlapp::soft::Simd level, int what) {
    namespace soft = vlapp::soft;
    constexpr int kW = 1080, kH = 1920;
    if (soft::useSimd(level) != level) {
        st.SkipWithError("this CPU does not run it");
        soft::useSimd(soft::bestSimd());
        return;
    }
    std::vector<Uint32> art(static_cast<std::size_t>(kW) * kH), frame(art.size(), 0xFF203040u);
    for (std::size_t i = 0; i < art.size(); ++i) {
        const Uint32 a = static_cast<Uint32>(i * 7 % 256), c = a / 2;
        art[i] = a << 24 | c << 16 | c << 8 | c;
    }
    const soft::Pixels src{art.data(), kW, kW, kH}, dst{frame.data(), kW, kW, kH};
    const SDL_Rect whole{0, 0, kW, kH};
    soft::useSeparableScaling(what != 4);
    for (auto _ : st) {
        if (what == 0)
            soft::blitRect(dst, whole, src, whole, 0, 0, soft::kNoTint, soft::Mode::Blend);
        else if (what == 1)
            soft::blitRect(dst, whole, src, whole, 0, 0, 0x80806040u, soft::Mode::Add);
        else if (what == 2)
            soft::blitAffine(dst, whole, src, {-200, 300}, {900, -100}, {500, 2300}, soft::kNoTint,
                             soft::Mode::Blend);
        else  // grown 4 % about the centre, unturned (an aura pulsing), by rows and columns or not
            soft::blitAffine(dst, whole, src, {-21.6f, -38.4f}, {1101.6f, -38.4f},
                             {-21.6f, 1958.4f}, 0x80806040u, soft::Mode::Add);
        benchmark::DoNotOptimize(frame.data());
    }
    soft::useSimd(soft::bestSimd());
    soft::useSeparableScaling(true);
}

}  // namespace

void registerDrawBenchmarks() {
    using vlapp::soft::Simd;
    for (const auto& [level, name] : {std::pair{Simd::Scalar, "scalar"},
                                      std::pair{Simd::Sse2, "sse2"}, std::pair{Simd::Avx2, "avx2"}})
        for (const auto& [what, label] :
             {std::pair{0, "blend"}, std::pair{1, "add_tinted"}, std::pair{2, "affine_blend"},
              std::pair{3, "scaled_add_tinted"}, std::pair{4, "scaled_add_tinted_sampled"}})
            benchmark::RegisterBenchmark(
                (std::string("rows/") + label + "_1080x1920_" + name).c_str(),
                [level = level, what = what](benchmark::State& st) { screenRows(st, level, what); })
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(3);
    // The busiest shipped scene, and the first level with a full climb (the figure its start is
    // judged by).
    std::vector<std::string> starts{busiestScene()};
    if (starts[0] != "0_2") starts.push_back("0_2");
    for (const std::string& name : starts)
        benchmark::RegisterBenchmark(
            ("draw/" + (name.empty() ? std::string("none") : name) + "_1080x1920").c_str(),
            [name](benchmark::State& st) { draw(st, name); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Repetitions(3);
    benchmark::RegisterBenchmark("draw/wolf_shots_500_1080x1920", drawShots)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(20)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("draw/played_levels_1080x1920", drawPlayed)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
}

}  // namespace vlbench
