/*
 * Runs shell commands and collects their output and exit status. A program's words are quoted one
 * by one and joined into a line for runCommand, which reads standard output from a pipe and
 * standard error from a scratch file.
 */
#include "support/Command.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/TestSupport.h"

namespace testsupport {

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so it closes, adds an escaped quote
    // and reopens: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

CommandRun runCommand(const std::string& commandLine) {
    // Standard error goes through a file so both streams can be read without interleaving.
    TempDir scratch;
    const std::string errFile = scratch.file("stderr");
    const std::string command = commandLine + " 2>" + shellQuote(errFile);
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, got);
    // Waits for the shell to end, so this must come after the pipe is read to its end.
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = readFile(errFile);
    return run;
}

CommandRun runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::string command = shellQuote(program);
    for (const std::string& argument : arguments) command += " " + shellQuote(argument);
    return runCommand(command);
}

}  // namespace testsupport
