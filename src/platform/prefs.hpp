#pragma once
// The preference store: integer values by key, persisted on the device.
//
// File: <data dir>/prefs.json, a JSON object with a format marker, the values
// and a checksum of the values. Writes are batched: a set marks the store
// dirty and the engine flushes it at the end of the frame (and the program on
// focus loss and quit). A flush writes a temporary file, syncs it, and renames
// it over the old one, so a crash at any moment leaves the old or the new
// file, never a broken one. A file that fails to parse or to check is moved
// aside (prefs.json.bad-<n>, the first free n) with a log line, and the
// store starts empty. A file that is there but cannot be read (permissions,
// not a regular file) is left alone: the game plays without saving and says
// so once. A save that keeps failing is logged once per reason.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vl {

class Log;

class Prefs {
public:
    explicit Prefs(Log& log) : log_(log) {}
    ~Prefs();

    // No directory: the store lives in memory only (tests, tools).
    void open(const std::optional<std::filesystem::path>& dir);

    bool hasKey(const std::string& key) const { return values_.count(key) > 0; }
    int getInt(const std::string& key, int fallback = 0) const {
        auto it = values_.find(key);
        return it == values_.end() ? fallback : it->second;
    }
    void setInt(const std::string& key, int value);
    void deleteKey(const std::string& key);
    void deleteAll();
    const std::map<std::string, int>& all() const { return values_; }

    // Writes the file now if anything changed. Returns false (and logs) when
    // it could not.
    bool flush();
    bool dirty() const { return dirty_; }
    std::optional<std::filesystem::path> file() const { return file_; }
    // Why progress is not being saved at all this run (the file is there but
    // cannot be read, or a damaged one could not be moved aside), or "".
    const std::string& savingOff() const { return saveOff_; }

    static constexpr std::size_t kMaxFileSize = 1 << 20;

    static std::string encode(const std::map<std::string, int>& values);
    // Throws std::runtime_error with the reason on a bad document.
    static std::map<std::string, int> decode(const std::string& text);

private:
    Log& log_;
    std::map<std::string, int> values_;
    std::optional<std::filesystem::path> file_;
    bool dirty_ = false;
    std::string saveOff_;
    std::string lastSaveError_;  // the failure last logged; "" after a save
    void saveFailed(const std::string& why);
};

}  // namespace vl
