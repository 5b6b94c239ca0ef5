#pragma once
// Draws a frame of the engine's state with an SDL2 renderer (accelerated in
// a window where available, the software renderer offscreen or where the
// only OpenGL is a CPU rasteriser):
//   1. the camera's background, only where the leading opaque sprites (a
//      level's backdrop) leave the screen uncovered;
//   2. the world, through the main Camera (a fixed world width, as much
//      height as the aspect gives, centred on the camera entity): sprites,
//      particle systems and lines, sorted by sorting layer, then order, then
//      hierarchy order. Sprites are textured quads through
//      SDL_RenderGeometry with the entity's full transform (pivot, rotation,
//      negative scales and flipX/flipY flip), tinted and faded by vertex
//      colour; runs of quads that share a texture and blend mode go out in
//      one call; each particle system and each line is one call. An
//      unrotated sprite is snapped to whole pixels at its texture's size
//      and copied piece by piece (SpritePiece: opaque middles unblended,
//      transparent margins left out), and one wholly off screen is skipped;
//   3. the UI canvases in order, each entity in the UI's draw order, clipped,
//      and the keyboard / gamepad focus ring over them;
//   4. the debug overlay (colliders, triggers, names, frame time).
// Given the software renderer's surface, sprites, soft-dot particles and
// plain-colour panels are drawn straight into it (soft_blit.hpp) rather
// than through SDL's generic blender and triangle filler; text, lines and
// particles with a sprite of their own still go through SDL. Drawing
// straight into it, no pixel is written where opaque art drawn later in the
// frame covers it: the background fill, every sprite piece, every sampled
// sprite and the UI's plain colours leave out what later opaque pieces
// (copied unblended, the UI's too: a panel's card hides the level and the
// panel's dimmer under it) hide, so the frame comes out the same with fewer
// pixels touched.
//
// A target that keeps its pixels between frames (a software renderer's
// surface) is not drawn whole each frame: every drawing call of a frame is
// noted as a digest of what it draws with and the screen box it may touch,
// and while the target, its size, the scale and the background stay as
// they were (and the camera moves less than half a pixel), only the boxes
// of calls that came, went, changed or moved in the order are drawn again,
// every call that meets them clipped to them; past a share of the screen,
// or where SDL would scale a picture clipped, the frame is drawn whole. A
// camera moving by more still keeps what an opaque UI cover (a panel's
// card) hides, while that cover and what is drawn over it stay as they were.
// Either way it comes out byte for byte as drawn whole. Drawn straight in,
// the frame (or each rectangle drawn again) goes down the screen a strip of
// rows at a time, everything that meets a strip drawn clipped to it, so the
// rows the backdrop was just copied into are still in the cache as the art,
// particles and UI over them are blended in.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/soft_blit.hpp"
#include "app/svg_cache.hpp"
#include "app/text_cache.hpp"
#include "platform/color.hpp"
#include "platform/engine.hpp"

namespace vl {
class Canvas;
class ParticleSystem;
class Image;
class SpriteRenderer;
struct Rect;
enum class TextAlign;
}  // namespace vl

