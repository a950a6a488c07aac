#pragma once

// The other side of a multi-process test: this program started again by the test, with a variable
// in its environment and a filter naming the child. Registered only in that process, so listing
// and ordinary runs never see it (it would show there as a test skipped every time).

#include <gtest/gtest.h>

#include <cstdlib>
#include <source_location>

namespace testsupport {

/// Registers `Child` (a test class whose TestBody is the child's work) as `suite`.Run when the
/// environment holds `variable`; returns whether it did.
template <typename Child>
bool registerChildTest(const char* variable, const char* suite,
                       std::source_location where = std::source_location::current()) {
    if (!std::getenv(variable)) return false;
    ::testing::RegisterTest(suite, "Run", nullptr, nullptr, where.file_name(), static_cast<int>(where.line()),
                            []() -> Child* { return new Child; });
    return true;
}

}  // namespace testsupport
