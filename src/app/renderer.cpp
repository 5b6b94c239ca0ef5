#include "app/renderer.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "platform/animation.hpp"
#include "platform/particles.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/texts.hpp"
#include "platform/ui.hpp"
#include "platform/ui_focus.hpp"

namespace vlapp {

using vl::vec2;
using vl::vec3;

namespace {

// The "font" setting (with "fontIndex"), else what fontconfig finds; the
// program sets both once at start and refuses to start without a font.
FontFile fontFor(const vl::Engine& engine) {
    const std::string path = engine.setting("font", "");
    if (!path.empty())
        return FontFile{path, std::atoi(engine.setting("fontIndex", "0").c_str()), ""};
    std::string error;
    return findGameFont(error).value_or(FontFile{});
}

Uint8 channel(float v) {
    return static_cast<Uint8>(
        std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255));
}

vl::Color mul(const vl::Color& a, const vl::Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

SDL_FPoint pt(vec2 v) { return {v.x, v.y}; }

bool usable(const vl::Component& c) {
    return !c.destroyed() && c.enabled() && c.entity().activeInHierarchy();
}

// An axis-aligned quad (corners in the order the renderer emits them) is
// moved to whole pixels and sized to its texture, flips kept, so SDL's
// software renderer copies the texture unscaled.
bool axisAligned(const SDL_FPoint p[4]) {
    constexpr float eps = 1e-3f;
    return std::abs(p[0].y - p[1].y) < eps && std::abs(p[2].y - p[3].y) < eps &&
           std::abs(p[0].x - p[3].x) < eps && std::abs(p[1].x - p[2].x) < eps;
}

// Wholly outside the w x h output.
bool offScreen(const SDL_FPoint p[4], int w, int h) {
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, p[i].x);
        x1 = std::max(x1, p[i].x);
        y0 = std::min(y0, p[i].y);
        y1 = std::max(y1, p[i].y);
    }
    return x1 < 0 || y1 < 0 || x0 > static_cast<float>(w) || y0 > static_cast<float>(h);
}

void snapToTexture(SDL_FPoint p[4], int tw, int th) {
    if (!axisAligned(p) || tw <= 0 || th <= 0) return;
    const float left = std::min(p[0].x, p[1].x), top = std::min(p[0].y, p[3].y);
    const float midX = (p[0].x + p[1].x) * 0.5f, midY = (p[0].y + p[3].y) * 0.5f;
    const float x0 = std::round(left), y0 = std::round(top);
    for (int i = 0; i < 4; ++i) {
        p[i].x = p[i].x < midX ? x0 : x0 + static_cast<float>(tw);
        p[i].y = p[i].y < midY ? y0 : y0 + static_cast<float>(th);
    }
}

// Drawn straight in, a coloured box without texture is filled.
bool isBox(const SDL_FPoint p[4], bool textured, bool additive) {
    return !textured && !additive && axisAligned(p);
}

// The pixels such a box fills: clamped well past the screen, so absurd sizes cannot overflow.
SDL_Rect boxPixels(const SDL_FPoint p[4]) {
    auto px = [](float v) { return static_cast<int>(std::lround(std::clamp(v, -1e6f, 1e6f))); };
    const int x0 = px(std::min(p[0].x, p[1].x)), x1 = px(std::max(p[0].x, p[1].x));
    const int y0 = px(std::min(p[0].y, p[3].y)), y1 = px(std::max(p[0].y, p[3].y));
    return {x0, y0, x1 - x0, y1 - y0};
}

