// One game to a data folder, as the program is started by a player or a script: a second game on a
// held folder is refused at once with status 4, a killed game leaves nothing that blocks the next,
// the store's files are only used as plain files, and a folder name is never read as a URI.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "AutoplayFixture.h"
#include "DataFolder.h"
#include "engine/base/FolderLock.h"
#include "engine/base/SettingsStore.h"
#include "support/FolderFingerprint.h"

namespace {

using autoplaytest::BackgroundGame;
using autoplaytest::GameRun;
using autoplaytest::lineCount;
using autoplaytest::runGame;
using engine::FolderLock;
using testsupport::folderFingerprint;
using testsupport::shellQuote;

// Gives the names directly inside the folder, without descending. A set makes the comparison
// independent of the order in which the system lists entries, so a test can state the whole
// content of a folder in one line.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

// The value of one "  name   value" line of a recall.
std::string meterOf(const std::string& recall, const std::string& name) {
    // The match needs a line break and two spaces before the name, so the first line of the output
    // is never taken. The space after the name keeps a short name from matching a longer word that
    // begins with it.
    const std::size_t at = recall.find("\n  " + name + " ");
    // An absent meter gives an empty string, which fails a comparison with an expected number
    // instead of throwing.
    if (at == std::string::npos) return {};
    // The match starts on a line break, so the search for the end starts one further on; from `at`
    // itself it would find that same break again.
    const std::size_t end = recall.find('\n', at + 1);
    // On a last line without a break `end` is npos. The count is then far too large, and substr
    // cuts it to what is left of the text.
    const std::string line = recall.substr(at + 1, end - at - 1);
    // From "  spins settled   3" the last space is the one before the 3, so "3" is returned. A
    // value with a space in it would come back as its last word only.
    return line.substr(line.find_last_of(' ') + 1);
}

// Printed by an autoplay run once it holds its folder.
constexpr const char* kPlaying = "), data folder ";

TEST(DataFolder, AGameOnAFolderAnotherGameHoldsIsRefusedAtOnceWithStatus4) {
    testsupport::TempDir scratch;
    const std::string data = scratch.file("data");
    // The test process takes the lock itself, so the folder is certainly held before the first
    // game starts, with no second program to wait for.
    FolderLock holder = FolderLock::take(data);
    ASSERT_TRUE(holder.held()) << holder.error();
    const std::string shot = scratch.file("shot.png");
    const struct {
        const char* what;
        std::string arguments;
        int status;
    } starts[] = {
        {"an autoplay", "--autoplay 5 --seed 1", 4},
        {"a game offscreen", "--screenshot " + shellQuote(shot) + " --after 0", 4},
        // Reading takes no lock.
        {"a recall", "--recall", 0},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        const GameRun run = runGame(start.arguments + " --data-dir " + shellQuote(data));
        EXPECT_EQ(run.exitCode, start.status) << run.err;
        // For the recall only the status counts here; the checks below describe a refusal.
        if (start.status != 4) continue;
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        // rfind with position 0 can match only at the very start, so this asks that the line
        // begins with the program's name and the folder.
        EXPECT_EQ(run.err.rfind("vantorelle: " + data + ": another game is playing in this data folder", 0),
                  0u)
            << run.err;
        // Refused before the store was opened or anything was played.
        EXPECT_EQ(namesIn(data), std::set<std::string>{FolderLock::kFileName});
        // The picture's path lies beside the data folder, not in it, so the check of the folder's
        // names would not notice one.
        EXPECT_FALSE(std::filesystem::exists(shot));
    }
    // The lock is let go while this process lives on, and the same start that was refused in the
    // loop must now play to its end.
    holder.release();
    const GameRun after = runGame("--autoplay 5 --seed 1 --data-dir " + shellQuote(data));
    EXPECT_EQ(after.exitCode, 0) << after.err;
}

TEST(DataFolder, OfTwoGamesStartedTogetherOnANewFolderOneIsRefusedAndAKilledOneBlocksNothing) {
    testsupport::TempDir scratch;
    const std::string data = scratch.file("data");
    // Long runs, so that neither ends by itself while the other starts.
    BackgroundGame first({"--autoplay", "1000000", "--seed", "1", "--data-dir", data});
    BackgroundGame second({"--autoplay", "1000000", "--seed", "2", "--data-dir", data});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Which game gets the lock is left open, so the loop waits for either to end. The limit of 60
    // seconds turns a missing refusal into a failed test instead of a hang.
    while (!first.ended() && !second.ended() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If neither game has ended, this picks the second one, and the assertion on `refused` below
    // then reports that nobody was refused.
    BackgroundGame& refused = first.ended() ? first : second;
    BackgroundGame& playing = first.ended() ? second : first;
    ASSERT_TRUE(refused.ended()) << "neither start was refused";
    EXPECT_EQ(refused.exitCode(), 4) << refused.err();
    EXPECT_EQ(lineCount(refused.err()), 1u) << refused.err();
    EXPECT_NE(refused.err().find(data + ": another game is playing in this data folder"), std::string::npos)
        << refused.err();
    // The loser may be gone before the winner has printed anything, so its line is waited for and
    // not just looked up. Only after it is the winner known to hold the folder.
    ASSERT_TRUE(playing.waitForErr(kPlaying)) << playing.err();
    EXPECT_FALSE(playing.ended()) << playing.err();
    // That is SQLite's message for two users of one database. The loser has to stop at the
    // folder's lock, before it can disturb the winner at the store.
    EXPECT_EQ(playing.err().find("database is locked"), std::string::npos) << playing.err();

    // The kernel lets a killed game's lock go with the process.
    playing.kill();
    FolderLock next = FolderLock::take(data);
    EXPECT_TRUE(next.held()) << next.error();
    // Needed before the next start: while this process holds the lock, that game would end with
    // status 4.
    next.release();
    const GameRun after = runGame("--autoplay 5 --seed 3 --data-dir " + shellQuote(data));
    EXPECT_EQ(after.exitCode, 0) << after.err;
    const GameRun recall = runGame("--recall --data-dir " + shellQuote(data));
    EXPECT_EQ(recall.exitCode, 0) << recall.out << recall.err;
    // The meters must add up over both games on this folder, the killed one and the five spins
    // played after it.
    EXPECT_NE(recall.out.find("Meters balance: yes"), std::string::npos) << recall.out;
}

TEST(DataFolder, StoreJournalIndexOrLockFilesThatAreLinksStopTheGameAndWhatTheyPointAtIsLeftAlone) {
    const struct {
        const char* link;
        // When false the link dangles, and a game that followed it would create a new file in the
        // outside folder.
        bool targetExists;
        // The journal and index cases need a real store beside the link, so that it is the link
        // alone that stops the game.
        bool storeFirst;
    } cases[] = {
        {"settings.sqlite", true, false},       // at another player's store
        {"settings.sqlite", false, false},      // at a name where a store would be made
        {"settings.sqlite-wal", false, true},   // the journal
        {"settings.sqlite-shm", true, true},    // the index
        {FolderLock::kFileName, true, false},   // the lock file
        {FolderLock::kFileName, false, false},  // the lock file, at nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.link << (c.targetExists ? " to a file" : " to nothing"));
        testsupport::TempDir scratch;
        const std::string data = scratch.file("data");
        const std::string outside = scratch.file("outside");
        // Made for the dangling links too, so that the fingerprint has a folder to read and shows
        // a file created through the link.
        ASSERT_TRUE(std::filesystem::create_directories(outside));
        ASSERT_TRUE(std::filesystem::create_directories(data));
        if (c.storeFirst) {
            // The store closes at the end of this block, before the link is made. A journal or
            // index file still lying there would make symlink fail, as it does not replace an
            // existing name.
            auto store = engine::SettingsStore::open(data + "/settings.sqlite");
            ASSERT_TRUE(store) << store.error();
            store.value()->setStringForKey("note", "ours");
        }
        const std::string target = outside + "/target";
        if (c.targetExists) {
            auto store = engine::SettingsStore::open(target);
            ASSERT_TRUE(store) << store.error();
            store.value()->setStringForKey("note", "someone else's");
        }
        const std::string link = data + "/" + c.link;
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        // Taken after the last step of the setup, so that a difference found later can only come
        // from the game.
        const std::string outsideBefore = folderFingerprint(outside);

        const GameRun run = runGame("--autoplay 3 --seed 1 --data-dir " + shellQuote(data));
        // Nothing played there would be kept.
        EXPECT_EQ(run.exitCode, kStoreNotDurable) << run.err;
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(link), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("is a symbolic link"), std::string::npos) << run.err;
        EXPECT_EQ(folderFingerprint(outside), outsideBefore);
        struct stat info {};
        // lstat looks at the link itself. stat would follow it, and would fail for the cases where
        // it points at nothing.
        ASSERT_EQ(::lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was moved";
    }
}

TEST(DataFolder, AFolderNameThatLooksLikeAUriIsAFolderOfThatName) {
    // In a URI "#" starts a fragment, "?" starts parameters, and "%41" stands for "A". SQLite can
    // read file names of this form, and "mode=memory" would then keep nothing on disk.
    const char* names[] = {"file:y#z", "file:y?mode=memory", "file:y%41", "file:/tmp/elsewhere"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        testsupport::TempDir cwd;
        // The names are relative, so each run first changes into an empty folder of its own, where
        // whatever is created can be listed in full.
        const std::string inFolder = "cd " + shellQuote(cwd.path()) + " && ";
        const std::string folder = " --data-dir " + shellQuote(name);
        const GameRun run = testsupport::runCommand(
            inFolder + "env -u DISPLAY -u WAYLAND_DISPLAY " + "SDL_AUDIODRIVER=dummy " +
            shellQuote(std::string(VANTORELLE_BIN_DIR) + "/vantorelle") + " --autoplay 3 --seed 4" + folder);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(std::filesystem::is_regular_file(cwd.file(name) + "/settings.sqlite"));
        // The first three names have no slash and stay whole. "file:/tmp/elsewhere" is cut at
        // index 5 to "file:", because as a plain path it is a folder "file:" with "tmp/elsewhere"
        // inside.
        const std::string top = std::string(name).substr(0, std::string(name).find('/'));
        // A name cut at "#" or "?", or decoded to "file:yA", would show here as a different entry.
        EXPECT_EQ(namesIn(cwd.path()), std::set<std::string>{top});

        const GameRun recall = testsupport::runCommand(
            inFolder + shellQuote(std::string(VANTORELLE_BIN_DIR) + "/vantorelle") + " --recall" + folder);
        EXPECT_EQ(recall.exitCode, 0) << recall.err;
        // The status alone would not prove that the same folder was found, since a recall of a
        // missing folder also ends with 0. The three spins just played do.
        EXPECT_EQ(meterOf(recall.out, "spins settled"), "3") << recall.out;
    }
}

}  // namespace
