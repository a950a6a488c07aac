// The embedded store: one SQLite file in the data folder.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "ConnectionPool.h"
#include "RankBuckets.h"
#include "ScoreStore.h"

namespace scores {
namespace {

// Each device's row names its rank range; triggers keep the devices per range, so no writer can
// leave them out of step, an operator's DELETE included.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS scores ("
    " app TEXT NOT NULL, device TEXT NOT NULL, score REAL NOT NULL, bucket INTEGER NOT NULL,"
    " updated INTEGER NOT NULL, PRIMARY KEY (app, device)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores (app, score DESC, device);"
    "CREATE TABLE IF NOT EXISTS score_ranks ("
    " app TEXT NOT NULL, bucket INTEGER NOT NULL, devices INTEGER NOT NULL,"
    " PRIMARY KEY (app, bucket)) WITHOUT ROWID;"
    "CREATE TRIGGER IF NOT EXISTS scores_added AFTER INSERT ON scores BEGIN"
    " INSERT INTO score_ranks (app, bucket, devices) VALUES (NEW.app, NEW.bucket, 1)"
    " ON CONFLICT (app, bucket) DO UPDATE SET devices = devices + 1; END;"
    "CREATE TRIGGER IF NOT EXISTS scores_moved AFTER UPDATE OF bucket ON scores"
    " WHEN OLD.bucket <> NEW.bucket BEGIN"
    " UPDATE score_ranks SET devices = devices - 1 WHERE app = OLD.app AND bucket = OLD.bucket;"
    " INSERT INTO score_ranks (app, bucket, devices) VALUES (NEW.app, NEW.bucket, 1)"
    " ON CONFLICT (app, bucket) DO UPDATE SET devices = devices + 1; END;"
    "CREATE TRIGGER IF NOT EXISTS scores_removed AFTER DELETE ON scores BEGIN"
    " UPDATE score_ranks SET devices = devices - 1 WHERE app = OLD.app AND bucket = OLD.bucket; END;";

// Prepared once per connection; the text is fixed, every value is bound.
enum Query { kSubmit, kTop, kScoreOf, kCountAbove, kPing, kQueryCount };
// The order must match the Query enum, because open() prepares entry i into statements_[i] and
// statement() looks it up by the enum value. In the ranking query, coalesce turns the sum over no
// rows, which is NULL, into 0. If a score lies in range 7, ranges 8 and 9 hold 40 and 2 devices,
// and 3 devices of range 7 score higher, the result is 40 + 2 + 3 = 45.
constexpr const char* kQueries[kQueryCount] = {
    "INSERT INTO scores (app, device, score, bucket, updated) VALUES (?1, ?2, ?3, ?4, unixepoch())"
    " ON CONFLICT (app, device) DO UPDATE"
    " SET score = excluded.score, bucket = excluded.bucket, updated = excluded.updated",
    "SELECT device, score FROM scores WHERE app = ?1 ORDER BY score DESC, device LIMIT ?2",
    "SELECT score FROM scores WHERE app = ?1 AND device = ?2",
    // The ranges above the score's own, then the devices above it in its range, in one snapshot.
    "SELECT (SELECT coalesce(sum(devices), 0) FROM score_ranks WHERE app = ?1 AND bucket > ?2)"
    " + (SELECT count(*) FROM scores WHERE app = ?1 AND score > ?3 AND score < ?4)",
    "SELECT 1",
};

// One database handle with its prepared statements. It is opened with NOMUTEX, so SQLite does no
// locking of its own and two threads must not use the same Connection at once; the store takes one
// from its pool for each call.
class Connection {
public:
    // Statements go before the handle they belong to. Finalizing or closing a null pointer does
    // nothing, so a connection whose open() failed halfway can be destroyed too.
    ~Connection() {
        for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
        sqlite3_close_v2(db_);
    }

    // The steps depend on their order: the busy timeout comes before the setup, which may meet
    // another connection's lock, and the tables must exist before the queries naming them can be
    // prepared. After a failure the object is only fit to be destroyed.
    engine::Status open(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            return fail(path + ": cannot be opened");
        // Writers from other threads wait their turn instead of failing at once.
        sqlite3_busy_timeout(db_, 5000);
        char* message = nullptr;
        const std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;") + kSchema;
        if (sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string why = message ? message : "unknown error";
            // SQLite allocated this text, so it is copied into `why` first and then released with
            // SQLite's own function.
            sqlite3_free(message);
            return engine::Status::failure(path + ": " + why);
        }
        for (int i = 0; i < kQueryCount; ++i) {
            if (sqlite3_prepare_v3(db_, kQueries[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i],
                                   nullptr) != SQLITE_OK)
                return fail(path + ": a query cannot be prepared");
        }
        return engine::Status::success();
    }

    // A reset statement with its values bound; reset again by the caller's Use.
    sqlite3_stmt* statement(Query query) { return statements_[query]; }
    // sqlite3_errmsg describes the latest call on this connection, so call this straight after the
    // failing one. In the store's methods the returned status is built before the Use destructor
    // resets the statement.
    engine::Status fail(const std::string& what) const {
        return engine::Status::failure(what + " (" + (db_ ? sqlite3_errmsg(db_) : "out of memory") + ")");
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statements_[kQueryCount] = {};
};

// Resets and clears the statement however the query ends.
class Use {
public:
    explicit Use(sqlite3_stmt* statement) : statement_(statement) {}
    // An unfinished SELECT would keep its read snapshot open until the reset. Resetting keeps the
    // bound values, so they are cleared separately and none carries over to the next query.
    ~Use() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    // A copy would reset the statement a second time, possibly while a later query is using it.
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    sqlite3_stmt* operator*() const { return statement_; }

private:
    sqlite3_stmt* statement_;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes, so `text` need not outlive the call. Indexes start
// at 1, matching ?1 in the queries.
void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

class SqliteScoreStore final : public ScoreStore {
public:
    SqliteScoreStore(std::vector<std::unique_ptr<Connection>> connections) : pool_(std::move(connections)) {}