bool overlaps(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

SDL_Rect meet(const SDL_Rect& a, const SDL_Rect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    return {x0, y0, std::min(a.x + a.w, b.x + b.w) - x0, std::min(a.y + a.h, b.y + b.h) - y0};
}

// Mixes what a drawing call draws with into 64 bits.
class Digest {
public:
    explicit Digest(std::uint64_t kind) : h_(0x9E3779B97F4A7C15ull * (kind + 1)) {}
    Digest& u(std::uint64_t v) {
        v *= 0xFF51AFD7ED558CCDull;
        v ^= v >> 32;
        h_ = (h_ ^ v) * 0x9E3779B97F4A7C15ull;
        h_ ^= h_ >> 29;
        return *this;
    }
    Digest& f(float v) { return u(std::bit_cast<std::uint32_t>(v)); }
    Digest& i(int v) { return u(static_cast<std::uint32_t>(v)); }
    Digest& p(const void* v) { return u(reinterpret_cast<std::uintptr_t>(v)); }
    Digest& c(SDL_Color v) {
        return u(static_cast<std::uint32_t>(v.r) | static_cast<std::uint32_t>(v.g) << 8 |
                 static_cast<std::uint32_t>(v.b) << 16 | static_cast<std::uint32_t>(v.a) << 24);
    }
    Digest& r(const SDL_Rect& v) { return i(v.x).i(v.y).i(v.w).i(v.h); }
    Digest& fr(const SDL_FRect& v) { return f(v.x).f(v.y).f(v.w).f(v.h); }
    Digest& pts(const SDL_FPoint* v, int n) {
        for (int k = 0; k < n; ++k) f(v[k].x).f(v[k].y);
        return *this;
    }
    // A picture by its name too: a texture freed and another made at its address is another
    // picture.
    Digest& s(std::string_view v) { return u(std::hash<std::string_view>{}(v)); }
    Digest& tex(const SpriteTexture& t) {
        return p(t.texture).p(t.pixels).p(t.pieces).i(t.w).i(t.h).i(t.opaque);
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_;
};

enum DigestKind : std::uint64_t {
    kSpriteCall,
    kDotsCall,
    kParticlesCall,
    kLineCall,
    kPiecesCall,
    kFillCall,
    kQuadCall,
    kTextCall,
    kRingCall,
    kDimCall,
};

// The pixels a quad may touch, with room to spare for smoothed edges and rounding.
SDL_Rect boxAround(const SDL_FPoint* p, int n) {
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (int k = 1; k < n; ++k) {
        x0 = std::min(x0, p[k].x);
        x1 = std::max(x1, p[k].x);
        y0 = std::min(y0, p[k].y);
        y1 = std::max(y1, p[k].y);
    }
    auto px = [](float v) { return std::clamp(v, -1e6f, 1e6f); };
    const int l = static_cast<int>(std::floor(px(x0))) - 3,
              t = static_cast<int>(std::floor(px(y0))) - 3;
    const int r = static_cast<int>(std::ceil(px(x1))) + 3,
              b = static_cast<int>(std::ceil(px(y1))) + 3;
    return {l, t, r - l, b - t};
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

// Past this share of the screen, drawing only what changed costs as much as drawing it whole.
struct Share {
    long long num, den;
};
constexpr Share kWholeAbove{3, 5};

}  // namespace

SDL_Color toSdl(const vl::Color& c) {
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

View cameraView(const vl::Engine& engine, int width, int height) {
    View v;
    v.width = std::max(1, width);
    v.height = std::max(1, height);
    vl::Camera* cam = vl::Camera::main.get();
    if (cam && (&cam->entity().engine() != &engine || !usable(*cam))) cam = nullptr;
    if (!cam)
        for (vl::Camera* c : engine.findComponents<vl::Camera>())
            if (usable(*c)) {
                cam = c;
                break;
            }
    float worldWidth = 9.0f;
    if (cam) {
        if (cam->worldWidth > 0.01f && std::isfinite(cam->worldWidth)) worldWidth = cam->worldWidth;
        const vec3 p = cam->entity().position();
        v.center = {p.x, p.y};
        v.background = cam->background;
    }
    // The camera's width spans the play area; a wider screen shows more on
    // either side (dimmed by drawUi).
    const vl::Rect area =
        vl::UI::playArea(vec2(static_cast<float>(v.width), static_cast<float>(v.height)));
    v.pixelsPerUnit = area.w / worldWidth;
    return v;
}

// Quads that share a texture and blend mode, sent in one call.
struct Renderer::Batch {
    SDL_Renderer* r;
    std::vector<SDL_Vertex>& verts;
    std::vector<int>& idx;
    SDL_Texture* texture = nullptr;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;

    void use(SDL_Texture* t, SDL_BlendMode b) {
        if (t == texture && b == blend) return;
        flush();
        texture = t;
        blend = b;
    }
    void quad(const SDL_FPoint p[4], const SDL_FPoint uv[4], SDL_Color c) {
        const int base = static_cast<int>(verts.size());
        for (int i = 0; i < 4; ++i) verts.push_back(SDL_Vertex{p[i], c, uv[i]});
        // SDL's software renderer turns an untextured axis-aligned quad into
        // a rect fill that loses additive blending; a hundredth of a pixel
        // keeps it a quad.
        if (blend == SDL_BLENDMODE_ADD && !texture)
            verts[static_cast<std::size_t>(base) + 1].position.y += 0.01f;
        for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
    }
    // One rectangle of a texture, unscaled, outside the batch (after it).
    void copy(SDL_Texture* t, SDL_BlendMode b, const SDL_Rect& src, const SDL_Rect& dst,
              SDL_Color c) {
        flush();
        SDL_SetTextureBlendMode(t, b);
        SDL_SetTextureColorMod(t, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(t, c.a);
        SDL_RenderCopy(r, t, &src, &dst);
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
    }
    void flush() {
        if (!verts.empty()) {
            if (texture) SDL_SetTextureBlendMode(texture, blend);
            SDL_SetRenderDrawBlendMode(r, blend);
            SDL_RenderGeometry(r, texture, verts.data(), static_cast<int>(verts.size()), idx.data(),
                               static_cast<int>(idx.size()));
        }
        verts.clear();
        idx.clear();
    }
};

Renderer::Renderer(SDL_Renderer* renderer, vl::Engine& engine, SDL_Surface* softwareTarget)
    : renderer_(renderer),
      target_(softwareTarget),
      svg_(renderer, engine.assetsDir() / "art", &engine.log),
      text_(renderer, fontFor(engine)) {
    if (!text_.ok()) engine.log.warn("text: " + text_.error());
}

Renderer::~Renderer() {
    if (dot_) SDL_DestroyTexture(dot_);
    for (const Ring& r : rings_) SDL_DestroyTexture(r.texture);
}

SDL_Point Renderer::outputSize() const {
    SDL_Point p{0, 0};
    SDL_GetRendererOutputSize(renderer_, &p.x, &p.y);
    return p;
}

SDL_Texture* Renderer::dotTexture() {
    if (dot_) return dot_;
    constexpr int n = 64;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    auto* px = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp(1.0f - d, 0.0f, 1.0f);
            px[y * (s->pitch / 4) + x] =
                SDL_MapRGBA(s->format, 255, 255, 255, channel(a * a * (3 - 2 * a)));
        }
    dot_ = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    return dot_;
}

void Renderer::draw(vl::Engine& engine, const Overlay& overlay) {
    const SDL_Point size = outputSize();
    if (size.x != lastSize_.x || size.y != lastSize_.y) {
        // Sprites are rasterised at their drawn size: start afresh.
        if (lastSize_.x != 0) svg_.clear();
        // The art is prepared again once the new size holds (a window being
        // dragged larger passes through many); drawn meanwhile as it comes.
        sizeHeld_ = lastSize_.x != 0 ? 0 : SvgCache::kSettleFrames;
        lastSize_ = size;
        preparedScene_ = 0;
        lastValid_ = false;
    } else if (sizeHeld_ < SvgCache::kSettleFrames) {
        ++sizeHeld_;
    }
    const View view = cameraView(engine, size.x, size.y);
    direct_ = target_ ? soft::pixelsOf(target_) : soft::Pixels{};
    constexpr Uint32 kNone = SDL_PIXELFORMAT_UNKNOWN;
    const Uint32 spriteFormat = direct_ ? soft::spriteFormatFor(target_->format) : kNone;
    if (spriteFormat == kNone || direct_.w != size.x || direct_.h != size.y) direct_ = {};
    svg_.keepPixels(direct_ ? spriteFormat : kNone);
    text_.keepPixels(direct_ && soft::blendsText(target_->format));
    const std::size_t scene = engine.scenes.history().size() + 1;
    if (prepareArt_ && scene != preparedScene_ && sizeHeld_ >= SvgCache::kSettleFrames) {
        preparedScene_ = scene;
        // Laid out for this screen first: the UI's pictures are rasterised at their rectangles.
        if (auto* ui = engine.subsystem<vl::UI>()) {
            const vec2 screen(static_cast<float>(size.x), static_cast<float>(size.y));
            if (ui->screenSize() != screen) {
                ui->setScreenSize(screen);
                ui->layout();
            }
        }
        prepareScene(engine, view);
        lastValid_ = false;
    }
    // What the target holds is the last frame, drawn at this size and
    // scale: only what changed is drawn again. Each call is noted by where
    // it draws on screen, so a camera come to rest, still creeping by a
    // fraction of a pixel, only redraws what moved to other pixels; one
    // moving by more redraws everything, and is drawn whole at once.
    const Drew now{view,
                   target_,
                   direct_ ? static_cast<const void*>(direct_.px) : nullptr,
                   direct_.pitch,
                   direct_ ? target_->format->format : 0u,
                   scene};
    const auto sameView = [](const View& a, const View& b) {
        return std::abs(a.center.x - b.center.x) * a.pixelsPerUnit < 0.5f &&
               std::abs(a.center.y - b.center.y) * a.pixelsPerUnit < 0.5f &&
               a.pixelsPerUnit == b.pixelsPerUnit && a.width == b.width && a.height == b.height &&
               a.background.r == b.background.r && a.background.g == b.background.g &&
               a.background.b == b.background.b && a.background.a == b.background.a;
    };
    noting_ = direct_ && reuse_;
    const bool sameTarget = noting_ && lastValid_ && !overlay.on && now.target == last_.target &&
                            now.pixels == last_.pixels && now.pitch == last_.pitch &&
                            now.format == last_.format && now.scene == last_.scene;
    const bool still = sameTarget && sameView(now.view, last_.view);
    // Moved by a pixel or more, the world is all drawn again, but an opaque panel over it that
    // stayed as it was keeps what it hides: only that camera move differs from a still view.
    View moved = now.view;
    moved.center = last_.view.center;
    const bool movedOnly = sameTarget && !still && sameView(moved, last_.view);
    const SDL_Rect screen{0, 0, size.x, size.y};
    drawn_.clear();
    coverCalls_.clear();
    uncut_.clear();
    clip_ = screen;
    passWhole_ = true;
    passGroups_ = nullptr;
    SDL_RenderSetClipRect(renderer_, nullptr);
    prepareWorld(engine, view);
    recordUi(engine);
    // Drawing straight in, the frame goes in strips; drawn otherwise, in one pass. A frame
    // full of added soft dots (a volley of shots with trails) is drawn in one pass too: its
    // run of dots goes band by band of its own (drawAddedRun), and each strip would have
    // it walk all its dots again.
    const bool banded =
        direct_ && bandRows_ > 0 && bandRows_ < size.y && dotStore_.size() < kDotsInStrips;
    if (noting_ || banded) {
        // The UI's calls noted (and those that clip inexactly found) before any is drawn.
        drawing_ = false;
        findingUncut_ = banded;
        drawUi(engine, nullptr, uiCalls_.size());
        findingUncut_ = false;
        drawing_ = true;
    }
    noting_ = false;
    const bool uiCovers = !coverGroups_.empty() && coverGroups_.back().item >= items_.size();
    const bool reuse = still || (movedOnly && uiCovers && !coverCalls_.empty());
    const bool whole = !reuse || !findDamage(view);
    if (whole) damage_.assign(1, screen);
    findStrips(view, banded);
    const std::size_t strips = stripTop_.size() - 1;
    // One strip of the whole frame is drawn unclipped, as it always was.
    passWhole_ = whole && strips == 1;
    long long pixels = 0;
    int passes = 0;
    for (std::size_t s = 0; s < strips; ++s) {
        const SDL_Rect strip{0, stripTop_[s], size.x, stripTop_[s + 1] - stripTop_[s]};
        const std::uint32_t* items = stripItems_.data() + stripItemStarts_[s];
        const std::size_t itemCount = stripItemStarts_[s + 1] - stripItemStarts_[s];
        const std::uint32_t* calls = stripUi_.data() + stripUiStarts_[s];
        const std::size_t callCount = stripUiStarts_[s + 1] - stripUiStarts_[s];
        passGroups_ = passWhole_ ? nullptr : stripGroups_.data() + stripGroupStarts_[s];
        passGroupCount_ = stripGroupStarts_[s + 1] - stripGroupStarts_[s];
        for (const SDL_Rect& d : damage_) {
            const SDL_Rect r = meet(d, strip);
            if (r.w <= 0 || r.h <= 0) continue;
            clip_ = r;
            pixels += static_cast<long long>(r.w) * r.h;
            ++passes;
            SDL_RenderSetClipRect(renderer_, passWhole_ ? nullptr : &r);
            clearUncovered(view);
            if (passWhole_) {
                drawWorld(view, nullptr, items_.size());
                drawUi(engine, nullptr, uiCalls_.size());
            } else {
                drawWorld(view, items, itemCount);
                drawUi(engine, calls, callCount);
            }
        }
    }
    clip_ = screen;
    passWhole_ = true;
    passGroups_ = nullptr;
    frameDrawn_ = FrameDrawn{whole, static_cast<int>(damage_.size()), pixels, passes};
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (overlay.on) drawOverlay(engine, view, overlay);
    SDL_RenderSetClipRect(renderer_, nullptr);
    // The next frame may start from this one (not from one the overlay drew over).
    lastValid_ = direct_ && reuse_ && !overlay.on;
    if (lastValid_) {
        std::swap(drawn_, lastDrawn_);
        last_ = now;
    }
    svg_.endFrame();
    text_.endFrame();
}

bool Renderer::note(std::uint64_t digest, const SDL_Rect& box, bool clipsExactly) {
    if (!noting_ && !findingUncut_ && passWhole_) return !drawing_;
    const SDL_Rect on = meet(box, {0, 0, lastSize_.x, lastSize_.y});
    // Off screen (noted or not, nothing to draw).
    if (on.w <= 0 || on.h <= 0) return noting_ || !drawing_;
    if (noting_) drawn_.push_back({digest, on, clipsExactly});
    if (findingUncut_ && !clipsExactly) uncut_.emplace_back(on.y, on.y + on.h);
    if (!drawing_ && uiCall_ != kNoItem) uiCalls_[uiCall_].box = unite(uiCalls_[uiCall_].box, on);
    return !drawing_ || (!passWhole_ && !overlaps(on, clip_));
}

// Calls are matched with the last frame's by their digests. A pixel no
// call that came, went or changed may touch, and none whose place in the
// order changed, is drawn by the same calls in the same order as last
// frame: it is what it was. The rest is marked on a grid of tiles, merged
// into rectangles that never overlap (an added pixel must be drawn once).
bool Renderer::findDamage(const View& view) {
    constexpr int kTile = 64;
    constexpr std::size_t kMaxRects = 32;
    const std::uint32_t none = static_cast<std::uint32_t>(-1);
    auto sorted = [](const std::vector<Drawn>& calls,
                     std::vector<std::pair<std::uint64_t, std::uint32_t>>& out) {
        out.resize(calls.size());
        for (std::size_t i = 0; i < calls.size(); ++i)
            out[i] = {calls[i].digest, static_cast<std::uint32_t>(i)};
        std::sort(out.begin(), out.end());
    };
    sorted(drawn_, byDigest_);
    sorted(lastDrawn_, lastByDigest_);
    // The k-th call of a digest in this frame is the k-th of the last.
    matched_.assign(drawn_.size(), none);
    std::vector<std::uint32_t>& lastMatched = spareMatched_;
    lastMatched.assign(lastDrawn_.size(), none);
    for (std::size_t a = 0, b = 0; a < byDigest_.size() && b < lastByDigest_.size();) {
        if (byDigest_[a].first < lastByDigest_[b].first) {
            ++a;
        } else if (lastByDigest_[b].first < byDigest_[a].first) {
            ++b;
        } else {
            matched_[byDigest_[a].second] = lastByDigest_[b].second;
            lastMatched[lastByDigest_[b].second] = byDigest_[a].second;
            ++a;
            ++b;
        }
    }
    const int cols = (view.width + kTile - 1) / kTile, rows = (view.height + kTile - 1) / kTile;
    tiles_.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), 0);
    bool any = false;
    auto mark = [&](const SDL_Rect& r) {
        if (r.w <= 0 || r.h <= 0) return;
        any = true;
        const int c0 = std::max(0, r.x / kTile), c1 = std::min(cols - 1, (r.x + r.w - 1) / kTile);
        const int r0 = std::max(0, r.y / kTile), r1 = std::min(rows - 1, (r.y + r.h - 1) / kTile);
        for (int y = r0; y <= r1; ++y)
            std::fill_n(tiles_.begin() + y * cols + c0, std::max(0, c1 - c0 + 1), std::uint8_t{1});
    };
    // Matched calls in order keep their pixels; one out of order draws them again.
    kept_.assign(drawn_.size(), 0);
    marks_.clear();
    std::uint32_t lastAt = 0;
    bool started = false;
    for (std::size_t i = 0; i < drawn_.size(); ++i) {
        const std::uint32_t j = matched_[i];
        const auto at = static_cast<std::uint32_t>(i);
        if (j == none) {
            marks_.push_back({drawn_[i].box, at, true});
        } else if ((!started || j > lastAt) &&
                   std::memcmp(&drawn_[i].box, &lastDrawn_[j].box, sizeof(SDL_Rect)) == 0) {
            lastAt = j;
            started = true;
            kept_[i] = 1;
        } else {
            marks_.push_back({drawn_[i].box, at, true});
            marks_.push_back({lastDrawn_[j].box, j, false});
        }
    }
    for (std::size_t j = 0; j < lastDrawn_.size(); ++j)
        if (lastMatched[j] == none)
            marks_.push_back({lastDrawn_[j].box, static_cast<std::uint32_t>(j), false});
    // UI covers kept from the last frame. A pixel of one is drawn by it and the calls after it
    // that meet the pixel; where those are all kept, in both frames, it is what it was, whatever
    // changed under the cover. A box drawn before the cover (in its own frame) is hidden there.
    keptCovers_.clear();
    for (const auto& [call, group] : coverCalls_)
        if (kept_[call]) keptCovers_.push_back({group, call, matched_[call]});
    auto hides = [](const KeptCover& c, const Mark& m) {
        return m.now ? m.index < c.now : m.index < c.last;
    };
    auto within = [](const SDL_Rect& a, const SDL_Rect& b) {
        return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h;
    };
    for (const Mark& m : marks_) {
        bool hidden = false;
        for (const KeptCover& c : keptCovers_) {
            const CoverGroup& g = coverGroups_[c.group];
            if (!hides(c, m) || !overlaps(m.box, g.box)) continue;
            for (std::size_t k = g.first; k < g.last && !hidden; ++k)
                hidden = within(m.box, covers_[k]);
            if (hidden) break;
        }
        if (!hidden) mark(m.box);
    }
    damage_.clear();
    if (!any) return true;
    auto tileAt = [&](int c, int r) {
        return tiles_[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                      static_cast<std::size_t>(c)];
    };
    // Runs of tiles along each row, a run below an equal one extending its rectangle.
    std::vector<std::size_t>& open = openRects_;
    open.clear();
    long long area = 0;
    for (int y = 0; y < rows; ++y) {
        std::size_t kept = 0;
        for (int x = 0; x < cols;) {
            if (!tileAt(x, y)) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < cols && tileAt(x, y)) ++x;
            const SDL_Rect run = meet({x0 * kTile, y * kTile, (x - x0) * kTile, kTile},
                                      {0, 0, view.width, view.height});
            area += static_cast<long long>(run.w) * run.h;
            bool extended = false;
            for (std::size_t k = kept; k < open.size(); ++k) {
                SDL_Rect& r = damage_[open[k]];
                if (r.x == run.x && r.w == run.w && r.y + r.h == run.y) {
                    r.h += run.h;
                    std::swap(open[k], open[kept]);
                    ++kept;
                    extended = true;
                    break;
                }
            }
            if (!extended) {
                damage_.push_back(run);
                open.insert(open.begin() + static_cast<std::ptrdiff_t>(kept), damage_.size() - 1);
                ++kept;
            }
        }
        open.resize(kept);
    }
    // A kept cover's rectangle is left out but for the box around what meets it unhidden (a
    // text over the card changing); a small one is not worth the cut rectangles.
    constexpr int kLeastCover = kTile;
    for (const KeptCover& c : keptCovers_) {
        const CoverGroup& g = coverGroups_[c.group];
        for (std::size_t k = g.first; k < g.last; ++k) {
            const SDL_Rect cover = covers_[k];
            if (cover.w < kLeastCover || cover.h < kLeastCover) continue;
            SDL_Rect shown{0, 0, 0, 0};
            for (const Mark& m : marks_)
                if (!hides(c, m) && overlaps(m.box, cover))
                    shown = shown.w > 0 ? unite(shown, meet(m.box, cover)) : meet(m.box, cover);
            const long long shownArea = static_cast<long long>(shown.w) * shown.h;
            if (2 * shownArea > static_cast<long long>(cover.w) * cover.h) continue;
            trimmed_.clear();
            for (const SDL_Rect& d : damage_) {
                if (!overlaps(d, cover)) {
                    trimmed_.push_back(d);
                    continue;
                }
                const int top = std::max(d.y, cover.y);
                const int bottom = std::min(d.y + d.h, cover.y + cover.h);
                if (cover.y > d.y) trimmed_.push_back({d.x, d.y, d.w, cover.y - d.y});
                if (cover.y + cover.h < d.y + d.h)
                    trimmed_.push_back({d.x, bottom, d.w, d.y + d.h - bottom});
                if (cover.x > d.x) trimmed_.push_back({d.x, top, cover.x - d.x, bottom - top});
                if (cover.x + cover.w < d.x + d.w)
                    trimmed_.push_back(
                        {cover.x + cover.w, top, d.x + d.w - cover.x - cover.w, bottom - top});
                area -= static_cast<long long>(bottom - top) *
                        (std::min(d.x + d.w, cover.x + cover.w) - std::max(d.x, cover.x));
            }
            // Within the cover, nothing else is left: the box meets no other rectangle.
            if (shownArea > 0) {
                trimmed_.push_back(shown);
                area += shownArea;
            }
            std::swap(damage_, trimmed_);
        }
    }
    if (damage_.empty()) return true;
    // A call SDL scales may sample other pixels clipped: it is drawn whole or not at all.
    for (const Drawn& d : drawn_) {
        if (d.clipsExactly) continue;
        for (const SDL_Rect& r : damage_)
            if (overlaps(d.box, r)) return false;
    }
    // Past this share of the screen, drawing it whole costs no more.
    if (area * kWholeAbove.den > static_cast<long long>(view.width) * view.height * kWholeAbove.num)
        return false;
    if (damage_.size() > kMaxRects) {
        SDL_Rect all = damage_[0];
        for (const SDL_Rect& r : damage_) all = unite(all, r);
        damage_.assign(1, all);
        if (static_cast<long long>(all.w) * all.h * kWholeAbove.den >
            static_cast<long long>(view.width) * view.height * kWholeAbove.num)
            return false;
    }
    return true;
}