namespace vlapp {

// Copies an opaque piece of `tex` (its pixels `src`) unblended into `dst`
// within `clip`, the texture's box at (x, y), turned over within that box
// as copyPieces turns it: the piece's parts of one colour filled, the rest
// copied (no parts: copied whole). Tinted by `tint`.
void copyOpaquePiece(const soft::Pixels& dst, const SDL_Rect& clip, const soft::Pixels& src,
                     const SpriteTexture& tex, const SpritePiece& piece, int x, int y, bool mirrorX,
                     bool mirrorY, soft::Tint tint);

// World to screen pixels for a camera.
struct View {
    vl::vec2 center{0, 0};
    float pixelsPerUnit = 60;
    int width = 540, height = 960;
    vl::Color background{0.05f, 0.04f, 0.08f, 1};
    vl::vec2 toScreen(vl::vec3 p) const {
        return {(p.x - center.x) * pixelsPerUnit + width * 0.5f,
                height * 0.5f - (p.y - center.y) * pixelsPerUnit};
    }
};
View cameraView(const vl::Engine& engine, int width, int height);

SDL_Color toSdl(const vl::Color& c);

class Renderer {
public:
    // `softwareTarget`: the surface a software renderer draws into; sprites
    // are then drawn straight into it (soft_blit.hpp), faster than SDL's
    // software blending and rotation. Leave it null for a GPU renderer.
    Renderer(SDL_Renderer* renderer, vl::Engine& engine, SDL_Surface* softwareTarget = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    struct Overlay {
        bool on = false;
        double frameMs = 0;
    };
    // Draws the frame (does not present).
    void draw(vl::Engine& engine, const Overlay& overlay);
    void draw(vl::Engine& engine) { draw(engine, Overlay{}); }
    // Drawing straight into the target, pixels that opaque art drawn later
    // covers are left out (on by default); off, everything is drawn (tests
    // compare the two).
    void skipHidden(bool on) { skipHidden_ = on; }
    // A scene's art rasterised as it comes up (on by default); off, each
    // picture is rasterised when first drawn (tests compare the two).
    void prepareArt(bool on) { prepareArt_ = on; }
    // Drawing straight into the target, only what changed since the last
    // frame is drawn again (on by default); off, every frame is drawn whole.
    void reuseLastFrame(bool on) {
        reuse_ = on;
        if (!on) lastValid_ = false;
    }
    // The target's pixels were written by someone else since the last
    // frame: the next one is drawn whole.
    void forgetLastFrame() { lastValid_ = false; }
    // How the last frame was drawn: whole, or in `rects` rectangles of
    // `pixels` pixels in all (nothing at all when nothing changed).
    struct FrameDrawn {
        bool whole = true;
        int rects = 0;
        long long pixels = 0;
        int passes = 0;  // clipped passes drawn (strips, or their pieces of the rectangles)
    };
    const FrameDrawn& lastFrame() const { return frameDrawn_; }
    // Drawing straight into the target, the frame (or a rectangle to draw
    // again) is drawn as strips of about `rows` rows from the top down, each
    // drawn whole before the next, so the rows a strip's backdrop was copied
    // into are still in the cache as the art and the UI over it are drawn;
    // 0: in one pass (tests compare the two). A strip is never cut through
    // a call SDL scales (clipped, it could sample other pixels): such a
    // strip grows past it.
    void drawInBands(int rows) { bandRows_ = std::max(0, rows); }
    static constexpr int kBandRows = 64;
    // Frames of this many soft dots or more are drawn in one pass, not in strips.
    static constexpr std::size_t kDotsInStrips = 1024;
    // The software renderer's surface may change (a window resized).
    void setSoftwareTarget(SDL_Surface* target) { target_ = target; }
    // Output size in pixels.
    SDL_Point outputSize() const;
    SDL_Renderer* sdl() const { return renderer_; }
    SvgCache& sprites() { return svg_; }
    TextCache& texts() { return text_; }

private:
    struct Batch;
    enum class DrawKind : std::uint8_t { Sprite, Particles, Line };
    struct DrawItem {
        int layer, order;
        std::size_t seq;
        vl::Component* c;
        DrawKind kind;
    };
    // A sprite's quad on screen, ready to draw.
    struct SpriteDraw {
        SDL_FPoint p[4];
        SDL_FPoint uv[4];
        SDL_Color col;
        SpriteTexture tex;
        bool additive = false;
        bool plain = false;  // an unscaled, unrotated, unflipped copy at whole pixels
        // Otherwise plain but turned over (flipped, mirrored by a negative scale, or turned
        // half round): copied with its columns (mirrorX) and / or rows (mirrorY) reversed.
        bool mirrored = false, mirrorX = false, mirrorY = false;
        bool shown = false;
    };
    // Opaque rectangles of the world's draw list that hide what is drawn
    // before them, grouped by the item drawing them (in draw order).
    struct CoverGroup {
        SDL_Rect box;  // around the group's rectangles
        std::size_t item, first, last;
    };
    static constexpr std::size_t kNoItem = static_cast<std::size_t>(-1);
    // A soft round dot of n x n pixels (premultiplied white), and the run of
    // each row that is not clear; its alpha alone as a mask (additive dots).
    struct Dot {
        std::vector<Uint32> px;
        std::vector<soft::Span> rows;
        std::vector<Uint8> alpha;
        std::vector<Sint16> scales;  // of alpha (soft::maskScales)
        std::vector<soft::MaskBlock> blocks;
        soft::MaskBlock bounds;  // of the blocks
        int n = 0, pitch = 0;
        soft::Mask mask() const {
            return {alpha.data(),
                    rows.data(),
                    pitch,
                    n,
                    n,
                    blocks.data(),
                    static_cast<int>(blocks.size()),
                    scales.data(),
                    bounds};
        }
    };
    static constexpr int kMaxDot = 256;
    // A dot of n x n pixels at (x, y); n = 0: one larger than kMaxDot,
    // sampled from the largest over the square of half side h about (cx, cy).
    struct DotDraw {
        int x, y, n;
        soft::Tint tint;
        float cx = 0, cy = 0, h = 0;
    };
    static constexpr int kDotBand = 64;  // rows of the screen drawn at a time
    // The art of a scene just come up rasterised at the sizes it will be
    // drawn at: its sprites (inactive ones too) and those of every template
    // its components (and those templates' own) may instantiate, so drawing
    // it never waits for the rasteriser.
    void prepareScene(vl::Engine& engine, const View& view);
    bool prepareSprite(const vl::SpriteRenderer& s, const View& view, SpriteDraw& d);
    // `item`: the sprite's place in the world's draw list (kNoItem outside it).
    void drawSprite(Batch& batch, const SpriteDraw& d, SDL_Point screen, std::size_t item);
    // Turned over (mirrorX, mirrorY: drawing straight in only), each piece lands where it
    // shows with the picture turned over within the texture's box at (x, y).
    bool copyPieces(Batch& batch, const SpriteTexture& tex, int x, int y, SDL_Color col,
                    bool additive, const SDL_Rect& clip, std::size_t item = kNoItem,
                    bool mirrorX = false, bool mirrorY = false);
    // Finds the opaque rectangles of the first `lead` sprites (wholly
    // opaque copies) and, drawing straight into the target, of every later
    // sprite's opaque pieces copied unblended.
    void findCovers(std::size_t lead, SDL_Point screen);
    // The parts of `r` not hidden by covers of items `from` and on, as
    // rectangles that never overlap, into `out`.
    void uncovered(const SDL_Rect& r, std::size_t from, std::vector<SDL_Rect>& out);
    // The dots of a particle system without a sprite, drawn straight in, into dotStore_.
    void collectDots(const vl::ParticleSystem& ps, const View& view);
    // The collected dots of the non-additive particle system that is item
    // `item` of the draw list, drawn straight in (additive ones go with
    // drawAddedRun).
    void drawDots(Batch& batch, std::size_t item);
    const Dot& dot(int n);
    // A plain additive copy drawn straight in: such copies may be drawn in any order.
    bool addsStraightIn(const SpriteDraw& d) const;
    // From item i on, the run of additive copies and additive soft-dot
    // systems drawn straight in, into addRun_ and dotSystems_; i moves to its
    // last item. False, i unchanged, when item i starts none (or only a lone copy).
    bool gatherAdded(const std::vector<DrawItem>& items, std::size_t& i);
    // Outside this pass's rectangle item i draws nothing.
    bool itemSkipped(std::size_t i) const;
    // The strips of the screen the frame is drawn in (stripTop_), and what
    // meets each: the world's items, the cover groups and the UI's calls.
    void findStrips(const View& view, bool banded);
    // Draws that run, and clears it.
    void drawAddedRun(Batch& batch, const View& view);
    // Fills the background drawing straight in left open by clearUncovered, down to row `bottom`.
    void fillBackground(int bottom);
    // Ends SDL's queued drawing before pixels are written directly.
    void syncForDirect(Batch& batch);
    void clearUncovered(const View& view);
    // The world's draw list, prepared, its covers found and (noting the
    // frame) each item noted.
    void prepareWorld(vl::Engine& engine, const View& view);
    // Each item's box on screen (itemBoxes_), its dots collected and, when
    // noting, what it draws with.
    void noteWorld(const View& view);
    // The world's items that meet clip_, of the `n` in `list` (null: all of them, in order).
    void drawWorld(const View& view, const std::uint32_t* list, std::size_t n);
    // The UI's calls of this frame as its canvases are visited (uiCalls_), laid out first.
    void recordUi(vl::Engine& engine);
    // The recorded calls of the `n` in `list` (null: all) that meet clip_, then
    // the focus ring and the dimmed frame.
    void drawUi(vl::Engine& engine, const std::uint32_t* list, std::size_t n);
    // Digests of what a drawing call draws with, and their boxes on screen.
    struct Drawn {
        std::uint64_t digest;
        SDL_Rect box;
        bool clipsExactly;  // clipped, it draws exactly the pixels it draws unclipped
    };
    // Notes a call of the frame (when noting) that draws with `digest`
    // within `box`; true when it is not to be drawn now (noting only, or
    // outside this pass's clip).
    bool note(std::uint64_t digest, const SDL_Rect& box, bool clipsExactly = true);
    // From the calls of this frame and the last, the rectangles to draw
    // again (damage_); false when the frame is better drawn whole. What an
    // opaque UI cover kept from the last frame hides is left out of them
    // where no call after it (in either frame) came, went or changed there:
    // such pixels are the cover's and what is drawn over it, as last frame.
    bool findDamage(const View& view);
    // Notes (noting) that drawn_'s last call draws the UI cover group of `item`.
    void noteCoverCall(std::size_t item, std::size_t callsBefore);
    void drawImage(Batch& batch, vl::Entity& e, const vl::Image& image, const vl::Rect& r,
                   const SDL_Rect& cr, const vl::Rect* rasterAt = nullptr);
    // Where and how drawImage draws an image in `r`: its colour (a button's tint too), how much
    // of it is filled, its rectangle and texture, and whether that lands unscaled at whole
    // pixels. Looking ahead, only a texture held at its exact size is taken (none is made).
    struct ImagePlace {
        vl::Color col;
        float fill = 1;
        SDL_FRect dst{};
        SpriteTexture tex;
        bool exact = false;
    };
    ImagePlace placeImage(const vl::Entity& e, const vl::Image& image, const vl::Rect& r,
                          const vl::Rect* rasterAt, bool lookAhead);
    // The pixels a plain colour fills, `fill` of the way across `dst`.
    static SDL_Rect fillBox(const SDL_FRect& dst, float fill);
    // Drawing straight into the target, every image drawUi draws is an item after the world's
    // (uiItems_, in its order); the opaque pixels of those that copy them (unblended pieces,
    // opaque fills) are covers, so the world and the UI under them (a panel's card over the
    // level and its dimmer) are left out there.
    void findUiCovers(vl::Engine& engine);
    // The item of the image on `e` (kNoItem: none this frame).
    std::size_t uiItem(const vl::Entity& e) const;
    // Dims the screen around the play area.
    void dimFrame(const vl::Rect& area);
    // The keyboard / gamepad focus (platform/ui_focus.hpp): a softly
    // pulsing ring around the focused button, over the canvases.
    void drawFocus(vl::Engine& engine);
    // The ring's picture for a button of w x h pixels at `scale` pixels per
    // reference pixel, drawn once per size (anti-aliased, with its glow) and
    // kept; `pad` is how far it reaches beyond the button on each side.
    SDL_Texture* focusRing(int w, int h, float scale, int& pad);
    void drawOverlay(vl::Engine& engine, const View& view, const Overlay& overlay);
    // `clip`: the canvas's clip of it (none: the screen).
    void drawText(const std::string& text, SDL_FRect box, int pixelSize, const vl::Color& color,
                  vl::TextAlign align, float lineSpacing, bool wrap, bool bold,
                  const SDL_Rect* clip = nullptr);
    // The wrap width drawText lays text out at in a box `w` pixels wide.
    static int wrapWidth(float w, bool wrap) {
        return wrap ? std::max(1, static_cast<int>(std::floor(w))) : 0;
    }
    // The SDL clip of a canvas's clip `cr` within this pass's rectangle.
    void clipTo(const SDL_Rect& cr);
    SDL_Texture* dotTexture();

    SDL_Renderer* renderer_;
    SDL_Surface* target_ = nullptr;
    // What the target's pixels were last drawn from.
    struct Drew {
        View view;
        const SDL_Surface* target = nullptr;
        const void* pixels = nullptr;
        int pitch = 0;
        Uint32 format = 0;
        std::size_t scene = 0;
    };
    Drew last_;
    bool lastValid_ = false;
    bool reuse_ = true;
    bool noting_ = false;        // digests of the calls being noted
    bool findingUncut_ = false;  // rows of calls that clip inexactly being gathered (uncut_)
    bool drawing_ = true;        // the calls drawn (not only noted)
    SDL_Rect clip_{0, 0, 0, 0};  // the pass's rectangle
    bool passWhole_ = true;      // the pass draws the whole screen
    FrameDrawn frameDrawn_;
    std::vector<Drawn> drawn_, lastDrawn_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> byDigest_, lastByDigest_;
    std::vector<std::uint32_t> matched_, spareMatched_;  // calls matched across the two frames
    std::vector<std::uint8_t> kept_;  // this frame's calls matched in order, in the same box
    // This frame's calls that draw a UI cover group: the call and the group (coverGroups_).
    std::vector<std::pair<std::uint32_t, std::size_t>> coverCalls_;
    // A box to draw again, for a call of this frame (`now`) or the last at `index` in its order.
    struct Mark {
        SDL_Rect box;
        std::uint32_t index;
        bool now;
    };
    std::vector<Mark> marks_;
    // A cover kept from the last frame: its group, and its call in this frame and the last.
    struct KeptCover {
        std::size_t group;
        std::uint32_t now, last;
    };
    std::vector<KeptCover> keptCovers_;
    std::vector<SDL_Rect> trimmed_;       // scratch of findDamage
    std::vector<std::size_t> openRects_;  // damage_ reaching the row above
    std::vector<std::uint8_t> tiles_;
    std::vector<SDL_Rect> damage_;
    int bandRows_ = kBandRows;
    // Row spans a strip may not be cut in (a call that clips inexactly), merged.
    std::vector<std::pair<int, int>> uncut_;
    // The strips' top rows, and the screen's height last; by strip, from
    // each `...Starts_[s]` to `[s + 1]`: the world's items, the cover
    // groups and the UI calls meeting it (indices, in order).
    std::vector<int> stripTop_;
    std::vector<std::uint32_t> stripItems_, stripItemStarts_;
    std::vector<std::uint32_t> stripGroups_, stripGroupStarts_;
    std::vector<std::uint32_t> stripUi_, stripUiStarts_;
    // The cover groups of this pass (null: all of them).
    const std::uint32_t* passGroups_ = nullptr;
    std::size_t passGroupCount_ = 0;
    // A UI entity to draw, as the canvas visit gave it, its clip in pixels,
    // and the box its drawing calls may touch (noted before the passes; its clip otherwise).
    struct UiCall {
        vl::Entity* e;
        SDL_FRect r;
        SDL_Rect cr, box;
    };
    std::vector<UiCall> uiCalls_;
    std::size_t uiCall_ = kNoItem;     // the UI call being noted
    std::vector<SDL_Rect> itemBoxes_;  // the world's items' boxes on screen (empty: nothing drawn)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> itemDots_;  // their dots in dotStore_
    std::vector<DotDraw> dotStore_;
    soft::Pixels direct_;  // this frame's target pixels when drawing directly
    bool skipHidden_ = true;
    bool prepareArt_ = true;
    SvgCache svg_;
    TextCache text_;
    SDL_Texture* dot_ = nullptr;
    struct Ring {
        int w, h, pad;
        float scale;
        SDL_Texture* texture;
    };
    std::vector<Ring> rings_;  // the few sizes of focused buttons seen lately
    SDL_Point lastSize_{0, 0};
    // The scene whose art is prepared (its place in the scene history, plus one; 0: none).
    std::size_t preparedScene_ = 0;
    int sizeHeld_ = 0;  // frames drawn at lastSize_ since it changed
    std::vector<SvgCache::Wanted> wanted_;
    std::vector<SDL_Vertex> verts_;
    std::vector<int> indices_;
    std::vector<DrawItem> items_;    // the world's draw list, kept between frames
    std::vector<SpriteDraw> draws_;  // the draw list's sprites, prepared (by item)
    std::vector<SDL_Rect> covers_;
    std::vector<CoverGroup> coverGroups_;
    std::vector<std::pair<const vl::Entity*, std::size_t>> uiItems_;  // by entity
    // Scratch of uncovered() and its callers, kept between frames.
    std::vector<SDL_Rect> hidden_, open_, pieceOpen_;
    std::vector<int> cuts_;
    std::vector<std::pair<int, int>> spans_;
    std::vector<Dot> dots_;                // by size
    std::vector<std::size_t> dotSystems_;  // items
    std::vector<std::size_t> addRun_;      // items of a run of additive copies
    std::vector<DotDraw> dotDraws_;
    std::vector<std::size_t> bandStarts_, bandFill_;
    std::vector<std::uint32_t> sizeStarts_;  // dotDraws_ by size
    std::vector<soft::MaskAt> bandDots_;     // by band and size
    std::vector<std::uint16_t> bandSizes_;   // theirs
    std::vector<int> bandBottom_;            // the lowest row a band's dots reach
    std::vector<DotDraw> bigDots_;           // additive dots too large for the cache of sizes (n 0)
    // An additive copy in one band it crosses.
    struct AddedCopy {
        std::size_t item, band;
        int x, y;
        soft::Tint tint;
    };
    std::vector<AddedCopy> addedCopies_;
    // The background drawing straight in: its colour, the gaps it fills, and
    // the rows filled so far this frame.
    SDL_Color background_{0, 0, 0, 255};
    std::vector<SDL_Rect> backgroundGaps_;
    int filledTo_ = 0;
    std::vector<vl::Canvas*> canvases_;
};

}  // namespace vlapp
