/*
 * Records the soul's position frame by frame and plays the kept best track, both timed by one
 * clock that LateUpdate adds up. Start reads the file and makes the ghost entity; after that
 * LateUpdate calls record until a win has been dealt with, and play while a ghost is there. The
 * frame that finds isWin set goes to keepIfBest, which compares the run with best_ and may write
 * the file. A file that cannot be read or written is logged and the level goes on.
 */
#include "level/zGhost.hpp"

#include <algorithm>
#include <filesystem>

#include "level/zPlayer.hpp"
#include "level/zUIGroupController.hpp"
#include "platform/engine.hpp"
#include "platform/files.hpp"
#include "platform/scenes.hpp"

namespace fs = std::filesystem;

void zGhost::describe(vl::Fields<zGhost>& f) {
    f.field("ghostTemplate", &zGhost::ghostTemplate)
        .field("alpha", &zGhost::alpha)
        .field("fadeSeconds", &zGhost::fadeSeconds)
        .field("clock", &zGhost::clock_, vl::Private)
        .field("kept", &zGhost::kept_, vl::Private)
        .field("playing", &zGhost::playing_, vl::Private);
}
VL_REGISTER(zGhost)

std::string zGhost::filePath() const {
    const auto& dir = engine().config().dataDir;
    const std::string& scene = engine().scenes.activeName();
    // The name becomes a file name: scene names only (letters, digits, _).
    if (!dir || scene.empty() || !vl::Scenes::validName(scene)) return "";
    return (*dir / "ghosts" / (scene + ".json")).string();
}

void zGhost::Start() {
    run_.scene = engine().scenes.activeName();
    // These 36000 samples of 16 bytes take 576000 bytes; a longer run is still recorded, with the
    // vector growing as needed.
    run_.samples.reserve(10 * 60 * 60);  // ten minutes: a run asks the heap for nothing
    const std::string file = filePath();
    if (file.empty()) return;
    std::string text;
    const vl::ReadResult read = vl::readRegularFile(file, GhostTrack::kMaxFileSize, text);
    // No file is the normal state before the first win, so it is not logged.
    if (read.status == vl::ReadStatus::Missing) return;
    if (!read.ok()) {
        engine().log.warn("ghost: cannot read " + file + " (" + read.why + "); no ghost");
        return;
    }
    std::string why;
    std::optional<GhostTrack> track = GhostTrack::fromJson(text, why);
    if (!track) {
        // Left where it is: the next best run writes over it.
        engine().log.warn("ghost: " + file + " is damaged (" + why + "); no ghost");
        return;
    }
    // Filled before the setting is looked at, because keepIfBest needs the old time to compare
    // with even when the ghost is switched off.
    best_ = std::move(*track);
    if (best_.samples.empty() || !engine().settings.getBool(vl::setting::kGhost)) return;
    const GhostSample& first = best_.samples.front();
    vl::Entity* g =
        engine().instantiate(ghostTemplate, vl::vec3(first.x, first.y, 0), vl::quat(1, 0, 0, 0));
    if (!g) {
        engine().log.warn("ghost: the template " + ghostTemplate.name + " cannot be made");
        return;
    }
    ghost_ = g;
    // setAlpha overwrites color.a on each call, so each sprite's own alpha is kept here to
    // multiply from.
    for (vl::SpriteRenderer* r : g->getComponentsInChildren<vl::SpriteRenderer>())
        sprites_.emplace_back(vl::Ref<vl::SpriteRenderer>(r), r->color.a);
    playing_ = true;
    setAlpha(0);
}

void zGhost::OnDestroy() {
    if (vl::Entity* g = ghost_.get()) g->destroy();
}

void zGhost::LateUpdate() {
    // The clock moves first, so record and play use the same time within a frame.
    clock_ += engine().time.deltaTime();
    if (!kept_) record();
    if (playing_) play();
}

void zGhost::record() {
    const zPlayer* soul = getComponent<zPlayer>();
    if (!soul) return;
    // The frame of the win is not recorded itself; the track ends with the frame before it.
    if (soul->isWin) {
        keepIfBest();
        return;
    }
    // A full track lacks its end, so keepIfBest turns down one that has reached this size.
    if (run_.samples.size() >= GhostTrack::kMaxSamples) return;  // too long a run to keep
    const vl::vec3 p = entity().position();
    run_.samples.push_back(GhostSample{clock_, p.x, p.y, !soul->isDead});
}

void zGhost::keepIfBest() {
    // Set before any test, so a win is looked at once even if nothing is kept.
    kept_ = true;
    const zPlayer* soul = getComponent<zPlayer>();
    const zUIGroupController* hud = zUIGroupController::instance.get();
    const std::string file = filePath();
    if (!soul || !hud || file.empty() || run_.samples.empty() ||
        run_.samples.size() >= GhostTrack::kMaxSamples)
        return;
    run_.seconds = hud->second;
    run_.deaths = soul->deathCount;
    // An equal time leaves the old track in place. With no usable old track, the win counts as the
    // best.
    const bool better = best_.samples.empty() || run_.seconds < best_.seconds;
    if (!better) return;
    std::error_code ec;
    // The error code is not read: if the directory cannot be made, the write below fails and its
    // reason is logged.
    fs::create_directories(fs::path(file).parent_path(), ec);
    std::string why;
    if (vl::writeFileAtomically(file, run_.toJson(), why))
        engine().log.info("ghost: a new best run of " + run_.scene + " kept (" +
                          std::to_string(run_.samples.size()) + " frames)");
    else
        engine().log.warn("ghost: cannot keep the run in " + file + ": " + why);
}

void zGhost::play() {
    vl::Entity* g = ghost_.get();
    if (!g) {
        playing_ = false;
        return;
    }
    vl::vec2 pos;
    bool shown = false;
    // At least a millisecond, so a fadeSeconds of 0 does not divide by zero.
    const float fade = std::max(fadeSeconds, 1e-3f);
    if (best_.at(clock_, cursor_, pos, shown)) {
        // A track holds only x and y, so the ghost keeps its own z.
        g->setPosition(vl::vec3(pos.x, pos.y, g->position().z));
        if (g->activeSelf() != shown) g->setActive(shown);
        setAlpha(std::min(1.0f, clock_ / fade));
        return;
    }
    // Past its end (it has won): it fades where it stands, then goes.
    const float over = clock_ - best_.samples.back().t;
    if (over >= fade) {
        g->destroy();
        ghost_.reset();
        playing_ = false;
        return;
    }
    // With a fade of 0.6, 0.15 seconds past the end leaves 0.75 of the strength.
    setAlpha(1.0f - over / fade);
}

// Three factors multiply: a sprite whose own alpha is 1, with alpha 0.4 and a at 0.5, is drawn at
// 0.2.
void zGhost::setAlpha(float a) {
    for (auto& [ref, base] : sprites_)
        if (vl::SpriteRenderer* r = ref.get()) r->color.a = base * alpha * a;
}
