/*
 * Tests the player's profile: credit, spin count, points and levels, gift box timing and
 * double-win periods. The tests work from both ends of one shared settings store: they plant raw
 * values and read them through the profile, or call the profile and inspect the stored text.
 * Points and levels are derived from the stored spin count, so the level tests only change that
 * number. Time-based tests hold the clock at a chosen second, and tests with a different levels
 * file create a new profile after writing it.
 */
#include <gtest/gtest.h>

#include "RulesFixture.h"
#include "SettingsKeys.h"
#include "UserData.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"
#include "engine/base/SettingsStore.h"

namespace {

using testsupport::LevelsBuilder;
using testsupport::ManualClockGuard;

engine::SettingsStore& store() {
    return engine::SettingsStore::getInstance();
}

class UserDataTest : public RulesTest {
protected:
    UserData* user() { return UserData::getInstance(); }
};

TEST_F(UserDataTest, FreshInstallation) {
    ManualClockGuard clock;
    EXPECT_EQ(user()->getMyCredit(), 1000.0);
    EXPECT_EQ(user()->getTotalSpinsCount(), 0.0);
    // With no stored time the box counts as not shown yet, so it is offered at once.
    EXPECT_TRUE(user()->canShowGiftBox());
    EXPECT_EQ(user()->getRemainingDoubleWinTime(), 0);
    EXPECT_FALSE(user()->haveDeviceUDID());
    EXPECT_EQ(user()->getMyDeviceUDID(), "");
}

// The balance is kept as text with six decimals, not as a stored double, so 1234.5 becomes
// "1234.500000".
TEST_F(UserDataTest, CreditIsStoredAsFixedText) {
    user()->updateMyCredit(1234.5);
    EXPECT_EQ(store().getStringForKey(SettingsKeys::CreditString), "1234.500000");
    EXPECT_EQ(user()->getMyCredit(), 1234.5);
}

// A non-zero value under the older key wins over the string, is copied into it, and is then set to
// zero. Without that reset the old 2500 would come back after the update to 10.
TEST_F(UserDataTest, OlderCreditReplacesTheStringOnce) {
    store().setDoubleForKey(SettingsKeys::CreditOld, 2500);
    store().setStringForKey(SettingsKeys::CreditString, "700.000000");
    EXPECT_EQ(user()->getMyCredit(), 2500.0);
    EXPECT_EQ(store().getStringForKey(SettingsKeys::CreditString), "2500.000000");
    // The default of -1 tells a key that was reset to 0 from one that was removed, which would
    // read as -1.
    EXPECT_EQ(store().getDoubleForKey(SettingsKeys::CreditOld, -1), 0.0);
    user()->updateMyCredit(10);
    EXPECT_EQ(user()->getMyCredit(), 10.0);
}

// Unreadable text gives 0, not the 1000 a fresh installation starts with.
TEST_F(UserDataTest, DamagedBalanceReadsAsZero) {
    store().setStringForKey(SettingsKeys::CreditString, "not a number");
    EXPECT_EQ(user()->getMyCredit(), 0.0);
}

TEST_F(UserDataTest, DeviceIdentifier) {
    user()->setMyDeviceUDID("abc-123");
    EXPECT_TRUE(user()->haveDeviceUDID());
    EXPECT_EQ(user()->getMyDeviceUDID(), "abc-123");
    EXPECT_EQ(store().getStringForKey(SettingsKeys::DeviceUdid), "abc-123");
}

// A spin is worth 100 points, so 7 spins give 700.
TEST_F(UserDataTest, SpinsMakePoints) {
    for (int i = 0; i < 7; ++i) user()->incrementTotlalSpinsCount();
    EXPECT_EQ(user()->getTotalSpinsCount(), 7.0);
    EXPECT_EQ(user()->getCurrentPoints(), 700);
}

// 1e12 spins would be 1e14 points, far outside a 32-bit int, so the result stops at the largest
// int instead of overflowing.
TEST_F(UserDataTest, HugeSpinCountSaturatesThePoints) {
    store().setDoubleForKey(SettingsKeys::TotalSpins, 1e12);
    EXPECT_EQ(user()->getCurrentPoints(), 2147483647);
}

TEST_F(UserDataTest, LevelAndProgressFromTheLevelPoints) {
    struct Case {
        double spins;
        int level;
        float percent;
    };
    // Entries 0, 1000 and 2000: C = 0, 1000, 3000, then 100000 points a level.
    const Case cases[] = {
        {0, 1, 0.0f},    {5, 1, 50.0f},   {10, 2, 0.0f},    {20, 2, 50.0f},  {30, 3, 0.0f},
        {530, 3, 50.0f}, {1030, 4, 0.0f}, {1530, 4, 50.0f}, {2030, 5, 0.0f},
    };
    // 20 spins are 2000 points, which is 1000 into the 2000-point span from 1000 to 3000: level 2
    // at 50 %. Past the table, 530 spins are 53000 points, 50000 beyond 3000, half of a
    // 100000-point level. Reaching a threshold exactly already counts as the next level, with
    // progress back at 0.
    for (const Case& c : cases) {
        store().setDoubleForKey(SettingsKeys::TotalSpins, c.spins);
        EXPECT_EQ(user()->getCurrentLevel(), c.level) << c.spins << " spins";
        EXPECT_FLOAT_EQ(user()->getCurrentProgressPercent(), c.percent) << c.spins << " spins";
    }
}

// The entries add up to thresholds of 500 and 1500. 4 spins are 400 of the first 500 points, so
// level 0 at 80 %; 15 spins reach 1500 and level 2; 1015 spins are 101500 points, one 100000-point
// step further, so level 3.
TEST_F(UserDataTest, FirstEntryAboveZeroMeansLevelZeroAtStart) {
    LevelsBuilder::standard().points({500, 1000}).write(dir_);
    engine::RefPtr<UserData> profile = UserData::create();
    struct Case {
        double spins;
        int level;
        float percent;
    };
    const Case cases[] = {{0, 0, 0.0f}, {4, 0, 80.0f}, {5, 1, 0.0f}, {15, 2, 0.0f}, {1015, 3, 0.0f}};
    for (const Case& c : cases) {
        store().setDoubleForKey(SettingsKeys::TotalSpins, c.spins);
        EXPECT_EQ(profile->getCurrentLevel(), c.level) << c.spins;
        EXPECT_FLOAT_EQ(profile->getCurrentProgressPercent(), c.percent) << c.spins;
    }
}

TEST_F(UserDataTest, MissingOrBrokenLevelsFileBehavesAsAnEmptyTable) {
    struct Case {
        const char* name;
        std::string bytes;  // empty: no file at all
        const char* logged;
    };
    engine::VariantMap gap = LevelsBuilder::standard().build();
    // One removed key makes the whole table unusable: the profile is expected to hold no entries,
    // not the remaining ones.
    gap["LevelPoints"].asMap().erase("2");
    const Case cases[] = {
        {"missing", "", "Levels.plist"},
        {"not a property list", "this is not a plist", "Levels.plist"},
        {"gap in the keys", engine::writeXmlPropertyList(engine::Variant(gap)), "LevelPoints"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        testsupport::SearchPathGuard only(folder.path());
        if (!c.bytes.empty()) folder.write("Levels.plist", c.bytes);
        // The shared environment's levels file sits later on the search paths; hide it.
        engine::FileUtils::getInstance().setSearchPaths({folder.path()});
        // The capture has to start before the profile is created, because the message is expected
        // from its loading of the levels.
        engine::LogCapture log;
        engine::RefPtr<UserData> profile = UserData::create();
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_TRUE(profile->getLevels().empty());
        // The previous case left 2500 spins in the store, so the count is set back first.
        store().setDoubleForKey(SettingsKeys::TotalSpins, 0);
        EXPECT_EQ(profile->getCurrentLevel(), 0);
        EXPECT_FLOAT_EQ(profile->getCurrentProgressPercent(), 0.0f);
        store().setDoubleForKey(SettingsKeys::TotalSpins, 2500);  // 250000 points, 100000 a level
        EXPECT_EQ(profile->getCurrentLevel(), 2);
        EXPECT_FLOAT_EQ(profile->getCurrentProgressPercent(), 50.0f);
    }
}

// The wait is 10800 seconds and must be exceeded: at exactly 10800 the box is still refused, at
// 10801 it is allowed. A clock 50 seconds behind the stored time gives a negative wait and also
// refuses.
TEST_F(UserDataTest, GiftBoxEveryThreeHours) {
    ManualClockGuard clock(1'400'000'000);
    const int64_t t = 1'400'000'000;
    user()->updateGiftBoxLastShownTime();
    EXPECT_EQ(store().getStringForKey(SettingsKeys::GiftBoxLastShownTime), "1400000000.000000");
    EXPECT_EQ(user()->getGiftBoxLastShownTime(), static_cast<double>(t));
    struct Case {
        int64_t at;
        bool allowed;
    };
    const Case cases[] = {{t, false}, {t + 10800, false}, {t + 10801, true}, {t - 50, false}};
    for (const Case& c : cases) {
        clock.setSeconds(c.at);
        EXPECT_EQ(user()->canShowGiftBox(), c.allowed) << c.at - t;
    }
}

// "nan" and "inf" are texts that standard number parsing accepts, so a successful parse is not
// enough. Used as a time, either would make the elapsed-time comparison false and keep the box
// hidden.
TEST_F(UserDataTest, DamagedGiftBoxTimeCountsAsNever) {
    ManualClockGuard clock;
    for (const char* text : {"garbage", "nan", "inf"}) {
        store().setStringForKey(SettingsKeys::GiftBoxLastShownTime, text);
        EXPECT_TRUE(user()->canShowGiftBox()) << text;
    }
}

TEST_F(UserDataTest, DoubleWinPeriods) {
    const int64_t t = 1'400'000'000;
    ManualClockGuard clock(t);
    user()->addDoubleWinTime(600);
    struct Case {
        int64_t at;
        int remaining;
    };
    // The remaining time is the duration minus the elapsed seconds, held at 0 once the period has
    // passed.
    const Case first[] = {{t, 600}, {t + 599, 1}, {t + 600, 0}, {t + 5000, 0}};
    for (const Case& c : first) {
        clock.setSeconds(c.at);
        EXPECT_EQ(user()->getRemainingDoubleWinTime(), c.remaining) << c.at - t;
    }

    struct Extension {
        int64_t at;
        int remainingAfter;
        int storedDuration;
    };
    // A further grant of 300 seconds at different moments of the first period.
    const Extension extensions[] = {{t + 100, 800, 900}, {t + 600, 300, 900}, {t + 601, 300, 300}};
    // A grant during a period lengthens the stored duration and keeps the start: at 100 seconds
    // 600 + 300 = 900 is stored and 800 remain. Exactly 600 seconds still counts as inside the
    // period, leaving 900 - 600 = 300. One second later a new period starts, with 300 stored.
    for (const Extension& e : extensions) {
        // A fresh store for each case keeps the period of the previous one from being extended.
        testsupport::StoreIsolation fresh;
        clock.setSeconds(t);
        user()->addDoubleWinTime(600);
        clock.setSeconds(e.at);
        user()->addDoubleWinTime(300);
        EXPECT_EQ(user()->getRemainingDoubleWinTime(), e.remainingAfter) << e.at - t;
        EXPECT_EQ(store().getIntegerForKey(SettingsKeys::DoubleWinTime), e.storedDuration) << e.at - t;
    }
}

// Elapsed time is then -100, and 600 + 100 = 700 seconds remain: the result is not capped at the
// granted duration.
TEST_F(UserDataTest, ClockSetBackShowsMoreDoubleTime) {
    const int64_t t = 1'400'000'000;
    ManualClockGuard clock(t);
    user()->addDoubleWinTime(600);
    clock.setSeconds(t - 100);
    EXPECT_EQ(user()->getRemainingDoubleWinTime(), 700);
}

TEST_F(UserDataTest, SlotPrefixAndMiniGameIndexLiveInMemory) {
    // A separate profile keeps the changed prefix out of the shared instance.
    engine::RefPtr<UserData> profile = UserData::create();
    EXPECT_EQ(profile->getSlotPrefix(), "Delux");
    EXPECT_EQ(profile->miniGameIndex, 0);
    profile->setSlotPrefix("FlerySpin");
    EXPECT_EQ(profile->getSlotPrefix(), "FlerySpin");
}

}  // namespace