void Renderer::noteCoverCall(std::size_t item, std::size_t callsBefore) {
    if (!noting_ || item == kNoItem || drawn_.size() != callsBefore + 1) return;
    const auto g = std::lower_bound(coverGroups_.begin(), coverGroups_.end(), item,
                                    [](const CoverGroup& c, std::size_t i) { return c.item < i; });
    if (g == coverGroups_.end() || g->item != item) return;
    // The call draws every pixel of its covers.
    const SDL_Rect& box = drawn_.back().box;
    if (g->box.x < box.x || g->box.y < box.y || g->box.x + g->box.w > box.x + box.w ||
        g->box.y + g->box.h > box.y + box.h)
        return;
    coverCalls_.emplace_back(static_cast<std::uint32_t>(callsBefore),
                             static_cast<std::size_t>(g - coverGroups_.begin()));
}

void Renderer::prepareScene(vl::Engine& engine, const View& view) {
    const auto t0 = std::chrono::steady_clock::now();
    svg_.releasePrepared();
    const std::uint64_t rasters0 = svg_.rasterisations();
    std::vector<SvgCache::Wanted>& art = wanted_;
    art.clear();
    // The sprites of the scene and of every template it may make (each as
    // instantiated, its root at the origin), at the sizes drawing them asks for.
    // A sprite of the renderer `s` (on `e`) shows, at the size it draws at.
    auto wantSprite = [&](const vl::Entity& e, const vl::SpriteRenderer& s,
                          const std::string& sprite) {
        const glm::mat4 m = e.localToWorld();
        const float w = glm::length(vec2(m[0])) * std::abs(s.size.x) * view.pixelsPerUnit,
                    h = glm::length(vec2(m[1])) * std::abs(s.size.y) * view.pixelsPerUnit;
        if (w > 0.01f && h > 0.01f && std::isfinite(w) && std::isfinite(h))
            art.push_back({sprite, w, h});
    };
    auto* animation = engine.subsystem<vl::Animation>();
    auto visit = [&](vl::Entity& e) {
        for (const auto& cp : e.components()) {
            const vl::Component& c = *cp;
            if (c.destroyed()) continue;
            if (const auto* s = dynamic_cast<const vl::SpriteRenderer*>(&c);
                s && !s->sprite.empty())
                wantSprite(e, *s, s->sprite);
            // The frames an animator swaps in, at the size of the renderer showing them.
            if (const auto* a = dynamic_cast<const vl::Animator*>(&c);
                a && animation && !a->controller.empty())
                for (const vl::Animation::SpriteFrame& f : animation->spriteFrames(a->controller))
                    if (const vl::Entity* target = f.path.empty() ? &e : e.find(f.path))
                        if (const auto* s = target->getComponent<vl::SpriteRenderer>())
                            wantSprite(*target, *s, f.sprite);
        }
    };
    engine.forEachReachable(visit);
    // The UI's pictures at their laid-out rectangles, hidden panels too (a
    // panel that opens later is laid out already); last, as what matters
    // least when the art passes what the cache keeps. Their texts as drawUi
    // draws them.
    text_.releasePrepared();
    if (auto* ui = engine.subsystem<vl::UI>()) {
        ui->canvases(canvases_);
        const vl::Texts* texts = engine.subsystem<vl::Texts>();
        std::function<void(const vl::Entity&)> images = [&](const vl::Entity& e) {
            if (const auto* t = e.getComponent<vl::Text>()) {
                const std::string& shown = texts ? texts->display(*t) : t->text;
                const int px = static_cast<int>(std::lround(t->fontSize * ui->pixelScale(e).y));
                if (!shown.empty() && px >= 1)
                    text_.prepare(shown, px, wrapWidth(ui->rectOf(e).w, t->wrap), t->bold);
            }
            if (const auto* img = e.getComponent<vl::Image>(); img && !img->sprite.empty()) {
                const vl::Rect r = ui->rectOf(e);
                float w = r.w, h = r.h;
                if (img->preserveAspect) {
                    const float a = svg_.aspect(img->sprite);
                    if (w / std::max(h, 1e-3f) > a)
                        w = h * a;
                    else
                        h = w / a;
                }
                if (w > 0.01f && h > 0.01f && std::isfinite(w) && std::isfinite(h))
                    art.push_back({img->sprite, w, h});
            }
            for (const auto& ch : e.children()) images(*ch);
        };
        for (const vl::Canvas* canvas : canvases_) images(canvas->entity());
    }
    const std::size_t refused = svg_.prepare(art);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    char line[200];
    std::snprintf(
        line, sizeof line,
        "art of scene \"%s\": %zu pictures asked for, %llu rasterised in %.0f ms, %.1f MB kept%s",
        engine.scenes.activeName().c_str(), art.size(),
        static_cast<unsigned long long>(svg_.rasterisations() - rasters0), ms,
        static_cast<double>(svg_.preparedBytes()) / (1 << 20),
        refused ? " (more than the cache keeps: the rest rasterised when drawn)" : "");
    engine.log.info(line);
}

bool Renderer::prepareSprite(const vl::SpriteRenderer& s, const View& view, SpriteDraw& d) {
    glm::mat4 m = s.entity().localToWorld();
    const float sx = glm::length(vec2(m[0])), sy = glm::length(vec2(m[1]));
    if (s.upright) {
        // The turn left out: its size along the screen's axes, flipped left to right if mirrored.
        const bool mirror = m[0].x * m[1].y - m[0].y * m[1].x < 0;
        const vl::vec4 origin = m[3];
        m = glm::mat4(1);
        m[0] = vl::vec4(mirror ? -sx : sx, 0, 0, 0);
        m[1] = vl::vec4(0, sy, 0, 0);
        m[3] = origin;
    }
    const float wpx = sx * std::abs(s.size.x) * view.pixelsPerUnit,
                hpx = sy * std::abs(s.size.y) * view.pixelsPerUnit;
    if (!(wpx > 0.01f && hpx > 0.01f) || s.color.a <= 0) return false;
    if (!s.sprite.empty() && !svg_.exists(s.sprite)) return false;  // reported once by the cache
    const float x0 = -s.pivot.x * s.size.x, x1 = (1 - s.pivot.x) * s.size.x;
    const float y0 = -s.pivot.y * s.size.y, y1 = (1 - s.pivot.y) * s.size.y;
    const vec3 local[4] = {{x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}, {x0, y0, 0}};
    for (int i = 0; i < 4; ++i) {
        d.p[i] = pt(view.toScreen(vec3(m * vl::vec4(local[i], 1))));
        if (!std::isfinite(d.p[i].x) || !std::isfinite(d.p[i].y))
            return false;  // a broken transform draws nothing
    }
    if (offScreen(d.p, view.width, view.height)) return false;  // most of a level is
    d.tex = SpriteTexture{};
    if (!s.sprite.empty()) {
        d.tex = svg_.lookup(s.sprite, wpx, hpx);
        if (!d.tex.valid()) return false;  // reported once by the cache
    }
    const float u0 = s.flipX ? 1.0f : 0.0f, u1 = 1 - u0;
    const float vTop = s.flipY ? 1.0f : 0.0f, vBottom = 1 - vTop;
    d.uv[0] = {u0, vTop};
    d.uv[1] = {u1, vTop};
    d.uv[2] = {u1, vBottom};
    d.uv[3] = {u0, vBottom};
    d.col = toSdl(s.color);
    // Only a texture of the exact drawn size is snapped (a bucket one is larger).
    const bool exact = d.tex.valid() && d.tex.w == exactSize(wpx) && d.tex.h == exactSize(hpx);
    if (exact) snapToTexture(d.p, d.tex.w, d.tex.h);
    d.additive = s.additive;
    // A plain copy: exact size, unrotated, unflipped, top left corner first.
    d.plain = exact && !s.flipX && !s.flipY && axisAligned(d.p) && d.p[0].x < d.p[1].x &&
              d.p[0].y < d.p[3].y;
    d.mirrored = exact && !d.plain && axisAligned(d.p);
    if (d.mirrored) {
        // Where the texture's top left corner, its top right and its bottom left ones land.
        SDL_FPoint topLeft{}, topRight{}, bottomLeft{};
        for (int i = 0; i < 4; ++i) {
            const bool right = d.uv[i].x > 0.5f, bottom = d.uv[i].y > 0.5f;
            if (!right && !bottom)
                topLeft = d.p[i];
            else if (right && !bottom)
                topRight = d.p[i];
            else if (!right && bottom)
                bottomLeft = d.p[i];
        }
        d.mirrorX = topRight.x < topLeft.x;
        d.mirrorY = bottomLeft.y < topLeft.y;
    }
    return true;
}

void Renderer::syncForDirect(Batch& batch) {
    batch.flush();
    SDL_RenderFlush(renderer_);
}

void copyOpaquePiece(const soft::Pixels& dst, const SDL_Rect& clip, const soft::Pixels& src,
                     const SpriteTexture& tex, const SpritePiece& piece, int x, int y, bool mirrorX,
                     bool mirrorY, soft::Tint tint) {
    // Where a rectangle of the texture lands.
    auto at = [&](const SDL_Rect& r) {
        return SDL_Point{x + (mirrorX ? tex.w - r.x - r.w : r.x),
                         y + (mirrorY ? tex.h - r.y - r.h : r.y)};
    };
    const SDL_Point to = at(piece.rect);
    if (piece.parts.empty()) {
        soft::blitRectFlipped(dst, clip, src, piece.rect, to.x, to.y, mirrorX, mirrorY, tint,
                              soft::Mode::Copy);
        return;
    }
    const SDL_Rect shown = meet(clip, {to.x, to.y, piece.rect.w, piece.rect.h});
    if (shown.w <= 0 || shown.h <= 0) return;
    // The texture's rows that land in it: the parts are in rows from the top, each row band's
    // parts sharing its rows, so those meeting them follow one another.
    const int top = mirrorY ? piece.rect.y + (to.y + piece.rect.h) - (shown.y + shown.h)
                            : piece.rect.y + (shown.y - to.y);
    const int bottom = top + shown.h;
    const auto& parts = piece.parts;
    auto it = std::partition_point(parts.begin(), parts.end(), [top](const PiecePart& p) {
        return p.rect.y + p.rect.h <= top;
    });
    if (!mirrorX && tint == soft::kNoTint) {
        // A row band at a time, each row's parts in turn.
        while (it != parts.end() && it->rect.y < bottom) {
            auto end = it;
            while (end != parts.end() && end->rect.y == it->rect.y) ++end;
            soft::copyParts(dst, shown, src, &*it, static_cast<int>(end - it), x, at(it->rect).y,
                            mirrorY);
            it = end;
        }
        return;
    }
    for (; it != parts.end() && it->rect.y < bottom; ++it) {
        const SDL_Point p = at(it->rect);
        if (it->solid)
            soft::fillPixel(dst, shown, {p.x, p.y, it->rect.w, it->rect.h}, it->colour, tint);
        else
            soft::blitRectFlipped(dst, shown, src, it->rect, p.x, p.y, mirrorX, mirrorY, tint,
                                  soft::Mode::Copy);
    }
}

