/*
 * Turns the command line into an Options in two stages. CLI11 first writes the arguments into the
 * caller's struct, then hand-written checks refuse values it would let through and fill in a
 * default that depends on another option. The first failure ends parsing with code 2 and a
 * message; help and version end with 0, and a default ParseResult (-1) tells the caller to go on.
 * Since the struct is filled along the way, its contents count only when -1 comes back.
 */
#include "app/options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <regex>
#include <sstream>

#include "platform/scenes.hpp"

namespace vlapp {

namespace {
// The five-digit limit in the pattern keeps std::stoi in range, so it cannot throw. "540x960"
// gives 540 and 960; "8x960" matches too but fails the minimum of 16, after w and h have already
// been written.
bool parseSize(const std::string& s, int& w, int& h) {
    static const std::regex re("([0-9]{1,5})[xX]([0-9]{1,5})");
    std::smatch m;
    if (!std::regex_match(s, m, re)) return false;
    w = std::stoi(m[1]);
    h = std::stoi(m[2]);
    return w >= 16 && h >= 16 && w <= 8192 && h <= 8192;
}
}  // namespace

ParseResult parseOptions(int argc, const char* const* argv, Options& o) {
    CLI::App app{"Vorlanth: guide a small soul up through levels full of traps."};
    app.set_version_flag("--version", std::string("vorlanth ") + VORLANTH_VERSION);
    std::string size;
    std::string frames;
    app.add_flag("--headless", o.headless,
                 "No window and no audio device; each frame advances by --dt seconds");
    app.add_option("--dt", o.dt, "Frame time of a headless run in seconds (default 1/60)");
    auto* scene =
        app.add_option("--scene", o.scene, "Start in this scene instead of the splash scene");
    auto* sceneFile =
        app.add_option("--scene-file", o.sceneFile, "Start in the scene read from this file");
    // Giving both is a parse error and ends with code 2, so later code never has to choose between
    // them.
    scene->excludes(sceneFile);
    app.add_option("--data-dir", o.dataDir,
                   "Where the preference store and screenshots live (default: the SDL pref path)");
    app.add_option("--frames", frames, "Stop after N frames and exit 0");
    app.add_option("--input", o.input, "An input script to play");
    app.add_option("--record", o.record, "Windowed: write the player's inputs as an input script");
    app.add_option("--dump", o.dump, "On exit, write the whole state as JSON");
    app.add_option("--screenshot", o.screenshot, "On exit, write a PNG of the last frame");
    app.add_option("--seed", o.seed, "Seed of the random source");
    app.add_option("--ads", o.ads,
                   "Advertising service mode: house (windowed default), off (no adverts: free "
                   "revival after a countdown) or instant (videos count as watched at once; "
                   "headless default)");
    app.add_option(
        "--leaderboard", o.leaderboard,
        "Leaderboard server address (http:// or https://); default: the device's own boards");
    app.add_option("--leaderboard-name", o.leaderboardName,
                   "Display name on the leaderboard server");
    app.add_flag("--overlay", o.overlay, "Start with the debug overlay on (F3 toggles it)");
    app.add_option("--size", size, "Window or offscreen size WxH (default 540x960)");

    try {
        // Options absent from the command line keep the values o came with. CallForHelp and
        // CallForVersion derive from ParseError, so their handlers must come first, or --help
        // would exit with 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return {0, app.help()};
    } catch (const CLI::CallForVersion& e) {
        return {0, std::string("vorlanth ") + VORLANTH_VERSION + "\n"};
    } catch (const CLI::ParseError& e) {
        return {2,
                std::string("vorlanth: ") + e.what() + "\nRun with --help for more information.\n"};
    }

    auto bad = [](const std::string& m) { return ParseResult{2, "vorlanth: " + m + "\n"}; };
    // NaN makes both comparisons false, so only isfinite stops it.
    if (!std::isfinite(o.dt) || o.dt <= 0 || o.dt > 1)
        return bad("--dt must be a number of seconds above 0 and at most 1");
    if (app.count("--frames")) {
        // Read here, not by the option parser: a number past 64 bits must
        // be refused, not wrapped or saturated into a run that never ends.
        std::int64_t n = -1;
        const char* end = frames.data() + frames.size();
        const auto [p, ec] = std::from_chars(frames.data(), end, n);
        // "12x" stops short of end, "-5" parses but is negative, and 9223372036854775808 sets ec
        // to out of range; 0 is accepted.
        if (frames.empty() || ec != std::errc() || p != end || n < 0)
            return bad("--frames must be a whole number from 0 to " +
                       std::to_string(std::numeric_limits<std::int64_t>::max()) + ", got \"" +
                       frames + "\"");
        o.frames = n;
    }
    if (!o.scene.empty() && !vl::Scenes::validName(o.scene))
        return bad("--scene: \"" + o.scene + "\" is not a scene name (letters, digits and _)");
    if (app.count("--size")) {
        if (!parseSize(size, o.width, o.height))
            return bad("--size must be WxH, e.g. 540x960 (16 to 8192 each)");
        o.sizeGiven = true;
    }
    // Has to follow the parse, since the default depends on --headless wherever that stood on the
    // line.
    if (o.ads.empty()) o.ads = o.headless ? "instant" : "house";
    // A scan, not a regular expression: libstdc++'s recurses per character
    // and a long argument would overflow the stack.
    const bool mode =
        !o.ads.empty() && o.ads[0] >= 'a' && o.ads[0] <= 'z' &&
        std::all_of(o.ads.begin(), o.ads.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        });
    // Only the shape of the name is tested here: "Off" is refused for its capital, while another
    // lowercase word passes and goes on to the engine settings.
    if (!mode) return bad("--ads: \"" + o.ads + "\" is not a mode name (house, off, instant)");
    if (!o.leaderboard.empty()) {
        // Checked for length before the expression sees it: libstdc++'s
        // regular expressions recurse per character.
        static const std::regex urlRe("https?://[^\\s/?#]+(:[0-9]{1,5})?/?");
        // The pattern takes a scheme, a host, an optional port and one closing slash; a longer
        // path or a query does not match.
        if (o.leaderboard.size() > 2048 || !std::regex_match(o.leaderboard, urlRe))
            return bad("--leaderboard: \"" + o.leaderboard +
                       "\" is not a server address (http://host:port)");
    }
    if (!o.leaderboardName.empty()) {
        // size() counts bytes: 96 leaves room for 24 characters at UTF-8's longest, four bytes
        // each.
        if (o.leaderboardName.size() > 96 ||
            o.leaderboardName.find_first_of("\r\n\t") != std::string::npos)
            return bad("--leaderboard-name: at most 24 characters on one line");
    }
    if (o.headless && !o.record.empty())
        return bad("--record needs a window (it records the player's inputs)");
    return {};
}

}  // namespace vlapp
