/*
 * Reads scene and template JSON, has SceneBuild turn a scene into entity trees, and hands the
 * finished roots to the engine as the active scene. A direct load builds its whole tree in one
 * call, while a background load moves one stage further on each tick(). During a frame both routes
 * leave their result in the single slot pending_, and endFrame() commits it, so entities are not
 * swapped while the frame is running. Outside a frame a direct load commits at once.
 */
#include "platform/scenes.hpp"

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/engine.hpp"
#include "platform/files.hpp"
#include "platform/scene_build.hpp"

namespace vl {

namespace fs = std::filesystem;

namespace {
// Scene and template files: regular files only (a FIFO would block the
// load, a device would never end), of a bounded size.
constexpr std::size_t kMaxSceneFile = 64u << 20;
// Reduces the read result to success or failure, so each caller words its own message.
bool readFile(const fs::path& p, std::string& out) {
    return readRegularFile(p, kMaxSceneFile, out).ok();
}
// Entities built per frame by a background load.
constexpr int kAsyncBudget = 48;
}  // namespace

// ---------------------------------------------------------------- Templates

fs::path Templates::fileOf(const std::string& name) const {
    return engine_.assetsDir() / "templates" / (name + ".json");
}

// A cached template counts even when it has no file. The error_code overload turns a filesystem
// error into false instead of an exception.
bool Templates::exists(const std::string& name) const {
    if (cache_.count(name)) return true;
    if (!Scenes::validName(name)) return false;
    std::error_code ec;
    return fs::is_regular_file(fileOf(name), ec);
}

void Templates::define(const std::string& name, const std::string& text) {
    cache_[name] = SceneBuild::parseText(text, name);
}

// The cache is searched before the name is checked, so a template added by define() is found under
// any name. A file is parsed on first use only.
const nlohmann::json& Templates::get(const std::string& name) {
    auto it = cache_.find(name);
    if (it != cache_.end()) return it->second;
    if (!Scenes::validName(name)) throw std::runtime_error("bad template name \"" + name + "\"");
    std::string text;
    if (!readFile(fileOf(name), text))
        throw std::runtime_error("no template named \"" + name + "\"");
    // The right side is evaluated first, so a parse that throws leaves no null entry behind in the
    // cache.
    return cache_[name] = SceneBuild::parseText(text, fileOf(name).string());
}

// ---------------------------------------------------------------- Scenes

struct Scenes::Pending {
    std::string name;
    std::vector<std::unique_ptr<Entity>> roots;
    // Null for a direct load; otherwise the handle that commit() marks as done.
    std::shared_ptr<AsyncLoad> async;
};

Scenes::Scenes(Engine& engine) : engine_(engine), templates_(engine) {}
// Defined here because destroying pending_ needs the complete Pending type.
Scenes::~Scenes() = default;

// Accepts 1 to 64 ASCII letters, digits and underscores. Dots and slashes fail, so a valid name
// cannot lead fileOf() out of its directory: "prefab_Saw" passes, "../Saw" does not.
bool Scenes::validName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

fs::path Scenes::fileOf(const std::string& name) const {
    return engine_.assetsDir() / "scenes" / (name + ".json");
}

bool Scenes::exists(const std::string& name) const {
    std::error_code ec;
    return validName(name) && fs::is_regular_file(fileOf(name), ec);
}

// True means the scene was built; during a frame it becomes active only at endFrame().
bool Scenes::load(const std::string& name) {
    if (!validName(name)) {
        lastError_ = "refused to load scene \"" + name + "\": not a scene name";
        engine_.log.error(lastError_);
        return false;
    }
    std::string text;
    if (!readFile(fileOf(name), text)) {
        lastError_ = "no scene named \"" + name + "\" (" + fileOf(name).string() + ")";
        engine_.log.error(lastError_);
        return false;
    }
    return buildAndQueue(text, name, fileOf(name).string());
}

bool Scenes::loadFile(const fs::path& file) {
    std::string text;
    if (!readFile(file, text)) {
        lastError_ = "cannot read scene file " + file.string();
        engine_.log.error(lastError_);
        return false;
    }
    return buildAndQueue(text, file.stem().string(), file.string());
}

bool Scenes::loadText(const std::string& text, const std::string& name, const std::string& label) {
    return buildAndQueue(text, name, label);
}

bool Scenes::reload() { return !active_.empty() && load(active_); }

bool Scenes::buildAndQueue(const std::string& text, const std::string& name,
                           const std::string& label) {
    auto p = std::make_unique<Pending>();
    p->name = name;
    try {
        SceneBuild b(engine_, label);
        b.parse(text);
        // Everything that can reject the document runs before the switch, so a failure leaves the
        // active scene and any queued one as they were.
        p->roots = b.finish();
    } catch (const std::exception& e) {
        lastError_ = std::string("scene load failed: ") + e.what();
        engine_.log.error(lastError_);
        return false;
    }
    if (!engine_.inFrame()) {
        // At once, from a local: the new scene's Awakes may load again.
        commit(*p);
        return true;
    }
    // Replaces a build queued earlier in the same frame, so the last one wins.
    pending_ = std::move(p);
    return true;
}

// Only checks that the file exists; reading starts in tick(). The caller shares the returned
// handle and gets null on refusal.
std::shared_ptr<AsyncLoad> Scenes::loadAsync(const std::string& name) {
    if (!validName(name) || !exists(name)) {
        lastError_ = validName(name) ? "no scene named \"" + name + "\""
                                     : "refused to load scene \"" + name + "\": not a scene name";
        engine_.log.error(lastError_);
        return nullptr;
    }
    auto a = std::make_shared<AsyncLoad>();
    a->scene_ = name;
    async_.push_back(a);
    return a;
}

void Scenes::tick() {
    // One stage of each background load per frame: read and parse, build in
    // slices of entities, then hand over for the switch.
    for (auto& a : async_) {
        if (a->done_ || a->failed_) continue;
        const std::string label = fileOf(a->scene_).string();
        try {
            if (a->stage_ == 0) {
                if (!readFile(fileOf(a->scene_), a->text_))
                    throw SceneError("cannot read " + label);
                a->build_ = std::make_unique<SceneBuild>(engine_, label);
                a->build_->parse(a->text_);
                a->text_.clear();
                a->stage_ = 1;
                a->progress_ = 0.1f;
            } else if (a->stage_ == 1) {
                const bool done = a->build_->buildSome(kAsyncBudget);
                // Building covers 0.1 to 0.9 of the progress: a fraction of 0.5 gives 0.1 + 0.8 *
                // 0.5 = 0.5.
                a->progress_ = 0.1f + 0.8f * a->build_->fraction();
                if (done) a->stage_ = 2;
            } else if (a->stage_ == 2) {
                auto p = std::make_unique<Pending>();
                p->name = a->scene_;
                p->roots = a->build_->finish();
                p->async = a;
                a->build_.reset();
                a->progress_ = 0.9f;
                a->stage_ = 3;
                pending_ = std::move(p);
            }
        } catch (const std::exception& e) {
            // A failure ends this load alone; the loop goes on with the others.
            a->failed_ = true;
            a->build_.reset();
            lastError_ = std::string("scene load failed: ") + e.what();
            engine_.log.error(lastError_);
        }
    }
    // Stage 3 loads can go too, since pending_ now holds their handle. Erasing waits until the
    // loop is over because it would invalidate the iteration.
    async_.erase(
        std::remove_if(async_.begin(), async_.end(),
                       [](const auto& a) { return a->done_ || a->failed_ || a->stage_ == 3; }),
        async_.end());
}

void Scenes::endFrame() {
    if (!pending_) return;
    // Emptied before the commit, so a load requested during the switch can fill pending_ again
    // without destroying the roots being handed over.
    std::unique_ptr<Pending> p = std::move(pending_);
    commit(*p);
}

void Scenes::commit(Pending& p) {
    // Set before the switch, so code that runs during it already sees the new scene's name.
    active_ = p.name;
    history_.push_back(p.name);
    engine_.switchScene(std::move(p.roots));
    if (p.async) {
        p.async->progress_ = 1.0f;
        p.async->done_ = true;
    }
}

}  // namespace vl
