// The renderer on the software renderer: sprites, sorting, tint, pivot,
// flips, rotation and blending, read back as pixels; SVG sizing and text
// wrapping.
#include "app/renderer.hpp"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "app/icon.hpp"
#include "app/input_script.hpp"
#include "app/session.hpp"
#include "app/soft_blit.hpp"
#include "app/svg_cache.hpp"
#include "app/text_cache.hpp"
#include "level/zUIGroupController.hpp"
#include "platform/animation.hpp"
#include "platform/particles.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "support/harness.hpp"

namespace {

// Two renderers of one engine, each drawing straight into a software target
// of its own, w x h, for frames to be compared.
struct TwoTargets {
    int w, h;
    SDL_Surface* out[2];
    SDL_Renderer* sdl[2];
    std::unique_ptr<vlapp::Renderer> renderer[2];
    TwoTargets(vl::Engine& engine, int width, int height) : w(width), h(height) {
        for (int k = 0; k < 2; ++k) {
            out[k] = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
            sdl[k] = SDL_CreateSoftwareRenderer(out[k]);
            renderer[k] = std::make_unique<vlapp::Renderer>(sdl[k], engine, out[k]);
        }
    }
    ~TwoTargets() {
        for (int k = 0; k < 2; ++k) {
            renderer[k].reset();
            SDL_DestroyRenderer(sdl[k]);
            SDL_FreeSurface(out[k]);
        }
    }
    TwoTargets(const TwoTargets&) = delete;
    TwoTargets& operator=(const TwoTargets&) = delete;
    void draw(vl::Engine& engine) {
        for (int k = 0; k < 2; ++k) {
            renderer[k]->draw(engine);
            SDL_RenderFlush(sdl[k]);
        }
    }
    bool rowsDiffer(int y) const {
        return std::memcmp(static_cast<const Uint8*>(out[0]->pixels) + y * out[0]->pitch,
                           static_cast<const Uint8*>(out[1]->pixels) + y * out[1]->pitch,
                           static_cast<std::size_t>(w) * 4) != 0;
    }
    int rowsThatDiffer() const {
        int differ = 0;
        for (int y = 0; y < h; ++y) differ += rowsDiffer(y);
        return differ;
    }
    int firstRowThatDiffers() const {
        for (int y = 0; y < h; ++y)
            if (rowsDiffer(y)) return y;
        return -1;
    }
};

// A shipped level loaded with its replay, played a frame at a time.
struct LevelReplay {
    vltest::Harness h;
    bool loaded;
    vlapp::InputScript script;
    std::unique_ptr<vlapp::ControlPresser> presser;
    explicit LevelReplay(const std::string& level)
        : loaded(h.load(level)),
          script(vlapp::loadInputScript(fileOf(level)), fileOf(level).string()),
          presser(vlapp::makeUiPresser(h.engine)) {}
    static std::filesystem::path fileOf(const std::string& level) {
        return std::filesystem::path(VORLANTH_SOURCE_ASSETS) / "replays" / (level + ".input");
    }
    bool done() const { return script.done(); }
    // One frame, with the replay's input due in it unless `input` is false.
    void step(bool input = true) {
        if (input)
            script.applyDue(h.engine, vlapp::timeAfterStep(h.engine.time, 1.0 / 60), presser.get());
        h.run(1);
    }
};

const std::string kAssets = std::string(VORLANTH_TEST_SCENES) + "/app_assets";

// Renders a scene of `entities` (JSON) with a camera at the origin showing 9
// units across a 90 x 160 surface: 10 pixels a unit, world (x, y) at pixel
// (45 + 10x, 80 - 10y). Draws `frames` frames with one renderer (sprites
// settle on exact-size textures after a few).
class Shot {
public:
    // `direct`: sprites drawn straight into the surface, as on a software target.
    // `width` x `height`: another surface size (at() then maps as for 90 x 160 only).
    explicit Shot(const std::string& entities, int frames = 1, bool direct = false, int width = 90,
                  int height = 160)
        : h(config()) {
        const std::string scene = R"({"entities": [
            {"name": "Camera", "components": [{"type": "Camera", "worldWidth": 9, "background": "#000000"}]},
            )" + entities + "]}";
        EXPECT_TRUE(h.loadText(scene)) << h.engine.scenes.lastError();
        h.run(1);
        surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
        {
            vlapp::Renderer renderer(r, h.engine, direct ? surface : nullptr);
            renderer.reuseLastFrame(false);  // each frame drawn whole over the magenta
            for (int i = 0; i < frames; ++i) {
                if (i > 0) h.run(1);
                // Stale magenta shows wherever a frame leaves a pixel undrawn.
                SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 255, 0, 255, 255));
                renderer.draw(h.engine);
                SDL_RenderFlush(r);
            }
        }
        SDL_DestroyRenderer(r);
    }
    ~Shot() { SDL_FreeSurface(surface); }
    SDL_Color at(float wx, float wy) const {
        return pixel(static_cast<int>(45 + 10 * wx), static_cast<int>(80 - 10 * wy));
    }
    SDL_Color pixel(int x, int y) const {
        const auto* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    static vl::EngineConfig config() {
        vl::EngineConfig c;
        c.assetsDir = kAssets;
        return c;
    }
    vltest::Harness h;
    SDL_Surface* surface = nullptr;
};

std::string rgb(SDL_Color c) {
    return std::to_string(c.r / 32) + "," + std::to_string(c.g / 32) + "," +
           std::to_string(c.b / 32);
}

std::string box(const std::string& name, const std::string& extraEntity,
                const std::string& fields) {
    return R"({"name": ")" + name + R"(", )" + extraEntity +
           R"( "components": [{"type": "SpriteRenderer", )" + fields + "}]}";
}

