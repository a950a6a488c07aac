/*
 * Serves the score store over HTTP: posts, the HTML page, a JSON list, a health check and
 * cross-origin preflights. The constructor registers the routes, bind takes the port, and run then
 * serves until stop. A request first passes the address limit, then a handler checks its input,
 * calls the store and writes the answer. Bad input and store failures both end in refuse, the
 * latter through unavailable, which also logs the cause. Handlers run on several worker threads
 * and share the store, the options and the two limiters.
 */
#include "ScoreService.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "LeaderboardPage.h"
#include "ScoreInput.h"
#include "engine/base/CommandLine.h"
#include "engine/base/Log.h"

namespace scores {
namespace {

constexpr char kScorePath[] = "/android/scoreToDBNew.php";
constexpr char kPagePrefix[] = "/leaderboards/showList/";
constexpr int kPageRows = 100;
// Scripts, frames, forms, images and fonts are all refused; only the service's own stylesheet loads.
constexpr char kPagePolicy[] =
    "default-src 'none'; style-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors ";

// Returns nothing, so that a handler can refuse and leave in one statement.
void refuse(httplib::Response& response, const Refusal& refusal) {
    response.status = refusal.status;
    response.set_content(refusal.reason + "\n", "text/plain; charset=utf-8");
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Control characters of a request line never reach the log as they are.
std::string printable(const std::string& text) {
    std::string shown;
    // The cut is made before escaping, so 512 bytes can grow to 2048. The byte must be unsigned:
    // as a signed char, one above 0x7F would be negative and count as a control character. A
    // newline is shown as \x0A.
    for (unsigned char c : text.substr(0, 512)) {
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

// The three segments after the page prefix, percent-decoded; the raw target is split so an encoded
// '/' inside a device identifier stays inside it.
bool pageSegments(const std::string& target, std::string segments[3]) {
    // Without a '?' find gives npos and substr keeps the whole target.
    std::string path = target.substr(0, target.find('?'));
    if (path.rfind(kPagePrefix, 0) != 0) return false;
    // sizeof counts the terminating NUL, hence the - 1.
    path.erase(0, sizeof kPagePrefix - 1);
    for (int i = 0; i < 3; ++i) {
        const std::size_t slash = path.find('/');
        // The first two segments must be followed by a slash and the third must not, so "app/10"
        // fails at the second and "app/10/id/x" at the third.
        if ((i < 2) != (slash != std::string::npos)) return false;
        // Decoding comes after the split, and false keeps '+' as a plus sign.
        segments[i] = httplib::detail::decode_url(path.substr(0, slash), false);
        if (segments[i].empty()) return false;
        path = i < 2 ? path.substr(slash + 1) : std::string();
    }
    return true;
}

}  // namespace

// The limiters read the options_ member because the argument has been moved from by then, so
// options_ has to be declared before them.
ScoreService::ScoreService(ScoreStore& store, ServiceOptions options)
    : store_(store),
      options_(std::move(options)),
      deviceLimiter_(options_.deviceLimit),
      addressLimiter_(options_.addressLimit),
      server_(std::make_unique<httplib::Server>()) {
    routes();
}

// Defined here, where httplib::Server is a complete type, as unique_ptr needs to destroy it.
ScoreService::~ScoreService() = default;

// Must succeed before run is called. With port 0 the system picks a free port, and port_ holds the
// one really bound.
bool ScoreService::bind(std::string& error) {
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port(options_.host);
    } else {
        port_ = server_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
    }
    if (port_ <= 0) {
        error = options_.host + ":" + std::to_string(options_.port) + ": cannot listen there";
        return false;
    }
    return true;
}

// Blocks the calling thread until stop is called from another one.
void ScoreService::run() {
    server_->listen_after_bind();
}

void ScoreService::stop() {
    server_->stop();
}

bool ScoreService::isRunning() const {
    return server_->is_running();
}

// An exact comparison of the whole origin, so scheme and port have to match as well and there are
// no wildcards.
bool ScoreService::originAllowed(const std::string& origin) const {
    return std::find(options_.allowedOrigins.begin(), options_.allowedOrigins.end(), origin) !=
           options_.allowedOrigins.end();
}

void ScoreService::routes() {
    httplib::Server& server = *server_;
    const int threads = std::max(options_.threads, 1);
    // The library calls this when it starts listening, after routes has returned, so the count is
    // captured by value. It also takes ownership of the pool.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    // Address reuse for a quick restart, but no shared port: a second service on the same port is a
    // mistake to report, not a silent split of the requests.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Headers and body leave in separate writes: without this, each answer waits for the client's
    // delayed acknowledgement (40 ms on Linux).
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(options_.bodyLimit);
    server.set_read_timeout(options_.readTimeoutSeconds);
    server.set_write_timeout(options_.writeTimeoutSeconds);
    // An idle kept-alive connection occupies a worker, so this time also bounds how long it can
    // hold one.
    server.set_keep_alive_timeout(options_.readTimeoutSeconds);

    auto accessLog = options_.accessLog;
    server.set_logger([accessLog](const httplib::Request& request, const httplib::Response& response) {
        // The peer address, method and target are on the line, but not the body, which carries the
        // device identifier and score of a post.
        const std::string line = utcNow() + " " + request.remote_addr + " \"" + printable(request.method) +
                                 " " + printable(request.target) + "\" " + std::to_string(response.status) +
                                 " " + std::to_string(response.body.size());
        // The logger is called from the worker threads, so a supplied callback has to cope with
        // concurrent calls; the fallback takes a lock to keep lines whole.
        if (accessLog) {
            accessLog(line);
        } else {
            static std::mutex mutex;
            std::lock_guard<std::mutex> lock(mutex);
            std::cout << line << '\n' << std::flush;
        }
    });

    // Runs before routing, so the address limit covers all routes, health checks and preflights
    // included. The origin headers are set first so that an allowed site's script can also read a
    // 429 answer.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        const std::string origin = request.get_header_value("Origin");
        if (!origin.empty() && originAllowed(origin)) {
            response.set_header("Access-Control-Allow-Origin", origin);
            // The answer differs by origin, so a cache must not reuse it for another one.
            response.set_header("Vary", "Origin");
        }
        if (!addressLimiter_.allow(request.remote_addr)) {
            refuse(response, {429, "too many requests from this address"});
            response.set_header("Retry-After", std::to_string(options_.addressLimit.seconds));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Statuses the library sets itself (no route, body too large) get a reason too.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        // A body means a handler or the address limit has already given its reason, which must
        // stay.
        if (!response.body.empty()) return;
        const char* reason = response.status == 404   ? "not found"
                             : response.status == 413 ? "request body too large"
                             : response.status == 400 ? "malformed request"
                                                      : "request refused";
        response.set_content(std::string(reason) + "\n", "text/plain; charset=utf-8");
    });

    server.Post(kScorePath, [this](const httplib::Request& q, httplib::Response& r) { postScore(q, r); });
    // The pattern takes anything after the prefix; page splits the raw target itself and answers
    // 404 for a wrong shape.
    server.Get(std::string(kPagePrefix) + ".*",
               [this](const httplib::Request& q, httplib::Response& r) { page(q, r); });
    server.Get(kStylesheetPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "public, max-age=86400");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_content(leaderboardStylesheet(), "text/css; charset=utf-8");
    });
    server.Get("/api/leaderboard",
               [this](const httplib::Request& q, httplib::Response& r) { listJson(q, r); });
    server.Get("/healthz", [this](const httplib::Request& q, httplib::Response& r) { health(q, r); });
    server.Options(".*", [this](const httplib::Request& q, httplib::Response& r) { preflight(q, r); });
}

