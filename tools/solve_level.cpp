// solve_level: searches for an input script that wins a level, headless.
//
//   solve_level --scene 0_1 --out assets/replays/0_1_3star.input
//   solve_level --scene 0_1 --deaths 2 --out assets/replays/0_1.input
//
// The simulation is deterministic, so a level can be searched like a maze.
// The script is cut into segments of --step seconds; in each segment the
// player holds nothing, the left half, the right half or both (the HUD's
// touch halves, exactly as a replay does). A beam search keeps the --beam
// most promising runs (highest soul, one run per small cell of position and
// velocity so the beam does not fill with near-copies) and extends each by
// every choice. Runs in which the soul dies are dropped, unless --deaths N
// asks for a run that dies N times: then a death is taken while fewer than
// N have happened, and the run taps the revival button and goes on from its
// checkpoint. A level with a locked door names its keys with --key, and
// runs that have taken them count as further on. A level that leads to a
// boss counts as won once its boss warning opens. In a boss fight every hit
// point the boss has lost counts as further on than any height.
//
// Each run in the beam is a parked process: extending it forks it, so no
// run is ever simulated twice. When every run is dropped, or --max-seconds
// pass without a win, the tool says so (with the highest point reached and
// when): the level, as built, cannot be won by steering.
//
// Exit codes: 0 a win was found and written, 3 no win found, 1 the level
// did not load, 2 bad arguments.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/input_script.hpp"
#include "app/session.hpp"
#include "bosses/zBoss.hpp"
#include "level/zPlayer.hpp"
#include "level/zUIGroupController.hpp"
#include "platform/engine.hpp"

namespace fs = std::filesystem;

