// The asset folder lookup: the installed folder beside the program first,
// then VORLANTH_ASSETS, then the source tree, then "assets".
#include "platform/paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/harness.hpp"

namespace {

namespace fs = std::filesystem;

// Builds a small folder tree under a temporary root and checks which folder vl::findAssetsDir
// picks from it. The rows vary the program folder, the environment value and the source tree,
// taking candidates away so that the next in order shows through.
TEST(AssetLookup, TakesTheFirstUsableFolderInOrder) {
    const fs::path root = vltest::tempDir("paths");
    const fs::path bin = root / "prefix/bin";
    const fs::path installed = root / "prefix/share/vorlanth";
    const fs::path source = root / "src/assets";
    fs::create_directories(bin);
    fs::create_directories(installed / "scenes");
    // Left without a scenes folder, yet the table expects it to be taken: that condition applies
    // to the installed folder, not to the source tree.
    fs::create_directories(source);
    fs::create_directories(root / "bare/bin");
    fs::create_directories(root / "bare/share/vorlanth");  // no scenes/: not an asset folder

    struct Case {
        const char* what;
        fs::path programDir;
        std::string environment;
        fs::path sourceTree;
        fs::path expected;
    };
    const Case cases[] = {
        {"installed beats the environment", bin, "/env/assets", source, installed},
        {"installed beats the source tree", bin, "", source, installed},
        {"a folder without scenes is not installed assets", root / "bare/bin", "/env/assets",
         source, "/env/assets"},
        {"environment beats the source tree", root / "nowhere", "/env/assets", source,
         "/env/assets"},
        {"source tree of a build-tree run", root / "nowhere", "", source, source},
        {"a source tree that is gone", root / "nowhere", "", root / "gone", "assets"},
        {"nothing known", "", "", "", "assets"},
    };
    for (const Case& c : cases) {
        vl::AssetSearch s{c.programDir, "../share/vorlanth", c.environment, c.sourceTree};
        // Paths compare by their text, so for the installed rows the result must be
        // "prefix/share/vorlanth" with the ".." already resolved.
        EXPECT_EQ(vl::findAssetsDir(s), c.expected) << c.what;
    }
    fs::remove_all(root);
}

}  // namespace
