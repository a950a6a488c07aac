/*
 * Exercises the SQLite-backed settings store: exact round trips, conversions, refusal of
 * unsuitable files, and the shared instance with its folder rules and fallbacks. Tests that need a
 * second process start this same program again through runChild, passing an action and a path in
 * environment variables; the child test at the end reads them and plays the other side.
 * Shared-store tests change process-wide state such as the data folder, clock, identity and
 * environment, so each has to put it back before the next one runs.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GameIdentity.h"
#include "TestSupport.h"
#include "engine/base/AppIdentity.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"
#include "support/ChildTest.h"
#include "engine/base/StoreSalvage.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

using engine::SettingsStore;
using testsupport::TempDir;

// Both names must keep the prefix that runChild filters out of the inherited environment.
constexpr const char* kChildAction = "VANTORELLE_SETTINGS_CHILD_ACTION";
constexpr const char* kChildPath = "VANTORELLE_SETTINGS_CHILD_PATH";

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. Callers
// get null on failure and have to check it before use.
std::unique_ptr<SettingsStore> openOrFail(const std::string& path) {
    auto opened = SettingsStore::open(path);
    EXPECT_TRUE(opened.ok()) << opened.error();
    return opened.ok() ? std::move(opened).value() : nullptr;
}

// Comparing bits tells -0.0 from 0.0 and lets a NaN equal itself, neither of which == on doubles
// does.
uint64_t bitsOf(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Runs raw SQL against a store file, as another program would; false on any error.
bool executeRaw(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // SQLite wants the handle closed even when opening failed, so this runs on both paths.
    sqlite3_close(db);
    return ok;
}

// Runs one child action in a separate process: this program again, limited to SettingsStoreChild.Run.
// Separate processes, not forks, because an SQLite connection must not be shared across fork().
struct ChildOutcome {
    // Stays -1 if the fork fails. That value decodes as neither a normal exit nor a death by
    // signal, so such a run cannot pass for a clean one.
    int status = -1;
    std::string output;
    bool exitedCleanly() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Blocks until the child has ended. The argument and environment arrays are built before the fork,
// because the parent may have other threads running and the forked copy should do no allocation
// before execve. The child's output goes to a log file that is read back for failure messages.
ChildOutcome runChild(const TempDir& dir, const std::string& action, const std::string& path) {
    std::vector<std::string> variables{std::string(kChildAction) + "=" + action,
                                       std::string(kChildPath) + "=" + path};
    std::vector<char*> environment;
    // These pointers refer into the strings in variables, which must stay alive and unchanged
    // until execve.
    for (std::string& variable : variables) environment.push_back(variable.data());
    for (char** entry = environ; *entry; ++entry) {
        // 26 is the length of the prefix. Dropping inherited copies leaves one definition of each
        // name, so a child cannot pick up an older action or path.
        if (std::strncmp(*entry, "VANTORELLE_SETTINGS_CHILD_", 26) != 0) environment.push_back(*entry);
    }
    environment.push_back(nullptr);
    std::string filter = "--gtest_filter=SettingsStoreChild.Run";
    std::string program = "engine-tests";
    // The first argument is only the name shown to the program; what runs is /proc/self/exe, this
    // very binary.
    char* arguments[] = {program.data(), filter.data(), nullptr};
    std::string outputPath = dir.file("child-" + action + ".log");

    ChildOutcome outcome;
    pid_t pid = ::fork();
    if (pid == 0) {
        // If the log cannot be opened the child still runs, writing to the parent's output
        // instead.
        int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execve("/proc/self/exe", arguments, environment.data());
        ::_exit(127);
    }
    if (pid < 0) return outcome;
    ::waitpid(pid, &outcome.status, 0);
    outcome.output = enginetest::readFile(outputPath);
    return outcome;
}

// ---------------------------------------------------------------------------------------------

class SettingsStoreTest : public ::testing::Test {
protected:
    // The data folder is not created here, so opening this path also checks that the store makes
    // its own parent folder.
    std::string storePath() const { return dir_.file("data/settings.sqlite"); }
    TempDir dir_;
};

TEST_F(SettingsStoreTest, ValuesSurviveCloseAndReopenExactly) {
    const double doubles[] = {0.1,
                              -0.0,
                              1.0 / 3.0,
                              5e-324,
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::quiet_NaN()};
    // The explicit length of 10 keeps the part after the zero byte; without it the string would
    // end after three characters.
    const std::string texts[] = {"", "plain", std::string("nul\0inside", 10), "h\xC3\xA9llo \xF0\x9F\x8D\x92",
                                 std::string(100000, 'z')};
    {
        auto store = openOrFail(storePath());  // the folder does not exist yet
        ASSERT_TRUE(store);
        for (std::size_t i = 0; i < std::size(doubles); ++i)
            store->setDoubleForKey("d" + std::to_string(i), doubles[i]);
        for (std::size_t i = 0; i < std::size(texts); ++i)
            store->setStringForKey("s" + std::to_string(i), texts[i]);
        store->setIntegerForKey("int max", std::numeric_limits<int>::max());
        store->setIntegerForKey("int min", std::numeric_limits<int>::min());
        store->setBoolForKey("on", true);
        store->setBoolForKey("off", false);
        store->setIntegerForKey("replaced", 1);
        // The second write changes the kind of the value as well as its content, so the reopened
        // store must not read it as an integer any more.
        store->setStringForKey("replaced", "now text");
    }
    auto store = openOrFail(storePath());
    ASSERT_TRUE(store);
    for (std::size_t i = 0; i < std::size(doubles); ++i) {
        // The default of 7.0 is not among the stored doubles, so a lost row would show up as a
        // mismatch.
        EXPECT_EQ(bitsOf(store->getDoubleForKey("d" + std::to_string(i), 7.0)), bitsOf(doubles[i]))
            << doubles[i];
    }
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(store->getStringForKey("s" + std::to_string(i), "default"), texts[i]) << i;
    }
    EXPECT_EQ(store->getIntegerForKey("int max"), std::numeric_limits<int>::max());
    EXPECT_EQ(store->getIntegerForKey("int min"), std::numeric_limits<int>::min());
    EXPECT_TRUE(store->getBoolForKey("on", false));
    EXPECT_FALSE(store->getBoolForKey("off", true));
    EXPECT_EQ(store->getStringForKey("replaced"), "now text");
}

TEST_F(SettingsStoreTest, AbsentKeysGiveTheDefaultAndDeletedKeysStayDeleted) {
    {
        auto store = openOrFail(storePath());
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->hasKey("coins"));
        EXPECT_EQ(store->getIntegerForKey("coins", 250), 250);
        EXPECT_EQ(store->getDoubleForKey("coins", 2.5), 2.5);
        EXPECT_EQ(store->getStringForKey("coins", "none"), "none");
        EXPECT_TRUE(store->getBoolForKey("coins", true));
        store->setIntegerForKey("coins", 10);
        store->setIntegerForKey("level", 3);
        EXPECT_TRUE(store->hasKey("coins"));
        store->deleteValueForKey("coins");
        // Deleting a key that was never stored must be harmless.
        store->deleteValueForKey("never there");
        EXPECT_FALSE(store->hasKey("coins"));
    }
    // Opening the file again shows that the deletion reached the disk and not just the first
    // store's own state.
    auto store = openOrFail(storePath());
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->hasKey("coins"));
    EXPECT_EQ(store->getIntegerForKey("coins", -1), -1);
    EXPECT_EQ(store->getIntegerForKey("level"), 3);
}

// Each value is stored as one kind and read as another. Doubles lose their fraction, 12.75 to 12,
// and are clamped to the int range, 1e12 to 2147483647. Text is read as far as it looks like a
// number, so "  -8 coins" gives -8.
TEST_F(SettingsStoreTest, TypedReadsConvertBetweenKinds) {
    auto store = openOrFail(storePath());
    ASSERT_TRUE(store);
    store->setIntegerForKey("int", 42);
    store->setDoubleForKey("double", 12.75);
    store->setDoubleForKey("big double", 1e12);
    store->setStringForKey("number text", "12.75");
    store->setStringForKey("leading number", "  -8 coins");
    store->setStringForKey("junk", "abc");
    store->setStringForKey("no", "No");
    store->setStringForKey("yes", "yes");
    store->setBoolForKey("flag", true);

    EXPECT_EQ(store->getStringForKey("int"), "42");
    EXPECT_EQ(store->getDoubleForKey("int"), 42.0);
    EXPECT_TRUE(store->getBoolForKey("int"));
    EXPECT_EQ(store->getIntegerForKey("double"), 12);
    EXPECT_EQ(store->getStringForKey("double"), "12.75");
    EXPECT_EQ(store->getIntegerForKey("big double"), std::numeric_limits<int>::max());
    EXPECT_EQ(store->getIntegerForKey("number text"), 12);
    EXPECT_EQ(store->getDoubleForKey("number text"), 12.75);
    EXPECT_EQ(store->getIntegerForKey("leading number"), -8);
    // The default stands in only for an absent key. Here the key exists, so text without a number
    // reads as 0 and not 5.
    EXPECT_EQ(store->getIntegerForKey("junk", 5), 0);
    EXPECT_EQ(store->getDoubleForKey("junk", 5.0), 0.0);
    EXPECT_FALSE(store->getBoolForKey("no", true));
    EXPECT_TRUE(store->getBoolForKey("yes"));
    EXPECT_EQ(store->getIntegerForKey("flag"), 1);
    EXPECT_EQ(store->getStringForKey("flag"), "true");
}

TEST_F(SettingsStoreTest, DamagedStoredValuesReadAsZero) {
    {
        auto store = openOrFail(storePath());
        ASSERT_TRUE(store);
        store->setDoubleForKey("balance", 100.5);
        store->setIntegerForKey("level", 4);
    }
    // Only the value column is changed, so the rows keep the kind they were stored with and now
    // hold something that does not fit it.
    ASSERT_TRUE(executeRaw(storePath(),
                           "UPDATE settings SET value = 'abc' WHERE key = 'balance';"
                           "UPDATE settings SET value = NULL WHERE key = 'level';"));
    auto store = openOrFail(storePath());
    ASSERT_TRUE(store);
    // The key is present, so the reads give zero or empty text rather than the defaults passed in.
    EXPECT_EQ(store->getDoubleForKey("balance", 9.0), 0.0);
    EXPECT_EQ(store->getIntegerForKey("balance", 9), 0);
    EXPECT_EQ(store->getIntegerForKey("level", 9), 0);
    EXPECT_EQ(store->getStringForKey("level", "x"), "");
}

// Keys and values full of quotes and SQL must come back as plain text, and the table must still be
// there after a reopen.
TEST_F(SettingsStoreTest, KeysAndValuesNeverBecomeSql) {
    const std::string hostile = "x'); DROP TABLE settings; --";
    {
        auto store = openOrFail(storePath());
        ASSERT_TRUE(store);
        store->setIntegerForKey("safe", 1);
        store->setStringForKey(hostile, hostile);
        store->setStringForKey("\"quoted\" key", "'; DELETE FROM settings; --");
        EXPECT_EQ(store->getStringForKey(hostile), hostile);
        // Pasted between quotes in a DELETE, this key would make the condition true for each row.
        // Taken as text it matches nothing, so "safe" and the others survive.
        store->deleteValueForKey("' OR '1'='1");
    }
    auto store = openOrFail(storePath());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getIntegerForKey("safe"), 1);
    EXPECT_EQ(store->getStringForKey(hostile), hostile);
    EXPECT_EQ(store->getStringForKey("\"quoted\" key"), "'; DELETE FROM settings; --");
}

TEST_F(SettingsStoreTest, InMemoryStoreWorksWithoutAFile) {
    auto store = openOrFail(":memory:");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->path(), ":memory:");
    store->setIntegerForKey("k", 5);
    EXPECT_EQ(store->getIntegerForKey("k"), 5);
    store->flush();
    // SQLite treats this name as a private in-memory database, so no file of that name may appear
    // in the working directory.
    EXPECT_FALSE(std::filesystem::exists(":memory:"));
}

// Each case must be refused with a one-line reason that starts with the path, one log line, and no
// change to the file's bytes. The cases run from plain text, through damaged and shortened stores,
// to sound databases that hold something else.
TEST_F(SettingsStoreTest, FilesThatAreNotAStoreAreRefusedAndLeftUntouched) {
    // A valid store with many pages, then damaged in the middle and cut short.
    std::string healthy = dir_.file("healthy.sqlite");
    {
        auto store = openOrFail(healthy);
        ASSERT_TRUE(store);
        for (int i = 0; i < 400; ++i)
            store->setStringForKey("key " + std::to_string(i), std::string(200, 'v'));
    }
    // Read after the store is closed, so that the pages have been moved from the journal into the
    // main file.
    std::string valid = enginetest::readFile(healthy);
    ASSERT_GT(valid.size(), 4u * 4096u);
    std::string scribbled = valid;
    // Overwrites bytes 8192 to 12287, the third page of 4096. The first page with the file header
    // stays intact, so the file still looks like SQLite and the damage has to be found by looking
    // further in.
    for (std::size_t i = 2 * 4096; i < 3 * 4096; ++i) scribbled[i] = static_cast<char>(0xA5);

    std::string foreign = dir_.file("foreign.sqlite");
    ASSERT_TRUE(executeRaw(foreign,
                           "CREATE TABLE scores (name TEXT, points INTEGER);"
                           "INSERT INTO scores VALUES ('ann', 3);"));
    // The table has the expected name but other columns, so checking the name alone would not be
    // enough.
    std::string wrongColumns = dir_.file("wrong.sqlite");
    ASSERT_TRUE(executeRaw(wrongColumns, "CREATE TABLE settings (name TEXT, amount REAL);"));

    const struct {
        const char* name;
        std::string bytes;  // empty: the file is already in place
        const char* reason;
    } cases[] = {
        {"text.sqlite", "these are someone's notes, not a database, and must survive",
         "file is not a database"},
        {"scribbled.sqlite", scribbled, "damaged database"},
        {"cut.sqlite", valid.substr(0, valid.size() / 2), "malformed"},
        {"foreign.sqlite", "", "not a settings store (holds scores)"},
        {"wrong.sqlite", "", "not a settings store"},
    };
    for (const auto& c : cases) {
        std::string path = dir_.file(c.name);
        if (!c.bytes.empty()) {
            ASSERT_TRUE(enginetest::writeFile(path, c.bytes));
        }
        std::string before = enginetest::readFile(path);
        engine::LogCapture capture;
        auto opened = SettingsStore::open(path);
        ASSERT_FALSE(opened.ok()) << c.name;
        // rfind with position 0 can only match at the start, so this checks that the message
        // begins with the path.
        EXPECT_EQ(opened.error().rfind(path + ": ", 0), 0u) << opened.error();
        EXPECT_NE(opened.error().find(c.reason), std::string::npos) << opened.error();
        EXPECT_EQ(opened.error().find('\n'), std::string::npos) << opened.error();
        EXPECT_EQ(capture.lines().size(), 1u) << c.name;
        EXPECT_EQ(enginetest::readFile(path), before) << c.name << " was changed";
        // A leftover journal would show that the refused file had been opened for writing.
        EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << c.name;
    }
}

TEST_F(SettingsStoreTest, ValueIsDurableWhenSetReturnsEvenIfTheProcessDies) {
    ChildOutcome child = runChild(dir_, "set-and-die", storePath());
    // The child must have died by the signal. A normal exit would have closed the store properly
    // and proved nothing about the moment a set returns.
    ASSERT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL) << child.output;
    auto store = openOrFail(storePath());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getStringForKey("last words"), "durable");
    EXPECT_EQ(store->getIntegerForKey("counter"), 100);
}

TEST_F(SettingsStoreTest, ASecondProcessReadsAndWritesTheOpenStore) {
    auto store = openOrFail(storePath());
    ASSERT_TRUE(store);
    store->setIntegerForKey("from parent", 41);
    ChildOutcome child = runChild(dir_, "read-write", storePath());
    ASSERT_TRUE(child.exitedCleanly()) << child.output;
    // Read through the connection that was open all along, so it must notice rows written by
    // another process.
    EXPECT_TRUE(store->getBoolForKey("child ran"));
    EXPECT_EQ(store->getIntegerForKey("from child"), 42);
    store->setIntegerForKey("after child", 43);
    // Uses a second connection while the first is still open, so the write must be visible without
    // closing the store.
    EXPECT_EQ(openOrFail(storePath())->getIntegerForKey("after child"), 43);
}

// The store is created and closed first because the child inserts with raw SQL and needs the table
// to exist.
TEST_F(SettingsStoreTest, WriteWaitsForAnotherProcessHoldingTheLock) {
    { ASSERT_TRUE(openOrFail(storePath())); }
    std::string marker = storePath() + ".locked";
    // The child holds a write transaction for a moment; without a busy timeout this set would fail.
    ChildOutcome child;
    // runChild waits for the child to end, so it needs its own thread. The outcome it writes may
    // be read only after the join.
    std::thread runner([&] { child = runChild(dir_, "hold-lock", storePath()); });
    // Waits at most 1000 times 10 ms, about ten seconds, so a child that never gets the lock
    // cannot hang the test.
    for (int i = 0; i < 1000 && !std::filesystem::exists(marker); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Only noted here and asserted after the join: a fatal assertion returns from the test, and
    // destroying a thread that is still joinable ends the program.
    bool locked = std::filesystem::exists(marker);
    auto store = openOrFail(storePath());
    engine::LogCapture capture;
    if (store) store->setIntegerForKey("while locked", 7);
    runner.join();
    ASSERT_TRUE(locked) << child.output;
    ASSERT_TRUE(child.exitedCleanly()) << child.output;
    EXPECT_TRUE(capture.lines().empty()) << capture.lines().front();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getIntegerForKey("while locked"), 7);
    // The child's insert must have been committed too, so neither writer lost its row.
    EXPECT_EQ(store->getIntegerForKey("from locker"), 1);
}

TEST_F(SettingsStoreTest, FailedWriteLogsAndKeepsTheOldValue) {
    // The child fills its file-size limit, like a full disk, and checks what survives.
    ChildOutcome child = runChild(dir_, "disk-full", storePath());
    ASSERT_TRUE(child.exitedCleanly()) << child.output;
    auto store = openOrFail(storePath());
    ASSERT_TRUE(store);
    // Read by a fresh process after the child ended, so the old value is what the file really
    // holds.
    EXPECT_EQ(store->getStringForKey("big"), "old");
    EXPECT_EQ(store->getStringForKey("after"), "works");
}

// ---------------------------------------------------------------------------------------------
// The shared store and its folder.

class SharedSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed time makes the name given to a damaged file predictable: its suffix is
        // .damaged-1700000000.
        clock_.emplace(testsupport::withClock(std::make_shared<engine::ManualWallClock>(1700000000)));
    }
    void TearDown() override {
        clock_.reset();
        // Clears the folder override before the shared store is moved to memory, and both happen
        // before dir_ is destroyed.
        SettingsStore::setDataDirectory("");
        // Never leave the shared store pointing at the player's real folder.
        ASSERT_TRUE(SettingsStore::reopenShared(":memory:").ok());
    }
    TempDir dir_;
    // Optional so that the replacement clock can be installed in SetUp and removed at a chosen
    // point in TearDown.
    std::optional<engine::ScopedServices> clock_;
};

/// Runs under another app identity; the one before comes back when destroyed.
class IdentityGuard {
public:
    // The current identity is copied into previous_ before the new one is set; the other way round
    // there would be nothing to go back to.
    explicit IdentityGuard(engine::AppIdentity identity) : previous_(engine::appIdentity()) {
        engine::setAppIdentity(std::move(identity));
    }
    ~IdentityGuard() { engine::setAppIdentity(previous_); }
    // A copy would restore the identity a second time, possibly after another guard had set its
    // own.
    IdentityGuard(const IdentityGuard&) = delete;
    IdentityGuard& operator=(const IdentityGuard&) = delete;

private:
    engine::AppIdentity previous_;
};

const engine::AppIdentity kOtherApp{"Other Reels", "other-reels", "OTHER_REELS"};

// The flag wins, then the app's own variable, then an absolute XDG_DATA_HOME, then .local/share
// under HOME; with none of them the result is empty. Empty variables count as unset, and a
// relative XDG path is passed over, so "relative/xdg" with HOME "/home/p" gives a folder under
// /home/p.
TEST_F(SharedSettingsTest, DataDirectoryFollowsFlagThenEnvironmentUnderTheAppsNames) {
    struct SavedVariable {
        const char* name;
        bool had;
        std::string value;
    };
    std::vector<SavedVariable> saved;
    for (const char* name : {"VANTORELLE_DATA_DIR", "OTHER_REELS_DATA_DIR", "XDG_DATA_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        // The text is copied because a pointer from getenv may become invalid once the variable is
        // changed.
        saved.push_back({name, value != nullptr, value ? value : ""});
    }
    // Null removes the variable while "" leaves it set but empty; the table uses both, since the
    // two must lead to the same folder.
    auto set = [](const char* name, const char* value) {
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    };
    // Kept in a local because the table stores its address.
    const engine::AppIdentity game = gameIdentity();
    const struct {
        const engine::AppIdentity* identity;
        const char* flag;
        const char* gameOwn;
        const char* otherOwn;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {&game, "/flag", "/own", "/other", "/xdg", "/home/p", "/flag"},
        {&game, "", "/own", "/other", "/xdg", "/home/p", "/own"},
        {&game, "", "", "/other", "/xdg", "/home/p", "/xdg/vantorelle"},
        {&game, "", nullptr, nullptr, "relative/xdg", "/home/p", "/home/p/.local/share/vantorelle"},
        {&game, "", nullptr, nullptr, "", "/home/p", "/home/p/.local/share/vantorelle"},
        {&game, "", nullptr, nullptr, nullptr, nullptr, ""},
        // Another app reads its own variable and folder, never the game's.
        {&kOtherApp, "/flag", "/own", "/other", "/xdg", "/home/p", "/flag"},
        {&kOtherApp, "", "/own", "/other", "/xdg", "/home/p", "/other"},
        {&kOtherApp, "", "/own", nullptr, "/xdg", "/home/p", "/xdg/other-reels"},
        {&kOtherApp, "", "/own", "", "relative/xdg", "/home/p", "/home/p/.local/share/other-reels"},
        {&kOtherApp, "", "/own", nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        IdentityGuard identity(*c.identity);
        SettingsStore::setDataDirectory(c.flag);
        set("VANTORELLE_DATA_DIR", c.gameOwn);
        set("OTHER_REELS_DATA_DIR", c.otherOwn);
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(SettingsStore::dataDirectory(), c.expected) << c.identity->folderName;
        // Without a folder the path must be empty too, not "/settings.sqlite", which would point
        // at the root of the disk.
        EXPECT_EQ(SettingsStore::defaultPath(),
                  *c.expected ? std::string(c.expected) + "/settings.sqlite" : "");
    }
    // Puts the variables back by hand, including the difference between unset and empty, after the
    // last case has been checked.
    for (const SavedVariable& variable : saved)
        set(variable.name, variable.had ? variable.value.c_str() : nullptr);
}

TEST_F(SharedSettingsTest, ScratchFoldersAreNamedAfterTheApp) {
    {
        auto store = openOrFail(dir_.file("settings.sqlite"));
        ASSERT_TRUE(store);
        store->setIntegerForKey("coins", 3);
    }
    // The store file is real and readable, so the refusals below can only come from the temporary
    // folder.
    const std::string storeFile = dir_.file("settings.sqlite");
    // With no temporary folder to make them in, the refusal names the folder that was tried.
    testsupport::EnvGuard tmp("TMPDIR", dir_.file("missing"));
    for (const engine::AppIdentity& identity : {gameIdentity(), kOtherApp}) {
        IdentityGuard named(identity);
        auto copy = SettingsStore::openCopy(storeFile);
        ASSERT_FALSE(copy.ok());
        // For the second app the text looked for is "/missing/other-reels-store-copy-", so a fixed
        // name in the code would fail one of the two rounds.
        EXPECT_NE(copy.error().find("/missing/" + identity.folderName + "-store-copy-"), std::string::npos)
            << copy.error();
        const engine::SalvageResult salvage = engine::salvageSettings(storeFile, nullptr);
        EXPECT_NE(salvage.failure.find("/missing/" + identity.folderName + "-salvage-"), std::string::npos)
            << salvage.failure;
    }
}

// Callers hold on to the reference from getInstance, so switching files must change what is inside
// the object and never its address.
TEST_F(SharedSettingsTest, GetInstanceOpensTheDataFolderAndReopenKeepsReferencesValid) {
    SettingsStore::setDataDirectory(dir_.file("player"));
    SettingsStore& store = SettingsStore::getInstance();
    EXPECT_EQ(store.path(), dir_.file("player/settings.sqlite"));
    store.setIntegerForKey("coins", 12);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_.file("player/settings.sqlite")));
    EXPECT_EQ(&SettingsStore::getInstance(), &store);

    ASSERT_TRUE(SettingsStore::reopenShared(dir_.file("other.sqlite")).ok());
    EXPECT_EQ(store.path(), dir_.file("other.sqlite"));  // same object, other file
    // The coins were written to the first file, so the default here shows that reads now go to the
    // new one.
    EXPECT_EQ(store.getIntegerForKey("coins", -1), -1);

    engine::LogCapture capture;
    ASSERT_TRUE(
        enginetest::writeFile(dir_.file("junk.sqlite"), "junk that is not a database at all........."));
    EXPECT_FALSE(SettingsStore::reopenShared(dir_.file("junk.sqlite")).ok());
    EXPECT_EQ(store.path(), dir_.file("other.sqlite"));  // a failed reopen keeps what was open

    // Setting the folder again makes the next getInstance leave the file opened by hand and return
    // to the folder's store, where the 12 coins are still kept.
    SettingsStore::setDataDirectory(dir_.file("player"));
    EXPECT_EQ(SettingsStore::getInstance().getIntegerForKey("coins"), 12);
}

TEST_F(SharedSettingsTest, DamagedFileIsKeptAsideAndAFreshStoreStarted) {
    std::string path = dir_.file("settings.sqlite");
    const std::string junk = "not a database: these bytes must be kept, byte for byte";
    ASSERT_TRUE(enginetest::writeFile(path, junk));
    // The journal has to move along with its database. Left behind, it would sit beside the fresh
    // store under the name SQLite looks for.
    ASSERT_TRUE(enginetest::writeFile(path + "-wal", "its journal"));
    // An earlier casualty from the same second must not be overwritten.
    ASSERT_TRUE(enginetest::writeFile(path + ".damaged-1700000000", "earlier"));

    SettingsStore::setDataDirectory(dir_.path());
    engine::LogCapture capture;
    SettingsStore& store = SettingsStore::getInstance();
    // The plain name is already taken by the earlier file, so a counter is added and the result
    // ends in .1.
    std::string aside = path + ".damaged-1700000000.1";
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].find("file is not a database"), std::string::npos) << capture.lines()[0];
    EXPECT_NE(capture.lines()[0].find("kept it as " + aside), std::string::npos) << capture.lines()[0];
    EXPECT_EQ(enginetest::readFile(aside), junk);
    EXPECT_EQ(enginetest::readFile(aside + "-wal"), "its journal");
    EXPECT_EQ(enginetest::readFile(path + ".damaged-1700000000"), "earlier");

    EXPECT_EQ(store.path(), path);
    store.setStringForKey("fresh", "yes");
    // A separate store reads the value back from the path, which shows the replacement is on disk
    // and not the in-memory fallback.
    EXPECT_EQ(openOrFail(path)->getStringForKey("fresh"), "yes");
}

TEST_F(SharedSettingsTest, FolderThatCannotBeCreatedFallsBackToMemory) {
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // the user's permissions are.
    ASSERT_TRUE(enginetest::writeFile(dir_.file("blocker"), "a file where a folder should be"));
    SettingsStore::setDataDirectory(dir_.file("blocker/vantorelle"));
    engine::LogCapture capture;
    SettingsStore& store = SettingsStore::getInstance();
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].find("kept in memory"), std::string::npos) << capture.lines()[0];
    EXPECT_NE(capture.lines()[0].find(dir_.file("blocker")), std::string::npos) << capture.lines()[0];
    EXPECT_EQ(store.path(), ":memory:");
    store.setIntegerForKey("coins", 3);
    // The fallback must still work as a store for the rest of the session, though nothing will
    // outlast the process.
    EXPECT_EQ(store.getIntegerForKey("coins"), 3);
    EXPECT_EQ(enginetest::readFile(dir_.file("blocker")), "a file where a folder should be");
}

TEST_F(SharedSettingsTest, StoreNameTakenByAFolderFallsBackToMemoryAndMovesNothing) {
    std::string path = dir_.file("settings.sqlite");
    // Writing a file below the store's name turns that name into a folder.
    ASSERT_TRUE(enginetest::writeFile(path + "/inside.txt", "kept"));
    auto opened = SettingsStore::open(path);
    EXPECT_FALSE(opened.ok());
    SettingsStore::setDataDirectory(dir_.path());
    engine::LogCapture capture;
    SettingsStore& store = SettingsStore::getInstance();
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].find("kept in memory"), std::string::npos) << capture.lines()[0];
    EXPECT_EQ(store.path(), ":memory:");
    EXPECT_EQ(enginetest::readFile(path + "/inside.txt"), "kept");
    // Unlike a damaged file, a folder is not moved aside, so no renamed copy may appear.
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged-1700000000"));
}

// A folder the store cannot be made in: one the user may not write, and one on a disk with no room
// left (a file size limit of nothing, which binds the superuser as well). Nothing is left in it.
TEST_F(SharedSettingsTest, FolderThatCannotBeWrittenFallsBackToMemory) {
    const struct {
        const char* what;
        bool byPermissions;
    } cases[] = {{"a folder the user may not write", true}, {"a folder on a full disk", false}};
    int made = 0;
    for (const auto& c : cases) {
        if (c.byPermissions && ::geteuid() == 0) continue;  // permissions do not bind the superuser
        SCOPED_TRACE(c.what);
        const std::string folder = dir_.file("locked-" + std::to_string(++made));
        // Mode 0500 lets the user enter and list the folder but not create anything in it; 0700
        // leaves the size limit as the only obstacle.
        ASSERT_EQ(::mkdir(folder.c_str(), c.byPermissions ? 0500 : 0700), 0);
        SettingsStore::setDataDirectory(folder);
        rlimit previous{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        // Going over the file size limit raises SIGXFSZ, which by default kills the process.
        // Ignored, it lets the write fail with an error that the store can handle.
        void (*previousHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
        if (!c.byPermissions) {
            rlimit none = previous;
            // Only the soft limit is lowered, so the process may raise it again afterwards without
            // special rights.
            none.rlim_cur = 0;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
        }
        engine::LogCapture capture;
        SettingsStore& store = SettingsStore::getInstance();
        // The limit, the handler and the permissions go back before the checks, because a failed
        // ASSERT leaves the function and later tests need to write files.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
        ::signal(SIGXFSZ, previousHandler);
        ::chmod(folder.c_str(), 0700);
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_NE(capture.lines()[0].find("kept in memory"), std::string::npos) << capture.lines()[0];
        EXPECT_NE(capture.lines()[0].find(folder), std::string::npos) << capture.lines()[0];
        EXPECT_EQ(store.path(), ":memory:");
        // Even an empty database file left by the failed attempt would count as a change to the
        // folder.
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

// Another process opening the live store with open() and closing it again, at each moment of the
// writer's life, while the writer's process holds the file through more than one connection (as the
// runner does: the folder's hold opens it, the run's start reopens it). The writer's later writes
// must still be in the folder: had the writer's process lost its lock on the file, the other
// process would take the store for unused on closing and delete the journal still written to.
struct OpenerCase {
    const char* name;
    bool openerBeforeWriter;  // the opener makes the store
    bool writerOpensItsOwn;   // else the shared store is reopened on the same file
    int journalFillers;       // writes before the opener comes, to grow the journal
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const OpenerCase& variant, std::ostream* out) {
    *out << variant.name;
}

class SharedStoreBesideAnOpenerTest : public SharedSettingsTest,
                                      public ::testing::WithParamInterface<OpenerCase> {};

// Writes "final" as 1, lets another process open and close the store, writes 2, and has a third
// process read it. Seeing 1 would mean the second write went to a journal no longer in the folder.
TEST_P(SharedStoreBesideAnOpenerTest, KeepsEveryWriteMadeAfterTheOpenerClosed) {
    const OpenerCase& variant = GetParam();
    const std::string path = dir_.file("data/settings.sqlite");
    if (variant.openerBeforeWriter) {
        ChildOutcome made = runChild(dir_, "open-and-close", path);
        ASSERT_TRUE(made.exitedCleanly()) << made.output;
    }
    ASSERT_TRUE(SettingsStore::reopenShared(path).ok());
    SettingsStore& store = SettingsStore::getInstance();
    if (variant.writerOpensItsOwn) {
        // This store is closed at the end of the block while the shared one stays open. POSIX file
        // locks belong to the process, and closing one descriptor of a file can drop the locks
        // held through another, which is the situation being tested.
        auto own = openOrFail(path);
        ASSERT_TRUE(own);
        EXPECT_EQ(own->getIntegerForKey("final", -1), -1);
    } else {
        ASSERT_TRUE(SettingsStore::reopenShared(path).ok());
    }
    // 3000 fillers of 1024 bytes put about 3 MB through the journal before the opener arrives.
    for (int i = 0; i < variant.journalFillers; ++i)
        store.setStringForKey("filler " + std::to_string(i), std::string(1024, 'f'));
    store.setIntegerForKey("final", 1);

    ChildOutcome opener = runChild(dir_, "open-and-close", path);
    ASSERT_TRUE(opener.exitedCleanly()) << opener.output;
    store.setIntegerForKey("final", 2);

    ChildOutcome reader = runChild(dir_, "expect-final-2", path);
    EXPECT_TRUE(reader.exitedCleanly()) << reader.output;
    // The writer still has the store open at this point, so the reader's own close must not have
    // removed the journal either.
    EXPECT_TRUE(std::filesystem::exists(path + "-wal")) << "the journal written to was deleted";
}

INSTANTIATE_TEST_SUITE_P(
    EachMoment, SharedStoreBesideAnOpenerTest,
    ::testing::Values(OpenerCase{"OpenerBeforeTheWriterExists", true, false, 0},
                      OpenerCase{"OpenerWhileTheWriterRuns", false, false, 0},
                      OpenerCase{"OpenerAfterTheJournalGrewLarge", false, false, 3000},
                      OpenerCase{"WriterAlsoOpensItsOwn", false, true, 0},
                      OpenerCase{"WriterAlsoOpensItsOwnAfterTheOpenerMadeIt", true, true, 0}),
    [](const ::testing::TestParamInfo<OpenerCase>& instance) { return std::string(instance.param.name); });

// ---------------------------------------------------------------------------------------------
// The other side of the multi-process tests, there only in the process one of them starts.

class SettingsStoreChild : public ::testing::Test {
public:
    // Defined by hand rather than with TEST_F, because the test is registered at run time and not
    // in each run of the program.
    void TestBody() override;
};

// The value is never read; initialising it before main is what registers the test. The suite name
// must match the filter that runChild passes.
[[maybe_unused]] const bool kChildRegistered =
    testsupport::registerChildTest<SettingsStoreChild>(kChildAction, "SettingsStoreChild");

void SettingsStoreChild::TestBody() {
    const char* action = std::getenv(kChildAction);
    const char* path = std::getenv(kChildPath);
    ASSERT_NE(path, nullptr) << kChildPath << " is not set";
    std::string which = action;

    // Uses SQLite directly because the lock has to be held across several steps, which a single
    // set on the store would not do.
    if (which == "hold-lock") {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path, &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO settings VALUES ('from locker', 'integer', 1);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
            << sqlite3_errmsg(db);
        // Created only after the lock is held, so the parent, which waits for this file, cannot
        // start its write too early.
        ASSERT_TRUE(enginetest::writeFile(std::string(path) + ".locked", ""));
        // The parent's open and set fall into this half second, so the store must be willing to
        // wait longer than that.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        return;
    }

    if (which == "open-and-close") {
        // The temporary store is destroyed at the end of each check, giving twenty complete opens
        // and closes, each a chance to disturb the writer's files.
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(openOrFail(path));
        return;
    }

    // The remaining actions share this one open store.
    auto store = openOrFail(path);
    ASSERT_TRUE(store);
    if (which == "expect-final-2") {
        EXPECT_EQ(store->getIntegerForKey("final"), 2);
    } else if (which == "set-and-die") {
        // The process kills itself right after the last set, so no destructor or flush runs and
        // the parent finds only what the sets had already made durable.
        for (int i = 1; i <= 100; ++i) store->setIntegerForKey("counter", i);
        store->setStringForKey("last words", "durable");
        ::raise(SIGKILL);
    } else if (which == "read-write") {
        // Checked before writing, so the child proves it sees the parent's value while the parent
        // still has the store open.
        ASSERT_EQ(store->getIntegerForKey("from parent"), 41);
        store->setIntegerForKey("from child", 42);
        store->setBoolForKey("child ran", true);
    } else if (which == "disk-full") {
        store->setStringForKey("big", "old");
        std::error_code ignored;
        // The limit applies to each file on its own, so it is based on the larger of the database
        // and its journal.
        uintmax_t largest = std::max(std::filesystem::file_size(path, ignored),
                                     std::filesystem::file_size(std::string(path) + "-wal", ignored));
        rlimit previous{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = previous;
        // Leaves 1024 bytes of room above the larger file, far too little for the value of 1 MiB
        // written next.
        tight.rlim_cur = largest + 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
        {
            engine::LogCapture capture;
            store->setStringForKey("big", std::string(1 << 20, 'n'));
            ASSERT_EQ(capture.lines().size(), 1u);
            EXPECT_NE(capture.lines()[0].find("cannot store \"big\""), std::string::npos)
                << capture.lines()[0];
        }
        // The failed write must be undone as a whole: the store that is still open has to give the
        // old text, not part of the new one.
        EXPECT_EQ(store->getStringForKey("big"), "old");
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
        // With the limit lifted, a small write must succeed on the same store, so the failure has
        // not left it stuck in a broken transaction.
        store->setStringForKey("after", "works");
        EXPECT_EQ(store->getStringForKey("after"), "works");
    } else {
        // An unknown action fails the child, so a misspelt name shows up in the parent instead of
        // passing as a clean exit.
        FAIL() << "unknown action " << which;
    }
}

}  // namespace