bool Renderer::copyPieces(Batch& batch, const SpriteTexture& tex, int x, int y, SDL_Color col,
                          bool additive, const SDL_Rect& clip, std::size_t item, bool mirrorX,
                          bool mirrorY) {
    if (!tex.valid() || !tex.pieces) return false;
    const bool direct = direct_ && tex.pixels;
    if (!direct && (mirrorX || mirrorY)) return false;
    const soft::Pixels src = direct ? soft::pixelsOf(tex.pixels) : soft::Pixels{};
    const soft::Tint tint = direct ? soft::packTint(target_->format, col) : soft::kNoTint;
    if (direct) syncForDirect(batch);
    // Drawn straight in, what later opaque art hides is left out: the parts of the picture's box
    // left open, found once (art of many small pieces has many), each piece drawn where it
    // meets them.
    bool cull =
        direct && item != kNoItem && !coverGroups_.empty() && coverGroups_.back().item > item;
    if (cull) {
        const SDL_Rect box = meet({x, y, tex.w, tex.h}, clip);
        if (box.w <= 0 || box.h <= 0) return true;
        uncovered(box, item + 1, open_);
        cull = !(open_.size() == 1 && open_[0].x == box.x && open_[0].y == box.y &&
                 open_[0].w == box.w && open_[0].h == box.h);
        if (cull && open_.empty()) return true;  // hidden whole
    }
    const bool manyParts = cull && open_.size() > 8 && tex.pieces->size() > 8;
    // Opaque pieces first, unblended at full alpha; pieces never overlap.
    for (const bool opaquePass : {true, false})
        for (const SpritePiece& piece : *tex.pieces) {
            if (piece.opaque != opaquePass) continue;
            const SDL_Rect dst{x + (mirrorX ? tex.w - piece.rect.x - piece.rect.w : piece.rect.x),
                               y + (mirrorY ? tex.h - piece.rect.y - piece.rect.h : piece.rect.y),
                               piece.rect.w, piece.rect.h};
            if (dst.x >= clip.x + clip.w || dst.y >= clip.y + clip.h || dst.x + dst.w <= clip.x ||
                dst.y + dst.h <= clip.y)
                continue;
            const bool unblended = !additive && piece.opaque && col.a == 255;
            if (direct) {
                const soft::Mode mode = additive    ? soft::Mode::Add
                                        : unblended ? soft::Mode::Copy
                                                    : soft::Mode::Blend;
                const auto drawWithin = [&](const SDL_Rect& within) {
                    if (unblended)
                        copyOpaquePiece(direct_, within, src, tex, piece, x, y, mirrorX, mirrorY,
                                        tint);
                    else
                        soft::blitRectFlipped(direct_, within, src, piece.rect, dst.x, dst.y,
                                              mirrorX, mirrorY, tint, mode);
                };
                if (!cull) {
                    drawWithin(clip);
                    continue;
                }
                const std::vector<SDL_Rect>* parts = &open_;
                if (manyParts) {
                    // Cut into many parts: the piece's own are found quicker.
                    uncovered(meet(dst, clip), item + 1, pieceOpen_);
                    parts = &pieceOpen_;
                }
                for (const SDL_Rect& part : *parts)
                    if (overlaps(part, dst)) drawWithin(part);
            } else {
                const SDL_BlendMode mode = additive    ? SDL_BLENDMODE_ADD
                                           : unblended ? SDL_BLENDMODE_NONE
                                                       : SDL_BLENDMODE_BLEND;
                batch.copy(tex.texture, mode, piece.rect, dst, col);
            }
        }
    return true;
}

void Renderer::drawSprite(Batch& batch, const SpriteDraw& d, SDL_Point screen, std::size_t item) {
    const SDL_Rect whole = passWhole_ ? SDL_Rect{0, 0, screen.x, screen.y} : clip_;
    if (d.plain && copyPieces(batch, d.tex, static_cast<int>(d.p[0].x), static_cast<int>(d.p[0].y),
                              d.col, d.additive, whole, item))
        return;
    if (d.mirrored && direct_ && d.tex.pixels) {
        // Turned over at whole pixels: copied as a plain one is, each row or column reversed.
        const int x = static_cast<int>(std::min({d.p[0].x, d.p[1].x, d.p[2].x, d.p[3].x}));
        const int y = static_cast<int>(std::min({d.p[0].y, d.p[1].y, d.p[2].y, d.p[3].y}));
        if (copyPieces(batch, d.tex, x, y, d.col, d.additive, whole, item, d.mirrorX, d.mirrorY))
            return;
    }
    // Drawn straight in, only where no opaque art drawn later hides it: within the parts of its
    // box left open (a sampled picture clipped is the same pixels as drawn whole).
    const std::vector<SDL_Rect>* parts = nullptr;
    if (direct_ && item != kNoItem && !coverGroups_.empty() && coverGroups_.back().item > item) {
        const SDL_Rect box = meet(boxAround(d.p, 4), whole);
        if (box.w <= 0 || box.h <= 0) return;
        uncovered(box, item + 1, open_);
        if (open_.empty()) return;  // hidden whole
        long long shown = 0;
        for (const SDL_Rect& r : open_) shown += static_cast<long long>(r.w) * r.h;
        // Cut in a few parts with much of it hidden; otherwise drawn whole.
        if (open_.size() <= 8 && 4 * shown < 3 * static_cast<long long>(box.w) * box.h)
            parts = &open_;
    }
    const std::span<const SDL_Rect> clips =
        parts ? std::span<const SDL_Rect>(*parts) : std::span<const SDL_Rect>(&whole, 1);
    if (direct_ && isBox(d.p, d.tex.valid(), d.additive)) {
        // A plain coloured box.
        syncForDirect(batch);
        for (const SDL_Rect& clip : clips)
            soft::fillRect(direct_, clip, boxPixels(d.p), target_->format, d.col,
                           soft::Mode::Blend);
        return;
    }
    if (direct_ && d.tex.pixels) {
        // Rotated, flipped or scaled: the picture's corners by their texture coordinates.
        SDL_FPoint corner[3]{};
        for (int i = 0; i < 4; ++i) {
            const bool right = d.uv[i].x > 0.5f, bottom = d.uv[i].y > 0.5f;
            if (!right && !bottom)
                corner[0] = d.p[i];
            else if (right && !bottom)
                corner[1] = d.p[i];
            else if (!right && bottom)
                corner[2] = d.p[i];
        }
        syncForDirect(batch);
        for (const SDL_Rect& clip : clips)
            soft::blitAffine(direct_, clip, soft::pixelsOf(d.tex.pixels), corner[0], corner[1],
                             corner[2], soft::packTint(target_->format, d.col),
                             d.additive ? soft::Mode::Add : soft::Mode::Blend);
        return;
    }
    // Unblended only as a plain copy of wholly opaque art.
    const bool unblended = d.plain && !d.additive && d.tex.opaque && d.col.a == 255;
    batch.use(d.tex.texture, d.additive  ? SDL_BLENDMODE_ADD
                             : unblended ? SDL_BLENDMODE_NONE
                                         : SDL_BLENDMODE_BLEND);
    batch.quad(d.p, d.uv, d.col);
}

void Renderer::findCovers(std::size_t lead, SDL_Point screen) {
    covers_.clear();
    coverGroups_.clear();
    if (!skipHidden_) return;
    const SDL_Rect whole{0, 0, screen.x, screen.y};
    auto group = [this](std::size_t item, std::size_t first) {
        if (covers_.size() == first) return;
        SDL_Rect box = covers_[first];
        for (std::size_t k = first + 1; k < covers_.size(); ++k) {
            const SDL_Rect& r = covers_[k];
            const int x1 = std::max(box.x + box.w, r.x + r.w),
                      y1 = std::max(box.y + box.h, r.y + r.h);
            box.x = std::min(box.x, r.x);
            box.y = std::min(box.y, r.y);
            box.w = x1 - box.x;
            box.h = y1 - box.y;
        }
        coverGroups_.push_back({box, item, first, covers_.size()});
    };
    auto keep = [this, &whole](const SDL_Rect& r) {
        const SDL_Rect in = meet(r, whole);
        if (in.w > 0 && in.h > 0) covers_.push_back(in);
    };
    for (std::size_t i = 0; i < draws_.size(); ++i) {
        const SpriteDraw& d = draws_[i];
        if (!d.shown || (i >= lead && !direct_)) continue;
        const std::size_t first = covers_.size();
        const int x = static_cast<int>(d.p[0].x), y = static_cast<int>(d.p[0].y);
        if (i < lead) {
            keep({x, y, d.tex.w, d.tex.h});  // a wholly opaque copy
        } else if (d.plain && d.tex.valid() && d.tex.pieces && d.tex.pixels) {
            // What copyPieces copies unblended.
            if (d.additive || d.col.a != 255) continue;
            for (const SpritePiece& piece : *d.tex.pieces)
                if (piece.opaque)
                    keep({x + piece.rect.x, y + piece.rect.y, piece.rect.w, piece.rect.h});
        } else if (!d.plain && isBox(d.p, d.tex.valid(), d.additive) && d.col.a == 255) {
            keep(boxPixels(d.p));
        }
        group(i, first);
    }
}

// The covers cut r into bands at their top and bottom edges; in each band
// the gaps between the covers crossing it are left open.
void Renderer::uncovered(const SDL_Rect& r, std::size_t from, std::vector<SDL_Rect>& out) {
    out.clear();
    if (r.w <= 0 || r.h <= 0) return;
    std::vector<SDL_Rect>& hidden = hidden_;
    hidden.clear();
    auto hide = [&](const CoverGroup& g) {
        if (!overlaps(g.box, r)) return;
        for (std::size_t k = g.first; k < g.last; ++k)
            if (overlaps(covers_[k], r)) hidden.push_back(meet(covers_[k], r));
    };
    if (passGroups_) {
        // Those of this pass's strip (the rest cannot meet r).
        const std::uint32_t* end = passGroups_ + passGroupCount_;
        const std::uint32_t* g = std::lower_bound(
            passGroups_, end, from,
            [this](std::uint32_t k, std::size_t item) { return coverGroups_[k].item < item; });
        for (; g != end; ++g) hide(coverGroups_[*g]);
    } else {
        const auto start =
            std::lower_bound(coverGroups_.begin(), coverGroups_.end(), from,
                             [](const CoverGroup& g, std::size_t item) { return g.item < item; });
        for (auto g = start; g != coverGroups_.end(); ++g) hide(*g);
    }
    if (hidden.empty()) {
        out.push_back(r);
        return;
    }
    std::vector<int>& cuts = cuts_;
    cuts.assign({r.y, r.y + r.h});
    for (const SDL_Rect& h : hidden)
        for (int y : {h.y, h.y + h.h})
            if (y > r.y && y < r.y + r.h) cuts.push_back(y);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<std::pair<int, int>>& spans = spans_;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const int top = cuts[k], bottom = cuts[k + 1];
        spans.clear();
        for (const SDL_Rect& h : hidden)
            if (h.y <= top && h.y + h.h >= bottom) spans.emplace_back(h.x, h.x + h.w);
        std::sort(spans.begin(), spans.end());
        int x = r.x;
        auto open = [&](int to) {
            if (to > x) out.push_back({x, top, to - x, bottom - top});
        };
        for (const auto& [left, right] : spans) {
            open(std::min(left, r.x + r.w));
            x = std::max(x, right);
        }
        open(r.x + r.w);
    }
}

// Fills what the covers leave open with the camera's background.
void Renderer::clearUncovered(const View& view) {
    const SDL_Color bg = toSdl(view.background);
    uncovered(meet({0, 0, view.width, view.height}, clip_), 0, open_);
    if (direct_) {
        SDL_RenderFlush(renderer_);
        // Filled as the frame is drawn (fillBackground), before anything is drawn over it.
        background_ = {bg.r, bg.g, bg.b, 255};
        backgroundGaps_.swap(open_);
        filledTo_ = 0;
        return;
    }
    SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    for (const SDL_Rect& gap : open_) SDL_RenderFillRect(renderer_, &gap);
}

bool Renderer::addsStraightIn(const SpriteDraw& d) const {
    return direct_ && d.plain && d.additive && d.tex.valid() && d.tex.pieces && d.tex.pixels;
}

bool Renderer::itemSkipped(std::size_t i) const {
    return !passWhole_ && (i >= itemBoxes_.size() || !overlaps(itemBoxes_[i], clip_));
}

namespace {

// The strips (rows tops[s] to tops[s + 1]) a box meets, from first to last; none when first > last.
std::pair<std::size_t, std::size_t> stripsMet(const std::vector<int>& tops, const SDL_Rect& box) {
    const int y0 = std::max(box.y, 0), y1 = std::min(box.y + box.h, tops.back());
    if (box.w <= 0 || y1 <= y0) return {1, 0};
    const auto strip = [&tops](int y) {
        return static_cast<std::size_t>(std::upper_bound(tops.begin(), tops.end() - 1, y) -
                                        tops.begin() - 1);
    };
    return {strip(y0), strip(y1 - 1)};
}

// Of n boxes, the indices of those meeting each strip, in order (a counting sort):
// strip s's from starts[s] to starts[s + 1] in out.
template <class BoxOf>
void sortIntoStrips(const std::vector<int>& tops, std::size_t n, BoxOf boxOf,
                    std::vector<std::uint32_t>& starts, std::vector<std::uint32_t>& out) {
    const std::size_t strips = tops.size() - 1;
    starts.assign(strips + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const auto [first, last] = stripsMet(tops, boxOf(i));
        for (std::size_t s = first; s <= last && first <= last; ++s) ++starts[s + 1];
    }
    for (std::size_t s = 0; s < strips; ++s) starts[s + 1] += starts[s];
    out.resize(starts.back());
    for (std::size_t i = 0; i < n; ++i) {
        const auto [first, last] = stripsMet(tops, boxOf(i));
        for (std::size_t s = first; s <= last && first <= last; ++s)
            out[starts[s]++] = static_cast<std::uint32_t>(i);
    }
    // Each start moved to the next strip's: back by one strip.
    for (std::size_t s = strips; s > 0; --s) starts[s] = starts[s - 1];
    starts[0] = 0;
}

}  // namespace

