/*
 * Keeps integer values in memory and moves them to and from a checksummed JSON file. open loads
 * the file through decode and decides whether saving is possible at all; the setters only change
 * values_ and raise dirty_; flush encodes the values and replaces the file. file_ unset means
 * memory only, and a non-empty saveOff_ means the file on disk must not be overwritten. Call open
 * before setting values, since it clears whatever the store held.
 */
#include "platform/prefs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/fields.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"

namespace vl {

namespace {
// Changing this marker makes decode refuse every file written before, and open then moves them
// aside.
constexpr const char* kFormat = "vorlanth-prefs-1";

// Folds in one byte at a time, xor before multiply, wrapping at 64 bits. The constants and the
// order are part of the file format: a change to either makes existing files fail their checksum.
std::uint64_t fnv1a(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string hex(std::uint64_t v) {
    std::ostringstream o;
    o << std::hex << v;
    return o.str();
}

bool writeAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        // write may take only part of the data, so the loop advances by what was accepted. A
        // signal that interrupts it is no failure, and the same bytes are tried again.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}
}  // namespace

Prefs::~Prefs() { flush(); }

std::string Prefs::encode(const std::map<std::string, int>& values) {
    nlohmann::json v = nlohmann::json::object();
    for (const auto& [k, x] : values) v[k] = x;
    // The checksum covers the compact dump of the values alone, with keys in sorted order, not the
    // indented text that is written. Layout can therefore change without breaking it.
    const std::string body = v.dump();
    nlohmann::json doc;
    doc["format"] = kFormat;
    doc["values"] = v;
    doc["checksum"] = hex(fnv1a(body));
    return doc.dump(1) + "\n";
}

std::map<std::string, int> Prefs::decode(const std::string& text) {
    nlohmann::json doc;
    try {
        doc = parseJson(text);
    } catch (const nlohmann::json::exception&) {
        throw std::runtime_error("not a JSON object");
    } catch (const JsonDepthError&) {
        throw std::runtime_error("not a JSON object (nested too deeply)");
    }
    if (!doc.is_object()) throw std::runtime_error("not a JSON object");
    if (!doc.contains("format") || doc["format"] != kFormat)
        throw std::runtime_error("unknown format marker");
    if (!doc.contains("values") || !doc["values"].is_object())
        throw std::runtime_error("no values");
    if (!doc.contains("checksum") || !doc["checksum"].is_string())
        throw std::runtime_error("no checksum");
    std::map<std::string, int> out;
    for (auto it = doc["values"].begin(); it != doc["values"].end(); ++it) {
        if (!it.value().is_number_integer())
            throw std::runtime_error("value of \"" + it.key() + "\" is not an integer");
        // Unsigned past INT64_MAX would wrap into range as a signed read.
        const bool huge =
            it.value().is_number_unsigned() && it.value().get<unsigned long long>() > INT32_MAX;
        // A huge value is never read as signed: 3000000000 sets the flag, n becomes 0 and the
        // check below throws because of the flag.
        const auto n = huge ? 0LL : it.value().get<long long>();
        if (huge || n < INT32_MIN || n > INT32_MAX)
            throw std::runtime_error("value of \"" + it.key() + "\" is out of range");
        out[it.key()] = static_cast<int>(n);
    }
    // Rebuilt from the checked integers in the same way encode does it, so both sides hash the
    // same compact text.
    nlohmann::json v = nlohmann::json::object();
    for (const auto& [k, x] : out) v[k] = x;
    if (hex(fnv1a(v.dump())) != doc["checksum"].get<std::string>())
        throw std::runtime_error("checksum mismatch");
    return out;
}

namespace {
// Moves `file` to the first free <file>.bad-<n>: a hard link fails rather
// than replace what is there, so an earlier set-aside file is never lost.
// Returns the new name, or "" with `why` set.
std::string moveAside(const std::string& file, std::string& why) {
    for (long n = 1; n <= 100000; ++n) {
        const std::string aside = file + ".bad-" + std::to_string(n);
        if (::link(file.c_str(), aside.c_str()) == 0) {
            // With both names in place, dropping the old one completes the move. If that fails,
            // the new link is removed again so the file keeps just its first name; errno is read
            // before that second unlink can change it.
            if (::unlink(file.c_str()) == 0) return aside;
            why = std::strerror(errno);
            ::unlink(aside.c_str());
            return {};
        }
        if (errno == EEXIST) continue;
        if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EXDEV ||
            errno == EMLINK) {
            // A file system without hard links: rename to a name seen free.
            struct stat st {};
            // rename would silently replace an existing file, hence the look first. lstat also
            // counts a dangling symbolic link as a taken name.
            if (::lstat(aside.c_str(), &st) == 0) continue;
            if (std::rename(file.c_str(), aside.c_str()) == 0) return aside;
        }
        why = std::strerror(errno);
        return {};
    }
    why = "no free name to move it to";
    return {};
}
}  // namespace

void Prefs::open(const std::optional<std::filesystem::path>& dir) {
    namespace fs = std::filesystem;
    values_.clear();
    dirty_ = false;
    file_.reset();
    saveOff_.clear();
    lastSaveError_.clear();
    if (!dir) return;
    std::error_code ec;
    // An error here is not reported on the spot; a directory that cannot be used shows up when the
    // file is read or saved.
    fs::create_directories(*dir, ec);
    file_ = *dir / "prefs.json";
    fs::remove(fs::path(file_->string() + ".tmp"), ec);  // a flush cut short
    std::string text;
    const ReadResult read = readRegularFile(*file_, kMaxFileSize, text);
    // A first run: the store is empty, and saving stays on.
    if (read.status == ReadStatus::Missing) return;
    if (read.status == ReadStatus::NotRegular || read.status == ReadStatus::Failed) {
        // Not a damaged file: one we may not read (permissions, a device,
        // a FIFO). It stays where it is and nothing overwrites it.
        saveOff_ = file_->string() + " cannot be read (" + read.why + ")";
        log_.error("prefs: " + saveOff_ + "; left in place, playing without saving progress");
        return;
    }
    try {
        // An oversized file takes the same path as a damaged one and is moved aside.
        if (read.status == ReadStatus::TooBig) throw std::runtime_error(read.why);
        values_ = decode(text);
    } catch (const std::exception& e) {
        values_.clear();
        std::string why;
        const std::string aside = moveAside(file_->string(), why);
        if (!aside.empty()) {
            log_.error("prefs: " + file_->string() + " is damaged (" + e.what() +
                       "); moved aside to " + aside + ", starting with empty preferences");
        } else {
            // A non-empty saveOff_ stops flush, so the damaged file is not replaced by the nearly
            // empty store.
            saveOff_ = file_->string() + " is damaged (" + e.what() +
                       ") and could not be moved aside (" + why + ")";
            log_.error("prefs: " + saveOff_ + "; left in place, playing without saving progress");
        }
    }
}

void Prefs::setInt(const std::string& key, int value) {
    auto it = values_.find(key);
    // Setting the value a key already has leaves the store clean, so it causes no write.
    if (it != values_.end() && it->second == value) return;
    values_[key] = value;
    dirty_ = true;
}

void Prefs::deleteKey(const std::string& key) {
    if (values_.erase(key) > 0) dirty_ = true;
}

void Prefs::deleteAll() {
    if (!values_.empty()) dirty_ = true;
    values_.clear();
}

void Prefs::saveFailed(const std::string& why) {
    // Once per reason: a save that keeps failing is retried every frame.
    if (why == lastSaveError_) return;
    lastSaveError_ = why;
    log_.error("prefs: cannot save " + file_->string() + ": " + why + " (will keep trying)");
}

bool Prefs::flush() {
    // A memory-only store has nothing to write, so its changes count as saved.
    if (!dirty_ || !file_) {
        dirty_ = false;
        return true;
    }
    if (!saveOff_.empty()) return false;  // said once, at open
    const std::string tmp = file_->string() + ".tmp";
    const std::string data = encode(values_);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        saveFailed(std::string("cannot create ") + tmp + " (" + std::strerror(errno) + ")");
        return false;
    }
    std::string why;
    bool ok = writeAll(fd, data);
    if (!ok) why = std::string("write: ") + std::strerror(errno);
    // The data must reach the disk before the rename, or a power cut could leave the final name on
    // an incomplete file.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        why = std::string("sync: ") + std::strerror(errno);
    }
    // close runs even after a failed write, so the descriptor is not leaked, but its error counts
    // only if nothing failed earlier: the first reason is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = std::string("close: ") + std::strerror(errno);
    }
    if (ok && std::rename(tmp.c_str(), file_->c_str()) != 0) {
        ok = false;
        why = std::string("rename: ") + std::strerror(errno);
    }
    if (!ok) {
        saveFailed(why);
        std::remove(tmp.c_str());
        return false;
    }
    if (!lastSaveError_.empty()) {
        log_.info("prefs: saving works again (" + file_->string() + ")");
        lastSaveError_.clear();
    }
    // Make the rename itself durable.
    int dfd = ::open(file_->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    persistWrites();
    // Cleared only once the new file is in place. The failure returns above leave it set, so the
    // next flush tries again.
    dirty_ = false;
    return true;
}

}  // namespace vl
