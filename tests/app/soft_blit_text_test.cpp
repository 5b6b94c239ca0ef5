// Text blended straight into a software target: every instruction set gives, pixel for pixel
// and byte for byte, what SDL's blit of the white line tinted by the same modulation gives;
// and a renderer drawing text straight in draws the frame SDL draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/renderer.hpp"
#include "app/soft_blit.hpp"
#include "support/harness.hpp"

namespace text_blend_test {

using vlapp::soft::Simd;

struct Lcg {
    std::uint32_t seed;
    std::uint32_t operator()() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }
};

Uint32* rowOf(SDL_Surface* s, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) +
                                     static_cast<std::ptrdiff_t>(y) * s->pitch);
}

// A line of coverage `a` (w x h), as SDL_ttf renders it: white, the coverage as alpha.
SDL_Surface* whiteLine(const std::vector<Uint8>& a, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rowOf(s, y)[x] = Uint32{a[static_cast<std::size_t>(y * w + x)]} << 24 | 0x00FFFFFFu;
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    return s;
}

vlapp::soft::Pixels pixelsOf(SDL_Surface* s) { return {rowOf(s, 0), s->pitch / 4, s->w, s->h}; }

// Every level of instructions this machine runs.
std::vector<Simd> levels() {
    std::vector<Simd> out{Simd::Scalar};
    if (vlapp::soft::bestSimd() != Simd::Scalar) out.push_back(Simd::Sse2);
    if (vlapp::soft::bestSimd() == Simd::Avx2) out.push_back(Simd::Avx2);
    return out;
}

// Blits `line` tinted by `c` at (x, y) within `clip` into a copy of `start` twice, by SDL and by
// blendText at each level, and counts the pixels (any byte) that differ.
struct Compare {
    SDL_Surface* start;
    SDL_Surface* sdl;
    SDL_Surface* ours;
    Compare(Uint32 format, int w, int h)
        : start(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format)),
          sdl(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format)),
          ours(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format)) {}
    ~Compare() {
        SDL_FreeSurface(start);
        SDL_FreeSurface(sdl);
        SDL_FreeSurface(ours);
    }
    static void copy(SDL_Surface* from, SDL_Surface* to) {
        std::memcpy(to->pixels, from->pixels, static_cast<std::size_t>(from->pitch) * from->h);
    }
    // The first differing pixel noted in `where`; 0 when none differ.
    long differing(SDL_Surface* line, const std::vector<Uint8>& a, int x, int y,
                   const SDL_Rect& clip, SDL_Color c, std::string& where) {
        copy(start, sdl);
        SDL_SetSurfaceColorMod(line, c.r, c.g, c.b);
        SDL_SetSurfaceAlphaMod(line, c.a);
        SDL_SetClipRect(sdl, &clip);
        SDL_Rect at{x, y, line->w, line->h};
        SDL_BlitSurface(line, nullptr, sdl, &at);
        long bad = 0;
        const Simd was = vlapp::soft::simd();
        for (Simd level : levels()) {
            vlapp::soft::useSimd(level);
            copy(start, ours);
            vlapp::soft::blendText(pixelsOf(ours), clip, ours->format, a.data(), line->w, line->w,
                                   line->h, x, y, c);
            for (int r = 0; r < sdl->h; ++r) {
                if (std::memcmp(rowOf(sdl, r), rowOf(ours, r),
                                static_cast<std::size_t>(sdl->w) * 4) == 0)
                    continue;
                for (int k = 0; k < sdl->w; ++k) {
                    if (rowOf(sdl, r)[k] == rowOf(ours, r)[k]) continue;
                    if (bad++ == 0)
                        where = "level " + std::to_string(static_cast<int>(level)) + " at " +
                                std::to_string(k) + "," + std::to_string(r) + ": sdl " +
                                std::to_string(rowOf(sdl, r)[k]) + " ours " +
                                std::to_string(rowOf(ours, r)[k]) + " was " +
                                std::to_string(rowOf(start, r)[k]);
                }
            }
        }
        vlapp::soft::useSimd(was);
        return bad;
    }
};

