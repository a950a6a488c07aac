// The player's timers over the whole range of clock readings: today, around the last second that
// fits 32 bits (2038-01-19 03:14:07 UTC), a year later and 2100. Stored times keep their "%f" text
// of whole seconds.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AdsManager.h"
#include "DoubleEarningHandler.h"
#include "GameUtils.h"
#include "RulesFixture.h"
#include "SettingsKeys.h"
#include "UserData.h"
#include "engine/base/Clock.h"
#include "engine/base/SettingsStore.h"

namespace {

using testsupport::ManualClockGuard;

constexpr int64_t kLast32BitSecond = 2'147'483'647;
constexpr int64_t kDay = 86'400;
constexpr int64_t kYear = 365 * kDay;

struct Reading {
    const char* name;
    int64_t at;
};

// "Now" is the system's reading when the test runs; the rest are fixed.
const Reading kReadings[] = {
    {"now", engine::SystemWallClock().nowMicroseconds() / 1'000'000},
    {"2014", 1'400'000'000},
    {"ten minutes before the last 32-bit second", kLast32BitSecond - 600},
    {"the last 32-bit second", kLast32BitSecond},
    {"2038-01-19 03:14:08", kLast32BitSecond + 1},
    {"a year after", kLast32BitSecond + 1 + kYear},
    {"2100-01-01", 4'102'444'800},
};

// The "%f" text of a whole number of seconds, written out independently of the formatter.
std::string storedText(int64_t seconds) {
    return std::to_string(seconds) + ".000000";
}

engine::SettingsStore& store() {
    return engine::SettingsStore::getInstance();
}

class ClockRangeTest : public RulesTest {
protected:
    void SetUp() override { AdsManager::sharedManager()->videoAdsAvailable = true; }
    void TearDown() override {
        AdsManager::sharedManager()->videoAdsAvailable = false;
        RulesTest::TearDown();
    }
    UserData* user() { return UserData::getInstance(); }
};

// The gift box and the double-earnings offer: a time recorded, then a wait of more than an interval.
struct Timer {
    const char* name;
    const char* key;
    int64_t interval;
    std::function<void()> record;
    std::function<bool()> due;
};

std::vector<Timer> timers() {
    UserData* user = UserData::getInstance();
    DoubleEarningHandler* handler = DoubleEarningHandler::getInstance();
    return {
        {"gift box", SettingsKeys::GiftBoxLastShownTime, 10800,
         [user] { user->updateGiftBoxLastShownTime(); }, [user] { return user->canShowGiftBox(); }},
        {"double-earnings offer", SettingsKeys::DoublePopupLastShownTime, 300,
         [handler] { handler->updatePopupLastShownTime(); }, [handler] { return handler->canShowPopup(); }},
    };
}

TEST_F(ClockRangeTest, ReadingsAreWholeSecondsInSixtyFourBits) {
    for (const Reading& r : kReadings) {
        ManualClockGuard clock;
        clock.clock().setMicroseconds(r.at * 1'000'000 + 999'999);
        EXPECT_EQ(GameUtils::getCurrentTimeInSecond(), r.at) << r.name;
        EXPECT_EQ(GameUtils::getCurrentTimeIn(), static_cast<uint64_t>(r.at) * 1000 + 999) << r.name;
    }
}

TEST_F(ClockRangeTest, DoubleEarningsRunTheirPeriodAndEnd) {
    struct Check {
        int64_t after;
        int remaining;
    };
    const Check checks[] = {{0, 600}, {1, 599}, {599, 1}, {600, 0}, {601, 0}, {kYear, 0}};
    for (const Reading& r : kReadings) {
        SCOPED_TRACE(r.name);
        testsupport::StoreIsolation fresh;
        ManualClockGuard clock(r.at);
        user()->addDoubleWinTime(600);
        EXPECT_EQ(store().getStringForKey(SettingsKeys::DoubleWinStartTime), storedText(r.at));
        for (const Check& c : checks) {
            clock.setSeconds(r.at + c.after);
            EXPECT_EQ(user()->getRemainingDoubleWinTime(), c.remaining) << "after " << c.after << " s";
        }
        // A grant in the period's last second lengthens it; the next second starts a new one.
        clock.setSeconds(r.at + 600);
        user()->addDoubleWinTime(300);
        EXPECT_EQ(user()->getRemainingDoubleWinTime(), 300);
        EXPECT_EQ(store().getIntegerForKey(SettingsKeys::DoubleWinTime), 900);
        clock.setSeconds(r.at + 901);
        user()->addDoubleWinTime(300);
        EXPECT_EQ(store().getStringForKey(SettingsKeys::DoubleWinStartTime), storedText(r.at + 901));
        EXPECT_EQ(user()->getRemainingDoubleWinTime(), 300);
    }
}

TEST_F(ClockRangeTest, TimersComeDueAfterTheirInterval) {
    for (const Timer& timer : timers()) {
        for (const Reading& r : kReadings) {
            SCOPED_TRACE(std::string(timer.name) + ", " + r.name);
            testsupport::StoreIsolation fresh;
            ManualClockGuard clock(r.at);
            EXPECT_TRUE(timer.due()) << "nothing recorded yet";
            timer.record();
            EXPECT_EQ(store().getStringForKey(timer.key), storedText(r.at));
            for (int64_t after : {int64_t{0}, timer.interval}) {
                clock.setSeconds(r.at + after);
                EXPECT_FALSE(timer.due()) << "after " << after << " s";
            }
            clock.setSeconds(r.at + timer.interval + 1);
            EXPECT_TRUE(timer.due());
        }
    }
    ManualClockGuard clock(4'102'444'800);
    user()->updateGiftBoxLastShownTime();
    EXPECT_EQ(user()->getGiftBoxLastShownTime(), 4'102'444'800.0);
    DoubleEarningHandler::getInstance()->updatePopupLastShownTime();
    EXPECT_EQ(DoubleEarningHandler::getInstance()->getLastPopupShownTime(), 4'102'444'800.0);
}

// Times a build with 32-bit seconds stored once its clock had wrapped are long past.
TEST_F(ClockRangeTest, TimesStoredAsWrappedNegativeSecondsAreLongPast) {
    ManualClockGuard clock(kLast32BitSecond + 1 + kDay);
    const std::string wrapped = storedText(-kLast32BitSecond - 1);
    store().setStringForKey(SettingsKeys::DoubleWinStartTime, wrapped);
    store().setIntegerForKey(SettingsKeys::DoubleWinTime, 600);
    EXPECT_EQ(user()->getRemainingDoubleWinTime(), 0);
    for (const Timer& timer : timers()) {
        store().setStringForKey(timer.key, wrapped);
        EXPECT_TRUE(timer.due()) << timer.name;
    }
}

}  // namespace
