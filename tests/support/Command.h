#pragma once

// Running the project's programs from a test: what they printed and how they ended.

#include <string>
#include <vector>

namespace testsupport {

/// What a program run printed on each stream and its exit status (-1 when it did not exit normally).
struct CommandRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

/// The text quoted for the shell as one word.
std::string shellQuote(const std::string& text);
/// The whole content of a file (empty when it cannot be read).
std::string readFile(const std::string& path);
/// Runs a shell command line; standard output and standard error are collected apart.
CommandRun runCommand(const std::string& commandLine);
/// Runs a program with its arguments, each passed as one word.
CommandRun runProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace testsupport
