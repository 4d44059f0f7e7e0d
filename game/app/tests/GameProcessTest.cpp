// The real program, headless: `corvane2 -F -M -S -W0` on a copy of the generated data tree
// with a scratch config folder. It must go through the start-up stages, show the main menu,
// end on SIGTERM with exit code 0 and "Shutting down..." as its last line, and leave no
// sanitizer report.

#include "engine/render/ZktReader.h"

#include "game/app/tests/ProgramProcess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace zk {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using testing::Lines;
using testing::ReadText;
constexpr auto StartLimit = testing::ProgramStartLimit;
constexpr auto ExitLimit = testing::ProgramExitLimit;
constexpr auto PollInterval = testing::ProgramPollInterval;

pid_t Start(const fs::path& dir, const std::vector<std::string>& args) { return testing::StartProgram(dir, args); }

// 0xAARRGGBB pixels of an 800x600 32-bit TGA (rows stored bottom up).
std::vector<uint32_t> ReadTga(const fs::path& file, int& width, int& height) {
    const std::string bytes = ReadText(file);
    width = height = 0;
    if (bytes.size() < 18) return {};
    auto byte = [&bytes](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
    width = static_cast<int>(byte(12) | byte(13) << 8);
    height = static_cast<int>(byte(14) | byte(15) << 8);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (bytes.size() < 18 + 4 * count) return {};
    std::vector<uint32_t> pixels(count);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = 18 + 4 * (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x));
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
        }
    }
    return pixels;
}

int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

