// The service over each store: what the game posts, what is refused (changing nothing), the page,
// the JSON list, cross-origin calls, rate limits, time-outs and the access log.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "LeaderboardPage.h"
#include "ScoreInput.h"
#include "ScoresFixture.h"

namespace scorestest {
namespace {

constexpr char kPost[] = "/android/scoreToDBNew.php";
constexpr char kForm[] = "application/x-www-form-urlencoded";

// Runs every test once for each store. The service works on the store by reference, so the store
// must outlive it: it belongs to the fixture, while each test keeps its service in a local that
// goes first.
class ServiceTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so without
        // this check the store would be opened for a backend that is not to be tested.
        if (IsSkipped() || HasFatalFailure()) return;
        store_ = openStore();
        ASSERT_NE(store_, nullptr);
    }
    std::unique_ptr<RunningService> start(scores::ServiceOptions options) {
        // Handed out as a pointer so that a test can stop the service early with reset() and then
        // read what it logged.
        return std::make_unique<RunningService>(*store_, std::move(options));
    }
    // Everything the store holds for the application, in order.
    std::vector<std::pair<std::string, double>> stored(const std::string& app = "vantorelle") {
        std::vector<std::pair<std::string, double>> all;
        // The limit is far above what the tests put in, so the list is complete. If the store
        // fails, the expectation reports it and the list stays empty.
        auto best = store_->top(app, 100000);
        EXPECT_TRUE(best.ok()) << best.error();
        if (best)
            for (const scores::ScoreEntry& entry : best.value()) all.emplace_back(entry.device, entry.score);
        return all;
    }
    std::unique_ptr<scores::ScoreStore> store_;
};

TEST_P(ServiceTest, StoresWhatTheGamePostsAndAnswersOk) {
    // Declared before the service, here and in the next test, so that it is destroyed after it:
    // the service may write to the log until it has stopped.
    std::vector<std::string> log;
    auto service = start(testOptions(&log));
    httplib::Client client = service->client();
    struct Case {
        std::string body;
        std::string device;
        double score;
    };
    // The cases run in order on one store. The second sends its device percent-encoded and the
    // third sends the same device plain, so both reach the one entry dev-7, which goes from 12.5
    // to 99. Minus zero is accepted as zero, and 1e15 is the largest score allowed: the table of
    // bad posts refuses that number plus a half.
    const Case cases[] = {
        {scoreBody("0f1e2d3c4b5a69788796a5b4c3d2e1f0", "1000.000000"), "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
         1000},
        {scoreBody("dev%2D7", "12.500000"), "dev-7", 12.5},
        {scoreBody("dev-7", "99"), "dev-7", 99},
        {scoreBody("zero", "-0.000000"), "zero", 0},
        {scoreBody("top", "1000000000000000"), "top", 1e15},
    };
    for (const Case& c : cases) {
        auto answer = client.Post(kPost, c.body, kForm);
        ASSERT_TRUE(answer) << c.body;
        EXPECT_EQ(answer->status, 200) << c.body << ": " << answer->body;
        EXPECT_EQ(answer->body, "OK");
        // Read straight from the store, so an answer of OK without a stored score would be
        // noticed.
        EXPECT_EQ(store_->scoreOf("vantorelle", c.device).value(), std::optional<double>(c.score)) << c.body;
    }
    // A line is written once its answer has left: only a stopped service has written them all.
    service.reset();
    EXPECT_EQ(log.size(), std::size(cases)) << "one access-log line per request";
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find(" 127.0.0.1 \"POST /android/scoreToDBNew.php\" 200 2"), std::string::npos)
        << log[0];
}

