#pragma once
// Sound synthesis: every clip in assets/sounds/<name>.json is a small text
// file of parameters rendered at load into 16-bit mono PCM at 44100 Hz.
// The format is described in assets/sounds/README.md. Rendering is
// deterministic: noise comes from a seeded generator.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl {

struct SoundError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int kSynthRate = 44100;

struct SoundInfo {
    double duration = 0;  // seconds
    bool loop = false;
};

struct SoundData {
    std::vector<std::int16_t> samples;  // mono
    int sampleRate = kSynthRate;
    bool loop = false;
    double duration() const { return static_cast<double>(samples.size()) / sampleRate; }
};

// Checks a parameter document and reads its length and loop flag without
// rendering it. Throws SoundError naming `label` and what is wrong.
SoundInfo soundInfo(const nlohmann::json& doc, const std::string& label);
// Renders a parameter document. Throws SoundError naming `label`.
std::vector<std::int16_t> synthesize(const nlohmann::json& doc, const std::string& label);

// Clip names are [A-Za-z0-9_-]+ and map to <assetsDir>/sounds/<name>.json.
bool validSoundName(const std::string& name);
std::filesystem::path soundFile(const std::filesystem::path& assetsDir, const std::string& name);
// Reads and parses a clip's file (comments allowed). Throws SoundError.
nlohmann::json readSoundFile(const std::filesystem::path& assetsDir, const std::string& name);
// Reads and renders a clip. Throws SoundError.
SoundData loadSoundFile(const std::filesystem::path& assetsDir, const std::string& name);

}  // namespace vl
