/*
 * Serves the leaderboard over HTTP: it registers accounts, signs them in, takes scores and shows
 * boards, keeping its data in a Store. The constructor settles the boards, passes their bucket
 * widths to the store and installs the routes; after that bind() must succeed before serve(),
 * which blocks until stop(). A score passes authentication, the rate limit, body parsing and the
 * board's range before it reaches the store, and the first check that fails ends the request with
 * a JSON error. Handlers run on several pool threads at once, sharing the store, the configuration
 * and the rate buckets, which a mutex guards.
 */
#include "api.hpp"

#include <netinet/tcp.h>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <nlohmann/json.hpp>

#include "auth.hpp"

namespace vlb {

using nlohmann::json;

namespace {

// Wall-clock time, since it is stored with a score and must mean the same after a restart; the
// rate limiter uses the steady clock instead.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// dump() throws on invalid UTF-8, so any text placed in a body has to be valid.
void reply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void fail(httplib::Response& res, int status, const std::string& why) {
    reply(res, status, {{"error", why}});
}

// A display name: 1 to 24 characters of valid UTF-8, no control characters.
bool validName(const std::string& s) {
    // 96 bytes is 24 characters of 4 bytes each, so a longer string cannot pass and is refused
    // before the scan.
    if (s.empty() || s.size() > 96) return false;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4
        // is 14, so three; 0xF0 >> 3 is 30, so four. A continuation byte in lead position gives 0
        // and is refused.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Also keeps the loop below from reading past the end when the last character is cut
        // short.
        if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) return false;
        if (len == 1 && (c < 0x20 || c == 0x7f)) return false;
        // Each following byte must have the form 10xxxxxx: in C3 A9, 0xA9 >> 6 is 2, so the pair
        // counts as one character.
        for (int k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) >> 6) != 2)
                return false;
        i += static_cast<std::size_t>(len);
        ++chars;
    }
    return chars <= 24;
}

// Parsing with exceptions off yields a discarded value for bad JSON. The 400 is already written
// when this returns nullopt, so a caller just returns.
std::optional<json> parseBody(const httplib::Request& req, httplib::Response& res) {
    json j = json::parse(req.body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        fail(res, 400, "the body is not a JSON object");
        return std::nullopt;
    }
    return j;
}

// An anonymous caller has me = 0, which authenticate() never accepts as an account id.
json entryJson(const Entry& e, std::int64_t me) {
    return {{"rank", e.rank}, {"name", e.name}, {"score", e.score}, {"me", e.account == me}};
}

// A missing, malformed or overflowing value gives the fallback, while a readable one out of range
// is clamped: for top, "5x" gives 10 and "500" gives 100.
int intParam(const httplib::Request& req, const char* name, int fallback, int lo, int hi) {
    if (!req.has_param(name)) return fallback;
    const std::string v = req.get_param_value(name);
    int n = fallback;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || p != v.data() + v.size()) return fallback;
    return std::clamp(n, lo, hi);
}

}  // namespace

std::string originProblem(const std::string& o) {
    if (o == "*") return {};
    const bool https = o.rfind("https://", 0) == 0;
    if (!https && o.rfind("http://", 0) != 0) return "an origin starts with http:// or https://";
    const std::string rest = o.substr(https ? 8 : 7);
    const auto colon = rest.rfind(':');
    const bool bracketed = !rest.empty() && rest.front() == '[';  // [::1]
    const auto close = rest.find(']');
    // An IPv6 host contains colons itself, so its end is the closing bracket and not the last
    // colon: "[::1]:8080" splits into "[::1]" and ":8080".
    const std::size_t hostEnd = bracketed ? (close == std::string::npos ? rest.size() : close + 1)
                                          : (colon == std::string::npos ? rest.size() : colon);
    const std::string host = rest.substr(0, hostEnd), port = rest.substr(hostEnd);
    const char* hostChars =
        bracketed ? "0123456789abcdef:[]" : "abcdefghijklmnopqrstuvwxyz0123456789.-";
    // A path is caught here too, since "/" is not among the host characters.
    if (host.empty() || host.find_first_not_of(hostChars) != std::string::npos ||
        (bracketed && host.back() != ']'))
        return "an origin is a scheme and a lower-case host, with no path (e.g. "
               "https://play.example.org)";
    if (!port.empty()) {
        // A colon and one to five digits. The length and digit tests come before std::stoi, so it
        // cannot throw; refusing a leading zero also refuses port 0.
        if (port.size() < 2 || port.size() > 6 || port[0] != ':' ||
            port.find_first_not_of("0123456789", 1) != std::string::npos || port[1] == '0' ||
            std::stoi(port.substr(1)) > 65535)
            return "the port of an origin is a number after the host";
        // allowedOrigin() compares whole strings, so an entry with the default port would never
        // match what a browser sends.
        if ((https && port == ":443") || (!https && port == ":80"))
            return "browsers leave the default port out of an origin; leave it out too";
    }
    return {};
}

