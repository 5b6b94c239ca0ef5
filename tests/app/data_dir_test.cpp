// The data folder: files of the earlier, doubled folder (<data>/vorlanth/)
// are moved up once, nothing is overwritten, and the player's progress
// reads back after the move.
#include "app/data_dir.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/prefs.hpp"
#include "support/harness.hpp"

namespace {

using vltest::readFile;

namespace fs = std::filesystem;

// Makes the parent folders first, because an ofstream does not create them and would fail without
// a word. A file already there is replaced.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

TEST(DataDirMove, MovesWhatIsNotThereYetAndFinishesOnALaterRun) {
    const fs::path to = vltest::tempDir("datadir_move");
    const fs::path from = to / "vorlanth";
    write(from / "prefs.json", "old prefs");
    write(from / "prefs.json.bad-1", "damaged");
    write(from / "shots/a.png", "picture");
    write(from / "screenshot-1.png", "old shot");
    // The one name present in both folders, with different text, so the checks below can tell
    // which copy survived.
    write(to / "screenshot-1.png", "new shot");

    auto notes = vlapp::moveDataUp(from, to);
    // One note for each of the four files in the old folder, the one held back included.
    EXPECT_EQ(notes.size(), 4u);
    EXPECT_EQ(readFile(to / "prefs.json"), "old prefs");
    EXPECT_EQ(readFile(to / "prefs.json.bad-1"), "damaged");
    EXPECT_EQ(readFile(to / "shots/a.png"), "picture");
    EXPECT_EQ(readFile(to / "screenshot-1.png"), "new shot") << "never overwritten";
    EXPECT_EQ(readFile(from / "screenshot-1.png"), "old shot") << "kept back, not lost";
    bool keptNoted = false;
    for (const auto& n : notes) keptNoted = keptNoted || n.find("kept") != std::string::npos;
    EXPECT_TRUE(keptNoted);

    // With the blocking file gone, a second run can finish the move and then remove the emptied
    // folder.
    fs::remove(to / "screenshot-1.png");
    vlapp::moveDataUp(from, to);
    EXPECT_EQ(readFile(to / "screenshot-1.png"), "old shot");
    EXPECT_FALSE(fs::exists(from)) << "emptied, so removed";
    EXPECT_TRUE(vlapp::moveDataUp(from, to).empty()) << "nothing to do once moved";
    fs::remove_all(to);
}

// Runs the real program on a home folder laid out the old way, then reads the progress from its
// dump instead of from the moved file, which proves that the move comes before the preferences are
// loaded.
TEST(DataDirMove, AnExistingPlayerKeepsProgressInTheNewFolder) {
    const fs::path home = vltest::tempDir("datadir_home");
    const fs::path old = home / "vorlanth/vorlanth";
    write(old / "prefs.json", vl::Prefs::encode({{"C0_Map_Unlock", 3}, {"C0_BestTime_0", 41}}));
    // Both variables point into the temporary folder, so the run stays off the real user's data
    // whichever one is consulted. The quotes keep paths with spaces whole.
    const std::string cmd = "env XDG_DATA_HOME='" + home.string() + "' HOME='" + home.string() +
                            "' '" + VORLANTH_BINARY +
                            "' --headless --scene 0_0 --frames 2 --dump '" +
                            (home / "dump.json").string() + "' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code, so it has to be unpacked before
    // comparing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    const auto dump = nlohmann::json::parse(readFile(home / "dump.json"));
    EXPECT_EQ(dump["prefs"]["C0_Map_Unlock"], 3);
    EXPECT_EQ(dump["prefs"]["C0_BestTime_0"], 41);
    EXPECT_TRUE(fs::exists(home / "vorlanth/prefs.json"));
    EXPECT_FALSE(fs::exists(old));
    const std::string log = readFile(home / "vorlanth/logs/vorlanth.log");
    // The note about the move must reach the log file in the new folder.
    EXPECT_NE(log.find("data: moved"), std::string::npos) << log;
    fs::remove_all(home);
}

}  // namespace
