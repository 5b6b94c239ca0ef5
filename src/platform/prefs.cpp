#include "platform/prefs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/log.hpp"

namespace vl {

namespace {
constexpr const char* kFormat = "vorlanth-prefs-1";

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
    const std::string body = v.dump();
    nlohmann::json doc;
    doc["format"] = kFormat;
    doc["values"] = v;
    doc["checksum"] = hex(fnv1a(body));
    return doc.dump(1) + "\n";
}

std::map<std::string, int> Prefs::decode(const std::string& text) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw std::runtime_error("not a JSON object");
    if (!doc.contains("format") || doc["format"] != kFormat) throw std::runtime_error("unknown format marker");
    if (!doc.contains("values") || !doc["values"].is_object()) throw std::runtime_error("no values");
    if (!doc.contains("checksum") || !doc["checksum"].is_string()) throw std::runtime_error("no checksum");
    std::map<std::string, int> out;
    for (auto it = doc["values"].begin(); it != doc["values"].end(); ++it) {
        if (!it.value().is_number_integer()) throw std::runtime_error("value of \"" + it.key() + "\" is not an integer");
        // Unsigned past INT64_MAX would wrap into range as a signed read.
        const bool huge = it.value().is_number_unsigned() && it.value().get<unsigned long long>() > INT32_MAX;
        const auto n = huge ? 0LL : it.value().get<long long>();
        if (huge || n < INT32_MIN || n > INT32_MAX) throw std::runtime_error("value of \"" + it.key() + "\" is out of range");
        out[it.key()] = static_cast<int>(n);
    }
    nlohmann::json v = nlohmann::json::object();
    for (const auto& [k, x] : out) v[k] = x;
    if (hex(fnv1a(v.dump())) != doc["checksum"].get<std::string>()) throw std::runtime_error("checksum mismatch");
    return out;
}

void Prefs::open(const std::optional<std::filesystem::path>& dir) {
    namespace fs = std::filesystem;
    values_.clear();
    dirty_ = false;
    file_.reset();
    if (!dir) return;
    std::error_code ec;
    fs::create_directories(*dir, ec);
    file_ = *dir / "prefs.json";
    fs::remove(fs::path(file_->string() + ".tmp"), ec);  // a flush cut short
    if (!fs::exists(*file_, ec)) return;
    std::ifstream in(*file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    try {
        if (!in.good() && !in.eof()) throw std::runtime_error("cannot read");
        values_ = decode(ss.str());
    } catch (const std::exception& e) {
        fs::path aside;
        for (int n = 1; n < 1000; ++n) {
            aside = file_->string() + ".bad-" + std::to_string(n);
            if (!fs::exists(aside, ec)) break;
        }
        fs::rename(*file_, aside, ec);
        log_.error("prefs: " + file_->string() + " is unreadable (" + e.what() + "); moved aside to " +
                   aside.string() + ", starting with empty preferences");
        values_.clear();
    }
}

void Prefs::setInt(const std::string& key, int value) {
    auto it = values_.find(key);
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

bool Prefs::flush() {
    if (!dirty_ || !file_) {
        dirty_ = false;
        return true;
    }
    const std::string tmp = file_->string() + ".tmp";
    const std::string data = encode(values_);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        log_.error("prefs: cannot write " + tmp);
        return false;
    }
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), file_->c_str()) != 0) {
        log_.error("prefs: cannot save " + file_->string());
        std::remove(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open(file_->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    dirty_ = false;
    return true;
}

}  // namespace vl