std::map<std::string, BoardRule> defaultBoards() {
    std::map<std::string, BoardRule> b;
    // Five and fifteen levels with two boards each make 40 boards, from c0_l1_bt to c1_l15_d.
    for (const auto& [circle, levels] : {std::pair{0, 5}, std::pair{1, 15}})
        for (int l = 1; l <= levels; ++l) {
            const std::string base = "c" + std::to_string(circle) + "_l" + std::to_string(l);
            b[base + "_bt"] = {1000, 24LL * 3600 * 1000, 100};  // 100 ms buckets
            // With a bucket width of 1, each number of deaths has a bucket of its own.
            b[base + "_d"] = {0, 100000, 1};
        }
    return b;
}

// A missing min or max reads as null and fails the same test as a wrong type. When an id occurs
// twice the later entry wins, and the bucket width keeps the default from BoardRule.
std::map<std::string, BoardRule> readBoards(const std::string& text) {
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_array())
        throw std::runtime_error("expected a JSON array of boards");
    std::map<std::string, BoardRule> out;
    for (const auto& b : j) {
        if (!b.is_object() || !b.contains("id") || !b["id"].is_string() ||
            !b.value("min", json()).is_number_integer() ||
            !b.value("max", json()).is_number_integer())
            throw std::runtime_error("each board needs a string id and integer min and max: " +
                                     b.dump());
        out[b["id"].get<std::string>()] = {b["min"].get<std::int64_t>(),
                                           b["max"].get<std::int64_t>()};
    }
    return out;
}

Api::Api(std::unique_ptr<Store> store, Config config)
    : store_(std::move(store)), config_(std::move(config)) {
    // An empty map, which readBoards() also returns for an empty array, means the default boards.
    if (config_.boards.empty()) config_.boards = defaultBoards();
    std::map<std::string, std::int64_t> widths;
    for (const auto& [id, rule] : config_.boards) widths[id] = rule.bucket;
    // The store gets the widths before any request can arrive, so its bucket counts use them from
    // the first score on.
    store_->setBucketWidths(std::move(widths));
    http_.set_payload_max_length(config_.maxBody);
    // A client that stalls for 5 seconds while sending or receiving gives its worker back. A
    // kept-alive connection holds a pool thread while it lasts, so the thread count also bounds
    // how many connections are served at once.
    http_.set_read_timeout(5, 0);
    http_.set_write_timeout(5, 0);
    http_.set_keep_alive_max_count(10000);
    http_.set_keep_alive_timeout(30);
    const int threads = std::max(1, config_.threads);
    // The library calls this when it starts listening, and owns and deletes the pool.
    http_.new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<std::size_t>(threads));
    };
    routes();
}

Api::~Api() { stop(); }

int Api::bind(const std::string& host, int port) {
    // The library listens with a backlog of 5, which drops connections when
    // many clients connect at once (each costs a one-second SYN retry); the
    // socket is listened on again with a deep queue.
    int fd = -1;
    // fd is captured by reference, so this callback may run only while bind() is active; the bind
    // call below runs it.
    http_.set_socket_options([&fd](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Answers go out at once (accepted sockets inherit it), not after a
        // delayed acknowledgement.
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        fd = sock;
    });
    const int bound =
        port == 0 ? http_.bind_to_any_port(host) : (http_.bind_to_port(host, port) ? port : -1);
    // Calling listen again on a listening socket just changes its backlog. It is skipped when
    // binding failed.
    if (bound > 0 && fd >= 0) ::listen(fd, 1024);
    return bound;
}

void Api::serve() { http_.listen_after_bind(); }

void Api::stop() {
    if (http_.is_running()) http_.stop();
}

