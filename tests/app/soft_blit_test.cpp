// Drawing straight into a software surface: the blend arithmetic against
// SDL's own, rotated pictures landing texel for texel, and every
// instruction set giving the same pixels.
#include "app/soft_blit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A small seeded generator: the same "random" pixels on every run.
struct Lcg {
    std::uint32_t seed;
    std::uint32_t operator()() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }
};

using vlapp::soft::Mode;
using vlapp::soft::Pixels;

struct Image {
    Image(int w, int h, Uint32 fill = 0) : w(w), h(h), px(static_cast<std::size_t>(w * h), fill) {}
    Pixels view() { return {px.data(), w, w, h}; }
    Uint32& at(int x, int y) { return px[static_cast<std::size_t>(y * w + x)]; }
    int w, h;
    std::vector<Uint32> px;
};

int channel(Uint32 p, int shift) { return static_cast<int>((p >> shift) & 255u); }

TEST(SoftBlit, BlendingMatchesSdlsArithmetic) {
    SDL_PixelFormat* argb = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    struct Case {
        Mode mode;
        SDL_Color src;  // straight alpha
        SDL_Color tint;
        Uint8 dst;  // every colour byte of the target
    };
    const Case cases[] = {
        {Mode::Blend, {200, 100, 0, 128}, {255, 255, 255, 255}, 60},
        {Mode::Blend, {200, 100, 0, 255}, {255, 255, 255, 255}, 60},
        {Mode::Blend, {200, 100, 0, 0}, {255, 255, 255, 255}, 60},
        {Mode::Blend, {200, 100, 40, 200}, {255, 128, 0, 128}, 90},
        {Mode::Add, {200, 100, 40, 128}, {255, 255, 255, 255}, 200},
        {Mode::Add, {255, 255, 255, 255}, {255, 255, 255, 255}, 255},
        {Mode::Copy, {10, 20, 30, 255}, {255, 255, 255, 255}, 99},
    };
    // A row long enough for the four-at-a-time path and a tail, every third
    // pixel clear (clear pixels leave the target alone unless copied).
    constexpr int kRow = 11;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Image src(kRow, 1, SDL_MapRGBA(argb, c.src.r, c.src.g, c.src.b, c.src.a));
        if (c.mode != Mode::Copy)
            for (int x = 1; x < kRow; x += 3) src.at(x, 0) = 0;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(src.px.data(), kRow, 1, 32, 4 * kRow,
                                                            SDL_PIXELFORMAT_ARGB8888);
        vlapp::soft::premultiply(s);
        SDL_FreeSurface(s);
        const Uint32 before = SDL_MapRGBA(argb, c.dst, c.dst, c.dst, 255);
        Image dst(kRow, 1, before);
        vlapp::soft::blitRect(dst.view(), {0, 0, kRow, 1}, src.view(), {0, 0, kRow, 1}, 0, 0,
                              vlapp::soft::packTint(argb, c.tint), c.mode);
        // What SDL's blend modes give, in straight alpha.
        const double a = c.src.a / 255.0 * c.tint.a / 255.0;
        const Uint8 in[3] = {c.src.r, c.src.g, c.src.b}, t[3] = {c.tint.r, c.tint.g, c.tint.b};
        const int shifts[3] = {16, 8, 0};
        for (int x = 0; x < kRow; ++x) {
            if (src.at(x, 0) == 0) {
                EXPECT_EQ(dst.at(x, 0), before) << "clear pixel " << x;
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                const double v = in[k] * t[k] / 255.0;
                const double want = c.mode == Mode::Blend ? v * a + c.dst * (1 - a)
                                    : c.mode == Mode::Add ? std::min(255.0, c.dst + v * a)
                                                          : v;
                EXPECT_NEAR(channel(dst.at(x, 0), shifts[k]), want, 1.01)
                    << "pixel " << x << " channel " << k;
            }
            EXPECT_EQ(dst.at(x, 0) >> 24, 255u);  // the target stays opaque
        }
    }
    // A fill is the same blend with one colour.
    Image dst(4, 2, 0xFF3C3C3Cu);
    vlapp::soft::fillRect(dst.view(), {0, 0, 4, 2}, {1, 0, 2, 5}, argb, {255, 0, 0, 128},
                          Mode::Blend);
    EXPECT_EQ(dst.at(0, 0), 0xFF3C3C3Cu);
    EXPECT_NEAR(channel(dst.at(1, 1), 16), 255 * 128 / 255.0 + 60 * 127 / 255.0, 1.01);
    EXPECT_NEAR(channel(dst.at(2, 0), 0), 60 * 127 / 255.0, 1.01);
    EXPECT_EQ(dst.at(3, 1), 0xFF3C3C3Cu);
    SDL_FreeFormat(argb);
}

