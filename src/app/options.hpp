#pragma once
// The command line of the program (see the README's table).
#include <cstdint>
#include <optional>
#include <string>

namespace vlapp {

struct Options {
    bool headless = false;
    double dt = 1.0 / 60.0;              // frame time of a headless run
    std::string scene;                   // first scene by name (default "Splash")
    std::string sceneFile;               // or from a file
    std::string dataDir;                 // empty: the SDL pref path
    std::optional<std::int64_t> frames;  // stop after this many frames
    std::string input;                   // input script
    std::string record;                  // windowed: write the player's inputs here
    std::string dump;                    // state dump on exit
    std::string screenshot;              // PNG of the last frame on exit
    std::uint64_t seed = 1;
    std::string ads;                // empty: "house" windowed, "instant" headless
    int width = 540, height = 960;  // window / offscreen size (--size WxH)
    bool sizeGiven = false;
    std::string
        leaderboard;  // leaderboard server address; empty: embedded (or the data dir's setting)
    std::string leaderboardName;  // display name on the leaderboard server
    bool overlay = false;         // start with the debug overlay on (F3 toggles it)
};

// The first scene when neither --scene nor --scene-file is given.
inline constexpr const char* kFirstScene = "Splash";

struct ParseResult {
    // -1: go on and run; otherwise exit with this code (0 after --help and
    // --version, 2 for bad arguments).
    int exitCode = -1;
    std::string message;  // what to print (stdout for 0, stderr for 2)
};

ParseResult parseOptions(int argc, const char* const* argv, Options& out);

}  // namespace vlapp
