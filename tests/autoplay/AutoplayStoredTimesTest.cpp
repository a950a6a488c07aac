// The time stamps an autoplay run leaves in its data folder: its game clock runs far ahead of the
// real one, and every stamp is moved back by that lead when the run ends, also when its ledger
// breaks or a signal stops it, so none is later than the real clock and the gift box, the double-earnings
// offer and the double-earnings period stand as the run left them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "AutoplayFixture.h"
#include "GameUtils.h"
#include "SettingsKeys.h"
#include "UserData.h"
#include "autoplay/AutoplayStoredTimes.h"
#include "engine/base/Clock.h"
#include "engine/base/SettingsStore.h"

namespace {

constexpr int64_t kRealNow = 1'700'000'000;
const char* const kStampKeys[] = {SettingsKeys::GiftBoxLastShownTime, SettingsKeys::DoublePopupLastShownTime,
                                  SettingsKeys::DoubleWinStartTime};

std::string at(int64_t seconds) {
    return GameUtils::getStringFromDouble(static_cast<double>(seconds));
}

TEST(AutoplayStoredTimes, EveryStampMovesBackByTheLeadAndNoneStaysAhead) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        int64_t ahead;
        std::optional<std::string> left;
    };
    const Case cases[] = {
        {"written by the run, ahead", at(kRealNow + 500), 1000, at(kRealNow - 500)},
        {"written at the run's last second", at(kRealNow + 1000), 1000, at(kRealNow)},
        {"from before the run", at(kRealNow - 86400), 1000, at(kRealNow - 87400)},
        {"ahead by more than the run's lead", at(kRealNow + 5000), 1000, at(kRealNow)},
        {"ahead while the clock was not", at(kRealNow + 10), 0, at(kRealNow)},
        {"in the past while the clock was not", at(kRealNow - 10), 0, at(kRealNow - 10)},
        {"the real clock ahead of the game's", at(kRealNow - 10), -300, at(kRealNow - 10)},
        {"never set", "0.000000", 1000, "0.000000"},
        {"unreadable", "soon", 1000, "soon"},
        {"not a finite number", "inf", 1000, "inf"},
        {"absent", std::nullopt, 1000, std::nullopt},
    };
    for (const Case& c : cases) {
        for (const char* key : kStampKeys) {
            SCOPED_TRACE(std::string(c.name) + ", " + key);
            testsupport::TempDir folder;
            auto opened = engine::SettingsStore::open(folder.file("settings.sqlite"));
            ASSERT_TRUE(opened) << opened.error();
            engine::SettingsStore& store = *opened.value();
            if (c.stored) store.setStringForKey(key, *c.stored);
            store.setIntegerForKey(SettingsKeys::DoubleWinTime, 600);
            store.setStringForKey(SettingsKeys::CreditString, at(1234));

            engine::Result<int> moved = autoplay::moveStoredTimesBack(store, c.ahead, kRealNow);
            ASSERT_TRUE(moved) << moved.error();
            EXPECT_EQ(moved.value(), c.stored != c.left ? 1 : 0);
            EXPECT_EQ(store.hasKey(key), c.left.has_value());
            if (c.left) {
                EXPECT_EQ(store.getStringForKey(key), *c.left);
            }
            // Only the stamps move: the period's length and the credits stay.
            EXPECT_EQ(store.getIntegerForKey(SettingsKeys::DoubleWinTime), 600);
            EXPECT_EQ(store.getStringForKey(SettingsKeys::CreditString), at(1234));
        }
    }
}

// --- whole runs ------------------------------------------------------------------------------------

