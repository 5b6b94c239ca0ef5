#pragma once
// Test support: the server program run on loopback in a temp dir, a
// throw-away PostgreSQL cluster, and a small JSON client.
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vlbtest {

using nlohmann::json;

std::string tempDir(const std::string& tag);

// vorlanth-leaderboard as a child process; stopped (SIGTERM) on destruction.
class ServerProcess {
public:
    // Starts with "--listen 127.0.0.1 --port 0" plus args; waits until ready.
    explicit ServerProcess(std::vector<std::string> args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    int port() const { return port_; }
    bool running() const { return pid_ > 0; }
    void kill(int sig);  // and reap
    // SIGTERM, then waits up to `seconds` for the exit; false (and SIGKILL)
    // when it did not come.
    bool stop(double seconds);

private:
    int pid_ = -1;
    int port_ = -1;
};

// A PostgreSQL cluster under a temp dir, on loopback, stopped on
// destruction. available() is false (with why()) when the binaries are missing.
class Postgres {
public:
    Postgres();
    ~Postgres();
    bool available() const { return ok_; }
    const std::string& why() const { return why_; }
    std::string conninfo() const;

private:
    bool run(const std::string& cmd);
    bool ok_ = false;
    std::string why_, bin_, dir_;
    int port_ = 0;
};

struct Reply {
    int status = 0;
    json body;
};

class Client {
public:
    explicit Client(int port) : http_("127.0.0.1", port) {
        http_.set_connection_timeout(2, 0);
        http_.set_read_timeout(5, 0);
        http_.set_tcp_nodelay(true);
    }
    Reply post(const std::string& path, const std::string& body, const std::string& token = {});
    Reply post(const std::string& path, const json& body, const std::string& token = {}) {
        return post(path, body.dump(), token);
    }
    Reply get(const std::string& path, const std::string& token = {});
    // Registers and returns the token.
    std::string registerAs(const std::string& name);

private:
    httplib::Client http_;
};

}  // namespace vlbtest
