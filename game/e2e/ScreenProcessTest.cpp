// The real program as a player starts it, on a copy of the generated data tree with a scratch
// config folder: a normal start (no switches: full screen, the intro movie, sound) asks for no
// file the data does not hold, so its log has no "could not be found" line.
#include "game/e2e/ProgramProcess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zk {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;

class Scratch {
public:
    explicit Scratch(const std::string& name) {
        root = fs::temp_directory_path() / (name + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "config");
        const char* binary = std::getenv("ZK_TEST_BINARY_DIR");
        testing::CopyDataTree(fs::path(binary ? binary : ".") / "data", root / "data");
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path Data() const { return root / "data"; }
    fs::path root;
};

// Environment changes for the child, undone when the scope ends.
class Environment {
public:
    void Set(const char* name, const std::string& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// The program started in the scratch tree, up to its captured main menu. `whileShown` runs
// before SIGTERM ends it. Answers the log.
std::string RunToTheMenu(const Scratch& scratch, Environment& env, const std::vector<std::string>& args,
                         const std::function<void()>& whileShown = nullptr) {
    const fs::path log = scratch.Data() / "zkConsole.log";
    env.Set("XDG_CONFIG_HOME", (scratch.root / "config").string());
    env.Set("CORVANE2_CAPTURE_MENU", "1");
    env.Set("ALSOFT_DRIVERS", "null");
    const pid_t pid = testing::StartProgram(scratch.Data(), args);
    if (pid <= 0) {
        ADD_FAILURE() << "could not start the program";
        return {};
    }
    int status = 0;
    bool exited = false;
    const bool shown = testing::WaitForLog(pid, log, "TEST: main menu captured", status, exited);
    if (shown && whileShown) whileShown();
    if (!exited) testing::StopProgram(pid, status);
    const std::string errors = ReadText(scratch.Data() / "stderr.txt");
    EXPECT_TRUE(shown) << "the main menu was never shown\n" << ReadText(log) << errors;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << errors;
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;
    return ReadText(log);
}

TEST(ScreenProcess, ANormalStartAsksForNoFileTheDataLacks) {
    Scratch scratch("zkscreen_start_");
    Environment env;
    const std::string log = RunToTheMenu(scratch, env, {});
    ASSERT_NE(log.find("Stage 5"), std::string::npos) << log;
    for (const std::string& line : testing::Lines(log)) EXPECT_EQ(line.find("could not be found"), std::string::npos) << line;
}

}  // namespace
}  // namespace zk
