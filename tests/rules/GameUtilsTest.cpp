/*
 * Pins down how the game's helpers turn numbers into display text, parse text back into numbers
 * and read the time. Parsing is lenient throughout: it skips leading spaces, stops at the first
 * character that does not fit and never reports an error. The clock test installs a manual clock,
 * so its readings are exact.
 */
#include <gtest/gtest.h>

#include <string>

#include "GameUtils.h"
#include "support/TestSupport.h"

namespace {

TEST(GameUtilsFormatting, ThousandsSeparatorsAndRounding) {
    struct Case {
        double number;
        const char* text;
    };
    // Rounding comes before grouping, so 999999.5 becomes 1000000 and gains a second comma. The
    // sign takes no part in the grouping: -999 gets no comma.
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567.4, "1,234,567"},
        {999999.5, "1,000,000"},
        {-2500, "-2,500"},
        {1234.6, "1,235"},
        {100000, "100,000"},
        {12, "12"},
        {-999, "-999"},
        {2147483647.0, "2,147,483,647"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GameUtils::getFormattedStringFromNumber(c.number), c.text) << c.number;
    }
}

TEST(GameUtilsFormatting, FormatKeepsAtMost102399Characters) {
    std::string longText(200000, 'x');
    // One short of 102,400 (100 x 1024); longer text is cut, not refused.
    EXPECT_EQ(GameUtils::getStdStringWithFormat("%s", longText.c_str()).size(), 102399u);
    EXPECT_EQ(GameUtils::getStdStringWithFormat("%d-%s", 7, "a"), "7-a");
}

TEST(GameUtilsConversions, TextAndNumbers) {
    EXPECT_EQ(GameUtils::getStringFromDouble(1000), "1000.000000");
    EXPECT_EQ(GameUtils::getDoubleFromString("1000.000000"), 1000.0);
    EXPECT_EQ(GameUtils::getDoubleFromString("12.75", true), 12.0);
    EXPECT_EQ(GameUtils::getDoubleFromString("12.75", false), 12.75);
    // The fraction is dropped toward zero; rounding down would give -13.
    EXPECT_EQ(GameUtils::getDoubleFromString("-12.75", true), -12.0);
    EXPECT_EQ(GameUtils::getDoubleFromString("abc"), 0.0);
    EXPECT_EQ(GameUtils::getDoubleFromString("  3.5xyz"), 3.5);
    EXPECT_EQ(GameUtils::getStringFromInt(-42), "-42");

    struct Case {
        const char* text;
        int value;
    };
    // Values beyond the int range stop at its ends instead of wrapping.
    const Case ints[] = {{"17", 17},
                         {"-3", -3},
                         {"", 0},
                         {"x1", 0},
                         {"12abc", 12},
                         {"99999999999999", 2147483647},
                         {"-99999999999999", -2147483647 - 1}};
    for (const Case& c : ints) EXPECT_EQ(GameUtils::getIntFromString(c.text), c.value) << c.text;
}

TEST(GameUtilsClock, ReadingsComeFromTheInstalledClock) {
    testsupport::ManualClockGuard clock(1'400'000'000);
    // Seconds drop the last 456,789 microseconds and milliseconds drop the last 789; neither
    // rounds up.
    clock.clock().setMicroseconds(1'400'000'123'456'789);
    EXPECT_EQ(GameUtils::getCurrentTimeInSecond(), 1'400'000'123);
    EXPECT_EQ(GameUtils::getCurrentTimeIn(), 1'400'000'123'456ull);
    clock.setSeconds(1'500'000'000);
    EXPECT_EQ(GameUtils::getCurrentTimeInSecond(), 1'500'000'000);
}

}  // namespace