void Renderer::findStrips(const View& view, bool banded) {
    const int h = view.height;
    stripTop_.assign(1, 0);
    if (banded) {
        // A call SDL scales is drawn within one strip: the world's such sprites and particles
        // (the UI's were found as it was noted).
        for (std::size_t i = 0; i < items_.size() && i < itemBoxes_.size(); ++i) {
            const SDL_Rect on = meet(itemBoxes_[i], {0, 0, view.width, h});
            if (on.w <= 0 || on.h <= 0) continue;
            bool inexact = false;
            if (items_[i].kind == DrawKind::Sprite) {
                const SpriteDraw& d = draws_[i];
                inexact = d.shown && d.tex.valid() && !d.tex.pixels && !(d.plain && d.tex.pieces) &&
                          !isBox(d.p, true, d.additive);
            } else if (items_[i].kind == DrawKind::Particles) {
                inexact = !static_cast<const vl::ParticleSystem&>(*items_[i].c).sprite.empty();
            }
            if (inexact) uncut_.emplace_back(on.y, on.y + on.h);
        }
        std::sort(uncut_.begin(), uncut_.end());
        std::size_t merged = 0;
        for (const auto& span : uncut_) {
            if (merged > 0 && span.first < uncut_[merged - 1].second)
                uncut_[merged - 1].second = std::max(uncut_[merged - 1].second, span.second);
            else
                uncut_[merged++] = span;
        }
        uncut_.resize(merged);
        for (int y = bandRows_; y < h; y += bandRows_) {
            // Moved below a span it would cut.
            const auto after = std::lower_bound(
                uncut_.begin(), uncut_.end(), y,
                [](const std::pair<int, int>& span, int row) { return span.first < row; });
            if (after != uncut_.begin() && std::prev(after)->second > y)
                y = std::prev(after)->second;
            if (y >= h) break;
            stripTop_.push_back(y);
        }
    }
    stripTop_.push_back(h);
    if (direct_) {
        sortIntoStrips(
            stripTop_, std::min(items_.size(), itemBoxes_.size()),
            [this](std::size_t i) { return itemBoxes_[i]; }, stripItemStarts_, stripItems_);
    } else {
        stripItemStarts_.assign(stripTop_.size(), 0);
        stripItems_.clear();
    }
    sortIntoStrips(
        stripTop_, coverGroups_.size(), [this](std::size_t g) { return coverGroups_[g].box; },
        stripGroupStarts_, stripGroups_);
    sortIntoStrips(
        stripTop_, uiCalls_.size(), [this](std::size_t k) { return uiCalls_[k].box; },
        stripUiStarts_, stripUi_);
}

bool Renderer::gatherAdded(const std::vector<DrawItem>& items, std::size_t& i) {
    addRun_.clear();
    dotSystems_.clear();
    if (!direct_) return false;
    std::size_t last = i;
    // Hidden sprites, systems with nothing to draw and items outside this
    // pass's rectangle are passed over.
    for (std::size_t k = i; k < items.size(); ++k) {
        const DrawItem& it = items[k];
        if (it.kind == DrawKind::Sprite) {
            if (draws_[k].shown && !addsStraightIn(draws_[k])) break;
            if (draws_[k].shown && !itemSkipped(k)) addRun_.push_back(k);
        } else if (it.kind == DrawKind::Particles) {
            const auto& ps = static_cast<const vl::ParticleSystem&>(*it.c);
            if (!ps.additive || !ps.sprite.empty()) break;
            if (!itemSkipped(k) && itemDots_[k].first != itemDots_[k].second)
                dotSystems_.push_back(k);
        } else {
            break;
        }
        last = k;
    }
    // A lone copy is drawn as any sprite is.
    if (dotSystems_.empty() && addRun_.size() < 2) {
        addRun_.clear();
        return false;
    }
    i = last;
    return true;
}

// Additive copies (addRun_) and additive soft dots (dotSystems_) may go in any
// order (adding saturates, and what is added is never negative, so every
// order sums the same): they are drawn together band by band down the
// screen, so what one adds to is still in the cache for the others; in a
// band, the dots a size at a time (each size's dots drawn in one go cost far
// less than one by one), then the copies from left to right. A background
// still to be filled is filled a band ahead of them, so the rows are in the
// cache as they are added to. Everything is clipped to this pass's rectangle.
void Renderer::drawAddedRun(Batch& batch, const View& view) {
    syncForDirect(batch);
    const SDL_Rect clip = clip_;
    const int bands = (view.height + kDotBand - 1) / kDotBand;
    // Dots by the band their top is in and, in a band, by size (two counting
    // sorts, by size and then by band), each drawn whole; the lowest row each
    // band's dots reach. Those too large for the cache of sizes (n 0) are
    // drawn after the bands.
    bigDots_.clear();
    auto wanted = [&](const DotDraw& d) {
        return passWhole_ || (d.x < clip.x + clip.w && d.y < clip.y + clip.h &&
                              d.x + d.n > clip.x && d.y + d.n > clip.y);
    };
    sizeStarts_.assign(kMaxDot + 2, 0);
    for (const std::size_t item : dotSystems_) {
        const auto [from, to] = itemDots_[item];
        for (std::uint32_t k = from; k < to; ++k) {
            const DotDraw& d = dotStore_[k];
            if (d.n == 0)
                bigDots_.push_back(d);
            else if (wanted(d))
                ++sizeStarts_[static_cast<std::size_t>(d.n) + 1];
        }
    }
    for (std::size_t n = 0; n + 1 < sizeStarts_.size(); ++n) sizeStarts_[n + 1] += sizeStarts_[n];
    dotDraws_.resize(sizeStarts_.back());
    for (const std::size_t item : dotSystems_) {
        const auto [from, to] = itemDots_[item];
        for (std::uint32_t k = from; k < to; ++k)
            if (const DotDraw& d = dotStore_[k]; d.n != 0 && wanted(d))
                dotDraws_[sizeStarts_[static_cast<std::size_t>(d.n)]++] = d;
    }
    bandBottom_.assign(static_cast<std::size_t>(bands), 0);
    bandStarts_.assign(static_cast<std::size_t>(bands) + 1, 0);
    auto bandOf = [bands](int y) {
        return static_cast<std::size_t>(y < 0 ? 0 : std::min(y / kDotBand, bands - 1));
    };
    for (const DotDraw& d : dotDraws_) {
        const std::size_t band = bandOf(d.y);
        bandBottom_[band] = std::max(bandBottom_[band], d.y + d.n);
        ++bandStarts_[band + 1];
    }
    for (std::size_t b = 0; b + 1 < bandStarts_.size(); ++b) bandStarts_[b + 1] += bandStarts_[b];
    bandDots_.resize(bandStarts_.back());
    bandSizes_.resize(bandStarts_.back());
    bandFill_.assign(bandStarts_.begin(), bandStarts_.end() - 1);
    // Where the dots go and their sizes, not their places in dotStore_: drawn in this order,
    // read in it.
    for (const DotDraw& d : dotDraws_) {
        const std::size_t at = bandFill_[bandOf(d.y)]++;
        bandDots_[at] = {d.x, d.y, d.tint};
        bandSizes_[at] = static_cast<std::uint16_t>(d.n);
    }
    // The copies, clipped to each band they cross, by band and then from the left.
    addedCopies_.clear();
    for (const std::size_t item : addRun_) {
        const SpriteDraw& d = draws_[item];
        const int x = static_cast<int>(d.p[0].x), y = static_cast<int>(d.p[0].y);
        if (y >= view.height || y + d.tex.h <= 0) continue;
        const soft::Tint tint = soft::packTint(target_->format, d.col);
        for (std::size_t band = bandOf(y), last = bandOf(y + d.tex.h - 1); band <= last; ++band)
            addedCopies_.push_back({item, band, x, y, tint});
    }
    std::sort(addedCopies_.begin(), addedCopies_.end(), [](const AddedCopy& a, const AddedCopy& b) {
        return a.band != b.band ? a.band < b.band : a.x < b.x;
    });
    auto copy = addedCopies_.begin();
    for (int band = 0; band < bands; ++band) {
        const int top = band * kDotBand;
        const SDL_Rect rows =
            meet({0, top, view.width, std::min(kDotBand, view.height - top)}, clip);
        // (Dots from a band above this pass's rectangle may still reach into it.)
        const auto at = static_cast<std::size_t>(band);
        fillBackground(std::max(top + kDotBand, bandBottom_[at]));
        for (std::size_t k = bandStarts_[at], end = bandStarts_[at + 1]; k < end;) {
            const std::uint16_t n = bandSizes_[k];
            std::size_t e = k + 1;
            while (e < end && bandSizes_[e] == n) ++e;
            soft::addMasks(direct_, clip, dot(n).mask(), &bandDots_[k], static_cast<int>(e - k));
            k = e;
        }
        for (; copy != addedCopies_.end() && copy->band == at; ++copy) {
            if (rows.w <= 0 || rows.h <= 0) continue;
            const SpriteDraw& d = draws_[copy->item];
            const soft::Pixels src = soft::pixelsOf(d.tex.pixels);
            for (const SpritePiece& piece : *d.tex.pieces)
                soft::addRect(direct_, rows, src, piece.rect, copy->x + piece.rect.x,
                              copy->y + piece.rect.y, copy->tint);
        }
    }
    fillBackground(view.height);
    // Dots too large for the cache of sizes, sampled from the largest.
    const soft::Pixels largest{const_cast<Uint32*>(dot(kMaxDot).px.data()), kMaxDot, kMaxDot,
                               kMaxDot};
    for (const DotDraw& b : bigDots_)
        soft::blitAffine(direct_, clip, largest, {b.cx - b.h, b.cy - b.h}, {b.cx + b.h, b.cy - b.h},
                         {b.cx - b.h, b.cy + b.h}, b.tint, soft::Mode::Add);
    addRun_.clear();
    dotSystems_.clear();
}

// The part of the background not yet filled, down to row `bottom`.
void Renderer::fillBackground(int bottom) {
    if (!direct_ || bottom <= filledTo_) return;
    const SDL_Rect rows{0, filledTo_, direct_.w, bottom - filledTo_};
    for (const SDL_Rect& gap : backgroundGaps_)
        if (const SDL_Rect part = meet(gap, rows); part.w > 0 && part.h > 0)
            soft::fillRect(direct_, part, part, target_->format, background_, soft::Mode::Copy);
    filledTo_ = bottom;
}

const Renderer::Dot& Renderer::dot(int n) {
    n = std::clamp(n, 1, kMaxDot);
    if (dots_.size() <= static_cast<std::size_t>(n)) dots_.resize(static_cast<std::size_t>(n) + 1);
    Dot& d = dots_[static_cast<std::size_t>(n)];
    if (!d.px.empty()) return d;
    // The same dot as dotTexture(), at n pixels; white premultiplied is its alpha in every byte.
    d.px.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
    d.rows.assign(static_cast<std::size_t>(n), soft::Span{0, 0});
    for (int y = 0; y < n; ++y) {
        int lo = n, hi = 0;
        for (int x = 0; x < n; ++x) {
            const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
            const float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            const Uint32 v = channel(a * a * (3 - 2 * a));
            d.px[static_cast<std::size_t>(y) * static_cast<std::size_t>(n) +
                 static_cast<std::size_t>(x)] = v * 0x01010101u;
            if (v != 0) {
                lo = std::min(lo, x);
                hi = x + 1;
            }
        }
        if (lo < hi)
            d.rows[static_cast<std::size_t>(y)] = {static_cast<Uint16>(lo),
                                                   static_cast<Uint16>(hi)};
    }
    // The mask's rows read as zeros for 8 bytes past the dot.
    const int pitch = (n + 8 + 7) / 8 * 8;
    d.alpha.assign(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(n), 0);
    const auto side = static_cast<std::size_t>(n), stride = static_cast<std::size_t>(pitch);
    for (std::size_t y = 0; y < side; ++y)
        for (std::size_t x = 0; x < side; ++x)
            d.alpha[y * stride + x] = static_cast<Uint8>(d.px[y * side + x] & 255u);
    soft::maskScales(d.alpha.data(), d.alpha.size(), d.scales);
    soft::maskBlocks(d.rows.data(), n, d.blocks);
    d.bounds = soft::maskBounds(d.blocks.data(), static_cast<int>(d.blocks.size()));
    d.n = n;
    d.pitch = pitch;
    return d;
}