TEST_P(ServiceTest, EveryBadPostGetsItsStatusAndChangesNothing) {
    std::vector<std::string> log;
    auto service = start(testOptions(&log));
    httplib::Client client = service->client();
    // One good score goes in first. Most bad posts below name the same device with 600, so if one
    // were let through, the stored 500 could change and the comparison would show it.
    ASSERT_EQ(client.Post(kPost, scoreBody("known", "500"), kForm)->status, 200);
    const auto before = stored();
    struct Case {
        const char* name;
        std::string body;
        int status;
        const char* reason;
    };
    // Each body has one thing wrong, so that its reason is certain, except the last: its pad field
    // is unknown too, yet 413 is expected, so the size is judged before the fields. The 65 letters
    // are one more than a device may have. Four hundred nines are beyond the range of a double and
    // must still be called too large, not malformed.
    const Case cases[] = {
        {"empty body", "", 400, "missing field status"},
        {"missing score", "status=postScore&deviceID=known&appName=vantorelle", 400, "missing field score"},
        {"missing device", "status=postScore&score=1&appName=vantorelle", 400, "missing field deviceID"},
        {"extra field", scoreBody("known", "600") + "&name=x", 400, "unknown field name"},
        {"repeated field", scoreBody("known", "600") + "&score=700", 400, "repeated field score"},
        {"other status", "status=getScore&deviceID=known&score=600&appName=vantorelle", 400,
         "status must be postScore"},
        {"empty device", scoreBody("", "600"), 400, "deviceID is empty"},
        {"long device", scoreBody(std::string(65, 'a'), "600"), 400, "deviceID is longer than 64 characters"},
        {"device with a space", scoreBody("kno%20wn", "600"), 400, "deviceID may hold only"},
        {"device with a quote", scoreBody("known%27", "600"), 400, "deviceID may hold only"},
        {"device not UTF-8", scoreBody("kn%FFown", "600"), 400, "deviceID may hold only"},
        {"negative score", scoreBody("known", "-1.000000"), 400, "score is negative"},
        {"not a number", scoreBody("known", "nan"), 400, "score is not a decimal number"},
        {"infinite", scoreBody("known", "inf"), 400, "score is not a decimal number"},
        {"exponent", scoreBody("known", "1e5"), 400, "score is not a decimal number"},
        {"trailing text", scoreBody("known", "600abc"), 400, "score is not a decimal number"},
        {"empty score", scoreBody("known", ""), 400, "score is not a decimal number"},
        {"absurdly large", scoreBody("known", "1000000000000000.5"), 400, "score is larger than"},
        {"huge", scoreBody("known", std::string(400, '9')), 400, "score is larger than"},
        {"unknown application", scoreBody("known", "600", "othergame"), 404, "unknown application"},
        {"body over the cap", scoreBody("known", "600") + "&pad=" + std::string(2000, 'x'), 413,
         "request body too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = client.Post(kPost, c.body, kForm);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << answer->body;
        // rfind from position 0 matches only at the start of the body, so the table may give just
        // the beginning of a longer message.
        EXPECT_EQ(answer->body.rfind(c.reason, 0), 0u) << answer->body;
        // Compared after every post and not once at the end, so that a change is reported under
        // the case that caused it.
        EXPECT_EQ(stored(), before);
    }
    service.reset();
    // The extra line is the good post at the top; refused requests are logged as well, even the
    // one with too large a body.
    EXPECT_EQ(log.size(), std::size(cases) + 1);
}

TEST_P(ServiceTest, PageShowsTheTopHundredWithThePlayerHighlightedInsideOrOutside) {
    // Devices d1000 to d1149 get 1,000 to 150,000 in steps of 1,000. The ranks expected below
    // follow from this: a player's rank is one more than the number of higher scores.
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(store_->submit("vantorelle", "d" + std::to_string(1000 + i), 1000.0 * (i + 1)).ok());
    auto service = start(testOptions());
    httplib::Client client = service->client();
    struct Case {
        const char* name;
        std::string score;
        std::string rankText;  // the player's row
        bool inTop;
    };
    // At 100,000 the player ties with d1099, and the 50 devices above make the rank 51. At 2,500.4
    // the scores from 3,000 to 150,000 are higher, 148 of them, so the rank is 149, shown after a
    // gap row with the score cut to 2,500.
    const Case cases[] = {
        {"first", "999999999.000000",
         "<tr class=\"you\"><td class=\"rank\">1</td><td class=\"name\">You</td>"
         "<td class=\"score\">999,999,999</td></tr>",
         true},
        {"tied at 100,000: ranked with the other", "100000.000000",
         "<tr class=\"you\"><td class=\"rank\">51</td><td class=\"name\">You</td><td "
         "class=\"score\">100,000</td>",
         true},
        {"outside the top", "2500.400000",
         "<tr class=\"gap\"><td colspan=\"3\">&#8942;</td></tr>\n<tr class=\"you\"><td "
         "class=\"rank\">149</td>"
         "<td class=\"name\">You</td><td class=\"score\">2,500</td>",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = client.Get("/leaderboards/showList/vantorelle/" + c.score + "/me-1");
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
        const std::string& html = answer->body;
        EXPECT_NE(html.find(c.rankText), std::string::npos) << html;
        std::size_t rows = 0;
        // The player's row and the gap row carry a class, so a bare tag matches only the heading
        // and the others. Inside the top that is 1 + 99, as the player takes one of the hundred
        // places; outside it is 1 + 100.
        for (std::size_t at = html.find("<tr>"); at != std::string::npos; at = html.find("<tr>", at + 1))
            ++rows;
        EXPECT_EQ(rows, c.inTop ? 100u : 101u) << "the heading and the others' rows";
        // The first letter of the name picks out the case where the player leads; otherwise d1149
        // with 150,000 is first, under its tag. A new case in the top whose name starts with f
        // would be taken for the leading one.
        EXPECT_NE(html.find("<td class=\"rank\">1</td><td class=\"name\">" +
                            (c.inTop && c.name[0] == 'f' ? std::string("You") : scores::playerTag("d1149"))),
                  std::string::npos);
        // d1149 has the best stored score and is on the page in every case, so its raw identifier
        // would turn up here if rows were built from it.
        EXPECT_EQ(html.find("d1149"), std::string::npos) << "device identifiers are never shown";
        // The page must not load or link to anything elsewhere; its only outside resource is the
        // stylesheet, which the policy below allows from the service itself.
        for (const char* outside : {"<script", "src=", "http://", "https://", "@import"})
            EXPECT_EQ(html.find(outside), std::string::npos) << outside;
        EXPECT_EQ(answer->get_header_value("Content-Security-Policy"),
                  "default-src 'none'; style-src 'self'; base-uri 'none'; form-action 'none'; "
                  "frame-ancestors 'self'");
        EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html; charset=utf-8");
    }
    // The stored score is replaced by the one in the address, never counted twice.
    ASSERT_TRUE(store_->submit("vantorelle", "me-1", 200000).ok());
    auto answer = client.Get("/leaderboards/showList/vantorelle/2500/me-1");
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->body.find("<tr class=\"you\"><td class=\"rank\">149</td>"), std::string::npos);
    EXPECT_EQ(answer->body.find("<td class=\"name\">" + scores::playerTag("me-1")), std::string::npos);
    auto css = client.Get(scores::kStylesheetPath);
    ASSERT_TRUE(css);
    EXPECT_EQ(css->status, 200);
    EXPECT_NE(css->body.find("tr.you td{background:#ffd34d"), std::string::npos);
}

TEST_P(ServiceTest, BadPageAddressesAreRefusedWithTheirReason) {
    auto service = start(testOptions());
    httplib::Client client = service->client();
    // A path with a part missing, empty or too many is no page and gives 404, as does an unknown
    // application. Once the application is known, a bad score or device gives 400. An encoded
    // slash belongs to the device and does not split the path: a%2Fb is a bad device with 400,
    // while dev/extra is one part too many with 404.
    const std::pair<std::string, int> cases[] = {
        {"/leaderboards/showList/vantorelle/100", 404},
        {"/leaderboards/showList/vantorelle/100/dev/extra", 404},
        {"/leaderboards/showList/vantorelle//dev", 404},
        {"/leaderboards/showList/other/100/dev", 404},
        {"/leaderboards/showList/vantorelle/-5/dev", 400},
        {"/leaderboards/showList/vantorelle/nan/dev", 400},
        {"/leaderboards/showList/vantorelle/100/%3Cscript%3E", 400},
        {"/leaderboards/showList/vantorelle/100/a%2Fb", 400},
        {"/leaderboards/showList/%3Cb%3E/100/dev", 404},
    };
    for (const auto& [path, status] : cases) {
        auto answer = client.Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, status) << path;
        EXPECT_EQ(answer->get_header_value("Content-Type"), "text/plain; charset=utf-8") << path;
        EXPECT_EQ(answer->body.find('<'), std::string::npos) << "nothing of the address comes back: " << path;
    }
    // None of these requests may leave an entry behind, although each address carries a score or a
    // device.
    EXPECT_TRUE(stored().empty());
}

