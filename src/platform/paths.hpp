#pragma once
// Where the game's files are.
#include <filesystem>
#include <string>

namespace vl {

// The asset folder (scenes, templates, art, sounds), the first of:
//   1. next to the running program, at VORLANTH_RELATIVE_ASSETS from its
//      folder ("../share/vorlanth" for an installed game), when that folder
//      holds scenes/; so an installed game works from any prefix;
//   2. the VORLANTH_ASSETS environment variable;
//   3. the source tree the program was built from, when it is still there
//      (a run from the build tree);
//   4. "assets" in the working folder.
// Every program (the game, its tools, its tests) finds assets through this.
std::filesystem::path findAssetsDir();

// The first three steps above, from given parts; empty members are skipped.
struct AssetSearch {
    std::filesystem::path programDir;  // the running program's folder
    std::filesystem::path relative;    // from programDir to the installed assets
    std::string environment;           // VORLANTH_ASSETS
    std::filesystem::path sourceTree;  // the build's source assets
};
std::filesystem::path findAssetsDir(const AssetSearch& search);

}  // namespace vl
