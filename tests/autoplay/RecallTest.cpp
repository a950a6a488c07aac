// The recall only reads: whatever the data folder holds, healthy, left by a killed run, damaged or
// not there at all, the folder is byte for byte as it was afterwards, and a store it cannot read is
// told in one line with status 1.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "AutoplayFixture.h"
#include "SettingsKeys.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"
#include "support/FolderFingerprint.h"

namespace {

using autoplaytest::BackgroundGame;
using autoplaytest::GameRun;
using autoplaytest::lineCount;
using autoplaytest::runGame;
using testsupport::folderFingerprint;
using testsupport::shellQuote;

namespace fs = std::filesystem;

// A store of many pages, closed, so it is whole in one file.
std::string bigStoreBytes(const testsupport::TempDir& scratch) {
    // Built under a folder of its own, so that the data folder of the case receives only the bytes
    // written there afterwards.
    const std::string path = scratch.file("big/settings.sqlite");
    {
        auto store = engine::SettingsStore::open(path);
        // ASSERT_TRUE returns without a value and so cannot be used in a function that returns a
        // string. EXPECT_TRUE marks the failure and the next line leaves.
        EXPECT_TRUE(store) << store.error();
        if (!store) return {};
        // The values alone take 400 times 200, that is 80,000 bytes, or more than nineteen pages
        // of 4096 bytes. Cutting the file in half or overwriting its third page therefore hits
        // what is stored.
        for (int i = 0; i < 400; ++i)
            store.value()->setStringForKey("key " + std::to_string(i), std::string(200, 'v'));
    }
    return testsupport::readFile(path);
}

// A data folder as a killed run leaves it: the journal and its index beside the store, spins in them.
void killedRun(const std::string& data) {
    // Far more spins than can matter, so that the game is still playing when it is killed.
    BackgroundGame run({"--autoplay", "1000000", "--seed", "6", "--data-dir", data});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    double settled = 0;
    // Ends at three settled spins, when the game ends by itself, or after 60 seconds. The last two
    // leave `settled` short, and the assertion after the loop reports it.
    while (settled < 3 && !run.ended() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engine::LogCapture quiet;  // no store yet, at first
        // Looks into the store while the game writes to it. A failed try leaves the count as it
        // was, and the next round tries again.
        if (auto copy = engine::SettingsStore::openCopy(data + "/settings.sqlite"))
            settled = copy.value()->getDoubleForKey(SettingsKeys::SpinsSettled, 0);
    }
    // The game gets no chance to close its store, which is what leaves the journal behind for the
    // check two lines below.
    run.kill();
    ASSERT_GE(settled, 3) << run.err();
    ASSERT_TRUE(fs::exists(data + "/settings.sqlite-wal"));
}

// One case: `make` builds the folder, the other fields say how the recall must answer. A status of
// 0 also asks for balanced meters, any other for a single line of error and no output.
struct Form {
    const char* what;
    // The data folder does not exist when this is called, so a case that wants none can simply do
    // nothing.
    std::function<void(const std::string& data, const testsupport::TempDir& scratch)> make;
    int status;
    const char* said;  // on standard error (a failure's one line holds the store's path)
};

TEST(Recall, WhateverTheFolderHoldsItIsUnchangedAfterwards) {
    const Form forms[] = {
        {"a played folder",
         [](const std::string& data, const testsupport::TempDir&) {
             ASSERT_EQ(runGame("--autoplay 4 --seed 5 --data-dir " + shellQuote(data)).exitCode, 0);
         },
         0, ""},
        {"a folder left by a killed run",
         [](const std::string& data, const testsupport::TempDir&) { killedRun(data); }, 0, ""},
        {"an empty folder",
         [](const std::string& data, const testsupport::TempDir&) { fs::create_directories(data); }, 0,
         "there was no settings store at"},
        {"no folder", [](const std::string&, const testsupport::TempDir&) {}, 0,
         "there was no settings store at"},
        {"an empty store",
         [](const std::string&, const testsupport::TempDir& scratch) {
             scratch.write("data/settings.sqlite", "");
         },
         1, "is empty (0 bytes)"},
        {"a folder in the store's place",
         [](const std::string& data, const testsupport::TempDir&) {
             // One call makes the data folder, a folder with the store's name and another inside
             // it, so the wrong entry is not even empty.
             fs::create_directories(data + "/settings.sqlite/inside");
         },
         1, "is a folder"},
        {"text in the store's place",
         [](const std::string&, const testsupport::TempDir& scratch) {
             scratch.write("data/settings.sqlite", "someone's notes, not a store, which must survive");
         },
         1, "file is not a database"},
        {"a store cut short",
         [](const std::string&, const testsupport::TempDir& scratch) {
             const std::string bytes = bigStoreBytes(scratch);
             // The first half keeps the file's header, so it still passes for a database, but
             // pages that belong to it are gone. That is why the expected text differs from the
             // one for plain text.
             scratch.write("data/settings.sqlite", bytes.substr(0, bytes.size() / 2));
         },
         1, "malformed"},
        {"a store scribbled over",
         [](const std::string&, const testsupport::TempDir& scratch) {
             std::string bytes = bigStoreBytes(scratch);
             // Overwrites bytes 8192 to 12287, the third page at 4096 bytes a page, and leaves the
             // header readable. The second bound keeps the loop inside the string if the store
             // came out shorter.
             for (std::size_t i = 2 * 4096; i < 3 * 4096 && i < bytes.size(); ++i)
                 bytes[i] = static_cast<char>(0xA5);
             scratch.write("data/settings.sqlite", bytes);
         },
         1, "damaged database"},
        {"a store that links elsewhere",
         [](const std::string& data, const testsupport::TempDir& scratch) {
             // The store behind the link is a good one from a finished game, so the link is the
             // only reason left to refuse it.
             ASSERT_EQ(
                 runGame("--autoplay 2 --seed 5 --data-dir " + shellQuote(scratch.file("real"))).exitCode, 0);
             fs::create_directories(data);
             fs::create_symlink(scratch.file("real/settings.sqlite"), data + "/settings.sqlite");
         },
         1, "is a symbolic link"},
        {"a journal that links elsewhere",
         [](const std::string& data, const testsupport::TempDir& scratch) {
             ASSERT_EQ(runGame("--autoplay 2 --seed 5 --data-dir " + shellQuote(data)).exitCode, 0);
             // Clears the name for the link made below. fs::remove does not mind when there is no
             // such file, so it makes no difference whether the finished game left a journal.
             fs::remove(data + "/settings.sqlite-wal");
             scratch.write("notes", "someone's notes");
             fs::create_symlink(scratch.file("notes"), data + "/settings.sqlite-wal");
         },
         1, "settings.sqlite-wal is a symbolic link"},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        testsupport::TempDir scratch;
        const std::string data = scratch.file("data");
        form.make(data, scratch);
        // An ASSERT inside `make` or killedRun leaves only that function. Without this check the
        // recall would run on a folder that was only half prepared.
        if (HasFatalFailure()) return;
        // The whole scratch folder: the data folder's own creation would show too.
        const std::string before = folderFingerprint(scratch.path());
        const GameRun recall = runGame("--recall --data-dir " + shellQuote(data));
        EXPECT_EQ(folderFingerprint(scratch.path()), before);
        EXPECT_EQ(recall.exitCode, form.status) << recall.out << recall.err;
        // Where `said` is empty the search succeeds at position 0, so those cases ask nothing of
        // standard error.
        EXPECT_NE(recall.err.find(form.said), std::string::npos) << recall.err;
        if (form.status == 0) {
            EXPECT_NE(recall.out.find("Meters balance: yes"), std::string::npos) << recall.out;
        } else {
            EXPECT_EQ(lineCount(recall.err), 1u) << recall.err;
            // The line has to begin with the store's path even where the journal is the trouble;
            // the journal is then named later in the same line.
            EXPECT_EQ(recall.err.rfind("vantorelle: --recall: " + data + "/settings.sqlite: ", 0), 0u)
                << recall.err;
            // Nothing may reach standard output before the failure is noticed, or a script could
            // take part of a recall for a whole one.
            EXPECT_TRUE(recall.out.empty()) << recall.out;
        }
    }
}

// Unreadable by permissions where they bind; for anyone, a store or journal that is not a file to
// read (a pipe, a folder) and a data folder that is not a folder.
TEST(Recall, AStoreOrFolderItMayNotReadIsToldAndLeftAlone) {
    const struct {
        const char* what;
        const char* taken;  // inside the scratch folder
        std::function<void(const std::string& path, const testsupport::TempDir& scratch)> make;
        bool byPermissions;
        const char* said;
    } cases[] = {
        {"an unreadable store", "data/settings.sqlite",
         [](const std::string& path, const testsupport::TempDir&) { ASSERT_EQ(::chmod(path.c_str(), 0), 0); },
         true, "cannot be read (Permission denied)"},
        {"an unreadable folder", "data",
         [](const std::string& path, const testsupport::TempDir&) { ASSERT_EQ(::chmod(path.c_str(), 0), 0); },
         true, "Permission denied"},
        {"a pipe in the store's place", "data/settings.sqlite",
         [](const std::string& path, const testsupport::TempDir&) {
             // mkfifo does not replace an existing file, so the store goes first. Opening a pipe
             // to read waits for a writer, so the recall has to look at what the entry is before
             // it opens it.
             fs::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         false, "settings.sqlite: is not a plain file"},
        {"a folder in the journal's place", "data/settings.sqlite-wal",
         [](const std::string& path, const testsupport::TempDir&) {
             fs::remove(path);
             fs::create_directories(path + "/inside");
         },
         false, "settings.sqlite-wal is a folder"},
        {"a file in the data folder's place", "data",
         [](const std::string& path, const testsupport::TempDir& scratch) {
             // The data folder has a store in it, and only remove_all takes away a folder that is
             // not empty. A plain file of the same name then takes its place.
             fs::remove_all(path);
             scratch.write("data", "someone's notes, not a folder");
         },
         false, "data is not a folder"},
    };
    for (const auto& c : cases) {
        if (c.byPermissions && ::geteuid() == 0) continue;  // permissions do not bind the superuser
        SCOPED_TRACE(c.what);
        testsupport::TempDir scratch;
        const std::string data = scratch.file("data");
        // Each case starts from a store that a finished game left, so that the change made next is
        // what the recall stumbles over.
        ASSERT_EQ(runGame("--autoplay 2 --seed 5 --data-dir " + shellQuote(data)).exitCode, 0);
        const std::string taken = scratch.file(c.taken);
        c.make(taken, scratch);
        if (HasFatalFailure()) return;
        const std::string before = folderFingerprint(scratch.path());
        const GameRun recall = runGame("--recall --data-dir " + shellQuote(data));
        // Both fingerprints are taken under the same permissions, with the entry still closed.
        // Giving the rights back first would change the folder between them.
        const std::string after = folderFingerprint(scratch.path());
        // Comes before the checks and after the last look at the folder. A folder without any
        // rights could not be listed or emptied when the scratch folder is cleared away.
        if (c.byPermissions) ::chmod(taken.c_str(), 0700);
        EXPECT_EQ(after, before);
        EXPECT_EQ(recall.exitCode, 1) << recall.out << recall.err;
        EXPECT_EQ(lineCount(recall.err), 1u) << recall.err;
        EXPECT_NE(recall.err.find(data + "/settings.sqlite"), std::string::npos) << recall.err;
        EXPECT_NE(recall.err.find(c.said), std::string::npos) << recall.err;
        EXPECT_TRUE(recall.out.empty()) << recall.out;
    }
}

}  // namespace