TEST_P(ServiceTest, JsonListGivesRanksAndRefusesBadQueries) {
    for (const auto& [device, score] :
         std::vector<std::pair<std::string, double>>{{"a", 5}, {"b", 9}, {"c", 9}})
        ASSERT_TRUE(store_->submit("vantorelle", device, score).ok());
    auto service = start(testOptions());
    httplib::Client client = service->client();
    auto answer = client.Get("/api/leaderboard?app=vantorelle&limit=2");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    const nlohmann::json list = nlohmann::json::parse(answer->body);
    EXPECT_EQ(list["app"], "vantorelle");
    ASSERT_EQ(list["entries"].size(), 2u);
    EXPECT_EQ(list["entries"][0]["rank"], 1);
    EXPECT_EQ(list["entries"][1]["rank"], 1) << "a tie shares its rank";
    EXPECT_EQ(list["entries"][0]["player"], scores::playerTag("b"));
    EXPECT_EQ(list["entries"][1]["score"], 9.0);
    // Without a limit, all three entries come back.
    EXPECT_EQ(nlohmann::json::parse(client.Get("/api/leaderboard?app=vantorelle")->body)["entries"].size(),
              3u);
    // Limits of 0, 101 and -1 are refused and not moved into range. A repeated app is refused as
    // well, even though its first value is valid, so that no choice between the two is needed.
    const std::pair<const char*, int> bad[] = {
        {"/api/leaderboard", 400},
        {"/api/leaderboard?app=other", 404},
        {"/api/leaderboard?app=vantorelle&limit=0", 400},
        {"/api/leaderboard?app=vantorelle&limit=101", 400},
        {"/api/leaderboard?app=vantorelle&limit=-1", 400},
        {"/api/leaderboard?app=vantorelle&app=other", 400},
    };
    for (const auto& [path, status] : bad) {
        auto refused = client.Get(path);
        ASSERT_TRUE(refused) << path;
        EXPECT_EQ(refused->status, status) << path;
    }
    auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    // The answer names the kind of store, so the expected text differs between the two runs of
    // this test.
    EXPECT_EQ(health->body, std::string("ok ") + store_->kind() + "\n");
}

