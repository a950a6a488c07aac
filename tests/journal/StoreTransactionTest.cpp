// Several settings written as one: all of them stored together, or none when one fails, with one
// line in the log; nested calls join the outer one.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "JournalFixture.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"
#include "support/TestSupport.h"

using engine::SettingsStore;
using engine::Status;

namespace journaltest {
namespace {

// Gives each test a store on a file in its own temporary folder. A second, independent connection
// to that file shows what has really been committed, apart from what the store itself reports.
class StoreTransactionTest : public ::testing::Test {
protected:
    StoreTransactionTest() : path_(folder_.file("settings.sqlite")) { reopen(); }

    // The old store is closed before the file is opened again, so values read afterwards come from
    // the file and not from the earlier store's memory.
    void reopen() {
        store_.reset();
        auto opened = SettingsStore::open(path_);
        ASSERT_TRUE(opened.ok()) << opened.error();
        store_ = std::move(opened).value();
    }

    // What another program reading the file sees; "(absent)" when the key has no row.
    std::string readFromOutside(const std::string& key) {
        sqlite3* db = nullptr;
        // Also the answer when the file cannot be opened or the query cannot be prepared.
        std::string value = "(absent)";
        if (sqlite3_open(path_.c_str(), &db) == SQLITE_OK) {
            sqlite3_stmt* select = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &select, nullptr) ==
                SQLITE_OK) {
                sqlite3_bind_text(select, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(select) == SQLITE_ROW) {
                    const unsigned char* text = sqlite3_column_text(select, 0);
                    // Copied into the string before the statement is finalized, because SQLite's
                    // text pointer does not outlive it. A row holding NULL gives an empty text,
                    // which differs from "(absent)".
                    value = text ? reinterpret_cast<const char*>(text) : "";
                }
            }
            sqlite3_finalize(select);
        }
        // SQLite wants the handle closed even when opening failed; finalizing or closing a null
        // pointer does nothing.
        sqlite3_close(db);
        return value;
    }

    // The order matters: the path is built from the folder, and members are destroyed in reverse,
    // so the store closes its file before the folder goes.
    testsupport::TempDir folder_;
    std::string path_;
    std::unique_ptr<SettingsStore> store_;
};

// Watches one value from two sides during the transaction: the store reads its own 990, while the
// second connection still reads the committed 1000.
TEST_F(StoreTransactionTest, WritesAreStoredTogetherAtTheEndAndSurviveReopening) {
    store_->setStringForKey("balance", "1000");
    std::string seenOutsideDuring;
    std::string seenInsideDuring;
    Status done = store_->transact([&] {
        store_->setStringForKey("balance", "990");
        store_->setDoubleForKey("bets", 10);
        store_->setIntegerForKey("spins", 1);
        store_->setBoolForKey("flag", true);
        // This key was never written; removing an absent key must not make the transaction fail.
        store_->deleteValueForKey("gone");
        EXPECT_TRUE(store_->inTransaction());
        seenInsideDuring = store_->getStringForKey("balance");
        seenOutsideDuring = readFromOutside("balance");
    });
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_FALSE(store_->inTransaction());
    EXPECT_EQ(seenInsideDuring, "990") << "the writer reads its own writes";
    EXPECT_EQ(seenOutsideDuring, "1000") << "others see nothing before the end";
    EXPECT_EQ(readFromOutside("balance"), "990");

    // Reads through a new store, which can know the values from the file alone.
    reopen();
    EXPECT_EQ(store_->getStringForKey("balance"), "990");
    EXPECT_EQ(store_->getDoubleForKey("bets"), 10.0);
    EXPECT_EQ(store_->getIntegerForKey("spins"), 1);
    EXPECT_TRUE(store_->getBoolForKey("flag"));
}

