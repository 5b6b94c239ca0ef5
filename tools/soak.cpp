// Soak: minutes of simulated play in every shipped scene, with seeded
// random inputs (A/D presses, taps on active buttons, holds on touch panels
// through the UI), checking that nothing crashes, no error line is logged,
// the number of live entities stays bounded and memory does not keep
// growing. Each scene runs in a child process of its own, so a crash is
// reported for its scene and the memory figures are that scene's alone.
//
//   soak                       every scene in assets/scenes, 180 s each
//   soak --seconds 20 0_0      one scene, 20 simulated seconds
//
// Each scene starts the way the game reaches it: the long-lived stores
// (progress, scores, sounds) already made, as the home screen makes them.
//
// Prints a table; exits 1 when any scene fails, 2 for bad arguments.
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/ui.hpp"

namespace fs = std::filesystem;

namespace {

// One copy of these values serves a whole run: main fills it from the command line and each scene
// gets it by const reference, or through the fork when it runs in a child. Some values drive the
// simulated play and the others are thresholds that turn a finished scene into a failure.
struct Limits {
    double seconds = 180;
    // Also scales the odds of each random input, so the inputs per simulated second stay about the
    // same when the frame time changes.
    double dt = 1.0 / 60.0;
    std::uint64_t seed = 1;
    std::size_t maxEntities = 5000;
    double rssGrowthMb = 48;
    std::string ads = "house";
    // Made before the scene loads, as the game makes them on its home
    // screen before any other scene opens; "" starts scenes on their own.
    std::string stores = "prefab_Stores";
};

// Travels from child to parent as text, so a new field also needs a place in encode and decode.
// The scene name is not sent; the parent fills it in. Figures stay 0 when a scene fails before its
// first frame.
struct Result {
    std::string scene;
    double simulated = 0;  // seconds
    std::int64_t frames = 0;
    std::size_t peakEntities = 0, endEntities = 0;
    double rssWarmMb = 0, rssPeakMb = 0, rssEndMb = 0;
    int keys = 0, taps = 0, holds = 0, scenes = 0;
    int errors = 0;
    // The first failure found is kept: later checks write here only while it is empty.
    std::string failure;  // empty: passed
};

// The second number in statm is the resident size in pages, so 25600 pages of 4096 bytes give 100
// MB. If the file cannot be read the result is 0.
double rssMb() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// One line, tab-separated, so the parent can read it back.
std::string encode(const Result& r) {
    std::ostringstream o;
    // The order here is the order of the indexes in decode. The failure text goes last because it
    // may be empty, and it must already have passed through oneLine, since a tab or newline inside
    // it would break the split.
    o << r.simulated << '\t' << r.frames << '\t' << r.peakEntities << '\t' << r.endEntities << '\t'
      << r.rssWarmMb << '\t' << r.rssPeakMb << '\t' << r.rssEndMb << '\t' << r.keys << '\t'
      << r.taps << '\t' << r.holds << '\t' << r.scenes << '\t' << r.errors << '\t' << r.failure;
    return o.str();
}

bool decode(const std::string& line, Result& r) {
    std::istringstream in(line);
    std::string f;
    std::vector<std::string> p;
    while (std::getline(in, f, '\t')) p.push_back(f);
    // A passing run ends in a tab with nothing after it, and getline yields no final empty piece
    // for that, so 12 fields are a full result and a 13th is the failure text.
    if (p.size() < 12) return false;
    r.simulated = std::stod(p[0]);
    r.frames = std::stoll(p[1]);
    r.peakEntities = std::stoul(p[2]);
    r.endEntities = std::stoul(p[3]);
    r.rssWarmMb = std::stod(p[4]);
    r.rssPeakMb = std::stod(p[5]);
    r.rssEndMb = std::stod(p[6]);
    r.keys = std::stoi(p[7]);
    r.taps = std::stoi(p[8]);
    r.holds = std::stoi(p[9]);
    r.scenes = std::stoi(p[10]);
    r.errors = std::stoi(p[11]);
    r.failure = p.size() > 12 ? p[12] : "";
    return true;
}

// Keeps free text, such as a log line or an exception message, from being taken for field or line
// ends in the encoded result.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

// The soak of one scene, in this process.
Result soakScene(const fs::path& file, const Limits& lim) {
    Result r;
    r.scene = file.stem().string();
    vl::EngineConfig cfg;
    cfg.seed = lim.seed;
    cfg.headless = true;
    cfg.settings["ads"] = lim.ads;
    vl::Engine engine(cfg);
    vl::UI* ui = engine.subsystem<vl::UI>();
    // The scene name is mixed into the seed, so scenes get different input sequences from one
    // --seed, whatever order they run in.
    std::mt19937_64 rng(lim.seed * 7919 + std::hash<std::string>{}(r.scene));
    // The draw lies in [0, 1), so 0 never hits and 1 always does. Each call advances rng, so
    // adding or moving a call changes all the random play after it.
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };

