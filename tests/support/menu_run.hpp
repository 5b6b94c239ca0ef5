#pragma once
// A player going through the menus with nothing but taps, holds and
// releases: the program's own control presser and input scripts on an
// engine stepped at 1/60 s. Taps wait until their control is on screen and
// takes pointers; replays count their times from the moment they start.
// Everything played is kept as one input script for the program.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/input_script.hpp"
#include "app/session.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"

namespace vltest {

class MenuRun {
public:
    static constexpr double kDt = 1.0 / 60.0;

    explicit MenuRun(vl::EngineConfig cfg)
        : engine_(std::move(cfg)), presser_(vlapp::makeUiPresser(engine_)) {}
    explicit MenuRun(const std::string& dataDir) : MenuRun(config(dataDir)) {}

    // A data directory and no adverts.
    static vl::EngineConfig config(const std::string& dataDir) {
        vl::EngineConfig cfg;
        cfg.dataDir = dataDir;
        cfg.settings["ads"] = "off";
        return cfg;
    }

    vl::Engine& engine() { return engine_; }

    void frame() {
        if (script_)
            script_->applyDue(engine_, vlapp::timeAfterStep(engine_.time, kDt), presser_.get());
        engine_.step(kDt);
    }

    // Runs frames until `pred` holds; false after `maxFrames`.
    bool until(const std::function<bool()>& pred, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (pred()) return true;
            frame();
        }
        return pred();
    }

    bool active(const std::string& path) {
        vl::Entity* e = engine_.find(path);
        return e && e->activeInHierarchy();
    }

    // Taps a control once it is on screen and takes pointers.
    bool tap(const std::string& path, int maxFrames = 600) {
        return until(
            [&] {
                vl::Entity* e = engine_.find(path);
                if (!e || !e->activeInHierarchy() || !presser_->tap(*e)) return false;
                // As a script line: it applies before the coming frame.
                scriptText_ +=
                    vlapp::formatEvent(vlapp::InputEvent{vlapp::timeAfterStep(engine_.time, kDt),
                                                         vlapp::EventKind::Tap, 0, path}) +
                    "\n";
                return true;
            },
            maxFrames);
    }

    bool inScene(const std::string& name, int maxFrames) {
        return until([&] { return engine_.scenes.activeName() == name; }, maxFrames);
    }

    // Plays a replay, its times counted from now (the scene's first frame).
    void startReplay(const std::filesystem::path& file) {
        auto events = vlapp::loadInputScript(file);
        const double t0 = engine_.time.time();
        for (auto& e : events) {
            e.seconds += t0;
            scriptText_ += vlapp::formatEvent(e) + "\n";
        }
        script_ = std::make_unique<vlapp::InputScript>(std::move(events), file.string());
    }

    // Everything played so far, as one input script for the program.
    const std::string& scriptText() const { return scriptText_; }

private:
    vl::Engine engine_;
    std::unique_ptr<vlapp::ControlPresser> presser_;
    std::unique_ptr<vlapp::InputScript> script_;
    std::string scriptText_;
};

}  // namespace vltest
