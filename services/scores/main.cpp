// vantorelle-scores: the leaderboard service the game posts its scores to.
#include <libpq-fe.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ScoreService.h"
#include "ScoreStore.h"
#include "engine/base/CommandLine.h"

#ifndef VANTORELLE_VERSION
#error "VANTORELLE_VERSION must be defined by the build"
#endif

namespace {

// The defaults named here are written out by hand and have to be changed together with those in
// ServiceOptions.
constexpr char kUsage[] =
    "usage: vantorelle-scores [options]\n"
    "  --listen HOST:PORT     address to listen on (default 127.0.0.1:18080; port 0: any free port)\n"
    "  --data-dir DIR         folder of the SQLite store scores.db, created when missing\n"
    "                         (default $XDG_DATA_HOME/vantorelle-scores or "
    "~/.local/share/vantorelle-scores)\n"
    "  --postgres CONNINFO    keep scores in PostgreSQL instead (libpq connection string; also\n"
    "                         $VANTORELLE_SCORES_POSTGRES; keep passwords in a passfile, not here)\n"
    "  --app NAME             an application to keep a leaderboard for (repeatable; default vantorelle)\n"
    "  --allow-origin ORIGIN  a web origin allowed to call the service from a browser (repeatable)\n"
    "  --device-limit N/SECS  score posts allowed per device (default 10/60; 0/0 turns it off)\n"
    "  --address-limit N/SECS requests allowed per client address (default 600/60; 0/0 turns it off)\n"
    "  --threads N            request threads (default 16)\n"
    "  --help, --version\n";

// Splits at the first slash, so "10/60" becomes a count of 10 and a window of 60 seconds. `limit`
// is written only once both halves have parsed, and the bounds keep both values within int.
bool parseLimit(const std::string& text, scores::RateLimit& limit) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    auto count = engine::parseWholeNumber(text.substr(0, slash), 1000000);
    auto seconds = engine::parseWholeNumber(text.substr(slash + 1), 86400);
    if (!count || !seconds) return false;
    limit = {static_cast<int>(*count), static_cast<int>(*seconds)};
    return true;
}

bool parseListen(const std::string& text, scores::ServiceOptions& options) {
    // The last colon separates the port because an IPv6 host has colons of its own: "[::1]:8080"
    // splits at index 5 into "[::1]" and "8080". A text such as ":8080", with no host, is refused.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    auto port = engine::parseWholeNumber(text.substr(colon + 1), 65535);
    if (!port) return false;
    options.host = text.substr(0, colon);
    // "[::1]:8080": the library takes the address without its brackets.
    if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']')
        options.host = options.host.substr(1, options.host.size() - 2);
    options.port = static_cast<int>(*port);
    return true;
}

// A relative XDG_DATA_HOME is ignored, as the folder would then depend on where the service was
// started. Without a usable HOME the path does begin at the current directory:
// "./.local/share/vantorelle-scores".
std::string defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/vantorelle-scores";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && home[0] != '\0' ? home : ".") + "/.local/share/vantorelle-scores";
}

// Every user of the machine can read a command line: a password belongs in a passfile or in the
// environment variable, which only the service's user can read.
bool carriesPassword(const std::string& conninfo) {
    char* error = nullptr;
    // libpq does the parsing, so both the keyword=value form and the URI form are covered. The
    // result is an array ending at a null keyword, and an empty password does not count as one.
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (error != nullptr) PQfreemem(error);
    if (options == nullptr) return false;  // libpq reports the broken string itself when connecting
    bool found = false;
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option)
        found =
            found || (std::string(option->keyword) == "password" && option->val != nullptr && option->val[0]);
    PQconninfoFree(options);
    return found;
}

