// Load on vantorelle-scores over loopback: score posts per second and leaderboard pages per second,
// with their median and 99th-percentile latency, on SQLite and on a throw-away PostgreSQL server,
// with 10,000 and 1,000,000 stored devices (a Google Benchmark main would time one call at a time;
// this is a load generator with many clients at once, so it prints its own table).
//
//   build/bin/scores_bench [--devices 10000,1000000] [--seconds 5] [--clients 8] [--only sqlite|postgres]

#include <httplib.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RankBuckets.h"
#include "ScoreService.h"
#include "ScoreStore.h"
#include "support/PostgresServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The factor scatters consecutive indices over the sorted order of names while keeping them
// distinct. Index 1 gives 9e3779b1 after 24 zeros. fillPostgres repeats this formula in SQL and
// the page requests rebuild names with it, so all must change together.
std::string deviceName(long i) {
    char name[40];
    std::snprintf(name, sizeof name, "%032lx", i * 2654435761L);
    return name;
}

// Scores of the stored devices: spread like balances, most small and a few large.
double scoreOf(long i) {
    // The remainder runs through 0 to 99,999, so scores lie between 1,000 and 10,200,798. Index 1
    // gives 1000 x 8.919^2 = 79,548.561, floored to 79,548. The pattern repeats every 100,000
    // devices, so a million devices hold each remainder ten times and ties are part of the load.
    // The SQL in fillPostgres must stay the same formula.
    return std::floor(1000.0 * std::pow(1.0 + (i * 7919L % 100000) / 1000.0, 2.0));
}

// Writes straight into the database file, past the service. The scores table has to exist, so main
// opens the store first. The bucket column is computed with the service's own rankBucket.
bool fillSqlite(const std::string& file, long devices) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
    // One transaction around all rows; otherwise each insert would commit on its own, which is far
    // too slow for a million devices.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO scores (app, device, score, bucket, updated)"
                       " VALUES ('vantorelle', ?1, ?2, ?3, 0)",
                       -1, &insert, nullptr);
    for (long i = 0; i < devices; ++i) {
        const std::string device = deviceName(i);
        // SQLITE_TRANSIENT makes SQLite copy the text, since the string is gone at the end of the
        // pass.
        sqlite3_bind_text(insert, 1, device.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 2, scoreOf(i));
        sqlite3_bind_int(insert, 3, scores::rankBucket(scoreOf(i)));
        sqlite3_step(insert);
        // A stepped statement must be reset before it can take new bindings and run again.
        sqlite3_reset(insert);
    }
    // Comes before the close, because sqlite3_close refuses a connection that still has open
    // statements.
    sqlite3_finalize(insert);
    // ANALYZE runs after the commit and gives the query planner statistics of the filled table.
    const bool ok = sqlite3_exec(db, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Needs the tables and the scores_counted trigger in place, so the store must have been opened on
// this database first. Returns false if a statement fails or the sampled ranges disagree with
// rankBucket.
bool fillPostgres(const std::string& conninfo, long devices) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) return false;
    // The same devices and scores as the SQLite fill, computed by the server in one statement; the
    // server finds each rank range among the service's own range starts.
    std::string starts = "'{";
    for (double start : scores::rankBucketStarts()) {
        char text[32];
        // Seventeen significant digits carry a double through text unchanged, so range edges do
        // not shift. The string begins with two characters, a quote and a brace, so a size above 2
        // means a value is already there and a comma is due.
        std::snprintf(text, sizeof text, "%s%.17g", starts.size() > 2 ? "," : "", start);
        starts += text;
    }
    starts += "}'::float8[]";
    // width_bucket returns how many range starts are at or below the score, counting from 1, while
    // rankBucket counts from 0, hence the - 1. With starts 0, 10 and 20, a score of 15 gives 2 - 1
    // = 1. The starts must be in ascending order.
    const std::string sql =
        "INSERT INTO scores (app, device, score, bucket) SELECT 'vantorelle', device, score,"
        " width_bucket(score, " +
        starts +
        ") - 1 FROM (SELECT lpad(to_hex(i * 2654435761), 32, '0') AS device,"
        " floor(1000 * power(1 + ((i * 7919) % 100000) / 1000.0, 2))::float8 AS score"
        " FROM generate_series(0::bigint, " +
        std::to_string(devices - 1) + ") AS i) AS filled";
    bool ok = true;
    // Row by row the triggers would take minutes for a million rows: the fill counts the ranges
    // once instead, in the same transaction, as the triggers would have left them.
    const std::string fill =
        "BEGIN; ALTER TABLE scores DISABLE TRIGGER scores_counted; " + sql +
        "; INSERT INTO score_ranks SELECT app, bucket, count(*) FROM scores"
        " GROUP BY app, bucket; ALTER TABLE scores ENABLE TRIGGER scores_counted; COMMIT";
    // VACUUM on its own: it cannot run inside the fill's transaction. It leaves the table as the
    // server's own autovacuum keeps it, so counts read only the index.
    for (const std::string& statement : {fill, std::string("VACUUM ANALYZE")}) {
        // For a string of several statements PQexec returns the last result, or the error at which
        // it stopped, so one check covers the whole fill.
        PGresult* result = PQexec(conn, statement.c_str());
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            std::fprintf(stderr, "fill: %s\n", PQerrorMessage(conn));
            ok = false;
        }
        PQclear(result);
    }
    // The server's ranges must be the service's, or every rank read afterwards is off.
    PGresult* sample = PQexec(conn, "SELECT score, bucket FROM scores ORDER BY device LIMIT 20000");
    // Stops at the first mismatch and is skipped if the fill failed. Names are scattered, so the
    // first 20,000 in order are a spread sample; a smaller table is checked in full.
    for (int row = 0; ok && row < PQntuples(sample); ++row) {
        const double score = std::strtod(PQgetvalue(sample, row, 0), nullptr);
        if (std::atoi(PQgetvalue(sample, row, 1)) != scores::rankBucket(score)) {
            std::fprintf(stderr, "fill: score %s filed in the wrong range\n", PQgetvalue(sample, row, 0));
            ok = false;
        }
    }
    PQclear(sample);
    PQfinish(conn);
    return ok;
}