// A token bucket per key: it starts full, refills at perMinute and holds no more than that. At 60
// a minute, 60 quick calls empty it; half a second later it holds 0.5 and still refuses, and after
// a full second it lets one through.
bool Api::allow(std::map<std::string, Bucket>& buckets, const std::string& key, double perMinute) {
    std::lock_guard lock(rateMutex_);
    const auto now = std::chrono::steady_clock::now();
    auto [it, fresh] = buckets.try_emplace(key, Bucket{perMinute, now});
    Bucket& b = it->second;
    if (!fresh) {
        const double minutes = std::chrono::duration<double>(now - b.last).count() / 60.0;
        b.tokens = std::min(perMinute, b.tokens + minutes * perMinute);
        // Moved on even when the call is then refused; the part of a token earned so far stays in
        // b.tokens.
        b.last = now;
    }
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    // Must come after the last use of b, which refers into the map being cleared.
    if (buckets.size() > 100000) buckets.clear();  // bounded memory; forgets everyone at once
    return true;
}

// Splits the token at its first dot into account id and secret, then compares the secret's SHA-256
// with the stored one. A missing header, a bad format and a wrong secret all give 0, so callers
// cannot tell them apart.
std::int64_t Api::authenticate(const httplib::Request& req) {
    const std::string h = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (h.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string token = h.substr(prefix.size());
    const auto dot = token.find('.');
    // At most 18 digits, so the id always fits in 64 bits.
    if (dot == std::string::npos || dot == 0 || dot > 18) return 0;
    std::int64_t id = 0;
    auto [p, ec] = std::from_chars(token.data(), token.data() + dot, id);
    if (ec != std::errc() || p != token.data() + dot || id <= 0) return 0;
    const std::string secret = token.substr(dot + 1);
    const std::string hash = sha256Hex(secret);
    const auto acct = store_->account(id);
    // The digest is compared even for an unknown account, so timing says
    // nothing about which ids exist.
    const std::string stored = acct ? acct->tokenHash : std::string(64, '0');
    return equalConstantTime(hash, stored) && acct ? id : 0;
}

// Entries are tried in order and must equal the header exactly; "*" matches any origin and is
// returned as it is.
std::string Api::allowedOrigin(const httplib::Request& req) const {
    if (config_.allowOrigins.empty() || !req.has_header("Origin")) return {};
    const std::string origin = req.get_header_value("Origin");
    for (const auto& o : config_.allowOrigins) {
        if (o == "*") return "*";
        if (o == origin) return origin;
    }
    return {};
}

void Api::routes() {
    // Pages on other origins (the browser build): a preflight is answered
    // here, before any route, storage or rate limit; every answer names the
    // caller's origin when it is allowed. Tokens travel in a header, never
    // in cookies, so credentials are not allowed.
    http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (req.method != "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
        // An OPTIONS request without an Origin header gets the plain 204. The headers a preflight
        // needs are added by the post-routing handler.
        if (req.has_header("Origin") && allowedOrigin(req).empty())
            fail(res, 403, "this origin may not call the leaderboard");
        else
            res.status = 204;
        return httplib::Server::HandlerResponse::Handled;
    });
    http_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (config_.allowOrigins.empty()) return;
        // Set even when the origin is refused, because the answer depends on that header and a
        // cache must not hand one origin's copy to another.
        res.set_header("Vary", "Origin");
        const std::string origin = allowedOrigin(req);
        if (origin.empty()) return;
        res.set_header("Access-Control-Allow-Origin", origin);
        if (req.method == "OPTIONS") {
            res.set_header("Access-Control-Allow-Methods", "GET, POST");
            res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
            res.set_header("Access-Control-Max-Age", "600");
        }
    });
    // Turns what a handler throws into a reply: a store failure gives 503, anything else derived
    // from std::exception gives 500. The detail goes to stderr, and the client sees a fixed text.
    http_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            try {
                std::rethrow_exception(std::move(ep));
            } catch (const StoreError& e) {
                std::cerr << "vorlanth-leaderboard: storage: " << e.what() << "\n";
                fail(res, 503, "storage unavailable");
            } catch (const std::exception& e) {
                std::cerr << "vorlanth-leaderboard: " << e.what() << "\n";
                fail(res, 500, "internal error");
            }
        });
    http_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // This also runs for errors written by fail(); those have a body, which must stay. Only
        // the library's own empty errors get a text here.
        if (res.body.empty()) {
            const char* why = res.status == 413   ? "the body is too large"
                              : res.status == 404 ? "no such path"
                                                  : "bad request";
            fail(res, res.status, why);
        }
    });

    http_.Get("/v1/health", [](const httplib::Request&, httplib::Response& res) {
        reply(res, 200, {{"ok", true}});
    });

    http_.Post("/v1/register", [this](const httplib::Request& req, httplib::Response& res) {
        // Counted before the body is read, so malformed registrations use up the allowance too.
        if (!allow(registerBuckets_, req.remote_addr, config_.registrationsPerMinute))
            return fail(res, 429, "too many registrations from this address");
        auto body = parseBody(req, res);
        if (!body) return;
        const json name = body->value("name", json());
        if (!name.is_string() || !validName(name.get<std::string>()))
            return fail(res, 400, "name must be 1 to 24 characters of text");
        // The secret leaves the server only in this reply, and the store gets its hash, so a lost
        // token cannot be read back. For account 42 the token is "42." and 64 hex digits.
        const std::string secret = randomSecret();
        const std::int64_t id = store_->createAccount(name.get<std::string>(), sha256Hex(secret));
        reply(res, 201,
              {{"account", id}, {"name", name}, {"token", std::to_string(id) + "." + secret}});
    });

    http_.Post("/v1/signin", [this](const httplib::Request& req, httplib::Response& res) {
        const std::int64_t me = authenticate(req);
        if (!me) return fail(res, 401, "unknown account or wrong token");
        if (!req.body.empty()) {
            auto body = parseBody(req, res);
            if (!body) return;
            if (body->contains("name")) {
                const json name = (*body)["name"];
                if (!name.is_string() || !validName(name.get<std::string>()))
                    return fail(res, 400, "name must be 1 to 24 characters of text");
                store_->rename(me, name.get<std::string>());
            }
        }
        // Read after a possible rename, so the reply carries the name as now stored.
        const auto acct = store_->account(me);
        reply(res, 200, {{"account", me}, {"name", acct ? acct->name : ""}});
    });

    http_.Post("/v1/scores", [this](const httplib::Request& req, httplib::Response& res) {
        const std::int64_t me = authenticate(req);
        if (!me) return fail(res, 401, "unknown account or wrong token");
        // The bucket is keyed by account, so authentication has to come first; a request with a
        // bad token takes nothing from anyone's allowance.
        if (!allow(reportBuckets_, std::to_string(me), config_.reportsPerMinute))
            return fail(res, 429, "too many reports; try again later");
        auto body = parseBody(req, res);
        if (!body) return;
        const json board = body->value("board", json());
        const json score = body->value("score", json());
        if (!board.is_string() || !score.is_number_integer())
            return fail(res, 400, "expected {\"board\": string, \"score\": integer}");
        const auto rule = config_.boards.find(board.get<std::string>());
        if (rule == config_.boards.end()) return fail(res, 404, "unknown board");
        const std::int64_t s = score.get<std::int64_t>();
        if (s < rule->second.min || s > rule->second.max)
            return fail(res, 422, "implausible score for this board");
        const Submitted r = store_->submit(me, rule->first, s, nowMs());
        // Ranks the account's best and not the score just sent, so a worse report still returns
        // the standing rank. Three better results give rank 4, and equal scores share a rank.
        const std::int64_t rank = 1 + store_->countBetter(rule->first, r.best);
        reply(res, 200,
              {{"board", rule->first}, {"best", r.best}, {"improved", r.improved}, {"rank", rank}});
    });

    http_.Get(R"(/v1/boards/([A-Za-z0-9_]{1,64}))",
              [this](const httplib::Request& req, httplib::Response& res) {
                  const std::string board = req.matches[1];
                  if (!config_.boards.count(board)) return fail(res, 404, "unknown board");
                  const bool authed = req.has_header("Authorization");
                  const std::int64_t me = authed ? authenticate(req) : 0;
                  // Without the header the board is shown to an anonymous caller; a header that
                  // fails is refused instead of quietly dropping the caller's own rows.
                  if (authed && !me) return fail(res, 401, "unknown account or wrong token");
                  const int top = intParam(req, "top", 10, 0, 100);
                  const int around = intParam(req, "around", 2, 0, 25);
                  const BoardView v = store_->view(board, me, top, around);
                  auto rows = [&](const std::vector<Entry>& entries) {
                      json out = json::array();
                      for (const auto& e : entries) out.push_back(entryJson(e, me));
                      return out;
                  };
                  json body = {{"board", board},
                               {"players", v.players},
                               {"top", rows(v.top)},
                               {"around", rows(v.around)}};
                  // Null when the view holds no entry for the caller.
                  body["mine"] = v.mine ? entryJson(*v.mine, me) : json();
                  reply(res, 200, body);
              });
}

}  // namespace vlb