// Exit status 2 marks a wrong command line, while main() returns 1 when the store or the address
// fails.
int usageError(const std::string& message) {
    std::fprintf(stderr, "vantorelle-scores: %s\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

// The order matters: options are read, stop signals blocked, the store opened and the address
// bound before the waiting thread starts and run() takes over the main thread.
int main(int argc, char** argv) {
    scores::ServiceOptions options;
    std::string dataDir = defaultDataDir();
    // Read before the arguments, so --postgres replaces it. Any non-empty result selects
    // PostgreSQL, and the data folder is then not used.
    const char* fromEnvironment = std::getenv("VANTORELLE_SCORES_POSTGRES");
    std::string postgres = fromEnvironment ? fromEnvironment : "";
    bool appsGiven = false;
    engine::CommandLine line(argc, argv,
                             {{"--listen", true},
                              {"--data-dir", true},
                              {"--postgres", true},
                              {"--app", true},
                              {"--allow-origin", true},
                              {"--device-limit", true},
                              {"--address-limit", true},
                              {"--threads", true},
                              {"--help", false},
                              {"--version", false}});
    // Arguments take effect in the order given, so --help or --version ends the program before
    // later ones are looked at.
    while (auto argument = line.next()) {
        using Kind = engine::CommandArgument::Kind;
        if (argument->kind == Kind::Unknown || argument->kind == Kind::Positional)
            return usageError("unknown argument " + argument->text);
        if (argument->kind == Kind::MissingValue) return usageError(argument->name + " needs a value");
        if (argument->kind == Kind::FlagWithValue) return usageError(argument->name + " takes no value");
        const std::string& name = argument->name;
        const std::string& value = argument->value;
        if (name == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (name == "--version") {
            std::printf("vantorelle-scores %s\n", VANTORELLE_VERSION);
            return 0;
        } else if (name == "--listen") {
            if (!parseListen(value, options)) return usageError("--listen wants HOST:PORT, not " + value);
        } else if (name == "--data-dir") {
            dataDir = value;
        } else if (name == "--postgres") {
            if (carriesPassword(value))
                return usageError(
                    "--postgres: no password on the command line; use a passfile (PGPASSFILE) or "
                    "$VANTORELLE_SCORES_POSTGRES");
            postgres = value;
        } else if (name == "--app") {
            // Only the first --app drops the built-in default: "--app a --app b" keeps a and b but
            // not vantorelle.
            if (!appsGiven) options.apps.clear();
            appsGiven = true;
            options.apps.insert(value);
        } else if (name == "--allow-origin") {
            options.allowedOrigins.push_back(value);
        } else if (name == "--device-limit" || name == "--address-limit") {
            if (!parseLimit(value, name == "--device-limit" ? options.deviceLimit : options.addressLimit))
                return usageError(name + " wants COUNT/SECONDS, not " + value);
        } else if (name == "--threads") {
            // Zero is refused separately, since the parser's bound only limits the top.
            auto threads = engine::parseWholeNumber(value, 1024);
            if (!threads || *threads == 0) return usageError("--threads wants a number from 1 to 1024");
            options.threads = static_cast<int>(*threads);
        }
    }

    // Blocked before any thread starts, so only the waiting thread below ever takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // New threads inherit this mask. A stop signal that arrives while the store is opening stays
    // pending until sigwait() takes it, so it is not lost.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The pool never exceeds 16 connections: 4 threads get 4, while 64 threads share 16.
    const int connections = std::min(options.threads, 16);
    auto store = postgres.empty() ? scores::openSqliteStore(dataDir, connections)
                                  : scores::openPostgresStore(postgres, connections);
    if (!store) {
        std::fprintf(stderr, "vantorelle-scores: %s\n", store.error().c_str());
        return 1;
    }
    // The service keeps a reference to the store. Being declared after it, the service is
    // destroyed first.
    scores::ScoreService service(*store.value(), options);
    std::string error;
    // Binding comes before the message below, so that port() can report the port actually chosen
    // when 0 was asked for.
    if (!service.bind(error)) {
        std::fprintf(stderr, "vantorelle-scores: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "vantorelle-scores: listening on http://%s:%d (%s store)\n", options.host.c_str(),
                 service.port(), store.value()->kind());
    // The thread uses `service` by reference, which holds because main() joins it before `service`
    // goes out of scope. The signal set is copied.
    std::thread stopper([&service, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        std::fprintf(stderr, "vantorelle-scores: %s, finishing the requests in progress\n",
                     received == SIGTERM ? "SIGTERM" : "SIGINT");
        service.stop();
    });
    // Blocks the main thread until the stopper calls stop() or the server ends by itself.
    service.run();
    // run() can also end on its own (a failed accept); the waiting thread is woken to leave.
    if (!service.isRunning()) ::kill(::getpid(), SIGTERM);
    // Required on this path, as destroying a std::thread that was not joined ends the program
    // through std::terminate.
    stopper.join();
    std::fprintf(stderr, "vantorelle-scores: stopped\n");
    return 0;
}