namespace {

// What a parked run reports after its segment.
struct Report {
    int id = 0;
    int status = 0;  // 0 alive, 1 dead (dropped), 2 won, 3 dead and reviving
    int deaths = 0;
    int keys = 0;      // keys (--key) taken
    int bossHits = 0;  // hit points the scene's boss has lost
    float x = 0, y = 0, vx = 0, vy = 0, best = 0, seconds = 0;
};

enum Hold : int { None = 0, Left = 1, Right = 2, Both = 3 };

struct Node {
    int parent = -1;
    int hold = None;
    bool reviveTap = false;  // this segment starts by tapping the revival button
};

struct Settings {
    std::string scene, sceneFile, out, hud = "HUD";
    double step = 0.5, maxSeconds = 200, dt = 1.0 / 60.0;
    int beam = 64, deaths = 0, jobs = 3;
    std::vector<std::string> keys;  // entity paths of keys the run must take
    bool verbose = false;
};

std::string touchPath(const Settings& s, int side) {
    return s.hud + (side == Left ? "/Canvas/TouchLeft" : "/Canvas/TouchRight");
}
std::string revivePath(const Settings& s) {
    return s.hud + "/Canvas/panel_Revival/Card/btn_Revive";
}

// The hold segment k can really have: the touch halves take a hold once the
// level has begun, so the first segment holds nothing (the program refuses
// a hold at 0 s in a script).
int holdAt(int k, int hold) { return k == 0 ? None : hold; }

// The events at the start of segment k going from hold `from` to `to`.
std::vector<vlapp::InputEvent> segmentEvents(const Settings& s, int k, int from, int to,
                                             bool reviveTap) {
    to = holdAt(k, to);
    std::vector<vlapp::InputEvent> ev;
    const double t = k * s.step;
    auto add = [&](vlapp::EventKind kind, const std::string& target) {
        vlapp::InputEvent e;
        e.seconds = t;
        e.kind = kind;
        e.target = target;
        ev.push_back(e);
    };
    if (reviveTap) add(vlapp::EventKind::Tap, revivePath(s));  // holds stay down through it
    for (int side : {Left, Right}) {
        const bool was = from & side, now = to & side;
        if (was && !now) add(vlapp::EventKind::Release, touchPath(s, side));
        if (!was && now) add(vlapp::EventKind::Hold, touchPath(s, side));
    }
    return ev;
}

// The run: one engine in this process.
struct Sim {
    std::unique_ptr<vl::Engine> engine;
    std::unique_ptr<vlapp::ControlPresser> presser;
    float best = -1e9f;
    int segment = 0;
    int hold = None;
};

bool openLevel(Sim& sim, const Settings& s) {
    vl::EngineConfig cfg;
    cfg.headless = true;
    cfg.settings["ads"] = "instant";
    sim.engine = std::make_unique<vl::Engine>(cfg);
    const bool ok = s.sceneFile.empty() ? sim.engine->scenes.load(s.scene)
                                        : sim.engine->scenes.loadFile(s.sceneFile);
    if (!ok) {
        std::cerr << "solve_level: cannot load " << (s.sceneFile.empty() ? s.scene : s.sceneFile)
                  << ": " << sim.engine->scenes.lastError() << "\n";
        return false;
    }
    sim.presser = vlapp::makeUiPresser(*sim.engine);
    return true;
}

// A won level, or a level's way into its boss fight: the boss warning open.
bool reachedTheEnd(const zPlayer& p) {
    if (p.isWin) return true;
    const zUIGroupController* hud = zUIGroupController::instance.get();
    const vl::Entity* warning = hud ? hud->panel_BossWarning.get() : nullptr;
    return warning && warning->activeInHierarchy();
}

// Runs one segment with `hold`, as the program's headless loop would.
Report runSegment(Sim& sim, const Settings& s, int hold, bool reviveTap) {
    vlapp::InputScript script(segmentEvents(s, sim.segment, sim.hold, hold, reviveTap), "solver");
    sim.hold = holdAt(sim.segment, hold);
    vl::Engine& engine = *sim.engine;
    const double end = (sim.segment + 1) * s.step;
    Report r;
    const int deathsBefore = zPlayer::instance ? zPlayer::instance->deathCount : 0;
    while (true) {
        const double next = vlapp::timeAfterStep(engine.time, s.dt);
        if (next >= end - 1e-9) break;
        script.applyDue(engine, next, sim.presser.get());
        engine.step(s.dt);
        zPlayer* p = zPlayer::instance.get();
        if (!p) break;
        sim.best = std::max(sim.best, p->entity().position().y);
        if (reachedTheEnd(*p)) break;
        if (p->isDead && p->deathCount > deathsBefore && p->deathCount > s.deaths) break;
    }
    ++sim.segment;
    zPlayer* p = zPlayer::instance.get();
    if (!p) {
        r.status = 1;
        return r;
    }
    const vl::vec3 pos = p->entity().position();
    r.x = pos.x;
    r.y = pos.y;
    if (auto* body = p->entity().getComponent<vl::Rigidbody2D>()) {
        r.vx = body->velocity().x;
        r.vy = body->velocity().y;
    }
    r.deaths = p->deathCount;
    for (const auto& k : s.keys)
        if (!engine.find(k)) ++r.keys;
    if (zBoss* boss = zBoss::instance.get()) r.bossHits = boss->maxHP - boss->HP;
    r.best = sim.best;
    r.seconds = static_cast<float>(engine.time.time());
    if (reachedTheEnd(*p))
        r.status = 2;
    else if (p->isDead)
        r.status = p->deathCount > s.deaths ? 1 : 3;
    return r;
}

// Parked processes talk to the master through one shared pipe (reports,
// atomic since they are small) and a named pipe each (commands).
struct Channel {
    fs::path dir;
    int reports[2] = {-1, -1};
    fs::path fifo(int id) const { return dir / ("run" + std::to_string(id)); }
};

enum Command : char { Expand = 'E', Quit = 'Q' };
struct CommandMsg {
    char cmd = Quit;
    int firstChild = 0;  // ids of the children: firstChild .. firstChild + 3
    bool reviveTap = false;
};

// The life of a parked run: report, wait for a command, fork children.
[[noreturn]] void park(Sim& sim, const Settings& s, const Channel& ch, int id, const Report& rep) {
    const fs::path f = ch.fifo(id);
    mkfifo(f.c_str(), 0600);
    const int fd = open(f.c_str(), O_RDWR);
    Report r = rep;
    r.id = id;
    if (write(ch.reports[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
    if (rep.status == 1 || rep.status == 2) {
        // Dropped or won: nothing to extend; wait only to be told to go.
    }
    while (true) {
        CommandMsg m;
        if (read(fd, &m, sizeof m) != static_cast<ssize_t>(sizeof m)) _exit(1);
        if (m.cmd == Quit) {
            close(fd);
            unlink(f.c_str());
            _exit(0);
        }
        for (int h = 0; h < 4; ++h) {
            const pid_t pid = fork();
            if (pid == 0) {
                close(fd);
                const Report cr = runSegment(sim, s, h, m.reviveTap);
                park(sim, s, ch, m.firstChild + h, cr);
            }
            if (pid < 0) {
                Report bad;
                bad.id = m.firstChild + h;
                bad.status = 1;
                if (write(ch.reports[1], &bad, sizeof bad) != static_cast<ssize_t>(sizeof bad))
                    _exit(1);
            }
        }
    }
}

void send(const Channel& ch, int id, const CommandMsg& m) {
    const int fd = open(ch.fifo(id).c_str(), O_WRONLY);
    if (fd < 0) return;
    if (write(fd, &m, sizeof m) != static_cast<ssize_t>(sizeof m)) {
        // the run is gone; nothing to do
    }
    close(fd);
}

Report receive(const Channel& ch) {
    Report r;
    std::size_t got = 0;
    auto* p = reinterpret_cast<char*>(&r);
    while (got < sizeof r) {
        const ssize_t n = read(ch.reports[0], p + got, sizeof r - got);
        if (n <= 0) {
            std::cerr << "solve_level: lost contact with the search\n";
            std::exit(1);
        }
        got += static_cast<std::size_t>(n);
    }
    return r;
}

std::string formatScript(const Settings& s, const std::vector<Node>& nodes, int last,
                         const Report& win) {
    std::vector<int> chain;
    for (int id = last; id > 0; id = nodes[id].parent) chain.push_back(id);
    std::reverse(chain.begin(), chain.end());
    std::string text;
    char head[512];
    std::snprintf(
        head, sizeof head,
        "# Wins %s with %d death(s) in %.2f s (found by solve_level, step %.3g s, beam %d).\n"
        "# Steering holds the HUD's touch halves; a death taps the revival button.\n",
        s.sceneFile.empty() ? s.scene.c_str() : s.sceneFile.c_str(), win.deaths, win.seconds,
        s.step, s.beam);
    text += head;
    int held = None;
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const Node& n = nodes[chain[k]];
        for (const auto& e : segmentEvents(s, static_cast<int>(k), held, n.hold, n.reviveTap))
            text += vlapp::formatEvent(e) + "\n";
        held = holdAt(static_cast<int>(k), n.hold);
    }
    // The holds stay down: let go and the soul would sink back through the
    // win area and win again.
    return text;
}

// Quantised state: one run per cell is enough.
std::tuple<int, int, int, int, int> cellOf(const Report& r) {
    return {static_cast<int>(std::floor(r.x / 0.3f)), static_cast<int>(std::floor(r.y / 0.3f)),
            static_cast<int>(std::floor(r.vx / 1.0f)), static_cast<int>(std::floor(r.vy / 1.0f)),
            (r.deaths * 16 + r.keys) * 16 + r.bossHits};
}

int solve(const Settings& s) {
    Sim sim;
    if (!openLevel(sim, s)) return 1;
    if (!zPlayer::instance) {
        std::cerr << "solve_level: the level has no soul (zPlayer)\n";
        return 1;
    }
    if (!sim.engine->find(touchPath(s, Left)) || !sim.engine->find(touchPath(s, Right))) {
        std::cerr << "solve_level: no touch halves at " << touchPath(s, Left) << " / "
                  << touchPath(s, Right) << " (use --hud to name the HUD)\n";
        return 1;
    }
    const float startY = zPlayer::instance->entity().position().y;

    Channel ch;
    char tmpl[] = "/tmp/solve_level.XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::cerr << "solve_level: no temporary directory\n";
        return 1;
    }
    ch.dir = tmpl;
    if (pipe(ch.reports) != 0) return 1;
    signal(SIGCHLD, SIG_IGN);  // parked runs are reaped by the system

    std::vector<Node> nodes(1);  // node 0: the start
    const pid_t root = fork();
    if (root == 0) {
        close(ch.reports[0]);
        Report r;
        r.y = r.best = startY;
        park(sim, s, ch, 0, r);
    }
    close(ch.reports[1]);
    receive(ch);

    struct Live {
        int id;
        Report r;
    };
    std::vector<Live> beam{{0, Report{}}};
    Report bestSeen;
    bestSeen.best = startY;
    const int maxSegments = static_cast<int>(std::ceil(s.maxSeconds / s.step));
    int nextId = 1;
    for (int depth = 0; depth < maxSegments; ++depth) {
        // Extend up to --jobs runs at once; each reports its four children.
        std::vector<Live> children;
        std::map<int, int> pending;  // parent id -> children still to report
        auto collect = [&] {
            const Report r = receive(ch);
            children.push_back({r.id, r});
            const int parent = nodes[r.id].parent;
            if (--pending[parent] == 0) {
                pending.erase(parent);
                send(ch, parent, CommandMsg{Quit, 0, false});
            }
        };
        for (const Live& l : beam) {
            CommandMsg m;
            m.cmd = Expand;
            m.firstChild = nextId;
            m.reviveTap = l.r.status == 3;
            for (int h = 0; h < 4; ++h) nodes.push_back(Node{l.id, h, m.reviveTap});
            nextId += 4;
            pending[l.id] = 4;
            send(ch, l.id, m);
            while (static_cast<int>(pending.size()) >= s.jobs) collect();
        }
        while (!pending.empty()) collect();
        // A win ends the search: the fastest of this depth.
        const Live* won = nullptr;
        for (const Live& c : children)
            if (c.r.status == 2 && (!won || c.r.seconds < won->r.seconds)) won = &c;
        if (won) {
            const Report w = won->r;
            const std::string text = formatScript(s, nodes, won->id, w);
            for (const Live& c : children) send(ch, c.id, CommandMsg{Quit, 0, false});
            if (s.out.empty())
                std::cout << text;
            else {
                std::ofstream out(s.out, std::ios::trunc);
                out << text;
                if (!out) {
                    std::cerr << "solve_level: cannot write " << s.out << "\n";
                    return 1;
                }
            }
            std::cerr << "solve_level: won in " << w.seconds << " s with " << w.deaths
                      << " death(s)\n";
            {
                std::error_code ec;
                fs::remove_all(ch.dir, ec);
            }
            return 0;
        }
        // Keep the best run of each cell, then the best cells.
        std::vector<Live> keep;
        std::map<std::tuple<int, int, int, int, int>, std::size_t> byCell;
        auto score = [&](const Report& r) {
            // Prefer runs that have taken their deaths, then hits on a boss, then height.
            return (s.deaths > 0 ? std::min(r.deaths, s.deaths) * 1000.0f : 0.0f) + r.keys * 8.0f +
                   r.bossHits * 40.0f + r.y + (r.status == 3 ? -0.5f : 0.0f);
        };
        for (const Live& c : children) {
            if (c.r.best > bestSeen.best) bestSeen = c.r;
            if (c.r.status == 1) {
                send(ch, c.id, CommandMsg{Quit, 0, false});
                continue;
            }
            const auto cell = cellOf(c.r);
            auto it = byCell.find(cell);
            if (it == byCell.end()) {
                byCell[cell] = keep.size();
                keep.push_back(c);
            } else if (score(c.r) > score(keep[it->second].r)) {
                send(ch, keep[it->second].id, CommandMsg{Quit, 0, false});
                keep[it->second] = c;
            } else {
                send(ch, c.id, CommandMsg{Quit, 0, false});
            }
        }
        // Highest first, but only a few per band of height, so runs that hang
        // back to wait for a hazard's cycle stay in the beam beside the ones
        // that rush on.
        std::sort(keep.begin(), keep.end(),
                  [&](const Live& a, const Live& b) { return score(a.r) > score(b.r); });
        const int perBand = std::max(1, s.beam / 16);
        std::map<std::pair<int, int>, int> inBand;
        std::vector<Live> chosen;
        for (const Live& c : keep) {
            int& n = inBand[{c.r.deaths * 16 + c.r.bossHits,
                             static_cast<int>(std::floor(c.r.y / 0.5f))}];
            if (static_cast<int>(chosen.size()) < s.beam && n < perBand) {
                ++n;
                chosen.push_back(c);
            } else {
                send(ch, c.id, CommandMsg{Quit, 0, false});
            }
        }
        keep = std::move(chosen);
        if (s.verbose && !keep.empty())
            std::cerr << "t=" << (depth + 1) * s.step << " beam " << keep.size() << " top y "
                      << keep.front().r.y << " deaths " << keep.front().r.deaths << "\n";
        beam = std::move(keep);
        if (beam.empty()) break;
    }
    for (const Live& l : beam) send(ch, l.id, CommandMsg{Quit, 0, false});
    {
        std::error_code ec;
        fs::remove_all(ch.dir, ec);
    }
    std::cerr << "solve_level: no win found" << (beam.empty() ? " (every run dies)" : " in time")
              << "; the highest point reached was y " << bestSeen.best << " (x " << bestSeen.x
              << ") at " << bestSeen.seconds
              << " s. The level may not be winnable as built; look there.\n";
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    CLI::App app{"Searches headless for an input script that wins a level."};
    auto* scene = app.add_option("--scene", s.scene, "level scene name (from assets/scenes)");
    app.add_option("--scene-file", s.sceneFile, "level scene file")->excludes(scene);
    app.add_option("--out", s.out, "write the script here (default: standard output)");
    app.add_option("--deaths", s.deaths, "die exactly this many times on the way (default 0)")
        ->check(CLI::Range(0, 50));
    app.add_option("--step", s.step, "seconds per steering segment (default 0.5)")
        ->check(CLI::Range(1.0 / 60, 5.0));
    app.add_option("--beam", s.beam, "runs kept per segment (default 64)")
        ->check(CLI::Range(1, 2000));
    app.add_option("--max-seconds", s.maxSeconds, "give up after this much game time (default 200)")
        ->check(CLI::Range(1.0, 3600.0));
    app.add_option("--jobs", s.jobs, "runs extended at once (default 3)")->check(CLI::Range(1, 64));
    app.add_option("--hud", s.hud, "entity name of the level's HUD (default HUD)");
    app.add_option("--key", s.keys,
                   "entity path of a key (door key) the run must take; repeatable");
    app.add_flag("--verbose", s.verbose, "print the beam's progress");
    CLI11_PARSE(app, argc, argv);
    if (s.scene.empty() && s.sceneFile.empty()) {
        std::cerr << "solve_level: give --scene or --scene-file\n";
        return 2;
    }
    return solve(s);
}
