// The vantorelle-scores program itself: its options, a SIGTERM that lets a request in progress
// finish, and a restart that keeps every score, on each store.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "ScoresFixture.h"
#include "support/Command.h"
#include "support/ScoresProcess.h"

namespace scorestest {
namespace {

using testsupport::ScoresProcess;

constexpr char kForm[] = "application/x-www-form-urlencoded";

httplib::Client clientOf(const ScoresProcess& process) {
    httplib::Client client("127.0.0.1", process.port());
    client.set_read_timeout(30);
    return client;
}

using ProcessTest = BackendTest;

TEST_P(ProcessTest, ARestartKeepsEveryScore) {
    std::vector<std::pair<std::string, double>> posted;
    for (int i = 0; i < 60; ++i) posted.emplace_back("device-" + std::to_string(i), 7.0 * i * i);
    {
        ScoresProcess first(dir_.path(), storeArguments());
        ASSERT_TRUE(first.listening()) << first.errors();
        httplib::Client client = clientOf(first);
        for (const auto& [device, score] : posted) {
            auto answer =
                client.Post("/android/scoreToDBNew.php", scoreBody(device, std::to_string(score)), kForm);
            ASSERT_TRUE(answer);
            ASSERT_EQ(answer->status, 200) << answer->body;
        }
        EXPECT_EQ(first.stop(), 0) << first.errors();
        EXPECT_NE(first.errors().find("stopped"), std::string::npos) << first.errors();
        const std::string log = first.accessLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 60) << log;
    }
    ScoresProcess second(dir_.path(), storeArguments());
    ASSERT_TRUE(second.listening()) << second.errors();
    auto store = openStore(1);
    ASSERT_NE(store, nullptr);
    for (const auto& [device, score] : posted) EXPECT_EQ(store->scoreOf("vantorelle", device).value(), score);
    auto list = clientOf(second).Get("/api/leaderboard?app=vantorelle&limit=3");
    ASSERT_TRUE(list);
    const nlohmann::json entries = nlohmann::json::parse(list->body)["entries"];
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["score"], 7.0 * 59 * 59);
}

TEST_P(ProcessTest, SigtermLetsTheRequestInProgressFinish) {
    ScoresProcess process(dir_.path(), storeArguments());
    ASSERT_TRUE(process.listening()) << process.errors();
    auto request = [](const std::string& body, const char* connection) {
        return "POST /android/scoreToDBNew.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " +
               std::string(kForm) + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: " + connection + "\r\n\r\n" + body;
    };
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(process.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval wait{30, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[512];
    // A first request answered on this connection: the service has taken it, not just the kernel.
    const std::string opening = request(scoreBody("opening", "1"), "keep-alive");
    ASSERT_EQ(::send(sock, opening.data(), opening.size(), 0), static_cast<ssize_t>(opening.size()));
    std::string answer;
    while (answer.find("\r\n\r\nOK") == std::string::npos) {
        const ssize_t got = ::recv(sock, buffer, sizeof buffer, 0);
        ASSERT_GT(got, 0) << answer;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    // Half the next request, then the signal, then the rest: it is in progress when the signal comes.
    const std::string body = scoreBody("in-flight", "4242");
    const std::string whole = request(body, "close");
    const std::string first = whole.substr(0, whole.size() - 10);
    ASSERT_EQ(::send(sock, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(process.pid(), SIGTERM);
    for (int i = 0; i < 3000 && process.errors().find("SIGTERM") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(process.errors().find("SIGTERM"), std::string::npos) << process.errors();
    const std::string rest = whole.substr(whole.size() - 10);
    ASSERT_EQ(::send(sock, rest.data(), rest.size(), 0), static_cast<ssize_t>(rest.size()));
    answer.clear();
    for (ssize_t got; (got = ::recv(sock, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
    ::close(sock);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK", 0), 0u) << answer;
    EXPECT_EQ(process.waitForExit(), 0) << process.errors();
    auto store = openStore(1);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->scoreOf("vantorelle", "in-flight").value(), std::optional<double>(4242));
}

INSTANTIATE_TEST_SUITE_P(Stores, ProcessTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

TEST(ScoresOptionsTest, HelpVersionAndBadOptions) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* printed;
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: vantorelle-scores"},
        {{"--version"}, 0, "vantorelle-scores 0."},
        {{"--listen"}, 2, "--listen needs a value"},
        {{"--listen", "8080"}, 2, "--listen wants HOST:PORT, not 8080"},
        {{"--listen", "127.0.0.1:70000"}, 2, "--listen wants HOST:PORT"},
        {{"--device-limit", "ten"}, 2, "--device-limit wants COUNT/SECONDS"},
        {{"--threads", "0"}, 2, "--threads wants a number from 1 to 1024"},
        {{"--bogus"}, 2, "unknown argument --bogus"},
        {{"--help=yes"}, 2, "--help takes no value"},
        {{"--listen", "127.0.0.1:1", "--data-dir", "/proc/no-such/folder"}, 1, "cannot be created"},
        {{"--postgres", "host=127.0.0.1 port=1 connect_timeout=5"}, 1, "PostgreSQL: cannot connect"},
        {{"--postgres", "host=127.0.0.1 port=1 password=secret"},
         2,
         "--postgres: no password on the command line"},
        {{"--postgres", "postgresql://scores:secret@127.0.0.1:1/scores"},
         2,
         "no password on the command line"},
    };
    for (const Case& c : cases) {
        testsupport::CommandRun run = testsupport::runProgram(testsupport::scoresProgram(), c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[0] << "\n" << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.printed), std::string::npos) << run.out << run.err;
    }
}

TEST(ScoresOptionsTest, AnAddressInUseIsOneClearError) {
    testsupport::TempDir dir;
    ScoresProcess first(dir.path(), {"--data-dir", dir.file("a")});
    ASSERT_TRUE(first.listening()) << first.errors();
    testsupport::CommandRun second = testsupport::runProgram(
        testsupport::scoresProgram(),
        {"--listen", "127.0.0.1:" + std::to_string(first.port()), "--data-dir", dir.file("b")});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("cannot listen there"), std::string::npos) << second.err;
}

}  // namespace
}  // namespace scorestest
