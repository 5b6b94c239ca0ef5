// Runs the real program headless: command line, input scripts, dump,
// exit codes and the offscreen screenshot.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/harness.hpp"

namespace {

using vltest::readFile;

namespace fs = std::filesystem;
using nlohmann::json;

// VORLANTH_TEST_SCENES comes from outside this file and must be something a std::string can be
// built from. Tests append names such as "/app_basic.json", so it needs no trailing slash.
const std::string kScenes = VORLANTH_TEST_SCENES;

// The default code of -1 cannot be mistaken for 0, 1 or 2, the exit codes the tests below expect.
struct RunResult {
    int code = -1;
    std::string output;  // stdout and stderr
};

// Makes one literal word for a POSIX shell: inside single quotes neither spaces nor $ are special.
// An empty string becomes '' and so still counts as an argument.
std::string quote(const std::string& s) {
    std::string q = "'";
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and opens the string again: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Fixture for tests that start the program as a child process. A test writes its scripts with
// file(), starts the program with run(), then checks the exit code, the output and the parsed
// dump. Everything lands under dir, and the data directory dir/data is kept between run() calls of
// one test, so a later run sees what an earlier one stored.
class AppProgram : public testing::Test {
protected:
    void SetUp() override { dir = vltest::tempDir("app"); }
    // Removes scripts, dumps, images and the data directory together. GoogleTest calls this after
    // a failed ASSERT as well, so files needed for a diagnosis have to be printed before the test
    // ends.
    void TearDown() override { fs::remove_all(dir); }

    std::string file(const std::string& name, const std::string& text) {
        const std::string p = (fs::path(dir) / name).string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file, so the child process finds the whole text. An existing file of the same name
        // is replaced.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // Runs the program with `args` (already quoted where needed), prefixed by `env`.
    RunResult run(const std::string& args, const std::string& env = "") {
        const std::string out = (fs::path(dir) / "out.txt").string();
        // env is raw shell text placed before the binary, so it can hold assignments
        // (FONTCONFIG_FILE=...) or a wrapping command (env -u ..., xvfb-run ...). Paths go through
        // quote(), but args is inserted as it is. The order of the redirections matters: 2>&1 has
        // to follow the file so that stderr joins stdout there.
        const std::string cmd = env + " " + quote(VORLANTH_BINARY) + " --data-dir " +
                                quote(dir + "/data") + " " + args + " >" + quote(out) + " 2>&1";
        const int status = std::system(cmd.c_str());
        RunResult r;
        // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
        // 512. If the shell did not exit normally, or could not be started, the result is -1.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The next run() overwrites out.txt, so the text is copied into the result now.
        r.output = readFile(out);
        return r;
    }
    // Reads whatever dump.json holds at the moment, so the run before it must have been given
    // dumpArg(); otherwise an earlier dump of the same test would be read again. A missing or
    // malformed dump makes the parser throw, which GoogleTest reports as a failure.
    json dump() { return json::parse(readFile(fs::path(dir) / "dump.json")); }
    std::string dumpArg() { return "--dump " + quote(dir + "/dump.json"); }

    // Returns a pointer into d, not a copy: it is valid until d is destroyed or assigned a new
    // dump. The first entity with exactly this path wins, and null means there is none. The lookup
    // on a const object requires every entity visited to have a "path" key.
    static const json* entity(const json& d, const std::string& path) {
        for (const auto& e : d["entities"])
            if (e["path"] == path) return &e;
        return nullptr;
    }

    std::string dir;
};

TEST_F(AppProgram, InputScriptEffectsShowInTheDump) {
    const std::string script = file("play.txt",
                                    "# steer right, then tweak the scene\n"
                                    "0 key-down D\n"
                                    "0.5 set Box SpriteRenderer.order 7\n"
                                    "0.5 set Box SpriteRenderer.sprite \"two words\"\n"
                                    "0.5 move Box 3 4\n"
                                    "1.0 call Rope LineRenderer.setPositionCount 5\n"
                                    "1.0 set Ghost SpriteRenderer.order 1\n");
    const RunResult r = run("--headless --scene-file " + quote(kScenes + "/app_play.json") +
                            " --input " + quote(script) + " --frames 90 " + dumpArg());
    ASSERT_EQ(r.code, 0) << r.output;
    const json d = dump();
    EXPECT_EQ(d["scene"], "app_play");
    EXPECT_EQ(d["frame"], 90);
    // 90 frames in 1.5 s means a default step of 1/60 s, the basis for the frame counts used
    // elsewhere in these tests.
    EXPECT_NEAR(d["time"].get<double>(), 1.5, 1e-6);
    for (const char* key : {"timeScale", "listenerVolume", "targetFrameRate", "scenesLoaded",
                            "prefs", "sounds", "log"})
        EXPECT_TRUE(d.contains(key)) << key;

    const json* box = entity(d, "Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ((*box)["components"]["SpriteRenderer"]["order"], 7);
    EXPECT_EQ((*box)["components"]["SpriteRenderer"]["sprite"], "two words");
    // The move event gives x and y, and z is expected to be 0. Comparing exactly works because 3
    // and 4 have exact floating-point values.
    EXPECT_EQ((*box)["position"], json::array({3.0, 4.0, 0.0}));
    EXPECT_EQ((*entity(d, "Rope"))["components"]["LineRenderer"]["points"].size(), 5u);
    // The key reached the game: the soul steers right.
    const json* player = entity(d, "Player");
    ASSERT_NE(player, nullptr);
    // The script has no key-up, so D is still held when the dump is written at frame 90.
    EXPECT_EQ((*player)["components"]["zPlayer"]["isMoveRight"], true);
    EXPECT_GT((*player)["velocity"][0].get<double>(), 0.0);
    // A failing event is an error line naming the script line; the run went on.
    bool logged = false;
    // The log may hold other lines too, so one entry containing the text is enough.
    for (const auto& l : d["log"])
        logged = logged ||
                 l["text"].get<std::string>().find("play.txt:7: set Ghost") != std::string::npos;
    EXPECT_TRUE(logged) << d["log"].dump();
}

TEST_F(AppProgram, LoadEventSwitchesSceneAndRunEndsAfterTheLastEvent) {
    // At 1/60 s a frame, 0.25 s is 15 frames, the frame count expected below.
    const std::string script = file("load.txt", "0.25 load Splash\n");
    const RunResult r = run("--headless --scene-file " + quote(kScenes + "/app_basic.json") +
                            " --input " + quote(script) + " " + dumpArg());
    ASSERT_EQ(r.code, 0) << r.output;
    const json d = dump();
    EXPECT_EQ(d["scene"], "Splash");
    // The starting scene is listed as well, in loading order.
    EXPECT_EQ(d["scenesLoaded"], json::array({"app_basic", "Splash"}));
    // Without --frames the run stops after the frame the last event applied in.
    EXPECT_EQ(d["frame"], 15);
    EXPECT_EQ(entity(d, "Box"), nullptr);
}

TEST_F(AppProgram, ReloadingTheHomeScreenSetsUpEveryStoreOfTheNewcomerEntity) {
    // The home screen's stores share one entity; loaded again, its progress
    // store removes that entity first, and the high-score store and the
    // sound bank beside it must still run their own creation steps.
    {
        SCOPED_TRACE("muted, then home again: full volume");
        const std::string script =
            file("mute.txt", "0.1 call Stores zSoundController.Pause\n0.3 load HomeScreen\n");
        // 30 frames are 0.5 s, which leaves 0.2 s after the reload at 0.3 s for the scene to
        // settle before the dump.
        const RunResult r = run("--headless --scene HomeScreen --frames 30 --input " +
                                quote(script) + " " + dumpArg());
        ASSERT_EQ(r.code, 0) << r.output;
        const json d = dump();
        EXPECT_EQ(d["listenerVolume"], 1.0);
        EXPECT_EQ(d["scenesLoaded"], json::array({"HomeScreen", "HomeScreen"}));
        int stores = 0;
        // The comparison yields a bool that is added as 0 or 1, so this counts the entities with
        // that name.
        for (const auto& e : d["entities"]) stores += e["name"] == "Stores";
        EXPECT_EQ(stores, 1) << "the newcomer is gone";
        // The first bank's music plays on; the newcomer, on its way out,
        // starts no second copy of it.
        int music = 0;
        for (const auto& s : d["sounds"]) music += s["clip"] == "music_ambient";
        EXPECT_EQ(music, 1);
    }
    {
        // This run shares the data directory with the block above, so it does not start from empty
        // storage; the reset call has to bring the stored values back.
        SCOPED_TRACE("reset in the chooser, then home again: first-run values");
        const std::string script =
            file("reset.txt",
                 "0.1 load ChooseMaps\n"
                 "0.5 call Controller zChooseMapsController.f_ResetPlayerpref\n"
                 "0.7 load HomeScreen\n");
        const RunResult r = run("--headless --scene HomeScreen --frames 60 --input " +
                                quote(script) + " " + dumpArg());
        ASSERT_EQ(r.code, 0) << r.output;
        const json d = dump();
        const json& prefs = d["prefs"];
        // The sum is written by group so that a wrong total of 65 can be traced to the group that
        // changed.
        EXPECT_EQ(prefs.size(), 3u + 10u + 50u + 2u);  // unlocks, circle 0, circle 1, endless
        // value() falls back to 0 for a missing key, so an absent entry fails the comparison
        // instead of throwing. The expected numbers are the largest and smallest 32-bit signed
        // integers.
        EXPECT_EQ(prefs.value("C0_BestTime_0", 0), 2147483647);
        EXPECT_EQ(prefs.value("C1_Deaths_24", 0), 2147483647);
        EXPECT_EQ(prefs.value("Endless_BestScore", 0), -2147483648LL);
    }
}

TEST_F(AppProgram, TheFontIsFoundThroughFontconfigAndWithoutOneTheGameRefusesToStart) {
    const fs::path wqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    if (!fs::exists(wqy)) GTEST_SKIP() << "WenQuanYi Micro Hei is not installed";
    // A font configuration of its own per case: which fonts it sees, and
    // optionally a rule renaming them as they are scanned.
    auto config = [&](const std::string& name, const std::vector<fs::path>& fonts,
                      const std::string& renameTo) {
        // Fonts and cache sit in a directory named after the case, so the scan of one case, with
        // its renaming rule, cannot be reused from the cache by another.
        const fs::path fontDir = fs::path(dir) / name / "fonts";
        fs::create_directories(fontDir);
        // The link gets a new file name, so a path containing "/moved-" in the output proves the
        // font came through this configuration and not from its usual place.
        for (const auto& f : fonts)
            fs::create_symlink(f, fontDir / ("moved-" + f.filename().string()));
        std::string rule;
        // With target "scan" the rule changes the family while fontconfig reads the file, so the
        // same font file can stand in for a differently named one. An empty renameTo adds no rule.
        if (!renameTo.empty())
            rule =
                R"(<match target="scan"><edit name="family" mode="assign" binding="strong"><string>)" +
                renameTo + "</string></edit></match>";
        return file(name + ".conf", "<?xml version=\"1.0\"?><fontconfig><dir>" + fontDir.string() +
                                        "</dir><cachedir>" +
                                        (fs::path(dir) / name / "cache").string() + "</cachedir>" +
                                        rule + "</fontconfig>");
    };
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    struct Case {
        const char* what;
        std::vector<fs::path> fonts;
        const char* renameTo;
        int code;
        const char* logged;  // a line of the output
    };
    const Case cases[] = {
        {"the preferred font, somewhere else", {wqy}, "", 0, "font: WenQuanYi Micro Hei ("},
        {"another CJK font", {wqy}, "Some Other Hei", 0, "font: Some Other Hei ("},
        {"no font at all", {}, "", 1, "no font for the game's Chinese texts is installed"},
        {"only a font without Chinese",
         {dejavu},
         "",
         1,
         "no font for the game's Chinese texts is installed"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A case without fonts must still run, so the existence check applies to cases that list
        // one. If that font is not installed, the case is passed over.
        if (!c.fonts.empty() && !fs::exists(c.fonts[0])) continue;
        // The counter gives fc0, fc1 and so on. Reusing a name would make create_symlink throw,
        // because the link would already be there.
        const std::string conf = config("fc" + std::to_string(n++), c.fonts, c.renameTo);
        const std::string png = dir + "/font.png";
        // Clears the image of the previous case, so the existence check below speaks for this run
        // alone. Removing a file that is not there is no error.
        fs::remove(png);
        const RunResult r =
            run("--headless --frames 1 --scene HomeScreen --screenshot " + quote(png),
                "FONTCONFIG_FILE=" + quote(conf));
        EXPECT_EQ(r.code, c.code) << r.output;
        EXPECT_NE(r.output.find(c.logged), std::string::npos) << r.output;
        EXPECT_EQ(fs::exists(png), c.code == 0);
        if (c.code == 0) {
            EXPECT_NE(r.output.find("/moved-"), std::string::npos)
                << "the moved file is the one used";
        }
    }
}

TEST_F(AppProgram, BadArgumentsAndScriptsExitTwo) {
    // Starts with a space because it is appended directly to other arguments.
    const std::string scene = " --scene-file " + quote(kScenes + "/app_basic.json");
    const std::string bad = file("bad.txt", "0 key-down D\n\n1.0 jump Player\n");
    struct Case {
        std::string args;
        const char* message;
    };
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer can hold. The
    // 100000-letter value still fits: the shell gets the whole command as one argument, and Linux
    // limits a single argument to 128 KiB.
    const Case cases[] = {
        {"--headless --bogus", "--bogus"},
        {"--headless --frames -3" + scene, "--frames"},
        {"--headless --frames many" + scene, "--frames"},
        {"--headless --dt 0" + scene, "--dt"},
        {"--headless --scene A --scene-file x.json", "excludes"},
        {"--headless --scene ../x", "not a scene name"},
        {"--headless --size 12by5" + scene, "--size"},
        {"--headless --record r.txt" + scene, "--record needs a window"},
        {"--headless --input " + quote(bad) + scene, "bad.txt:3: unknown event \"jump\""},
        {"--headless --input " + quote(dir + "/missing.txt") + scene,
         "cannot read the input script"},
        // Hostile values: a number past 64 bits once ran for ever, a
        // directory read as an empty script, /dev/zero ran out of memory.
        {"--headless --frames 99999999999999999999" + scene, "--frames"},
        {"--headless --frames 18446744073709551616" + scene, "--frames"},
        {"--headless --input " + quote(dir) + scene, "not a regular file"},
        {"--headless --input /dev/zero" + scene, "not a regular file"},
        {"--headless --ads " + std::string(100000, 'a') + "." + scene, "--ads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.code, 2) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

TEST_F(AppProgram, SceneLoadFailuresExitOne) {
    // Three different failures: an unknown scene name, a file that does not exist, and a file that
    // exists but cannot be loaded. The last must stay at index 2, because it is run again below to
    // check that the message names the component.
    const std::string cases[] = {
        "--headless --scene NoSuchScene --frames 1",
        "--headless --scene-file " + quote(dir + "/nothing.json") + " --frames 1",
        "--headless --scene-file " + quote(kScenes + "/app_broken.json") + " --frames 1",
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args);
        const RunResult r = run(args);
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_NE(r.output.find("vorlanth: cannot load"), std::string::npos) << r.output;
    }
    const RunResult broken = run(cases[2]);
    EXPECT_NE(broken.output.find("NoSuchComponent"), std::string::npos) << broken.output;
}

TEST_F(AppProgram, HelpAndVersion) {
    const RunResult help = run("--help");
    EXPECT_EQ(help.code, 0);
    for (const char* opt :
         {"--headless", "--dt", "--scene", "--scene-file", "--data-dir", "--frames", "--input",
          "--record", "--dump", "--screenshot", "--seed", "--ads"})
        EXPECT_NE(help.output.find(opt), std::string::npos) << opt;
    const RunResult version = run("--version");
    EXPECT_EQ(version.code, 0);
    // An exact comparison, so a stray warning on stdout or stderr fails it too.
    EXPECT_EQ(version.output, std::string("vorlanth ") + VORLANTH_VERSION + "\n");
}

TEST_F(AppProgram, SettingsFromTheCommandLineReachTheEngine) {
    const RunResult r = run("--headless --seed 7 --ads off --frames 0 --scene-file " +
                            quote(kScenes + "/app_basic.json") + " " + dumpArg());
    ASSERT_EQ(r.code, 0) << r.output;
    // With --frames 0 no frame runs, yet the dump is still written.
    EXPECT_EQ(dump()["frame"], 0);
    // The preference store lives in the data directory.
    EXPECT_TRUE(fs::is_directory(dir + "/data"));
}

// The language is a setting of the settings panel: chosen there, it is kept
// in the data directory's settings.json, and the next run shows English
// where it showed Chinese; the dump keeps the Chinese in each Text's `text`
// and shows what is drawn as `shown`.
TEST_F(AppProgram, EnglishChosenInTheSettingsPanelShowsAndPersists) {
    const std::string tagline = "Canvas/Tagline";
    RunResult r = run("--headless --scene HomeScreen --frames 5 " + dumpArg());
    ASSERT_EQ(r.code, 0) << r.output;
    json d = dump();
    EXPECT_EQ(d["settings"]["language"], "zh");
    ASSERT_NE(entity(d, tagline), nullptr);
    // "shown" is absent here, while the text is in its original language; it appears once a
    // translation is drawn.
    EXPECT_FALSE((*entity(d, tagline))["components"]["Text"].contains("shown"));

    // The order matters: the first tap opens the panel holding the other two controls, and the
    // last one closes it, which is checked through activeSelf.
    const std::string script = file("english.txt",
                                    "0.2 tap Canvas/SettingsButton\n"
                                    "0.4 tap Canvas/Settings/Card/LangEn\n"
                                    "0.6 tap Canvas/Settings/Card/Close\n");
    r = run("--headless --scene HomeScreen --input " + quote(script) + " " + dumpArg());
    ASSERT_EQ(r.code, 0) << r.output;
    d = dump();
    EXPECT_EQ(d["settings"]["language"], "en");
    EXPECT_EQ((*entity(d, tagline))["components"]["Text"]["shown"],
              "Cross the nine circles, win back your soul");
    EXPECT_FALSE((*entity(d, "Canvas/Settings"))["activeSelf"].get<bool>());

    // No input script this time, so English can come only from what the previous run stored in
    // dir/data.
    r = run("--headless --scene HomeScreen --frames 5 " + dumpArg());
    ASSERT_EQ(r.code, 0) << r.output;
    d = dump();
    EXPECT_EQ(d["settings"]["language"], "en");
    // A reference into d, valid until d is assigned the next dump below.
    const json& text = (*entity(d, tagline))["components"]["Text"];
    EXPECT_EQ(text["text"], "穿越九圈地狱，找回你的灵魂");
    EXPECT_EQ(text["shown"], "Cross the nine circles, win back your soul");
    // A level's HUD in English as well.
    r = run("--headless --scene 0_0 --frames 5 " + dumpArg());
    ASSERT_EQ(r.code, 0) << r.output;
    d = dump();
    const json* resume = entity(d, "HUD/Canvas/panel_Pause/Card/btn_Resume/Label");
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ((*resume)["components"]["Text"]["shown"], "Resume");
}

// Colour of a pixel of a PNG.
struct PngPixels {
    // Stays null if loading or converting fails; at() does not check this, so callers must test it
    // first.
    SDL_Surface* s = nullptr;
    explicit PngPixels(const std::string& file) {
        if (SDL_Surface* raw = IMG_Load(file.c_str())) {
            // RGBA32 names a byte order, not a packed integer, so the bytes are red, green, blue,
            // alpha on any machine. The loaded surface is freed whether or not the conversion
            // succeeds.
            s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(raw);
        }
    }
    ~PngPixels() {
        if (s) SDL_FreeSurface(s);
    }
    SDL_Color at(int x, int y) const {
        // Rows are pitch bytes apart, which can be more than 4 times the width. There is no bounds
        // check, so coordinates must lie within the image.
        const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

::testing::AssertionResult near(SDL_Color c, int r, int g, int b, int tol = 24) {
    // Each channel is compared on its own. The Uint8 values are promoted to int before
    // subtracting, so 10 - 32 gives -22 and does not wrap.
    if (std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol)
        return ::testing::AssertionSuccess();
    // Without the casts to int the stream would print the Uint8 channels as characters.
    return ::testing::AssertionFailure()
           << "pixel (" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ") is not near ("
           << r << ", " << g << ", " << b << ")";
}

// The render test scene at 540 x 960 with a world 9 units wide: 60 pixels a
// unit, world (x, y) at pixel (270 + 60x, 480 - 60y).
void checkRenderScene(const std::string& png) {
    PngPixels px(png);
    // A failed ASSERT leaves this function, not the calling test, so callers make this their last
    // step.
    ASSERT_NE(px.s, nullptr) << IMG_GetError();
    ASSERT_EQ(px.s->w, 540);
    ASSERT_EQ(px.s->h, 960);
    // Background (#102030) away from everything.
    for (auto [x, y] : {std::pair{20, 20}, {500, 200}, {270, 480}, {30, 940}})
        EXPECT_TRUE(near(px.at(x, y), 0x10, 0x20, 0x30));
    // The red sprite centred at (-2, 2), 2 units square: pixels 90..210 x 300..420.
    for (auto [x, y] : {std::pair{100, 310}, {200, 410}, {110, 400}})
        EXPECT_TRUE(near(px.at(x, y), 0xe0, 0x20, 0x20));
    // The sprite's centre is at pixel (270 - 120, 480 - 120) = (150, 360) and it reaches 60 pixels
    // to each side, so its left edge is at 90 and x = 80 is 10 pixels outside.
    EXPECT_TRUE(near(px.at(80, 360), 0x10, 0x20, 0x30));  // just outside it
    // The green particles at (2, -2).
    EXPECT_TRUE(near(px.at(390, 600), 0x30, 0xff, 0x30, 40));
    // The yellow line along y = -4.
    for (int x : {60, 270, 480}) EXPECT_TRUE(near(px.at(x, 720), 0xff, 0xe0, 0x20));
    // World y = -4 is pixel row 480 + 240 = 720; 20 rows lower the background must show, which
    // bounds the line's thickness.
    EXPECT_TRUE(near(px.at(270, 740), 0x10, 0x20, 0x30));
    // The Chinese caption near the bottom: white glyph pixels on the background.
    int bright = 0;
    // Counts pixels instead of checking fixed ones, because glyph shapes depend on the font in
    // use. All three channels must exceed 200, so the yellow line's colour, with its low blue,
    // would not count.
    for (int y = 820; y < 940; ++y)
        for (int x = 100; x < 440; ++x) {
            const SDL_Color c = px.at(x, y);
            bright += c.r > 200 && c.g > 200 && c.b > 200;
        }
    EXPECT_GT(bright, 500);
}

TEST_F(AppProgram, HeadlessScreenshotShowsSpriteParticlesLineAndText) {
    const std::string png = dir + "/shot.png";
    const RunResult r = run("--headless --frames 3 --scene-file " +
                                quote(kScenes + "/app_render.json") + " --screenshot " + quote(png),
                            "VORLANTH_ASSETS=" + quote(kScenes + "/app_assets"));
    ASSERT_EQ(r.code, 0) << r.output;
    checkRenderScene(png);
}

}  // namespace

namespace {

// The env command unsets the variables for the child alone. SDL_VIDEODRIVER goes too, since it
// could select a video driver that needs no display.
TEST_F(AppProgram, WithoutADisplayTheGameSaysSoAndPointsToHeadless) {
    const RunResult r = run("--frames 1 --scene-file " + quote(kScenes + "/app_basic.json"),
                            "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--headless"), std::string::npos) << r.output;
}

TEST_F(AppProgram, WindowUnderXvfbRendersTheTestScene) {
    // command -v exits with 0 if the shell finds the tool.
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    const std::string png = dir + "/window.png";
    // The prefix ends in xvfb-run, which starts the program with the assignments before it in its
    // environment. -a picks a free display number, and the 720x1280 screen leaves room for the
    // window. detect_leaks=0 is appended to the ASAN_OPTIONS already set, so those stay in force.
    // The window size must be 540x960, because checkRenderScene() tests fixed pixels.
    const RunResult r = run("--frames 5 --size 540x960 --scene-file " +
                                quote(kScenes + "/app_render.json") + " --screenshot " + quote(png),
                            "VORLANTH_ASSETS=" + quote(kScenes + "/app_assets") +
                                // The software GL driver keeps a few bytes it never frees and is
                                // unloaded before exit, so no suppression can name it: no leak
                                // check for this one windowed run.
                                " ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\""
                                " SDL_AUDIODRIVER=dummy xvfb-run -a -s '-screen 0 720x1280x24'");
    ASSERT_EQ(r.code, 0) << r.output;
    checkRenderScene(png);
}

}  // namespace