void ScoreService::postScore(const httplib::Request& request, httplib::Response& response) {
    Refusal refusal;
    std::optional<ScorePost> post = readScorePost(request.body, options_.apps, refusal);
    if (!post) return refuse(response, refusal);
    // The limit comes after validation, so a malformed post costs the device nothing. A checked
    // device holds no newline, so the separator keeps two different pairs from forming the same
    // key. The request stays counted even if the store then fails.
    if (!deviceLimiter_.allow(post->app + '\n' + post->device)) {
        response.set_header("Retry-After", std::to_string(options_.deviceLimit.seconds));
        return refuse(response, {429, "too many scores from this device"});
    }
    if (engine::Status stored = store_.submit(post->app, post->device, post->score); !stored)
        return unavailable(response, stored.error());
    response.set_content("OK", "text/plain; charset=utf-8");
}

void ScoreService::page(const httplib::Request& request, httplib::Response& response) {
    std::string segments[3];
    if (!pageSegments(request.target, segments))
        return refuse(response, {404, "the page address is /leaderboards/showList/APP/SCORE/DEVICE"});
    const std::string& app = segments[0];
    const std::string& device = segments[2];
    Refusal refusal;
    if (auto refused = checkApp(app, options_.apps)) return refuse(response, *refused);
    if (auto refused = checkDevice(device)) return refuse(response, *refused);
    std::optional<double> score = parseScore(segments[1], refusal);
    if (!score) return refuse(response, refusal);

    // The page opens as the score is posted: it shows the score in its address, whichever of the
    // two requests arrives first.
    auto best = store_.top(app, kPageRows + 1);
    auto stored = store_.scoreOf(app, device);
    auto above = store_.countAbove(app, *score);
    if (!best) return unavailable(response, best.error());
    if (!stored) return unavailable(response, stored.error());
    if (!above) return unavailable(response, above.error());
    // The player's own stored score may be among those counted above the shown one and must not
    // push the player down. With 900 stored, 800 in the address and three others above 800, the
    // count is 4 and the rank is 1 + 4 - 1 = 4.
    const bool storedAbove = stored.value() && *stored.value() > *score;

    PageContent content;
    content.app = app;
    content.player = {1 + above.value() - (storedAbove ? 1 : 0), "You", *score, true};
    bool placed = false;
    int64_t previousRank = 0;
    double previousScore = 0;
    // Appends a row and ranks it by its position; equal scores share the first one's rank, so 900,
    // 900, 800 get 1, 1, 3. The rank passed in is overwritten.
    auto add = [&](PageRow row) {
        const auto index = static_cast<int64_t>(content.rows.size());
        row.rank = index > 0 && row.score == previousScore ? previousRank : index + 1;
        previousRank = row.rank;
        previousScore = row.score;
        content.rows.push_back(std::move(row));
    };
    for (const ScoreEntry& entry : best.value()) {
        if (content.rows.size() >= kPageRows) break;
        // The stored row gives way to the one with the score from the address. The store was asked
        // for 101 rows, so 100 others can still fill the page.
        if (entry.device == device) continue;
        // The player goes before the first entry with a lower score, or with an equal score and a
        // greater identifier.
        if (!placed && (*score > entry.score || (*score == entry.score && device < entry.device))) {
            add(content.player);
            placed = true;
            // The player may just have taken the last of the 100 places.
            if (content.rows.size() >= kPageRows) break;
        }
        add({0, playerTag(entry.device), entry.score, false});
    }
    // The player ranks below all entries but the page has room. On a full page no own row is
    // added, and the renderer puts it below the gap.
    if (!placed && content.rows.size() < kPageRows) add(content.player);

    std::string frameAncestors = "'self'";
    // The policy text ends with an open frame-ancestors directive, so these origins must come last
    // in it.
    for (const std::string& origin : options_.allowedOrigins) frameAncestors += " " + origin;
    response.set_header("Content-Security-Policy", kPagePolicy + frameAncestors);
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_header("Cache-Control", "no-store");
    response.set_content(renderLeaderboardPage(content), "text/html; charset=utf-8");
}

