// The shared store: PostgreSQL through libpq, for several service processes on one database.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ConnectionPool.h"
#include "RankBuckets.h"
#include "ScoreStore.h"

namespace scores {
namespace {

// Taken while the schema is created, so processes starting together do not race on it. Each row
// names its rank range and triggers keep the devices per range, an operator's DELETE included. A
// move takes the lower range's row first, so two moves in opposite directions cannot deadlock.
constexpr char kSchema[] =
    "SET client_min_messages TO warning;"
    "SELECT pg_advisory_lock(7343129);"
    "CREATE TABLE IF NOT EXISTS scores ("
    " app text NOT NULL, device text NOT NULL, score double precision NOT NULL, bucket integer NOT NULL,"
    " updated timestamptz NOT NULL DEFAULT now(), PRIMARY KEY (app, device));"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores (app, score DESC, device);"
    "CREATE TABLE IF NOT EXISTS score_ranks ("
    " app text NOT NULL, bucket integer NOT NULL, devices bigint NOT NULL, PRIMARY KEY (app, bucket));"
    "CREATE OR REPLACE FUNCTION score_ranks_follow() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN"
    "  IF TG_OP = 'UPDATE' AND OLD.bucket > NEW.bucket THEN"
    "   INSERT INTO score_ranks VALUES (NEW.app, NEW.bucket, 1)"
    "    ON CONFLICT (app, bucket) DO UPDATE SET devices = score_ranks.devices + 1;"
    "   UPDATE score_ranks SET devices = devices - 1 WHERE app = OLD.app AND bucket = OLD.bucket;"
    "   RETURN NULL;"
    "  END IF;"
    "  IF TG_OP IN ('UPDATE', 'DELETE') THEN"
    "   UPDATE score_ranks SET devices = devices - 1 WHERE app = OLD.app AND bucket = OLD.bucket;"
    "  END IF;"
    "  IF TG_OP IN ('INSERT', 'UPDATE') THEN"
    "   INSERT INTO score_ranks VALUES (NEW.app, NEW.bucket, 1)"
    "    ON CONFLICT (app, bucket) DO UPDATE SET devices = score_ranks.devices + 1;"
    "  END IF;"
    "  RETURN NULL;"
    " END $$;"
    "CREATE OR REPLACE TRIGGER scores_counted AFTER INSERT OR DELETE ON scores"
    " FOR EACH ROW EXECUTE FUNCTION score_ranks_follow();"
    "CREATE OR REPLACE TRIGGER scores_moved AFTER UPDATE OF bucket ON scores"
    " FOR EACH ROW WHEN (OLD.bucket <> NEW.bucket) EXECUTE FUNCTION score_ranks_follow();"
    "SELECT pg_advisory_unlock(7343129);";

// A statement and the name it is prepared under in a database session. The parameter count must
// match the $ placeholders and the number of values given to Connection::run, which passes that
// count to libpq.
struct Prepared {
    const char* name;
    const char* text;
    int parameters;
};
// One row per application and device: a later post replaces the stored score even when it is
// lower. The bucket is written with it, and a changed bucket fires the trigger that moves the
// device between range counts.
constexpr Prepared kSubmit{"submit",
                           "INSERT INTO scores (app, device, score, bucket) VALUES ($1, $2, $3, $4)"
                           " ON CONFLICT (app, device) DO UPDATE"
                           " SET score = excluded.score, bucket = excluded.bucket, updated = now()",
                           4};
constexpr Prepared kTop{
    "top", "SELECT device, score FROM scores WHERE app = $1 ORDER BY score DESC, device LIMIT $2", 2};
constexpr Prepared kScoreOf{"score_of", "SELECT score FROM scores WHERE app = $1 AND device = $2", 2};
// The ranges above the score's own, then the devices above it in its range, in one snapshot.
constexpr Prepared kCountAbove{
    "count_above",
    "SELECT (SELECT coalesce(sum(devices), 0) FROM score_ranks WHERE app = $1 AND bucket > $2)"
    " + (SELECT count(*) FROM scores WHERE app = $1 AND score > $3 AND score < $4)",
    4};
// A statement given to Connection::run must be listed here, because this list is what gets
// prepared on a new or reset connection.
constexpr Prepared kAll[] = {kSubmit, kTop, kScoreOf, kCountAbove};

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// libpq's messages span lines; the service's log has one line per failure.
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // A run of newlines and tabs becomes one space, and none is put at the start:
    // "refused\n\tretry\n" gives "refused retry".
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\t') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += c;
        }
    }
    return line;
}

