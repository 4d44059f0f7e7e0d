// The real program, headless: `corvane2` with its switches on a copy of the generated data tree
// with a scratch config folder. Every run must go through the start-up stages, show the main
// menu, end on SIGTERM with exit code 0 and "Shutting down..." as its last line, and leave no
// sanitizer report. The switches each do what they say: full screen or a centred window, the
// intro or none, sound or silence (heard through OpenAL Soft's file writer), the warning level,
// the language, the adapter; unknown ones are ignored.

#include "engine/core/LanguageSet.h"
#include "engine/render/ZktReader.h"
#include "tools/writers/LanguageFileWriter.h"

#include "game/e2e/ProgramProcess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
        testing::CopyDataTree(source, root / "data");
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    fs::path source;
};

// The sound mixed while the program ran, written by OpenAL Soft's file writer: stereo frames
// as floats from 16-bit or 32-bit (integer or float) samples.
struct Recording {
    uint32_t rate = 0;
    size_t dataStart = 0;  // the samples' first byte in the file
    size_t frameBytes = 0;
    std::vector<float> frames;  // left, right interleaved
};

// From the frame `from` on (the earlier ones are not decoded); NoFrames: the format alone.
constexpr size_t NoFrames = SIZE_MAX;
Recording ReadWave(const fs::path& file, size_t from = 0) {
    const std::string bytes = ReadText(file);
    Recording out;
    auto u16 = [&bytes](size_t i) { return uint32_t(uint8_t(bytes[i])) | uint32_t(uint8_t(bytes[i + 1])) << 8; };
    auto u32 = [&u16](size_t i) { return u16(i) | u16(i + 2) << 16; };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) return out;
    uint32_t channels = 0, bits = 0, tag = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        size_t size = u32(at + 4);
        if (id == "fmt " && at + 24 <= bytes.size()) {
            tag = u16(at + 8);
            channels = u16(at + 10);
            out.rate = u32(at + 12);
            bits = u16(at + 22);
            // The extensible format names the sample type in its sub-format.
            if (tag == 0xFFFE && at + 34 <= bytes.size()) tag = u16(at + 32);
        } else if (id == "data") {
            // The writer may be stopped before it fills in the sizes: the rest of the file.
            size = std::min(size == 0 ? bytes.size() : size, bytes.size() - at - 8);
            const size_t width = bits / 8;
            if (channels == 0 || width == 0) return out;
            out.dataStart = at + 8;
            out.frameBytes = width * channels;
            if (from == NoFrames) return out;
            const size_t count = size / width;
            for (size_t i = from * channels; i + channels <= count; i += channels) {
                for (uint32_t c = 0; c < 2; ++c) {
                    const size_t p = at + 8 + (i + std::min(c, channels - 1)) * width;
                    float v = 0.0f;
                    if (bits == 16) {
                        v = float(int16_t(u16(p))) / 32768.0f;
                    } else if (bits == 32 && tag == 3) {
                        const uint32_t word = u32(p);
                        std::memcpy(&v, &word, 4);
                    } else if (bits == 32) {
                        v = float(int32_t(u32(p))) / 2147483648.0f;
                    }
                    out.frames.push_back(v);
                }
            }
            return out;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

// The loudness (RMS) of each tenth of a second.
std::vector<float> Loudness(const Recording& r) {
    std::vector<float> levels;
    const size_t window = std::max<size_t>(1, r.rate / 10) * 2;
    for (size_t at = 0; at + window <= r.frames.size(); at += window) {
        double sum = 0.0;
        for (size_t i = at; i < at + window; ++i) sum += double(r.frames[i]) * r.frames[i];
        levels.push_back(float(std::sqrt(sum / double(window))));
    }
    return levels;
}

struct Launch {
    std::vector<std::string> args;
    const char* soundDrivers = "null";
    // Changes to the copied data tree before the start.
    std::function<void(const fs::path& data)> prepare;
    // The sound goes to a file; the run goes on until it holds this many seconds after the
    // main menu showed.
    double recordSeconds = 0.0;
};

struct Outcome {
    std::vector<std::string> lines;
    // The loudness of each tenth of a second of the recording after the main menu showed.
    std::vector<float> heardAfterMenu;
};

// One run of the program on its own copy of the data: up to the captured main menu, then
// SIGTERM. Answers the log's lines; the checks common to every run are made here.
Outcome RunToTheMenuAndTerminate(const Launch& launch) {
    Outcome outcome;
    Scratch scratch;
    const fs::path data = scratch.root / "data";
    const fs::path log = data / "zkConsole.log";
    if (!fs::exists(data / "Menu" / "Menu.ZKT")) {
        ADD_FAILURE() << "no generated data in " << scratch.source;
        return outcome;
    }
    if (launch.prepare) launch.prepare(data);
    ::setenv("XDG_CONFIG_HOME", (scratch.root / "config").c_str(), 1);
    ::setenv("CORVANE2_CAPTURE_MENU", "1", 1);
    const char* oldDrivers = std::getenv("ALSOFT_DRIVERS");
    const std::string savedDrivers = oldDrivers ? oldDrivers : "";
    const fs::path recording = scratch.root / "heard.wav";
    if (launch.recordSeconds > 0.0) {
        std::ofstream(scratch.root / "alsoft.conf") << "[wave]\nfile = " << recording.string() << "\n";
        ::setenv("ALSOFT_CONF", (scratch.root / "alsoft.conf").c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "wave", 1);
    } else {
        ::setenv("ALSOFT_DRIVERS", launch.soundDrivers, 1);
    }
    const pid_t pid = Start(data, launch.args);
    ::unsetenv("ALSOFT_CONF");
    if (oldDrivers) {
        ::setenv("ALSOFT_DRIVERS", savedDrivers.c_str(), 1);
    } else {
        ::unsetenv("ALSOFT_DRIVERS");
    }
    if (pid <= 0) {
        ADD_FAILURE() << "could not start the program";
        return outcome;
    }

    // Up to the main menu, fully shown and captured.
    int status = 0;
    bool exited = false;
    const bool shown = testing::WaitForLog(pid, log, "TEST: main menu captured", status, exited);
    // The recording from here on: until it holds the seconds asked for (the writer mixes in
    // real time; the frame count is read from the file, not timed).
    size_t menuFrame = 0;
    if (shown && !exited && launch.recordSeconds > 0.0) {
        const Recording atMenu = ReadWave(recording, NoFrames);
        std::error_code ec;
        const size_t bytesAtMenu = fs::file_size(recording, ec);
        menuFrame = atMenu.frameBytes == 0 || ec || bytesAtMenu < atMenu.dataStart
                        ? 0
                        : (bytesAtMenu - atMenu.dataStart) / atMenu.frameBytes;
        auto recorded = [&]() {
            std::error_code ec;
            const size_t bytes = fs::file_size(recording, ec);
            return atMenu.frameBytes == 0 || ec || bytes < atMenu.dataStart ? 0 : (bytes - atMenu.dataStart) / atMenu.frameBytes;
        };
        for (const auto until = Clock::now() + ExitLimit; Clock::now() < until;) {
            if (atMenu.rate > 0 && double(recorded()) >= double(menuFrame) + launch.recordSeconds * atMenu.rate) break;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(PollInterval);
        }
    }
    if (!exited) exited = testing::StopProgram(pid, status);
    const std::string errors = ReadText(data / "stderr.txt");
    EXPECT_TRUE(shown) << "the main menu was never shown\n" << ReadText(log) << errors;
    EXPECT_TRUE(exited) << "no exit after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error", "UndefinedBehaviorSanitizer"})
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;

    if (launch.recordSeconds > 0.0) {
        const Recording heard = ReadWave(recording, menuFrame);
        EXPECT_GT(heard.rate, 0u) << "nothing recorded";
        outcome.heardAfterMenu = Loudness(heard);
        EXPECT_GE(outcome.heardAfterMenu.size(), size_t(launch.recordSeconds * 10) - 1) << "too short a recording";
    }
    outcome.lines = Lines(ReadText(log));
    const std::vector<std::string>& lines = outcome.lines;
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return outcome;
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
        return outcome;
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
    return outcome;
}