TEST_P(ServiceTest, AllowedOriginsOnlyGetTheirPreflightAndHeaders) {
    scores::ServiceOptions options = testOptions();
    // Each origin is a whole scheme, host and port, which is how browsers send it.
    options.allowedOrigins = {"https://play.example", "http://127.0.0.1:8000"};
    auto service = start(options);
    httplib::Client client = service->client();
    for (const std::string origin : {"https://play.example", "http://127.0.0.1:8000"}) {
        auto preflight =
            client.Options(kPost, {{"Origin", origin}, {"Access-Control-Request-Method", "POST"}});
        ASSERT_TRUE(preflight);
        EXPECT_EQ(preflight->status, 204) << origin;
        // The header has room for one origin only, so the service answers with the one that asked
        // and not with its list.
        EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), origin);
        EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Methods"), "GET, POST");
        auto post = client.Post(kPost, {{"Origin", origin}}, scoreBody("web-1", "10"), kForm);
        ASSERT_TRUE(post);
        EXPECT_EQ(post->status, 200);
        EXPECT_EQ(post->get_header_value("Access-Control-Allow-Origin"), origin);
    }
    // Origins are compared whole: the second begins with an allowed one and must still be refused.
    // Browsers send the word null for pages without an origin of their own, and the empty string
    // covers a header without a value.
    for (const std::string origin : {"https://evil.example", "https://play.example.evil", "null", ""}) {
        auto preflight =
            client.Options(kPost, {{"Origin", origin}, {"Access-Control-Request-Method", "POST"}});
        ASSERT_TRUE(preflight);
        EXPECT_EQ(preflight->status, 403) << origin;
        EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Origin")) << origin;
        auto post = client.Post(kPost, {{"Origin", origin}}, scoreBody("web-1", "10"), kForm);
        ASSERT_TRUE(post);
        // A browser keeps the answer from the calling page when this header is absent. Only the
        // header is checked here, not the status of the post.
        EXPECT_FALSE(post->has_header("Access-Control-Allow-Origin")) << origin;
    }
    // The same list decides who may show the page in a frame: without allowed origins the
    // directive names only 'self', as the page test expects.
    auto page = client.Get("/leaderboards/showList/vantorelle/10/web-1");
    ASSERT_TRUE(page);
    EXPECT_NE(page->get_header_value("Content-Security-Policy")
                  .find("frame-ancestors 'self' https://play.example http://127.0.0.1:8000"),
              std::string::npos);
}

