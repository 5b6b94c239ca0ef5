#pragma once
// The player's settings: sound volumes, vibration, screen shake, language,
// pausing when the window loses focus, the ghost of the best run. Kept apart
// from the preference store (which holds progress and scores only), in
// <data dir>/settings.json:
//
//   {"format": "vorlanth-settings-1", "values": {"musicVolume": 0.8, ...}}
//
// Every key has a kind and a default (Settings::definitions()); a read
// always answers, with the default when the file does not say. Writes are
// batched like the preference store's: a change marks the store dirty and
// the engine flushes it at the end of the frame (temporary file, sync,
// rename), so a crash leaves the old or the new file. A file that does not
// parse is moved aside (settings.json.bad-<n>) with a warning and the
// defaults hold; a single value of the wrong kind, or a key the game does
// not know, is dropped with a warning and the rest is kept.
//
// Changes apply at once: whoever depends on a setting (the mixer, the
// texts, the program's focus handling) reads it when it needs it, or
// watches revision() to notice a change.
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vl {

class Log;

// The keys, for code that reads them.
namespace setting {
inline constexpr const char* kMusicVolume = "musicVolume";                // 0..1, default 1
inline constexpr const char* kEffectsVolume = "effectsVolume";            // 0..1, default 1
inline constexpr const char* kVibration = "vibration";                    // default true
inline constexpr const char* kScreenShake = "screenShake";                // default true
inline constexpr const char* kLanguage = "language";                      // "zh" (default) or "en"
inline constexpr const char* kPauseWhenUnfocused = "pauseWhenUnfocused";  // default true
inline constexpr const char* kGhost = "ghost";  // the best run's ghost in a level; default true
}  // namespace setting

class Settings {
public:
    using Value = std::variant<bool, double, std::string>;
    struct Definition {
        std::string key;
        Value fallback;
        // For numbers: the range a value is clamped to. For strings: the
        // allowed values (empty: any).
        double min = 0, max = 1;
        std::vector<std::string> choices;
    };
    static const std::vector<Definition>& definitions();
    static const Definition* definition(std::string_view key);

    explicit Settings(Log& log) : log_(log) {}
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // No directory: the settings live in memory only (tests, tools).
    void open(const std::optional<std::filesystem::path>& dir);

    // Reads of a key that is not defined, or of the wrong kind, are a
    // programming error: they answer false / 0 / "" and log once.
    bool getBool(std::string_view key) const;
    float getFloat(std::string_view key) const;
    std::string getString(std::string_view key) const;
    // False (with a log line) for an unknown key or a value of the wrong
    // kind or not among the choices; numbers are clamped into range.
    bool set(std::string_view key, const Value& value);
    // From JSON (input scripts, the file): true/false, numbers, strings.
    bool setJson(std::string_view key, const nlohmann::json& value);
    // Back to every default.
    void reset();

    // Counts changes; a reader that caches a setting compares it.
    std::uint64_t revision() const { return revision_; }
    bool dirty() const { return dirty_; }
    bool flush();
    std::optional<std::filesystem::path> file() const { return file_; }

    // Every key with its current value (the dump, the file).
    nlohmann::json toJson() const;

    static constexpr std::size_t kMaxFileSize = 64 * 1024;

private:
    const Value* find(std::string_view key) const;
    Log& log_;
    std::map<std::string, Value, std::less<>> values_;  // only what differs from the default
    std::optional<std::filesystem::path> file_;
    bool dirty_ = false;
    bool saveOff_ = false;
    std::string lastSaveError_;
    std::uint64_t revision_ = 0;
    mutable std::vector<std::string> badReads_;
};

}  // namespace vl
