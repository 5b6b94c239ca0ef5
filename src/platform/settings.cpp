/*
 * Holds the values that differ from the built-in definitions, checks new ones against them and
 * saves the whole set as JSON. A read looks among the changed values first, then falls back to the
 * default. Values from the file go through the same checks as a live change, so loading cannot
 * bring in what set would refuse. A change marks the store dirty until flush writes it, which
 * needs an earlier open with a directory. A file that can be neither read nor moved aside turns
 * saving off until the next open.
 */
#include "platform/settings.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/fields.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"

namespace vl {

namespace {
constexpr const char* kFormat = "vorlanth-settings-1";

const char* kindName(const Settings::Value& v) {
    if (std::holds_alternative<bool>(v)) return "true or false";
    if (std::holds_alternative<double>(v)) return "a number";
    return "a string";
}
}  // namespace

// The type held by the default fixes the kind a key accepts; the range matters for numbers only.
// The list is built once and lives on, so pointers into it stay valid.
const std::vector<Settings::Definition>& Settings::definitions() {
    static const std::vector<Definition> defs = {
        {setting::kMusicVolume, 1.0, 0, 1, {}},
        {setting::kEffectsVolume, 1.0, 0, 1, {}},
        {setting::kVibration, true, 0, 0, {}},
        {setting::kScreenShake, true, 0, 0, {}},
        {setting::kLanguage, std::string("zh"), 0, 0, {"zh", "en"}},
        {setting::kPauseWhenUnfocused, true, 0, 0, {}},
        {setting::kGhost, true, 0, 0, {}},
    };
    return defs;
}

const Settings::Definition* Settings::definition(std::string_view key) {
    for (const Definition& d : definitions())
        if (d.key == key) return &d;
    return nullptr;
}

// Saves what is still unsaved. The log must outlive this object, since flush may write to it.
Settings::~Settings() { flush(); }

// Null only for an undefined key. The pointer may go stale once that setting is changed or reset.
const Settings::Value* Settings::find(std::string_view key) const {
    if (auto it = values_.find(key); it != values_.end()) return &it->second;
    const Definition* d = definition(key);
    return d ? &d->fallback : nullptr;
}

namespace {
// An undefined key and a wrong kind both give null. The key is remembered in bad, so a faulty read
// repeated each frame logs once.
template <class T>
const T* readAs(const Settings::Value* v, std::string_view key, Log& log,
                std::vector<std::string>& bad) {
    if (v)
        if (const T* t = std::get_if<T>(v)) return t;
    if (std::find(bad.begin(), bad.end(), key) == bad.end()) {
        bad.emplace_back(key);
        log.error("settings: no setting \"" + std::string(key) + "\" of that kind");
    }
    return nullptr;
}
}  // namespace

bool Settings::getBool(std::string_view key) const {
    const bool* b = readAs<bool>(find(key), key, log_, badReads_);
    return b && *b;
}

float Settings::getFloat(std::string_view key) const {
    const double* d = readAs<double>(find(key), key, log_, badReads_);
    return d ? static_cast<float>(*d) : 0.0f;
}

std::string Settings::getString(std::string_view key) const {
    const std::string* s = readAs<std::string>(find(key), key, log_, badReads_);
    return s ? *s : std::string();
}

bool Settings::set(std::string_view key, const Value& value) {
    const Definition* d = definition(key);
    if (!d) {
        log_.warn("settings: no setting named \"" + std::string(key) + "\"");
        return false;
    }
    // Kinds must match exactly: a number is refused for a true/false setting, not converted.
    if (value.index() != d->fallback.index()) {
        log_.warn("settings: \"" + d->key + "\" takes " + kindName(d->fallback));
        return false;
    }
    Value v = value;
    if (double* x = std::get_if<double>(&v)) {
        // Has to come before the clamp, which would let NaN through because its comparisons are
        // all false. Infinities are refused too, not clamped.
        if (!std::isfinite(*x)) {
            log_.warn("settings: \"" + d->key + "\" takes a finite number");
            return false;
        }
        *x = std::clamp(*x, d->min, d->max);
    }
    if (const std::string* s = std::get_if<std::string>(&v)) {
        if (!d->choices.empty() &&
            std::find(d->choices.begin(), d->choices.end(), *s) == d->choices.end()) {
            log_.warn("settings: \"" + d->key + "\" cannot be \"" + *s + "\"");
            return false;
        }
    }
    // Compared after clamping, so setting a volume of 1 to 1.7 changes nothing: no save, no new
    // revision. The key is known to be defined here, so find cannot return null.
    if (*find(key) == v) return true;
    // Going back to the default removes the entry; reset relies on an empty map meaning that
    // nothing differs.
    if (v == d->fallback)
        values_.erase(d->key);
    else
        values_[d->key] = v;
    dirty_ = true;
    ++revision_;
    return true;
}

bool Settings::setJson(std::string_view key, const nlohmann::json& value) {
    if (value.is_boolean()) return set(key, value.get<bool>());
    // Integers are taken as double, so a plain 1 in the file works for a volume.
    if (value.is_number()) return set(key, value.get<double>());
    if (value.is_string()) return set(key, value.get<std::string>());
    log_.warn("settings: \"" + std::string(key) + "\" cannot be " + value.dump());
    return false;
}

void Settings::reset() {
    if (values_.empty()) return;
    values_.clear();
    dirty_ = true;
    ++revision_;
}

nlohmann::json Settings::toJson() const {
    nlohmann::json out = nlohmann::json::object();
    // Walks the definitions, not the map, so a saved file also spells out the settings still at
    // their defaults.
    for (const Definition& d : definitions())
        std::visit([&](const auto& x) { out[d.key] = x; }, *find(d.key));
    return out;
}

void Settings::open(const std::optional<std::filesystem::path>& dir) {
    namespace fs = std::filesystem;
    // Changes not yet flushed are dropped here. The revision goes up even if no value differs, so
    // readers that cache settings look again.
    values_.clear();
    dirty_ = false;
    saveOff_ = false;
    file_.reset();
    lastSaveError_.clear();
    ++revision_;
    if (!dir) return;
    std::error_code ec;
    fs::create_directories(*dir, ec);
    file_ = *dir / "settings.json";
    fs::remove(fs::path(file_->string() + ".tmp"), ec);  // a flush cut short
    std::string text;
    const ReadResult read = readRegularFile(*file_, kMaxFileSize, text);
    // Saving stays on, and the first change creates the file.
    if (read.status == ReadStatus::Missing) return;
    if (read.status == ReadStatus::NotRegular || read.status == ReadStatus::Failed) {
        // Without this, the next change would try to replace a file whose contents were never
        // seen.
        saveOff_ = true;
        log_.warn("settings: " + file_->string() + " cannot be read (" + read.why +
                  "); left in place, using the default settings without saving them");
        return;
    }
    nlohmann::json doc;
    std::string damage;
    if (read.status == ReadStatus::TooBig) {
        damage = read.why;
    } else {
        try {
            doc = parseJson(text);
        } catch (const std::exception&) {
            damage = "not JSON";
        }
        // The order matters: contains guards each lookup, because operator[] on a missing key
        // would insert a null.
        if (damage.empty() &&
            (!doc.is_object() || !doc.contains("format") || doc["format"] != kFormat ||
             !doc.contains("values") || !doc["values"].is_object()))
            damage = "not a settings file";
    }
    if (!damage.empty()) {
        std::string why;
        const std::string aside = moveAside(file_->string(), why);
        // Once the damaged file is out of the way, later changes can write a new one. If the move
        // failed, saving goes off so the original is kept.
        if (!aside.empty()) {
            log_.warn("settings: " + file_->string() + " is damaged (" + damage +
                      "); moved aside to " + aside + ", using the default settings");
        } else {
            saveOff_ = true;
            log_.warn("settings: " + file_->string() + " is damaged (" + damage +
                      ") and could not be moved aside (" + why +
                      "); using the default settings without saving them");
        }
        return;
    }
    for (auto it = doc["values"].begin(); it != doc["values"].end(); ++it)
        if (!setJson(it.key(), it.value()))
            log_.warn("settings: dropped \"" + it.key() + "\" from " + file_->string());
    // The loop marked the store dirty through set. A dropped or clamped value therefore stays in
    // the file as it was until a real change is saved.
    dirty_ = false;
}

bool Settings::flush() {
    // With no file there is nothing to write, so this counts as success.
    if (!dirty_ || !file_) {
        dirty_ = false;
        return true;
    }
    if (saveOff_) return false;  // said once, at open
    nlohmann::json doc;
    doc["format"] = kFormat;
    doc["values"] = toJson();
    std::string why;
    // On failure the store stays dirty and the next flush tries again. The same reason is logged
    // once in a row, not at every attempt.
    if (!writeFileAtomically(*file_, doc.dump(1) + "\n", why)) {
        if (why != lastSaveError_) {
            lastSaveError_ = why;
            log_.error("settings: cannot save " + file_->string() + ": " + why +
                       " (will keep trying)");
        }
        return false;
    }
    if (!lastSaveError_.empty()) {
        log_.info("settings: saving works again (" + file_->string() + ")");
        lastSaveError_.clear();
    }
    dirty_ = false;
    return true;
}

}  // namespace vl