namespace {

// To the nearest whole number, halves away from zero (std::lround, without
// a call into the maths library for each of thousands of particles).
int nearest(float v) { return static_cast<int>(v < 0 ? v - 0.5f : v + 0.5f); }

// A particle's colour in bytes, as toSdl() makes it.
SDL_Color dotColour(const vl::Color& c) {
    auto byte = [](float v) {
        return static_cast<Uint8>(
            nearest(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255));
    };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

}  // namespace

void Renderer::collectDots(const vl::ParticleSystem& ps, const View& view) {
    const float ppu = view.pixelsPerUnit;
    const SDL_PixelFormat* format = target_->format;
    const bool world = ps.worldSpace;
    // Room for every particle made first (the store growing as a vector grows), written
    // through a pointer, and cut to the dots made.
    const std::size_t from = dotStore_.size(), most = from + ps.particles().size();
    if (dotStore_.capacity() < most) dotStore_.reserve(std::max(most, 2 * dotStore_.capacity()));
    dotStore_.resize(most);
    DotDraw* out = dotStore_.data() + from;
    for (const auto& q : ps.particles()) {
        // Each particle's life fraction once, for its size and its colour.
        const float t = vl::ParticleSystem::lifeFraction(q);
        const vec2 c = view.toScreen(world ? q.pos : ps.worldPositionOf(q));
        const float h = ps.sizeAt(t) * ppu * 0.5f;
        if (!(h > 0.05f) || !std::isfinite(c.x) || !std::isfinite(c.y)) continue;
        if (c.x + h < 0 || c.y + h < 0 || c.x - h > view.width || c.y - h > view.height) continue;
        const SDL_Color col = dotColour(ps.colorAt(t));
        if (col.a == 0) continue;
        const soft::Tint tint = soft::packTint(format, col);
        // An added dot so faint that every colour byte rounds to nothing adds nothing.
        if (ps.additive && (tint & 0x00FFFFFFu) == 0) continue;
        if (2 * h > kMaxDot) {
            *out++ = DotDraw{0, 0, 0, tint, c.x, c.y, h};
            continue;
        }
        const int n = nearest(2 * h);
        if (n < 1) continue;
        *out++ = DotDraw{nearest(c.x - n * 0.5f), nearest(c.y - n * 0.5f), n, tint};
    }
    dotStore_.resize(static_cast<std::size_t>(out - dotStore_.data()));
}

// The dots of a non-additive system drawn straight into the target, each at
// a whole-pixel size and place, in the system's order. A dot too large for
// the cache of sizes is sampled from the largest.
void Renderer::drawDots(Batch& batch, std::size_t item) {
    syncForDirect(batch);
    const SDL_Rect clip = clip_;
    const auto [from, to] = itemDots_[item];
    for (std::uint32_t i = from; i < to; ++i) {
        const DotDraw& draw = dotStore_[i];
        if (draw.n == 0) {
            const soft::Pixels src{const_cast<Uint32*>(dot(kMaxDot).px.data()), kMaxDot, kMaxDot,
                                   kMaxDot};
            soft::blitAffine(direct_, clip, src, {draw.cx - draw.h, draw.cy - draw.h},
                             {draw.cx + draw.h, draw.cy - draw.h},
                             {draw.cx - draw.h, draw.cy + draw.h}, draw.tint, soft::Mode::Blend);
            continue;
        }
        if (!passWhole_ && (draw.x >= clip.x + clip.w || draw.y >= clip.y + clip.h ||
                            draw.x + draw.n <= clip.x || draw.y + draw.n <= clip.y))
            continue;
        const Dot& d = dot(draw.n);
        const soft::Pixels src{const_cast<Uint32*>(d.px.data()), draw.n, draw.n, draw.n};
        soft::blitSpans(direct_, clip, src, d.rows.data(), draw.x, draw.y, draw.tint,
                        soft::Mode::Blend);
    }
}

void Renderer::prepareWorld(vl::Engine& engine, const View& view) {
    std::vector<DrawItem>& items = items_;
    items.clear();
    engine.forEachEntity([&items](vl::Entity& e) {
        if (!e.activeInHierarchy()) return;
        for (const auto& cp : e.components()) {
            vl::Component* c = cp.get();
            if (c->destroyed() || !c->enabled()) continue;
            if (auto* s = dynamic_cast<vl::SpriteRenderer*>(c))
                items.push_back({s->sortingLayer, s->order, items.size(), c, DrawKind::Sprite});
            else if (auto* p = dynamic_cast<vl::ParticleSystem*>(c))
                items.push_back({p->sortingLayer, p->order, items.size(), c, DrawKind::Particles});
            else if (auto* l = dynamic_cast<vl::LineRenderer*>(c))
                items.push_back({l->sortingLayer, l->order, items.size(), c, DrawKind::Line});
        }
    });
    // Hierarchy order breaks ties (std::sort, unlike stable_sort, needs no buffer).
    std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
    });

    // Every sprite is prepared first: what opaque art covers later in the
    // frame is not drawn before it.
    draws_.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SpriteDraw& d = draws_[i];
        d.shown = items[i].kind == DrawKind::Sprite &&
                  prepareSprite(static_cast<const vl::SpriteRenderer&>(*items[i].c), view, d);
    }
    // The leading run of sprites that are hidden or wholly opaque copies
    // (a level's backdrop) is drawn over nothing.
    std::size_t lead = 0;
    while (lead < items.size() && items[lead].kind == DrawKind::Sprite) {
        const SpriteDraw& d = draws_[lead];
        if (d.shown && !(d.plain && !d.additive && d.tex.opaque && d.col.a == 255)) break;
        ++lead;
    }
    findCovers(lead, SDL_Point{view.width, view.height});
    findUiCovers(engine);
    if (direct_) noteWorld(view);
}

void Renderer::noteWorld(const View& view) {
    itemBoxes_.assign(items_.size(), SDL_Rect{0, 0, 0, 0});
    itemDots_.assign(items_.size(), {0, 0});
    dotStore_.clear();
    const float ppu = view.pixelsPerUnit;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const DrawItem& it = items_[i];
        SDL_Rect box{0, 0, 0, 0};
        if (it.kind == DrawKind::Sprite) {
            const SpriteDraw& d = draws_[i];
            if (!d.shown) continue;
            box = boxAround(d.p, 4);
            if (!noting_) {
                itemBoxes_[i] = box;
                continue;
            }
            Digest g(kSpriteCall);
            g.pts(d.p, 4).pts(d.uv, 4).c(d.col).tex(d.tex).i(d.additive).i(d.plain);
            g.s(static_cast<const vl::SpriteRenderer&>(*it.c).sprite);
            // Only a picture left to SDL's scaling may draw other pixels clipped.
            const bool sdlScaled = d.tex.valid() && !d.tex.pixels && !(d.plain && d.tex.pieces) &&
                                   !isBox(d.p, true, d.additive);
            note(g.value(), box, !sdlScaled);
        } else if (it.kind == DrawKind::Particles) {
            const auto& ps = static_cast<const vl::ParticleSystem&>(*it.c);
            if (ps.particles().empty()) continue;
            if (ps.sprite.empty()) {
                const auto from = static_cast<std::uint32_t>(dotStore_.size());
                collectDots(ps, view);
                itemDots_[i] = {from, static_cast<std::uint32_t>(dotStore_.size())};
                Digest g(kDotsCall);
                g.i(ps.additive);
                // The box around the dots kept by size, apart from the larger ones'.
                int x0 = std::numeric_limits<int>::max(), y0 = x0;
                int x1 = std::numeric_limits<int>::min(), y1 = x1;
                for (std::size_t k = from; k < dotStore_.size(); ++k) {
                    const DotDraw& d = dotStore_[k];
                    if (d.n == 0) {
                        const SDL_FPoint c[2] = {{d.cx - d.h, d.cy - d.h},
                                                 {d.cx + d.h, d.cy + d.h}};
                        box = unite(box, boxAround(c, 2));
                        g.f(d.cx).f(d.cy).f(d.h).u(d.tint);
                    } else {
                        x0 = std::min(x0, d.x);
                        y0 = std::min(y0, d.y);
                        x1 = std::max(x1, d.x + d.n);
                        y1 = std::max(y1, d.y + d.n);
                        // Two words a dot: its place, and its size and colour.
                        if (noting_)
                            g.u(static_cast<std::uint64_t>(static_cast<std::uint32_t>(d.x)) << 32 |
                                static_cast<std::uint32_t>(d.y))
                                .u(static_cast<std::uint64_t>(static_cast<std::uint32_t>(d.n))
                                       << 32 |
                                   d.tint);
                    }
                }
                if (x0 < x1) box = unite(box, SDL_Rect{x0, y0, x1 - x0, y1 - y0});
                if (noting_ && box.w > 0) note(g.value(), box);
            } else {
                float maxPx = 1;
                for (const auto& q : ps.particles()) maxPx = std::max(maxPx, ps.sizeOf(q) * ppu);
                Digest g(kParticlesCall);
                g.s(ps.sprite).f(maxPx).i(ps.additive);
                for (const auto& q : ps.particles()) {
                    const vec2 c = view.toScreen(ps.worldPositionOf(q));
                    const float h = ps.sizeOf(q) * ppu * 0.5f;
                    if (!(h > 0.05f) || !std::isfinite(c.x) || !std::isfinite(c.y)) continue;
                    const SDL_FPoint p[2] = {{c.x - h, c.y - h}, {c.x + h, c.y + h}};
                    box = unite(box, boxAround(p, 2));
                    g.f(c.x).f(c.y).f(h).c(toSdl(ps.colorOf(q)));
                }
                if (noting_ && box.w > 0)
                    note(g.p(svg_.get(ps.sprite, maxPx, maxPx)).value(), box, false);
            }
        } else {
            const auto& l = static_cast<const vl::LineRenderer&>(*it.c);
            if (l.points.size() < 2 || !(l.width > 0)) continue;
            const vl::Entity& e = it.c->entity();
            const float hw = std::max(0.5f, l.width * ppu * 0.5f);
            Digest g(kLineCall);
            g.c(toSdl(l.color)).f(hw);
            for (std::size_t k = 0; k < l.points.size(); ++k) {
                const vec2 a =
                    view.toScreen(l.worldSpace ? l.points[k] : e.transformPoint(l.points[k]));
                if (!std::isfinite(a.x) || !std::isfinite(a.y)) continue;
                // Half a width past each end, and the width about the line.
                const SDL_FPoint c[2] = {{a.x - 2 * hw, a.y - 2 * hw},
                                         {a.x + 2 * hw, a.y + 2 * hw}};
                box = unite(box, boxAround(c, 2));
                g.f(a.x).f(a.y);
            }
            if (noting_ && box.w > 0) note(g.value(), box);
        }
        itemBoxes_[i] = box;
    }
}

void Renderer::drawWorld(const View& view, const std::uint32_t* list, std::size_t n) {
    std::vector<DrawItem>& items = items_;
    const SDL_Point screen{view.width, view.height};
    Batch batch{renderer_, verts_, indices_};
    const float ppu = view.pixelsPerUnit;
    std::size_t next = 0;  // items before it are drawn (a run of added ones may pass several)
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t i = list ? list[k] : k;
        if (i < next) continue;
        next = i + 1;
        const DrawItem& it = items[i];
        vl::Entity& e = it.c->entity();
        if (itemSkipped(i)) continue;
        if (gatherAdded(items, i)) {
            drawAddedRun(batch, view);
            next = i + 1;
            continue;
        }
        if (it.kind == DrawKind::Sprite) {
            if (!draws_[i].shown) continue;
            fillBackground(view.height);
            drawSprite(batch, draws_[i], screen, i);
        } else if (it.kind == DrawKind::Particles) {
            auto& ps = static_cast<vl::ParticleSystem&>(*it.c);
            if (ps.particles().empty()) continue;
            fillBackground(view.height);
            if (direct_ && ps.sprite.empty()) {
                drawDots(batch, i);
                continue;
            }
            float maxPx = 1;
            for (const auto& q : ps.particles()) maxPx = std::max(maxPx, ps.sizeOf(q) * ppu);
            SDL_Texture* tex = ps.sprite.empty() ? dotTexture() : svg_.get(ps.sprite, maxPx, maxPx);
            if (!tex) continue;
            batch.use(tex, ps.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
            const SDL_FPoint uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto& q : ps.particles()) {
                const vec2 c = view.toScreen(ps.worldPositionOf(q));
                const float h = ps.sizeOf(q) * ppu * 0.5f;
                if (!(h > 0.05f)) continue;
                const SDL_FPoint p[4] = {
                    {c.x - h, c.y - h}, {c.x + h, c.y - h}, {c.x + h, c.y + h}, {c.x - h, c.y + h}};
                // One wholly outside this pass's rectangle draws nothing in it.
                if (!passWhole_ && !overlaps(boxAround(p, 4), clip_)) continue;
                batch.quad(p, uv, toSdl(ps.colorOf(q)));
            }
        } else {
            auto& l = static_cast<vl::LineRenderer&>(*it.c);
            if (l.points.size() < 2 || !(l.width > 0)) continue;
            fillBackground(view.height);
            batch.use(nullptr, SDL_BLENDMODE_BLEND);
            const float hw = std::max(0.5f, l.width * ppu * 0.5f);
            const SDL_Color col = toSdl(l.color);
            const SDL_FPoint uv[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
            for (std::size_t k = 0; k + 1 < l.points.size(); ++k) {
                const vec3 wa = l.worldSpace ? l.points[k] : e.transformPoint(l.points[k]);
                const vec3 wb = l.worldSpace ? l.points[k + 1] : e.transformPoint(l.points[k + 1]);
                const vec2 a = view.toScreen(wa), b = view.toScreen(wb);
                vec2 d = b - a;
                const float len = glm::length(d);
                if (len < 1e-4f) continue;
                d /= len;
                const vec2 n(-d.y * hw, d.x * hw);
                // Half a width past each end, so joints close.
                const vec2 ea = a - d * hw * 0.5f, eb = b + d * hw * 0.5f;
                const SDL_FPoint p[4] = {pt(ea + n), pt(eb + n), pt(eb - n), pt(ea - n)};
                if (!passWhole_ && !overlaps(boxAround(p, 4), clip_)) continue;
                batch.quad(p, uv, col);
            }
        }
    }
    fillBackground(view.height);
    batch.flush();
}

