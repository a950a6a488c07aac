#include "ScoresFixture.h"

#include <atomic>
#include <mutex>

namespace scorestest {

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

const testsupport::PostgresServer& sharedPostgres() {
    static testsupport::PostgresServer server;
    return server;
}

void BackendTest::SetUp() {
    if (GetParam() == Backend::Sqlite) return;
    const testsupport::PostgresServer& server = sharedPostgres();
    if (!server.running()) {
        if (testsupport::PostgresServer::skipAllowed())
            GTEST_SKIP() << "\n*** SKIPPED: the PostgreSQL store was NOT tested: " << server.error()
                         << " ***";
        FAIL() << server.error() << " (set " << testsupport::kSkipPostgresVariable << "=1 to skip instead)";
    }
    static std::atomic<int> next{0};
    const std::string name = "scores_" + std::to_string(::getpid()) + "_" + std::to_string(next++);
    ASSERT_TRUE(server.createDatabase(name)) << "cannot create database " << name;
    conninfo_ = server.conninfo(name);
}

std::vector<std::string> BackendTest::storeArguments() const {
    if (GetParam() == Backend::Sqlite) return {"--data-dir", dir_.file("data")};
    return {"--postgres", conninfo_};
}

std::unique_ptr<scores::ScoreStore> BackendTest::openStore(int connections) const {
    auto store = GetParam() == Backend::Sqlite ? scores::openSqliteStore(dir_.file("data"), connections)
                                               : scores::openPostgresStore(conninfo_, connections);
    EXPECT_TRUE(store.ok()) << store.error();
    return store ? std::move(store).value() : nullptr;
}

RunningService::RunningService(scores::ScoreStore& store, scores::ServiceOptions options)
    : service_(store, std::move(options)) {
    std::string error;
    if (!service_.bind(error)) throw std::runtime_error(error);
    thread_ = std::thread([this] { service_.run(); });
    while (!service_.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RunningService::~RunningService() {
    service_.stop();
    thread_.join();
}

httplib::Client RunningService::client() const {
    httplib::Client client("127.0.0.1", port());
    client.set_connection_timeout(10);
    client.set_read_timeout(30);
    return client;
}

scores::ServiceOptions testOptions(std::vector<std::string>* log) {
    scores::ServiceOptions options;
    options.port = 0;
    options.threads = 4;
    auto mutex = std::make_shared<std::mutex>();
    options.accessLog = [log, mutex](const std::string& line) {
        std::lock_guard<std::mutex> lock(*mutex);
        if (log) log->push_back(line);
    };
    return options;
}

std::string scoreBody(const std::string& device, const std::string& score, const std::string& app) {
    return "status=postScore&deviceID=" + device + "&score=" + score + "&appName=" + app;
}

}  // namespace scorestest
