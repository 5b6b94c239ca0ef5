// Crash safety of the preference store: a child process that keeps writing
// is killed at random moments; every time, the store must read back whole,
// with every key holding either the old or the new value.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/log.hpp"
#include "platform/prefs.hpp"
#include "support/harness.hpp"

namespace {

constexpr int kKeys = 12;

[[noreturn]] void writer(const std::string& dir, int readyFd) {
    vl::Log log;
    vl::Prefs p(log);
    p.open(dir);
    int round = p.getInt("k0");
    bool told = false;
    for (;;) {
        ++round;
        for (int k = 0; k < kKeys; ++k) p.setInt("k" + std::to_string(k), round);
        if (!p.flush()) _exit(3);
        if (!told) {
            char c = 1;
            if (write(readyFd, &c, 1) != 1) _exit(4);
            told = true;
        }
    }
}

TEST(PrefsCrash, KilledWritersNeverLeaveABrokenFileOrALostKey) {
    const std::string dir = vltest::tempDir("prefs-crash");
    std::mt19937 rng(12345);
    const int kills = 150;
    int lastSeen = 0;
    for (int i = 0; i < kills; ++i) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            writer(dir, fds[1]);
        }
        close(fds[1]);
        char c;
        ASSERT_EQ(read(fds[0], &c, 1), 1);  // it has written at least once
        close(fds[0]);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed on its own, status " << status;

        vl::Log log;
        vl::Prefs p(log);
        p.open(dir);
        ASSERT_EQ(log.errorCount(), 0u) << "kill " << i << ": " << log.lines()[0].text;
        const int v = p.getInt("k0");
        EXPECT_GE(v, lastSeen) << "kill " << i << ": went back in time";
        for (int k = 0; k < kKeys; ++k)
            ASSERT_EQ(p.getInt("k" + std::to_string(k)), v) << "kill " << i << " key " << k;
        ASSERT_EQ(p.all().size(), static_cast<std::size_t>(kKeys));
        lastSeen = v;
    }
    EXPECT_GT(lastSeen, kills);  // the writers really did write between kills
    std::filesystem::remove_all(dir);
}

}  // namespace