void Renderer::drawText(const std::string& text, SDL_FRect box, int pixelSize,
                        const vl::Color& color, vl::TextAlign align, float lineSpacing, bool wrap,
                        bool bold, const SDL_Rect* clip) {
    if (text.empty() || pixelSize < 1 || color.a <= 0) return;
    const int wrapW = wrapWidth(box.w, wrap);
    const TextCache::Block& block = text_.get(text, pixelSize, wrapW, bold);
    if (block.lines.empty()) return;
    const float skip = block.lineSkip * (std::isfinite(lineSpacing) ? lineSpacing : 1.0f);
    const float total = skip * static_cast<float>(block.lines.size() - 1) + block.lines.back().h;
    // Rows top to bottom, columns left to right, in the enum's order.
    const int at = std::clamp(static_cast<int>(align), 0, 8);
    const int row = at / 3, col = at % 3;
    float y = row == 0 ? box.y : row == 1 ? box.y + (box.h - total) * 0.5f : box.y + box.h - total;
    const SDL_Color c = toSdl(color);
    const SDL_Rect cr = clip ? *clip : SDL_Rect{0, 0, lastSize_.x, lastSize_.y};
    int index = 0;
    for (const auto& line : block.lines) {
        if (line.drawn()) {
            const float x = col == 0   ? box.x
                            : col == 1 ? box.x + (box.w - line.w) * 0.5f
                                       : box.x + box.w - line.w;
            const SDL_FRect dst{std::round(x), std::round(y), static_cast<float>(line.w),
                                static_cast<float>(line.h)};
            // An unscaled copy, at whole pixels.
            const SDL_Rect at{static_cast<int>(dst.x), static_cast<int>(dst.y), line.w, line.h};
            Digest g(kTextCall);
            g.s(text).i(pixelSize).i(wrapW).i(bold).i(index);
            g.p(line.texture ? static_cast<const void*>(line.texture) : line.alpha);
            g.fr(dst).c(c).r(cr);
            if (note(g.value(), meet(at, cr))) {
            } else if (direct_ && line.alpha && soft::blendsText(target_->format)) {
                // Blended straight in, to the pixels SDL's blit gives; within the canvas's clip
                // and this pass's rectangle, as SDL's clip would have it.
                SDL_RenderFlush(renderer_);
                soft::blendText(direct_, passWhole_ ? cr : meet(cr, clip_), target_->format,
                                line.alpha, line.w, line.w, line.h, at.x, at.y, c);
            } else if (SDL_Texture* tex = text_.texture(line)) {
                SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
                SDL_SetTextureAlphaMod(tex, c.a);
                SDL_RenderCopyF(renderer_, tex, nullptr, &dst);
            }
        }
        y += skip;
        ++index;
    }
}

Renderer::ImagePlace Renderer::placeImage(const vl::Entity& e, const vl::Image& image,
                                          const vl::Rect& r, const vl::Rect* rasterAt,
                                          bool lookAhead) {
    ImagePlace at;
    at.col = image.color;
    if (auto* b = e.getComponent<vl::Button>()) at.col = mul(at.col, b->tint());
    at.fill = std::clamp(std::isfinite(image.fillAmount) ? image.fillAmount : 1.0f, 0.0f, 1.0f);
    at.dst = SDL_FRect{r.x, r.y, r.w, r.h};
    if (image.sprite.empty()) return at;
    SDL_FRect& dst = at.dst;
    if (image.preserveAspect) {
        const float a = svg_.aspect(image.sprite);
        if (dst.w / std::max(dst.h, 1e-3f) > a) {
            const float w = dst.h * a;
            dst.x += (dst.w - w) * 0.5f;
            dst.w = w;
        } else {
            const float h = dst.w / a;
            dst.y += (dst.h - h) * 0.5f;
            dst.h = h;
        }
    }
    // Drawn bigger than rasterised (`rasterAt`): the texture is stretched.
    const float tw = rasterAt ? rasterAt->w : dst.w, th = rasterAt ? rasterAt->h : dst.h;
    at.tex = lookAhead ? svg_.held(image.sprite, tw, th) : svg_.lookup(image.sprite, tw, th);
    at.exact = at.tex.valid() && dst.w > 0 && dst.h > 0 && at.tex.w == exactSize(dst.w) &&
               at.tex.h == exactSize(dst.h);
    if (at.exact) {
        // Whole pixels at the texture's size: an unscaled copy.
        dst = SDL_FRect{std::round(dst.x), std::round(dst.y), static_cast<float>(at.tex.w),
                        static_cast<float>(at.tex.h)};
    }
    return at;
}

SDL_Rect Renderer::fillBox(const SDL_FRect& dst, float fill) {
    const int x0 = static_cast<int>(std::lround(dst.x)), y0 = static_cast<int>(std::lround(dst.y));
    return {x0, y0, static_cast<int>(std::lround(dst.x + dst.w * fill)) - x0,
            static_cast<int>(std::lround(dst.y + dst.h)) - y0};
}

std::size_t Renderer::uiItem(const vl::Entity& e) const {
    const auto it = std::lower_bound(
        uiItems_.begin(), uiItems_.end(), &e,
        [](const std::pair<const vl::Entity*, std::size_t>& a, const vl::Entity* b) {
            return std::less<const vl::Entity*>{}(a.first, b);
        });
    return it != uiItems_.end() && it->first == &e ? it->second : kNoItem;
}

void Renderer::findUiCovers(vl::Engine& engine) {
    uiItems_.clear();
    auto* ui = engine.subsystem<vl::UI>();
    if (!ui || !direct_ || !skipHidden_) return;
    // Laid out for this screen, as drawUi will have it.
    const SDL_Point size = outputSize();
    const vec2 screen(static_cast<float>(size.x), static_cast<float>(size.y));
    if (ui->screenSize() != screen) {
        ui->setScreenSize(screen);
        ui->layout();
    }
    const vl::Rect area = ui->playArea();
    const bool framed = area.w < size.x || area.h < size.y;
    const SDL_Rect whole{0, 0, size.x, size.y};
    // Every image drawUi draws, in its order, is an item after the world's; those that copy
    // opaque pixels (unblended pieces, opaque fills) cover what is drawn before them.
    struct Ctx {
        Renderer* self;
        SDL_Rect whole;
        SDL_Point size;
        vl::Rect area;
        bool framed;
        std::size_t next;
    } ctx{this, whole, size, area, framed, items_.size()};
    ui->canvases(canvases_);
    for (vl::Canvas* canvas : canvases_) {
        ui->visit(*canvas, [d = &ctx](vl::Entity& e, const vl::Rect& r, const vl::Rect& clip) {
            Renderer& self = *d->self;
            const SDL_Rect cr{
                static_cast<int>(std::floor(clip.x)), static_cast<int>(std::floor(clip.y)),
                static_cast<int>(std::ceil(clip.w)), static_cast<int>(std::ceil(clip.h))};
            if (cr.w <= 0 || cr.h <= 0) return;
            const auto* img = e.getComponent<vl::Image>();
            if (!img || !img->enabled()) return;
            const std::size_t item = d->next++;
            self.uiItems_.emplace_back(&e, item);
            const vl::Rect& area = d->area;
            const bool fillsArea = d->framed && std::abs(r.x - area.x) < 0.5f &&
                                   std::abs(r.y - area.y) < 0.5f && std::abs(r.w - area.w) < 0.5f &&
                                   std::abs(r.h - area.h) < 0.5f;
            const vl::Rect at =
                fillsArea && img->sprite.empty()
                    ? vl::Rect{0, 0, static_cast<float>(d->size.x), static_cast<float>(d->size.y)}
                    : r;
            const ImagePlace p = self.placeImage(e, *img, at, nullptr, true);
            if (toSdl(p.col).a != 255) return;
            const std::size_t first = self.covers_.size();
            auto keep = [&](const SDL_Rect& box) {
                const SDL_Rect in = meet(meet(box, cr), d->whole);
                if (in.w > 0 && in.h > 0) self.covers_.push_back(in);
            };
            if (img->sprite.empty()) {
                if (p.fill > 0) keep(fillBox(p.dst, p.fill));
            } else if (p.exact && p.fill >= 1 && p.tex.pieces && p.tex.pixels) {
                const int x = static_cast<int>(p.dst.x), y = static_cast<int>(p.dst.y);
                for (const SpritePiece& piece : *p.tex.pieces)
                    if (piece.opaque)
                        keep({x + piece.rect.x, y + piece.rect.y, piece.rect.w, piece.rect.h});
            }
            if (self.covers_.size() == first) return;
            SDL_Rect box = self.covers_[first];
            for (std::size_t k = first + 1; k < self.covers_.size(); ++k)
                box = unite(box, self.covers_[k]);
            self.coverGroups_.push_back({box, item, first, self.covers_.size()});
        });
    }
    std::sort(uiItems_.begin(), uiItems_.end(),
              [](const std::pair<const vl::Entity*, std::size_t>& a,
                 const std::pair<const vl::Entity*, std::size_t>& b) {
                  return std::less<const vl::Entity*>{}(a.first, b.first);
              });
}

void Renderer::drawImage(Batch& batch, vl::Entity& e, const vl::Image& image, const vl::Rect& r,
                         const SDL_Rect& cr, const vl::Rect* rasterAt) {
    const ImagePlace at = placeImage(e, image, r, rasterAt, false);
    const vl::Color& col = at.col;
    const float fill = at.fill;
    SDL_FRect dst = at.dst;
    const SpriteTexture& tex = at.tex;
    const bool exact = at.exact;
    // Drawn within the canvas's clip and this pass's rectangle.
    const SDL_Rect within = passWhole_ ? cr : meet(cr, clip_);
    const bool plainCopy = exact && fill >= 1 && col.a > 0;
    if (plainCopy && tex.pieces) {
        // Copied piece by piece.
        const int x = static_cast<int>(dst.x), y = static_cast<int>(dst.y);
        const SDL_Color c = toSdl(col);
        Digest g(kPiecesCall);
        const std::size_t before = drawn_.size();
        const SDL_Rect box = meet({x, y, tex.w, tex.h}, cr);
        if (note(g.s(image.sprite).tex(tex).i(x).i(y).c(c).r(cr).value(), box)) {
            noteCoverCall(uiItem(e), before);
            return;
        }
        // Left out where opaque UI drawn later hides it.
        copyPieces(batch, tex, x, y, c, false, within, uiItem(e));
    } else if (image.sprite.empty() && direct_ && col.a > 0 && fill > 0) {
        // A plain colour (a panel's dimmer): filled straight into the target, except where
        // opaque UI drawn later (the panel's card) hides it.
        const SDL_Rect box = fillBox(dst, fill);
        const SDL_Color c = toSdl(col);
        Digest g(kFillCall);
        const std::size_t before = drawn_.size();
        if (note(g.r(box).c(c).r(cr).value(), meet(box, cr))) {
            noteCoverCall(uiItem(e), before);
            return;
        }
        syncForDirect(batch);
        const std::size_t item = uiItem(e);
        if (item == kNoItem || coverGroups_.empty() || coverGroups_.back().item <= item) {
            soft::fillRect(direct_, within, box, target_->format, c, soft::Mode::Blend);
            return;
        }
        uncovered(meet(box, within), item + 1, open_);
        for (const SDL_Rect& part : open_)
            soft::fillRect(direct_, part, box, target_->format, c, soft::Mode::Blend);
    } else if (col.a > 0 && fill > 0 && dst.w > 0 && dst.h > 0 &&
               (tex.valid() || image.sprite.empty())) {
        SDL_Texture* sdlTex = image.sprite.empty() ? nullptr : svg_.texture(tex);
        if (!image.sprite.empty() && !sdlTex) return;  // reported by the cache
        // Scaled or partly filled: through SDL, with a texture made for it if need be.
        const float w = dst.w * fill;
        const SDL_FPoint p[4] = {
            {dst.x, dst.y}, {dst.x + w, dst.y}, {dst.x + w, dst.y + dst.h}, {dst.x, dst.y + dst.h}};
        const SDL_FPoint uv[4] = {{0, 0}, {fill, 0}, {fill, 1}, {0, 1}};
        const SDL_Color c = toSdl(col);
        const SDL_BlendMode mode =
            exact && tex.opaque && c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
        Digest g(kQuadCall);
        g.s(image.sprite).tex(tex).pts(p, 4).pts(uv, 4).c(c).i(mode).r(cr);
        if (note(g.value(), meet(boxAround(p, 4), cr), sdlTex == nullptr)) return;
        batch.use(sdlTex, mode);
        batch.quad(p, uv, c);
        batch.flush();
    }
}

