// The log file: what is echoed goes to it, the last runs are kept, and a
// run's file stops at its size cap with a line saying so.
#include "platform/log_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/log.hpp"
#include "support/harness.hpp"

namespace {

using vltest::readFile;

namespace fs = std::filesystem;

struct LogDir {
    fs::path dir = vltest::tempDir("logfile");
    ~LogDir() {
        vl::LogFile::close();
        fs::remove_all(dir);
    }
};

TEST(LogFile, KeepsTheLastRunsNewestFirst) {
    LogDir d;
    std::string error;
    for (int run = 1; run <= 7; ++run) {
        ASSERT_TRUE(vl::LogFile::open(d.dir, error, vl::LogFile::kMaxBytes, 3)) << error;
        vl::LogFile::write("run " + std::to_string(run) + "\n");
    }
    vl::LogFile::close();
    EXPECT_EQ(readFile(d.dir / "vorlanth.log"), "run 7\n");
    EXPECT_EQ(readFile(d.dir / "vorlanth.log.1"), "run 6\n");
    EXPECT_EQ(readFile(d.dir / "vorlanth.log.2"), "run 5\n");
    EXPECT_FALSE(fs::exists(d.dir / "vorlanth.log.3"));
}

TEST(LogFile, StopsAtItsCapWithOneLastLine) {
    LogDir d;
    std::string error;
    ASSERT_TRUE(vl::LogFile::open(d.dir, error, 100)) << error;
    for (int i = 0; i < 50; ++i) vl::LogFile::write("0123456789\n");
    const std::string text = readFile(d.dir / "vorlanth.log");
    const std::string note =
        "log: this file is full (100 bytes); the rest of this run goes to stderr only\n";
    // Nine whole lines fit in 100 bytes, then the note, then nothing.
    std::string expected;
    for (int i = 0; i < 9; ++i) expected += "0123456789\n";
    EXPECT_EQ(text, expected + note);
}

TEST(LogFile, EchoedEngineLinesReachItWithTheirLevel) {
    LogDir d;
    std::string error;
    ASSERT_TRUE(vl::LogFile::open(d.dir, error)) << error;
    vl::Log log;
    log.setEcho(true);
    log.info("scene 0_0 loaded");
    log.warn("no sound: none");
    vl::Log quiet;  // not echoed: not in the file either
    quiet.error("in memory only");
    EXPECT_EQ(readFile(d.dir / "vorlanth.log"), "scene 0_0 loaded\nwarning: no sound: none\n");
}

TEST(LogFile, AFolderThatCannotBeMadeIsReported) {
    LogDir d;
    std::ofstream(d.dir / "file") << "x";
    std::string error;
    EXPECT_FALSE(vl::LogFile::open(d.dir / "file" / "logs", error));
    EXPECT_NE(error.find("file"), std::string::npos) << error;
    EXPECT_FALSE(vl::LogFile::isOpen());
    vl::LogFile::write("dropped\n");  // harmless with no file
}

}  // namespace
