// The texts the labels show: whole numbers grouped by thousands, and formatted texts of any length.

#include <gtest/gtest.h>

#include <cmath>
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