TEST(AppRenderer, SpritesDrawWithOrderTintPivotFlipRotationAndBlending) {
    struct Probe {
        float x, y;
        const char* colour;  // channels / 32 as "r,g,b"
    };
    struct Case {
        const char* what;
        std::string entities;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"higher order draws over lower",
         box("A", "", R"("size": [2, 2], "color": "#ff0000", "order": 1)") + "," +
             box("B", "", R"("size": [2, 2], "color": "#0000ff", "order": 0)"),
         {{0, 0, "7,0,0"}, {3, 3, "0,0,0"}}},
        {"sorting layer before order",
         box("A", "", R"("size": [2, 2], "color": "#ff0000", "order": 5)") + "," +
             box("B", "", R"("size": [2, 2], "color": "#0000ff", "sortingLayer": 1)"),
         {{0, 0, "0,0,7"}}},
        {"tint and alpha",
         box("A", "", R"("size": [2, 2], "color": [0, 1, 0, 0.5])"),
         {{0, 0, "0,4,0"}}},
        {"pivot at the bottom left",
         box("A", "", R"("size": [2, 2], "pivot": [0, 0], "color": "#ffffff")"),
         {{0.5f, 0.5f, "7,7,7"},
          {1.5f, 1.5f, "7,7,7"},
          {-0.5f, -0.5f, "0,0,0"},
          {-0.5f, 0.5f, "0,0,0"}}},
        {"sprite art: red left half, blue right half",
         box("A", "", R"("sprite": "app_half", "size": [4, 2])"),
         {{-1, 0, "7,0,0"}, {1, 0, "0,0,7"}}},
        {"negative scale flips",
         box("A", R"("scale": [-1, 1],)", R"("sprite": "app_half", "size": [4, 2])"),
         {{-1, 0, "0,0,7"}, {1, 0, "7,0,0"}}},
        {"flipX flips",
         box("A", "", R"("sprite": "app_half", "size": [4, 2], "flipX": true)"),
         {{-1, 0, "0,0,7"}, {1, 0, "7,0,0"}}},
        {"half a turn turns it over both ways",
         box("A", R"("rotation": 180,)", R"("sprite": "app_half", "size": [4, 2])"),
         {{-1, 0, "0,0,7"}, {1, 0, "7,0,0"}, {-1.9f, 0.9f, "0,0,7"}, {2.5f, 0, "0,0,0"}}},
        {"rotation about z",
         box("A", R"("rotation": 90,)", R"("sprite": "app_half", "size": [4, 2])"),
         {{0, -1, "7,0,0"}, {0, 1, "0,0,7"}, {1.5f, 0, "0,0,0"}}},
        {"upright art stays unturned on a turned entity",
         box("A", R"("rotation": 90,)", R"("sprite": "app_half", "size": [4, 2], "upright": true)"),
         {{-1, 0, "7,0,0"}, {1, 0, "0,0,7"}, {0, 1.5f, "0,0,0"}}},
        {"upright art keeps its place and size on a turned, scaled parent",
         R"({"name": "P", "position": [1, 1], "rotation": 90, "scale": 2, "children": [)" +
             box("C", R"("position": [1, 0], "rotation": 30,)",
                 R"("sprite": "app_half", "size": [2, 1], "upright": true)") +
             "]}",
         {{0, 3, "7,0,0"}, {2, 3, "0,0,7"}, {1, 4.5f, "0,0,0"}, {3.5f, 3, "0,0,0"}}},
        {"upright art mirrored is flipped left to right",
         box("A", R"("rotation": 90, "scale": [-1, 1],)",
             R"("sprite": "app_half", "size": [4, 2], "upright": true)"),
         {{-1, 0, "0,0,7"}, {1, 0, "7,0,0"}, {0, 1.5f, "0,0,0"}}},
        {"child follows its parent's transform",
         R"({"name": "P", "position": [2, 3], "scale": 2, "children": [)" +
             box("C", R"("position": [0.5, 0],)", R"("size": [1, 1], "color": "#ffffff")") + "]}",
         {{3, 3, "7,7,7"}, {3.9f, 3.9f, "7,7,7"}, {1.5f, 3, "0,0,0"}, {3, 1.5f, "0,0,0"}}},
        {"additive glows add up",
         box("A", "", R"("size": [2, 2], "color": "#ff0000", "additive": true)") + "," +
             box("B", "", R"("size": [2, 2], "color": "#00ff00", "additive": true)"),
         {{0, 0, "7,7,0"}}},
        {"opaque art still fades with its colour's alpha",
         box("A", "", R"("sprite": "app_half", "size": [4, 2], "color": [1, 1, 1, 0.5])"),
         {{-1, 0, "4,0,0"}, {1, 0, "0,0,4"}}},
        {"opaque art covers what is under it",
         box("A", "", R"("sprite": "app_half", "size": [4, 2], "order": 1)") + "," +
             box("B", "", R"("size": [6, 3], "color": "#00ff00")"),
         {{-1, 0, "7,0,0"}, {1, 0, "0,0,7"}, {2.5f, 0, "0,7,0"}}},
        {"art with transparent corners blends at them",
         box("A", "", R"("sprite": "app_box", "size": [4, 4], "order": 1)") + "," +
             box("B", "", R"("size": [6, 6], "color": "#00ff00")"),
         {{-1.98f, 1.98f, "0,7,0"}, {-1, 1, "7,1,1"}}},
        {"a backdrop shows all round the opaque art that hides part of it",
         box("Back", R"("position": [0, 0],)",
             R"("sprite": "app_half", "size": [9, 16], "sortingLayer": -10)") +
             "," + box("Green", R"("position": [0, 3],)", R"("size": [2, 2], "color": "#00ff00")") +
             "," +
             box("Front", R"("position": [0, -3],)",
                 R"("sprite": "app_half", "size": [4, 2], "sortingLayer": 1)") +
             "," +
             box("Top", R"("position": [3, -3],)",
                 R"("size": [1, 1], "color": "#ffffff", "sortingLayer": 2)"),
         {{-3, 5, "7,0,0"},
          {3, 5, "0,0,7"},
          {0.5f, 3, "0,7,0"},
          {-1, -3, "7,0,0"},
          {1, -3, "0,0,7"},
          {3, -3, "7,7,7"},
          {-2.5f, -3, "7,0,0"},
          {2.3f, -3.5f, "0,0,7"},
          {0.5f, -1.5f, "0,0,7"},
          {-0.5f, -4.5f, "7,0,0"},
          {-3, -6, "7,0,0"}}},
        {"inactive and disabled draw nothing",
         box("A", R"("active": false,)", R"("size": [2, 2], "color": "#ff0000")") + "," +
             box("B", "", R"("size": [2, 2], "color": "#00ff00", "enabled": false)"),
         {{0, 0, "0,0,0"}}},
    };
    // The first frame draws scaled textures; later ones exact-size ones,
    // unblended where the art is opaque; through SDL and drawn directly.
    for (const bool direct : {false, true})
        for (const int frames : {1, 2 + 2 * vlapp::SvgCache::kSettleFrames})
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.what) + ", frames " + std::to_string(frames) +
                             (direct ? ", direct" : ""));
                Shot shot(c.entities, frames, direct);
                for (const auto& p : c.probes)
                    EXPECT_EQ(rgb(shot.at(p.x, p.y)), p.colour) << "at " << p.x << ", " << p.y;
            }
}

// Upright art on a turning entity is copied as the same art unturned is, pixel for pixel,
// blended or added.
TEST(AppRenderer, UprightArtOnATurnedEntityIsCopiedAsUnturnedArt) {
    for (const char* additive : {"false", "true"}) {
        SCOPED_TRACE(std::string("additive ") + additive);
        const std::string fields =
            std::string(R"("sprite": "app_box", "size": [3.3, 3.3], "additive": )") + additive;
        const std::string back =
            box("Back", "", R"("size": [9, 16], "color": "#336699", "order": -1)");
        const int frames = 2 + 2 * vlapp::SvgCache::kSettleFrames;
        Shot turned(
            back + "," +
                R"({"name": "P", "position": [0.22, -0.47], "rotation": 90, "children": [)" +
                box("C", R"("position": [1, 0], "rotation": 37,)",
                    fields + R"(, "upright": true)") +
                "]}",
            frames, true);
        Shot plain(back + "," + box("C", R"("position": [0.22, 0.53],)", fields), frames, true);
        ASSERT_EQ(turned.surface->pitch, plain.surface->pitch);
        EXPECT_EQ(std::memcmp(turned.surface->pixels, plain.surface->pixels,
                              static_cast<std::size_t>(plain.surface->pitch) * plain.surface->h),
                  0);
        EXPECT_NE(rgb(plain.at(0.22f, 0.53f)), rgb(plain.at(4, -7)));  // the art is there
    }
}

TEST(AppRenderer, CameraCentresOnItsEntityAndKeepsTheWorldWidth) {
    Shot shot(
        R"({"name": "Far", "position": [100, 50], "components": [{"type": "Camera", "worldWidth": 18}]},)" +
        box("A", R"("position": [100, 50],)", R"("size": [1, 1], "color": "#ffffff")"));
    // The newest camera is the main one; 18 units across 90 pixels: 5 pixels a unit.
    const vlapp::View v = vlapp::cameraView(shot.h.engine, 90, 160);
    EXPECT_EQ(v.center, vl::vec2(100, 50));
    EXPECT_FLOAT_EQ(v.pixelsPerUnit, 5);
    EXPECT_EQ(rgb(shot.at(0, 0)), "7,7,7");     // the box sits at the screen centre
    EXPECT_EQ(rgb(shot.at(0.4f, 0)), "0,0,0");  // and is 1 unit = 5 px wide
}

TEST(AppRenderer, AWideScreenShowsThePlayAreaFramedByItsOwnWorldAndBackdropDimmed) {
    // 320 x 160: the play area is the middle 120 x 160 (3:4), x 100 to 220.
    const std::string world = box("Ground", "", R"("size": [40, 40], "color": "#ffffff")");
    const std::string canvas =
        R"({"name": "C", "components": [{"type": "Canvas"}, {"type": "UIRect"}], "children": [
        {"name": "Corner", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
            "sizeDelta": [200, 200]}, {"type": "Image", "color": "#00ff00"}]}]})";
    const std::string dimmer =
        R"({"name": "D", "components": [{"type": "Canvas"}, {"type": "UIRect"}], "children": [
        {"name": "Dim", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
            {"type": "Image", "color": "#ff0000"}]}]})";
    struct Probe {
        int x, y;
        const char* colour;
    };
    struct Case {
        const char* what;
        std::string entities;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"the world reaches the frame, dimmed",
         world,
         {{160, 80, "7,7,7"}, {20, 80, "3,3,3"}, {300, 10, "3,3,3"}}},
        {"a widget stays in the area",
         world + "," + canvas,
         {{102, 158, "0,7,0"}, {98, 158, "3,3,3"}}},
        {"a dimmer over the area covers the frame too",
         world + "," + dimmer,
         {{160, 80, "7,0,0"}, {20, 80, "3,0,0"}, {310, 150, "3,0,0"}}},
    };
    for (const auto& c : cases)
        for (bool direct : {false, true}) {
            Shot shot(c.entities, 2, direct, 320, 160);
            for (const auto& p : c.probes)
                EXPECT_EQ(rgb(shot.pixel(p.x, p.y)), p.colour)
                    << c.what << (direct ? " (direct)" : "") << " at " << p.x << ", " << p.y;
            if (&c == &cases[0] && !direct) {  // 9 units across the area, not the window
                EXPECT_FLOAT_EQ(vlapp::cameraView(shot.h.engine, 320, 160).pixelsPerUnit,
                                120.0f / 9);
            }
        }
}

TEST(AppRenderer, SvgIsResizedAtItsRootElement) {
    EXPECT_EQ(vlapp::svgIntrinsicSize(R"(<svg width="64" height="32px">)").width, 64);
    EXPECT_EQ(vlapp::svgIntrinsicSize(R"(<svg width="64" height="32px">)").height, 32);
    EXPECT_EQ(
        vlapp::svgIntrinsicSize(R"(<?xml version="1.0"?><svg width="100%" viewBox="0 0 20,10">)")
            .width,
        20);
    EXPECT_EQ(vlapp::svgIntrinsicSize("<svgx/>").width, 0);

    const std::string art =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" stroke-width="2">)"
        R"(<rect width="20" height="10" fill="#ff0000"/></svg>)";
    const std::string resized = vlapp::svgResized(art, 120, 30);
    EXPECT_NE(resized.find(R"(width="120" height="30")"), std::string::npos) << resized;
    EXPECT_NE(resized.find(R"(viewBox="0 0 20 10")"), std::string::npos) << resized;
    EXPECT_NE(resized.find(R"(stroke-width="2")"), std::string::npos) << resized;
    SDL_RWops* rw = SDL_RWFromConstMem(resized.data(), static_cast<int>(resized.size()));
    SDL_Surface* s = IMG_LoadSVG_RW(rw);
    SDL_RWclose(rw);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 120);
    EXPECT_EQ(s->h, 30);
    SDL_FreeSurface(s);

    // Buckets hold the drawn size, at most about 12 % more, and grow with it.
    int last = 0;
    for (float px : {1.0f, 7.5f, 16.0f, 17.0f, 40.0f, 100.0f, 333.0f, 1000.0f}) {
        const int b = vlapp::sizeBucket(px);
        EXPECT_GE(b, px);
        EXPECT_LE(b, px * 1.13f + 1);
        EXPECT_GE(b, last);
        last = b;
    }
}

TEST(AppRenderer, GradientsInFractionsOfTheShapePaintAcrossIt) {
    using vlapp::svgGradientFractionsAsPercent;
    EXPECT_EQ(svgGradientFractionsAsPercent(R"(<radialGradient id="g" cx="0.5" cy='0.25' r=".5">)"),
              R"(<radialGradient id="g" cx="50%" cy='25%' r="50%">)");
    EXPECT_EQ(svgGradientFractionsAsPercent(
                  R"(<linearGradient x1="0" y1="0" x2="1" y2="0"/><rect x="1"/>)"),
              R"(<linearGradient x1="0%" y1="0%" x2="100%" y2="0%"/><rect x="1"/>)");
    // Already percentages, or in the document's own units: left alone.
    for (const char* kept : {R"(<radialGradient cx="50%" r="40%">)",
                             R"(<linearGradient gradientUnits="userSpaceOnUse" x1="0" x2="128">)",
                             R"(<circle cx="0.5" r="0.5"/>)"})
        EXPECT_EQ(svgGradientFractionsAsPercent(kept), kept);

    // A glow: opaque at its centre, fading out; the centre must show.
    const std::string glow = svgGradientFractionsAsPercent(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><defs>)"
        R"(<radialGradient id="g" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="#ffffff"/>)"
        R"(<stop offset="1" stop-color="#ffffff" stop-opacity="0"/></radialGradient></defs>)"
        R"svg(<circle cx="32" cy="32" r="32" fill="url(#g)"/></svg>)svg");
    SDL_RWops* rw = SDL_RWFromConstMem(glow.data(), static_cast<int>(glow.size()));
    SDL_Surface* loaded = IMG_LoadSVG_RW(rw);
    SDL_RWclose(rw);
    ASSERT_NE(loaded, nullptr);
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(s, nullptr);
    auto alphaAt = [s](int x, int y) {
        return static_cast<const Uint8*>(s->pixels)[y * s->pitch + x * 4 + 3];
    };
    EXPECT_GT(alphaAt(32, 32), 200);
    EXPECT_LT(alphaAt(32, 2), 40);
    SDL_FreeSurface(s);
}

TEST(AppRenderer, SpritesSettleOnTheirExactSizeAndOpaqueArtIsKnown) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    {
        vlapp::SvgCache cache(r, kAssets + "/art", nullptr);
        auto frame = [&](float w, float h) {
            const vlapp::SpriteTexture t = cache.lookup("app_half", w, h);
            cache.endFrame();
            return t;
        };
        // A new size is drawn from its bucket until it has held a few frames.
        vlapp::SpriteTexture t = frame(39.7f, 20.2f);
        EXPECT_EQ(t.w, vlapp::sizeBucket(39.7f));
        EXPECT_EQ(t.h, vlapp::sizeBucket(20.2f));
        for (int i = 1; i < vlapp::SvgCache::kSettleFrames; ++i) t = frame(39.7f, 20.2f);
        EXPECT_EQ(t.w, 40);
        EXPECT_EQ(t.h, 20);
        EXPECT_TRUE(t.opaque);  // two squares filling the whole picture
        const auto settled = cache.rasterisations();
        for (int i = 0; i < 10; ++i) frame(39.7f, 20.2f);
        EXPECT_EQ(cache.rasterisations(), settled);
        // A size that changes every frame (a tween) stays on buckets, not a
        // rasterisation a frame; one missed frame starts the count again.
        for (int i = 0; i < 12; ++i) frame(100.0f + static_cast<float>(i), 50.0f);
        EXPECT_LE(cache.rasterisations() - settled, 3u);
        frame(30, 30);
        frame(31, 31);
        frame(30, 30);
        EXPECT_EQ(frame(30, 30).w, vlapp::sizeBucket(30));
        EXPECT_EQ(frame(30, 30).w, 30);
        // Rounded corners leave transparent pixels.
        EXPECT_FALSE(cache.lookup("app_box", 32, 32).opaque);
        EXPECT_GT(cache.bytes(), 0u);
        cache.clear();
        EXPECT_EQ(cache.bytes(), 0u);
        EXPECT_EQ(cache.size(), 0u);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
}

// A size of art held already at another size, when large, is rasterised
// aside: the held size nearest it is drawn until, exactly kAsyncFrames
// frames after it was asked for, the worker's picture is there; a tween
// through large sizes rasterises nothing in the frame. Emptying the cache
// (and dropping it) with pictures on the worker loses nothing and leaks nothing.
TEST(AppRenderer, LargeSizesOfHeldArtAreRasterisedAsideAndReadyAFixedFrameLater) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    {
        using vlapp::SvgCache;
        SvgCache cache(r, kAssets + "/art", nullptr);
        auto frame = [&](float w, float h) {
            const vlapp::SpriteTexture t = cache.lookup("app_box", w, h);
            cache.endFrame();
            return t;
        };
        auto inFrame = [&] { return cache.rasterisations() - cache.backgroundRasterisations(); };
        ASSERT_GT(150 * 150, SvgCache::kInlinePixels);
        // Nothing held: its bucket at once, as ever.
        const int ready = SvgCache::kSettleFrames - 1 + SvgCache::kAsyncFrames;
        for (int i = 0; i <= ready; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const vlapp::SpriteTexture t = frame(150, 150);
            ASSERT_TRUE(t.valid());
            EXPECT_EQ(t.w, i < ready ? vlapp::sizeBucket(150) : 150);
        }
        EXPECT_EQ(inFrame(), 1u);
        EXPECT_EQ(cache.backgroundRasterisations(), 1u);
        for (int i = 0; i < 12; ++i) {
            const vlapp::SpriteTexture t = frame(160.0f + 9.0f * static_cast<float>(i), 150.0f);
            EXPECT_TRUE(t.valid());
        }
        EXPECT_EQ(inFrame(), 1u);
        frame(400, 300);  // on the worker when the cache is emptied
        cache.clear();
        EXPECT_EQ(cache.bytes(), 0u);
        EXPECT_EQ(cache.size(), 0u);
        frame(30, 30);
        frame(150, 150);
        frame(300, 300);
        frame(300, 300);
        frame(300, 300);  // on the worker when the cache goes
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
}

// Art drawn on the CPU is held once, as premultiplied pixels: SDL's texture
// is made only when something asks for it (once), and draws what a cache
// keeping textures draws, within the rounding of translucent colours.
TEST(AppRenderer, ArtKeptForTheCpuHoldsOneCopyAndMakesSdlsTextureWhenAsked) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 160, 160, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    {
        vlapp::SvgCache kept(r, kAssets + "/art", nullptr), plain(r, kAssets + "/art", nullptr);
        kept.keepPixels(vlapp::soft::spriteFormatFor(target->format));
        auto drawn = [&](SDL_Texture* tex) {
            SDL_SetRenderDrawColor(r, 40, 90, 160, 255);
            SDL_RenderClear(r);
            SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
            SDL_RenderCopy(r, tex, nullptr, nullptr);
            SDL_RenderFlush(r);
            const auto* px = static_cast<const Uint8*>(target->pixels);
            return std::vector<Uint8>(px, px + target->pitch * target->h);
        };
        // A small picture's texture is rasterised again, exactly; a large
        // one's made from its pixels, within a step of translucent colours.
        struct Case {
            const char* sprite;
            int size, tolerance;
        };
        const Case cases[] = {{"app_box", 16, 0}, {"app_wave", 150, 1}};
        std::size_t held = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.size);
            const float px = static_cast<float>(c.size);
            const vlapp::SpriteTexture t = kept.lookup(c.sprite, px, px);
            ASSERT_TRUE(t.valid());
            EXPECT_EQ(t.texture, nullptr);
            ASSERT_NE(t.pixels, nullptr);
            const std::size_t one =
                static_cast<std::size_t>(t.w) * static_cast<std::size_t>(t.h) * 4;
            EXPECT_EQ(kept.bytes(), held + one);
            SDL_Texture* made = kept.texture(t);
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(kept.texture(t), made);
            held += 2 * one;
            EXPECT_EQ(kept.bytes(), held);
            SDL_Texture* reference = plain.get(c.sprite, px, px);
            ASSERT_NE(reference, nullptr);
            const std::vector<Uint8> a = drawn(made), b = drawn(reference);
            int worst = 0;
            for (std::size_t i = 0; i < a.size(); ++i)
                worst = std::max(worst, std::abs(a[i] - b[i]));
            EXPECT_LE(worst, c.tolerance);
        }
        kept.clear();
        EXPECT_EQ(kept.bytes(), 0u);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
}

TEST(AppRenderer, OpaqueSplitHoldsEveryVisiblePixelOnceAndOnlyOpaqueOnesUnblended) {
    struct Picture {
        const char* what;
        int w, h;
        std::function<Uint8(int, int)> alpha;
        Uint32 amask = 0xff000000u;
    };
    const auto inside = [](int x, int y, int x0, int y0, int x1, int y1) {
        return x >= x0 && x < x1 && y >= y0 && y < y1;
    };
    const Picture pictures[] = {
        {"opaque", 300, 200, [](int, int) { return Uint8{255}; }},
        {"transparent", 50, 50, [](int, int) { return Uint8{0}; }},
        {"no alpha channel", 40, 30, [](int, int) { return Uint8{0}; }, 0},
        {"opaque block in a transparent margin, soft edge", 400, 300,
         [&](int x, int y) {
             if (inside(x, y, 40, 30, 360, 270)) return Uint8{255};
             return inside(x, y, 38, 28, 362, 272) ? Uint8{128} : Uint8{0};
         }},
        {"wavy top edge", 500, 400,
         [](int x, int y) {
             const double edge = 120 + 60 * std::sin(x / 40.0);
             return y >= edge + 2 ? Uint8{255} : y >= edge ? Uint8{90} : Uint8{0};
         }},
        {"ring with a hole", 200, 200,
         [](int x, int y) {
             const double d = std::hypot(x - 100, y - 100);
             return d < 60 ? Uint8{0} : d < 95 ? Uint8{255} : d < 97 ? Uint8{60} : Uint8{0};
         }},
        {"noise", 97, 61,
         [](int x, int y) { return static_cast<Uint8>((x * 7919 + y * 104729) % 3 * 127); }},
        {"translucent everywhere", 120, 80, [](int, int) { return Uint8{200}; }},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.what);
        std::vector<Uint32> px(static_cast<std::size_t>(p.w * p.h));
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                px[static_cast<std::size_t>(y * p.w + x)] = Uint32{p.alpha(x, y)} << 24 | 0x336699u;
        const auto pieces = vlapp::splitOpaque(px.data(), p.w * 4, p.w, p.h, p.amask);
        std::vector<int> covered(px.size(), 0);
        long opaquePixels = 0, visible = 0;
        for (const auto& piece : pieces) {
            const SDL_Rect& r = piece.rect;
            ASSERT_TRUE(r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= p.w &&
                        r.y + r.h <= p.h);
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y * p.w + x);
                    ++covered[i];
                    if (piece.opaque && p.amask) {
                        EXPECT_EQ(px[i] >> 24, 255u) << x << "," << y;
                    }
                }
            if (piece.opaque) opaquePixels += static_cast<long>(r.w) * r.h;
        }
        for (std::size_t i = 0; i < px.size(); ++i) {
            const bool shows = !p.amask || (px[i] >> 24) != 0;
            visible += shows;
            EXPECT_LE(covered[i], 1) << "pixel " << i % p.w << "," << i / p.w << " drawn twice";
            if (shows) {
                EXPECT_EQ(covered[i], 1) << "pixel " << i % p.w << "," << i / p.w << " left out";
            }
        }
        if (visible == 0) {
            EXPECT_TRUE(pieces.empty());
        }
        if (std::string(p.what) == "opaque" || !p.amask) {
            ASSERT_EQ(pieces.size(), 1u);
            EXPECT_TRUE(pieces[0].opaque);
        }
        // Large opaque art is mostly copied, not blended.
        if (std::string(p.what).find("edge") != std::string::npos) {
            EXPECT_GT(static_cast<double>(opaquePixels), 0.8 * static_cast<double>(visible));
        }
    }
}

