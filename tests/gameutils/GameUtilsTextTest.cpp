// The texts the labels show: whole numbers grouped by thousands, and formatted texts of any length.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "GameUtils.h"

namespace {

TEST(GameUtilsText, NumbersShowTheirWholePartGroupedByThousands) {
    const struct {
        double number;
        const char* shown;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {49544, "49,544"},
        {1234567, "1,234,567"},
        {-1234567, "-1,234,567"},
        {999.4, "999"},
        {999.6, "1,000"},
        {2.5, "2"},  // halves go to the even neighbour
        {3.5, "4"},
        {-0.4, "-0"},
        {-0.0, "0"},
        {1e20, "100,000,000,000,000,000,000"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameUtils::getFormattedStringFromNumber(c.number), c.shown) << c.number;
    // The largest double: 309 digits in 103 groups.
    const std::string largest = GameUtils::getFormattedStringFromNumber(std::numeric_limits<double>::max());
    EXPECT_EQ(largest.size(), 309u + 102u);
    EXPECT_EQ(largest.substr(0, 8), "179,769,");
}

// Whole numbers take a shorter way to their digits than the rest; both must give printf's text.
TEST(GameUtilsText, NumbersAroundTheWholeNumberWayReadAsPrintfWritesThem) {
    const double exact = 9007199254740992.0;  // 2^53, the first whole number not taken the short way
    const double numbers[] = {0.0,
                              -0.0,
                              1.0,
                              1000.0,
                              736702.0,
                              -736702.0,
                              0.5,
                              1.5,
                              2.5,
                              999999.999,
                              -2.5,
                              exact - 1.0,
                              exact,
                              exact + 2.0,
                              -(exact - 1.0),
                              1e300,
                              std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (double number : numbers) {
        char wanted[400];
        std::snprintf(wanted, sizeof wanted, "%f", number);
        EXPECT_EQ(GameUtils::getStringFromDouble(number), wanted) << number;
        std::snprintf(wanted, sizeof wanted, "%.0f", std::fabs(number));
        const std::string grouped = GameUtils::getFormattedStringFromNumber(number);
        std::string digits;
        for (char c : grouped) {
            if (c != ',' && c != '-') digits += c;
        }
        EXPECT_EQ(digits, wanted) << number;
    }
}

TEST(GameUtilsText, FormattedTextsOfEveryLengthComeWholeUpToTheBuffer) {
    EXPECT_EQ(GameUtils::getStdStringWithFormat("Level %d", 12), "Level 12");
    EXPECT_EQ(GameUtils::getStdStringWithFormat("%s", ""), "");
    for (std::size_t length : {254u, 255u, 256u, 257u, 5000u}) {
        const std::string text(length, 'x');
        EXPECT_EQ(GameUtils::getStdStringWithFormat("%s", text.c_str()), text) << length;
        EXPECT_EQ(GameUtils::getStdStringWithFormat("<%s>", text.c_str()), "<" + text + ">") << length;
    }
    // Longer than the buffer: cut at its size, less the terminator.
    const std::string huge(200000, 'y');
    EXPECT_EQ(GameUtils::getStdStringWithFormat("%s", huge.c_str()), std::string(102399, 'y'));
    // The text ends at a zero byte, short or long.
    EXPECT_EQ(GameUtils::getStdStringWithFormat("a%cb", 0), "a");
    EXPECT_EQ(GameUtils::getStdStringWithFormat("%s%c%s", std::string(300, 'z').c_str(), 0, "tail"),
              std::string(300, 'z'));
}

}  // namespace
