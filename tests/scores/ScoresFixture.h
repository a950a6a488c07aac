#pragma once

// The two stores the service runs on, for tests that must pass on both alike.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "ScoreService.h"
#include "ScoreStore.h"
#include "support/PostgresServer.h"
#include "support/TestSupport.h"

namespace scorestest {

enum class Backend { Sqlite, Postgres };

std::string backendName(const ::testing::TestParamInfo<Backend>& info);

/// One throw-away PostgreSQL server for the whole program, started on first use.
const testsupport::PostgresServer& sharedPostgres();

/// A test on one backend: for SQLite a data folder of its own, for PostgreSQL a database of its own
/// on the shared server. Without the server the test fails (or skips loudly when allowed).
class BackendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    /// Arguments that put vantorelle-scores on this test's store.
    std::vector<std::string> storeArguments() const;
    /// Opens (again) this test's store.
    std::unique_ptr<scores::ScoreStore> openStore(int connections = 4) const;

    testsupport::TempDir dir_;
    std::string conninfo_;
};

/// The service over a store, in this process, on a free loopback port; stopped when it goes.
class RunningService {
public:
    RunningService(scores::ScoreStore& store, scores::ServiceOptions options);
    ~RunningService();
    int port() const { return service_.port(); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port()); }
    /// A client of it with short time-outs.
    httplib::Client client() const;

private:
    scores::ScoreService service_;
    std::thread thread_;
};

/// The options of a service under test: any free port, the access log kept by the caller.
scores::ServiceOptions testOptions(std::vector<std::string>* log = nullptr);

/// The game's form body for one score.
std::string scoreBody(const std::string& device, const std::string& score,
                      const std::string& app = "vantorelle");

}  // namespace scorestest