    // A name without a template is passed over; only a template that exists but cannot be made
    // fails the scene.
    if (!lim.stores.empty() && engine.scenes.templates().exists(lim.stores) &&
        !engine.instantiate(vl::TemplateRef{lim.stores})) {
        r.failure = "cannot make " + lim.stores;
        return r;
    }
    // The stem decides: a file given by path is loaded by name when the engine knows a scene of
    // that name, and from the path otherwise.
    const bool byName = vl::Scenes::validName(r.scene) && engine.scenes.exists(r.scene);
    if (!(byName ? engine.scenes.load(r.scene) : engine.scenes.loadFile(file))) {
        r.failure = "does not load: " + engine.scenes.lastError();
        return r;
    }

    std::size_t seen = 0;  // log lines already checked
    auto checkLog = [&] {
        const auto& lines = engine.log.lines();
        for (; seen < lines.size(); ++seen)
            if (lines[seen].level == vl::LogLevel::Error) {
                // The count goes up for every error line, but only the first one supplies the
                // failure text.
                if (r.errors++ == 0 && r.failure.empty())
                    r.failure = "error logged at " + std::to_string(lines[seen].time) +
                                " s: " + lines[seen].text;
            }
        // Keeps the log itself from counting as memory growth. The index must go back to 0 with
        // the clear, or the next lines would be skipped unchecked.
        if (lines.size() > 2000) {
            engine.log.clear();
            seen = 0;
        }
    };
    // Catches errors logged while the stores and the scene were being made, before any frame runs.
    checkLog();

    // Holds a Ref, not a plain pointer, because the entity may be destroyed while its hold is
    // still running; the loops below test it before use.
    struct Held {
        vl::Ref<vl::Entity> entity;
        double until;
    };
    std::vector<Held> held;
    std::string lastScene = engine.scenes.activeName();
    r.scenes = 1;
    // Rounded, not truncated, so a quotient just under a whole number loses no frame. The defaults
    // give 180 s * 60 = 10800 frames, of which the first 2700 are warm-up.
    const std::int64_t total = std::llround(lim.seconds / lim.dt);
    const std::int64_t warm = total / 4;
    std::size_t firstHalfPeak = 0, secondHalfLow = SIZE_MAX;