struct Ending {
    const char* name;
    bool breakTheLedger;
    // Without credits at the start: the bot waits three hours for the gift box.
    bool broke;
    int status;
    // The lead the run's clock ends with, as a pattern.
    const char* lead;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

// The stamps, the double earnings left and whether the gift box is due, as the game reads them now.
struct Timings {
    std::map<std::string, double> stamps;
    int doubleTimeLeft = 0;
    bool giftBoxDue = false;
};

Timings timingsNow() {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    Timings timings;
    for (const char* key : kStampKeys) {
        if (store.hasKey(key))
            timings.stamps[key] = GameUtils::getDoubleFromString(store.getStringForKey(key, "0"));
    }
    timings.doubleTimeLeft = UserData::getInstance()->getRemainingDoubleWinTime();
    timings.giftBoxDue = UserData::getInstance()->canShowGiftBox();
    return timings;
}

// The child's last line, matched by the parent.
[[noreturn]] void playAndLook(const std::string& folder, const Ending& ending) {
    // A double-earnings period that outlasts the run, and a gift box due from the start unless the
    // player has just had it and spent it all.
    autoplaytest::presetStore(
        folder, {{SettingsKeys::GiftBoxLastShownTime, at(kRealNow - (ending.broke ? 0 : 86400))},
                 {SettingsKeys::DoubleWinStartTime, at(kRealNow - 100)},
                 {SettingsKeys::DoubleWinTime, "100000"},
                 {SettingsKeys::CreditString, ending.broke ? "0.000000" : "1000.000000"}});
    // The real clock, standing still while the run's clock runs on.
    testsupport::ManualClockGuard real(kRealNow);
    AutoplayDriver driver(autoplaytest::settingsFor(folder, 150, 4242));
    Timings last;
    int64_t lastNow = 0;
    bool meddled = false;
    driver.setFrameHook([&](AutoplayDriver& running) {
        if (ending.breakTheLedger && !meddled && running.settledSpins() >= 20) {
            meddled = true;
            engine::SettingsStore::getInstance().setStringForKey(
                SettingsKeys::CreditString,
                GameUtils::getStringFromDouble(UserData::getInstance()->getMyCredit() + 100));
        }
        lastNow = running.nowSeconds();
        last = timingsNow();
    });
    const int status = driver.run(stdout, stderr);

    const int64_t lead = lastNow - kRealNow;
    const Timings after = timingsNow();
    int ahead = 0;
    bool asLeft = after.stamps.size() == last.stamps.size() && after.giftBoxDue == last.giftBoxDue;
    for (const auto& [key, stamp] : after.stamps) {
        if (stamp > static_cast<double>(kRealNow)) ++ahead;
        auto found = last.stamps.find(key);
        asLeft = asLeft && found != last.stamps.end() && stamp == found->second - static_cast<double>(lead);
    }
    const bool writtenAhead = last.stamps[SettingsKeys::GiftBoxLastShownTime] > static_cast<double>(kRealNow);
    const bool doubleTimeAsLeft = last.doubleTimeLeft > 0 && after.doubleTimeLeft == last.doubleTimeLeft;
    std::fprintf(stderr,
                 "lead %" PRId64
                 " s; stamps ahead %d, as the run left them %s, double time as the run left it "
                 "%s (%d s, now %d s), gift box written ahead %s\n",
                 lead, ahead, asLeft ? "yes" : "no", doubleTimeAsLeft ? "yes" : "no", last.doubleTimeLeft,
                 after.doubleTimeLeft, writtenAhead ? "yes" : "no");
    std::exit(status);
}

class AutoplayStoredTimesDeathTest : public ::testing::TestWithParam<Ending> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    testsupport::TempDir data_;
};

TEST_P(AutoplayStoredTimesDeathTest, NoStampIsLeftAheadOfTheRealClock) {
    EXPECT_EXIT(
        playAndLook(data_.path(), GetParam()), ::testing::ExitedWithCode(GetParam().status),
        std::string("lead ") + GetParam().lead +
            " s; stamps ahead 0, as the run left them yes, double time as the run left it yes .*, gift "
            "box written ahead yes");
}

INSTANTIATE_TEST_SUITE_P(
    HoweverTheRunEnds, AutoplayStoredTimesDeathTest,
    ::testing::Values(Ending{"Done", false, false, 0, "[1-9][0-9]+"},
                      Ending{"LedgerBroke", true, false, 1, "[1-9][0-9]+"},
                      Ending{"AfterWaitingForTheGiftBox", false, true, 0, "[1-9][0-9]{4,}"}),
    [](const ::testing::TestParamInfo<Ending>& instance) { return std::string(instance.param.name); });

// The real program, stopped by a signal a person or the system sends: it ends the run as when done.
TEST(AutoplayStoredTimes, ARunStoppedBySignalPrintsItsSummaryAndPutsTheStampsBack) {
    const std::string program = std::string(VANTORELLE_BIN_DIR) + "/vantorelle";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        testsupport::TempDir data;
        const std::string summaryFile = data.file("summary.txt");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::unsetenv("DISPLAY");
            const std::string folder = data.file("player");
            std::freopen(summaryFile.c_str(), "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            ::execl(program.c_str(), program.c_str(), "--autoplay", "1000000", "--seed", "12", "--data-dir",
                    folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Far enough that the game clock is well ahead and the gift box was shown.
        double settled = 0;
        for (int poll = 0; poll < 6000 && settled < 60; ++poll) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // A second process opening the live store, as tools do, must not cost the run a write.
            if (auto store = engine::SettingsStore::open(data.file("player/settings.sqlite")))
                settled = store.value()->getDoubleForKey(SettingsKeys::SpinsSettled, 0);
        }
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_GE(settled, 60) << "the run never got that far";
        EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        }
        const auto summary = autoplaytest::summaryOf(testsupport::readFile(summaryFile));
        EXPECT_EQ(summary.count("result") ? summary.at("result") : "", "stopped");
        EXPECT_GE(autoplaytest::number(summary, "spins"), 60);

        const double realNow = static_cast<double>(engine::SystemWallClock().nowMicroseconds() / 1'000'000);
        auto store = engine::SettingsStore::open(data.file("player/settings.sqlite"));
        ASSERT_TRUE(store) << store.error();
        EXPECT_TRUE(store.value()->hasKey(SettingsKeys::GiftBoxLastShownTime));
        for (const char* key : kStampKeys) {
            const double stamp = GameUtils::getDoubleFromString(store.value()->getStringForKey(key, "0"));
            EXPECT_LE(stamp, realNow) << key << " left " << stamp - realNow << " s ahead";
        }
        EXPECT_EQ(autoplaytest::runGame("--recall --data-dir " + testsupport::shellQuote(data.file("player")))
                      .exitCode,
                  0);
    }
}

}  // namespace