// Every coverage against every value of two channels (red up, green down each row; blue and the
// alpha byte varied too), for every alpha modulation, every colour modulation of each channel,
// and both together; untinted too. On both kinds of target.
TEST(SoftBlitText, EveryCoverageTintAndTargetValueBlendsAsSdlsBlit) {
    std::vector<Uint8> a(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            a[static_cast<std::size_t>(y * 256 + x)] = static_cast<Uint8>(x);
    SDL_Surface* line = whiteLine(a, 256, 256);
    std::vector<SDL_Color> tints{{255, 255, 255, 255}};
    for (int k = 0; k < 256; ++k) {
        const auto v = static_cast<Uint8>(k);
        tints.push_back({255, 255, 255, v});
        tints.push_back({v, static_cast<Uint8>(255 - k), static_cast<Uint8>(k * 37), 255});
        tints.push_back({static_cast<Uint8>(k * 91), v, static_cast<Uint8>(255 - k),
                         static_cast<Uint8>(k * 53 + 7)});
    }
    for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888}) {
        SCOPED_TRACE(SDL_GetPixelFormatName(format));
        Compare cmp(format, 256, 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                rowOf(cmp.start, y)[x] =
                    static_cast<Uint32>((y * 13 + x) & 255) << 24 | static_cast<Uint32>(y) << 16 |
                    static_cast<Uint32>(255 - y) << 8 | static_cast<Uint32>((y * 7 + x * 3) & 255);
        for (const SDL_Color& c : tints) {
            std::string where;
            ASSERT_EQ(cmp.differing(line, a, 0, 0, {0, 0, 256, 256}, c, where), 0)
                << "tint " << int{c.r} << "," << int{c.g} << "," << int{c.b} << "," << int{c.a}
                << " " << where;
        }
    }
    SDL_FreeSurface(line);
}

// Lines of every small width, partly off the target and cut by clips, at every alignment of
// their first pixel: the edges and the ends of rows land as SDL's do.
TEST(SoftBlitText, LinesCutByClipsAndEdgesBlendAsSdlsBlit) {
    Lcg rng{24};
    for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888}) {
        SCOPED_TRACE(SDL_GetPixelFormatName(format));
        Compare cmp(format, 61, 23);
        for (int round = 0; round < 160; ++round) {
            for (int y = 0; y < cmp.start->h; ++y)
                for (int x = 0; x < cmp.start->w; ++x) rowOf(cmp.start, y)[x] = rng() ^ rng() << 8;
            const int w = 1 + round % 37, h = 1 + static_cast<int>(rng() % 9);
            std::vector<Uint8> a(static_cast<std::size_t>(w * h));
            // Runs of clear and whole coverage among the partial, as glyphs have them.
            for (Uint8& v : a) {
                const std::uint32_t r = rng() % 8;
                v = r < 3 ? 0 : r < 5 ? 255 : static_cast<Uint8>(rng());
            }
            SDL_Surface* line = whiteLine(a, w, h);
            const int x = static_cast<int>(rng() % 80) - 12, y = static_cast<int>(rng() % 30) - 6;
            const SDL_Rect clip =
                round % 3 == 0
                    ? SDL_Rect{0, 0, 61, 23}
                    : SDL_Rect{static_cast<int>(rng() % 30), static_cast<int>(rng() % 12),
                               static_cast<int>(rng() % 40), static_cast<int>(rng() % 16)};
            const SDL_Color c =
                round % 4 == 0 ? SDL_Color{255, 255, 255, 255}
                               : SDL_Color{static_cast<Uint8>(rng()), static_cast<Uint8>(rng()),
                                           static_cast<Uint8>(rng()),
                                           static_cast<Uint8>(round % 4 == 1 ? 255 : rng())};
            std::string where;
            EXPECT_EQ(cmp.differing(line, a, x, y, clip, c, where), 0)
                << "round " << round << " w " << w << " at " << x << "," << y << " " << where;
            SDL_FreeSurface(line);
        }
    }
}