    for (std::int64_t f = 0; f < total; ++f) {
        const double now = engine.time.unscaledTime();
        // Steering keys: each side toggles now and then.
        for (const char* key : {"A", "D"})
            if (chance(lim.dt * 1.5)) {
                // Asks the engine for the key's state instead of keeping a copy. At 1/60 s the
                // odds are 0.025 per frame, about 1.5 toggles a second for each key; presses and
                // releases both count.
                if (engine.input.getKey(key))
                    engine.input.releaseKey(key);
                else
                    engine.input.pressKey(key);
                ++r.keys;
            }
        // Let go of touch panels whose hold is over.
        for (auto& h : held)
            if (h.entity && h.until <= now && ui) ui->release(*h.entity);
        // Must follow the release loop, which needs these entries to know what to let go of.
        std::erase_if(held, [&](const Held& h) { return !h.entity || h.until <= now; });
        // Now and then a finger on a random control.
        if (ui && chance(lim.dt * 1.2)) {
            // Gathered afresh each time, since controls appear, vanish and get disabled as the
            // game runs.
            std::vector<vl::Entity*> controls;
            engine.forEachEntity([&](vl::Entity& e) {
                if (!e.activeInHierarchy() || !vl::UI::takesPointers(e)) return;
                auto* b = e.getComponent<vl::Button>();
                auto* p = e.getComponent<vl::TouchPanel>();
                if ((b && b->enabled() && b->interactable) || (p && p->enabled()))
                    controls.push_back(&e);
            });
            // With an empty list, size() - 1 would wrap round to a huge index.
            if (!controls.empty()) {
                vl::Entity* e = controls[std::uniform_int_distribution<std::size_t>(
                    0, controls.size() - 1)(rng)];
                // An entity that is both a button and a touch panel is tapped, not held.
                if (e->getComponent<vl::TouchPanel>() && !e->getComponent<vl::Button>()) {
                    if (ui->hold(*e)) {
                        held.push_back(
                            {vl::Ref<vl::Entity>(e),
                             now + std::uniform_real_distribution<double>(0.2, 3.0)(rng)});
                        ++r.holds;
                    }
                } else if (ui->tap(*e)) {
                    ++r.taps;
                }
            }
        }

        // Inputs are given before the step so that this frame already acts on them.
        engine.step(lim.dt);
        ++r.frames;
        checkLog();
        if (engine.scenes.activeName() != lastScene) {
            lastScene = engine.scenes.activeName();
            ++r.scenes;
        }
        const std::size_t n = engine.entityCount();
        r.peakEntities = std::max(r.peakEntities, n);
        if (f < total / 2)
            firstHalfPeak = std::max(firstHalfPeak, n);
        else
            secondHalfLow = std::min(secondHalfLow, n);
        if (n > lim.maxEntities && r.failure.empty())
            r.failure = "live entities reached " + std::to_string(n) + " (limit " +
                        std::to_string(lim.maxEntities) + ")";
        // Every 60th frame, and the last one so that a short run still gets an end figure. The
        // warm figure is overwritten until a quarter of the run is over, at frame 2700 with the
        // defaults.
        if (f % 60 == 0 || f == total - 1) {
            const double rss = rssMb();
            r.rssPeakMb = std::max(r.rssPeakMb, rss);
            if (f <= warm) r.rssWarmMb = rss;
            r.rssEndMb = rss;
        }
    }
    r.simulated = static_cast<double>(r.frames) * lim.dt;
    r.endEntities = engine.entityCount();
    // Compares the lowest count of the second half with the highest of the first, so a brief spike
    // does not fail a scene. With a first-half peak of 400, the count must stay above 900
    // throughout the second half.
    if (r.failure.empty() && total >= 4 && secondHalfLow != SIZE_MAX &&
        secondHalfLow > 2 * firstHalfPeak + 100)
        r.failure = "live entities keep growing: at least " + std::to_string(secondHalfLow) +
                    " in the second half, at most " + std::to_string(firstHalfPeak) +
                    " in the first";
    // Judges the end figure, not the peak: memory that rises and is given back passes.
    if (r.failure.empty() && r.rssEndMb - r.rssWarmMb > lim.rssGrowthMb)
        r.failure = "memory grew by " + std::to_string(static_cast<int>(r.rssEndMb - r.rssWarmMb)) +
                    " MB after warming up (limit " +
                    std::to_string(static_cast<int>(lim.rssGrowthMb)) + " MB)";
    return r;
}