// The shortest text that reads back as the same double.
std::string doubleText(double value) {
    char text[32];
    // Seventeen significant digits bring any finite double back unchanged; 0.1 becomes
    // 0.10000000000000001. The infinite end of the last range prints as "inf", which PostgreSQL
    // reads as a double too.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Owns one libpq connection with the schema in place and the statements prepared. A libpq
// connection must not be used by two threads at once, so the pool lends it to one request at a
// time.
class Connection {
public:
    ~Connection() {
        if (conn_) PQfinish(conn_);
    }

    // Call once, before run. On failure the handle stays set, so its error text can still be read
    // and the destructor closes it.
    engine::Status open(const std::string& conninfo) {
        conn_ = PQconnectdb(conninfo.c_str());
        if (conn_ == nullptr) return engine::Status::failure("PostgreSQL: out of memory");
        if (PQstatus(conn_) != CONNECTION_OK) return fail("PostgreSQL: cannot connect");
        // PQexec returns the result of the last statement it ran, which is the unlocking SELECT
        // when all went well. After an error the rest is skipped, and the advisory lock ends with
        // the session when the caller drops this connection.
        ResultPtr schema(PQexec(conn_, kSchema));
        if (PQresultStatus(schema.get()) != PGRES_TUPLES_OK &&
            PQresultStatus(schema.get()) != PGRES_COMMAND_OK)
            return fail("PostgreSQL: the scores table cannot be created");
        // This comes after the schema because the statements refer to its tables.
        return prepare();
    }

    // Runs a prepared query; after a lost connection it reconnects once and runs it again.
    ResultPtr run(const Prepared& query, const std::vector<std::string>& values, ExecStatusType expected,
                  std::string& error) {
        // A query can run twice when the connection drops after the server has done the work. That
        // suits the statements here: the reads change nothing, and submit sets values instead of
        // adding to them.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::vector<const char*> pointers;
            // The pointers borrow from the values, which must outlive the call.
            for (const std::string& value : values) pointers.push_back(value.c_str());
            // Null lengths and formats send the values as NUL-terminated text, and the final 0
            // asks for text results, which the callers parse.
            ResultPtr result(
                PQexecPrepared(conn_, query.name, query.parameters, pointers.data(), nullptr, nullptr, 0));
            // A null result reports a fatal error status, so it takes the failure path as well.
            if (PQresultStatus(result.get()) == expected) return result;
            error = "PostgreSQL: " + oneLine(PQerrorMessage(conn_));
            // The connection still stands, so the server refused the query itself and a second try
            // would not help.
            if (PQstatus(conn_) == CONNECTION_OK) break;
            PQreset(conn_);
            // Prepared statements end with their session, so they are prepared again after a
            // reset. This also happens after a failed second attempt, which leaves the connection
            // ready for its next user.
            if (PQstatus(conn_) != CONNECTION_OK || !prepare()) break;
        }
        return nullptr;
    }

private:
    // Needs a live connection. The parameter types are left null, so the server infers them from
    // the columns and expressions they are used with.
    engine::Status prepare() {
        for (const Prepared& query : kAll) {
            ResultPtr prepared(PQprepare(conn_, query.name, query.text, query.parameters, nullptr));
            if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
                return fail(std::string("PostgreSQL: query ") + query.name + " cannot be prepared");
        }
        return engine::Status::success();
    }

    engine::Status fail(const std::string& what) const {
        const std::string why = conn_ ? oneLine(PQerrorMessage(conn_)) : "";
        return engine::Status::failure(what + (why.empty() ? "" : " (" + why + ")"));
    }

    PGconn* conn_ = nullptr;
};