TEST(GameProcess, StartsShowsTheMenuAndEndsOnSigterm) {
    const std::vector<std::string> lines = RunToTheMenuAndTerminate({{"-F", "-M", "-S", "-W0"}, "null", nullptr, 0.0}).lines;
    // At warning level 0 only the program's own lines reach the log.
    for (const std::string& line : lines) EXPECT_EQ(line.find("DS8Audio"), std::string::npos) << line;
}

// A test process that ends without its clean-up (a sanitizer's report, a crash) takes the program
// it started with it. Left running, the program would draw its menu for ever, out of reach of
// CTest's time-out, and slow every test beside it. Here a fork of this process stands for the
// test: it starts the program, waits until the program is running, and ends at once.
TEST(GameProcess, TheProgramEndsWithTheTestProcessThatStartedIt) {
    Scratch scratch;
    const fs::path data = scratch.root / "data";
    ::setenv("XDG_CONFIG_HOME", (scratch.root / "config").c_str(), 1);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        ::close(ends[0]);
        const pid_t program = Start(data, {"-F", "-M", "-S"});
        int status = 0;
        bool exited = false;
        const bool running = testing::WaitForLog(program, data / "zkConsole.log", "Stage", status, exited);
        const pid_t told = running ? program : -program;
        (void)!::write(ends[1], &told, sizeof told);
        ::_exit(1);
    }
    ::close(ends[1]);
    pid_t program = 0;
    const bool told = ::read(ends[0], &program, sizeof program) == sizeof program;
    ::close(ends[0]);
    int status = 0;
    ::waitpid(test, &status, 0);
    ASSERT_TRUE(told);
    ASSERT_GT(program, 0) << "the program never started\n" << ReadText(data / "stderr.txt");
    // Gone, or a zombie nobody reaps (it is no longer this process's child).
    auto gone = [program] {
        std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
        std::string pid, name, state;
        return !(stat >> pid >> name >> state) || state == "Z";
    };
    const auto until = Clock::now() + ExitLimit;
    while (!gone() && Clock::now() < until) std::this_thread::sleep_for(PollInterval);
    const bool ended = gone();
    if (!ended) ::kill(program, SIGKILL);
    EXPECT_TRUE(ended) << "the program ran on after the process that started it had ended";
}

