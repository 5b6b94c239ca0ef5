#include "platform/leaderboard_online.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#ifdef __EMSCRIPTEN__
#include <emscripten/fetch.h>
#else
#include <httplib.h>
#endif

#include "platform/files.hpp"

namespace vl {

namespace {

namespace fs = std::filesystem;

constexpr int kConnectTimeout = 2;  // seconds
constexpr int kIoTimeout = 3;       // seconds, each of read and write
constexpr std::size_t kMaxQueued = 64;
#ifndef __EMSCRIPTEN__
constexpr double kShutdownGrace = 3.0;  // seconds to finish queued requests at exit
#endif

struct Http {
    int status = 0;  // 0: no answer (offline, timed out)
    json body;
};

struct Request {
    std::string url, method, path, body, token;
};

// Turns a request's answer into what runs on the game thread.
using Then = std::function<std::function<void()>(Http)>;

// What the worker shares with the game thread; owned jointly, so a worker
// still finishing after the client is gone touches nothing freed.
struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<std::function<void()>()>>
        jobs;  // run off the game thread, return the answer
    std::deque<std::pair<std::uint64_t, std::function<void()>>> answers;
    std::uint64_t generation = 0;  // answers of an older scene are dropped
    bool stopping = false;
    std::chrono::steady_clock::time_point deadline{};
    bool done = false;
    std::size_t busy = 0;  // queued or running jobs
};

// The generation of an answer that runs whatever scene it comes back to
// (the account a sign-in brought; its caller's callback still checks).
constexpr std::uint64_t kEveryScene = ~std::uint64_t{0};

// The game's name prefix and four random digits.
std::string randomName(const std::string& prefix) {
    std::random_device rd;
    const unsigned n = rd() % 10000;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04u", n);
    return prefix + buf;
}

// Writes a file readable by the user only (0600), atomically.
bool writePrivate(const fs::path& file, const std::string& text) {
    const fs::path tmp = file.string() + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);  // an older file with wider rights
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    std::error_code ec;
    if (ok) fs::rename(tmp, file, ec);
    if (!ok || ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

class OnlineLeaderboard : public LeaderboardService {
public:
    OnlineLeaderboard(Engine& engine, std::string url)
        : engine_(engine),
          url_(std::move(url)),
          boards_(localBoardsPath(engine), &engine.log),
          shared_(std::make_shared<Shared>()) {
        if (const auto& dir = engine.config().dataDir)
            accountFile_ = *dir / "leaderboard_account.json";
        loadAccount();
        const std::string wanted = engine.setting("leaderboard_name");
        if (!wanted.empty()) wantedName_ = wanted;
#ifndef __EMSCRIPTEN__
        worker_ = std::thread([s = shared_] { run(*s); });
#endif
    }

#ifdef __EMSCRIPTEN__
    // Requests still out answer into the shared state they hold, and the
    // answers are dropped with it.
    ~OnlineLeaderboard() override = default;
#else
    ~OnlineLeaderboard() override {
        {
            std::lock_guard lock(shared_->m);
            shared_->stopping = true;
            shared_->deadline = std::chrono::steady_clock::now() +
                                std::chrono::milliseconds(static_cast<int>(kShutdownGrace * 1000));
        }
        shared_->cv.notify_all();
        // Queued reports get a short grace to reach the server; a request
        // stuck on a dead network is left to its own timeout.
        bool finished = false;
        {
            std::unique_lock lock(shared_->m);
            finished =
                shared_->cv.wait_until(lock, shared_->deadline + std::chrono::seconds(kIoTimeout),
                                       [this] { return shared_->done; });
        }
        if (finished)
            worker_.join();
        else
            worker_.detach();
    }
#endif

    std::string name() const override { return "online"; }
    std::string namePrefix() const {
        const auto* lb = engine_.subsystem<Leaderboards>();
        return lb ? lb->namePrefix() : std::string("player");
    }
    bool isAuthenticated() const override { return !token_.empty(); }
    LocalBoards* local() override { return &boards_; }

    void authenticate(std::function<void(bool)> done) override {
        const std::string url = url_, token = token_;
        const std::string name =
            wantedName_.empty() ? (name_.empty() ? randomName(namePrefix()) : name_) : wantedName_;
        const bool rename = !token.empty() && !wantedName_.empty() && wantedName_ != name_;
        engine_.log.info("Leaderboards: signing in to " + url_);
        Request req{url, "POST", "/v1/register", json{{"name", name}}.dump(), {}};
        if (!token.empty())
            req = {url, "POST", "/v1/signin", rename ? json{{"name", name}}.dump() : std::string(),
                   token};
        // The account is kept even when the scene changes before the answer
        // (the server has registered it); only the caller no longer hears.
        const std::uint64_t askedIn = generation();
        send(
            std::move(req),
            [this, token, name, askedIn,
             done = std::move(done)](const Http& r) -> std::function<void()> {
                // Off the game thread: only the copies above are used here.
                std::string newToken = token, newName = name;
                std::int64_t account = 0;
                if (token.empty()) {
                    if (r.status == 201) {
                        newToken = r.body.value("token", "");
                        account = r.body.value("account", std::int64_t{0});
                    }
                } else if (r.status == 200) {
                    newName = r.body.value("name", name);
                    account = r.body.value("account", std::int64_t{0});
                }
                const bool ok = (r.status == 201 || r.status == 200) && !newToken.empty();
                const int status = r.status;
                return [this, ok, status, newToken, newName, account, askedIn, done] {
                    signedInResult(ok, status, newToken, newName, account);
                    if (done && askedIn == generation()) done(ok);
                };
            },
            /*everyScene=*/true);
    }

    void reportScore(const std::string& board, std::int64_t score, bool ranked,
                     std::function<void(bool)> done) override {
        boards_.record(board, score, ranked, ranked ? "" : "unranked run");
        auto* lb = engine_.subsystem<Leaderboards>();
        if (!ranked) {
            const std::string why = lb ? lb->unrankedWhy() : std::string("unranked");
            engine_.log.info("Leaderboards: " + board + " not sent to the server: the run used " +
                             why);
            if (lb && done) lb->post([done] { done(true); });
            return;
        }
        if (token_.empty()) {
            if (lb && done) lb->post([done] { done(false); });
            return;
        }
        const std::string url = url_, token = token_;
        const std::string body = json{{"board", board}, {"score", score}}.dump();
        send({url, "POST", "/v1/scores", body, token},
             [this, board, done = std::move(done)](const Http& r) -> std::function<void()> {
                 const int status = r.status;
                 return [this, status, board, done] {
                     noteStatus(status);
                     if (status != 200 && status != 0)
                         engine_.log.warn("Leaderboards: the server refused the " + board +
                                          " score (HTTP " + std::to_string(status) + ")");
                     if (done) done(status == 200);
                 };
             });
    }

    void fetchWorld(const std::string& board,
                    std::function<void(std::optional<WorldBoard>)> done) override {
        if (token_.empty()) {
            if (auto* lb = engine_.subsystem<Leaderboards>(); lb && done)
                lb->post([done] { done(std::nullopt); });
            return;
        }
        const std::string url = url_, token = token_;
        const std::string path = "/v1/boards/" + board + "?top=10&around=2";
        send({url, "GET", path, {}, token},
             [this, done = std::move(done)](const Http& r) -> std::function<void()> {
                 std::optional<WorldBoard> w;
                 if (r.status == 200 && r.body.is_object()) w = parseBoard(r.body);
                 const int status = r.status;
                 return [this, status, w = std::move(w), done] {
                     noteStatus(status);
                     if (done) done(w);
                 };
             });
    }

    WorldStatus worldStatus() const override {
        if (token_.empty()) return WorldStatus::SignedOut;
        if (offline_) return WorldStatus::Offline;
        return WorldStatus::SignedIn;
    }
    std::string playerName() const override { return token_.empty() ? std::string() : name_; }

    void beginFrame(Engine& e) override {
        std::deque<std::pair<std::uint64_t, std::function<void()>>> due;
        std::uint64_t gen = 0;
        {
            std::unique_lock lock(shared_->m);
            // A headless run has no wall clock to wait on: every request made
            // in a frame is answered at the start of the next one, so runs
            // replay the same way (each request is bounded by its timeouts).
            if (e.headless() && shared_->busy > 0)
                shared_->cv.wait_for(
                    lock, std::chrono::seconds(kConnectTimeout + 2 * kIoTimeout) * shared_->busy,
                    [this] { return shared_->busy == 0; });
            due.swap(shared_->answers);
            gen = shared_->generation;
        }
        for (auto& [g, fn] : due) {
            if ((g != gen && g != kEveryScene) || !fn) continue;  // asked in a scene that is gone
            try {
                fn();
            } catch (const std::exception& ex) {
                e.log.error(std::string("Leaderboards: a callback failed: ") + ex.what());
            }
        }
    }

    void sceneUnloading(Engine&) override {
        std::lock_guard lock(shared_->m);
        ++shared_->generation;
        std::erase_if(shared_->answers, [](const auto& a) { return a.first != kEveryScene; });
    }

    std::uint64_t generation() const {
        std::lock_guard lock(shared_->m);
        return shared_->generation;
    }

    void dump(json& j) const override {
        std::lock_guard lock(shared_->m);
        j["server"] = url_;
        j["name"] = name_;
        j["queued"] = shared_->jobs.size();
        j["offline"] = offline_;
        j["reports"] = boards_.reportCount();
    }

private:
#ifdef __EMSCRIPTEN__
    // The browser's fetch: answers come back on the page's only thread, in
    // a later frame, and wait in `answers` for beginFrame.
    struct Pending {
        std::shared_ptr<Shared> shared;
        std::uint64_t generation;
        Then then;
    };

    void send(Request req, Then then, bool everyScene = false) {
        if (shared_->busy >= kMaxQueued) {
            engine_.log.warn("Leaderboards: too many requests waiting; this one is dropped");
            return;
        }
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::snprintf(attr.requestMethod, sizeof attr.requestMethod, "%s", req.method.c_str());
        // Always from the network: without REPLACE the fetch layer first
        // looks for an answer it kept in IndexedDB under the same address.
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
        attr.timeoutMSecs = (kConnectTimeout + 2 * kIoTimeout) * 1000;
        // Name/value pairs, copied by emscripten_fetch. A page on another
        // origin than the server's sends a preflight first (the server's
        // --allow-origin); the token never goes into a cookie or the address.
        const std::string auth = req.token.empty() ? std::string() : "Bearer " + req.token;
        const char* headers[5] = {};
        std::size_t n = 0;
        if (!req.body.empty()) {
            headers[n++] = "Content-Type";
            headers[n++] = "application/json";
        }
        if (!auth.empty()) {
            headers[n++] = "Authorization";
            headers[n++] = auth.c_str();
        }
        attr.requestHeaders = headers;
        // Read into the request before emscripten_fetch returns.
        attr.requestData = req.body.empty() ? nullptr : req.body.data();
        attr.requestDataSize = req.body.size();
        auto* pending =
            new Pending{shared_, everyScene ? kEveryScene : shared_->generation, std::move(then)};
        attr.userData = pending;
        attr.onsuccess = answered;
        attr.onerror = answered;
        ++shared_->busy;
        if (!emscripten_fetch(&attr, (req.url + req.path).c_str())) {
            // Not started (no memory): answered as if offline, in a later frame.
            std::unique_ptr<Pending> p(pending);
            --shared_->busy;
            shared_->answers.emplace_back(p->generation, p->then(Http{}));
        }
    }

    static void answered(emscripten_fetch_t* f) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(f->userData));
        Http out;
        out.status = f->status;  // 0: no answer (offline, timed out, refused by CORS)
        if (out.status != 0 && f->data && f->numBytes > 0)
            out.body = json::parse(f->data, f->data + f->numBytes, nullptr, false);
        // What is not a JSON object (a proxy's error page) reads as an empty
        // one: the answers below look fields up with value().
        if (!out.body.is_object()) out.body = json::object();
        emscripten_fetch_close(f);
        std::function<void()> answer;
        try {
            answer = p->then(std::move(out));
        } catch (const json::exception&) {
            answer = p->then(Http{});  // a field of the wrong type: as if unanswered
        }
        --p->shared->busy;
        p->shared->answers.emplace_back(p->generation, std::move(answer));
    }
#else
    void send(Request req, Then then, bool everyScene = false) {
        enqueue(
            [req = std::move(req), then = std::move(then)] {
                Http answer = call(req);
                try {
                    return then(std::move(answer));
                } catch (const json::exception&) {
                    return then(Http{});  // a field of the wrong type: as if unanswered
                }
            },
            everyScene);
    }