TEST(AppRenderer, OpaqueArtsRunsOfOneColourFilledGiveTheCopiedPixels) {
    using vlapp::soft::Simd;
    struct Picture {
        const char* what;
        int w, h;
        std::function<Uint32(int, int)> pixel;  // premultiplied, alpha on top
        double filledAtLeast;                   // of the opaque pieces' area
    };
    // A rounded card: a soft transparent margin round a vertically shaded interior.
    constexpr int kCardW = 640, kCardH = 41;
    const auto card = [](int x, int y) -> Uint32 {
        const int m = std::min({x, y, kCardW - 1 - x, kCardH - 1 - y});
        if (m < 3) return m == 2 ? 0x80404040u : 0u;
        return 0xFF000000u | static_cast<Uint32>(0x20 + y) << 16 | 0x1040u;
    };
    const auto noise = [](int x, int y) {
        return 0xFF000000u | static_cast<Uint32>(x * 7919 + y * 104729) % 0xFFFFFFu;
    };
    // Runs of one colour are filled from 512 pixels long: the pictures are wide.
    const Picture pictures[] = {
        {"flat", 613, 37, [](int, int) { return 0xFF0B1418u; }, 0.99},
        {"shaded down", 601, 50,
         [](int, int y) { return 0xFF000000u | static_cast<Uint32>(y) << 8 | 0x30u; }, 0.99},
        {"two wide stripes", 1091, 24,
         [](int x, int) { return x < 530 ? 0xFF132227u : 0xFF0B1418u; }, 0.99},
        {"flat with a speckled patch", 700, 60,
         [&](int x, int y) {
             return x >= 50 && x < 91 && y >= 13 && y < 40 ? noise(x, y) : 0xFF224466u;
         },
         0.8},
        {"card", kCardW, kCardH, card, 0.7},
        {"noise", 600, 20, noise, 0.0},
    };
    const Simd best = vlapp::soft::bestSimd();
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.what);
        std::vector<Uint32> px(static_cast<std::size_t>(p.w * p.h));
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) px[static_cast<std::size_t>(y * p.w + x)] = p.pixel(x, y);
        auto pieces = vlapp::splitOpaque(px.data(), p.w * 4, p.w, p.h, 0xFF000000u);
        auto plain = pieces;
        vlapp::markSolidParts(pieces, px.data(), p.w * 4);
        // The parts of each piece hold its pixels once, in rows from the top; filled ones are of
        // their colour.
        long long opaqueArea = 0, filled = 0;
        for (const auto& piece : pieces) {
            if (!piece.opaque) {
                EXPECT_TRUE(piece.parts.empty());
                continue;
            }
            const SDL_Rect& r = piece.rect;
            opaqueArea += static_cast<long long>(r.w) * r.h;
            if (piece.parts.empty()) continue;
            std::vector<int> covered(static_cast<std::size_t>(r.w * r.h), 0);
            for (std::size_t i = 0; i < piece.parts.size(); ++i) {
                const SDL_Rect& q = piece.parts[i].rect;
                ASSERT_TRUE(q.w > 0 && q.h > 0 && q.x >= r.x && q.y >= r.y &&
                            q.x + q.w <= r.x + r.w && q.y + q.h <= r.y + r.h);
                if (i > 0) {
                    const SDL_Rect& b = piece.parts[i - 1].rect;
                    ASSERT_TRUE((b.y == q.y && b.h == q.h && b.x + b.w <= q.x) || b.y + b.h <= q.y);
                }
                if (piece.parts[i].solid) filled += static_cast<long long>(q.w) * q.h;
                for (int y = q.y; y < q.y + q.h; ++y)
                    for (int x = q.x; x < q.x + q.w; ++x) {
                        ++covered[static_cast<std::size_t>((y - r.y) * r.w + x - r.x)];
                        if (piece.parts[i].solid) {
                            ASSERT_EQ(px[static_cast<std::size_t>(y * p.w + x)],
                                      piece.parts[i].colour);
                        }
                    }
            }
            EXPECT_EQ(std::count(covered.begin(), covered.end(), 1),
                      static_cast<std::ptrdiff_t>(covered.size()));
        }
        EXPECT_GE(static_cast<double>(filled), p.filledAtLeast * static_cast<double>(opaqueArea));
        if (p.filledAtLeast == 0.0) {
            EXPECT_EQ(filled, 0);
        }
        // Drawn with the parts filled and copied whole, turned over or not, tinted or not,
        // clipped anywhere, on every instruction set: the same pixels.
        vlapp::SpriteTexture tex;
        tex.w = p.w;
        tex.h = p.h;
        const vlapp::soft::Pixels src{px.data(), p.w, p.w, p.h};
        const int tw = p.w + 37, th = p.h + 23;
        const SDL_Rect clips[] = {{0, 0, tw, th},
                                  {5, 3, p.w / 2 + 1, p.h / 3 + 1},
                                  {p.w / 3, p.h / 2, tw, th},
                                  {-4, -4, 9, th + 8}};
        const SDL_Point places[] = {{11, 7}, {-13, -5}, {tw - p.w + 9, 2}};
        for (const vlapp::soft::Tint tint : {vlapp::soft::kNoTint, 0xFFC08040u})
            for (int turn = 0; turn < 4; ++turn)
                for (const SDL_Rect& clip : clips)
                    for (const SDL_Point at : places) {
                        SCOPED_TRACE(::testing::Message()
                                     << "turn " << turn << " clip " << clip.x << "," << clip.y
                                     << " at " << at.x << "," << at.y << " tint " << tint);
                        auto draw = [&](const std::vector<vlapp::SpritePiece>& ps) {
                            std::vector<Uint32> out(static_cast<std::size_t>(tw * th), 0xFF5A0A5Au);
                            const vlapp::soft::Pixels dst{out.data(), tw, tw, th};
                            for (const auto& piece : ps)
                                if (piece.opaque)
                                    vlapp::copyOpaquePiece(dst, clip, src, tex, piece, at.x, at.y,
                                                           (turn & 1) != 0, (turn & 2) != 0, tint);
                            return out;
                        };
                        vlapp::soft::useSimd(Simd::Scalar);
                        const auto want = draw(plain);
                        for (const Simd level : {Simd::Scalar, Simd::Sse2, Simd::Avx2}) {
                            if (static_cast<int>(level) > static_cast<int>(best)) continue;
                            ASSERT_EQ(vlapp::soft::useSimd(level), level);
                            ASSERT_TRUE(draw(pieces) == want) << "simd " << static_cast<int>(level);
                        }
                    }
    }
    vlapp::soft::useSimd(best);
}

