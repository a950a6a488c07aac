#pragma once

// A throw-away PostgreSQL server from the Debian package: initdb and pg_ctl in a temporary folder,
// listening on a free loopback port, stopped and removed at the end. Header only, for the tests and
// the benchmark alike.

#include <libpq-fe.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/LocalServer.h"

namespace testsupport {

/// Set to 1 to let the PostgreSQL tests skip (loudly) on a machine without the server package.
constexpr char kSkipPostgresVariable[] = "VANTORELLE_SKIP_POSTGRES";

class PostgresServer {
public:
    PostgresServer() {
        const std::string bin = binaries();
        if (bin.empty()) {
            error_ =
                "PostgreSQL server programs not found under /usr/lib/postgresql/*/bin (install the "
                "postgresql "
                "package: scripts/install-deps.sh)";
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorelle-pg-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            error_ = "cannot create a temporary folder";
            return;
        }
        folder_ = pattern;
        // The server refuses to run as root: then it runs as the package's own user.
        if (::geteuid() == 0) {
            const passwd* user = ::getpwnam("postgres");
            if (user == nullptr) user = ::getpwnam("nobody");
            if (user == nullptr || ::chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
                error_ = "no user to run the PostgreSQL server as";
                return;
            }
            runAs_ = user->pw_name;
        }
        const std::string data = folder_ + "/data";
        if (run({bin + "/initdb", "-D", data, "-U", "scores", "--auth=trust", "-E", "UTF8", "--no-sync"}) !=
            0) {
            error_ = "initdb failed (see " + folder_ + "/server.log)";
            return;
        }
        // The free port is found before the server takes it: a program starting beside this one may
        // take it first, and then another port is tried.
        for (int attempt = 0; attempt < 3 && bin_.empty(); ++attempt) {
            port_ = closedPort();
            const std::string options =
                "-c listen_addresses=127.0.0.1 -c unix_socket_directories=" + folder_ + " -p " +
                std::to_string(port_) + " -c fsync=on";
            if (run({bin + "/pg_ctl", "-D", data, "-l", folder_ + "/server.log", "-o", options, "-w", "-t",
                     "60", "start"}) == 0)
                bin_ = bin;
        }
        if (bin_.empty()) error_ = "pg_ctl start failed (see " + folder_ + "/server.log)";
    }
    ~PostgresServer() {
        if (!bin_.empty()) run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "fast", "-w", "stop"});
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    /// Whether it runs; why not otherwise.
    bool running() const { return !bin_.empty(); }
    const std::string& error() const { return error_; }
    /// Connection string of a database of this server.
    std::string conninfo(const std::string& database = "postgres") const {
        return "host=127.0.0.1 port=" + std::to_string(port_) + " user=scores dbname=" + database;
    }
    /// A new empty database named `name`; false when it cannot be made.
    bool createDatabase(const std::string& name) const {
        PGconn* conn = PQconnectdb(conninfo().c_str());
        bool made = PQstatus(conn) == CONNECTION_OK;
        if (made) {
            char* quoted = PQescapeIdentifier(conn, name.c_str(), name.size());
            PGresult* result = PQexec(conn, ("CREATE DATABASE " + std::string(quoted)).c_str());
            made = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
            PQfreemem(quoted);
        }
        PQfinish(conn);
        return made;
    }

    /// The newest installed server's programs, or empty.
    static std::string binaries() {
        std::string best;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
            const std::string bin = entry.path().string() + "/bin";
            if (::access((bin + "/pg_ctl").c_str(), X_OK) == 0 &&
                ::access((bin + "/initdb").c_str(), X_OK) == 0 &&
                (best.empty() || std::stoi(entry.path().filename().string()) > std::stoi(best.substr(20))))
                best = bin;
        }
        return best;
    }
    /// Whether the environment lets the PostgreSQL tests skip when the server is missing.
    static bool skipAllowed() {
        const char* value = ::getenv(kSkipPostgresVariable);
        return value != nullptr && std::string(value) == "1";
    }

private:
    // Runs a program (as the server's user when we are root), its output into the server's log.
    int run(std::vector<std::string> words) const {
        if (!runAs_.empty()) words.insert(words.begin(), {"/usr/sbin/runuser", "-u", runAs_, "--"});
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string log = folder_ + "/commands.log";
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::FILE* out = std::fopen(log.c_str(), "a");
            if (out) {
                ::dup2(::fileno(out), 1);
                ::dup2(::fileno(out), 2);
            }
            // The child leaves the folder it was started in: the server's user may not enter it.
            if (::chdir(folder_.c_str()) != 0) ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string folder_;
    std::string bin_;
    std::string runAs_;
    std::string error_;
    int port_ = 0;
};

}  // namespace testsupport
