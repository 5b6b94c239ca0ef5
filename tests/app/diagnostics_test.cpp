// The program's log file holds what it wrote to stderr, and a fatal signal
// leaves its name and a backtrace there.
#include "app/diagnostics.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/log_file.hpp"
#include "support/harness.hpp"

namespace {

using vltest::readFile;

namespace fs = std::filesystem;

// A scene name that does not exist makes the program log errors and exit with 1, giving both
// outputs something to hold.
TEST(ProgramLog, HoldsTheSameLinesAsStderr) {
    const fs::path dir = vltest::tempDir("diag_log");
    // The engine's log lines and the program's own message, both.
    const std::string cmd =
        "'" + std::string(VORLANTH_BINARY) + "' --headless --scene NoSuchScene --data-dir '" +
        (dir / "data").string() + "' >/dev/null 2>'" + (dir / "stderr.txt").string() + "'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << cmd;
    const std::string err = readFile(dir / "stderr.txt");
    EXPECT_NE(err.find("vorlanth: cannot load the scene \"NoSuchScene\""), std::string::npos)
        << err;
    // Compared whole, so a line missing from either side, or in another order, fails the test.
    EXPECT_EQ(readFile(dir / "data/logs/vorlanth.log"), err);
    fs::remove_all(dir);
}

TEST(CrashHandler, WritesTheSignalAndABacktraceToStderrAndTheLog) {
    const fs::path dir = vltest::tempDir("diag_crash");
    struct Case {
        int sig;
        const char* name;
    };
    // Both cases use the same folder, so the log is searched by signal name instead of being
    // compared whole.
    for (const Case c : {Case{SIGSEGV, "SIGSEGV"}, Case{SIGABRT, "SIGABRT"}}) {
        const std::string message = std::string("vorlanth: fatal signal ") + c.name;
        // The block runs in a child process, so the signal does not end the test run. Exit code 0
        // is kept for failure: a log that cannot be opened and a signal that did not end the
        // process both leave with 0, which the predicate rejects.
        EXPECT_EXIT(
            {
                std::string error;
                if (!vl::LogFile::open(dir, error)) std::_Exit(0);
                vlapp::installCrashHandler(vl::LogFile::fd());
                std::raise(c.sig);
                std::_Exit(0);  // the signal was handled and the program went on: wrong
            },
            [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, message);
        const std::string log = readFile(dir / "vorlanth.log");
        const auto at = log.find(message + " ");
        ASSERT_NE(at, std::string::npos) << log;
        // The search starts at this signal's own line, so a backtrace written before it cannot
        // satisfy the check.
        const auto trace = log.find("backtrace:\n", at);
        ASSERT_NE(trace, std::string::npos) << log;
        // The handler runs inside the test program here, so its name is the one expected in the
        // frames.
        EXPECT_NE(log.find("vorlanth_tests", trace), std::string::npos)
            << "frames name the program\n"
            << log;
    }
    fs::remove_all(dir);
}

TEST(CrashHandler, AnUncaughtExceptionLeavesItsMessage) {
    const fs::path dir = vltest::tempDir("diag_throw");
    // An exception leaving a thread's function calls std::terminate, which no try block around
    // join could prevent.
    EXPECT_EXIT(
        {
            std::string error;
            if (!vl::LogFile::open(dir, error)) std::_Exit(0);
            vlapp::installCrashHandler(vl::LogFile::fd());
            // Escaping a thread's function, the exception ends the program.
            std::thread([] { throw std::runtime_error("the level file vanished"); }).join();
        },
        [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); },
        "uncaught exception: the level file vanished");
    const std::string log = readFile(dir / "vorlanth.log");
    const auto at = log.find("vorlanth: uncaught exception: the level file vanished\n");
    ASSERT_NE(at, std::string::npos) << log;
    // Searching from the message onward also checks the order: first the exception's text, then
    // the SIGABRT that termination raises.
    EXPECT_NE(log.find("vorlanth: fatal signal SIGABRT", at), std::string::npos) << log;
    fs::remove_all(dir);
}

}  // namespace