TEST(AppRenderer, ArtCopiedPieceByPieceLooksAsWhenBlendedWhole) {
    // app_wave: a transparent margin, a wavy opaque shape, translucent parts.
    struct Case {
        const char* what;
        std::string fields;
        SDL_BlendMode mode;
        Uint8 alpha;
        bool twice = false;  // a second one a unit right and 1.5 down, over the first
    };
    const Case cases[] = {
        {"blended", R"("sprite": "app_wave", "size": [6, 6])", SDL_BLENDMODE_BLEND, 255},
        {"faded", R"("sprite": "app_wave", "size": [6, 6], "color": [1, 1, 1, 0.5])",
         SDL_BLENDMODE_BLEND, 128},
        {"additive", R"("sprite": "app_wave", "size": [6, 6], "additive": true)", SDL_BLENDMODE_ADD,
         255},
        // Drawn straight in, a run of additive copies goes band by band (64 rows).
        {"two additive", R"("sprite": "app_wave", "size": [6, 6], "additive": true)",
         SDL_BLENDMODE_ADD, 255, true},
    };
    std::ifstream in(kAssets + "/art/app_wave.svg");
    const std::string art((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string sized = vlapp::svgResized(art, 60, 60);
    SDL_RWops* rw = SDL_RWFromConstMem(sized.data(), static_cast<int>(sized.size()));
    SDL_Surface* sprite = IMG_LoadSVG_RW(rw);
    SDL_RWclose(rw);
    ASSERT_NE(sprite, nullptr);
    for (const bool direct : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (direct ? ", direct" : ""));
            // The camera's background, then the sprite settled on its exact size.
            std::string entities = box("Art", "", c.fields);
            if (c.twice) entities += "," + box("Art2", R"("position": [1, -1.5],)", c.fields);
            Shot shot(entities, 2 + 2 * vlapp::SvgCache::kSettleFrames, direct);
            SDL_Surface* expected =
                SDL_CreateRGBSurfaceWithFormat(0, 90, 160, 32, SDL_PIXELFORMAT_RGBA32);
            SDL_FillRect(expected, nullptr, SDL_MapRGBA(expected->format, 0, 0, 0, 255));
            SDL_SetSurfaceBlendMode(sprite, c.mode);
            SDL_SetSurfaceAlphaMod(sprite, c.alpha);
            SDL_Rect at{15, 50, 60, 60};
            SDL_BlitSurface(sprite, nullptr, expected, &at);
            if (c.twice) {
                SDL_Rect second{25, 65, 60, 60};
                SDL_BlitSurface(sprite, nullptr, expected, &second);
            }
            int worst = 0, wx = 0, wy = 0;
            for (int y = 0; y < 160; ++y)
                for (int x = 0; x < 90; ++x) {
                    const auto* a = static_cast<const Uint8*>(shot.surface->pixels) +
                                    y * shot.surface->pitch + x * 4;
                    const auto* b =
                        static_cast<const Uint8*>(expected->pixels) + y * expected->pitch + x * 4;
                    for (int k = 0; k < 3; ++k)
                        if (std::abs(a[k] - b[k]) > worst) {
                            worst = std::abs(a[k] - b[k]);
                            wx = x;
                            wy = y;
                        }
                }
            EXPECT_LE(worst, 3) << "at " << wx << "," << wy;
            SDL_FreeSurface(expected);
        }
    SDL_FreeSurface(sprite);
}

// Pixels that opaque art covers later in the frame are not drawn, and the
// frame comes out exactly as when everything is drawn: shipped levels and a
// boss fight at their start and as their replays climb, drawn straight into
// a software target with and without leaving hidden pixels out.
TEST(AppRenderer, LeavingOutHiddenPixelsLeavesTheFrameAsDrawingEverything) {
    constexpr int kW = 180, kH = 320;
    for (const char* level : {"0_2", "1_9", "Boss_1_14"}) {
        SCOPED_TRACE(level);
        LevelReplay play(level);
        vltest::Harness& h = play.h;
        ASSERT_TRUE(play.loaded) << h.engine.scenes.lastError();
        TwoTargets t(h.engine, kW, kH);
        t.renderer[1]->skipHidden(false);
        for (auto& r : t.renderer) r->reuseLastFrame(false);  // drawn whole over the magenta
        int compared = 0;
        for (int frame = 0; frame < 2400 && !play.done(); ++frame) {
            play.step();
            if (frame % 200 > 2 * vlapp::SvgCache::kSettleFrames) continue;
            // Stale magenta shows wherever a frame leaves a pixel undrawn.
            for (SDL_Surface* o : t.out) SDL_FillRect(o, nullptr, 0xFFFF00FFu);
            t.draw(h.engine);
            ++compared;
            const bool same = t.firstRowThatDiffers() < 0;
            EXPECT_TRUE(same) << "frame " << frame;
            if (!same) break;
        }
        EXPECT_GT(compared, 20);
    }
}

// A turned or scaled picture (sampled, not copied) with opaque art drawn over part of it later is
// sampled only where it shows, turned, grown and hidden whole alike, and the frame comes out as
// drawing everything.
TEST(AppRenderer, SampledArtIsDrawnOnlyWhereLaterOpaqueArtLeavesItShowing) {
    constexpr int kW = 90, kH = 160;
    struct Case {
        const char* what;
        const char* transform;
        double shownAtMost;  // of the pixels blended drawing everything
    };
    const Case cases[] = {
        {"turned", R"("position": [0.5, 0], "rotation": 30,)", 0.75},
        {"grown", R"("position": [0.3, 0.2], "scale": 1.37,)", 0.75},
        {"hidden whole", R"("position": [2.5, 0], "scale": 0.5,)", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vltest::Harness h(Shot::config());
        // An opaque plain box over the right half of the screen, drawn after the picture.
        ASSERT_TRUE(
            h.loadText(R"({"entities": [
            {"name": "Camera", "components": [{"type": "Camera", "worldWidth": 9, "background": "#000000"}]},
            )" + box("Art", c.transform, R"("sprite": "app_wave", "size": [5, 5])") +
                       "," +
                       box("Cover", R"("position": [2.5, 0],)",
                           R"("size": [4.5, 16], "color": [0.2, 0.6, 0.3, 1], "order": 1)") +
                       "]}"))
            << h.engine.scenes.lastError();
        h.run(1);
        TwoTargets t(h.engine, kW, kH);
        t.renderer[1]->skipHidden(false);
        // Rasterised as first drawn: the first frame samples the grown picture from a texture of
        // another size (later ones copy one of its exact size).
        for (auto& r : t.renderer) {
            r->reuseLastFrame(false);
            r->prepareArt(false);
        }
        double blended[2] = {0, 0};
        for (int frame = 0; frame < 2 + 2 * vlapp::SvgCache::kSettleFrames; ++frame) {
            h.run(1);
            for (SDL_Surface* o : t.out) SDL_FillRect(o, nullptr, 0xFFFF00FFu);
            for (int k = 0; k < 2; ++k) {
                const auto before = vlapp::soft::written().blended + vlapp::soft::written().added;
                t.renderer[k]->draw(h.engine);
                SDL_RenderFlush(t.sdl[k]);
                if (frame == 0)
                    blended[k] = static_cast<double>(vlapp::soft::written().blended +
                                                     vlapp::soft::written().added - before);
            }
            ASSERT_LT(t.firstRowThatDiffers(), 0) << "frame " << frame;
        }
        ASSERT_GT(blended[1], 0);
        EXPECT_LE(blended[0], c.shownAtMost * blended[1]);
    }
}

// A panel over the level (the revival panel: a dimmer over the whole screen and an opaque card
// on it) leaves out the level and the dimmer under the card's opaque middle, and the frame comes
// out as drawing everything, while it opens and once up, at a size where the card is copied.
TEST(AppRenderer, APanelsOpaqueCardHidesTheLevelAndDimmerUnderIt) {
    constexpr int kW = 540, kH = 960;
    vltest::Harness h;
    ASSERT_TRUE(h.load("0_2")) << h.engine.scenes.lastError();
    h.run(30);
    TwoTargets t(h.engine, kW, kH);
    t.renderer[1]->skipHidden(false);
    for (auto& r : t.renderer) r->reuseLastFrame(false);  // drawn whole over the magenta
    auto written = [] {
        const vlapp::soft::Written& w = vlapp::soft::written();
        return static_cast<double>(w.copied + w.blended + w.added);
    };
    double closed = 0, open = 0;  // pixels written leaving out what is hidden
    constexpr int kOpenAt = 2, kFrames = kOpenAt + 3 * vlapp::SvgCache::kSettleFrames;
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame == kOpenAt) {
            ASSERT_TRUE(zUIGroupController::instance);
            zUIGroupController::instance->f_PanelRevival_TurnOn();
        }
        h.run(1);
        for (SDL_Surface* o : t.out) SDL_FillRect(o, nullptr, 0xFFFF00FFu);
        for (int k = 0; k < 2; ++k) {
            const double before = written();
            t.renderer[k]->draw(h.engine);
            SDL_RenderFlush(t.sdl[k]);
            if (k == 0) (frame < kOpenAt ? closed : open) = written() - before;
        }
        const int differ = t.firstRowThatDiffers();
        ASSERT_LT(differ, 0) << "frame " << frame << ", row " << differ;
    }
    // Drawing everything, the panel adds the dimmer over the whole screen and the card (900 x
    // 1180 of 1080 x 1920) over it; leaving out what it hides, the level and the dimmer under the
    // card's opaque middle go (two fifths of the screen and more), so it adds about half a screen.
    EXPECT_LT(open - closed, 1.0 * kW * kH);
}

