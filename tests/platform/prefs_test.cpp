// The preference store on disk.
#include "platform/prefs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/log.hpp"
#include "support/harness.hpp"

namespace {

TEST(Prefs, MissingKeyReadsZeroAndValuesSurviveARestart) {
    const std::string dir = vltest::tempDir("prefs");
    {
        vl::Log log;
        vl::Prefs p(log);
        p.open(dir);
        // A missing key reads as 0, the same as a stored 0, so hasKey() is what tells the two
        // apart.
        EXPECT_EQ(p.getInt("C0_Map_Unlock"), 0);
        EXPECT_FALSE(p.hasKey("C0_Map_Unlock"));
        p.setInt("C0_Map_Unlock", 3);
        p.setInt("C0_BestTime_0", 52);
        EXPECT_TRUE(p.flush());
    }
    vl::Log log;
    vl::Prefs p(log);
    p.open(dir);
    EXPECT_EQ(p.getInt("C0_Map_Unlock"), 3);
    EXPECT_EQ(p.getInt("C0_BestTime_0"), 52);
    // deleteAll() alone is not enough for the next store: the flush carries the empty state to
    // disk, where q reads it.
    p.deleteAll();
    p.flush();
    vl::Prefs q(log);
    q.open(dir);
    EXPECT_TRUE(q.all().empty());
}

TEST(Prefs, EngineFlushesAtTheEndOfTheFrame) {
    const std::string dir = vltest::tempDir("prefs-engine");
    vl::EngineConfig cfg;
    cfg.dataDir = dir;
    vltest::Harness h(cfg);
    h.engine.prefs.setInt("Circle_Unlock", 1);
    EXPECT_TRUE(h.engine.prefs.dirty());
    h.run(1);
    EXPECT_FALSE(h.engine.prefs.dirty());
    vl::Log log;
    vl::Prefs other(log);
    // A separate store sees only what is in the file, so this shows that the frame really wrote
    // it.
    other.open(dir);
    EXPECT_EQ(other.getInt("Circle_Unlock"), 1);
}

TEST(Prefs, CorruptOrTamperedFileIsMovedAsideNotLost) {
    // Four contents: broken JSON, an empty file, a good file with a space put in front (replace of
    // zero characters inserts), and a good file edited by hand.
    for (const std::string& junk : {std::string("{ not json"), std::string(""),
                                    vl::Prefs::encode({{"a", 1}}).replace(0, 0, " "), [] {
                                        std::string s = vl::Prefs::encode({{"a", 1}});
                                        // The searched text is six characters long and so is its
                                        // replacement, so only the digit differs from a valid
                                        // file.
                                        s.replace(s.find("\"a\": 1"), 6,
                                                  "\"a\": 9");  // value changed, checksum not
                                        return s;
                                    }()}) {
        const std::string dir = vltest::tempDir("prefs-bad");
        std::ofstream(std::filesystem::path(dir) / "prefs.json") << junk;
        vl::Log log;
        vl::Prefs p(log);
        p.open(dir);
        // Only the file with the leading space still holds this text. The edited one now says 9,
        // so it takes the damaged path below with the other two.
        const bool valid = junk.find("\"a\": 1") != std::string::npos;
        if (valid) {
            EXPECT_EQ(p.getInt("a"), 1);  // leading space is still a good file
            continue;
        }
        EXPECT_TRUE(p.all().empty());
        ASSERT_EQ(log.errorCount(), 1u) << junk;
        EXPECT_NE(log.lines()[0].text.find("moved aside"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir) / "prefs.json.bad-1"));
        // Moving the bad file away must leave a store that takes values and saves them.
        p.setInt("b", 2);
        EXPECT_TRUE(p.flush());
    }
}

namespace fs = std::filesystem;

// Returns the whole file byte for byte, or an empty string when it cannot be opened.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each comparison adds 0 or 1, so this counts matching lines, not matches within a line.
std::size_t linesWith(const vl::Log& log, const std::string& part) {
    std::size_t n = 0;
    for (const auto& l : log.lines()) n += l.text.find(part) != std::string::npos;
    return n;
}

