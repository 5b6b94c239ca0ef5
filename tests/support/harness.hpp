#pragma once
// Headless harness: an engine with the repository's assets, a scene from a
// file or a string, frames of a fixed delta, and field access by path.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/engine.hpp"
#include "platform/inspect.hpp"
#include "platform/math.hpp"

namespace vltest {

// The entity at `path` in a `--dump` document, or null.
inline const vl::json* dumpEntity(const vl::json& dump, const std::string& path) {
    if (!dump.contains("entities")) return nullptr;
    for (const auto& e : dump["entities"])
        if (e.value("path", "") == path) return &e;
    return nullptr;
}

// The fixed frame the game runs at.
inline constexpr double kFrame = 1.0 / 60.0;

// Angles in degrees equal up to `tol`, across the wrap at 360.
inline bool sameAngle(float a, float b, float tol = 0.05f) {
    return std::abs(vl::deltaAngle(a, b)) < tol;
}

inline bool near(const glm::vec3& a, const glm::vec3& b, float tol = 1e-4f) {
    return glm::distance(a, b) < tol;
}

class Harness {
public:
    explicit Harness(vl::EngineConfig cfg = {}) : engine(std::move(cfg)) {}

    bool loadText(const std::string& sceneJson, const std::string& name = "test") {
        return engine.scenes.loadText(sceneJson, name, name + ".json");
    }
    bool load(const std::string& name) { return engine.scenes.load(name); }
    void run(int frames, double dt = 1.0 / 60.0) { engine.run(frames, dt); }
    // Runs until game time reaches `seconds` (at least one frame); frames
    // while the scene is held (an advert up) count their `dt` instead.
    void runFor(double seconds, double dt = 1.0 / 60.0) {
        const double start = engine.time.time();
        double heldFor = 0;
        do {
            if (engine.held()) heldFor += dt;
            engine.step(dt);
        } while (engine.time.time() - start + heldFor + 1e-9 < seconds);
    }
    vl::json get(const std::string& path, const std::string& field) {
        return vl::readField(engine, path, field);
    }
    void set(const std::string& path, const std::string& field, const vl::json& v) {
        vl::writeField(engine, path, field, v);
    }
    void call(const std::string& path, const std::string& op, const vl::json& arg = nullptr) {
        vl::callOperation(engine, path, op, arg);
    }
    vl::Entity* find(const std::string& path) { return engine.find(path); }
    bool logged(const std::string& line) const { return engine.log.contains(line); }

    vl::Engine engine;
};

// Writes a small file tree under a fresh temporary directory.
std::string tempDir(const std::string& tag);

// The whole of a file, byte for byte ("" when it cannot be read).
std::string readFile(const std::filesystem::path& path);

}  // namespace vltest
