/*
 * Pins down how a Variant converts between kinds, copies, moves and compares. The conversion tests
 * run tables of values through the accessors, and the container tests change one Variant and check
 * that another stays as it was. The equality test separates numbers, which compare across kinds,
 * from text and booleans, which do not. No state is shared between the tests, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "TestSupport.h"
#include "engine/base/Variant.h"

namespace {

using engine::Variant;
using engine::VariantList;
using engine::VariantMap;

// One input with the result expected at both widths. The two differ when a value fits 64 bits but
// not 32: 1 << 40 stays whole in asInt64 and becomes INT_MAX in asInt.
struct IntCase {
    const char* name;
    Variant value;
    int64_t asInt64;
    int asInt;
};

TEST(VariantConversion, IntegersFromEveryKind) {
    // Text is read as far as it forms a whole number, so "12.75" gives 12 and "  7 apples" gives
    // 7. Values out of range stop at the nearest limit instead of wrapping: 4000000000 is above
    // 2147483647 and so reads as INT_MAX. What has no number in it, such as NaN, null or a list,
    // gives 0.
    const IntCase cases[] = {
        {"decimal text", Variant("42"), 42, 42},
        {"negative text", Variant("-17"), -17, -17},
        {"text with fraction", Variant("12.75"), 12, 12},
        {"leading spaces", Variant("  7 apples"), 7, 7},
        {"not a number", Variant("abc"), 0, 0},
        {"empty text", Variant(""), 0, 0},
        {"huge text", Variant("99999999999999999999"), INT64_MAX, INT_MAX},
        {"huge negative text", Variant("-99999999999999999999"), INT64_MIN, INT_MIN},
        {"true", Variant(true), 1, 1},
        {"false", Variant(false), 0, 0},
        {"double truncates", Variant(12.75), 12, 12},
        {"negative double truncates toward zero", Variant(-12.75), -12, -12},
        {"float", Variant(3.9f), 3, 3},
        {"64-bit integer saturates to 32", Variant(int64_t{1} << 40), int64_t{1} << 40, INT_MAX},
        {"negative 64-bit integer saturates", Variant(-(int64_t{1} << 40)), -(int64_t{1} << 40), INT_MIN},
        {"huge double", Variant(1e300), INT64_MAX, INT_MAX},
        {"huge negative double", Variant(-1e300), INT64_MIN, INT_MIN},
        {"infinity", Variant(std::numeric_limits<double>::infinity()), INT64_MAX, INT_MAX},
        {"nan", Variant(std::nan("")), 0, 0},
        {"null", Variant(), 0, 0},
        {"list", Variant(VariantList{Variant(5)}), 0, 0},
        {"unsigned above int", Variant(4000000000u), 4000000000, INT_MAX},
    };
    for (const IntCase& c : cases) {
        EXPECT_EQ(c.value.asInt64(), c.asInt64) << c.name;
        EXPECT_EQ(c.value.asInt(), c.asInt) << c.name;
    }
}

TEST(VariantConversion, DoublesFromEveryKind) {
    const struct {
        const char* name;
        Variant value;
        double expected;
    } cases[] = {
        {"text with fraction", Variant("12.75"), 12.75},
        {"exponent text", Variant("1e3"), 1000.0},
        {"leading number", Variant("2.5kg"), 2.5},
        {"not a number", Variant("abc"), 0.0},
        {"integer", Variant(int64_t{1} << 40), 1099511627776.0},
        {"true", Variant(true), 1.0},
        {"float widens exactly", Variant(0.1f), static_cast<double>(0.1f)},
        {"null", Variant(), 0.0},
    };
    // Exact comparison is intended: each expected value is the very double the conversion must
    // give. For 0.1f that is the widened float, which differs from the double 0.1.
    for (const auto& c : cases) EXPECT_EQ(c.value.asDouble(), c.expected) << c.name;
    // Narrowing to float overflows to infinity, unlike the integer conversions, which stop at
    // their limits.
    EXPECT_EQ(Variant(1e300).asFloat(), std::numeric_limits<float>::infinity());
}

TEST(VariantConversion, TruthOfEveryKind) {
    // A number is true when it is not zero; 0.5 guards against truncating to an integer first.
    // Text is judged by its word, so "0", "false" and "No" are false although they are not empty,
    // and capitals make no difference to "FALSE".
    const struct {
        Variant value;
        bool expected;
    } cases[] = {
        {Variant(0), false},       {Variant(2), true},
        {Variant(-1), true},       {Variant(0.0), false},
        {Variant(0.5), true},      {Variant(0.0f), false},
        {Variant(""), false},      {Variant("0"), false},
        {Variant("false"), false}, {Variant("FALSE"), false},
        {Variant("No"), false},    {Variant("1"), true},
        {Variant("true"), true},   {Variant("yes"), true},
        {Variant(), false},        {Variant(VariantMap{}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.asBool(), c.expected)
            << Variant::typeName(c.value.getType()) << " '" << c.value.asString() << "'";
    }
}

TEST(VariantConversion, TextOfEveryKind) {
    // Doubles lose a needless fraction, so 1.0 reads "1", and the float 2^24 is written out in
    // full rather than with an exponent. Null and lists have no text of their own and give an
    // empty string.
    const struct {
        Variant value;
        const char* expected;
    } cases[] = {
        {Variant(42), "42"},
        {Variant(INT64_MIN), "-9223372036854775808"},
        {Variant(0.1), "0.1"},
        {Variant(1.0), "1"},
        {Variant(-2.5e-300), "-2.5e-300"},
        // A float shows the digits of the float, not of its widened double.
        {Variant(0.1f), "0.1"},
        {Variant(16777216.0f), "16777216"},
        {Variant(true), "true"},
        {Variant(false), "false"},
        {Variant("as is"), "as is"},
        {Variant(), ""},
        {Variant(VariantList{Variant(1)}), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.asString(), c.expected);
    // Shortest text still reads back to the very same double.
    for (double value : {0.1 + 0.2, 1.0 / 3.0, 123456789.123456789, 5e-324}) {
        // These values are hard to keep: 0.1 + 0.2 needs 17 digits to differ from 0.3, and 5e-324
        // is the smallest positive double.
        EXPECT_EQ(std::strtod(Variant(value).asString().c_str(), nullptr), value);
    }
}

TEST(VariantContainers, CopiesAreDeepAndIndependent) {
    VariantMap inner{{"count", Variant(1)}};
    Variant original(VariantMap{{"inner", Variant(inner)}, {"list", Variant(VariantList{Variant("a")})}});
    Variant copy = original;
    // The non-const accessors return references into the copy's own storage, so this write lands
    // two levels down. Had the copy shared its inner map, the original's count would now be 2 as
    // well.
    copy.asMap()["inner"].asMap()["count"] = Variant(2);
    copy.asMap()["list"].asList().push_back(Variant("b"));

    EXPECT_EQ(engine::valueForKey(original.asMap().at("inner").asMap(), "count").asInt(), 1);
    EXPECT_EQ(original.asMap().at("list").asList().size(), 1u);
    EXPECT_EQ(copy.asMap().at("list").asList().size(), 2u);

    Variant assigned;
    assigned = original;
    // Emptying the source afterwards shows that assignment, like construction, took its own copy
    // of the entries.
    original.asMap().clear();
    EXPECT_EQ(assigned.asMap().size(), 2u);
}

TEST(VariantContainers, MovedFromIsNullAndWrongKindReadsEmpty) {
    Variant list(VariantList{Variant(1), Variant(2)});
    Variant moved = std::move(list);
    EXPECT_TRUE(list.isNull());  // NOLINT(bugprone-use-after-move): the moved-from state is specified
    EXPECT_EQ(moved.asList().size(), 2u);

    // Being const selects the accessors that can only read: for the wrong kind they give an empty
    // container.
    const Variant text("x");
    EXPECT_TRUE(text.asList().empty());
    EXPECT_TRUE(text.asMap().empty());
    Variant turned("x");
    // On a Variant that may change, asMap first turns the text into an empty map, so the old value
    // is lost and the key has somewhere to go.
    turned.asMap()["k"] = Variant(1);
    EXPECT_EQ(turned.getType(), Variant::Type::Map);
    EXPECT_TRUE(engine::valueForKey(turned.asMap(), "missing").isNull());
}

TEST(VariantEquality, ComparesKindsAndContents) {
    EXPECT_EQ(Variant(1), Variant(1.0));  // numbers compare by value across kinds
    EXPECT_EQ(Variant(0.5f), Variant(0.5));
    // Equality does not convert: asInt gives 1 for all three of these values, yet text and
    // booleans differ from the number.
    EXPECT_NE(Variant(1), Variant("1"));
    EXPECT_NE(Variant(1), Variant(true));
    EXPECT_EQ(Variant(), Variant());
    EXPECT_NE(Variant(), Variant(0));
    EXPECT_EQ(Variant(VariantList{Variant(1), Variant("a")}), Variant(VariantList{Variant(1), Variant("a")}));
    EXPECT_NE(Variant(VariantList{Variant(1), Variant("a")}), Variant(VariantList{Variant("a"), Variant(1)}));
    VariantMap left{{"a", Variant(VariantMap{{"b", Variant(2)}})}};
    VariantMap right = left;
    EXPECT_EQ(Variant(left), Variant(right));
    // The copy made above is deep, so this changes only the right side, and the comparison has to
    // descend into the inner map to notice it.
    right["a"].asMap()["b"] = Variant(3);
    EXPECT_NE(Variant(left), Variant(right));
}

}  // namespace
