#pragma once
// Drawing sprites straight into a 32-bit software surface, for what SDL's
// software renderer does slowly: blending (a generic per-pixel blitter) and
// rotated or scaled quads (a generic triangle filler, ten times slower
// again). Used when the frame is drawn on the CPU (headless screenshots,
// the software window); a GPU renderer never comes here.
//
// Sprite pixels are premultiplied by their alpha, alpha in the top byte and
// the three colour bytes in the target's own order, so one blend serves any
// 32-bit target whose alpha (if it has one) is the top byte. The target is
// taken to be opaque: every pixel written gets alpha 255.
//
// Rows are blended with the widest instructions the CPU has, chosen when
// first drawn: AVX2 where the CPU runs it, else SSE2 on x86, else plain
// C++ (ARM phones); all of them give the same pixels, bit for bit.
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace vlapp::soft {

struct Pixels {
    Uint32* px = nullptr;
    int pitch = 0;  // in pixels
    int w = 0, h = 0;
    explicit operator bool() const { return px && w > 0 && h > 0; }
};

// The pixels of a 32-bit surface that needs no locking; empty otherwise.
Pixels pixelsOf(SDL_Surface* s);
// The premultiplied sprite format matching a 32-bit target (its colour
// byte order, alpha on top); SDL_PIXELFORMAT_UNKNOWN when it has none.
Uint32 spriteFormatFor(const SDL_PixelFormat* target);
// Premultiplies a surface of that format in place.
void premultiply(SDL_Surface* s);

enum class Simd { Scalar, Sse2, Avx2 };
// The widest set this build and CPU run.
Simd bestSimd();
// The set in use.
Simd simd();
// Uses `level`, or the widest below it that runs here; returns the one now
// in use (tests and benchmarks compare them). Not for use while drawing on
// another thread.
Simd useSimd(Simd level);

// Pixels written so far, by how (a benchmark's count of the work).
struct Written {
    std::uint64_t copied = 0, blended = 0, added = 0;
    std::uint64_t filled = 0;  // of those copied, art of one colour filled (fillPixel)
};
Written& written();

enum class Mode {
    Copy,   // replace (opaque art)
    Blend,  // over what is there
    Add,    // added to what is there
};

// Colour and alpha modulation packed like the pixels (see packTint).
using Tint = Uint32;
constexpr Tint kNoTint = 0xFFFFFFFFu;
// (Inline: thousands of particles a frame are packed.)
inline Tint packTint(const SDL_PixelFormat* target, SDL_Color c) {
    if (c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255) return kNoTint;
    // Premultiplied pixels fade in every byte: colour bytes by colour and alpha.
    auto pre = [&c](Uint8 v) { return static_cast<Uint32>((v * c.a + 127) / 255); };
    return pre(c.r) << target->Rshift | pre(c.g) << target->Gshift | pre(c.b) << target->Bshift |
           Uint32{c.a} << 24;
}

// Copies the `from` rectangle of src to (x, y) in dst, within `clip`.
void blitRect(const Pixels& dst, const SDL_Rect& clip, const Pixels& src, const SDL_Rect& from,
              int x, int y, Tint tint, Mode mode);

// As blitRect in Mode::Add, the rows in one go: quicker for many small copies.
void addRect(const Pixels& dst, const SDL_Rect& clip, const Pixels& src, const SDL_Rect& from,
             int x, int y, Tint tint);

// As blitRect, with the `from` rectangle turned over where it lands: left to right with `flipX`
// (its last column at x), top to bottom with `flipY`. Blended or added, the pixels blitAffine
// gives mapping the rectangle so turned over onto whole pixels at its own size.
void blitRectFlipped(const Pixels& dst, const SDL_Rect& clip, const Pixels& src,
                     const SDL_Rect& from, int x, int y, bool flipX, bool flipY, Tint tint,
                     Mode mode);

// A run of pixels [lo, hi) of a row.
struct Span {
    Uint16 lo = 0, hi = 0;
};
// Copies src to (x, y) in dst, within `clip`, only the run `spans[row]` of
// each row (the rest taken to be clear): src.h spans.
void blitSpans(const Pixels& dst, const SDL_Rect& clip, const Pixels& src, const Span* spans, int x,
               int y, Tint tint, Mode mode);

// Rows [r0, r1) of a mask whose runs all lie within its columns
// [8 g0, 8 g1): drawn a block of whole groups of 8 pixels at a time.
struct MaskBlock {
    Uint16 r0 = 0, r1 = 0, g0 = 0, g1 = 0;
};
// The blocks of a mask's runs (a row of each run, rows of the same groups together).
void maskBlocks(const Span* spans, int h, std::vector<MaskBlock>& out);

// An alpha mask, a byte a pixel: rows `pitch` bytes apart, each clear
// outside its run `spans[row]`, and every row readable, as zeros, for 8
// bytes past its run (pitch >= the last run's end + 8); optionally its
// runs' blocks (maskBlocks), for the quicker way to draw it.
struct Mask {
    const Uint8* a = nullptr;
    const Span* spans = nullptr;
    int pitch = 0;
    int w = 0, h = 0;
    const MaskBlock* blocks = nullptr;
    int blockCount = 0;
    // Optionally a's bytes as maskScales gives them, laid out as a: its
    // blocks are then drawn with fewer multiplies where the CPU runs AVX2.
    const Sint16* scales = nullptr;
    // Optionally the rows and groups all its blocks lie within (maskBounds):
    // with scales too, addMasks draws a mask whose bounds' columns lie inside
    // the clip as that rectangle (the rows of it inside the clip), with no
    // block's edges to look at (what lies outside the runs adds nothing).
    MaskBlock bounds{};
    explicit operator bool() const { return a && spans && w > 0 && h > 0; }
};
// The rectangle around `count` blocks (empty for none).
MaskBlock maskBounds(const MaskBlock* blocks, int count);
// The scales of `count` mask bytes, for Mask::scales.
void maskScales(const Uint8* a, std::size_t count, std::vector<Sint16>& out);
// Adds `colour` (premultiplied, packed as a Tint) shaped by the mask at
// (x, y), within `clip`: the pixels blitSpans gives adding a premultiplied
// white picture of the mask's alpha tinted by `colour`. Soft glowing dots,
// with no picture of their own per colour. It may rewrite pixels of the
// target next to a run unchanged (within the clip, and the target being
// opaque), and leaves out a colour that adds nothing.
void addMask(const Pixels& dst, const SDL_Rect& clip, const Mask& mask, int x, int y, Tint colour);
// Where a mask is added, and its colour.
struct MaskAt {
    int x = 0, y = 0;
    Tint colour = kNoTint;
};
// The same mask added at each of `n` places, as addMask adds it at each
// (in whatever order: adding saturates and never takes away, so every order
// sums the same). Many dots of one size cost less this way than one by one.
void addMasks(const Pixels& dst, const SDL_Rect& clip, const Mask& mask, const MaskAt* at, int n);

// Fills `rect` (within `clip`) with a colour, blended by its alpha.
void fillRect(const Pixels& dst, const SDL_Rect& clip, const SDL_Rect& rect,
              const SDL_PixelFormat* format, SDL_Color c, Mode mode);

// Fills `rect` (within `clip`) with what blitRect in Mode::Copy writes
// copying a picture all of the opaque sprite pixel `pixel`, tinted by
// `tint`: art of one colour drawn without reading it.
void fillPixel(const Pixels& dst, const SDL_Rect& clip, const SDL_Rect& rect, Uint32 pixel,
               Tint tint);

// A rectangle of a picture: copied unblended or, all of it the one opaque
// pixel `colour`, filled with it (see copyParts).
struct Part {
    SDL_Rect rect;
    Uint32 colour = 0;
    bool solid = false;
};
// As blitRect in Mode::Copy untinted, the parts [parts, parts + n) of src,
// which share their rows: each lands at x + its column, the rows' top at
// `top`, turned over top to bottom with `flipY`; within `clip`. A row at a
// time, its parts in turn: the solid ones filled, without reading the art.
void copyParts(const Pixels& dst, const SDL_Rect& clip, const Pixels& src, const Part* parts, int n,
               int x, int top, bool flipY);

// Maps the whole of src onto the parallelogram whose corners p0, p1 and p3
// take src's top left, top right and bottom left corners, sampled
// bilinearly, its edges smoothed over a texel; within `clip`.
void blitAffine(const Pixels& dst, const SDL_Rect& clip, const Pixels& src, SDL_FPoint p0,
                SDL_FPoint p1, SDL_FPoint p3, Tint tint, Mode mode);
// A picture blitAffine maps scaled but not turned is sampled a row and a column at a time (on by
// default): the same pixels, each texel row mixed across once rather than at every sample. Off,
// it is sampled as any other (tests and benchmarks compare the two). Returns the setting before.
bool useSeparableScaling(bool on);

// Text: lines rendered once in white are drawn tinted, as SDL's software renderer blends a white
// ARGB8888 picture (alpha the line's coverage) with colour and alpha modulation onto an
// ARGB8888 or XRGB8888 target, to the very same pixels (its own rounding, which differs with
// and without modulation; the target's alpha byte too, taken as it is, not as opaque).
// Whether the target is one of those.
bool blendsText(const SDL_PixelFormat* target);
// Coverage `a` (a byte a pixel, rows `pitch` bytes apart, w x h), white tinted by `c`, blended at
// (x, y) within `clip` into a target blendsText() takes.
void blendText(const Pixels& dst, const SDL_Rect& clip, const SDL_PixelFormat* format,
               const Uint8* a, int pitch, int w, int h, int x, int y, SDL_Color c);

}  // namespace vlapp::soft
