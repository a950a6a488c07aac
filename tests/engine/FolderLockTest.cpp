// The lock that keeps one game to a data folder: one holder at a time, gone with a killed holder,
// not passed to programs the holder starts, and only ever taken on a plain lock file.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "engine/base/FolderLock.h"
#include "support/FolderFingerprint.h"

// posix_spawnp needs an environment for the new program, and POSIX leaves the declaration of this
// variable to the program that uses it.
extern char** environ;

namespace {

using engine::FolderLock;
using testsupport::TempDir;
using Outcome = engine::FolderLock::Outcome;

class FolderLockTest : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(FolderLockTest, OneHolderAtATimeAndTheFolderIsMadeForIt) {
    // Neither "player" nor "data" exists yet, so taking the lock has to create both levels.
    const std::string folder = dir_.file("player/data");
    FolderLock first = FolderLock::take(folder);
    ASSERT_TRUE(first.held()) << first.error();
    EXPECT_TRUE(first.error().empty());
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask leaves the permission bits: 0700 opens the folder to its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // lstat does not follow links, so a symbolic link to a regular file would fail the check
    // below.
    ASSERT_EQ(::lstat((folder + "/" + FolderLock::kFileName).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);

    // Another descriptor, as another process would have: refused, naming the folder.
    FolderLock second = FolderLock::take(folder);
    EXPECT_EQ(second.outcome(), Outcome::InUse);
    // rfind with start position 0 can match at the very beginning and nowhere else, so this is a
    // "starts with" test.
    EXPECT_EQ(second.error().rfind(folder + ": ", 0), 0u) << second.error();
    EXPECT_NE(second.error().find("another game"), std::string::npos) << second.error();

    // Ownership goes along with the move: moved.release() frees the folder although first is still
    // in scope.
    FolderLock moved = std::move(first);
    EXPECT_EQ(FolderLock::take(folder).outcome(), Outcome::InUse) << "a moved lock is still held";
    moved.release();
    EXPECT_FALSE(moved.held());
    FolderLock third = FolderLock::take(folder);
    EXPECT_TRUE(third.held()) << third.error();
}

TEST_F(FolderLockTest, ALockFileThatIsNotAPlainFileIsRefusedAndLeftAsItIs) {
    const std::string outside = dir_.file("outside");
    ASSERT_TRUE(enginetest::writeFile(outside + "/notes", "someone's notes"));
    const struct {
        const char* what;
        const char* reason;
        // A plain function pointer, so the lambdas below can capture nothing and are handed the
        // paths as arguments.
        void (*make)(const std::string& lock, const std::string& outside);
    } cases[] = {
        {"a link to a file", "symbolic link",
         [](const std::string& lock, const std::string& out) {
             ASSERT_EQ(::symlink((out + "/notes").c_str(), lock.c_str()), 0);
         }},
        {"a link to nothing", "symbolic link",
         [](const std::string& lock, const std::string& out) {
             // The target does not exist. Opening the lock file through this link in a mode that
             // creates files would make it, and the fingerprint of the outside folder would
             // change.
             ASSERT_EQ(::symlink((out + "/made-through-the-link").c_str(), lock.c_str()), 0);
         }},
        {"a folder", "is a folder",
         [](const std::string& lock, const std::string&) { ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0); }},
        {"a pipe", "not a plain file",
         [](const std::string& lock, const std::string&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own folder, data0 to data3, so what one case plants cannot affect the
        // next.
        const std::string folder = dir_.file("data" + std::to_string(round++));
        // Made by hand, because the odd lock file must be in place before take() is called.
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string lock = folder + "/" + FolderLock::kFileName;
        c.make(lock, outside);
        // Both fingerprints are taken after the planting and before the attempt, so a difference
        // can come from take() alone.
        const std::string outsideBefore = testsupport::folderFingerprint(outside);
        const std::string folderBefore = testsupport::folderFingerprint(folder);

        FolderLock taken = FolderLock::take(folder);
        EXPECT_EQ(taken.outcome(), Outcome::Failed);
        // A Failed outcome names the lock file itself, where InUse names the folder.
        EXPECT_EQ(taken.error().rfind(lock + ": ", 0), 0u) << taken.error();
        EXPECT_NE(taken.error().find(c.reason), std::string::npos) << taken.error();
        EXPECT_EQ(testsupport::folderFingerprint(outside), outsideBefore);
        EXPECT_EQ(testsupport::folderFingerprint(folder), folderBefore);
    }
}

TEST_F(FolderLockTest, AKilledHolderLeavesNoLockBehind) {
    const std::string folder = dir_.file("data");
    // The child sends one byte once its attempt is over, and the parent's read blocks until then,
    // so no timed wait is needed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Taken after the fork, so the parent has no copy of the descriptor that could keep the
        // lock alive.
        FolderLock lock = FolderLock::take(folder);
        const char held = lock.held() ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        // Keeps the child holding the lock and stops it from running on into the rest of the test
        // program.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(held, 'y');
    EXPECT_EQ(FolderLock::take(folder).outcome(), Outcome::InUse);

    // SIGKILL cannot be caught, so no destructor runs in the child and the release is left to the
    // system.
    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    int status = 0;
    // kill() merely sends the signal. Waiting makes sure the child has ended before the lock is
    // tried again.
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFSIGNALED(status));
    FolderLock after = FolderLock::take(folder);
    EXPECT_TRUE(after.held()) << after.error();
}

TEST_F(FolderLockTest, AProgramTheHolderStartsDoesNotKeepTheLock) {
    const std::string folder = dir_.file("data");
    FolderLock lock = FolderLock::take(folder);
    ASSERT_TRUE(lock.held()) << lock.error();
    // As the game starts the system browser, which may outlive it.
    pid_t program = 0;
    char sleep[] = "sleep";
    char seconds[] = "60";
    char* arguments[] = {sleep, seconds, nullptr};
    // Started while the lock is held, so a descriptor not marked close-on-exec would be inherited.
    // The 60 seconds keep the program running through the checks below.
    ASSERT_EQ(::posix_spawnp(&program, "sleep", nullptr, nullptr, arguments, environ), 0);
    lock.release();
    FolderLock next = FolderLock::take(folder);
    // The program is still running here, so a lock it had inherited would make this attempt fail.
    EXPECT_TRUE(next.held()) << next.error();
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
}

}  // namespace
