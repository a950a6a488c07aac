#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Result.h"

namespace scores {

/// One device's latest score for an application.
struct ScoreEntry {
    std::string device;
    double score = 0;
};

/// Where the scores live: each device keeps only its latest score per application. Safe to call
/// from every request thread at once.
class ScoreStore {
public:
    virtual ~ScoreStore() = default;
    /// Stores `score` as the device's latest for `app`, replacing the one before.
    virtual engine::Status submit(const std::string& app, const std::string& device, double score) = 0;
    /// The best `limit` scores of `app`, highest first (ties by device).
    virtual engine::Result<std::vector<ScoreEntry>> top(const std::string& app, int limit) = 0;
    /// The device's stored score for `app`, if any.
    virtual engine::Result<std::optional<double>> scoreOf(const std::string& app,
                                                          const std::string& device) = 0;
    /// How many devices of `app` hold a score strictly above `score` (read from the ranking index).
    virtual engine::Result<int64_t> countAbove(const std::string& app, double score) = 0;
    /// Whether the store answers.
    virtual engine::Status ping() = 0;
    /// "sqlite" or "postgres", for the health answer and the log.
    virtual const char* kind() const = 0;
};

/// The SQLite store in `dataDir`/scores.db (folder and file created when missing), WAL with
/// synchronous FULL, `connections` connections shared by the request threads.
engine::Result<std::unique_ptr<ScoreStore>> openSqliteStore(const std::string& dataDir, int connections);
/// The PostgreSQL store behind a libpq connection string; the table and index are created when
/// missing, so several service processes may share one database.
engine::Result<std::unique_ptr<ScoreStore>> openPostgresStore(const std::string& conninfo, int connections);

}  // namespace scores