TEST_P(ServiceTest, FloodsFromOneDeviceOrOneAddressAreRefusedAndChangeNothing) {
    scores::ServiceOptions options = testOptions();
    // Three posts per device and eight requests per address, each within 3600 seconds. The window
    // is far longer than the test, so no count can run out while it is going on.
    options.deviceLimit = {3, 3600};
    options.addressLimit = {8, 3600};
    auto service = start(options);
    httplib::Client client = service->client();
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(client.Post(kPost, scoreBody("flood", std::to_string(i)), kForm)->status, 200);
    auto refused = client.Post(kPost, scoreBody("flood", "999"), kForm);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->body, "too many scores from this device\n");
    // The client is told to wait the whole window, and the stored score stays at 3, the last one
    // accepted.
    EXPECT_EQ(refused->get_header_value("Retry-After"), "3600");
    EXPECT_EQ(store_->scoreOf("vantorelle", "flood").value(), std::optional<double>(3));
    // Another device from the same address still gets through, until the address has had its share.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(client.Post(kPost, scoreBody("other-" + std::to_string(i), "5"), kForm)->status, 200);
    auto flooded = client.Post(kPost, scoreBody("late", "5"), kForm);
    ASSERT_TRUE(flooded);
    EXPECT_EQ(flooded->status, 429);
    EXPECT_EQ(flooded->body, "too many requests from this address\n");
    EXPECT_EQ(store_->scoreOf("vantorelle", "late").value(), std::nullopt);
    // Even a request that stores nothing is refused once the address has used up its share.
    EXPECT_EQ(client.Get("/healthz")->status, 429) << "the address limit covers every request";
}

// Reads what the service sends until it closes the connection; false if it never does (bounded).
bool closedByService(int sock, std::string& received) {
    // The 30 seconds apply to each recv, not to the whole exchange. They are far above the
    // one-second limit that the test sets, so only a service that keeps the connection open and
    // silent runs into them.
    timeval wait{30, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[512];
    for (;;) {
        const ssize_t got = ::recv(sock, buffer, sizeof buffer, 0);
        // Zero means that the other side closed in good order. A time-out or a broken connection
        // gives a negative result and counts as not closed.
        if (got == 0) return true;
        if (got < 0) return false;
        // The buffer has no terminating zero, so the number of bytes received goes along.
        received.append(buffer, static_cast<std::size_t>(got));
    }
}

// Uses bare sockets because an HTTP client would send complete requests, and these have to stop
// part of the way.
TEST_P(ServiceTest, SlowAndUnfinishedRequestsAreCutOffAndStoreNothing) {
    scores::ServiceOptions options = testOptions();
    options.readTimeoutSeconds = 1;
    auto service = start(options);
    const std::string body = scoreBody("slow", "77");
    struct Case {
        const char* name;
        std::string sent;
    };
    // The three cases stop before the request line, before the headers are complete and within the
    // body. The last announces 20 bytes more than it sends, yet the part sent is a full valid
    // form: a service that did not wait for the announced length would store 77 for the device.
    const Case cases[] = {
        {"nothing sent", ""},
        {"request line only", "POST /android/scoreToDBNew.php HTTP/1.1\r\n"},
        {"body short of its length",
         "POST /android/scoreToDBNew.php HTTP/1.1\r\nHost: x\r\nContent-Type: " + std::string(kForm) +
             "\r\nContent-Length: " + std::to_string(body.size() + 20) + "\r\n\r\n" + body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(service->port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // For the first case the length is zero: nothing goes out, send returns 0, and the service
        // sees a connection that stays silent.
        ASSERT_EQ(::send(sock, c.sent.data(), c.sent.size(), 0), static_cast<ssize_t>(c.sent.size()));
        std::string received;
        EXPECT_TRUE(closedByService(sock, received));
        // An error answer before the close is allowed; only a success would be wrong.
        EXPECT_EQ(received.find("200 OK"), std::string::npos) << received;
        ::close(sock);
    }
    // Must come before the post below, which sends the same body in full and does store a score.
    EXPECT_TRUE(stored().empty());
    // The service still answers others.
    EXPECT_EQ(service->client().Post(kPost, body, kForm)->status, 200);
}

// Every test above runs against both stores with the same expectations, so a difference in how
// they order ties or keep scores shows up as a failure in one of them.
INSTANTIATE_TEST_SUITE_P(Stores, ServiceTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
}  // namespace scorestest