struct Figures {
    double perSecond = 0;
    double medianMs = 0;
    double p99Ms = 0;
    long failures = 0;
};

// `clients` threads, each on its own kept-alive connection, send requests for `seconds`.
template <typename Request>
Figures load(int port, int clients, double seconds, Request request) {
    // One list per thread, sized before the threads start, so each appends to its own without a
    // lock. Only the failure count is shared, and that is atomic.
    std::vector<std::vector<double>> latencies(clients);
    std::atomic<long> failures{0};
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    const Clock::time_point start = Clock::now();
    for (int c = 0; c < clients; ++c) {
        // The client number is captured by value, as the loop variable moves on while the thread
        // runs.
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            // Fixed seeds 1, 8, 15 and so on: each client draws its own sequence, the same one in
            // every load.
            std::mt19937_64 random(static_cast<uint64_t>(c) * 7 + 1);
            while (Clock::now() < end) {
                const Clock::time_point sent = Clock::now();
                if (!request(client, random)) ++failures;
                // Failed requests are timed too, so they count in the rate and the latencies as
                // well as in failures.
                latencies[c].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Taken after the join: a request begun just before the deadline still finishes and is
    // counted, so its time has to be in the divisor.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const auto& some : latencies) all.insert(all.end(), some.begin(), some.end());
    std::sort(all.begin(), all.end());
    Figures figures;
    figures.failures = failures;
    if (all.empty()) return figures;
    figures.perSecond = all.size() / elapsed;
    figures.medianMs = all[all.size() / 2];
    // With 1,000 samples the median is element 500 and this is element 990 of the sorted list.
    figures.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return figures;
}

// Puts a service of its own over the store, measures posts and then pages, and prints a row for
// each. devices must be at least 1, since the requests take a remainder by it.
void run(const char* backend, scores::ScoreStore& store, long devices, int clients, double seconds) {
    scores::ServiceOptions options;
    // Port 0 lets the system pick a free port, which service.port() reports after bind.
    options.port = 0;
    options.deviceLimit = {};
    options.addressLimit = {};
    options.accessLog = [](const std::string&) {};
    scores::ScoreService service(store, options);
    std::string error;
    if (!service.bind(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    // run() occupies its thread until stop(), so the load comes from other threads and waits for
    // isRunning() to keep the start-up out of the figures.
    std::thread server([&service] { service.run(); });
    while (!service.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    Figures posts =
        load(service.port(), clients, seconds, [devices](httplib::Client& client, std::mt19937_64& random) {
            // Picks one of the filled devices, so posts address stored names instead of adding new
            // ones.
            const long i = static_cast<long>(random() % static_cast<uint64_t>(devices));
            const std::string body = "status=postScore&deviceID=" + deviceName(i) +
                                     "&score=" + std::to_string(random() % 10000000) +
                                     ".000000&appName=vantorelle";
            auto answer = client.Post("/android/scoreToDBNew.php", body, "application/x-www-form-urlencoded");
            return answer && answer->status == 200;
        });
    Figures pages =
        load(service.port(), clients, seconds, [devices](httplib::Client& client, std::mt19937_64& random) {
            const long i = static_cast<long>(random() % static_cast<uint64_t>(devices));
            // Carries the score the device was filled with, for example 79548.000000 for index 1,
            // even if the posts have since sent another.
            const std::string path =
                "/leaderboards/showList/vantorelle/" + std::to_string(scoreOf(i)) + "/" + deviceName(i);
            auto answer = client.Get(path);
            return answer && answer->status == 200;
        });
    service.stop();
    // The server thread uses the local service by reference, so it has to end before this function
    // returns.
    server.join();
    for (const auto& [what, figures] : {std::pair<const char*, Figures>{"post", posts}, {"page", pages}}) {
        std::printf("| %-8s | %9ld | %-4s | %9.0f | %8.2f | %8.2f | %6ld |\n", backend, devices, what,
                    figures.perSecond, figures.medianMs, figures.p99Ms, figures.failures);
    }
    std::fflush(stdout);
}

// "10000,1000000" gives two sizes; an empty text gives none, and main then measures nothing.
std::vector<long> parseList(const std::string& text) {
    std::vector<long> values;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');) values.push_back(std::atol(item.c_str()));
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes = {10000, 1000000};
    double seconds = 5;
    int clients = 8;
    std::string only;
    // Arguments are read in pairs: a last flag without a value is ignored, and an unknown name is
    // skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--devices")
            sizes = parseList(argv[i + 1]);
        else if (name == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (name == "--clients")
            clients = std::atoi(argv[i + 1]);
        else if (name == "--only")
            only = argv[i + 1];
    }
    std::printf("%d clients on loopback, %.0f s per figure, one service of 16 request threads\n", clients,
                seconds);
    std::printf("| store    |   devices | op   |   req/s   | median ms | p99 ms | failed |\n");
    std::printf("|----------|-----------|------|-----------|----------|----------|--------|\n");
    // Started once and kept for all sizes; --only sqlite avoids needing PostgreSQL at all.
    std::unique_ptr<testsupport::PostgresServer> postgres;
    if (only != "sqlite") {
        postgres = std::make_unique<testsupport::PostgresServer>();
        if (!postgres->running()) {
            std::fprintf(stderr, "PostgreSQL: %s\n", postgres->error().c_str());
            return 1;
        }
    }
    for (long devices : sizes) {
        if (only != "postgres") {
            // mkdtemp writes the name into this array, so each size needs a fresh copy of the
            // pattern.
            char folder[] = "/tmp/vantorelle-scores-bench-XXXXXX";
            if (::mkdtemp(folder) == nullptr) return 1;
            {
                // Opening comes first because the fill only inserts. The inner block destroys the
                // store before its folder is removed.
                auto store = scores::openSqliteStore(folder, 16);
                if (!store || !fillSqlite(std::string(folder) + "/scores.db", devices)) return 1;
                run("sqlite", *store.value(), devices, clients, seconds);
            }
            std::filesystem::remove_all(folder);
        }
        if (postgres) {
            // A database for each size, so rows and rank counts of one size never mix with
            // another's.
            const std::string database = "bench_" + std::to_string(devices);
            if (!postgres->createDatabase(database)) return 1;
            auto store = scores::openPostgresStore(postgres->conninfo(database), 16);
            if (!store || !fillPostgres(postgres->conninfo(database), devices)) return 1;
            run("postgres", *store.value(), devices, clients, seconds);
        }
    }
    return 0;
}
