// A played data folder found broken in each way a player's folder can be: what the shared store
// reports and holds afterwards, how the autoplay ends on it and that the recall only reads it.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "AutoplayFixture.h"
#include "DataFolder.h"
#include "SettingsKeys.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"
#include "support/FolderFingerprint.h"
#include "support/StoreAttacks.h"

namespace {

using autoplaytest::GameRun;
using autoplaytest::lineCount;
using autoplaytest::runGame;
using engine::SettingsStore;
using State = SettingsStore::Health::State;
using testsupport::folderFingerprint;
using testsupport::shellQuote;

// The shared store belongs to the whole process. On leaving a scope this sends it back to memory,
// so that neither the next round nor another test goes on with a store in a scratch folder that is
// gone.
struct SharedStoreGuard {
    ~SharedStoreGuard() {
        SettingsStore::setDataDirectory("");
        EXPECT_TRUE(SettingsStore::reopenShared(":memory:").ok());
    }
};

TEST(StoreAttack, TheStoreSaysWhatBecameOfThePlayedGameAndKeepsWhatCanBeRead) {
    for (const testsupport::StoreAttack& attack : testsupport::storeAttacks()) {
        SCOPED_TRACE(attack.what);
        if (attack.needsPermissions && ::geteuid() == 0) continue;  // the superuser reads everything
        testsupport::TempDir scratch;
        const std::string data = scratch.file("data");
        testsupport::writePlayedStore(data);
        attack.make(data);
        if (HasFatalFailure()) return;
        // Read after the damage was done, because the file set aside later must equal the damaged
        // store and not the healthy one.
        const std::string damagedBytes = testsupport::readFile(data + "/settings.sqlite");
        const std::string before = folderFingerprint(scratch.path());
        // Declared after `scratch` and so destroyed before it: the shared store lets go of the
        // folder while the folder still exists.
        SharedStoreGuard restore;
        // Has to come before getInstance below, whose store is expected to lie in this folder.
        SettingsStore::setDataDirectory(data);
        SettingsStore* store = nullptr;
        {
            engine::LogCapture quiet;
            store = &SettingsStore::getInstance();
        }
        const SettingsStore::Health health = SettingsStore::sharedHealth();
        // The health was copied above, so undoing the change cannot alter what is compared. It is
        // done before the first assertion, which could otherwise leave the test with the folder
        // still changed.
        if (attack.undo) attack.undo(data);
        EXPECT_EQ(health.state, attack.state);
        EXPECT_FALSE(health.reason.empty());
        if (attack.playedBack) {
            // The credit is kept as text with six decimals, and it agrees with the meters checked
            // below: 1000 at the opening, less 5120 bet, plus 53664 paid, gives 49544.
            EXPECT_EQ(store->getStringForKey(SettingsKeys::CreditString), "49544.000000");
            EXPECT_EQ(store->getDoubleForKey(SettingsKeys::TotalSpins), testsupport::kPlayedSpins);
            EXPECT_EQ(store->getDoubleForKey(SettingsKeys::MeterOpening), 1000);
            EXPECT_EQ(store->getDoubleForKey(SettingsKeys::MeterBets), 5120);
            EXPECT_EQ(store->getDoubleForKey(SettingsKeys::MeterPays), 53664);
            // Must exceed the five keys compared above, so that more than the bare meters was
            // brought over.
            EXPECT_GT(health.recovered, 5);
        } else {
            EXPECT_EQ(health.recovered, 0);
            EXPECT_FALSE(store->hasKey(SettingsKeys::CreditString));
        }
        if (attack.state == State::InMemory) {
            EXPECT_EQ(store->path(), ":memory:");
            // Where there is an undo it has already run and may itself have changed the folder, so
            // the comparison with `before` holds only for the other cases.
            if (!attack.undo) {
                EXPECT_EQ(folderFingerprint(scratch.path()), before);
            }
        } else {
            // The damaged file is kept as it was, and a durable store took its place.
            ASSERT_FALSE(health.keptAs.empty());
            EXPECT_EQ(testsupport::readFile(health.keptAs), damagedBytes);
            EXPECT_EQ(store->path(), data + "/settings.sqlite");
            store->setStringForKey("written", "after");
            // Reads the file through a second store. The value can only be seen there if the new
            // store writes to disk and does not just answer from memory.
            auto reopened = SettingsStore::openCopy(data + "/settings.sqlite");
            ASSERT_TRUE(reopened) << reopened.error();
            EXPECT_EQ(reopened.value()->getStringForKey("written"), "after");
        }
    }
}

TEST(StoreAttack, TheAutoplayRefusesAStoreThatIsNotKeptAndTheRecallOnlyReads) {
    for (const testsupport::StoreAttack& attack : testsupport::storeAttacks()) {
        SCOPED_TRACE(attack.what);
        if (attack.needsPermissions && ::geteuid() == 0) continue;
        // Each way of starting gets a freshly built and freshly damaged folder, since an autoplay
        // may move or replace the store that a recall has to find untouched.
        for (bool recall : {true, false}) {
            SCOPED_TRACE(recall ? "recall" : "autoplay");
            testsupport::TempDir scratch;
            const std::string data = scratch.file("data");
            testsupport::writePlayedStore(data);
            attack.make(data);
            if (HasFatalFailure()) return;
            const std::string before = folderFingerprint(scratch.path());
            const GameRun run = runGame((recall ? "--recall" : "--autoplay 3 --seed 2") +
                                        std::string(" --data-dir ") + shellQuote(data));
            // Taken before the undo below, so that the comparison shows only what the program did.
            const std::string after = folderFingerprint(scratch.path());
            if (attack.undo) attack.undo(data);
            if (recall) {
                // A store it cannot read whole is told, never repaired; a read-only folder reads fine.
                const bool readable = attack.state == State::InMemory && attack.playedBack;
                EXPECT_EQ(run.exitCode, readable ? 0 : 1) << run.out << run.err;
                EXPECT_EQ(after, before);
                if (!readable) {
                    EXPECT_EQ(lineCount(run.err), 1u) << run.err;
                    EXPECT_EQ(run.err.find("Meters balance"), std::string::npos);
                }
            } else if (attack.state == State::InMemory) {
                // With a store in memory only, the autoplay ends with its own status instead of
                // playing spins that would be lost, and says so in one line.
                EXPECT_EQ(run.exitCode, kStoreNotDurable) << run.err;
                EXPECT_EQ(lineCount(run.err), 1u) << run.err;
                EXPECT_NE(run.err.find("nothing played would be kept"), std::string::npos) << run.err;
                // Nothing but the game's own lock file, at most, is new.
                for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path()))
                    EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos);
            } else {
                // Recovered into a durable store: it plays, from what was read back.
                EXPECT_EQ(run.exitCode, 0) << run.err;
            }
        }
    }
}

}  // namespace
