#include "app/program.hpp"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/input_script.hpp"
#include "app/options.hpp"
#include "app/runner.hpp"
#include "app/session.hpp"
#include "platform/engine.hpp"
#include "platform/inspect.hpp"

namespace vlapp {

namespace fs = std::filesystem;

namespace {

fs::path findAssets() {
    if (const char* env = std::getenv("VORLANTH_ASSETS"); env && *env) return env;
    std::error_code ec;
#ifdef VORLANTH_SOURCE_ASSETS
    if (fs::is_directory(VORLANTH_SOURCE_ASSETS, ec)) return VORLANTH_SOURCE_ASSETS;
#endif
    if (char* base = SDL_GetBasePath()) {
        fs::path p = fs::path(base) / "assets";
        SDL_free(base);
        return p;
    }
    return "assets";
}

std::optional<fs::path> findDataDir(const Options& opts) {
    if (!opts.dataDir.empty()) {
        std::error_code ec;
        fs::create_directories(opts.dataDir, ec);
        return fs::path(opts.dataDir);
    }
    if (char* pref = SDL_GetPrefPath("vorlanth", "vorlanth")) {
        fs::path p(pref);
        SDL_free(pref);
        return p;
    }
    std::cerr << "vorlanth: no data directory (" << SDL_GetError()
              << "); preferences are kept in memory only. Use --data-dir DIR.\n";
    return std::nullopt;
}

bool writeDump(const vl::Engine& engine, const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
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
        if (!fs::is_regular_file(opts.sceneFile, ec)) {
            std::cerr << "vorlanth: cannot load the scene file " << opts.sceneFile << ": no such file\n";
            return false;
        }
        if (engine.scenes.loadFile(opts.sceneFile)) return true;
        std::cerr << "vorlanth: cannot load the scene file " << opts.sceneFile << ": " << engine.scenes.lastError()
                  << "\n";
        return false;
    }
    const std::string name = opts.scene.empty() ? kFirstScene : opts.scene;
    if (engine.scenes.load(name)) return true;
    std::cerr << "vorlanth: cannot load the scene \"" << name << "\": " << engine.scenes.lastError() << "\n";
    return false;
}

}  // namespace

int runProgram(int argc, char** argv) {
    Options opts;
    ParseResult parsed = parseOptions(argc, argv, opts);
    if (parsed.exitCode >= 0) {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message;
        return parsed.exitCode;
    }

    InputScript script;
    if (!opts.input.empty()) {
        try {
            script = InputScript(loadInputScript(opts.input), opts.input);
        } catch (const InputScriptError& e) {
            std::cerr << "vorlanth: " << e.what() << "\n";
            return kExitBadArguments;
        }
    }

    vl::EngineConfig cfg;
    cfg.assetsDir = findAssets();
    cfg.dataDir = findDataDir(opts);
    cfg.seed = opts.seed;
    cfg.headless = opts.headless;
    cfg.echoLog = true;
    cfg.settings["ads"] = opts.ads;
    if (!opts.leaderboard.empty()) cfg.settings["leaderboard"] = opts.leaderboard;
    if (!opts.leaderboardName.empty()) cfg.settings["leaderboard_name"] = opts.leaderboardName;

    installSignalHandlers();

    // Windowed: the window, renderer and sound output come up before the
    // engine, so a missing display is reported before any scene loads.
    std::unique_ptr<Session> session;
    if (!opts.headless) {
        std::string error;
        session = Session::open(opts, error);
        if (!session) {
            std::cerr << "vorlanth: " << error << "\n";
            return kExitLoadError;
        }
    }

    vl::Engine engine(cfg);
    if (session) session->attach(engine);
    const auto dataDir = engine.config().dataDir;
    if (!loadFirstScene(engine, opts)) {
        if (!opts.dump.empty()) writeDump(engine, opts.dump);
        return kExitLoadError;
    }

    std::unique_ptr<ControlPresser> presser = makeUiPresser(engine);
    if (session) session->run(engine, script, presser.get());
    else runHeadless(opts, engine, script, presser.get());

    int code = kExitOk;
    if (!opts.screenshot.empty()) {
        std::string error;
        const bool ok = session ? session->screenshot(engine, opts.screenshot, error)
                                : offscreenScreenshot(engine, opts, opts.screenshot, error);
        if (!ok) {
            std::cerr << "vorlanth: screenshot " << opts.screenshot << ": " << error << "\n";
            code = kExitLoadError;
        }
    }
    if (!opts.dump.empty() && !writeDump(engine, opts.dump)) code = kExitLoadError;
    engine.prefs.flush();
    if (session) session->detach(engine);
    return code;
}

}  // namespace vlapp