// Runs one scene's soak in a child; a crash becomes that scene's failure.
Result soakInChild(const fs::path& file, const Limits& lim) {
    Result r;
    r.scene = file.stem().string();
    int fds[2];
    if (pipe(fds) != 0) {
        r.failure = std::string("pipe: ") + std::strerror(errno);
        return r;
    }
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = fork();
    if (pid < 0) {
        r.failure = std::string("fork: ") + std::strerror(errno);
        return r;
    }
    if (pid == 0) {
        close(fds[0]);
        Result mine;
        try {
            // The engine is destroyed before this returns, so a crash during teardown is also
            // caught as the scene's failure. After an exception the figures stay 0, because
            // nothing was assigned.
            mine = soakScene(file, lim);
        } catch (const std::exception& e) {
            mine.failure = std::string("exception: ") + e.what();
        }
        mine.failure = oneLine(mine.failure);
        const std::string line = encode(mine) + "\n";
        // _exit leaves without running exit handlers or flushing buffers inherited from the
        // parent.
        if (write(fds[1], line.data(), line.size()) < 0) _exit(3);
        close(fds[1]);
        _exit(0);
    }
    // The parent's own write end must be closed, or the read loop would never see the end of the
    // pipe.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    // Comes after reading to the end, so a child blocked on a full pipe cannot deadlock with a
    // waiting parent.
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        r.failure = "crashed (signal " + std::to_string(WTERMSIG(status)) + ", " +
                    strsignal(WTERMSIG(status)) + ")";
        return r;
    }
    // A child that wrote nothing gives an empty line, which decode refuses.
    if (!decode(out.substr(0, out.find('\n')), r)) {
        r.failure = "exited " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                    " without a result";
        return r;
    }
    r.scene = file.stem().string();
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && r.failure.empty())
        r.failure = "exited " + std::to_string(WEXITSTATUS(status));
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    Limits lim;
    std::vector<std::string> scenes, skip;
    std::string assets;
    bool here = false;
    CLI::App app{"Soak every scene with seeded random play"};
    app.add_option("--seconds", lim.seconds, "Simulated seconds per scene (default 180)");
    app.add_option("--dt", lim.dt, "Frame time (default 1/60)");
    app.add_option("--seed", lim.seed, "Seed of the inputs and the engine's random source");
    app.add_option("--max-entities", lim.maxEntities, "Most live entities allowed (default 5000)");
    app.add_option("--rss-growth-mb", lim.rssGrowthMb,
                   "Most memory growth after the first quarter (default 48)");
    app.add_option("--ads", lim.ads, "Advertising mode: house (default) or off");
    app.add_option("--stores", lim.stores,
                   "Template of the long-lived stores made before each scene (default "
                   "prefab_Stores; \"\" for none)");
    app.add_option("--assets", assets, "Assets directory (default: the engine's)");
    app.add_flag("--here", here, "Run in this process, not in a child per scene (for a debugger)");
    app.add_option("--skip", skip, "Leave out these scenes (names)");
    app.add_option("scenes", scenes,
                   "Scene names or files (default: every scene in assets/scenes)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    // Written as !(x > 0) so that a NaN is refused too.
    if (!(lim.seconds > 0) || !(lim.dt > 0) || lim.dt > 1) {
        std::cerr << "soak: --seconds and --dt must be above 0 (--dt at most 1)\n";
        return 2;
    }
    // Set before the first engine is made; forked children inherit it.
    if (!assets.empty()) setenv("VORLANTH_ASSETS", assets.c_str(), 1);
    fs::path sceneDir;
    {
        // The block ends the probe's life before any scene runs, so no child is forked with a live
        // engine.
        vl::Engine probe{vl::EngineConfig{}};
        sceneDir = probe.assetsDir() / "scenes";
    }
    std::vector<fs::path> files;
    if (scenes.empty()) {
        // With an error code, an unreadable directory yields no entries instead of throwing, and
        // ends in the message below. --skip applies only to this listing, not to scenes named on
        // the command line.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(sceneDir, ec))
            if (e.path().extension() == ".json" &&
                std::find(skip.begin(), skip.end(), e.path().stem().string()) == skip.end())
                files.push_back(e.path());
        // Directory order is unspecified; sorting keeps the table the same from run to run.
        std::sort(files.begin(), files.end());
        if (files.empty()) {
            std::cerr << "soak: no scenes in " << sceneDir.string() << "\n";
            return 2;
        }
    } else {
        // An existing path is taken as it is; otherwise 0_0 becomes 0_0.json in the scene
        // directory. A missing file is left for its own row to report.
        for (const auto& s : scenes)
            files.push_back(fs::exists(s) ? fs::path(s) : sceneDir / (s + ".json"));
    }

    std::printf("%-16s %8s %8s %9s %8s %8s %8s %7s %6s %6s %6s  %s\n", "scene", "sim-min", "frames",
                "peak-ent", "end-ent", "rss-MB", "growth", "keys", "taps", "holds", "scenes",
                "result");
    int failed = 0;
    for (const auto& f : files) {
        // With --here a crash ends the whole run, and memory left by earlier scenes shows in later
        // rows.
        const Result r = here ? soakScene(f, lim) : soakInChild(f, lim);
        // The growth column is end minus warm, not peak minus warm: warm 200, peak 260 and end 230
        // print 260.0 and +30.0.
        std::printf("%-16s %8.2f %8lld %9zu %8zu %8.1f %+8.1f %7d %6d %6d %6d  %s\n",
                    r.scene.c_str(), r.simulated / 60.0, static_cast<long long>(r.frames),
                    r.peakEntities, r.endEntities, r.rssPeakMb, r.rssEndMb - r.rssWarmMb, r.keys,
                    r.taps, r.holds, r.scenes,
                    r.failure.empty() ? "ok" : ("FAIL: " + r.failure).c_str());
        std::fflush(stdout);
        if (!r.failure.empty()) ++failed;
    }
    std::printf("%zu scene(s), %d failed\n", files.size(), failed);
    return failed ? 1 : 0;
}
