#pragma once
// Sprites: assets/art/<name>.svg rasterised by SDL2_image at the pixel size
// they are drawn at. SDL_image cannot scale an SVG while loading it, so the
// root <svg> element's width and height are rewritten to the target size
// (a viewBox from the original size is added when the file has none) before
// it is loaded.
//
// A sprite drawn at a size it has not settled on yet (a tween growing it)
// gets a texture from a size bucket (buckets step by about 12 %), so it is
// not re-rasterised every frame. Art a scene is known to draw can be
// rasterised ahead at its exact size (prepare), so drawing it never waits
// for the rasteriser; such textures stay until the next scene lets them go.
// Once the same exact size has been asked
// for on kSettleFrames frames in a row it is rasterised at exactly that
// size, so drawing it is a plain copy rather than a scaled one.
//
// A sprite already held at some size is not rasterised again in the frame
// when the new size is large (over kInlinePixels): the picture is
// rasterised on a worker thread and the held size nearest to it is drawn,
// scaled, meanwhile. It is ready kAsyncFrames frames after it was asked
// for, whatever the machine (a slow raster is waited for then), so the
// frames drawn never depend on timing. Textures
// not used for a while are dropped, the least recently used go first when
// the cache holds more than kMaxBytes of pixels, and the cache is emptied
// when the output size changes.
#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/soft_blit.hpp"

namespace vl {
class Log;
}

namespace vlapp {

struct SvgSize {
    float width = 0, height = 0;  // from width/height, else the viewBox; 0 when unknown
};

// The intrinsic size written in an SVG document.
SvgSize svgIntrinsicSize(const std::string& svg);
// The document with its root element sized to w x h pixels.
std::string svgResized(const std::string& svg, int w, int h);
// The document with gradient coordinates given as fractions of the painted
// shape's box (x1="0" y2="1" cx="0.5" r="0.5", the default units) written as
// percentages. SDL_image's SVG reader takes such plain numbers as pixels,
// so without this every such gradient paints its last colour only.
std::string svgGradientFractionsAsPercent(const std::string& svg);
// The document with every gradient's first stop written twice. SDL_image's
// rasteriser reads a one-stop gradient's stop as if it had 256 (past the end
// of its memory), and its reader makes a shape's gradient from the stops
// read so far, so a shape between a gradient's first and second stop meets
// it with one. Twice, it never has one; the picture is the same (a stop
// repeated at its own offset adds nothing). Stops belong to gradients as
// that reader has it: every <stop> start tag after a gradient's start tag,
// up to the next gradient's.
std::string svgFirstStopsDoubled(const std::string& svg);
// The bucket a pixel size falls in (the size rasterised while unsettled).
int sizeBucket(float px);
// The exact pixel size a drawn size is rasterised at once settled.
int exactSize(float px);

// A rectangle of an opaque piece: pixels of one colour (`colour`, as the
// pixels hold it), which may be filled rather than copied, or others.
using PiecePart = soft::Part;

// A rectangle of a sprite's texture, in its pixels. An opaque piece holds
// only fully opaque pixels, so it may be copied unblended. Its parts (see
// markSolidParts), when it has any, hold its pixels without overlapping,
// in rows from the top (all parts of a row band share its rows), left to
// right.
struct SpritePiece {
    SDL_Rect rect;
    bool opaque;
    std::vector<PiecePart> parts{};
};

// Splits a w x h picture of 32-bit pixels (`pitch` bytes a row, alpha under
// `amask`) into pieces that never overlap and together hold every pixel
// that is not fully transparent: rows of much the same shape are grouped
// into bands, each drawn as one opaque middle with blended sides, or as
// one blended run. Blending costs several times a plain copy on a software
// renderer, and transparent margins cost nothing once left out, so large
// art mostly copies. A fully opaque picture is one opaque piece.
std::vector<SpritePiece> splitOpaque(const void* pixels, int pitch, int w, int h, Uint32 amask);
// Gives each opaque piece of `pieces` whose pixels (32-bit, `pitch` bytes
// a row) are much of them in long runs of one colour its parts: bands of
// rows that share where their runs of one colour lie, and those runs'
// colours. A fill writes such a run without reading the art: a backdrop's
// flat or vertically shaded areas, a card's plain interior. Pieces with
// little of that keep no parts (copied whole).
void markSolidParts(std::vector<SpritePiece>& pieces, const void* pixels, int pitch);

// A rasterised sprite: its SDL texture, its size in pixels, whether every
// pixel is fully opaque (it may then be drawn unblended), its pieces (see
// splitOpaque) and, when the cache keeps them, its pixels premultiplied for
// drawing on the CPU (soft_blit.hpp). A sprite kept as such pixels has no
// SDL texture until one is asked for (SvgCache::texture): drawn on the CPU
// it never needs one, and the art then takes half the memory. All valid
// while the sprite stays in the cache.
struct SpriteTexture {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    bool opaque = false;
    const std::vector<SpritePiece>* pieces = nullptr;
    SDL_Surface* pixels = nullptr;
    // There is a picture to draw (a texture, or pixels for the CPU).
    bool valid() const { return texture != nullptr || pixels != nullptr; }
};

class SvgCache {
public:
    static constexpr int kSettleFrames = 3;
    // Sizes of a sprite held already are rasterised in the frame up to this
    // many pixels (about a millisecond of rasterising); larger ones on a
    // worker, ready this many frames after being asked for.
    static constexpr int kInlinePixels = 96 * 96;
    static constexpr int kAsyncFrames = 4;
    static constexpr std::size_t kMaxBytes = std::size_t{128} << 20;

    SvgCache(SDL_Renderer* renderer, std::filesystem::path artDir, vl::Log* log);
    ~SvgCache();
    SvgCache(const SvgCache&) = delete;
    SvgCache& operator=(const SvgCache&) = delete;

