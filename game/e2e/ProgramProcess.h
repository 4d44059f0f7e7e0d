#pragma once

// Running the real program as a child process for the process tests: the child starts in its
// folder with its output in files there, and its log is read back as lines. The including test
// target defines CORVANE2_PROGRAM, the program's path.

#include "game/e2e/ChildProcess.h"
#include "game/e2e/PlaySeed.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace zk::testing {

inline constexpr auto ProgramStartLimit = std::chrono::seconds(180);
inline constexpr auto ProgramExitLimit = std::chrono::seconds(60);
// How often the log is looked at; the outcome is read from the log, not timed.
inline constexpr auto ProgramPollInterval = std::chrono::milliseconds(50);

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A private copy of the generated data tree. In-process tests run in the shared tree and write
// and delete their console log there while other tests copy it, so run output is left out and
// a file that goes between listing and copying is skipped rather than failing the copy.
inline void CopyDataTree(const std::filesystem::path& source, const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    fs::create_directories(target);
    for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), source);
        const std::string name = it->path().filename().string();
        if (name == "zkConsole.log" || name == "stdout.txt" || name == "stderr.txt") continue;
        std::error_code ec;
        if (it->is_directory(ec)) {
            fs::create_directories(target / relative);
        } else {
            fs::copy_file(it->path(), target / relative, fs::copy_options::overwrite_existing, ec);
        }
    }
}

// The seed every program this test starts plays its missions with (the test build's program
// takes it from CORVANE2_SEED), chosen and printed once.
inline uint32_t ProgramSeed() {
    static const uint32_t seed = [] {
        const uint32_t chosen = ChooseTestSeed("program");
        PrintSeed(chosen, "the program");
        return chosen;
    }();
    return seed;
}

// The child, started in dir with its output in "stdout.txt" and "stderr.txt" there.
inline pid_t StartProgram(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    // Set here for the child to inherit: after a fork only calls that take no lock are safe.
    ::setenv(SeedVariable, std::to_string(ProgramSeed()).c_str(), 1);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    EndWithParent(parent);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    std::freopen("stdout.txt", "w", stdout);
    std::freopen("stderr.txt", "w", stderr);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(CORVANE2_PROGRAM));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(CORVANE2_PROGRAM, argv.data());
    ::_exit(127);
}

// Waits for the child to end within the limit; its status in `status`.
inline bool ReapProgram(pid_t pid, int& status, std::chrono::seconds limit) {
    for (const auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(ProgramPollInterval);
    }
    return false;
}

// Waits until the child's log holds `text` (true) or the child ends (`exited`, its status in
// `status`) or ProgramStartLimit passes.
inline bool WaitForLog(pid_t pid, const std::filesystem::path& log, const std::string& text, int& status,
                       bool& exited) {
    exited = false;
    for (const auto until = std::chrono::steady_clock::now() + ProgramStartLimit;
         std::chrono::steady_clock::now() < until;) {
        if (ReadText(log).find(text) != std::string::npos) return true;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            return false;
        }
        std::this_thread::sleep_for(ProgramPollInterval);
    }
    return false;
}

// SIGTERM, then up to ProgramExitLimit for the child to end; SIGKILL when it has not. True when
// it ended on the SIGTERM.
inline bool StopProgram(pid_t pid, int& status) {
    ::kill(pid, SIGTERM);
    if (ReapProgram(pid, status, ProgramExitLimit)) return true;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

}  // namespace zk::testing