    // A job runs on the worker; the answer it returns runs on the game thread.
    void enqueue(std::function<std::function<void()>()> job, bool everyScene) {
        {
            std::lock_guard lock(shared_->m);
            if (shared_->jobs.size() >= kMaxQueued) {
                engine_.log.warn("Leaderboards: too many requests waiting; this one is dropped");
                return;
            }
            const std::uint64_t gen = everyScene ? kEveryScene : shared_->generation;
            auto s = shared_;
            ++shared_->busy;
            shared_->jobs.push_back([job = std::move(job), gen, s]() -> std::function<void()> {
                auto answer = job();
                std::lock_guard l(s->m);
                s->answers.emplace_back(gen, std::move(answer));
                --s->busy;
                s->cv.notify_all();
                return {};
            });
        }
        shared_->cv.notify_all();
    }

    static void run(Shared& s) {
        std::unique_lock lock(s.m);
        for (;;) {
            s.cv.wait(lock, [&] { return s.stopping || !s.jobs.empty(); });
            if (s.jobs.empty() || (s.stopping && std::chrono::steady_clock::now() > s.deadline))
                break;
            auto job = std::move(s.jobs.front());
            s.jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
        s.done = true;
        s.cv.notify_all();
    }

    // One request with bounded timeouts (worker thread).
    static Http call(const Request& req) {
        const std::string &url = req.url, &method = req.method, &path = req.path, &body = req.body,
                          &token = req.token;
        Http out;
        try {
            httplib::Client c(url);
            c.set_connection_timeout(kConnectTimeout, 0);
            c.set_read_timeout(kIoTimeout, 0);
            c.set_write_timeout(kIoTimeout, 0);
            c.enable_server_certificate_verification(true);
            c.set_tcp_nodelay(true);
            httplib::Headers h;
            if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
            httplib::Result r = method == "GET" ? c.Get(path.c_str(), h)
                                                : c.Post(path.c_str(), h, body, "application/json");
            if (!r) return out;
            out.status = r->status;
            out.body = json::parse(r->body, nullptr, false);
            // What is not a JSON object (a proxy's error page) reads as an
            // empty one: the answers look fields up with value().
            if (!out.body.is_object()) out.body = json::object();
        } catch (const std::exception&) {
            out.status = 0;
        }
        return out;
    }
#endif

    static std::optional<WorldBoard> parseBoard(const json& j) {
        auto entry = [](const json& e) -> std::optional<WorldEntry> {
            if (!e.is_object()) return std::nullopt;
            WorldEntry w;
            w.rank = e.value("rank", std::int64_t{0});
            w.name = e.value("name", std::string());
            w.score = e.value("score", std::int64_t{0});
            w.me = e.value("me", false);
            return w;
        };
        try {
            WorldBoard w;
            w.players = j.value("players", std::int64_t{0});
            for (const auto& e : j.value("top", json::array()))
                if (auto x = entry(e)) w.top.push_back(*x);
            for (const auto& e : j.value("around", json::array()))
                if (auto x = entry(e)) w.around.push_back(*x);
            if (j.contains("mine")) w.mine = entry(j["mine"]);
            return w;
        } catch (const json::exception&) {
            return std::nullopt;
        }
    }

    void noteStatus(int status) { offline_ = status == 0; }

    void signedInResult(bool ok, int status, const std::string& token, const std::string& name,
                        std::int64_t account) {
        noteStatus(status);
        if (ok) {
            const bool fresh = token != token_;
            token_ = token;
            name_ = name;
            if (fresh || account) saveAccount(account);
            engine_.log.info("Leaderboards: signed in as " + name_ + " (account " +
                             std::to_string(account) + ")");
        } else if (status == 401 && !token_.empty()) {
            // The server no longer knows this device: the next sign-in registers again.
            engine_.log.warn(
                "Leaderboards: the server refused this device's account; it will register again");
            token_.clear();
            std::error_code ec;
            if (!accountFile_.empty()) fs::remove(accountFile_, ec);
        } else {
            engine_.log.warn(
                "Leaderboards: sign-in failed (" +
                (status ? "HTTP " + std::to_string(status) : std::string("no answer")) + ")");
        }
    }

    void loadAccount() {
        if (accountFile_.empty()) return;
        std::error_code ec;
        if (!fs::exists(accountFile_, ec)) return;
        std::ifstream in(accountFile_);
        std::stringstream ss;
        ss << in.rdbuf();
        const json j = json::parse(ss.str(), nullptr, false);
        if (!j.is_object() || !j.value("token", json()).is_string()) {
            engine_.log.warn("Leaderboards: " + accountFile_.string() +
                             " is not an account file; ignored");
            return;
        }
        if (j.value("server", std::string()) != url_) return;  // an account of another server
        const std::string token = j["token"].get<std::string>();
        // <account>.<64 hex digits>, nothing else goes into a request header.
        const auto dot = token.find('.');
        const bool wellFormed =
            dot != std::string::npos && dot > 0 && dot <= 18 && token.size() - dot - 1 == 64 &&
            token.find_first_not_of("0123456789") >= dot &&
            token.find_first_not_of("0123456789abcdef", dot + 1) == std::string::npos;
        if (!wellFormed) {
            engine_.log.warn("Leaderboards: the token in " + accountFile_.string() +
                             " is malformed; ignored");
            return;
        }
        token_ = token;
        name_ = j.value("name", std::string());
        struct stat st {};
        if (::stat(accountFile_.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
            ::chmod(accountFile_.c_str(), 0600);
    }

    void saveAccount(std::int64_t account) {
        if (accountFile_.empty()) return;  // no data directory: this run only
        const json j = {{"server", url_}, {"account", account}, {"name", name_}, {"token", token_}};
        if (writePrivate(accountFile_, j.dump(2) + "\n"))
            persistWrites();
        else
            engine_.log.error("Leaderboards: cannot write " + accountFile_.string());
    }

    Engine& engine_;
    std::string url_;
    LocalBoards boards_;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    fs::path accountFile_;
    std::string token_;  // never logged
    std::string name_;
    std::string wantedName_;
    bool offline_ = false;
};

}  // namespace

std::unique_ptr<LeaderboardService> makeOnlineLeaderboard(Engine& engine, const std::string& url) {
    const bool http = url.rfind("http://", 0) == 0, https = url.rfind("https://", 0) == 0;
    if ((!http && !https) || url.find_first_of(" \t\r\n") != std::string::npos) {
        engine.log.warn("Leaderboards: \"" + url +
                        "\" is not an http:// or https:// address; using the embedded service");
        return nullptr;
    }
    std::string base = url;
    while (base.size() > 8 && base.back() == '/') base.pop_back();
    return std::make_unique<OnlineLeaderboard>(engine, base);
}

}  // namespace vl