// Maps the store's operations to one prepared query each. A method leases a connection for its
// whole length and waits when all are out, so it must not call another method while holding a
// lease.
class PostgresScoreStore final : public ScoreStore {
public:
    explicit PostgresScoreStore(std::vector<std::unique_ptr<Connection>> connections)
        : pool_(std::move(connections)) {}

    engine::Status submit(const std::string& app, const std::string& device, double score) override {
        std::string error;
        auto connection = pool_.acquire();
        // The range is derived from the same score as the row's, so the two columns agree. An
        // INSERT without returned rows reports COMMAND_OK, unlike the queries below.
        if (!connection->run(kSubmit, {app, device, doubleText(score), std::to_string(rankBucket(score))},
                             PGRES_COMMAND_OK, error))
            return engine::Status::failure(error);
        return engine::Status::success();
    }

    engine::Result<std::vector<ScoreEntry>> top(const std::string& app, int limit) override {
        using R = engine::Result<std::vector<ScoreEntry>>;
        std::string error;
        auto connection = pool_.acquire();
        ResultPtr result = connection->run(kTop, {app, std::to_string(limit)}, PGRES_TUPLES_OK, error);
        if (!result) return R::failure(error);
        std::vector<ScoreEntry> entries;
        for (int row = 0; row < PQntuples(result.get()); ++row)
            entries.push_back(
                {PQgetvalue(result.get(), row, 0), std::strtod(PQgetvalue(result.get(), row, 1), nullptr)});
        return R::success(std::move(entries));
    }

    engine::Result<std::optional<double>> scoreOf(const std::string& app,
                                                  const std::string& device) override {
        using R = engine::Result<std::optional<double>>;
        std::string error;
        auto connection = pool_.acquire();
        ResultPtr result = connection->run(kScoreOf, {app, device}, PGRES_TUPLES_OK, error);
        if (!result) return R::failure(error);
        // No row is a success with an empty value, so a device that never posted is told apart
        // from a failed query.
        if (PQntuples(result.get()) == 0) return R::success(std::nullopt);
        return R::success(std::strtod(PQgetvalue(result.get(), 0, 0), nullptr));
    }

    engine::Result<int64_t> countAbove(const std::string& app, double score) override {
        using R = engine::Result<int64_t>;
        std::string error;
        auto connection = pool_.acquire();
        const int bucket = rankBucket(score);
        // A score of 1234 lies in range 2724, [1230, 1240): the query adds the devices counted in
        // higher ranges to the rows with 1234 < score < 1240. Equal scores are not counted, so
        // tied devices get the same rank.
        ResultPtr result = connection->run(
            kCountAbove, {app, std::to_string(bucket), doubleText(score), doubleText(rankBucketEnd(bucket))},
            PGRES_TUPLES_OK, error);
        if (!result) return R::failure(error);
        return R::success(std::strtoll(PQgetvalue(result.get(), 0, 0), nullptr, 10));
    }

    engine::Status ping() override {
        // Runs a real count and drops the number, so the check covers the lease, the connection
        // with its one reconnect, the prepared statement and both tables.
        auto result = countAbove("", 0);
        return result ? engine::Status::success() : engine::Status::failure(result.error());
    }

    const char* kind() const override { return "postgres"; }

private:
    ConnectionPool<Connection> pool_;
};

}  // namespace

engine::Result<std::unique_ptr<ScoreStore>> openPostgresStore(const std::string& conninfo, int connections) {
    using R = engine::Result<std::unique_ptr<ScoreStore>>;
    std::vector<std::unique_ptr<Connection>> opened;
    // At least one connection is opened, since a request to an empty pool would wait forever.
    for (int i = 0; i < std::max(connections, 1); ++i) {
        auto connection = std::make_unique<Connection>();
        // One failure gives up the whole store; the connections opened so far close as the vector
        // goes.
        if (engine::Status status = connection->open(conninfo); !status) return R::failure(status.error());
        opened.push_back(std::move(connection));
    }
    return R::success(std::make_unique<PostgresScoreStore>(std::move(opened)));
}

}  // namespace scores
