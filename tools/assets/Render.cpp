/*
 * Renders SVG texts to PNG files by running one child process per picture from a small pool of
 * threads. renderAll hands out jobs, renderOne decides by the key file whether work is needed, and
 * runProgram starts the converter and waits for it. The SVG, log and key files sit beside the PNG
 * and are named after it, so jobs in one call need distinct picture names.
 */
#include "Render.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program; runProgram passes it on so that the child inherits
// the environment.
extern char** environ;

namespace assets {
namespace fs = std::filesystem;
using engine::Status;

namespace {

// Mixes in one byte at a time with xor and multiply; unsigned overflow wraps by definition. The
// buffer holds 16 hex digits and the terminator.
std::string hashText(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}

// A missing file reads as empty text. renderOne relies on this: a key is never empty, so an absent
// key file cannot match.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

Status renderOne(const RenderJob& job) {
    // The size is part of the key, so the same drawing at 64x64 and at 128x128 counts as different
    // work.
    const std::string key =
        hashText(job.svgText) + " " + std::to_string(job.width) + "x" + std::to_string(job.height) + "\n";
    fs::path keyFile = job.png;
    keyFile += ".key";
    // Passing an error code keeps these filesystem calls from throwing on a worker thread, which
    // would end the program.
    std::error_code ec;
    if (fs::exists(job.png, ec) && readAll(keyFile) == key) return Status::success();

    fs::create_directories(job.png.parent_path(), ec);
    fs::path svgFile = job.png;
    svgFile.replace_extension(".svg");
    if (!writeAll(svgFile, job.svgText)) return Status::failure(svgFile.string() + ": cannot be written");
    fs::path errors = job.png;
    errors += ".log";
    // Removed before rendering and written back after success, so a run that stops halfway cannot
    // leave a new or damaged PNG beside a key that still matches.
    fs::remove(keyFile, ec);
    const int status = runProgram({"rsvg-convert", "--format", "png", "-w", std::to_string(job.width), "-h",
                                   std::to_string(job.height), "-o", job.png.string(), svgFile.string()},
                                  errors.string());
    // A negative status has no useful log, so the log text is added just for a positive one.
    if (status != 0) {
        std::string complaint = readAll(errors);
        while (!complaint.empty() && (complaint.back() == '\n' || complaint.back() == '\r'))
            complaint.pop_back();
        return Status::failure(svgFile.string() + ": rsvg-convert failed" +
                               (status < 0 ? std::string(" to start") : ": " + complaint));
    }
    if (!writeAll(keyFile, key)) return Status::failure(keyFile.string() + ": cannot be written");
    return Status::success();
}

}  // namespace

// argv must hold at least the program name. The pointers refer to the caller's strings, which have
// to stay unchanged until the spawn returns.
int runProgram(const std::vector<std::string>& argv, const std::string& errorFile) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errorFile.empty()) {
        // Opened in the child as descriptor 2 and truncated, so the file holds the output of the
        // latest run alone.
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    // A child ended by a signal has no exit status and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A failure does not stop the other jobs; the one returned is the first to occur in time, not in
// job order.
Status renderAll(const std::vector<RenderJob>& jobs) {
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    Status first = Status::success();
    auto worker = [&] {
        // The atomic increment gives each index to exactly one worker, and a worker ends when its
        // index passes the last job.
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            Status done = renderOne(jobs[i]);
            if (!done) {
                std::lock_guard<std::mutex> guard(lock);
                if (first) first = done;
            }
        }
    };
    // hardware_concurrency may return 0 when unknown, which the outer max turns into one thread;
    // 16 cores give 8.
    const unsigned count = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < count; ++i) threads.emplace_back(worker);
    // The workers refer to locals of this function, so they must all finish before it returns.
    for (std::thread& thread : threads) thread.join();
    return first;
}

}  // namespace assets
