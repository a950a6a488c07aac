// The store on SQLite and PostgreSQL alike: latest score per device, order, ranks, reopening.

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cmath>
#include <map>

#include "ScoresFixture.h"

namespace scorestest {
namespace {

using StoreTest = BackendTest;

TEST_P(StoreTest, KeepsTheLatestScorePerDeviceAndApplication) {
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->submit("vantorelle", "a", 500).ok());
    ASSERT_TRUE(store->submit("vantorelle", "a", 200).ok());
    ASSERT_TRUE(store->submit("other", "a", 900).ok());
    auto mine = store->scoreOf("vantorelle", "a");
    ASSERT_TRUE(mine.ok()) << mine.error();
    EXPECT_EQ(mine.value(), std::optional<double>(200)) << "a lower later score replaces the earlier";
    EXPECT_EQ(store->scoreOf("other", "a").value(), std::optional<double>(900));
    EXPECT_EQ(store->scoreOf("vantorelle", "nobody").value(), std::nullopt);
    auto best = store->top("vantorelle", 10);
    ASSERT_TRUE(best.ok());
    ASSERT_EQ(best.value().size(), 1u);
}

TEST_P(StoreTest, OrdersByScoreThenDeviceAndCountsWhoIsAbove) {
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    const std::pair<const char*, double> posted[] = {
        {"d", 10}, {"b", 30}, {"c", 30}, {"a", 5}, {"e", 123456789012.5}, {"f", 0}};
    for (const auto& [device, score] : posted) ASSERT_TRUE(store->submit("vantorelle", device, score).ok());
    auto best = store->top("vantorelle", 4);
    ASSERT_TRUE(best.ok()) << best.error();
    std::vector<std::pair<std::string, double>> got;
    for (const scores::ScoreEntry& entry : best.value()) got.emplace_back(entry.device, entry.score);
    const std::vector<std::pair<std::string, double>> expected = {
        {"e", 123456789012.5}, {"b", 30}, {"c", 30}, {"d", 10}};
    EXPECT_EQ(got, expected);
    const std::pair<double, int64_t> above[] = {{1e15, 0}, {123456789012.5, 0}, {30, 1}, {29.5, 3}, {0, 5},
                                                {-1, 6}};
    for (const auto& [score, count] : above) {
        auto counted = store->countAbove("vantorelle", score);
        ASSERT_TRUE(counted.ok()) << counted.error();
        EXPECT_EQ(counted.value(), count) << score;
    }
    EXPECT_EQ(store->countAbove("other", 0).value(), 0);
}

TEST_P(StoreTest, RanksStayExactAsScoresMoveBetweenRangesAndRowsAreDeleted) {
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    std::map<std::string, double> held;
    auto post = [&](const std::string& device, double score) {
        ASSERT_TRUE(store->submit("vantorelle", device, score).ok());
        held[device] = score;
    };
    // Every rank a probe can have, counted on what the test holds.
    auto expectRanks = [&](const char* phase) {
        SCOPED_TRACE(phase);
        std::vector<double> probes = {-1, 0, 0.5, 0.99, 1, 1.05, 9.9, 10, 999.5, 1000, 1099.99, 1100, 1e15};
        for (const auto& [device, score] : held) probes.push_back(score);
        for (double probe : probes) {
            int64_t above = 0;
            for (const auto& [device, score] : held) above += score > probe;
            auto counted = store->countAbove("vantorelle", probe);
            ASSERT_TRUE(counted.ok()) << counted.error();
            EXPECT_EQ(counted.value(), above) << "above " << probe;
        }
    };
    // Range edges on both sides, ties, the smallest and the largest scores.
    const double first[] = {0,   0.05, 0.99, 1,    1.05, 9.9,     9.95, 10,   99.5,
                            100, 999,  1000, 1000, 1050, 1099.99, 1100, 5e14, 1e15};
    for (std::size_t i = 0; i < std::size(first); ++i) post("d" + std::to_string(i), first[i]);
    expectRanks("stored");
    const std::pair<const char*, double> moves[] = {{"d11", 0},    {"d0", 1e15}, {"d13", 1060},
                                                    {"d15", 1099}, {"d7", 10.5}, {"d16", 0.05}};
    for (const auto& [device, score] : moves) post(device, score);
    expectRanks("moved up, down and within a range");

    // An operator removing rows by hand keeps the ranks right too.
    const std::string removal = "DELETE FROM scores WHERE device IN ('d3', 'd12')";
    if (GetParam() == Backend::Sqlite) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dir_.file("data/scores.db").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        EXPECT_EQ(sqlite3_exec(db, removal.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    } else {
        PGconn* conn = PQconnectdb(conninfo_.c_str());
        PGresult* result = PQexec(conn, removal.c_str());
        EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(conn);
        PQclear(result);
        PQfinish(conn);
    }
    held.erase("d3");
    held.erase("d12");
    expectRanks("rows deleted");
}

TEST_P(StoreTest, ReopeningKeepsEveryScore) {
    std::vector<std::pair<std::string, double>> posted;
    for (int i = 0; i < 200; ++i) posted.emplace_back("device-" + std::to_string(i), i * 1000.25);
    {
        auto store = openStore();
        ASSERT_NE(store, nullptr);
        for (const auto& [device, score] : posted)
            ASSERT_TRUE(store->submit("vantorelle", device, score).ok());
    }
    auto reopened = openStore();
    ASSERT_NE(reopened, nullptr);
    for (const auto& [device, score] : posted)
        EXPECT_EQ(reopened->scoreOf("vantorelle", device).value(), score);
    EXPECT_EQ(reopened->countAbove("vantorelle", -1).value(), 200);
    EXPECT_TRUE(reopened->ping().ok());
}

TEST_P(StoreTest, ValuesAreBoundNotPartOfTheQuery) {
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    const std::string hostile = "x'); DROP TABLE scores; --";
    ASSERT_TRUE(store->submit(hostile, hostile, 7).ok());
    ASSERT_TRUE(store->submit("vantorelle", "plain", 8).ok());
    EXPECT_EQ(store->scoreOf(hostile, hostile).value(), std::optional<double>(7));
    EXPECT_EQ(store->top("vantorelle", 5).value().size(), 1u) << "the table is still there";
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

TEST(SqliteStoreTest, UsesWriteAheadLogWithFullSyncInTheDataFolder) {
    testsupport::TempDir dir;
    auto store = scores::openSqliteStore(dir.file("first/start"), 1);
    ASSERT_TRUE(store.ok()) << store.error();
    ASSERT_TRUE(store.value()->submit("vantorelle", "a", 1).ok());
    EXPECT_TRUE(std::filesystem::exists(dir.file("first/start/scores.db")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("first/start/scores.db-wal"))) << "journal_mode=WAL";
    EXPECT_STREQ(store.value()->kind(), "sqlite");

    dir.write("plain", "not a folder");
    auto refused = scores::openSqliteStore(dir.file("plain"), 1);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find(dir.file("plain")), std::string::npos) << refused.error();
}

TEST(PostgresStoreTest, AnUnreachableServerIsOneClearError) {
    auto store = scores::openPostgresStore(
        "host=127.0.0.1 port=" + std::to_string(testsupport::closedPort()) + " connect_timeout=5", 1);
    ASSERT_FALSE(store.ok());
    EXPECT_NE(store.error().find("PostgreSQL: cannot connect"), std::string::npos) << store.error();
}

}  // namespace
}  // namespace scorestest
