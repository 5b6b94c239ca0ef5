// Runs the soak tool (built next to the program) on every shipped scene for
// a short while, and checks that it reports a scene that goes wrong.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct SoakRun {
    int exitCode = -1;
    std::string output;
};

SoakRun runSoak(const std::string& args) {
    const fs::path tool = fs::path(VORLANTH_BINARY).parent_path() / "soak";
    SoakRun r;
    if (!fs::exists(tool)) {
        r.output = "no soak tool at " + tool.string() + " (build the soak target)";
        return r;
    }
    const std::string cmd = "'" + tool.string() + "' " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(ToolsSoak, EveryShippedSceneSurvivesRandomPlay) {
    // Loading03 is left out: the game reaches it only from a boss level's
    // warning, and started on its own (selection 0/0, no boss scene there)
    // it rightly logs that the boss scene is missing.
    const SoakRun r = runSoak("--seconds 20 --seed 3 --skip Loading03");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(" 0 failed"), std::string::npos) << r.output;
}

TEST(ToolsSoak, ReportsScenesThatFail) {
    // A scene that does not build and one that does not exist.
    const std::string broken = std::string(VORLANTH_TEST_SCENES) + "/app_broken.json";
    const SoakRun r = runSoak("--seconds 1 '" + broken + "' NoSuchScene");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("app_broken"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("FAIL: does not load"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("2 failed"), std::string::npos) << r.output;
}

}  // namespace