// The camera moving every frame (a dozen pixels), what an opaque panel that stays as it was
// hides is kept from the last frame: only the screen around it is drawn again, byte for byte
// as the frame drawn whole. The revival panel opens (its card's parts coming up over a second),
// stays up while its hint changes, slides across a few frames
// (its card's box moving), comes to rest and closes.
TEST(AppRenderer, AnOpaquePanelLeftAsItWasKeepsWhatItHidesWhileTheCameraMoves) {
    constexpr int kW = 540, kH = 960;
    vltest::Harness h;
    ASSERT_TRUE(h.load("0_2")) << h.engine.scenes.lastError();
    h.run(30);
    ASSERT_TRUE(zUIGroupController::instance);
    vl::Entity* camera = nullptr;
    for (vl::Camera* c : h.engine.findComponents<vl::Camera>()) camera = &c->entity();
    vl::Entity* card = nullptr;
    h.engine.forEachEntity([&card](vl::Entity& e) {
        const std::string p = e.path();
        if (p.size() >= 18 && p.compare(p.size() - 18, 18, "panel_Revival/Card") == 0) card = &e;
    });
    ASSERT_TRUE(camera && card);
    auto* cardRect = card->getComponent<vl::UIRect>();
    vl::Text* hint = card->find("Hint")->getComponent<vl::Text>();
    ASSERT_TRUE(cardRect && hint);
    const vl::vec3 start = camera->position();
    TwoTargets t(h.engine, kW, kH);
    t.renderer[1]->reuseLastFrame(false);
    constexpr int kOpen = 10, kHint = 80, kSlide = 100, kRest = 106, kClose = 130, kEnd = 140;
    int kept = 0;  // frames under the panel drawn in part
    long long most = 0;
    for (int frame = 0; frame < kEnd; ++frame) {
        if (frame == kOpen) zUIGroupController::instance->f_PanelRevival_TurnOnAnimated();
        if (frame == kHint) hint->text = "再看一次";
        if (frame >= kSlide && frame < kRest) cardRect->anchoredPosition.x += 7;
        if (frame == kClose) zUIGroupController::instance->f_PanelRevival_TurnOff();
        h.run(1);
        // Up 12 pixels a frame, back down every 40 frames, never to where it was.
        camera->setPosition(
            {start.x,
             start.y + 0.2f * static_cast<float>(frame % 40) + 0.01f * static_cast<float>(frame),
             start.z});
        t.draw(h.engine);
        const vlapp::Renderer::FrameDrawn& how = t.renderer[0]->lastFrame();
        if (frame >= kOpen + 70 && frame < kClose && !how.whole) {
            ++kept;
            most = std::max(most, how.pixels);
        }
        const int row = t.firstRowThatDiffers();
        ASSERT_EQ(row, -1) << "frame " << frame << " first differs in row " << row << " ("
                           << (how.whole ? "drawn whole" : "drawn in part") << ")";
    }
    // Up and left alone, nearly every frame keeps the card (900 x 1180 of 1080 x 1920, its
    // opaque middle over half the screen).
    EXPECT_GT(kept, 30);
    EXPECT_LT(most, 0.6 * kW * kH);
}

// Under a plain opaque card, the camera moving every frame, each kind of change over, under
// and to the card is drawn byte for byte as the frame drawn whole; only what may not have
// changed is kept (`keeps`: the frame is drawn in part).
TEST(AppRenderer, WhatAnOpaqueCardHidesIsKeptOnlyWhileItAndWhatIsOverItStayAsTheyWere) {
    constexpr int kW = 540, kH = 960;
    vltest::Harness h(Shot::config());
    ASSERT_TRUE(h.loadText(R"({"entities": [
        {"name": "Camera", "components": [{"type": "Camera", "worldWidth": 9, "background": "#102030"}]},
        {"name": "Wall", "components": [{"type": "SpriteRenderer", "size": [8, 30], "color": [0.8, 0.3, 0.1, 1]}]},
        {"name": "Spot", "position": [0.5, 0.5, 0],
         "components": [{"type": "SpriteRenderer", "sprite": "app_half", "size": [2, 1], "order": 1}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Dim", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                           {"type": "Image", "color": [0, 0, 0, 0.5]}]},
            {"name": "Card", "components": [{"type": "UIRect", "sizeDelta": [1000, 1600]},
                                            {"type": "Image", "color": [0.2, 0.1, 0.4, 1]}]},
            {"name": "Label", "components": [{"type": "UIRect", "sizeDelta": [500, 100]},
                                             {"type": "Text", "text": "12", "fontSize": 60}]},
            {"name": "Badge", "components": [{"type": "UIRect", "anchoredPosition": [0, -300], "sizeDelta": [120, 120]},
                                             {"type": "Image", "color": [0.9, 0.9, 0.2, 0.7]}]}]}
    ]})"))
        << h.engine.scenes.lastError();
    h.run(1);
    vl::Entity* camera = h.engine.find("Camera");
    auto image = [&h](const char* name) {
        return h.engine.find(std::string("Canvas/") + name)->getComponent<vl::Image>();
    };
    auto rect = [&h](const char* name) {
        return h.engine.find(std::string("Canvas/") + name)->getComponent<vl::UIRect>();
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        bool keeps;
    };
    const Step steps[] = {
        {"only the camera moves", [] {}, true},
        {"the text over the card changes",
         [&] { h.engine.find("Canvas/Label")->getComponent<vl::Text>()->text = "13"; }, true},
        {"the badge over the card moves", [&] { rect("Badge")->anchoredPosition.x += 30; }, true},
        {"the badge goes", [&] { h.engine.find("Canvas/Badge")->setActive(false); }, true},
        {"the dimmer under the card darkens", [&] { image("Dim")->color.a = 0.7f; }, true},
        {"the card changes colour", [&] { image("Card")->color.r = 0.3f; }, false},
        {"and stays so", [] {}, true},
        {"the card slides", [&] { rect("Card")->anchoredPosition.x += 9; }, false},
        {"the card fades a little", [&] { image("Card")->color.a = 0.9f; }, false},
        {"and stays half seen through", [] {}, false},
        {"the card comes back", [&] { image("Card")->color.a = 1; }, false},
        {"the badge comes back over it", [&] { h.engine.find("Canvas/Badge")->setActive(true); },
         true},
        {"the card goes", [&] { h.engine.find("Canvas/Card")->setActive(false); }, false},
    };
    TwoTargets t(h.engine, kW, kH);
    t.renderer[1]->reuseLastFrame(false);
    float y = 0;
    auto frame = [&] {
        y += 0.3f;  // 18 pixels
        camera->setPosition({0, y, 0});
        h.run(1);
        t.draw(h.engine);
    };
    for (int i = 0; i < 2 * vlapp::SvgCache::kSettleFrames; ++i) frame();  // settled
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        frame();
        EXPECT_EQ(!t.renderer[0]->lastFrame().whole, step.keeps);
        EXPECT_EQ(t.rowsThatDiffer(), 0) << "rows that differ";
    }
}