    engine::Status submit(const std::string& app, const std::string& device, double score) override {
        // One writer at a time in this process: SQLite would make the others sleep and retry, which
        // costs far more than waiting here.
        std::lock_guard<std::mutex> writing(writeMutex_);
        // Taken after the write lock, so a submit waiting for its turn does not keep a connection
        // from the readers.
        auto connection = pool_.acquire();
        Use use(connection->statement(kSubmit));
        bindText(*use, 1, app);
        bindText(*use, 2, device);
        sqlite3_bind_double(*use, 3, score);
        // The triggers count devices by this value and countAbove() computes it again for its own
        // score, so both must use the same function. If rankBucket changes, the rows already
        // stored need new buckets.
        sqlite3_bind_int(*use, 4, rankBucket(score));
        // The statement commits by itself, and the trigger's changes to score_ranks belong to the
        // same transaction: the score and the range counts are stored together or not at all.
        if (sqlite3_step(*use) != SQLITE_DONE) return connection->fail("the score cannot be stored");
        return engine::Status::success();
    }

    // SQLite reads a negative LIMIT as no limit, so the caller has to keep `limit` in range; 0
    // gives an empty list.
    engine::Result<std::vector<ScoreEntry>> top(const std::string& app, int limit) override {
        using R = engine::Result<std::vector<ScoreEntry>>;
        auto connection = pool_.acquire();
        Use use(connection->statement(kTop));
        bindText(*use, 1, app);
        sqlite3_bind_int(*use, 2, limit);
        std::vector<ScoreEntry> entries;
        int step;
        while ((step = sqlite3_step(*use)) == SQLITE_ROW) {
            // The pointer is valid only until the next step, and the entry's string copies it
            // before then.
            const auto* device = reinterpret_cast<const char*>(sqlite3_column_text(*use, 0));
            entries.push_back({device ? device : "", sqlite3_column_double(*use, 1)});
        }
        // The loop also ends on an error, and this check keeps a partly read list from passing as
        // the whole leaderboard.
        if (step != SQLITE_DONE)
            return R::failure(connection->fail("the leaderboard cannot be read").error());
        return R::success(std::move(entries));
    }

    engine::Result<std::optional<double>> scoreOf(const std::string& app,
                                                  const std::string& device) override {
        using R = engine::Result<std::optional<double>>;
        auto connection = pool_.acquire();
        Use use(connection->statement(kScoreOf));
        bindText(*use, 1, app);
        bindText(*use, 2, device);
        const int step = sqlite3_step(*use);
        if (step == SQLITE_ROW) return R::success(sqlite3_column_double(*use, 0));
        // No row means the device has no score for this app, which is a success holding an empty
        // optional and not a failure.
        if (step == SQLITE_DONE) return R::success(std::nullopt);
        return R::failure(connection->fail("the score cannot be read").error());
    }

    engine::Result<int64_t> countAbove(const std::string& app, double score) override {
        using R = engine::Result<int64_t>;
        auto connection = pool_.acquire();
        Use use(connection->statement(kCountAbove));
        const int bucket = rankBucket(score);
        bindText(*use, 1, app);
        sqlite3_bind_int(*use, 2, bucket);
        sqlite3_bind_double(*use, 3, score);
        // The upper bound keeps the second count inside the score's own range. Devices in higher
        // ranges are already in the sum and would otherwise be counted twice.
        sqlite3_bind_double(*use, 4, rankBucketEnd(bucket));
        if (sqlite3_step(*use) != SQLITE_ROW)
            return R::failure(connection->fail("the rank cannot be read").error());
        return R::success(sqlite3_column_int64(*use, 0));
    }

    engine::Status ping() override {
        auto connection = pool_.acquire();
        Use use(connection->statement(kPing));
        if (sqlite3_step(*use) != SQLITE_ROW) return connection->fail("the store does not answer");
        return engine::Status::success();
    }

    const char* kind() const override { return "sqlite"; }

private:
    // Held by submit() alone; reads go on beside a writer, which WAL mode allows.
    std::mutex writeMutex_;
    ConnectionPool<Connection> pool_;
};

}  // namespace

engine::Result<std::unique_ptr<ScoreStore>> openSqliteStore(const std::string& dataDir, int connections) {
    using R = engine::Result<std::unique_ptr<ScoreStore>>;
    if (dataDir.empty()) return R::failure("the data folder is not given");
    std::error_code error;
    // The error code is what counts here, as the function also returns false when the folder
    // already exists.
    std::filesystem::create_directories(dataDir, error);
    if (error) return R::failure(dataDir + ": cannot be created (" + error.message() + ")");
    const std::string path = dataDir + "/scores.db";
    std::vector<std::unique_ptr<Connection>> opened;
    // Zero or a negative count still opens one connection. Each one runs the schema again, which
    // IF NOT EXISTS makes harmless, and the first failure closes those already opened.
    for (int i = 0; i < std::max(connections, 1); ++i) {
        auto connection = std::make_unique<Connection>();
        if (engine::Status status = connection->open(path); !status) return R::failure(status.error());
        opened.push_back(std::move(connection));
    }
    return R::success(std::make_unique<SqliteScoreStore>(std::move(opened)));
}

}  // namespace scores