// No sound device at all: the sounds stay silent and the game goes on.
TEST(GameProcess, GoesOnWithoutASoundDevice) {
    const std::vector<std::string> lines = RunToTheMenuAndTerminate({{"-f", "-m", "-w1"}, "no-such-driver", nullptr, 0.0}).lines;
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("DS8Audio: Failed creating buffer") == 0; }),
              lines.end());
}

// The copied tree's languages: "Default" without the multiplayer item's text, so that the one
// line about the missing key is logged where the warning level lets it through, and a second
// language, "TESTISH", whose missions item reads "Sorties" (also without that key).
constexpr int MissingKey = 6;
constexpr const char* MissingKeyLine = "ENGINE: Requested key 6 is not in language";

void TwoLanguages(const fs::path& data) {
    const fs::path defaults = data / "Misc" / "Default.ZKL";
    TextTable table;
    const LanguageSet loaded(SharedString(defaults.c_str()), &table);
    ASSERT_TRUE(loaded.IsLoaded());
    ASSERT_TRUE(table.count(0) && table.count(MissingKey));
    LanguageFile file;
    file.info = loaded.info;
    file.name = loaded.name;
    for (const auto& [key, text] : table)
        if (key != MissingKey) file.entries.emplace_back(key, text);
    ASSERT_TRUE(WriteLanguageFile(SharedString(defaults.c_str()), file));
    file.name = SharedString("TESTISH");
    for (auto& [key, text] : file.entries)
        if (key == 0) text = SharedString("Sorties");
    ASSERT_TRUE(WriteLanguageFile(SharedString((data / "Misc" / "Second.ZKL").c_str()), file));
}

