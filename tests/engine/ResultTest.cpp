/*
 * Checks a result type that carries either a list of lines or an error text, read through a const
 * reference, changed in place and moved out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Result.h"

namespace {

using Lines = engine::Result<std::vector<std::string>>;

// What a caller that was handed a result it may only look at sees.
std::string describe(const Lines& result) {
    // The error is read only on failure and the value only on success.
    if (!result) return "failed: " + result.error();
    std::string text;
    for (const std::string& line : result.value()) text += line + ";";
    return text;
}

TEST(ResultTest, AConstResultShowsItsValueOrItsFailure) {
    const Lines loaded = Lines::success({"pay line 1", "pay line 2"});
    EXPECT_EQ(describe(loaded), "pay line 1;pay line 2;");
    EXPECT_EQ(describe(Lines::failure("Lines.plist: not a list")), "failed: Lines.plist: not a list");
}

TEST(ResultTest, TheValueCanBeChangedInPlaceOrMovedOut) {
    Lines result = Lines::success({"a"});
    result.value().push_back("b");
    EXPECT_EQ(describe(result), "a;b;");
    // Calling value() on an rvalue lets the vector be moved out instead of copied.
    const std::vector<std::string> taken = std::move(result).value();
    EXPECT_EQ(taken, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
