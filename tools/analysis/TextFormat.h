#pragma once

// printf-style formatting into a string, for the reports' fixed-width and numeric text.

#include <string>

namespace analysis {

/// The text printf would print for the pattern and arguments, however long.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace analysis
