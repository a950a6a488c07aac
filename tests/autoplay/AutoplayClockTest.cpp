// Runs of the driver whose game clock starts at a time of the test's: late in January 2038, when
// whole seconds since 1970 no longer fit 32 bits, and far beyond. The player comes back to a store
// an earlier session left: a gift box offered a day before and a double-earnings period begun 100 s
// before. Periods come and end within a run, and the bot's tally of doubled pays checks each spin
// against the periods it saw granted. Each run is in a child process, as each starts the game afresh.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <ostream>

#include "AutoplayFixture.h"
#include "GameUtils.h"
#include "SettingsKeys.h"
#include "UserData.h"
#include "engine/base/Clock.h"

namespace {

constexpr int64_t kLast32BitSecond = 2'147'483'647;  // 2038-01-19 03:14:07 UTC
constexpr int64_t kSpins = 300;
constexpr uint64_t kSeed = 8;  // the reported run; a double-earnings period ends within these spins

struct Start {
    const char* name;
    int64_t seconds;
};

void PrintTo(const Start& start, std::ostream* out) {
    *out << start.name << " (" << start.seconds << ")";
}

std::string storedTime(int64_t seconds) {
    return GameUtils::getStringFromDouble(static_cast<double>(seconds));
}

// The child's last line, matched by the parent: how many double-earnings periods the game ended,
// the gift boxes opened, and whether the clock ended past the 32-bit range.
[[noreturn]] void playFrom(const std::string& folder, int64_t seconds) {
    autoplaytest::presetStore(folder, {{SettingsKeys::GiftBoxLastShownTime, storedTime(seconds - 86400)},
                                       {SettingsKeys::DoubleWinStartTime, storedTime(seconds - 100)},
                                       {SettingsKeys::DoubleWinTime, "600"}});
    testsupport::ManualClockGuard clock(seconds);
    AutoplayDriver driver(autoplaytest::settingsFor(folder, kSpins, kSeed));
    int64_t last = 0;
    int periodsEnded = 0;
    bool doubled = false;
    driver.setFrameHook([&](AutoplayDriver& running) {
        last = running.nowSeconds();
        if (running.frame() % 60 != 0) return;  // once a game second is enough
        const bool now = UserData::getInstance()->getRemainingDoubleWinTime() > 0;
        if (doubled && !now) ++periodsEnded;
        doubled = now;
    });
    const int status = driver.run(stdout, stderr);
    std::fprintf(stderr, "periods ended %d, gift boxes %" PRId64 ", past 32 bits %s\n", periodsEnded,
                 driver.report().giftBoxes, last > kLast32BitSecond ? "yes" : "no");
    std::exit(status);
}

class AutoplayClockDeathTest : public ::testing::TestWithParam<Start> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    testsupport::TempDir data_;
};

TEST_P(AutoplayClockDeathTest, DoubleEarningsEndAndTheLedgerHolds) {
    EXPECT_EXIT(playFrom(data_.path(), GetParam().seconds), ::testing::ExitedWithCode(0),
                "periods ended [1-9][0-9]*, gift boxes [1-9][0-9]*, past 32 bits yes");
}

INSTANTIATE_TEST_SUITE_P(
    PastJanuary2038, AutoplayClockDeathTest,
    ::testing::Values(Start{"FourMinutesBeforeTheLast32BitSecond", kLast32BitSecond - 240},
                      Start{"At2038_01_19_03_14_08", kLast32BitSecond + 1},
                      Start{"AYearLater", kLast32BitSecond + 1 + 365 * 86400},
                      Start{"In2100", 4'102'444'800}),
    [](const ::testing::TestParamInfo<Start>& instance) { return std::string(instance.param.name); });

}  // namespace