void ScoreService::listJson(const httplib::Request& request, httplib::Response& response) {
    if (request.get_param_value_count("app") != 1) return refuse(response, {400, "give app once"});
    const std::string app = request.get_param_value("app");
    if (auto refused = checkApp(app, options_.apps)) return refuse(response, *refused);
    int limit = kPageRows;
    if (request.has_param("limit")) {
        auto parsed = engine::parseWholeNumber(request.get_param_value("limit"), kPageRows);
        // The parse result is tested before it is read, and 0 is refused apart from it.
        if (!parsed || *parsed == 0 || request.get_param_value_count("limit") != 1)
            return refuse(response, {400, "limit must be a whole number from 1 to 100"});
        limit = static_cast<int>(*parsed);
    }
    auto best = store_.top(app, limit);
    if (!best) return unavailable(response, best.error());
    nlohmann::json entries = nlohmann::json::array();
    int64_t rank = 0;
    double previous = 0;
    for (std::size_t i = 0; i < best.value().size(); ++i) {
        const ScoreEntry& entry = best.value()[i];
        // The test for the first entry is needed because previous starts at 0: a best score of 0
        // would otherwise keep rank 0.
        if (i == 0 || entry.score != previous) rank = static_cast<int64_t>(i) + 1;
        previous = entry.score;
        // The score goes out unrounded, unlike on the page, and the device as its tag.
        entries.push_back({{"rank", rank}, {"player", playerTag(entry.device)}, {"score", entry.score}});
    }
    nlohmann::json body = {{"app", app}, {"entries", entries}};
    response.set_header("Cache-Control", "no-store");
    response.set_content(body.dump(), "application/json");
}

void ScoreService::health(const httplib::Request&, httplib::Response& response) {
    if (engine::Status alive = store_.ping(); !alive) return unavailable(response, alive.error());
    response.set_content(std::string("ok ") + store_.kind() + "\n", "text/plain; charset=utf-8");
}

void ScoreService::preflight(const httplib::Request& request, httplib::Response& response) {
    const std::string origin = request.get_header_value("Origin");
    // For an allowed origin the pre-routing handler has already set Access-Control-Allow-Origin,
    // so the headers below complete the answer.
    if (origin.empty() || !originAllowed(origin)) return refuse(response, {403, "origin not allowed"});
    response.status = 204;
    response.set_header("Access-Control-Allow-Methods", "GET, POST");
    response.set_header("Access-Control-Allow-Headers", "Content-Type");
    response.set_header("Access-Control-Max-Age", "600");
}

void ScoreService::unavailable(httplib::Response& response, const std::string& why) {
    // The store's own message goes to the log, while the client gets a fixed text without database
    // details.
    engine::log("vantorelle-scores: %s", why.c_str());
    refuse(response, {503, "the score store is unavailable"});
}

}  // namespace scores