// One change a frame to a still scene, each drawn again only where it
// changed and byte for byte as the same scene drawn whole: calls that
// swap places in the order, move a pixel, go, come back, fade, or change
// their text; a frame with no change draws nothing.
TEST(AppRenderer, EachKindOfChangeIsDrawnAgainWhereItChanged) {
    constexpr int kW = 540, kH = 960;  // 60 pixels a unit, 9 x 16 tiles of 64 pixels
    vltest::Harness h(Shot::config());
    ASSERT_TRUE(h.loadText(R"({"entities": [
        {"name": "Camera", "components": [{"type": "Camera", "worldWidth": 9, "background": "#102030"}]},
        {"name": "A", "components": [{"type": "SpriteRenderer", "size": [2, 2], "color": [1, 0, 0, 0.6]}]},
        {"name": "B", "position": [0.5, 0.5, 0],
         "components": [{"type": "SpriteRenderer", "size": [2, 2], "color": [0, 0, 1, 0.6], "order": 1}]},
        {"name": "C", "position": [-0.5, 0.8, 0],
         "components": [{"type": "SpriteRenderer", "sprite": "app_half", "size": [2, 1], "additive": true, "order": 2}]},
        {"name": "D", "position": [2, -3, 0], "rotation": 30,
         "components": [{"type": "SpriteRenderer", "sprite": "app_half", "size": [2, 1]}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Panel", "components": [{"type": "UIRect", "sizeDelta": [300, 200]},
                                             {"type": "Image", "color": [0, 1, 0, 0.5]}]},
            {"name": "Label", "components": [{"type": "UIRect", "sizeDelta": [300, 80]},
                                             {"type": "Text", "text": "12", "fontSize": 40}]}]}
    ]})"))
        << h.engine.scenes.lastError();
    h.run(1);
    auto sprite = [&h](const char* name) {
        return h.engine.find(name)->getComponent<vl::SpriteRenderer>();
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        bool drawsNothing;
    };
    const Step steps[] = {
        {"nothing changes", [] {}, true},
        {"two overlapping sprites swap places in the order", [&] { sprite("A")->order = 5; },
         false},
        {"a sprite moves one pixel",
         [&] {
             h.engine.find("B")->setPosition({0.5f + 1 / 60.0f, 0.5f, 0});
         },
         false},
        {"a rotated sprite turns",
         [&] {
             h.engine.find("D")->setLocalEulerAngles({0, 0, 40});
         },
         false},
        {"an additive sprite goes", [&] { sprite("C")->setEnabled(false); }, false},
        {"and comes back", [&] { sprite("C")->setEnabled(true); }, false},
        {"a sprite fades", [&] { sprite("B")->color.a = 0.3f; }, false},
        {"a panel closes", [&] { h.engine.find("Canvas/Panel")->setActive(false); }, false},
        {"and opens", [&] { h.engine.find("Canvas/Panel")->setActive(true); }, false},
        {"a text changes",
         [&] { h.engine.find("Canvas/Label")->getComponent<vl::Text>()->text = "13"; }, false},
        {"nothing changes again", [] {}, true},
    };
    TwoTargets t(h.engine, kW, kH);
    t.renderer[1]->reuseLastFrame(false);
    auto frame = [&] { t.draw(h.engine); };
    for (int i = 0; i < 2 * vlapp::SvgCache::kSettleFrames; ++i) frame();  // settled
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        frame();
        const vlapp::Renderer::FrameDrawn& how = t.renderer[0]->lastFrame();
        EXPECT_FALSE(how.whole);
        EXPECT_EQ(how.rects == 0, step.drawsNothing) << how.rects << " rectangles";
        EXPECT_EQ(t.rowsThatDiffer(), 0) << "rows that differ";
    }
    // Scribbled on by someone else, the target is drawn whole once told.
    SDL_FillRect(t.out[0], nullptr, 0xFFFF00FFu);
    t.renderer[0]->forgetLastFrame();
    frame();
    EXPECT_TRUE(t.renderer[0]->lastFrame().whole);
    EXPECT_EQ(std::memcmp(t.out[0]->pixels, t.out[1]->pixels,
                          static_cast<std::size_t>(t.out[0]->pitch) * kH),
              0);
}

// Drawn from what changed since the last frame, a frame is byte for byte
// the same state drawn whole: levels climbed by their replays (deaths and
// revivals on the way), a boss fight with its shots, bursts and HUD, and a
// landscape screen with its dimmed frame. One renderer reuses its last
// frame; the other, drawing every frame alike, draws each whole.
TEST(AppRenderer, DrawingOnlyWhatChangedLeavesTheFrameAsDrawnWhole) {
    // `idle`: frames first left alone (the player standing at the start, the camera settling).
    // `reused`: the share of the frames at least drawn from the last frame.
    struct Case {
        const char* level;
        int w, h, idle, frames;
        double reused;
    };
    const Case cases[] = {{"0_2", 540, 960, 300, 1800, 0.4},
                          {"1_5", 540, 960, 200, 1500, 0.4},
                          {"Boss_1_4", 540, 960, 0, 3000, 0.03},
                          {"Boss_1_14", 360, 640, 0, 2400, 0.5},
                          {"0_2", 960, 540, 300, 600, 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " at " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        LevelReplay play(c.level);
        vltest::Harness& h = play.h;
        ASSERT_TRUE(play.loaded) << h.engine.scenes.lastError();
        TwoTargets t(h.engine, c.w, c.h);
        t.renderer[1]->reuseLastFrame(false);
        int partial = 0, untouched = 0, drawn = 0, compared = 0;
        for (int frame = 0; frame < c.idle + c.frames && !play.done(); ++frame) {
            play.step(frame >= c.idle);
            t.draw(h.engine);
            const vlapp::Renderer::FrameDrawn& how = t.renderer[0]->lastFrame();
            partial += !how.whole && how.rects > 0;
            untouched += !how.whole && how.rects == 0;
            ++drawn;
            if (frame % 3 != 0) continue;
            ++compared;
            const int row = t.firstRowThatDiffers();
            EXPECT_EQ(row, -1) << "frame " << frame << " first differs in row " << row << " ("
                               << (how.whole ? "drawn whole" : "drawn in part") << ")";
            if (row >= 0) break;
        }
        EXPECT_GT(compared, 100);
        // Frames were drawn from the last one, not whole.
        EXPECT_GT(partial + untouched, c.reused * drawn)
            << partial << " drawn in part, " << untouched << " untouched of " << drawn;
    }
}

// Drawn in strips of any height, a frame is byte for byte the frame drawn in one pass: art,
// dots and additive runs, lines, plain boxes, a panel, wrapped text and pictures straddling the
// strips' edges, rotated, scaled, flipped and turned art, and calls SDL scales (a partly filled
// bar, particles with a sprite), which no strip cuts through.
TEST(AppRenderer, AFrameDrawnInStripsIsTheFrameDrawnInOnePass) {
    constexpr int kW = 360, kH = 640;  // 40 pixels a unit
    vltest::Harness h(Shot::config());
    ASSERT_TRUE(h.loadText(R"({"entities": [
        {"name": "Camera", "components": [{"type": "Camera", "worldWidth": 9, "background": "#203040"}]},
        {"name": "Backdrop", "components": [{"type": "SpriteRenderer", "sprite": "app_box", "size": [9, 16], "order": -5}]},
        {"name": "Slab", "position": [1.3, 2.1, 0],
         "components": [{"type": "SpriteRenderer", "size": [3.1, 2.3], "color": "#40a060", "order": 2}]},
        {"name": "Turned", "position": [-1.2, -3.3, 0], "rotation": 33,
         "components": [{"type": "SpriteRenderer", "sprite": "app_wave", "size": [4, 4], "order": 1}]},
        {"name": "Squashed", "position": [2.2, -5.4, 0], "rotation": -12, "scale": [1.7, 0.6, 1],
         "components": [{"type": "SpriteRenderer", "sprite": "app_half", "size": [3, 1.5], "color": [1, 1, 1, 0.8], "order": 4}]},
        {"name": "Flipped", "position": [-2.7, 4.6, 0],
         "components": [{"type": "SpriteRenderer", "sprite": "app_wave", "size": [2, 2], "flipX": true, "flipY": true, "order": 3}]},
        {"name": "Sparks", "position": [0.4, 0.6, 0], "components": [
            {"type": "ParticleSystem", "burst": 40, "rate": 0, "speed": 2.5, "spread": 360, "lifetime": 9,
             "sizeStart": 0.9, "sizeEnd": 0.2, "colorStart": "#e07030c0", "colorEnd": "#3070e040",
             "additive": true, "order": 6}]},
        {"name": "Glints", "position": [-0.9, 1.8, 0], "components": [{"type": "SpriteRenderer", "sprite": "app_wave", "size": [2.5, 2.5], "additive": true, "order": 6}]},
        {"name": "Glints2", "position": [1.5, -1.1, 0], "components": [{"type": "SpriteRenderer", "sprite": "app_box", "size": [1.5, 3.5], "additive": true, "order": 6}]},
        {"name": "Smoke", "position": [-1.5, -0.5, 0], "components": [
            {"type": "ParticleSystem", "burst": 25, "rate": 0, "speed": 1.5, "spread": 360, "lifetime": 9,
             "sizeStart": 1.2, "sizeEnd": 0.5, "colorStart": "#a0a0a080", "colorEnd": "#60606040", "order": 7}]},
        {"name": "Motes", "position": [2.5, 3.5, 0], "components": [
            {"type": "ParticleSystem", "burst": 12, "rate": 0, "speed": 1, "spread": 360, "lifetime": 9,
             "sizeStart": 1.3, "sizeEnd": 0.2, "sprite": "app_box", "order": 8}]},
        {"name": "Wire", "components": [{"type": "LineRenderer", "width": 0.15, "color": "#ffe080", "order": 9,
            "points": [[-4, 7, 0], [3.5, 1, 0], [-3, -6.5, 0]]}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "UIRect"}], "children": [
            {"name": "Panel", "components": [{"type": "UIRect", "sizeDelta": [300, 430]},
                                             {"type": "Image", "color": [0, 0.2, 0.1, 0.55]}]},
            {"name": "Words", "components": [{"type": "UIRect", "sizeDelta": [260, 300]},
                {"type": "Text", "text": "灵魂向上攀登，穿过陷阱与黑暗 climbing on and on", "fontSize": 44, "lineSpacing": 1.3}]},
            {"name": "Badge", "components": [{"type": "UIRect", "anchoredPosition": [-150, 250], "sizeDelta": [150, 150]},
                                             {"type": "Image", "sprite": "app_box"}]},
            {"name": "Bar", "components": [{"type": "UIRect", "anchoredPosition": [120, -330], "sizeDelta": [280, 90]},
                                           {"type": "Image", "sprite": "app_half", "fillAmount": 0.6}]},
            {"name": "Kept", "components": [{"type": "UIRect", "anchoredPosition": [200, 40], "sizeDelta": [120, 380]},
                                            {"type": "Image", "sprite": "app_half", "preserveAspect": true}]}]}
    ]})"))
        << h.engine.scenes.lastError();
    h.run(1);
    TwoTargets t(h.engine, kW, kH);
    for (auto& r : t.renderer) r->reuseLastFrame(false);  // drawn whole over the magenta
    t.renderer[1]->drawInBands(0);
    for (const int rows : {1, 5, 37, 64, 200, 639}) {
        SCOPED_TRACE(std::to_string(rows) + " rows a strip");
        t.renderer[0]->drawInBands(rows);
        for (int frame = 0; frame < 2 * vlapp::SvgCache::kSettleFrames + 2; ++frame) {
            h.run(1);  // the particles fly apart
            for (SDL_Surface* o : t.out) SDL_FillRect(o, nullptr, 0xFFFF00FFu);
            t.draw(h.engine);
        }
        EXPECT_GT(t.renderer[0]->lastFrame().passes, 1);
        EXPECT_EQ(t.renderer[1]->lastFrame().passes, 1);
        EXPECT_EQ(t.firstRowThatDiffers(), -1);
    }
}