// The first main-menu item's text in the shipped language.
std::string DefaultFirstItem() {
    const char* binary = std::getenv("ZK_TEST_BINARY_DIR");
    const fs::path file = fs::path(binary ? binary : ".") / "data" / "Misc" / "Default.ZKL";
    TextTable table;
    const LanguageSet loaded(SharedString(file.c_str()), &table);
    return table.count(0) ? std::string(table[0].View()) : std::string();
}

struct SwitchCase {
    const char* name;
    Launch launch;
    bool fullScreen;
    // The intro's line; empty: none.
    std::string introLine;
    // With a recording: heard (the menu music) or silent.
    bool heard;
    bool missingKeyLogged;
    // The first item's text; empty: the shipped language's.
    std::string firstItem;
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class GameProcessSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(GameProcessSwitches, EachSwitchDoesWhatItSays) {
    const SwitchCase& c = GetParam();
    const Outcome outcome = RunToTheMenuAndTerminate(c.launch);
    const std::vector<std::string>& lines = outcome.lines;
    auto line = [&lines](const std::string& start) {
        const auto it = std::find_if(lines.begin(), lines.end(), [&start](const std::string& l) { return l.rfind(start, 0) == 0; });
        return it == lines.end() ? std::string() : *it;
    };

    // The window: full screen, or 800x600 centred on the desktop.
    const std::string shown = line("TEST: full screen ");
    int full = -1, x = 0, y = 0, width = 0, height = 0;
    char first[128] = {};
    ASSERT_EQ(std::sscanf(shown.c_str(), "TEST: full screen %d, window at %d %d on a %dx%d desktop, first item \"%127[^\"]",
                          &full, &x, &y, &width, &height, first),
              6)
        << shown;
    EXPECT_EQ(full, c.fullScreen ? 1 : 0);
    if (!c.fullScreen) {
        EXPECT_EQ(x, (width - 800) / 2);
        EXPECT_EQ(y, (height - 600) / 2);
    }
    // The language.
    EXPECT_EQ(first, c.firstItem.empty() ? DefaultFirstItem() : c.firstItem);
    // The intro.
    const std::string intro = line("Intro movie: ");
    if (c.introLine.empty()) {
        EXPECT_EQ(intro, "");
    } else {
        EXPECT_EQ(intro.rfind(c.introLine, 0), 0u) << intro;
    }
    // The warning level.
    EXPECT_EQ(line(MissingKeyLine) == MissingKeyLine, c.missingKeyLogged);
    // The sound.
    if (c.launch.recordSeconds > 0.0 && !outcome.heardAfterMenu.empty()) {
        const float loudest = *std::max_element(outcome.heardAfterMenu.begin(), outcome.heardAfterMenu.end());
        if (c.heard) {
            EXPECT_GT(loudest, 0.01f) << "the menu music is not heard";
        } else {
            EXPECT_LT(loudest, 1e-4f) << "sound off, yet something is heard";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, GameProcessSwitches,
    ::testing::Values(
        // No switch: full screen, the intro, sound.
        SwitchCase{"None", {{}, "null", nullptr, 2.5}, true, "Intro movie: Intro.AVI played to the end", true, false, ""},
        // -F twice is full screen again; no intro, no sound; level 1 holds back the key's line.
        SwitchCase{"FullScreenTwiceNoIntroSoundOffLevel1",
                   {{"-f", "-F", "-M", "-S", "-W1"}, "null", TwoLanguages, 2.5},
                   true, "", false, false, ""},
        // A window; the second language by its name in any case; level 2 lets the key's line out.
        SwitchCase{"WindowLanguageLevel2", {{"-F", "-M", "-S", "-l testish", "-W2"}, "null", TwoLanguages, 0.0}, false, "",
                   false, true, "Sorties"},
        // Unknown letters, a bare '-', an adapter beyond the list, level 9 (taken as 3) and a
        // language switch at the very end (no name: the engine's choice stays).
        SwitchCase{"UnknownAndOutOfRange",
                   {{"-F", "-M", "-S", "-Q", "-Z7", "-", "-V9", "-W9", "-L"}, "null", TwoLanguages, 0.0}, false, "", false,
                   true, ""}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zk