    // A texture of the sprite for drawing at about w x h pixels; an empty
    // texture (reported once per sprite) when the file is missing or does
    // not load.
    SpriteTexture lookup(const std::string& name, float w, float h);
    // The texture lookup gives for drawing at about w x h pixels when it is held at exactly the
    // size that settles on, kept through this frame (the frame draws it later); an empty one
    // otherwise. Nothing is loaded, rasterised or asked for: for looking ahead at what a frame
    // will draw.
    SpriteTexture held(const std::string& name, float w, float h);
    SDL_Texture* get(const std::string& sprite, float w, float h) {
        return texture(lookup(sprite, w, h));
    }
    // The sprite's SDL texture, made (once, then kept with the sprite) from
    // its premultiplied pixels when it has none; null if it cannot be made.
    SDL_Texture* texture(const SpriteTexture& t);
    // Art to rasterise ahead: a sprite drawn at about w x h pixels.
    struct Wanted {
        std::string name;
        float w = 0, h = 0;
    };
    // Rasterises each sprite now at exactly the size drawing it at about
    // w x h settles on (unless held already; several at once where there
    // are threads) and keeps those textures, however long they go unused,
    // until releasePrepared(). Returns how many sizes were left to be
    // rasterised when drawn, the kept textures being at kMaxPreparedBytes.
    std::size_t prepare(const std::vector<Wanted>& art);
    // Prepared textures age and are dropped like any others from now on.
    void releasePrepared();
    // The bytes of the prepared textures held.
    std::size_t preparedBytes() const { return preparedBytes_; }
    static constexpr std::size_t kMaxPreparedBytes = std::size_t{96} << 20;
    // The sprite's intrinsic aspect (width / height), 1 when unknown.
    float aspect(const std::string& name);
    bool exists(const std::string& name);
    // Keeps each sprite's premultiplied pixels in `format` beside its
    // texture (SDL_PIXELFORMAT_UNKNOWN: none); a change empties the cache.
    void keepPixels(Uint32 format);
    void clear();
    // Drops textures not used for a while; call once per frame.
    void endFrame();
    // Textures held, and the bytes of their pixels.
    std::size_t size() const;
    std::size_t bytes() const { return bytes_; }
    // Rasterisations so far (a test hook: a settled scene stops adding),
    // and those of them done on the worker.
    std::uint64_t rasterisations() const { return rasterised_; }
    std::uint64_t backgroundRasterisations() const { return rasterisedAside_; }

private:
    using Size = std::pair<int, int>;
    struct Entry {
        SpriteTexture tex;
        std::vector<SpritePiece> pieces;
        std::uint64_t lastUsed = 0;
        bool kept = false;  // prepared: never aged out or evicted
    };
    // An exact size asked for on `streak` frames in a row, the last one `seen`.
    struct Pending {
        Size size;
        std::uint64_t seen = 0;
        int streak = 0;
    };
    struct Sprite {
        bool ok = false;
        std::string text;
        SvgSize size;
        std::map<Size, Entry> textures;
        std::vector<Pending> pending;
    };
    Sprite& sprite(const std::string& name);
    // A picture rasterised, not yet a texture: the part that may run on any thread.
    struct Raster {
        SDL_Surface* surface = nullptr;  // in the texture format
        SDL_Surface* pixels = nullptr;   // premultiplied, when kept
        std::vector<SpritePiece> pieces;
        bool split = false;
        std::string error;
    };
    Raster rasterPixels(const std::string& svg, Size size) const;
    // A picture being rasterised on the worker, installed on frame `due`.
    struct Job {
        std::string name;
        Sprite* sprite = nullptr;
        Size size;
        std::uint64_t due = 0;
        Raster raster;
        enum class State { Queued, Taken, Done } state = State::Queued;  // under mutex_
    };
    // The held texture of `s` nearest to `size` (none held: null).
    Entry* nearest(Sprite& s, Size size);
    // Asks the worker for `size` of `s` unless it is asked for already.
    void rasteriseAside(const std::string& name, Sprite& s, Size size);
    // Installs the pictures due by this frame, waiting for any not done.
    void installDue(bool all);
    void workerLoop();
    // Stops the worker, dropping what it has not rasterised.
    void stopWorker();
    Entry& install(const std::string& name, Sprite& s, Size size, Raster r);
    Entry& rasterise(const std::string& name, Sprite& s, Size size);
    void evictOver(std::size_t cap);
    // Frees a sprite's texture, its pixels and any texture made from them.
    void release(const SpriteTexture& t);
    std::size_t bytesOf(const SpriteTexture& t) const;
    SDL_Renderer* renderer_;
    Uint32 format_ = SDL_PIXELFORMAT_UNKNOWN;       // the renderer's preferred texture format
    Uint32 pixelFormat_ = SDL_PIXELFORMAT_UNKNOWN;  // of the pixels kept, if any
    std::filesystem::path artDir_;
    vl::Log* log_;
    std::map<std::string, Sprite, std::less<>> sprites_;
    // SDL textures made on request for sprites kept as pixels, by those pixels.
    std::map<const SDL_Surface*, SDL_Texture*> made_;
    std::uint64_t frame_ = 0;
    std::size_t bytes_ = 0;
    std::size_t preparedBytes_ = 0;
    std::uint64_t rasterised_ = 0;
    std::uint64_t rasterisedAside_ = 0;
    // The worker and its jobs (in the order asked for); a job's raster is
    // the worker's until it is done.
    std::vector<std::unique_ptr<Job>> jobs_;
    std::deque<Job*> queue_;  // not yet taken by the worker
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace vlapp
