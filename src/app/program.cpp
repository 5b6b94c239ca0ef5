/*
 * Carries a run from the command line to its exit code. runProgram parses the options and the
 * script, looks for the data directory and the font, opens a session when windowed, then builds
 * the engine, loads the first scene and plays frames; a failed step that the run cannot do without
 * returns early with an error code. The session must exist before the engine and is attached
 * before the first scene loads. Desktop runs end in finishRun, which writes the requested outputs;
 * the browser build reaches it from its frame callback instead.
 */
#include "app/program.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "app/data_dir.hpp"
#include "app/diagnostics.hpp"
#include "app/font_finder.hpp"
#include "app/input_script.hpp"
#include "app/options.hpp"
#include "app/runner.hpp"
#include "app/session.hpp"
#include "platform/engine.hpp"
#include "platform/inspect.hpp"
#include "platform/paths.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "app/page.hpp"
#endif

namespace vlapp {

namespace fs = std::filesystem;

namespace {

bool writeDump(const vl::Engine& engine, const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // A failed open skips the write and lands in the same error branch below.
    if (out) out << vl::dumpState(engine).dump(2) << "\n";
    if (!out) {
        std::cerr << "vorlanth: cannot write the dump to " << file << "\n";
        return false;
    }
    return true;
}

bool loadFirstScene(vl::Engine& engine, const Options& opts) {
    if (!opts.sceneFile.empty()) {
        std::error_code ec;
        // With the error_code overload a failed lookup gives false rather than an exception; a
        // directory is refused here too.
        if (!fs::is_regular_file(opts.sceneFile, ec)) {
            std::cerr << "vorlanth: cannot load the scene file " << opts.sceneFile
                      << ": no such file\n";
            return false;
        }
        if (engine.scenes.loadFile(opts.sceneFile)) return true;
        std::cerr << "vorlanth: cannot load the scene file " << opts.sceneFile << ": "
                  << engine.scenes.lastError() << "\n";
        return false;
    }
    const std::string name = opts.scene.empty() ? kFirstScene : opts.scene;
    if (engine.scenes.load(name)) return true;
    std::cerr << "vorlanth: cannot load the scene \"" << name << "\": " << engine.scenes.lastError()
              << "\n";
    return false;
}

// Everything a run holds from its first scene to its exit code.
struct Run {
    // Members are destroyed in reverse order, so the presser goes before the engine it was made
    // from, and the engine before the session and diagnostics set up ahead of it. Keep that order
    // when adding fields.
    Options opts;
    InputScript script;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<Session> session;
    std::unique_ptr<vl::Engine> engine;
    std::unique_ptr<ControlPresser> presser;
};

// What a run writes on exit (screenshot, dump, preferences); the exit code.
int finishRun(Run& run) {
    vl::Engine& engine = *run.engine;
    const Options& opts = run.opts;
    // The steps do not stop each other: a failed screenshot only changes the code, and the dump
    // and both flushes still run.
    int code = kExitOk;
    if (!opts.screenshot.empty()) {
        std::string error;
        // No session means a headless run, which has no window to take the picture from.
        const bool ok = run.session ? run.session->screenshot(engine, opts.screenshot, error)
                                    : offscreenScreenshot(engine, opts, opts.screenshot, error);
        if (!ok) {
            std::cerr << "vorlanth: screenshot " << opts.screenshot << ": " << error << "\n";
            code = kExitLoadError;
        }
    }
    if (!opts.dump.empty() && !writeDump(engine, opts.dump)) code = kExitLoadError;
    engine.prefs.flush();
    engine.settings.flush();
    if (run.session) run.session->detach(engine);
    return code;
}

}  // namespace

int runProgram(int argc, char** argv) {
    // Kept on the heap so the browser branch can hand the whole run to its callback; opts, script
    // and engine below are references into it and stay valid there after this function returns.
    auto run = std::make_unique<Run>();
    Options& opts = run->opts;
    ParseResult parsed = parseOptions(argc, argv, opts);
    if (parsed.exitCode >= 0) {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message;
        return parsed.exitCode;
    }

    InputScript& script = run->script;
    // Parsed before any window or engine exists, so a malformed script exits with nothing started.
    if (!opts.input.empty()) {
        try {
            script = InputScript(loadInputScript(opts.input), opts.input);
        } catch (const InputScriptError& e) {
            std::cerr << "vorlanth: " << e.what() << "\n";
            return kExitBadArguments;
        }
    }

    DataDir data = findDataDir(opts.dataDir);
    if (!data.dir)
        std::cerr << "vorlanth: no data directory (" << data.problem
                  << "); preferences are kept in memory only. Use --data-dir DIR.\n";
    run->diagnostics = std::make_unique<Diagnostics>(data.dir);
    // The game's texts are Chinese: without a font for them there is nothing
    // a player could read, so say so rather than start.
    std::string fontError;
    const std::optional<FontFile> font = findGameFont(fontError);
    if (!font) {
        std::cerr << "vorlanth: " << fontError << "\n";
        return kExitLoadError;
    }

    vl::EngineConfig cfg;
    cfg.assetsDir = vl::findAssetsDir();
    cfg.dataDir = data.dir;
    cfg.seed = opts.seed;
    cfg.headless = opts.headless;
    cfg.echoLog = true;
    cfg.settings["ads"] = opts.ads;
    cfg.settings["font"] = font->path;
    cfg.settings["fontIndex"] = std::to_string(font->index);
    // Set only when given, so a missing key, not an empty value, stands for an absent option.
    if (!opts.leaderboard.empty()) cfg.settings["leaderboard"] = opts.leaderboard;
    if (!opts.leaderboardName.empty()) cfg.settings["leaderboard_name"] = opts.leaderboardName;

    installSignalHandlers();

    // Windowed: the window, renderer and sound output come up before the
    // engine, so a missing display is reported before any scene loads.
    if (!opts.headless) {
        std::string error;
        run->session = Session::open(opts, error);
        if (!run->session) {
            std::cerr << "vorlanth: " << error << "\n";
            return kExitLoadError;
        }
    }

    run->engine = std::make_unique<vl::Engine>(cfg);
    vl::Engine& engine = *run->engine;
    // These were gathered before there was an engine log to take them.
    for (const auto& note : data.notes) engine.log.info(note);
    // Without a data directory the message on stderr above has already told the user.
    if (data.dir && !run->diagnostics->problem.empty())
        engine.log.warn("no log file: " + run->diagnostics->problem);
    engine.log.info("font: " + font->family + " (" + font->path + ")");
    if (run->session) run->session->attach(engine);
    if (!loadFirstScene(engine, opts)) {
        // The scene failure decides the exit code whether or not this dump can be written;
        // finishRun is not called on this path.
        if (!opts.dump.empty()) writeDump(engine, opts.dump);
        return kExitLoadError;
    }

    run->presser = makeUiPresser(engine);
#ifdef __EMSCRIPTEN__
    // The page must not block: the browser calls one frame per animation
    // frame, and the run lives on after this returns.
    if (run->session) {
        run->session->begin(engine, script, run->presser.get());
        exposeToPage(&engine, run->presser.get());
        // release() gives up ownership so the Run outlives this function; otherwise the callback's
        // pointer would dangle. The final 0 makes the call return instead of simulating an endless
        // loop, so the kExitOk below says only that the loop was set up.
        emscripten_set_main_loop_arg(
            [](void* arg) {
                auto* r = static_cast<Run*>(arg);
                if (r->session->frame(*r->engine)) return;
                emscripten_cancel_main_loop();
                // Cleared before the run is wound up, so later page calls find no engine. The code
                // from finishRun is dropped, as runProgram has already returned.
                exposeToPage(nullptr, nullptr);
                r->session->end(*r->engine);
                finishRun(*r);
            },
            run.release(), 0, 0);
        return kExitOk;
    }
#endif
    if (run->session)
        run->session->run(engine, script, run->presser.get());
    else
        runHeadless(opts, engine, script, run->presser.get());
    return finishRun(*run);
}

}  // namespace vlapp
