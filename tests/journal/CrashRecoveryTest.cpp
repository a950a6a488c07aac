// A process killed while a spin is in flight: its bet is taken, its record is in the store, and the
// next start pays it exactly once with the pay of the line the screen would have shown.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "GameApplication.h"
#include "JournalFixture.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"
#include "support/ChildTest.h"

// POSIX gives each process this list of NAME=value strings, ended by a null pointer; runChild
// walks it to build the child's environment.
extern char** environ;

namespace journaltest {
namespace {

constexpr char kChildStore[] = "VANTORELLE_JOURNAL_CHILD_STORE";
constexpr char kChildStage[] = "VANTORELLE_JOURNAL_CHILD_STAGE";

// One moment at which the player's process dies. Only the name crosses to the child, which looks
// up the same row, so both processes agree on what was drawn and what must be paid.
struct Stage {
    const char* name;
    bool win;
    std::vector<int> drawn;
    int frames;  // frames run after the press; -1: until the nudge phase
    const char* shown;
    int pay;  // at bet 10
};

// Pays follow the fixture machine at bet 10: 4_4_4 gives 5 x 10 = 50, and a drawn 2_3_2 nudges to
// 2_2_2 for 8 x 10 = 80.
const Stage kStages[] = {
    {"bet just taken", true, {4, 4, 4}, 0, "4_4_4", 50},
    {"win still turning", true, {4, 4, 4}, 30, "4_4_4", 50},
    {"nudged win still turning", true, {2, 3, 2}, 30, "2_2_2", 80},
    {"nudged win nudging", true, {2, 3, 2}, -1, "2_2_2", 80},
    {"loss still turning", false, {13, 5, 13}, 30, "13_5_13", 0},
};

const Stage* stageNamed(const std::string& name) {
    for (const Stage& stage : kStages) {
        if (name == stage.name) return &stage;
    }
    return nullptr;
}

// Runs this program again as the player's process, limited to JournalChild.Run; returns its wait status.
int runChild(const testsupport::TempDir& folder, const std::string& store, const std::string& stage) {
    std::vector<std::string> variables{std::string(kChildStore) + "=" + store,
                                       std::string(kChildStage) + "=" + stage};
    // These pointers borrow the buffers of the strings in variables, which must neither grow nor
    // go away before execve.
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    for (char** entry = environ; *entry; ++entry) {
        // The prefix is 25 characters long. Inherited variables with it are dropped, so a child
        // sees just the two values set above.
        if (std::strncmp(*entry, "VANTORELLE_JOURNAL_CHILD_", 25) != 0) environment.push_back(*entry);
    }
    environment.push_back(nullptr);
    std::string filter = "--gtest_filter=JournalChild.Run";
    std::string program = "journal-tests";
    char* arguments[] = {program.data(), filter.data(), nullptr};
    const std::string output = folder.file("child.log");
    // Strings and arrays are built before the fork, so the child makes nothing but plain system
    // calls until execve. If execve fails, exit code 127 is a normal exit, which the caller's
    // signal check rejects.
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execve("/proc/self/exe", arguments, environment.data());
        ::_exit(127);
    }
    // Stays -1 when fork fails, which the caller does not take for a kill.
    int status = -1;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return status;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CrashRecoveryTest : public JournalScreenTest {
protected:
    bool launch() { return GameApplication::initialise().applicationDidFinishLaunching(); }
};

TEST_F(CrashRecoveryTest, ASpinInFlightWhenTheProcessDiesIsPaidOnceAtTheNextStart) {
    for (const Stage& stage : kStages) {
        SCOPED_TRACE(stage.name);
        testsupport::TempDir folder;
        const std::string path = folder.file("settings.sqlite");
        const int status = runChild(folder, path, stage.name);
        // A failed assertion in the child makes it exit normally instead of dying by SIGKILL, so
        // it surfaces here together with the child's captured output.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status << "\n"
                                                                        << readFile(folder.file("child.log"));

        // The next process opens the same store.
        ASSERT_TRUE(engine::SettingsStore::reopenShared(path).ok());
        std::optional<SpinRecord> left = journal().spinInFlight();
        ASSERT_TRUE(left);
        // For the nudged stages this is the line after the nudge, 2_2_2, and not the drawn 2_3_2.
        EXPECT_EQ(left->shownResult, stage.shown);
        EXPECT_EQ(left->pay, stage.pay);
        EXPECT_EQ(UserData::getInstance()->getMyCredit(), 990) << "the bet was taken";
        // The spin count moves when a spin is settled, so a taken bet alone leaves it at 0.
        EXPECT_EQ(totalSpins(), 0);
        EXPECT_TRUE(journal().metersBalance());

        {
            engine::LogCapture capture;
            ASSERT_TRUE(launch());
            EXPECT_TRUE(capture.contains("was left in flight")) << "said in one line";
        }
        EXPECT_FALSE(journal().spinInFlight());
        // A win of 50 gives 990 + 50 = 1040 and the loss stays at 990. One spin reaches no level,
        // so no level credits mix in.
        EXPECT_EQ(UserData::getInstance()->getMyCredit(), 990 + stage.pay);
        EXPECT_EQ(totalSpins(), 1);
        ASSERT_EQ(journal().recall().size(), 1u);
        EXPECT_EQ(journal().recall()[0].reason, SettleReason::NextStart);
        EXPECT_EQ(journal().recall()[0].pay, stage.pay);
        CreditMeters m = journal().meters();
        EXPECT_TRUE(m.balances()) << describe(m);
        EXPECT_EQ(m.spinsStarted, 1);
        EXPECT_EQ(m.spinsSettled, 1);

        // A second start finds nothing to pay.
        {
            engine::LogCapture capture;
            ASSERT_TRUE(launch());
            EXPECT_FALSE(capture.contains("left in flight"));
        }
        EXPECT_EQ(UserData::getInstance()->getMyCredit(), 990 + stage.pay);
        EXPECT_EQ(totalSpins(), 1);
        EXPECT_EQ(journal().meters().spinsSettled, 1);
        driver_.step(2);
    }
}

// The player's process of the test above, there only in the process it starts.
class JournalChild : public JournalScreenTest {
public:
    void TestBody() override;
};

// The constant exists for its initialiser, which registers the test during static initialisation,
// before the test runner starts.
[[maybe_unused]] const bool kChildRegistered =
    testsupport::registerChildTest<JournalChild>(kChildStore, "JournalChild");

void JournalChild::TestBody() {
    const char* store = std::getenv(kChildStore);
    const char* name = std::getenv(kChildStage);
    ASSERT_NE(name, nullptr) << kChildStage << " is not set";
    const Stage* stage = stageNamed(name);
    ASSERT_NE(stage, nullptr) << name;
    ASSERT_TRUE(engine::SettingsStore::reopenShared(store).ok());
    UserData::getInstance()->updateGiftBoxLastShownTime();
    CustomSlotsUI* screen = openFixture(journalMachine());
    ASSERT_NE(screen, nullptr);
    // The draws must be queued before the press, because the press selects the outcome.
    scriptSpin(stage->win, stage->drawn);
    screen->spinSelector(nullptr);
    ASSERT_TRUE(screen->isSpinRunning());
    // The isBusy check ends the loop when a spin finishes without nudging, so the assertion below
    // fails instead of the child running forever.
    if (stage->frames < 0) {
        while (!screen->isNudging() && screen->isBusy()) driver_.step();
        ASSERT_TRUE(screen->isNudging());
    } else {
        driver_.step(stage->frames);
        ASSERT_TRUE(screen->isSpinRunning());
    }
    // Dies here: no exit of the screen, no destructor, nothing flushed after this point.
    ::raise(SIGKILL);
}

}  // namespace
}  // namespace journaltest