// Levels climbed by their replays, deaths, revivals, HUD, panels and boss fights and all,
// drawn in strips (whole, or what changed) as drawn in one pass; a landscape screen's
// framing backdrop, scaled by SDL, keeps whole.
TEST(AppRenderer, LevelsDrawnInStripsAreTheLevelsDrawnInOnePass) {
    struct Case {
        const char* level;
        int w, h, frames;
    };
    const Case cases[] = {{"0_2", 540, 960, 1500},
                          {"1_9", 360, 640, 1500},
                          {"Boss_1_9", 540, 960, 2400},
                          {"1_2", 960, 540, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " at " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        LevelReplay play(c.level);
        vltest::Harness& h = play.h;
        ASSERT_TRUE(play.loaded) << h.engine.scenes.lastError();
        TwoTargets t(h.engine, c.w, c.h);
        t.renderer[0]->drawInBands(48);
        t.renderer[1]->drawInBands(0);
        t.renderer[1]->reuseLastFrame(false);
        int banded = 0, compared = 0;
        for (int frame = 0; frame < c.frames && !play.done(); ++frame) {
            play.step();
            t.draw(h.engine);
            banded += t.renderer[0]->lastFrame().passes > 1;
            if (frame % 4 != 0) continue;
            ++compared;
            const int row = t.firstRowThatDiffers();
            EXPECT_EQ(row, -1) << "frame " << frame << " first differs in row " << row;
            if (row >= 0) break;
        }
        EXPECT_GT(compared, 100);
        EXPECT_GT(banded, compared);  // most frames drawn are drawn in strips
    }
}

// A level's first frames are drawn whole over whatever the target held
// before (the last scene's frame): none of it may show through, even where
// art not yet at its exact size stands in for the art that hides the rest.
TEST(AppRenderer, ALevelsFirstFramesLeaveNothingOfWhatTheTargetHeld) {
    std::vector<std::string> levels;
    for (const auto& f : std::filesystem::directory_iterator(
             std::filesystem::path(VORLANTH_SOURCE_ASSETS) / "replays"))
        if (const std::string stem = f.path().stem().string();
            f.path().extension() == ".input" && !stem.ends_with("_3star"))
            levels.push_back(stem);
    std::sort(levels.begin(), levels.end());
    ASSERT_GT(levels.size(), 20u);
    constexpr int kW = 540, kH = 960;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(out);
    const Uint32 stale = SDL_MapRGBA(out->format, 255, 0, 255, 255);
    for (const std::string& level : levels) {
        SCOPED_TRACE(level);
        vltest::Harness h;
        ASSERT_TRUE(h.load(level)) << h.engine.scenes.lastError();
        h.run(1);
        vlapp::Renderer renderer(sdl, h.engine, out);
        for (int frame = 0; frame < 6; ++frame) {
            SDL_FillRect(out, nullptr, stale);
            renderer.forgetLastFrame();
            renderer.draw(h.engine);
            SDL_RenderFlush(sdl);
            int left = 0, firstX = -1, firstY = -1;
            for (int y = 0; y < kH; ++y) {
                const auto* row = reinterpret_cast<const Uint32*>(
                    static_cast<const Uint8*>(out->pixels) + y * out->pitch);
                for (int x = 0; x < kW; ++x)
                    if (row[x] == stale && left++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
            }
            EXPECT_EQ(left, 0) << "frame " << frame << ": " << left
                               << " pixels left undrawn, the first at " << firstX << "," << firstY;
            h.run(1);
        }
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(out);
}

// A scene's art is rasterised as the scene comes up, at the sizes it is
// drawn at: a sprite hidden at first, one in a template a component names
// (and in the template that one names) and a picture of a hidden UI panel
// draw later without a rasterisation, however long they waited; the next
// scene lets them go.
TEST(AppRenderer, ASceneArtIsRasterisedWhenItComesUpNotWhenFirstDrawn) {
    vltest::Harness h(Shot::config());
    h.engine.scenes.templates().define("tArtInner", R"({"name": "Inner", "scale": 2,
        "components": [{"type": "SpriteRenderer", "sprite": "app_box", "size": [1.5, 1.5]}]})");
    h.engine.scenes.templates().define("tArt", R"({"name": "Art",
        "components": [{"type": "SpriteRenderer", "sprite": "app_half", "size": [3, 1]},
                       {"type": "tHolder", "spawn": "tArtInner"}]})");
    ASSERT_TRUE(h.loadText(R"({"entities": [
        {"name": "Camera", "components": [{"type": "Camera", "worldWidth": 9}]},
        {"name": "Hidden", "active": false, "position": [0, 2], "scale": [1, 2],
         "components": [{"type": "SpriteRenderer", "sprite": "app_wave", "size": [2, 2]}]},
        {"name": "Spawner", "components": [{"type": "tHolder", "spawn": "tArt"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Panel", "active": false,
             "components": [{"type": "UIRect", "sizeDelta": [300, 200]},
                            {"type": "Image", "sprite": "app_box"}]}]}
    ]})"))
        << h.engine.scenes.lastError();
    h.run(1);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 90, 160, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    {
        vlapp::Renderer renderer(r, h.engine, surface);
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) {
                h.run(1);
                renderer.draw(h.engine);
                SDL_RenderFlush(r);
            }
        };
        frames(1);
        const std::uint64_t prepared = renderer.sprites().rasterisations();
        EXPECT_EQ(prepared, 4u);  // the hidden sprite, both templates' and the panel's
        EXPECT_EQ(renderer.sprites().preparedBytes(), renderer.sprites().bytes());
        // Long unused, then shown: nothing waits for the rasteriser.
        frames(700);
        h.engine.find("Hidden")->setActive(true);
        h.engine.find("Canvas/Panel")->setActive(true);
        vl::Entity* art =
            h.engine.instantiate(vl::TemplateRef{"tArt"}, {1, -2, 0}, vl::quat(1, 0, 0, 0));
        ASSERT_NE(art, nullptr);
        ASSERT_NE(
            h.engine.instantiate(vl::TemplateRef{"tArtInner"}, {-2, -4, 0}, vl::quat(1, 0, 0, 0)),
            nullptr);
        frames(2 * vlapp::SvgCache::kSettleFrames);
        EXPECT_EQ(renderer.sprites().rasterisations(), prepared);
        // The pictures are where they are drawn: the template's red and blue halves.
        auto px = [surface](float wx, float wy) {
            const auto* p = static_cast<const Uint8*>(surface->pixels) +
                            static_cast<int>(80 - 10 * wy) * surface->pitch +
                            static_cast<int>(45 + 10 * wx) * 4;
            return SDL_Color{p[2], p[1], p[0], p[3]};  // ARGB8888 in memory: B, G, R, A
        };
        EXPECT_EQ(rgb(px(0.2f, -2)), "7,0,0");
        EXPECT_EQ(rgb(px(1.8f, -2)), "0,0,7");
        // Another scene: what the first one kept ages out like the rest.
        ASSERT_TRUE(h.loadText(R"({"entities": [
            {"name": "Camera", "components": [{"type": "Camera", "worldWidth": 9}]}]})"));
        frames(1);
        EXPECT_EQ(renderer.sprites().preparedBytes(), 0u);
        frames(800);
        EXPECT_EQ(renderer.sprites().size(), 0u);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
}

// A hidden panel's text is rendered as the scene comes up, and kept: the
// panel opening long after renders nothing in its frame.
TEST(AppRenderer, AHiddenPanelsTextIsRenderedWhenTheSceneComesUp) {
    vltest::Harness h(Shot::config());
    ASSERT_TRUE(h.loadText(R"({"entities": [
        {"name": "Camera", "components": [{"type": "Camera", "worldWidth": 9}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Panel", "active": false,
             "components": [{"type": "UIRect", "sizeDelta": [300, 200]},
                            {"type": "Text", "text": "灵魂熄灭了", "fontSize": 40}]}]}
    ]})"))
        << h.engine.scenes.lastError();
    h.run(1);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 90, 160, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    {
        vlapp::Renderer renderer(r, h.engine, surface);
        ASSERT_TRUE(renderer.texts().ok()) << renderer.texts().error();
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) {
                h.run(1);
                renderer.draw(h.engine);
                SDL_RenderFlush(r);
            }
        };
        frames(1);
        const std::uint64_t rendered = renderer.texts().renders();
        EXPECT_EQ(rendered, 1u);
        frames(700);
        h.engine.find("Canvas/Panel")->setActive(true);
        frames(2);
        EXPECT_EQ(renderer.texts().renders(), rendered);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
}

// The sprite frames an animator swaps in are rasterised with the scene's
// art, at the size of the renderer showing them: playing them rasterises nothing.
TEST(AppRenderer, AnAnimatorsSpriteFramesArePreparedWithTheScene) {
    vltest::Harness h(Shot::config());
    h.engine.subsystem<vl::Animation>()->define("tSwap", R"({"layers": [{"states": [
        {"name": "Go", "length": 0.1, "loop": true, "tracks": [
            {"path": "Art", "property": "sprite", "keys": [[0, "app_box"], [0.05, "app_wave"]]}]}]}]})");
    ASSERT_TRUE(h.loadText(R"({"entities": [
        {"name": "Camera", "components": [{"type": "Camera", "worldWidth": 9}]},
        {"name": "Spin", "components": [{"type": "Animator", "controller": "tSwap"}], "children": [
            {"name": "Art", "scale": [2, 1],
             "components": [{"type": "SpriteRenderer", "sprite": "app_half", "size": [2, 2]}]}]}
    ]})"))
        << h.engine.scenes.lastError();
    h.run(1);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 90, 160, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    {
        vlapp::Renderer renderer(r, h.engine, surface);
        renderer.draw(h.engine);
        const std::uint64_t prepared = renderer.sprites().rasterisations();
        EXPECT_EQ(prepared, 2u);  // both frames (the first shown already), at 40 x 20
        for (int i = 0; i < 30; ++i) {
            h.run(1);
            renderer.draw(h.engine);
            SDL_RenderFlush(r);
        }
        EXPECT_EQ(renderer.sprites().rasterisations(), prepared);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
}

// Art rasterised as the scene comes up draws the frame a settled one drew
// before: levels and a boss fight, upright and on a landscape screen.
TEST(AppRenderer, PreparedArtDrawsTheFramesArtRasterisedWhenDrawnSettlesOn) {
    const int sizes[][2] = {{180, 320}, {320, 180}};
    for (const char* level : {"0_2", "1_5", "Boss_1_9"})
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            SCOPED_TRACE(std::string(level) + " at " + std::to_string(w) + "x" + std::to_string(h));
            vltest::Harness hn;
            ASSERT_TRUE(hn.load(level)) << hn.engine.scenes.lastError();
            hn.run(60);
            TwoTargets t(hn.engine, w, h);
            t.renderer[1]->prepareArt(false);
            for (int frame = 0; frame < 2 * vlapp::SvgCache::kSettleFrames + 2; ++frame) {
                hn.run(1);
                t.draw(hn.engine);
            }
            EXPECT_GT(t.renderer[0]->sprites().preparedBytes(), 0u);
            EXPECT_EQ(t.rowsThatDiffer(), 0) << "rows that differ";
        }
}

