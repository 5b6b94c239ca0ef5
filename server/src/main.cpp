// vorlanth-leaderboard: the leaderboard server of the game.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "api.hpp"

namespace {

// Runs the server as one process: reads the options, opens exactly one of the two stores, binds
// the address and serves until a signal comes. Options are checked as they are read, so a bad one
// ends the program before a store is opened. The store is moved into the Api, which main then
// drives in order: bind, print the ready line, serve. A second thread waits for SIGTERM or SIGINT
// and makes serve() return; main then wakes that thread if need be and joins it.
const char* kUsage =
    "usage: vorlanth-leaderboard [--listen ADDR] [--port N] (--db FILE | --postgres CONNINFO)\n"
    "                            [--boards FILE] [--threads N] [--reports-per-minute N]\n"
    "                            [--registrations-per-minute N] [--pg-connections N]\n"
    "                            [--allow-origin ORIGIN]...\n"
    "Listens on ADDR:N (default 127.0.0.1:8080; port 0 picks a free one) and prints\n"
    "\"listening on ADDR:PORT\" once ready. Put it behind a TLS proxy (README).\n"
    "--allow-origin lets a web page on ORIGIN (e.g. https://play.example.org; \"*\": any)\n"
    "call it from a browser; repeat it for more pages.\n";
}  // namespace

// Exit status: 2 for bad options, 1 when the store, the boards file or the port fails, 0 after
// --help or a normal stop.
int main(int argc, char** argv) {
    // SIGTERM and SIGINT are taken by a thread of their own (sigwait), not a
    // handler: stopping the server is not safe inside a signal handler. Every
    // thread made after this inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::string listen = "127.0.0.1", db, pg, boardsFile;
    int port = 8080, pgConnections = 8;
    vlb::Config cfg;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances the loop's own i (captured by reference), so the value taken is not read again
        // as an option.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "vorlanth-leaderboard: " << a << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return argv[++i];
        };
        auto number = [&](const std::string& v) {
            try {
                std::size_t used = 0;
                const double d = std::stod(v, &used);
                // stod stops at the first character it cannot use: "80x" gives 80 with used = 2 of
                // 3 characters, and is refused here. The throw lands in the catch just below, so
                // these cases share one message.
                if (used != v.size() || d < 0) throw std::invalid_argument(v);
                return d;
            } catch (const std::exception&) {
                std::cerr << "vorlanth-leaderboard: " << a << ": \"" << v << "\" is not a number\n";
                std::exit(2);
            }
        };
        if (a == "--listen")
            listen = next();
        else if (a == "--port")
            port = static_cast<int>(number(next()));
        else if (a == "--db")
            db = next();
        else if (a == "--postgres")
            pg = next();
        else if (a == "--boards")
            boardsFile = next();
        else if (a == "--threads")
            cfg.threads = static_cast<int>(number(next()));
        else if (a == "--pg-connections")
            pgConnections = static_cast<int>(number(next()));
        else if (a == "--reports-per-minute")
            cfg.reportsPerMinute = number(next());
        else if (a == "--registrations-per-minute")
            cfg.registrationsPerMinute = number(next());
        else if (a == "--allow-origin") {
            const std::string o = next();
            if (const std::string why = vlb::originProblem(o); !why.empty()) {
                std::cerr << "vorlanth-leaderboard: --allow-origin \"" << o << "\": " << why
                          << "\n";
                return 2;
            }
            cfg.allowOrigins.push_back(o);
        } else if (a == "--help") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << "vorlanth-leaderboard: unknown option " << a << "\n" << kUsage;
            return 2;
        }
    }
    // Equal emptiness means that neither or both were given; both are refused.
    if (db.empty() == pg.empty()) {
        std::cerr << "vorlanth-leaderboard: give exactly one of --db and --postgres\n" << kUsage;
        return 2;
    }
    try {
        if (!boardsFile.empty()) {
            std::ifstream in(boardsFile);
            if (!in) throw std::runtime_error("cannot read " + boardsFile);
            std::stringstream ss;
            ss << in.rdbuf();
            cfg.boards = vlb::readBoards(ss.str());
        }
        auto store =
            pg.empty() ? vlb::openSqliteStore(db) : vlb::openPostgresStore(pg, pgConnections);
        vlb::Api api(std::move(store), cfg);
        // The port really bound, which differs from the one asked for when that is 0; the line
        // printed below must carry this one.
        const int bound = api.bind(listen, port);
        if (bound < 0) {
            std::cerr << "vorlanth-leaderboard: cannot listen on " << listen << ":" << port << "\n";
            return 1;
        }
        std::atomic<bool> served{false};
        std::thread stopper([&] {
            int sig = 0;
            // sigwait needs the signals blocked in the threads of the process, or their default
            // action would end it instead.
            sigwait(&stopSignals, &sig);
            // A signal that comes before the server has started to accept
            // would be lost by a single stop(): asked again until serve()
            // has returned.
            while (!served) {
                api.stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        // endl flushes, so a program reading this through a pipe sees the line at once.
        std::cout << "listening on " << listen << ":" << bound << std::endl;
        api.serve();
        // Set before the wake-up below: a thread woken by it then skips the loop, and one already
        // looping leaves it, so join() can return.
        served = true;
        // Had serve() ended on its own, the waiting thread would still be in
        // sigwait: one of its signals (blocked everywhere) wakes it.
        pthread_kill(stopper.native_handle(), SIGINT);
        // The thread uses api, served and stopSignals by reference, so it has to end before they
        // are destroyed.
        stopper.join();
    } catch (const std::exception& e) {
        std::cerr << "vorlanth-leaderboard: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
