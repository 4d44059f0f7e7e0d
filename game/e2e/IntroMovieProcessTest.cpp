// The real program, headless, with the intro movie: `corvane2 -F ...` on a copy of the generated
// data tree whose "Intro.AVI" is the generated movie, missing, or replaced by a file that cannot
// be played, and with a key pressed as the movie starts. Start-up must go from "Stage 3" through
// the movie's one line to "Stage 4" and on to "Stage 5" and the main menu fully shown (a test
// hook logs each screen once it is) every time, end on SIGTERM with exit code 0, and leave no
// sanitizer report.

#include "port/video/tests/MovieFixtures.h"

#include "game/e2e/ProgramProcess.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace zk {
namespace {

namespace fs = std::filesystem;
namespace fixtures = port::video::testing;

using testing::Lines;
using testing::ReadText;

pid_t Start(const fs::path& dir, const std::vector<std::string>& args) { return testing::StartProgram(dir, args); }

enum class Movie { Generated, Missing, Truncated, Noise, NoDecoder };

struct Case {
    const char* name;
    std::vector<std::string> args;
    Movie movie;
    // The movie's line between "Stage 3" and "Stage 4" starts with this; empty: no line at all.
    std::string line;
    // An SDL scan code pressed as the movie starts; 0: none.
    int key = 0;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class IntroMovieProcess : public ::testing::TestWithParam<Case> {};

// The hook's line once the main menu has faded in.
constexpr const char* MenuShown = "TEST: screen \"Main menu\" shown";

TEST_P(IntroMovieProcess, StartUpGoesFromStage3ThroughTheMovieToTheMainMenu) {
    const Case& c = GetParam();
    const char* binary = std::getenv("ZK_TEST_BINARY_DIR");
    const fs::path source = fs::path(binary ? binary : ".") / "data";
    const fs::path root = fs::temp_directory_path() / ("zkintroproc_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "config");
    testing::CopyDataTree(source, root / "data");
    const fs::path data = root / "data";
    const fs::path intro = data / "Intro.AVI";
    ASSERT_TRUE(fs::exists(intro)) << "no generated movie in " << source;
    const std::vector<uint8_t> generated = fixtures::ReadFile(intro);
    switch (c.movie) {
    case Movie::Generated: break;
    case Movie::Missing: fs::remove(intro); break;
    case Movie::Truncated: fixtures::WriteFile(intro, fixtures::Truncated(generated, generated.size() / 2)); break;
    case Movie::Noise: fixtures::WriteFile(intro, fixtures::Noise(65536, 11)); break;
    case Movie::NoDecoder: fixtures::WriteFile(intro, fixtures::OneStreamAvi("ZKV1", 400, 300)); break;
    }

    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("CORVANE2_LOG_SCREENS", "1", 1);
    if (c.key != 0) ::setenv("CORVANE2_INTRO_KEY", std::to_string(c.key).c_str(), 1);
    const pid_t pid = Start(data, c.args);
    ::unsetenv("CORVANE2_INTRO_KEY");
    ASSERT_GT(pid, 0);

    const fs::path log = data / "zkConsole.log";
    int status = 0;
    bool exited = false;
    const bool reached = testing::WaitForLog(pid, log, MenuShown, status, exited);
    if (!exited) exited = testing::StopProgram(pid, status);
    const std::string errors = ReadText(data / "stderr.txt");
    const std::vector<std::string> lines = Lines(ReadText(log));
    EXPECT_TRUE(reached) << ReadText(log) << errors;
    EXPECT_TRUE(exited);
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error", "UndefinedBehaviorSanitizer"})
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;

    const auto stage3 = std::find(lines.begin(), lines.end(), "Stage 3");
    const auto stage4 = std::find(lines.begin(), lines.end(), "Stage 4");
    const auto stage5 = std::find(lines.begin(), lines.end(), "Stage 5");
    const auto menu = std::find(lines.begin(), lines.end(), MenuShown);
    ASSERT_TRUE(stage3 < stage4 && stage4 < stage5 && stage5 < menu && menu != lines.end()) << ReadText(log);
    const std::vector<std::string> between(stage3 + 1, stage4);
    if (c.line.empty()) {
        EXPECT_TRUE(between.empty()) << between.front();
    } else {
        ASSERT_EQ(between.size(), 1u) << ReadText(log);
        EXPECT_EQ(between[0].rfind(c.line, 0), 0u) << between[0];
    }
    // The movie is the only one to speak of it.
    for (auto it = stage4; it != lines.end(); ++it) EXPECT_EQ(it->find("Intro movie"), std::string::npos) << *it;
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(
    Movies, IntroMovieProcess,
    ::testing::Values(
        Case{"GeneratedWithSound", {"-F", "-W0"}, Movie::Generated, "Intro movie: Intro.AVI played to the end", 0},
        Case{"GeneratedSoundOff", {"-F", "-S", "-W0"}, Movie::Generated, "Intro movie: Intro.AVI played to the end", 0},
        Case{"NotWanted", {"-F", "-M", "-S", "-W0"}, Movie::Generated, "", 0},
        // Escape cuts it short (Return, keypad Enter and the keys that do not are in the
        // movie's own tests and the start-up's end-to-end test).
        Case{"SkippedByEscape", {"-F", "-S", "-W0"}, Movie::Generated, "Intro movie: Intro.AVI cut short", SDL_SCANCODE_ESCAPE},
        Case{"Missing", {"-F", "-S", "-W0"}, Movie::Missing, "Intro movie: Intro.AVI not found, no intro", 0},
        Case{"Truncated", {"-F", "-S", "-W0"}, Movie::Truncated,
             "Intro movie: Intro.AVI stopped: its data cannot be decoded", 0},
        Case{"Noise", {"-F", "-S", "-W0"}, Movie::Noise,
             "Intro movie: Intro.AVI skipped: it is not a movie FFmpeg can read", 0},
        Case{"NoDecoder", {"-F", "-S", "-W0"}, Movie::NoDecoder,
             "Intro movie: Intro.AVI skipped: there is no decoder for its video", 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zk