// A prefs.json that is there but cannot be read is not a damaged one: it
// stays where it is (the player's progress is not "gone"), nothing is
// written over it, and the game says why once. A FIFO once hung the start,
// /dev/zero read until memory ran out.
TEST(Prefs, PresentButUnreadableFileIsLeftInPlaceAndNothingIsSaved) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
        {"a directory", [](const fs::path& f) { fs::create_directory(f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = vltest::tempDir("prefs-unreadable");
        const fs::path file = dir / "prefs.json";
        c.make(file);
        // symlink_status() does not follow links, so the link case is compared as a link and not
        // as the device behind it.
        const auto type = fs::symlink_status(file).type();
        vl::Log log;
        {
            vl::Prefs p(log);
            p.open(dir);
            EXPECT_NE(p.savingOff().find("cannot be read"), std::string::npos) << p.savingOff();
            // Fifty refused saves in a row must add nothing to the single error expected after the
            // block.
            for (int i = 0; i < 50; ++i) {
                p.setInt("Circle", i);
                EXPECT_FALSE(p.flush());
            }
        }
        EXPECT_EQ(log.errorCount(), 1u);
        EXPECT_EQ(linesWith(log, "left in place"), 1u);
        EXPECT_EQ(fs::symlink_status(file).type(), type);
        EXPECT_FALSE(fs::exists(dir / "prefs.json.bad-1"));
        fs::remove_all(dir);
    }
}

TEST(Prefs, SetAsideFilesAreNeverOverwritten) {
    const fs::path dir = vltest::tempDir("prefs-aside");
    // Takes the names 1 to 999, so the first free one is 1000, which also goes past three digits.
    for (int n = 1; n <= 999; ++n)
        std::ofstream(dir / ("prefs.json.bad-" + std::to_string(n))) << "old " << n;
    std::ofstream(dir / "prefs.json") << "{ damaged";
    vl::Log log;
    vl::Prefs p(log);
    p.open(dir);
    EXPECT_EQ(slurp(dir / "prefs.json.bad-999"), "old 999");
    EXPECT_EQ(slurp(dir / "prefs.json.bad-1000"), "{ damaged");
    ASSERT_EQ(log.errorCount(), 1u);
    EXPECT_NE(log.lines()[0].text.find("moved aside to " + (dir / "prefs.json.bad-1000").string()),
              std::string::npos)
        << log.lines()[0].text;
    fs::remove_all(dir);
}

// Makes a directory one nobody may change: without write permission, or
// for root (who ignores permissions) immutable where the file system can.
bool setReadOnly(const fs::path& dir, bool on) {
    if (::geteuid() != 0) {
        // Read and execute still let the files inside be opened, but creating, renaming or
        // deleting an entry needs write permission on the directory.
        fs::permissions(dir,
                        on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
        return true;
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first so that only the immutable bit changes. If that read fails,
    // nothing is set and the caller gets false.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

TEST(Prefs, ADamagedFileThatCannotBeMovedAsideIsSaidSoAndKept) {
    const fs::path dir = vltest::tempDir("prefs-readonly");
    std::ofstream(dir / "prefs.json") << "{ damaged";
    if (!setReadOnly(dir, true)) GTEST_SKIP() << "cannot make a read-only directory here";
    vl::Log log;
    {
        vl::Prefs p(log);
        p.open(dir);
        p.setInt("Circle", 1);
        EXPECT_FALSE(p.flush());
    }
    // Has to come before the clean-up, since nothing can be deleted from the directory while it is
    // locked.
    setReadOnly(dir, false);
    EXPECT_EQ(linesWith(log, "moved aside to"), 0u);
    EXPECT_EQ(linesWith(log, "could not be moved aside"), 1u);
    EXPECT_EQ(slurp(dir / "prefs.json"), "{ damaged");
    fs::remove_all(dir);
}

// Saving that keeps failing (here the data directory is a file) was logged
// every frame: now once per reason, and once more when it works again.
TEST(Prefs, RepeatedSaveFailuresAreLoggedOncePerReason) {
    const fs::path dir = vltest::tempDir("prefs-fail");
    // With a plain file at this path, whatever the store tries to open beneath it fails with "Not
    // a directory".
    std::ofstream(dir / "data") << "a file, not a directory";
    vl::Log log;
    vl::Prefs p(log);
    p.open(dir / "data");
    for (int i = 0; i < 100; ++i) {
        p.setInt("Circle", i);
        EXPECT_FALSE(p.flush());
    }
    EXPECT_EQ(log.errorCount(), 1u);
    EXPECT_NE(log.lines()[0].text.find("Not a directory"), std::string::npos)
        << log.lines()[0].text;
    // Removes the cause while the same store stays open. The flush then succeeds without another
    // setInt(), as the last value is still waiting to be saved.
    fs::remove(dir / "data");
    fs::create_directory(dir / "data");
    EXPECT_TRUE(p.flush());
    EXPECT_EQ(linesWith(log, "saving works again"), 1u);
    fs::remove_all(dir);
}

}  // namespace
