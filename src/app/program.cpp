#include "app/program.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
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

namespace vlapp {

namespace fs = std::filesystem;

namespace {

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

    DataDir data = findDataDir(opts.dataDir);
    if (!data.dir)
        std::cerr << "vorlanth: no data directory (" << data.problem
                  << "); preferences are kept in memory only. Use --data-dir DIR.\n";
    Diagnostics diagnostics(data.dir);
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
    for (const auto& note : data.notes) engine.log.info(note);
    if (data.dir && !diagnostics.problem.empty())
        engine.log.warn("no log file: " + diagnostics.problem);
    engine.log.info("font: " + font->family + " (" + font->path + ")");
    if (session) session->attach(engine);
    const auto dataDir = engine.config().dataDir;
    if (!loadFirstScene(engine, opts)) {
        if (!opts.dump.empty()) writeDump(engine, opts.dump);
        return kExitLoadError;
    }

    std::unique_ptr<ControlPresser> presser = makeUiPresser(engine);
    if (session)
        session->run(engine, script, presser.get());
    else
        runHeadless(opts, engine, script, presser.get());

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
    engine.settings.flush();
    if (session) session->detach(engine);
    return code;
}

}  // namespace vlapp