void Renderer::recordUi(vl::Engine& engine) {
    uiCalls_.clear();
    auto* ui = engine.subsystem<vl::UI>();
    if (!ui) return;
    const SDL_Point size = outputSize();
    const vec2 screen(static_cast<float>(size.x), static_cast<float>(size.y));
    if (ui->screenSize() != screen) {
        ui->setScreenSize(screen);
        ui->layout();
    }
    ui->canvases(canvases_);
    // The visitor captures one pointer, so std::function keeps it without
    // a heap allocation each frame.
    for (vl::Canvas* canvas : canvases_)
        ui->visit(*canvas, [self = this](vl::Entity& e, const vl::Rect& r, const vl::Rect& clip) {
            const SDL_Rect cr{
                static_cast<int>(std::floor(clip.x)), static_cast<int>(std::floor(clip.y)),
                static_cast<int>(std::ceil(clip.w)), static_cast<int>(std::ceil(clip.h))};
            if (cr.w > 0 && cr.h > 0) self->uiCalls_.push_back({&e, {r.x, r.y, r.w, r.h}, cr, cr});
        });
}

void Renderer::drawUi(vl::Engine& engine, const std::uint32_t* list, std::size_t n) {
    auto* ui = engine.subsystem<vl::UI>();
    if (!ui) return;
    const SDL_Point size = outputSize();
    Batch batch{renderer_, verts_, indices_};
    const vl::Rect area = ui->playArea();
    const bool framed = area.w < size.x || area.h < size.y;
    const vl::Texts* texts = engine.subsystem<vl::Texts>();
    for (std::size_t k = 0; k < n; ++k) {
        UiCall& call = uiCalls_[list ? list[k] : k];
        if (!drawing_) {
            // Noted first: its box is what its calls may touch.
            uiCall_ = list ? list[k] : k;
            call.box = SDL_Rect{0, 0, 0, 0};
        }
        vl::Entity& e = *call.e;
        const vl::Rect r{call.r.x, call.r.y, call.r.w, call.r.h};
        const SDL_Rect& cr = call.cr;
        // Everything it draws is within its clip and its box.
        if (!noting_ && !passWhole_ && !overlaps(call.box, clip_)) continue;
        clipTo(cr);
        if (auto* img = e.getComponent<vl::Image>(); img && img->enabled()) {
            const bool fillsArea = framed && std::abs(r.x - area.x) < 0.5f &&
                                   std::abs(r.y - area.y) < 0.5f && std::abs(r.w - area.w) < 0.5f &&
                                   std::abs(r.h - area.h) < 0.5f;
            if (fillsArea && img->sprite.empty()) {
                // A dimmer or a plain backdrop covers the frame around the area too.
                drawImage(batch, e, *img,
                          vl::Rect{0, 0, static_cast<float>(size.x), static_cast<float>(size.y)},
                          cr);
            } else {
                if (fillsArea) {
                    // A backdrop also frames the area: scaled up about its centre to cover the
                    // screen.
                    const float k = std::max(size.x / area.w, size.y / area.h);
                    const vl::Rect cover{area.x + area.w * 0.5f * (1 - k),
                                         area.y + area.h * 0.5f * (1 - k), area.w * k, area.h * k};
                    // Rasterised at the area's size: the frame is dimmed, so a stretched
                    // copy serves and costs no texture of its own.
                    drawImage(batch, e, *img, cover, cr, &r);
                }
                drawImage(batch, e, *img, r, cr);
            }
        }
        if (auto* t = e.getComponent<vl::Text>(); t && t->enabled()) {
            const float px = t->fontSize * ui->pixelScale(e).y;
            drawText(texts ? texts->display(*t) : t->text, SDL_FRect{r.x, r.y, r.w, r.h},
                     static_cast<int>(std::lround(px)), t->color, t->alignment, t->lineSpacing,
                     t->wrap, t->bold, &cr);
        }
    }
    uiCall_ = kNoItem;
    clipTo({0, 0, size.x, size.y});
    drawFocus(engine);
    if (framed) dimFrame(area);
}

void Renderer::clipTo(const SDL_Rect& cr) {
    if (!drawing_) return;
    const SDL_Rect r = passWhole_ ? cr : meet(cr, clip_);
    const bool whole = r.x <= 0 && r.y <= 0 && r.x + r.w >= lastSize_.x && r.y + r.h >= lastSize_.y;
    SDL_RenderSetClipRect(renderer_, whole ? nullptr : &r);
}

SDL_Texture* Renderer::focusRing(int w, int h, float scale, int& pad) {
    for (const Ring& r : rings_)
        if (r.w == w && r.h == h && r.scale == scale) {
            pad = r.pad;
            return r.texture;
        }
    // The line runs `gap` outside the button's edge, round-ended as the
    // buttons are (pills and discs: a corner radius of half the shorter
    // side); the glow fades out beyond it.
    const float gap = 12 * scale, half = 4 * scale, glow = 12 * scale;
    pad = static_cast<int>(std::ceil(gap + half + 3 * glow));
    const int tw = w + 2 * pad, th = h + 2 * pad;
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, tw, th, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surf) return nullptr;
    const float hx = w * 0.5f + gap, hy = h * 0.5f + gap;  // the line's half extents
    const float radius = std::min(hx, hy);
    for (int y = 0; y < th; ++y) {
        auto* row = reinterpret_cast<Uint8*>(surf->pixels) + y * surf->pitch;
        for (int x = 0; x < tw; ++x) {
            // Signed distance from the line's rounded rectangle.
            const float px = std::abs(x + 0.5f - tw * 0.5f) - (hx - radius);
            const float py = std::abs(y + 0.5f - th * 0.5f) - (hy - radius);
            const float out = std::hypot(std::max(px, 0.0f), std::max(py, 0.0f));
            const float d = out + std::min(std::max(px, py), 0.0f) - radius;
            const float line = std::clamp(half + 0.5f - std::abs(d), 0.0f, 1.0f);
            const float halo = d > 0 ? 0.45f * std::exp(-d / glow) : 0.0f;
            const float a = std::max(line, halo);
            // Warm white on the line, amber in the glow.
            const float k = a > 0 ? line / a : 0;
            Uint8* p = row + x * 4;
            p[0] = 255;
            p[1] = static_cast<Uint8>(206 + (236 - 206) * k);
            p[2] = static_cast<Uint8>(120 + (170 - 120) * k);
            p[3] = static_cast<Uint8>(std::lround(a * 255));
        }
    }
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, surf);
    SDL_FreeSurface(surf);
    if (!tex) return nullptr;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    if (rings_.size() >= 6) {
        SDL_DestroyTexture(rings_.front().texture);
        rings_.erase(rings_.begin());
    }
    rings_.push_back(Ring{w, h, pad, scale, tex});
    return tex;
}

void Renderer::drawFocus(vl::Engine& engine) {
    const auto* focus = engine.subsystem<vl::Focus>();
    const auto* ui = engine.subsystem<vl::UI>();
    vl::Entity* e = focus && ui && !engine.held() ? focus->focused() : nullptr;
    if (!e) return;
    const vl::Rect r = ui->rectOf(*e);
    const float s = ui->pixelScale(*e).y;
    if (r.w < 1 || r.h < 1 || !(s > 0) || r.w > 8192 || r.h > 8192) return;
    const int w = static_cast<int>(std::lround(r.w)), h = static_cast<int>(std::lround(r.h));
    // Quantised, so a button popping in scale does not make a texture a frame.
    const float scale = std::round(s * 20.0f) / 20.0f;
    int pad = 0;
    SDL_Texture* tex = focusRing(w, h, std::max(scale, 0.05f), pad);
    if (!tex) return;
    const float pulse =
        0.8f + 0.2f * std::sin(static_cast<float>(engine.time.unscaledTime()) * 5.0f);
    const auto alpha = static_cast<Uint8>(std::lround(255 * pulse));
    const SDL_Rect dst{static_cast<int>(std::lround(r.x)) - pad,
                       static_cast<int>(std::lround(r.y)) - pad, w + 2 * pad, h + 2 * pad};
    Digest g(kRingCall);
    if (note(g.p(tex).r(dst).i(alpha).f(scale).value(), dst)) return;
    SDL_SetTextureAlphaMod(tex, alpha);
    SDL_RenderCopy(renderer_, tex, nullptr, &dst);
}

void Renderer::dimFrame(const vl::Rect& area) {
    const SDL_Point size = outputSize();
    const int x0 = static_cast<int>(area.x), y0 = static_cast<int>(area.y);
    const int x1 = static_cast<int>(area.x + area.w), y1 = static_cast<int>(area.y + area.h);
    const SDL_Rect bands[4] = {{0, 0, x0, size.y},
                               {x1, 0, size.x - x1, size.y},
                               {x0, 0, x1 - x0, y0},
                               {x0, y1, x1 - x0, size.y - y1}};
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, 4, 2, 10, 150);
    for (const SDL_Rect& b : bands) {
        Digest g(kDimCall);
        if (b.w > 0 && b.h > 0 && !note(g.r(b).value(), b)) SDL_RenderFillRect(renderer_, &b);
    }
}

void Renderer::drawOverlay(vl::Engine& engine, const View& view, const Overlay& overlay) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    const SDL_Point size = outputSize();
    const float dpi = std::max(1.0f, size.x / 540.0f);
    const int nameSize = static_cast<int>(12 * dpi);
    engine.forEachEntity([&](vl::Entity& e) {
        if (!e.activeInHierarchy()) return;
        bool shown = false;
        const glm::mat4 m = e.localToWorld();
        auto toScreen = [&](vec2 local) {
            return pt(view.toScreen(vec3(m * vl::vec4(local, 0, 1))));
        };
        for (const auto& cp : e.components()) {
            auto* col = dynamic_cast<vl::Collider*>(cp.get());
            if (!col || col->destroyed()) continue;
            shown = true;
            std::vector<SDL_FPoint> pts;
            if (auto* b = dynamic_cast<vl::BoxCollider2D*>(col)) {
                const vec2 h = b->size * 0.5f, o = b->offset;
                for (vec2 c : {vec2(-h.x, -h.y), vec2(h.x, -h.y), vec2(h.x, h.y), vec2(-h.x, h.y),
                               vec2(-h.x, -h.y)})
                    pts.push_back(toScreen(o + c));
            } else if (auto* c = dynamic_cast<vl::CircleCollider2D*>(col)) {
                for (int i = 0; i <= 24; ++i) {
                    const float a = static_cast<float>(i) / 24 * 6.2831853f;
                    pts.push_back(toScreen(c->offset + c->radius * vec2(std::cos(a), std::sin(a))));
                }
            } else if (auto* p = dynamic_cast<vl::PolygonCollider2D*>(col)) {
                for (const vec2& q : p->points) pts.push_back(toScreen(p->offset + q));
                if (!p->points.empty()) pts.push_back(toScreen(p->offset + p->points.front()));
            } else if (auto* ed = dynamic_cast<vl::EdgeCollider2D*>(col)) {
                for (const vec2& q : ed->points) pts.push_back(toScreen(ed->offset + q));
            }
            if (!col->enabled())
                SDL_SetRenderDrawColor(renderer_, 140, 140, 140, 200);
            else if (col->isTrigger)
                SDL_SetRenderDrawColor(renderer_, 255, 210, 40, 230);
            else
                SDL_SetRenderDrawColor(renderer_, 60, 255, 90, 230);
            if (pts.size() >= 2)
                SDL_RenderDrawLinesF(renderer_, pts.data(), static_cast<int>(pts.size()));
        }
        if (!shown && !e.getComponent<vl::SpriteRenderer>()) return;
        const vec2 at = view.toScreen(e.position());
        drawText(
            e.name(),
            SDL_FRect{at.x - 150, at.y - nameSize * 0.5f, 300, static_cast<float>(nameSize * 2)},
            nameSize, vl::Color{1, 1, 1, 0.85f}, vl::TextAlign::UpperCenter, 1, false, false);
    });
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.1f ms  frame %lld  t %.2f s", overlay.frameMs,
                  static_cast<long long>(engine.time.frameCount()), engine.time.time());
    const int fs = static_cast<int>(14 * dpi);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 160);
    const SDL_FRect bgRect{0, 0, static_cast<float>(size.x), fs * 1.6f};
    SDL_RenderFillRectF(renderer_, &bgRect);
    drawText(buf, SDL_FRect{6, 0, static_cast<float>(size.x), fs * 1.6f}, fs,
             vl::Color{0.6f, 1, 0.6f, 1}, vl::TextAlign::MiddleLeft, 1, false, false);
}

}  // namespace vlapp