TEST(SoftBlit, RotatedAndScaledPicturesLandTexelForTexel) {
    // A 3 x 2 picture of distinct opaque texels.
    Image src(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            src.at(x, y) = 0xFF000000u | static_cast<Uint32>(10 * (y * 3 + x + 1));
    struct Case {
        const char* what;
        SDL_FPoint p0, p1, p3;  // where the picture's top left, top right and bottom left go
        int w, h;               // the target
        // target pixel (x, y) shows texel (tx, ty)
        std::vector<std::vector<int>> expect;
    };
    const Case cases[] = {
        {"unchanged", {2, 2}, {5, 2}, {2, 4}, 8, 8, {{2, 2, 0, 0}, {4, 2, 2, 0}, {3, 3, 1, 1}}},
        {"a quarter turn clockwise",
         {4, 1},
         {4, 4},
         {2, 1},
         8,
         8,
         {{3, 1, 0, 0}, {3, 3, 2, 0}, {2, 1, 0, 1}, {2, 3, 2, 1}}},
        {"tripled", {0, 0}, {9, 0}, {0, 6}, 10, 10, {{1, 1, 0, 0}, {4, 1, 1, 0}, {7, 4, 2, 1}}},
        {"half off the target", {-1, 0}, {2, 0}, {-1, 2}, 8, 8, {{0, 0, 1, 0}, {1, 1, 2, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image dst(c.w, c.h, 0xFF000000u);
        vlapp::soft::blitAffine(dst.view(), {0, 0, c.w, c.h}, src.view(), c.p0, c.p1, c.p3,
                                vlapp::soft::kNoTint, Mode::Blend);
        // The probes are pixels whose centres fall on texel centres.
        for (const auto& e : c.expect)
            EXPECT_EQ(channel(dst.at(e[0], e[1]), 0), channel(src.at(e[2], e[3]), 0))
                << "pixel " << e[0] << "," << e[1];
        // Nothing lands outside the parallelogram (and its one-texel fringe).
        EXPECT_EQ(dst.at(c.w - 1, c.h - 1), 0xFF000000u);
    }
}

// The same drawing with each instruction set this machine runs, compared
// with plain C++ pixel for pixel: rows of every width around the 4- and
// 8-pixel steps, at every alignment, sources clear, opaque, in between and
// mixed, plain and tinted, in every mode; spans; and pictures sampled
// rotated, scaled and mirrored (the gathered middles and the edges).
TEST(SoftBlit, EveryInstructionSetGivesThePlainPixels) {
    using vlapp::soft::Simd;
    Lcg next{7u};
    // A premultiplied pixel of alpha a (colour bytes never above it).
    auto pixel = [&next](Uint32 a) {
        Uint32 p = a << 24;
        for (int sh = 0; sh < 24; sh += 8) p |= (a == 0 ? 0 : next() % (a + 1)) << sh;
        return p;
    };
    // Patches: mixed, with clear blocks of 16 x 12 texels in a checkerboard (art with empty parts).
    enum Alphas { Clear, Opaque, Between, Mixed, Patches };
    auto picture = [&](int w, int h, Alphas kind) {
        Image img(w, h);
        for (std::size_t i = 0; i < img.px.size(); ++i) {
            const int x = static_cast<int>(i) % w, y = static_cast<int>(i) / w;
            const Uint32 pick = next() % 4;
            const Uint32 a = kind == Clear                                   ? 0
                             : kind == Opaque                                ? 255
                             : kind == Between                               ? 1 + next() % 254
                             : kind == Patches && (x / 16 + y / 12) % 2 == 0 ? 0
                             : pick == 0                                     ? 0
                             : pick == 1                                     ? 255
                                                                             : next() % 256;
            img.px[i] = pixel(a);
        }
        return img;
    };
    auto backdrop = [&](int w, int h) {
        Image img(w, h);
        for (Uint32& p : img.px) p = 0xFF000000u | pixel(255);
        return img;
    };
    const vlapp::soft::Tint tints[] = {vlapp::soft::kNoTint, 0x80402010u, 0xFFFF8000u, 0x00000000u,
                                       0xE0E0A020u};
    const Mode modes[] = {Mode::Copy, Mode::Blend, Mode::Add};
    const Simd levels[] = {Simd::Sse2, Simd::Avx2};
    const Simd best = vlapp::soft::bestSimd();

    // One drawing per level; the first is plain C++.
    auto compare = [&](const std::string& what, const std::function<void(Image&)>& draw,
                       const Image& start) {
        vlapp::soft::useSimd(Simd::Scalar);
        Image want = start;
        draw(want);
        for (const Simd level : levels) {
            if (static_cast<int>(level) > static_cast<int>(best)) continue;
            ASSERT_EQ(vlapp::soft::useSimd(level), level);
            Image got = start;
            draw(got);
            for (std::size_t i = 0; i < got.px.size(); ++i)
                if (got.px[i] != want.px[i]) {
                    ADD_FAILURE() << what << ", level " << static_cast<int>(level) << ": pixel "
                                  << i % static_cast<std::size_t>(got.w) << ","
                                  << i / static_cast<std::size_t>(got.w) << " " << std::hex
                                  << got.px[i] << " against " << want.px[i];
                    break;
                }
        }
    };

    for (const Alphas kind : {Clear, Opaque, Between, Mixed}) {
        const Image src = picture(40, 3, kind);
        for (const int width : {1, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 33})
            for (int align = 0; align < 4; ++align)
                for (const Mode mode : modes)
                    for (const auto tint : tints) {
                        const std::string what = "kind " + std::to_string(kind) + " width " +
                                                 std::to_string(width) + " at " +
                                                 std::to_string(align) + " mode " +
                                                 std::to_string(static_cast<int>(mode)) + " tint " +
                                                 std::to_string(tint);
                        Image in = src;
                        compare(
                            what,
                            [&](Image& dst) {
                                vlapp::soft::blitRect(dst.view(), {0, 0, dst.w, dst.h}, in.view(),
                                                      {align, 0, width, 3}, 3 - align, 0, tint,
                                                      mode);
                            },
                            backdrop(48, 3));
                    }
    }

    // Spans: a run of each row, clipped at both sides of the target.
    {
        Image src = picture(21, 4, Mixed);
        const vlapp::soft::Span spans[4] = {{0, 21}, {3, 19}, {9, 10}, {5, 5}};
        for (const int x : {-6, 0, 9})
            for (const Mode mode : modes)
                for (const auto tint : tints)
                    compare(
                        "spans at " + std::to_string(x),
                        [&](Image& dst) {
                            vlapp::soft::blitSpans(dst.view(), {0, 0, dst.w, dst.h}, src.view(),
                                                   spans, x, 1, tint, mode);
                        },
                        backdrop(24, 6));
    }

    // Sampled pictures, big enough for whole runs of eight inside them.
    struct Quad {
        const char* what;
        SDL_FPoint p0, p1, p3;
    };
    const Quad quads[] = {
        {"unchanged", {3, 2}, {35, 2}, {3, 26}},
        {"scaled up", {-4.3f, 1.7f}, {52.6f, 1.7f}, {-4.3f, 40.2f}},
        {"shrunk", {10.5f, 9.25f}, {23.75f, 9.25f}, {10.5f, 17.5f}},
        {"turned", {30.2f, 3.1f}, {44.7f, 31.9f}, {6.4f, 15.3f}},
        {"mirrored", {40.0f, 4.0f}, {8.0f, 4.0f}, {40.0f, 28.0f}},
        {"shrunk to a few pixels, turned", {9.7f, 30.2f}, {16.1f, 27.9f}, {12.3f, 36.6f}},
        {"turned past the target's right edge", {38.5f, 1.5f}, {57.0f, 12.0f}, {30.0f, 20.5f}},
    };
    for (const Alphas kind : {Opaque, Between, Mixed, Patches}) {
        Image src = picture(32, 24, kind);
        for (const Quad& q : quads)
            for (const Mode mode : modes)
                for (const auto tint : tints)
                    compare(
                        std::string(q.what) + " kind " + std::to_string(kind),
                        [&](Image& dst) {
                            vlapp::soft::blitAffine(dst.view(), {0, 0, dst.w, dst.h}, src.view(),
                                                    q.p0, q.p1, q.p3, tint, mode);
                        },
                        backdrop(50, 40));
    }

    // Fills of one colour, rows longer than the run of it they are drawn with.
    SDL_PixelFormat* argb = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    for (const Uint8 a : {0, 1, 128, 254, 255})
        for (const int width : {1, 7, 33, 300, 601})
            for (const Mode mode : modes)
                compare(
                    "fill alpha " + std::to_string(a) + " width " + std::to_string(width) +
                        " mode " + std::to_string(static_cast<int>(mode)),
                    [&](Image& dst) {
                        vlapp::soft::fillRect(dst.view(), {0, 0, dst.w, dst.h}, {2, 1, width, 3},
                                              argb, {200, 90, 30, a}, mode);
                    },
                    backdrop(610, 5));
    // Opaque fills from every alignment of a vector, odd widths, cut by the clip on either side.
    for (int x = -3; x < 9; ++x)
        for (const int width : {1, 2, 3, 5, 8, 9, 15, 16, 17, 23, 24, 25, 40, 67})
            compare(
                "opaque fill at " + std::to_string(x) + " width " + std::to_string(width),
                [&](Image& dst) {
                    vlapp::soft::fillRect(dst.view(), {1, 0, dst.w - 3, dst.h}, {x, 1, width, 2},
                                          argb, {200, 90, 30, 255}, Mode::Copy);
                },
                backdrop(71, 4));
    SDL_FreeFormat(argb);
    vlapp::soft::useSimd(best);
}

// A picture turned over and copied at whole pixels gives, blended or added, the pixels of the
// same picture mapped turned over by the sampler, with every instruction set; cut by the clip and
// the target's edges, and a part of it (a piece) landing where that part shows in the whole.
TEST(SoftBlit, TurnedOverCopiesGiveTheSampledPixels) {
    using vlapp::soft::Simd;
    Lcg next{23u};
    constexpr int w = 37, h = 23;
    Image src(w, h);
    for (Uint32& p : src.px) {
        const Uint32 pick = next() % 4, a = pick == 0 ? 0 : pick == 1 ? 255 : next() % 256;
        p = a << 24;
        for (int sh = 0; sh < 24; sh += 8) p |= (a == 0 ? 0 : next() % (a + 1)) << sh;
    }
    Image backdrop(48, 32);
    for (Uint32& p : backdrop.px) p = 0xFF000000u | (next() & 0x00FFFFFFu);
    const vlapp::soft::Tint tints[] = {vlapp::soft::kNoTint, 0x80402010u, 0xE0E0A020u};
    const SDL_Point places[] = {{5, 4}, {-9, 3}, {30, -6}, {20, 15}};
    const SDL_Rect clips[] = {{0, 0, 48, 32}, {7, 5, 20, 13}};
    const SDL_Rect parts[] = {{0, 0, w, h}, {3, 2, 17, 9}, {20, 10, 17, 13}};
    const Simd best = vlapp::soft::bestSimd();
    for (const auto& [flipX, flipY] : {std::pair{true, false}, {false, true}, {true, true}})
        for (const SDL_Point at : places)
            for (const SDL_Rect& clip : clips)
                for (const Mode mode : {Mode::Blend, Mode::Add})
                    for (const auto tint : tints) {
                        SCOPED_TRACE(::testing::Message()
                                     << "flip " << flipX << flipY << " at " << at.x << "," << at.y
                                     << " clip " << clip.x << " mode " << static_cast<int>(mode)
                                     << " tint " << std::hex << tint);
                        // The whole picture's corners where they land turned over.
                        const float left = static_cast<float>(at.x), top = static_cast<float>(at.y);
                        const float right = left + w, bottom = top + h;
                        const SDL_FPoint p0{flipX ? right : left, flipY ? bottom : top};
                        const SDL_FPoint p1{flipX ? left : right, p0.y},
                            p3{p0.x, flipY ? top : bottom};
                        vlapp::soft::useSimd(Simd::Scalar);
                        Image want = backdrop;
                        vlapp::soft::blitAffine(want.view(), clip, src.view(), p0, p1, p3, tint,
                                                mode);
                        for (const Simd level : {Simd::Scalar, Simd::Sse2, Simd::Avx2}) {
                            if (static_cast<int>(level) > static_cast<int>(best)) continue;
                            ASSERT_EQ(vlapp::soft::useSimd(level), level);
                            Image got = backdrop;
                            // Piece by piece: parts that never overlap and cover the picture.
                            const SDL_Rect pieces[] = {
                                {0, 0, w, 10}, {0, 10, 20, h - 10}, {20, 10, w - 20, h - 10}};
                            for (const SDL_Rect& r : pieces)
                                vlapp::soft::blitRectFlipped(got.view(), clip, src.view(), r,
                                                             at.x + (flipX ? w - r.x - r.w : r.x),
                                                             at.y + (flipY ? h - r.y - r.h : r.y),
                                                             flipX, flipY, tint, mode);
                            EXPECT_EQ(got.px, want.px) << "level " << static_cast<int>(level);
                        }
                        // A part reaching past the picture lands as if the picture were padded
                        // with clear pixels: the same as the part inside it.
                        for (const SDL_Rect& part : parts) {
                            vlapp::soft::useSimd(best);
                            const SDL_Rect padded{part.x - 3, part.y - 2, part.w + 8, part.h + 5};
                            Image inside = backdrop, past = backdrop;
                            const int x = at.x + 11, y = at.y + 7;
                            vlapp::soft::blitRectFlipped(past.view(), clip, src.view(), padded, x,
                                                         y, flipX, flipY, tint, mode);
                            const SDL_Rect in{
                                std::max(padded.x, 0), std::max(padded.y, 0),
                                std::min(padded.x + padded.w, w) - std::max(padded.x, 0),
                                std::min(padded.y + padded.h, h) - std::max(padded.y, 0)};
                            vlapp::soft::blitRectFlipped(
                                inside.view(), clip, src.view(), in,
                                x + (flipX ? padded.x + padded.w - (in.x + in.w) : in.x - padded.x),
                                y + (flipY ? padded.y + padded.h - (in.y + in.h) : in.y - padded.y),
                                flipX, flipY, tint, mode);
                            EXPECT_EQ(past.px, inside.px) << "part at " << part.x << "," << part.y;
                        }
                    }
    // Rows longer than the run a turned-over row is reversed in.
    Image wide(601, 2);
    for (Uint32& p : wide.px) p = 0xFF000000u | (next() & 0x00FFFFFFu);
    for (const Simd level : {Simd::Scalar, Simd::Sse2, Simd::Avx2}) {
        if (static_cast<int>(level) > static_cast<int>(best)) continue;
        vlapp::soft::useSimd(level);
        Image want(603, 2), got(603, 2);
        vlapp::soft::blitAffine(want.view(), {0, 0, 603, 2}, wide.view(), {602, 0}, {1, 0},
                                {602, 2}, vlapp::soft::kNoTint, Mode::Blend);
        vlapp::soft::blitRectFlipped(got.view(), {0, 0, 603, 2}, wide.view(), {0, 0, 601, 2}, 1, 0,
                                     true, false, vlapp::soft::kNoTint, Mode::Blend);
        EXPECT_EQ(got.px, want.px) << "level " << static_cast<int>(level);
    }
    vlapp::soft::useSimd(best);
}

// A picture scaled without turning, sampled a row and a column at a time with every instruction
// set, gives the pixels the general sampler gives in plain C++: grown, shrunk, mirrored either
// way, hanging off every edge of the target or cut by the clip, over odd widths, one texel wide
// or high, tinted, in every mode.
TEST(SoftBlit, ScaledPicturesSampledByRowsAndColumnsGiveTheSampledPixels) {
    using vlapp::soft::Simd;
    Lcg next{31u};
    auto picture = [&next](int w, int h) {
        Image img(w, h);
        for (Uint32& p : img.px) {
            const Uint32 pick = next() % 4, a = pick == 0 ? 0 : pick == 1 ? 255 : next() % 256;
            p = a << 24;
            for (int sh = 0; sh < 24; sh += 8) p |= (a == 0 ? 0 : next() % (a + 1)) << sh;
        }
        return img;
    };
    Image backdrop(61, 45);
    for (Uint32& p : backdrop.px) p = 0xFF000000u | (next() & 0x00FFFFFFu);
    struct Case {
        const char* what;
        int w, h;            // the picture
        float x, y, sw, sh;  // its top left corner and its size on the target (negative: mirrored)
    };
    const Case cases[] = {
        {"grown a little", 29, 17, 3.4f, 2.7f, 33.9f, 19.3f},
        {"grown threefold", 13, 9, 1.5f, 0.25f, 39.0f, 27.0f},
        {"shrunk", 40, 31, 7.75f, 5.5f, 17.3f, 13.9f},
        {"shrunk past half", 57, 43, 2.0f, 3.0f, 21.0f, 17.0f},
        {"near its size", 33, 21, 10.3f, 8.6f, 33.4f, 21.2f},
        {"mirrored across", 27, 19, 44.6f, 4.2f, -31.1f, 22.5f},
        {"mirrored down", 27, 19, 6.1f, 33.7f, 29.9f, -24.4f},
        {"turned half round", 27, 19, 40.2f, 30.9f, -36.3f, -25.8f},
        {"off the left and top", 31, 23, -9.6f, -7.2f, 35.3f, 27.1f},
        {"off the right and bottom", 31, 23, 40.7f, 30.4f, 36.9f, 25.5f},
        {"wider than the target", 50, 11, -12.5f, 15.0f, 83.0f, 14.0f},
        {"one texel wide", 1, 14, 20.5f, 6.0f, 9.0f, 30.0f},
        {"one texel high", 17, 1, 4.0f, 19.5f, 41.0f, 3.5f},
        {"a few pixels", 24, 24, 30.1f, 22.2f, 3.7f, 2.9f},
    };
    const SDL_Rect clips[] = {{0, 0, 61, 45}, {9, 7, 27, 23}, {4, 3, 1, 40}};
    const vlapp::soft::Tint tints[] = {vlapp::soft::kNoTint, 0x80402010u, 0xE0E0A020u};
    const Simd best = vlapp::soft::bestSimd();
    for (const Case& c : cases) {
        const Image src = picture(c.w, c.h);
        const SDL_FPoint p0{c.x, c.y}, p1{c.x + c.sw, c.y}, p3{c.x, c.y + c.sh};
        for (const SDL_Rect& clip : clips)
            for (const Mode mode : {Mode::Copy, Mode::Blend, Mode::Add})
                for (const auto tint : tints) {
                    SCOPED_TRACE(::testing::Message()
                                 << c.what << " clip " << clip.x << "," << clip.w << " mode "
                                 << static_cast<int>(mode) << " tint " << std::hex << tint);
                    Image in = src;
                    vlapp::soft::useSimd(Simd::Scalar);
                    vlapp::soft::useSeparableScaling(false);
                    Image want = backdrop;
                    vlapp::soft::blitAffine(want.view(), clip, in.view(), p0, p1, p3, tint, mode);
                    vlapp::soft::useSeparableScaling(true);
                    for (const Simd level : {Simd::Scalar, Simd::Sse2, Simd::Avx2}) {
                        if (static_cast<int>(level) > static_cast<int>(best)) continue;
                        ASSERT_EQ(vlapp::soft::useSimd(level), level);
                        Image got = backdrop;
                        vlapp::soft::blitAffine(got.view(), clip, in.view(), p0, p1, p3, tint,
                                                mode);
                        EXPECT_EQ(got.px, want.px) << "level " << static_cast<int>(level);
                    }
                }
    }
    // The same picture drawn again at another size and place: nothing of the last one's
    // columns or rows is kept.
    const Image src = picture(20, 20);
    Image want = backdrop;
    for (const bool separably : {false, true}) {
        vlapp::soft::useSeparableScaling(separably);
        vlapp::soft::useSimd(best);
        Image a = backdrop;
        Image in = src;
        vlapp::soft::blitAffine(a.view(), {0, 0, 61, 45}, in.view(), {3, 3}, {30.5f, 3}, {3, 30.5f},
                                vlapp::soft::kNoTint, Mode::Blend);
        vlapp::soft::blitAffine(a.view(), {0, 0, 61, 45}, in.view(), {5.2f, 4}, {32.1f, 4},
                                {5.2f, 31.3f}, vlapp::soft::kNoTint, Mode::Blend);
        if (separably)
            EXPECT_EQ(a.px, want.px);
        else
            want = a;
    }
    vlapp::soft::useSeparableScaling(true);
    vlapp::soft::useSimd(best);
}

// A colour added through an alpha mask gives the pixels of the white
// picture of that alpha tinted and added, with every instruction set, its
// blocks drawn whole or not, cut by the clip on any side.
TEST(SoftBlit, MaskedAddsMatchTheTintedWhitePicture) {
    using vlapp::soft::Simd;
    Lcg next{11u};
    constexpr int n = 21, pitch = 32;
    // A rough disc: the runs narrow towards the top and bottom, random alpha inside them.
    std::vector<Uint8> alpha(std::size_t{pitch} * n, 0);
    std::vector<vlapp::soft::Span> spans(n);
    Image white(n, n);
    for (int y = 0; y < n; ++y) {
        const int half = 10 - std::abs(y - 10) / 2, lo = 10 - half, hi = 11 + half;
        spans[static_cast<std::size_t>(y)] = {static_cast<Uint16>(lo), static_cast<Uint16>(hi)};
        for (int x = lo; x < hi; ++x) {
            const Uint32 a = next() % 4 == 0 ? 0 : next() % 256;
            alpha[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x)] =
                static_cast<Uint8>(a);
            white.at(x, y) = a * 0x01010101u;
        }
    }
    std::vector<vlapp::soft::MaskBlock> blocks;
    vlapp::soft::maskBlocks(spans.data(), n, blocks);
    ASSERT_GT(blocks.size(), 2u);
    std::vector<Sint16> scales;
    vlapp::soft::maskScales(alpha.data(), alpha.size(), scales);
    const vlapp::soft::Tint tints[] = {vlapp::soft::kNoTint, 0xE0E0A020u, 0x80402010u, 0x01000000u};
    const SDL_Rect clips[] = {{0, 0, 40, 30}, {0, 7, 40, 9}, {5, 0, 11, 30}, {19, 3, 21, 20}};
    const Simd best = vlapp::soft::bestSimd();
    for (const int way : {0, 1, 2})  // runs only, blocks, blocks with scales
        for (const int x : {-7, 0, 3, 9, 26})
            for (const SDL_Rect& clip : clips)
                for (const auto tint : tints) {
                    SCOPED_TRACE(::testing::Message()
                                 << "way " << way << " x " << x << " clip " << clip.x << ","
                                 << clip.y << " tint " << std::hex << tint);
                    Image backdrop(40, 30);
                    for (Uint32& p : backdrop.px) p = 0xFF000000u | (next() & 0x00FFFFFFu);
                    vlapp::soft::useSimd(Simd::Scalar);
                    Image want = backdrop;
                    vlapp::soft::blitSpans(want.view(), clip, white.view(), spans.data(), x, 4,
                                           tint, Mode::Add);
                    const vlapp::soft::Mask mask{alpha.data(),
                                                 spans.data(),
                                                 pitch,
                                                 n,
                                                 n,
                                                 way > 0 ? blocks.data() : nullptr,
                                                 static_cast<int>(blocks.size()),
                                                 way > 1 ? scales.data() : nullptr};
                    for (const Simd level : {Simd::Scalar, Simd::Sse2, Simd::Avx2}) {
                        if (static_cast<int>(level) > static_cast<int>(best)) continue;
                        ASSERT_EQ(vlapp::soft::useSimd(level), level);
                        Image got = backdrop;
                        vlapp::soft::addMask(got.view(), clip, mask, x, 4, tint);
                        EXPECT_EQ(got.px, want.px) << "level " << static_cast<int>(level);
                    }
                }
    vlapp::soft::useSimd(best);
}

// Every mask byte against every tint byte, through the scales: a 16 x 16
// mask of the bytes 0 to 255, added with tints whose four bytes go through
// 0 to 255, onto black, with every instruction set, against plain C++
// without scales.
TEST(SoftBlit, MaskScalesGiveEveryByteTimesEveryTint) {
    using vlapp::soft::Simd;
    constexpr int n = 16, pitch = 24;
    std::vector<Uint8> alpha(std::size_t{pitch} * n, 0);
    std::vector<vlapp::soft::Span> spans(n, vlapp::soft::Span{0, n});
    for (int i = 0; i < n * n; ++i)
        alpha[static_cast<std::size_t>(i / n * pitch + i % n)] = static_cast<Uint8>(i);
    std::vector<vlapp::soft::MaskBlock> blocks;
    vlapp::soft::maskBlocks(spans.data(), n, blocks);
    std::vector<Sint16> scales;
    vlapp::soft::maskScales(alpha.data(), alpha.size(), scales);
    const vlapp::soft::Mask plain{alpha.data(), spans.data(), pitch, n, n};
    const vlapp::soft::Mask scaled{
        alpha.data(), spans.data(), pitch, n, n, blocks.data(), static_cast<int>(blocks.size()),
        scales.data()};
    const Simd best = vlapp::soft::bestSimd();
    const SDL_Rect clip{0, 0, n + 8, n};
    for (Uint32 t = 0; t < 256; t += 4) {
        const vlapp::soft::Tint tint = t << 24 | (t + 1) << 16 | (t + 2) << 8 | (t + 3);
        vlapp::soft::useSimd(Simd::Scalar);
        Image want(n + 8, n, 0xFF000000u);
        vlapp::soft::addMask(want.view(), clip, plain, 0, 0, tint);
        for (const Simd level : {Simd::Scalar, Simd::Sse2, Simd::Avx2}) {
            if (static_cast<int>(level) > static_cast<int>(best)) continue;
            ASSERT_EQ(vlapp::soft::useSimd(level), level);
            Image got(n + 8, n, 0xFF000000u);
            vlapp::soft::addMask(got.view(), clip, scaled, 0, 0, tint);
            EXPECT_EQ(got.px, want.px)
                << "tint " << std::hex << tint << " level " << std::dec << static_cast<int>(level);
        }
    }
    vlapp::soft::useSimd(best);
}

// The same mask added at many places at once (addMasks) against added one place at a time in
// plain C++: masks of one to several groups of eight a row (odd sizes, and one wider than the
// quickest rows go), with and without scales and bounds, at places inside the clip, across each
// edge of it and of the target, and off both; colours that add nothing among them.
TEST(SoftBlit, MasksAddedAtManyPlacesMatchThemAddedOneByOne) {
    using vlapp::soft::Simd;
    Lcg next{23u};
    struct Disc {
        int n, pitch;
        std::vector<Uint8> alpha;
        std::vector<vlapp::soft::Span> spans;
        std::vector<vlapp::soft::MaskBlock> blocks;
        std::vector<Sint16> scales;
    };
    auto disc = [&next](int n) {
        Disc d{n, (n + 8 + 7) / 8 * 8, {}, {}, {}, {}};
        d.alpha.assign(static_cast<std::size_t>(d.pitch * n), 0);
        d.spans.resize(static_cast<std::size_t>(n));
        for (int y = 0; y < n; ++y) {
            // Narrower towards the top and bottom; the first row of some left empty.
            const int half = n / 2 - std::abs(y - n / 2) / 2, lo = std::max(0, n / 2 - half),
                      hi = std::min(n, n / 2 + half + 1);
            if (y == 0 && n % 2 == 1) continue;
            d.spans[static_cast<std::size_t>(y)] = {static_cast<Uint16>(lo),
                                                    static_cast<Uint16>(hi)};
            for (int x = lo; x < hi; ++x)
                d.alpha[static_cast<std::size_t>(y * d.pitch + x)] =
                    static_cast<Uint8>(next() % 3 == 0 ? 255 : next() % 256);
        }
        vlapp::soft::maskBlocks(d.spans.data(), n, d.blocks);
        vlapp::soft::maskScales(d.alpha.data(), d.alpha.size(), d.scales);
        return d;
    };
    const SDL_Rect clips[] = {{0, 0, 97, 61}, {5, 3, 61, 37}, {-10, 14, 200, 21}};
    const Simd best = vlapp::soft::bestSimd();
    for (const int n : {3, 8, 13, 21, 29, 43, 77}) {
        const Disc d = disc(n);
        std::vector<vlapp::soft::MaskAt> at;
        for (int k = 0; k < 40; ++k)
            at.push_back({static_cast<int>(next() % (97 + 2 * n)) - n,
                          static_cast<int>(next() % (61 + 2 * n)) - n,
                          k % 9 == 0   ? vlapp::soft::kNoTint
                          : k % 7 == 0 ? 0x7F000000u
                                       : 0xFF000000u | (next() & 0x00FFFFFFu)});
        at.push_back({2, 1, 0x80C08040u});  // wholly inside the widest clip
        // Across the top and the bottom of the target only.
        at.push_back({2, -n / 2, 0xFF30A0E0u});
        at.push_back({2, 61 - n / 2, 0xFFE0A030u});
        for (const int way : {0, 1, 2})  // scales and bounds; scales only; neither
            for (const SDL_Rect& clip : clips) {
                SCOPED_TRACE(::testing::Message() << "size " << n << " way " << way << " clip "
                                                  << clip.x << "," << clip.y << "," << clip.w);
                Image backdrop(97, 61);
                for (Uint32& p : backdrop.px) p = 0xFF000000u | (next() & 0x00FFFFFFu);
                const vlapp::soft::Mask mask{
                    d.alpha.data(),
                    d.spans.data(),
                    d.pitch,
                    n,
                    n,
                    d.blocks.data(),
                    static_cast<int>(d.blocks.size()),
                    way < 2 ? d.scales.data() : nullptr,
                    way == 0 ? vlapp::soft::maskBounds(d.blocks.data(),
                                                       static_cast<int>(d.blocks.size()))
                             : vlapp::soft::MaskBlock{}};
                vlapp::soft::useSimd(Simd::Scalar);
                Image want = backdrop;
                for (const auto& a : at)
                    vlapp::soft::addMask(want.view(), clip, mask, a.x, a.y, a.colour);
                for (const Simd level : {Simd::Scalar, Simd::Sse2, Simd::Avx2}) {
                    if (static_cast<int>(level) > static_cast<int>(best)) continue;
                    ASSERT_EQ(vlapp::soft::useSimd(level), level);
                    Image got = backdrop;
                    vlapp::soft::addMasks(got.view(), clip, mask, at.data(),
                                          static_cast<int>(at.size()));
                    EXPECT_EQ(got.px, want.px) << "level " << static_cast<int>(level);
                }
            }
    }
    vlapp::soft::useSimd(best);
}

// A rectangle added in one go (addRect) against blitRect adding it a row at a time in plain
// C++, with every instruction set: widths on either side of a group of eight, from every
// alignment, cut by the clip and by the target's edges, tinted or not.
TEST(SoftBlit, RectanglesAddedInOneGoMatchThemAddedRowByRow) {
    using vlapp::soft::Simd;
    Lcg next{31u};
    Image src(45, 9);
    for (Uint32& p : src.px) {
        const Uint32 a = next() % 4 == 0 ? 0 : next() % 256;
        p = a << 24 | (next() % (a + 1)) << 16 | (next() % (a + 1)) << 8 | next() % (a + 1);
    }
    const vlapp::soft::Tint tints[] = {vlapp::soft::kNoTint, 0xC0806040u, 0x00000000u};
    const SDL_Rect clips[] = {{0, 0, 60, 12}, {4, 2, 37, 7}};
    const Simd best = vlapp::soft::bestSimd();
    for (const int width : {1, 3, 7, 8, 9, 15, 16, 17, 23, 31, 33, 40})
        for (const int x : {-5, 0, 3, 22})
            for (const SDL_Rect& clip : clips)
                for (const auto tint : tints) {
                    SCOPED_TRACE(::testing::Message()
                                 << "width " << width << " at " << x << " clip " << clip.x
                                 << " tint " << std::hex << tint);
                    Image backdrop(60, 12);
                    for (Uint32& p : backdrop.px) p = 0xFF000000u | (next() & 0x00FFFFFFu);
                    const SDL_Rect from{x < 0 ? 2 : 1, 1, width, 7};
                    vlapp::soft::useSimd(Simd::Scalar);
                    Image want = backdrop;
                    vlapp::soft::blitRect(want.view(), clip, src.view(), from, x, 3, tint,
                                          Mode::Add);
                    for (const Simd level : {Simd::Scalar, Simd::Sse2, Simd::Avx2}) {
                        if (static_cast<int>(level) > static_cast<int>(best)) continue;
                        ASSERT_EQ(vlapp::soft::useSimd(level), level);
                        Image got = backdrop;
                        vlapp::soft::addRect(got.view(), clip, src.view(), from, x, 3, tint);
                        EXPECT_EQ(got.px, want.px) << "level " << static_cast<int>(level);
                    }
                }
    vlapp::soft::useSimd(best);
}

}  // namespace
