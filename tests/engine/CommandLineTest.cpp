/*
 * Feeds tables of arguments to CommandLine and of digit strings to parseWholeNumber. For the
 * argument table, readAll builds a line over one fixed set of options, calls next() until it
 * returns nothing, and copies each argument into a Read that is compared, in order, with the
 * expected list. A separate test builds the line from argc and argv instead of a vector. Numbers
 * need no CommandLine: each text goes straight to the parser with its limit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/CommandLine.h"

namespace {

using engine::CommandArgument;
using engine::CommandLine;
using Kind = CommandArgument::Kind;

/// What one argument should read as.
struct Read {
    Kind kind;
    std::string name;
    std::string value;
    // The argument as it was given: "--seed=7" stays whole here, while "--seed" followed by "7"
    // leaves just "--seed", with the 7 in value.
    std::string text;
};

struct LineCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<Read> expected;
};

std::vector<Read> readAll(const std::vector<std::string>& arguments) {
    // The true marks an option that takes a value. Without it the option is a flag, so "--mute=1"
    // reads as FlagWithValue.
    CommandLine line(arguments, {{"--seed", true}, {"--data", true}, {"--mute"}, {"-h"}});
    std::vector<Read> read;
    while (std::optional<CommandArgument> argument = line.next())
        read.push_back({argument->kind, argument->name, argument->value, argument->text});
    return read;
}

TEST(CommandLine, ReadsEachArgumentAgainstTheOptions) {
    // Names keep their dashes, and a bare word is its own name with an empty value. Where a value
    // is taken from the next argument, the two arguments make one expected entry.
    const LineCase cases[] = {
        {"nothing", {}, {}},
        {"a flag", {"--mute"}, {{Kind::Flag, "--mute", "", "--mute"}}},
        {"a short flag", {"-h"}, {{Kind::Flag, "-h", "", "-h"}}},
        {"value as the next argument", {"--seed", "7"}, {{Kind::Value, "--seed", "7", "--seed"}}},
        {"value after '='", {"--seed=7"}, {{Kind::Value, "--seed", "7", "--seed=7"}}},
        {"an empty value after '='", {"--data="}, {{Kind::Value, "--data", "", "--data="}}},
        {"only the first '=' splits", {"--data=a=b"}, {{Kind::Value, "--data", "a=b", "--data=a=b"}}},
        {"the next argument is taken even when it looks like an option",
         {"--data", "--mute"},
         {{Kind::Value, "--data", "--mute", "--data"}}},
        {"a value missing at the end",
         {"--mute", "--seed"},
         {{Kind::Flag, "--mute", "", "--mute"}, {Kind::MissingValue, "--seed", "", "--seed"}}},
        {"a flag given a value", {"--mute=1"}, {{Kind::FlagWithValue, "--mute", "1", "--mute=1"}}},
        {"an unknown long option keeps its name apart",
         {"--bogus=3"},
         {{Kind::Unknown, "--bogus", "3", "--bogus=3"}}},
        {"an unknown short option", {"-x"}, {{Kind::Unknown, "-x", "", "-x"}}},
        {"a lone dash is an unknown option", {"-"}, {{Kind::Unknown, "-", "", "-"}}},
        {"a single dash never splits at '='", {"-h=1"}, {{Kind::Unknown, "-h=1", "", "-h=1"}}},
        {"a bare word", {"Delux"}, {{Kind::Positional, "Delux", "", "Delux"}}},
        {"a bare word with '=' is not split", {"seed=7"}, {{Kind::Positional, "seed=7", "", "seed=7"}}},
        {"the same option twice, in order",
         {"--seed", "1", "--seed=2"},
         {{Kind::Value, "--seed", "1", "--seed"}, {Kind::Value, "--seed", "2", "--seed=2"}}},
        {"reading goes on after an unknown one",
         {"--what", "--mute"},
         {{Kind::Unknown, "--what", "", "--what"}, {Kind::Flag, "--mute", "", "--mute"}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Read> read = readAll(c.arguments);
        // Stops the case on a size mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(read.size(), c.expected.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(read[i].kind, c.expected[i].kind);
            EXPECT_EQ(read[i].name, c.expected[i].name);
            EXPECT_EQ(read[i].value, c.expected[i].value);
            EXPECT_EQ(read[i].text, c.expected[i].text);
        }
    }
}

TEST(CommandLine, FromArgvSkipsTheProgramName) {
    char program[] = "tool";
    char seed[] = "--seed";
    char seven[] = "7";
    // Shaped like the argv of main: the closing null is not part of the count of 3.
    char* argv[] = {program, seed, seven, nullptr};
    CommandLine line(3, argv, {{"--seed", true}});
    std::optional<CommandArgument> argument = line.next();
    ASSERT_TRUE(argument.has_value());
    // Had "tool" been read as an argument, the first result would be a Positional.
    EXPECT_EQ(argument->kind, Kind::Value);
    EXPECT_EQ(argument->value, "7");
    EXPECT_FALSE(line.next().has_value());

    // The same array with a count of 1: the entries after the program name are still there but
    // must not be read.
    CommandLine alone(1, argv, {{"--seed", true}});
    EXPECT_FALSE(alone.next().has_value());
}

struct NumberCase {
    const char* text;
    uint64_t limit;
    // An empty optional means the text is refused.
    std::optional<uint64_t> expected;
};

TEST(CommandLine, WholeNumbersArePlainDigitsWithinTheLimit) {
    // The limit itself is accepted: 10 passes with limit 10 and 11 does not. 18446744073709551615
    // is the largest 64-bit value; one more would wrap to 0 in unchecked arithmetic, so it has to
    // be refused. Leading zeros are fine in "007", but the long run of zeros before a 1 is refused
    // although its value is small, so length counts as well as value.
    const NumberCase cases[] = {
        {"0", 10, 0},
        {"10", 10, 10},
        {"11", 10, std::nullopt},
        {"9", 5, std::nullopt},
        {"5", 0, std::nullopt},
        {"0", 0, 0},
        {"007", 10, 7},
        {"", 10, std::nullopt},
        {"-1", 10, std::nullopt},
        {"+1", 10, std::nullopt},
        {" 1", 10, std::nullopt},
        {"1 ", 10, std::nullopt},
        {"0x1", 10, std::nullopt},
        {"1.0", 10, std::nullopt},
        {"18446744073709551615", UINT64_MAX, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, std::nullopt},
        {"99999999999999999999", UINT64_MAX, std::nullopt},
        {"000000000000000000001", UINT64_MAX, std::nullopt},
    };
    for (const NumberCase& c : cases) {
        // The quotes make a leading or trailing space visible in a failure message.
        SCOPED_TRACE(std::string("\"") + c.text + "\" up to " + std::to_string(c.limit));
        EXPECT_EQ(engine::parseWholeNumber(c.text, c.limit), c.expected);
    }
}

}  // namespace