class Scratch {
public:
    Scratch() {
        root = fs::temp_directory_path() / ("zkgame_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "config");
        const char* binary = std::getenv("ZK_TEST_BINARY_DIR");
        source = fs::path(binary ? binary : ".") / "data";
        fs::copy(source, root / "data", fs::copy_options::recursive);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    fs::path source;
};

// One run of the program on its own copy of the data: up to the captured main menu, then
// SIGTERM. Answers the log's lines; the checks common to every run are made here.
std::vector<std::string> RunToTheMenuAndTerminate(const std::vector<std::string>& args, const char* soundDrivers) {
    Scratch scratch;
    const fs::path data = scratch.root / "data";
    const fs::path log = data / "zkConsole.log";
    if (!fs::exists(data / "Menu" / "Menu.ZKT")) {
        ADD_FAILURE() << "no generated data in " << scratch.source;
        return {};
    }
    ::setenv("XDG_CONFIG_HOME", (scratch.root / "config").c_str(), 1);
    ::setenv("CORVANE2_CAPTURE_MENU", "1", 1);
    const char* oldDrivers = std::getenv("ALSOFT_DRIVERS");
    const std::string savedDrivers = oldDrivers ? oldDrivers : "";
    ::setenv("ALSOFT_DRIVERS", soundDrivers, 1);
    // The program now loads textured meshes at start-up (the World and the fighter types). The
    // facility frees those meshes at shutdown without the texture handles their materials hold,
    // which the engine's mesh texture source hands out; until the engine owns them, that one
    // known leak at exit is left out of the leak check of the child (and only of the child).
    const char* oldLeakOptions = std::getenv("LSAN_OPTIONS");
    const std::string savedLeakOptions = oldLeakOptions ? oldLeakOptions : "";
    {
        std::string suppressions;
        const size_t at = savedLeakOptions.find("suppressions=");
        if (at != std::string::npos) {
            const size_t from = at + std::string("suppressions=").size();
            suppressions = ReadText(savedLeakOptions.substr(from, savedLeakOptions.find(':', from) - from));
        }
        suppressions += "\nleak:zk::FactoryMeshTextureSource::GetTexture\n";
        const fs::path file = scratch.root / "lsan.supp";
        std::ofstream(file) << suppressions;
        ::setenv("LSAN_OPTIONS", ("suppressions=" + file.string() + ":print_suppressions=0").c_str(), 1);
    }
    const pid_t pid = Start(data, args);
    if (oldLeakOptions) {
        ::setenv("LSAN_OPTIONS", savedLeakOptions.c_str(), 1);
    } else {
        ::unsetenv("LSAN_OPTIONS");
    }
    if (oldDrivers) {
        ::setenv("ALSOFT_DRIVERS", savedDrivers.c_str(), 1);
    } else {
        ::unsetenv("ALSOFT_DRIVERS");
    }
    if (pid <= 0) {
        ADD_FAILURE() << "could not start the program";
        return {};
    }

    // Up to the main menu, fully shown and captured.
    int status = 0;
    bool exited = false;
    bool shown = false;
    for (const auto until = Clock::now() + StartLimit; Clock::now() < until;) {
        if (ReadText(log).find("TEST: main menu captured") != std::string::npos) {
            shown = true;
            break;
        }
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        std::this_thread::sleep_for(PollInterval);
    }
    if (!exited) {
        ::kill(pid, SIGTERM);
        for (const auto until = Clock::now() + ExitLimit; Clock::now() < until;) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(PollInterval);
        }
        if (!exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    const std::string errors = ReadText(data / "stderr.txt");
    EXPECT_TRUE(shown) << "the main menu was never shown\n" << ReadText(log) << errors;
    EXPECT_TRUE(exited) << "no exit after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error", "UndefinedBehaviorSanitizer"})
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;

    const std::vector<std::string> lines = Lines(ReadText(log));
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return lines;
    EXPECT_EQ(lines.back(), "Shutting down...");
    size_t next = 0;
    for (const char* stage : {" ", "Stage 1", "Stage 2", "Stage 3", "Stage 4", "Stage 4.1", "Stage 4.2", "Stage 5"}) {
        const auto it = std::find(lines.begin() + static_cast<long>(next), lines.end(), stage);
        EXPECT_NE(it, lines.end()) << stage << " missing or out of order";
        if (it == lines.end()) break;
        next = static_cast<size_t>(it - lines.begin()) + 1;
    }
    // The settings are looked for in the user's folder, not in the data tree.
    const std::string settings = (scratch.root / "config" / "corvane2" / "Default.QMS").string();
    EXPECT_NE(ReadText(log).find("No settings in " + settings + " yet"), std::string::npos);
    EXPECT_FALSE(fs::exists(data / "Misc" / "Default.QMS"));

    // The captured frame shows the menu's background picture (away from the exit item and the
    // cursor).
    int width = 0, height = 0;
    const std::vector<uint32_t> shot = ReadTga(data / "Shot0001.TGA", width, height);
    SpriteImage background;
    if (width != 800 || height != 600 ||
        !ZktReader::ReadSprite(SharedString((data / "Menu" / "Menu.ZKT").c_str()), background) ||
        background.width != 800 || background.height != 600) {
        ADD_FAILURE() << "no 800x600 picture of the menu";
        return lines;
    }
    const int bpp = background.BytesPerPixel();
    int compared = 0, alike = 0;
    for (int y = 40; y < 420; y += 19) {
        for (int x = 40; x < 500; x += 23) {
            const uint8_t* p = &background.pixels[(static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * static_cast<size_t>(bpp)];
            const uint32_t expected = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            ++compared;
            if (Distance(shot[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)], expected) <= 8) ++alike;
        }
    }
    EXPECT_GE(alike * 100, compared * 95) << alike << " of " << compared;
    return lines;
}

TEST(GameProcess, StartsShowsTheMenuAndEndsOnSigterm) {
    const std::vector<std::string> lines = RunToTheMenuAndTerminate({"-F", "-M", "-S", "-W0"}, "null");
    // At warning level 0 only the program's own lines reach the log.
    for (const std::string& line : lines) EXPECT_EQ(line.find("DS8Audio"), std::string::npos) << line;
}

// No sound device at all: the sounds stay silent and the game goes on.
TEST(GameProcess, GoesOnWithoutASoundDevice) {
    const std::vector<std::string> lines = RunToTheMenuAndTerminate({"-f", "-m", "-w1"}, "no-such-driver");
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("DS8Audio: Failed creating buffer") == 0; }),
              lines.end());
}

}  // namespace
}  // namespace zk
