/*
 * Starts real processes for the tests and talks to them over HTTP. ServerProcess forks the server
 * with its standard output on a pipe and learns the port from the line it prints, so a constructed
 * object is ready for a Client. Postgres builds a private cluster with initdb and pg_ctl, and
 * records a reason when it cannot. Client turns HTTP results into a Reply with a status and parsed
 * JSON. The process and cluster are stopped by their destructors.
 */
#include "harness.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

namespace vlbtest {

namespace fs = std::filesystem;

// The pid and a random number keep test processes running at once apart. The caller removes the
// directory.
std::string tempDir(const std::string& tag) {
    std::random_device rd;
    const fs::path p = fs::temp_directory_path() /
                       ("vlb-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(p);
    return p.string();
}

ServerProcess::ServerProcess(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> all = {VLB_SERVER_BINARY, "--listen", "127.0.0.1", "--port", "0"};
    all.insert(all.end(), args.begin(), args.end());
    // Made before the fork: the child of a threaded process must not allocate.
    std::vector<char*> argv;
    // The pointers refer into the strings of all, which must stay unchanged until execv; execv
    // needs the closing null.
    argv.reserve(all.size() + 1);
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers inherited from the test process.
        _exit(127);
    }
    // While the parent held a write end, fgets would see no end of file if the child died early.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[256];
    if (f && fgets(line, sizeof line, f)) {
        const std::string s = line;
        const auto colon = s.rfind(':');
        if (s.rfind("listening on ", 0) == 0 && colon != std::string::npos)
            port_ = std::atoi(s.c_str() + colon + 1);
    }
    if (f) fclose(f);
    // A throwing constructor gets no destructor call, so the child is killed and reaped here.
    // After a failed fork pid_ is -1 and kill does nothing.
    if (port_ <= 0) {
        kill(SIGKILL);
        throw std::runtime_error("the server did not start");
    }
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) kill(SIGTERM);
}

void ServerProcess::kill(int sig) {
    // Needed because ::kill with pid -1 would signal every process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

bool ServerProcess::stop(double seconds) {
    if (pid_ <= 0) return true;
    ::kill(pid_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // With WNOHANG waitpid returns 0 while the child still runs, so this polls every 5 ms
        // until the deadline.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(SIGKILL);
    return false;
}

Postgres::Postgres() {
    // Newest version first; both tools must be present.
    for (const char* v : {"17", "16", "15", "14", "13"}) {
        const std::string b = std::string("/usr/lib/postgresql/") + v + "/bin";
        if (fs::exists(b + "/initdb") && fs::exists(b + "/pg_ctl")) {
            bin_ = b;
            break;
        }
    }
    if (bin_.empty()) {
        why_ =
            "PostgreSQL server binaries (initdb, pg_ctl) are not installed (Debian package "
            "postgresql)";
        return;
    }
    dir_ = tempDir("pg");
    // PostgreSQL refuses to run as root: then the cluster belongs to the
    // postgres system user.
    const bool root = geteuid() == 0;
    std::string as;
    if (root) {
        fs::permissions(dir_, fs::perms::all);
        if (std::system(("chown postgres " + dir_).c_str()) != 0) {
            why_ = "running as root and cannot hand the cluster to the postgres user";
            return;
        }
        as = "runuser -u postgres -- ";
    }
    std::random_device rd;
    // Picks a port from 20000 to 39999.
    port_ = 20000 + static_cast<int>(rd() % 20000);
    if (!run(as + bin_ + "/initdb -D " + dir_ + "/data -A trust -U vlb --no-sync >" + dir_ +
             "/initdb.log 2>&1")) {
        why_ = "initdb failed (see " + dir_ + "/initdb.log)";
        return;
    }
    const std::string opts = "-c listen_addresses=127.0.0.1 -c unix_socket_directories=" + dir_ +
                             " -c fsync=on -p " + std::to_string(port_);
    // -w waits up to 30 seconds for the cluster to accept connections, so ok_ means it can be
    // used.
    if (!run(as + bin_ + "/pg_ctl -D " + dir_ + "/data -o '" + opts + "' -l " + dir_ +
             "/pg.log -w -t 30 start >/dev/null")) {
        why_ = "pg_ctl start failed (see " + dir_ + "/pg.log)";
        return;
    }
    ok_ = true;
}

// An empty dir_ means nothing was created. The data is thrown away, so an immediate stop is
// enough.
Postgres::~Postgres() {
    if (dir_.empty()) return;
    if (ok_) {
        const std::string as = geteuid() == 0 ? "runuser -u postgres -- " : "";
        run(as + bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop >/dev/null 2>&1");
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

bool Postgres::run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

std::string Postgres::conninfo() const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " user=vlb dbname=postgres";
}

namespace {
// No answer gives status 0; a body that is not JSON gives a discarded value instead of an
// exception.
Reply toReply(const httplib::Result& r) {
    Reply out;
    if (!r) return out;
    out.status = r->status;
    out.body = json::parse(r->body, nullptr, false);
    return out;
}
httplib::Headers auth(const std::string& token) {
    if (token.empty()) return {};
    return {{"Authorization", "Bearer " + token}};
}
}  // namespace

Reply Client::post(const std::string& path, const std::string& body, const std::string& token) {
    return toReply(http_.Post(path.c_str(), auth(token), body, "application/json"));
}

Reply Client::get(const std::string& path, const std::string& token) {
    return toReply(http_.Get(path.c_str(), auth(token)));
}

// Throws on failure, so a test does not go on with an empty token.
std::string Client::registerAs(const std::string& name) {
    Reply r = post("/v1/register", json{{"name", name}});
    if (r.status != 201) throw std::runtime_error("register failed: " + std::to_string(r.status));
    return r.body["token"].get<std::string>();
}

}  // namespace vlbtest