// A commit that is not waited for on the disk is still in the file for everyone the moment it
// returns, so a program killed right after it loses nothing; the synced commits around it stay so.
TEST_F(StoreTransactionTest, AnOrderedCommitSurvivesTheProgramBeingKilledRightAfterIt) {
    // Mixes both kinds so that a synced commit has an ordered one before and after it.
    const SettingsStore::Commit commits[] = {SettingsStore::Commit::Ordered, SettingsStore::Commit::Synced,
                                             SettingsStore::Commit::Ordered};
    // Closed before the fork, because an SQLite connection must not be carried into a child
    // process.
    store_.reset();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit or the signal, never by returning, so it does not run the
    // test framework's ending or remove the folder the parent still needs.
    if (child == 0) {
        auto opened = SettingsStore::open(path_);
        if (!opened.ok()) _exit(2);
        SettingsStore& store = *opened.value();
        int n = 0;
        for (SettingsStore::Commit commit : commits) {
            ++n;
            Status done = store.transact(
                [&] {
                    store.setIntegerForKey("spins", n);
                    // A key of its own for each commit, so that a lost middle one shows; "spins"
                    // alone would tell about the last.
                    store.setStringForKey("step" + std::to_string(n), "done");
                },
                commit);
            if (!done.ok()) _exit(3);
        }
        // SIGKILL cannot be caught, so no destructor runs and the store is never closed in an
        // orderly way.
        raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have died by the signal. Otherwise its exit status tells where it stopped: 2
    // for opening, 3 for a commit, 4 for a signal that did not end it.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(readFromOutside("spins"), "3");
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(readFromOutside("step" + std::to_string(n)), "done") << n;
    reopen();
    EXPECT_EQ(store_->getIntegerForKey("spins"), 3);

    // A nested synced call inside an ordered one, and a failure inside an ordered one, act as ever.
    Status nested = store_->transact(
        [&] {
            store_->setIntegerForKey("spins", 4);
            // The inner call asks for no commit kind while the outer one is ordered; both writes
            // must still arrive.
            EXPECT_TRUE(store_->transact([&] { store_->setIntegerForKey("level", 2); }).ok());
        },
        SettingsStore::Commit::Ordered);
    EXPECT_TRUE(nested.ok());
    EXPECT_EQ(readFromOutside("level"), "2");
    {
        StoreFault fault(path_, {"refused"});
        ASSERT_TRUE(fault.installed());
        engine::LogCapture capture;
        Status failed = store_->transact(
            [&] {
                // Accepted at first, then taken back with the refused write: "spins" is 4 again
                // after reopening.
                store_->setIntegerForKey("spins", 5);
                store_->setStringForKey("refused", "new");
            },
            SettingsStore::Commit::Ordered);
        EXPECT_FALSE(failed.ok());
        EXPECT_EQ(capture.lines().size(), 1u);
    }
    reopen();
    EXPECT_EQ(store_->getIntegerForKey("spins"), 4);
    EXPECT_EQ(store_->getIntegerForKey("level"), 2);
}

// Moves the refused change to different places and expects the same end each time: the old values
// back, an error naming the key, and one log line.
TEST_F(StoreTransactionTest, AFailedWriteRollsBackEveryWriteAndLogsOneLine) {
    struct Case {
        const char* name;
        bool nested;         // the refused write sits in a nested call
        bool failFirst;      // the refused write comes before the others
        bool deleteRefused;  // the refused change is a removal
    };
    const Case cases[] = {
        {"refused write last", false, false, false},
        {"refused write first, later writes skipped", false, true, false},
        {"refused write in a nested call", true, false, false},
        {"refused removal", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the starting values back for each case. This has to come before the fault, which
        // would refuse the write to "refused".
        store_->setStringForKey("balance", "1000");
        store_->setDoubleForKey("pays", 5);
        store_->setStringForKey("refused", "old");
        store_->deleteValueForKey("new key");
        StoreFault fault(path_, {"refused"});
        ASSERT_TRUE(fault.installed());

        engine::LogCapture capture;
        // Filled in by the nested case alone, and read there alone.
        Status inner = Status::success();
        auto refusedWrite = [&] {
            if (c.deleteRefused) {
                store_->deleteValueForKey("refused");
            } else {
                store_->setStringForKey("refused", "new");
            }
        };
        // The setters report nothing here, so the failure is seen in the status of the whole
        // transaction. In the nested case 1010 and 15 are both written, and 1000 and 5 must be
        // back afterwards.
        Status done = store_->transact([&] {
            // With the refusal first, the writes that follow must neither be stored nor log lines
            // of their own.
            if (c.failFirst) refusedWrite();
            store_->setStringForKey("balance", "1010");
            store_->setStringForKey("new key", "x");
            if (c.nested) {
                inner = store_->transact([&] {
                    store_->setDoubleForKey("pays", 15);
                    refusedWrite();
                });
            } else {
                store_->setDoubleForKey("pays", 15);
                if (!c.failFirst) refusedWrite();
            }
        });
        EXPECT_FALSE(done.ok());
        EXPECT_NE(done.error().find("refused"), std::string::npos) << done.error();
        if (c.nested) {
            EXPECT_FALSE(inner.ok()) << "the nested call reports the failure too";
        }
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_NE(capture.lines()[0].find("nothing of the transaction was stored"), std::string::npos)
            << capture.lines()[0];
        EXPECT_FALSE(store_->inTransaction());

        EXPECT_EQ(store_->getStringForKey("balance"), "1000");
        EXPECT_EQ(store_->getDoubleForKey("pays"), 5.0);
        EXPECT_EQ(store_->getStringForKey("refused"), "old");
        // An inserted row has to vanish again, not merely return to an older value.
        EXPECT_FALSE(store_->hasKey("new key"));
        // The file is checked as well as the store, whose own reading could differ from what was
        // committed.
        EXPECT_EQ(readFromOutside("balance"), "1000");
    }
    // The store goes on working after a failed transaction.
    Status later = store_->transact([&] { store_->setStringForKey("balance", "1234"); });
    EXPECT_TRUE(later.ok()) << later.error();
    EXPECT_EQ(readFromOutside("balance"), "1234");
}

// A nested call makes nothing final. Its success means its writes joined the outer transaction,
// and whether they last is settled when the outer one ends.
TEST_F(StoreTransactionTest, NestedCallsJoinTheOuterOne) {
    store_->setIntegerForKey("a", 1);
    store_->setIntegerForKey("b", 1);
    std::string outsideAfterInner;
    Status done = store_->transact([&] {
        store_->setIntegerForKey("a", 2);
        Status inner = store_->transact([&] { store_->setIntegerForKey("b", 2); });
        EXPECT_TRUE(inner.ok());
        EXPECT_TRUE(store_->inTransaction()) << "the inner end commits nothing";
        outsideAfterInner = readFromOutside("b");
    });
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(outsideAfterInner, "1");
    EXPECT_EQ(readFromOutside("a"), "2");
    EXPECT_EQ(readFromOutside("b"), "2");

    // A failure after a nested call that went well takes the nested writes back as well.
    StoreFault fault(path_, {"refused"});
    ASSERT_TRUE(fault.installed());
    engine::LogCapture capture;
    Status failed = store_->transact([&] {
        // The inner call succeeds with b at 3, but the refused write after it returns b to 2.
        EXPECT_TRUE(store_->transact([&] { store_->setIntegerForKey("b", 3); }).ok());
        store_->setIntegerForKey("refused", 1);
    });
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(store_->getIntegerForKey("b"), 2);
}

TEST_F(StoreTransactionTest, ATransactionTheDatabaseEndsTakesNoFurtherWrites) {
    // A refusal that rolls the whole transaction back inside the database: a write after it would
    // otherwise be committed on its own.
    store_->setIntegerForKey("before", 1);
    store_->setIntegerForKey("after", 1);
    // The trigger is created over a separate connection; it is stored in the file, so it acts on
    // the store's writes too.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER end_all BEFORE UPDATE ON settings WHEN NEW.key = 'ender' "
                           "BEGIN SELECT RAISE(ROLLBACK, 'rolled back by the database'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    store_->setIntegerForKey("ender", 0);  // inserted: the trigger watches updates

    engine::LogCapture capture;
    Status done = store_->transact([&] {
        store_->setIntegerForKey("before", 2);
        // The row exists by now, so this is an update and fires the trigger, which undoes the
        // earlier write to "before" as well.
        store_->setIntegerForKey("ender", 1);
        // The database has already ended the transaction, so an update sent now would commit by
        // itself and leave "after" at 2. It has to be held back.
        store_->setIntegerForKey("after", 2);
    });
    EXPECT_FALSE(done.ok());
    EXPECT_EQ(capture.lines().size(), 1u);
    reopen();
    EXPECT_EQ(store_->getIntegerForKey("before"), 1);
    EXPECT_EQ(store_->getIntegerForKey("after"), 1);
    EXPECT_EQ(store_->getIntegerForKey("ender"), 0);
}

// Without a transaction each write stands alone: the refused one logs its line and keeps the old
// value, and the next one is stored as usual.
TEST_F(StoreTransactionTest, WriteOutsideATransactionStillFailsAlone) {
    store_->setStringForKey("refused", "old");
    store_->setStringForKey("other", "old");
    StoreFault fault(path_, {"refused"});
    ASSERT_TRUE(fault.installed());
    engine::LogCapture capture;
    store_->setStringForKey("refused", "new");
    store_->setStringForKey("other", "new");
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(store_->getStringForKey("refused"), "old");
    EXPECT_EQ(store_->getStringForKey("other"), "new");
}

}  // namespace
}  // namespace journaltest