// A canvas of texts (tinted, faded, white, clipped by a scrolled mask, overlapping) drawn by a
// renderer straight into its target and by one drawing through SDL alone: the same bytes.
TEST(SoftBlitText, TextDrawnStraightInIsTheFrameSdlDraws) {
    vltest::Harness h([] {
        vl::EngineConfig c;
        c.assetsDir = std::string(VORLANTH_TEST_SCENES) + "/app_assets";
        return c;
    }());
    ASSERT_TRUE(h.loadText(R"({"entities": [
        {"name": "Camera", "components": [{"type": "Camera", "worldWidth": 9, "background": "#203040"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Title", "components": [{"type": "UIRect", "sizeDelta": [300, 120]},
                {"type": "Text", "text": "灵魂熄灭了 Soul", "fontSize": 40, "color": "#ffe9c9"}]},
            {"name": "White", "components": [{"type": "UIRect", "sizeDelta": [260, 200]},
                {"type": "Text", "text": "00:42.17", "fontSize": 33}]},
            {"name": "Faded", "components": [{"type": "UIRect", "sizeDelta": [280, 300]},
                {"type": "Text", "text": "点击屏幕继续 tap to go on and on", "fontSize": 27,
                 "color": "#ffffff73", "wrap": true, "bold": true}]},
            {"name": "Tinted", "components": [{"type": "UIRect", "sizeDelta": [250, 380]},
                {"type": "Text", "text": "第二圈", "fontSize": 61, "color": "#33e680cc",
                 "alignment": 8}]},
            {"name": "Edge", "components": [{"type": "UIRect", "sizeDelta": [300, 80],
                 "anchoredPosition": [-150, 200]},
                {"type": "Text", "text": "边缘 edge", "fontSize": 36, "color": "#ff8040"}]},
            {"name": "List", "components": [{"type": "UIRect", "sizeDelta": [120, 60],
                 "anchoredPosition": [0, -150]},
                {"type": "ScrollView", "content": "Canvas/List/Content",
                 "horizontalNormalizedPosition": 0.4}],
             "children": [{"name": "Content", "components": [
                {"type": "UIRect", "sizeDelta": [400, 60]},
                {"type": "Text", "text": "第一圈 第二圈 第三圈", "fontSize": 30, "color": "#ffd070"}]}]}
        ]}
    ]})"))
        << h.engine.scenes.lastError();
    h.run(1);
    SDL_Surface* out[2];
    for (int direct = 0; direct < 2; ++direct) {
        out[direct] = SDL_CreateRGBSurfaceWithFormat(0, 270, 480, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(out[direct]);
        {
            vlapp::Renderer renderer(r, h.engine, direct ? out[direct] : nullptr);
            ASSERT_TRUE(renderer.texts().ok()) << renderer.texts().error();
            renderer.draw(h.engine);
            SDL_RenderFlush(r);
            EXPECT_EQ(renderer.texts().keepsPixels(), direct == 1);
        }
        SDL_DestroyRenderer(r);
    }
    int differ = 0, lit = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 270; ++x) {
            differ += rowOf(out[0], y)[x] != rowOf(out[1], y)[x];
            lit += (rowOf(out[0], y)[x] & 0xFFu) > 0x80u;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(lit, 200);  // the texts are there to compare
    SDL_FreeSurface(out[0]);
    SDL_FreeSurface(out[1]);
}

// A line kept as its coverage makes SDL's texture only when asked, the one SDL_ttf rendered.
TEST(SoftBlitText, ALineKeptAsPixelsMakesItsTextureWhenAsked) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    {
        std::string fontError;
        const auto font = vlapp::findGameFont(fontError);
        ASSERT_TRUE(font) << fontError;
        vlapp::TextCache cache(r, *font);
        cache.keepPixels(true);
        const auto& block = cache.get("灵魂 soul", 24, 0, false);
        ASSERT_EQ(block.lines.size(), 1u);
        const vlapp::TextCache::Line line = block.lines[0];
        ASSERT_NE(line.alpha, nullptr);
        EXPECT_EQ(line.texture, nullptr);
        SDL_Texture* made = cache.texture(line);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(cache.texture(line), made);
        int w = 0, h = 0;
        SDL_QueryTexture(made, nullptr, nullptr, &w, &h);
        EXPECT_EQ(w, line.w);
        EXPECT_EQ(h, line.h);
        // Drawn by SDL from it: white where covered, as blendText draws it.
        SDL_FillRect(surface, nullptr, 0xFF000000u);
        SDL_Rect at{0, 0, line.w, line.h};
        SDL_RenderCopy(r, made, nullptr, &at);
        SDL_RenderFlush(r);
        std::vector<Uint32> sdl(rowOf(surface, 0), rowOf(surface, 0) + 64 * 64);
        SDL_FillRect(surface, nullptr, 0xFF000000u);
        vlapp::soft::blendText(pixelsOf(surface), {0, 0, 64, 64}, surface->format, line.alpha,
                               line.w, line.w, line.h, 0, 0, {255, 255, 255, 255});
        EXPECT_EQ(std::memcmp(sdl.data(), rowOf(surface, 0), sdl.size() * 4), 0);
        cache.keepPixels(false);
        EXPECT_EQ(cache.textureCount(), 0u);
        EXPECT_NE(cache.get("灵魂 soul", 24, 0, false).lines[0].texture, nullptr);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
}

}  // namespace text_blend_test
