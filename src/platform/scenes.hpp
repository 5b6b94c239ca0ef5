#pragma once
// Scenes: load by name at once (the switch happens at the end of the frame)
// or in the background (built across frames, with a real progress value from
// 0 to 1; the switch happens when done).
//
// Scene names are plain identifiers ([A-Za-z0-9_]+) and map to
// assets/scenes/<name>.json; anything else is refused with a log line and the
// current scene keeps running. A scene that fails to build is reported (file
// and entity path) and never half-loaded.
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vl {

class Engine;
class Entity;
class SceneBuild;

class AsyncLoad {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool failed() const { return failed_; }
    const std::string& scene() const { return scene_; }

private:
    friend class Scenes;
    std::string scene_;
    float progress_ = 0;
    bool done_ = false;
    bool failed_ = false;
    std::unique_ptr<SceneBuild> build_;
    int stage_ = 0;
    std::string text_;
};

class Templates {
public:
    explicit Templates(Engine& engine) : engine_(engine) {}
    // The parsed template; throws std::runtime_error with the reason.
    const nlohmann::json& get(const std::string& name);
    bool exists(const std::string& name) const;
    std::filesystem::path fileOf(const std::string& name) const;
    // Registers a template from text (tests).
    void define(const std::string& name, const std::string& text);

private:
    Engine& engine_;
    std::map<std::string, nlohmann::json> cache_;
};

class Scenes {
public:
    explicit Scenes(Engine& engine);
    ~Scenes();

    static bool validName(const std::string& name);
    bool exists(const std::string& name) const;
    std::filesystem::path fileOf(const std::string& name) const;

    // Immediate load (the switch at the end of this frame; at once outside a
    // frame). Returns false, with a log line, for a bad or unknown name or a
    // file that does not build.
    bool load(const std::string& name);
    // Background load; nullptr (with a log line) for a bad or unknown name.
    std::shared_ptr<AsyncLoad> loadAsync(const std::string& name);
    // Loads a scene file from any path (the command line's --scene-file).
    bool loadFile(const std::filesystem::path& file);
    // Loads a scene from text (tests); `label` names it in errors.
    bool loadText(const std::string& text, const std::string& name,
                  const std::string& label = "<text>");
    // Reloads the active scene.
    bool reload();

    const std::string& activeName() const { return active_; }
    const std::vector<std::string>& history() const { return history_; }
    const std::string& lastError() const { return lastError_; }

    Templates& templates() { return templates_; }

    // Engine side: advances background loads, performs pending switches.
    void tick();
    void endFrame();
    bool switchPending() const { return pending_ != nullptr; }

private:
    struct Pending;
    bool buildAndQueue(const std::string& text, const std::string& name, const std::string& label);
    void commit(Pending& p);

    Engine& engine_;
    Templates templates_;
    std::string active_;
    std::vector<std::string> history_;
    std::string lastError_;
    std::unique_ptr<Pending> pending_;
    std::vector<std::shared_ptr<AsyncLoad>> async_;
};

}  // namespace vl
