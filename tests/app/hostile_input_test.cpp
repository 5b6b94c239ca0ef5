// Crafted input scripts and art that once crashed or hung the game.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/input_script.hpp"
#include "app/svg_cache.hpp"
#include "app/svg_guard.hpp"
#include "platform/log.hpp"
#include "support/harness.hpp"

namespace {

std::string nested(int depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

TEST(AppHostileInput, SetValuesBox2DOrTheStackWouldChokeOnAreLoggedAndTheLevelGoesOn) {
    // Each line once aborted or overflowed the stack on 0_0.
    const std::string lines[] = {
        "0.1 set Player Rigidbody2D.gravityScale " + nested(100000),
        "0.1 set Walls/Floor BoxCollider2D.size 0.002 1000",
        "0.1 set Player Rigidbody2D.linearDrag -1",
        "0.1 move Player 3e38 0",
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.substr(0, 60));
        vltest::Harness h;
        ASSERT_TRUE(h.load("0_0"));
        const auto events = vlapp::parseInputScript(line + "\n", "hostile.input");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_LT(vlapp::formatEvent(events[0]).size(), 300000u);  // formats back without recursing
        vlapp::InputScript script(events, "hostile.input");
        for (int i = 0; i < 30; ++i) {
            script.applyDue(h.engine, vlapp::timeAfterStep(h.engine.time, 1.0 / 60), nullptr);
            h.engine.step(1.0 / 60);
        }
        EXPECT_TRUE(script.done());
        EXPECT_GE(h.engine.log.errorCount(), 1u);
        for (const auto& l : h.engine.log.lines()) EXPECT_LT(l.text.size(), 250000u);
    }
}

TEST(AppHostileInput, ScriptsThatAreNotRegularFilesAreRefused) {
    const std::string dir = vltest::tempDir("hostile-input");
    const std::string fifo = dir + "/pipe.input";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir, std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE(path);
        try {
            vlapp::loadInputScript(path);
            ADD_FAILURE() << "read";
        } catch (const vlapp::InputScriptError& e) {
            EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos)
                << e.what();
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(AppHostileArt, LongTagsAreScannedWithoutRecursion) {
    // A 40 KB gradient start tag (or root tag) overflowed std::regex.
    const std::string pad(40000, 'a');
    const std::string grad = "<svg width=\"8\" height=\"8\"><linearGradient id=\"" + pad +
                             "\" x1=\"0.25\" y2='1'></linearGradient></svg>";
    const std::string out = vlapp::svgGradientFractionsAsPercent(grad);
    EXPECT_NE(out.find("x1=\"25%\" y2='100%'"), std::string::npos);
    EXPECT_EQ(out.size(), grad.size() + 2);
    const std::string root = "<svg data-x=\"" + pad + "\" width=\"16\" height='9'><rect/></svg>";
    const vlapp::SvgSize s = vlapp::svgIntrinsicSize(root);
    EXPECT_EQ(s.width, 16);
    EXPECT_EQ(s.height, 9);
    EXPECT_NE(vlapp::svgResized(root, 32, 18).find(" width=\"32\" height=\"18\""),
              std::string::npos);
}

TEST(AppHostileArt, GradientsNeverMeetAShapeWithOneStop) {
    // SDL_image's rasteriser reads 256 stops of a one-stop gradient, and a
    // shape takes the stops read before it (both found by fuzzing: reads
    // past the end of the heap).
    const struct {
        std::string in, out;
    } cases[] = {
        {"<linearGradient id='a'><stop offset='0'/></linearGradient>",
         "<linearGradient id='a'><stop offset='0'/><stop offset='0'/></linearGradient>"},
        {"<linearGradient id='b'><stop offset='0'/><rect fill='url(#b)'/><stop "
         "offset='1'/></linearGradient>",
         "<linearGradient id='b'><stop offset='0'/><stop offset='0'/><rect fill='url(#b)'/><stop "
         "offset='1'/>"
         "</linearGradient>"},
        // a stop after the close tag still belongs to the last gradient
        {"<radialGradient id='c'></radialGradient><stop offset='1'/>",
         "<radialGradient id='c'></radialGradient><stop offset='1'/><stop offset='1'/>"},
        {"<linearGradient id='d'/><!-- <stop offset='0'/> --><stop/>",
         ""},  // neither is a stop tag
        {"<stop offset='0'/><linearGradient id='e'></linearGradient>", ""},  // no gradient yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(vlapp::svgFirstStopsDoubled(c.in), c.out.empty() ? c.in : c.out);
    }
}

TEST(AppHostileArt, SpriteNamesAreCheckedBeforeAnyFileIsOpened) {
    const std::string dir = vltest::tempDir("hostile-art");
    std::filesystem::create_directories(dir + "/art");
    // FIFOs would block the first read: outside the art directory, and in it.
    ASSERT_EQ(::mkfifo((dir + "/outside.svg").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir + "/art/pipe.svg").c_str(), 0600), 0);
    std::ofstream(dir + "/art/good.svg")
        << "<svg width=\"4\" height=\"2\"><rect width=\"4\" height=\"2\"/></svg>";
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    vl::Log log;
    {
        vlapp::SvgCache cache(r, dir + "/art", &log);
        const struct {
            std::string name;
            const char* said;
        } cases[] = {{"../outside", "not a sprite name"},
                     {dir + "/outside", "not a sprite name"},
                     {"sub/../../outside", "not a sprite name"},
                     {"pipe", "not a regular file"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_FALSE(cache.exists(c.name));
            EXPECT_NE(log.lines().back().text.find(c.said), std::string::npos)
                << log.lines().back().text;
        }
        EXPECT_TRUE(cache.exists("good"));
        EXPECT_FLOAT_EQ(cache.aspect("good"), 2.0f);
        // A root tag the size rewrite does not find ("< svg") once came out
        // as big as its drawing (gigabytes, found by fuzzing).
        std::ofstream(dir + "/art/huge.svg")
            << "< svg><rect width=\"3000\" height=\"3000\"/></svg>";
        const vlapp::SpriteTexture t = cache.lookup("huge", 24, 24);
        EXPECT_LE(t.w, vlapp::sizeBucket(24));
        EXPECT_LE(t.h, vlapp::sizeBucket(24));
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
    std::filesystem::remove_all(dir);
}

// SDL_image's SVG reader leaves a gradient's box unwritten for a shape under
// a transform that flattens it, and indexes its colour table with NaN for
// numbers near the float range: both read outside its memory (found by
// fuzzing; the crash came and went with what the stack held). Such art is
// refused, read the way the reader itself reads tags and groups.
TEST(AppHostileArt, ArtTheSvgReaderCannotDrawSafelyIsRefused) {
    const std::string grad =
        "<defs><linearGradient id='g'><stop offset='0'/><stop offset='1'/>"
        "</linearGradient></defs>";
    auto doc = [&](const std::string& body) {
        return "<svg width='10' height='10'>" + grad + body + "</svg>";
    };
    const struct {
        std::string svg;
        const char* said;  // "" when the document is safe
    } cases[] = {
        {doc("<circle r='4' fill='url(#g)'/>"), ""},
        {doc("<g transform='translate(3 4) rotate(30 1 1) scale(0.5,2)'><rect width='2' "
             "height='2' fill='url(#g)'/></g>"),
         ""},
        {doc("<circle r='4' transform='scale(0)' fill='url(#g)'/>"), "flattens"},
        {doc("<g transform='scale(0.01)'><g transform='scale(0.01)'><circle r='4'/></g></g>"),
         "flattens"},
        // closed groups no longer count
        {doc("<g transform='scale(0.01)'></g><g transform='scale(0.01)'></g><circle r='4'/>"), ""},
        // the reader's "<g/" is no group: a transform it skips is not guessed at
        {doc("<g/ transform='scale(0.001)'><circle r='4'/>"), "outside a transform"},
        {doc("<g transform='matrix(1 2 2 4 0 0)'><path d='M0 0L4 4'/></g>"), "flattens"},
        // a transform on a gradient stays on the level it was met at
        {doc("<linearGradient id='h' transform='scale(0)'/><circle r='4'/>"), "flattens"},
        // a tag ends at its first '>', as the reader splits it
        {doc("<g id='a>b' transform='scale(0)'><circle r='4'/></g>"), "outside a transform"},
        {doc("<circle r='4' style='transform:scale(0)'/>"), "outside a transform"},
        {doc("<circle r='4' transform='scale(1 2 3)'/>"), "not understood"},
        {doc("<circle r='4' transform='scale 0'/>"), "not understood"},
        {doc("<path d='M0 0L3e38 1L-3e38 2' fill='url(#g)'/>"), "beyond what art may hold"},
        {doc("<circle r='0.000000000000000000000000000000000000001'/>"), "characters"},
        {doc("<g transform='scale(5000)'><g transform='scale(5000)'><circle/></g></g>"),
         "leave the range"},
        // documents the reader takes no picture from (and leaks what it read)
        {doc("<circle r='4'/>").insert(20, 1, '\0'), "NUL byte"},
        {doc("<svg width='0' height='4'/>"), "more than one"},
        {"<svg width='10' height='0'><circle r='4'/></svg>", "no width and height"},
        {"<svg width='10'><circle r='4'/></svg>", "no width and height"},
        {"< svg width='10' height='10' width='0'><circle r='4'/></svg>", "no width and height"},
        {"<rect width='10' height='10'/>", "no <svg>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.svg);
        const std::string why = vlapp::svgReaderHazard(c.svg);
        if (*c.said == '\0') {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(c.said), std::string::npos) << why;
        }
    }

    // Every shipped picture is drawn, as the cache hands it to the reader.
    int files = 0;
    for (const auto& f :
         std::filesystem::directory_iterator(std::string(VORLANTH_SOURCE_ASSETS) + "/art")) {
        if (f.path().extension() != ".svg") continue;
        std::ifstream in(f.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string svg = vlapp::svgResized(
            vlapp::svgFirstStopsDoubled(vlapp::svgGradientFractionsAsPercent(text.str())), 24, 24);
        EXPECT_EQ(vlapp::svgReaderHazard(svg), "") << f.path();
        ++files;
    }
    EXPECT_GT(files, 100);

    // Refused art is not drawn, and the log names the file and why.
    const std::string dir = vltest::tempDir("hostile-art-reader");
    std::filesystem::create_directories(dir + "/art");
    std::ofstream(dir + "/art/flat.svg")
        << doc("<circle r='4' transform='scale(0)' fill='url(#g)'/>");
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    vl::Log log;
    {
        vlapp::SvgCache cache(r, dir + "/art", &log);
        EXPECT_FALSE(cache.exists("flat"));
        EXPECT_EQ(cache.lookup("flat", 24, 24).texture, nullptr);
        const std::string said = log.lines().back().text;
        EXPECT_NE(said.find("flat.svg"), std::string::npos) << said;
        EXPECT_NE(said.find("flattens"), std::string::npos) << said;
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
    std::filesystem::remove_all(dir);
}

}  // namespace