// Soft-dot particles drawn straight into the target: each dot centred on
// its particle at its size, its middle the particle's colour, added to or
// blended over what is there, a faded one fainter; the same either side of
// its middle, where added dots cross the rows drawn as one band (64 rows).
TEST(AppRenderer, ParticleDotsDrawnStraightInSitOnTheirParticles) {
    struct Case {
        const char* what;
        float x, y, size;
        const char* color;
        bool additive;
        int r, g, b;  // the middle pixel over the grey backdrop box (odd sizes: a middle)
    };
    // The backdrop: 100 in every colour byte.
    const Case cases[] = {
        {"added", 0.33f, 1.63f, 1.5f, "#ff8040ff", true, 255, 228, 164},
        {"blended", -1.06f, 2.61f, 1.1f, "#ff8040ff", false, 255, 128, 64},
        {"faded, added", 0.5f, -4.83f, 2.3f, "#ff804080", true, 228, 164, 132},
        {"faded, blended", 1.74f, 0.05f, 0.7f, "#ff804080", false, 178, 114, 82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char json[640];
        std::snprintf(json, sizeof json, R"({"name": "Grey", "components": [
            {"type": "SpriteRenderer", "size": [9, 16], "color": "#646464ff", "order": -1}]},
            {"name": "Glow", "position": [%g, %g], "components": [
            {"type": "ParticleSystem", "burst": 1, "rate": 0, "speed": 0, "lifetime": 5,
             "sizeStart": %g, "sizeEnd": %g, "colorStart": "%s", "colorEnd": "%s",
             "additive": %s}]})",
                      c.x, c.y, c.size, c.size, c.color, c.color, c.additive ? "true" : "false");
        Shot shot(json, 3, true);
        // The pixel holding the particle's centre is the brightest of its row and column.
        const int cx = static_cast<int>(45 + 10 * c.x), cy = static_cast<int>(80 - 10 * c.y);
        const SDL_Color mid = shot.pixel(cx, cy);
        EXPECT_NEAR(mid.r, c.r, 3);
        EXPECT_NEAR(mid.g, c.g, 3);
        EXPECT_NEAR(mid.b, c.b, 3);
        int lo = cx, hi = cx, top = cy, bottom = cy;
        for (int x = 0; x < 90; ++x) {
            EXPECT_LE(shot.pixel(x, cy).g, mid.g) << "x " << x;
            if (shot.pixel(x, cy).g != 100) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
        for (int y = 0; y < 160; ++y) {
            EXPECT_LE(shot.pixel(cx, y).g, mid.g) << "y " << y;
            if (shot.pixel(cx, y).g != 100) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        // Lit across its size (the soft rim fades to nothing at the edge), about its centre.
        const int n = static_cast<int>(std::lround(10 * c.size));
        EXPECT_GE(hi - lo + 1, n - 3);
        EXPECT_LE(hi - lo + 1, n);
        EXPECT_LE(std::abs((lo + hi) - 2 * cx), 2);
        EXPECT_GE(bottom - top + 1, n - 3);
        EXPECT_LE(bottom - top + 1, n);
        EXPECT_LE(std::abs((top + bottom) - 2 * cy), 2);
        auto bytes = [&shot](int x, int y) {
            const SDL_Color p = shot.pixel(x, y);
            return p.r << 16 | p.g << 8 | p.b;
        };
        for (int k = 1; k <= n / 2; ++k) {
            EXPECT_EQ(bytes(cx, cy - k), bytes(cx, cy + k)) << "row " << k;
            EXPECT_EQ(bytes(cx - k, cy), bytes(cx + k, cy)) << "column " << k;
        }
    }
}

// Drawn straight in, a run of added dots and added copies goes down the
// screen a band at a time with the background filled just ahead of it; the
// frame is the one drawn with the background filled first (an off-screen
// line before the run), and with the dots and copies in runs of their own
// (a line between them): dots wider than a band, crossing bands, larger than
// the dots kept by size, copies across band edges, all of them clipped at the
// screen's edges.
TEST(AppRenderer, AddedRunsDrawnBandByBandLeaveTheFrameAsDrawnInTurn) {
    constexpr int kW = 360, kH = 640;  // 40 pixels a unit
    std::string dots, copies;
    struct Glow {
        float x, y, size;
    };
    const Glow glows[] = {{-3.1f, 7.4f, 1.9f},   {0.4f, 1.57f, 3.3f}, {2.2f, 1.3f, 0.6f},
                          {-4.4f, -2.05f, 1.2f}, {1.0f, -5.5f, 7.2f}, {4.3f, 0.0f, 2.4f},
                          {-1.7f, -7.9f, 1.0f}};
    for (const Glow& g : glows) {
        char json[480];
        std::snprintf(json, sizeof json, R"({"name": "Glow", "position": [%g, %g], "components": [
            {"type": "ParticleSystem", "burst": 1, "rate": 0, "speed": 0, "lifetime": 5,
             "sizeStart": %g, "sizeEnd": %g, "colorStart": "#e07030c0", "colorEnd": "#e07030c0",
             "additive": true, "order": 1}]},)",
                      g.x, g.y, g.size, g.size);
        dots += json;
    }
    for (const auto& [x, y] : {std::pair{-4.0f, 6.9f}, std::pair{0.6f, 1.6f},
                               std::pair{3.9f, -3.2f}, std::pair{-0.5f, -7.6f}})
        copies +=
            box("Art", R"("position": [)" + std::to_string(x) + ", " + std::to_string(y) + "],",
                R"("sprite": "app_wave", "size": [2.5, 2.5], "additive": true, "order": 3)") +
            ",";
    auto line = [](int order) {
        return R"({"name": "Off", "components": [{"type": "LineRenderer", "width": 0.1, "order": )" +
               std::to_string(order) + R"(, "points": [[20, 20, 0], [21, 20, 0]]}]},)";
    };
    const std::string last = box("Tail", R"("position": [30, 30],)", R"("size": [1, 1])");
    auto frame = [&](const std::string& entities) {
        Shot shot(entities + last, 2 + 2 * vlapp::SvgCache::kSettleFrames, true, kW, kH);
        const auto* px = static_cast<const Uint8*>(shot.surface->pixels);
        std::vector<Uint8> out;
        for (int y = 0; y < kH; ++y)
            out.insert(out.end(), px + y * shot.surface->pitch,
                       px + y * shot.surface->pitch + kW * 4);
        return out;
    };
    const std::vector<Uint8> banded = frame(dots + copies);
    // Something was drawn, over the background everywhere else.
    std::size_t lit = 0, clear = 0;
    for (std::size_t i = 0; i < banded.size(); i += 4) {
        lit += banded[i] > 0;
        clear += banded[i] == 0 && banded[i + 1] == 0 && banded[i + 2] == 0 && banded[i + 3] == 255;
    }
    EXPECT_GT(lit, banded.size() / 4 / 5);
    EXPECT_GT(clear, banded.size() / 4 / 5);
    EXPECT_TRUE(banded == frame(line(0) + dots + copies)) << "background filled first";
    EXPECT_TRUE(banded == frame(dots + line(2) + copies)) << "dots and copies apart";
}

// Text measured at 10 pixels a character, and a wrapping case.
int tenPixelsAChar(const std::string& s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n * 10;
}

struct WrapCase {
    const char* text;
    float width;
    std::vector<std::string> lines;
};

TEST(AppRenderer, TextWrapsAtSpacesAndBetweenCjkCharacters) {
    const WrapCase cases[] = {
        {"aaa bbb ccc", 70, {"aaa bbb", "ccc"}},
        {"你好世界", 20, {"你好", "世界"}},
        {"Hi 你好", 40, {"Hi 你", "好"}},
        {"one\ntwo", 0, {"one", "two"}},
        {"abcdefghij", 40, {"abcd", "efgh", "ij"}},
        {"no wrap at all here", 0, {"no wrap at all here"}},
        {"", 50, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vlapp::wrapText(c.text, c.width, tenPixelsAChar), c.lines);
    }
}

TEST(AppRenderer, ChineseLinesBreakAtClausesAndNeverStartWithAClosingMark) {
    const WrapCase cases[] = {
        // A full stop that would start a line takes the last character along.
        {"你好世界。", 40, {"你好世", "界。"}},
        {"一二三四五六七八九十，好", 100, {"一二三四五六七八九", "十，好"}},
        // A comma past 40% of a full line is where it breaks.
        {"一二三四五，六七八九十", 80, {"一二三四五，", "六七八九十"}},
        {"黑暗中有一本旧书，没有人知道它在那里有多久了。",
         170,
         {"黑暗中有一本旧书，", "没有人知道它在那里有多久了。"}},
        // So is the end of a dash.
        {"给灵魂一颗星——去商店为我们评分吧！", 160, {"给灵魂一颗星——", "去商店为我们评分吧！"}},
        // A comma early in the line is not worth a short line.
        {"一，二三四五六七八九", 80, {"一，二三四五六七", "八九"}},
        // An opening bracket goes down with what it opens.
        {"一二三「四五」", 40, {"一二三", "「四五」"}},
        // Text that fits is left alone.
        {"你好，世界。", 60, {"你好，世界。"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vlapp::wrapText(c.text, c.width, tenPixelsAChar), c.lines);
    }
}

TEST(AppRenderer, TextTexturesAreCachedNotRerenderedEachFrame) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    {
        std::string fontError;
        const auto font = vlapp::findGameFont(fontError);
        ASSERT_TRUE(font) << fontError;
        vlapp::TextCache cache(r, *font);
        ASSERT_TRUE(cache.ok()) << cache.error();
        const auto& a = cache.get("你好 world", 24, 0, false);
        ASSERT_EQ(a.lines.size(), 1u);
        SDL_Texture* first = a.lines[0].texture;
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(cache.get("你好 world", 24, 0, false).lines[0].texture, first);
            cache.endFrame();
        }
        EXPECT_EQ(cache.textureCount(), 1u);
        cache.get("你好 world", 30, 0, false);
        EXPECT_EQ(cache.textureCount(), 2u);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
}

}  // namespace

namespace {
// Fills and frees blocks of many sizes, so memory handed out next holds
// `byte` (twice: large blocks freed once are kept for reuse the second time).
void scrambleFreeMemory(unsigned char byte) {
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::unique_ptr<unsigned char[]>> blocks;
        for (std::size_t size = 16; size <= (std::size_t{1} << 22); size *= 2)
            for (int k = 0; k < (size > (std::size_t{1} << 14) ? 1 : 8); ++k) {
                blocks.emplace_back(new unsigned char[size]);
                std::memset(blocks.back().get(), byte, size);
            }
    }
}
}  // namespace

// The SVG reader is handed every shipped picture; none may come out
// depending on what memory held before (a reader bug once drew a stray band
// down one backdrop that way, different on every run).
TEST(AppRenderer, EveryPictureRasterisesTheSameWhateverMemoryHeldBefore) {
    int files = 0;
    for (const auto& f :
         std::filesystem::directory_iterator(std::string(VORLANTH_SOURCE_ASSETS) + "/art")) {
        if (f.path().extension() != ".svg") continue;
        SCOPED_TRACE(f.path().filename().string());
        std::vector<std::vector<unsigned char>> pixels;
        for (const unsigned char byte : {0x00, 0xA5}) {
            scrambleFreeMemory(byte);
            std::string error;
            SDL_Surface* s = vlapp::rasteriseSvgFile(f.path(), 200, 200, error);
            ASSERT_NE(s, nullptr) << error;
            const auto* p = static_cast<const unsigned char*>(s->pixels);
            pixels.emplace_back(p, p + static_cast<std::ptrdiff_t>(s->pitch) * s->h);
            SDL_FreeSurface(s);
        }
        EXPECT_EQ(pixels[0], pixels[1]);
        ++files;
    }
    EXPECT_GT(files, 100);
}
