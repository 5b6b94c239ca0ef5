#pragma once
// The real leaderboard server (vorlanth-leaderboard) for a test: started on
// a free loopback port with its SQLite file in the test's temp dir, and
// stopped when the object goes, however the test ends (SIGTERM, then
// SIGKILL if it has not left within 5 s).
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace vltest {

class LeaderboardServer {
public:
    explicit LeaderboardServer(const std::string& dir) {
        int out[2];
        if (pipe(out) != 0) return;
        const std::string db =
            dir + "/server.sqlite";  // before the fork: the child must not allocate
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl(VORLANTH_SERVER_BINARY, VORLANTH_SERVER_BINARY, "--listen", "127.0.0.1", "--port",
                  "0", "--db", db.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[128] = {};
        if (f && fgets(line, sizeof line, f)) {
            const std::string s = line;
            if (s.rfind("listening on ", 0) == 0) port_ = std::atoi(s.c_str() + s.rfind(':') + 1);
        }
        if (f) fclose(f);
    }
    ~LeaderboardServer() { stop(); }
    LeaderboardServer(const LeaderboardServer&) = delete;
    LeaderboardServer& operator=(const LeaderboardServer&) = delete;

    // Stops the server and waits for it; true when it had to be killed.
    bool stop() {
        if (pid_ <= 0) return false;
        kill(pid_, SIGTERM);
        bool killed = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                killed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        return killed;
    }
    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // A GET of the server's API with the account's token; null when it
    // does not answer with JSON.
    nlohmann::json get(const std::string& path, const std::string& token) const {
        httplib::Client c("127.0.0.1", port_);
        auto r = c.Get(path.c_str(), {{"Authorization", "Bearer " + token}});
        return r ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
    }

private:
    pid_t pid_ = -1;
    int port_ = -1;
};

}  // namespace vltest
