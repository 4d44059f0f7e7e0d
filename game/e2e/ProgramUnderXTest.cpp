// The test build's program, started as a player starts the program: `corvane2` of this build
// (sanitized, with the test hooks that log its state and take the seed from CORVANE2_SEED; the
// release build has neither) with no switches (full screen, the intro,
// sound) on a virtual X display of 1024x768 without a window manager, on a copy of the generated
// data tree with a scratch config folder, driven only by X input events. The first start skips
// the intro with Escape, changes the effects and music volumes, picks the keyboard scheme and
// types onto the pilot's name, flies the first mission a little, leaves it with Escape and ends
// by the Exit item and the quit question. The second start shows those settings in its menus,
// and Print Screen writes its screenshot.
//
// The test reads where the program stands from its log (a test hook logs each screen once it
// is fully shown, and in play the aircraft's attitude every tenth of a second), where a player
// would read it off the screen and the horizon; it acts through X input only.
//
// The pictures, of the real X screen, are written under $ZK_TEST_BINARY_DIR/pictures:
// "x_main_menu": the main menu filling the whole 1024x768 screen, the 800x600 picture scaled;
// "x_audio_changed" / "x_audio_second_start": the audio menu with the effects slider pulled left
//     and the music slider pushed right, after the change and on the second start;
// "x_controls_changed" / "x_controls_second_start": the keyboard page marked as the scheme in use;
// "x_pilot_named" / "x_pilot_second_start": the pilot screen with the typed name;
// "x_takeoff": the mission at its start; "x_nose_down": after Up held (the nose pushed down, far
// past the vertical: the keys turn fast); "x_flying": after Left held too (rolled more than a
// whole turn); "x_quit_question": the quit question over the main menu;
// "x_screenshot": the screenshot Print Screen wrote.

#include "game/app/SettingsFile.h"

#include "port/gfx/testing/PictureFile.h"

#include "game/e2e/ProgramProcess.h"
#include "game/e2e/XDisplay.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zk {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using Picture = testing::XDisplay::Picture;

constexpr int WindowWidth = 800;
constexpr int WindowHeight = 600;
constexpr auto StepLimit = std::chrono::seconds(120);

struct Vec {
    double x = 0.0, y = 0.0, z = 0.0;
};
Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
constexpr double Degrees = 57.29577951308232;
// The way a roll to the left turns the up vector about the nose, in the world's axes as the
// program's log gives them: the view shows the world mirrored, so a roll the right-hand rule
// about the nose calls positive is seen as a roll to the left.
constexpr double LeftRollSign = 1.0;

// One run of the program on the display: its log read on from where the last wait stopped.
class ProgramRun {
public:
    explicit ProgramRun(const fs::path& data) : data_(data) {
        fs::remove(data_ / "zkConsole.log");
        pid_ = testing::StartProgram(data_, {});
    }
    ~ProgramRun() {
        if (pid_ > 0) {
            int status = 0;
            testing::StopProgram(pid_, status);
        }
    }

    // Until the log holds the text after what was waited for before; false when the program
    // ended or the limit passed first.
    bool WaitFor(const std::string& text) {
        for (const auto until = std::chrono::steady_clock::now() + StepLimit; std::chrono::steady_clock::now() < until;) {
            const std::string log = ReadText(data_ / "zkConsole.log");
            const size_t at = log.find(text, seen_);
            if (at != std::string::npos) {
                seen_ = at + text.size();
                return true;
            }
            int status = 0;
            if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = status;
                return false;
            }
            std::this_thread::sleep_for(testing::ProgramPollInterval);
        }
        return false;
    }
    // The item the highlight is on, from the last line that told; -1 when none did.
    int Focus() const {
        const std::string log = Log();
        const size_t at = log.rfind("TEST: focus ");
        return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + 12);
    }
    // The key tapped until the highlight is on the item, as a player presses again when it did
    // not move; false when it never got there. The taps are short: held over the menus' repeat
    // delay on a slow frame, one would move the highlight twice.
    bool FocusOn(const testing::XDisplay& x, const std::string& key, int item) {
        auto moves = [this] {
            const std::string log = Log();
            size_t n = 0;
            for (size_t at = log.find("TEST: focus "); at != std::string::npos; at = log.find("TEST: focus ", at + 1)) ++n;
            return n;
        };
        for (int tries = 0; tries < 16; ++tries) {
            if (Focus() == item) return true;
            const size_t before = moves();
            x.Tool("key " + key);
            for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                 moves() == before && std::chrono::steady_clock::now() < until;)
                std::this_thread::sleep_for(testing::ProgramPollInterval);
        }
        return Focus() == item;
    }
    bool Shown(const std::string& screen) { return WaitFor("TEST: screen \"" + screen + "\" shown"); }

    // The player's aircraft as the hook logged it, each tenth of a second of play: its nose and
    // its up, unit vectors in the world. The hook logs the player's side, the player first.
    struct Attitude {
        Vec nose, up;
    };
    std::vector<Attitude> Attitudes() const {
        std::vector<Attitude> list;
        std::string lastTime;
        for (const std::string& line : testing::Lines(Log())) {
            if (line.rfind("TEST: fighter ", 0) != 0) continue;
            const size_t nose = line.find(" nose "), up = line.find(" up "), time = line.find(" time ");
            if (nose == std::string::npos || up == std::string::npos || time == std::string::npos) continue;
            // One report: the lines of the same time.
            const std::string at = line.substr(time, line.find(" frame ") - time);
            if (at == lastTime) continue;
            Attitude a;
            if (std::sscanf(line.c_str() + nose, " nose %lf %lf %lf", &a.nose.x, &a.nose.y, &a.nose.z) != 3) continue;
            if (std::sscanf(line.c_str() + up, " up %lf %lf %lf", &a.up.x, &a.up.y, &a.up.z) != 3) continue;
            lastTime = at;
            list.push_back(a);
        }
        return list;
    }
    // Until the hook has logged the aircraft more times than `count`; its attitudes then.
    std::vector<Attitude> AttitudesAfter(size_t count) {
        for (const auto until = std::chrono::steady_clock::now() + StepLimit; std::chrono::steady_clock::now() < until;) {
            std::vector<Attitude> list = Attitudes();
            if (list.size() > count) return list;
            std::this_thread::sleep_for(testing::ProgramPollInterval);
        }
        return Attitudes();
    }

    // Until the program ends by itself; its exit status.
    bool Ended(int& status) {
        if (pid_ < 0) {
            status = status_;
            return true;
        }
        if (!testing::ReapProgram(pid_, status, testing::ProgramExitLimit)) return false;
        pid_ = -1;
        return true;
    }

    std::string Log() const { return ReadText(data_ / "zkConsole.log"); }
    std::string Errors() const { return ReadText(data_ / "stderr.txt"); }

private:
    fs::path data_;
    pid_t pid_ = -1;
    int status_ = 0;
    size_t seen_ = 0;
};

void Save(const std::string& name, const Picture& p) {
    const char* binary = std::getenv("ZK_TEST_BINARY_DIR");
    port::gfx::testing::WritePicture(fs::path(binary ? binary : ".") / "pictures", name, p.pixels.data(), p.width,
                                     p.height);
}

Picture Screen(const testing::XDisplay& x, const std::string& name) {
    Picture p;
    EXPECT_TRUE(x.Capture(p)) << "no picture of the screen";
    if (!p.pixels.empty()) Save(name, p);
    return p;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {16, 8, 0}) d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    return d;
}

// A part of the 800x600 picture; on the screen it is scaled as the picture is.
struct Area {
    int x0 = 0, y0 = 0, x1 = WindowWidth, y1 = WindowHeight;
};
// The pilot screen's name field.
constexpr Area PilotNameField{33, 426, 178, 452};

int Luma(uint32_t p) { return (int((p >> 16) & 0xFF) * 299 + int((p >> 8) & 0xFF) * 587 + int(p & 0xFF) * 114) / 1000; }

// The screen where the area's text is brightest, of pictures taken over a little more than one
// pulse of a focused item (its text swings between a quarter and all of its brightness in 0.75 s):
// a field that keeps the keyboard focus is read at the top of its pulse, not at whatever point of
// it one picture happens to catch.
Picture BrightestScreen(const testing::XDisplay& x, const std::string& name, Area area) {
    Picture best;
    int bestLit = -1;
    for (int shot = 0; shot < 6; ++shot) {
        if (shot > 0) std::this_thread::sleep_for(std::chrono::milliseconds(150));
        Picture p;
        EXPECT_TRUE(x.Capture(p)) << "no picture of the screen";
        if (p.pixels.empty()) continue;
        const double sx = double(p.width) / WindowWidth, sy = double(p.height) / WindowHeight;
        int lit = 0;
        for (int py = int(area.y0 * sy); py < int(area.y1 * sy); ++py) {
            for (int px = int(area.x0 * sx); px < int(area.x1 * sx); ++px) lit += Luma(p.At(px, py)) > 60 ? 1 : 0;
        }
        if (lit > bestLit) {
            bestLit = lit;
            best = std::move(p);
        }
    }
    if (!best.pixels.empty()) Save(name, best);
    return best;
}

// Of an area's pixels where the picture before a change and the one after it differ, the share
// where a later picture is nearer the one after. By shape, text is told by its brightness alone
// (a highlight may draw it brighter or dimmer).
double ShareLikeTheChange(const Picture& before, const Picture& after, const Picture& later, Area area = {},
                          bool byShape = false) {
    int changed = 0, kept = 0;
    const double sx = double(before.width) / WindowWidth, sy = double(before.height) / WindowHeight;
    for (int y = int(area.y0 * sy); y < int(area.y1 * sy); ++y) {
        for (int x = int(area.x0 * sx); x < int(area.x1 * sx); ++x) {
            if (byShape) {
                // Lit against the dark panel: a field's text is grey or white as the pointer or
                // the focus rests on it, and both must read as the same letters.
                const bool b = Luma(before.At(x, y)) > 60, a = Luma(after.At(x, y)) > 60, l = Luma(later.At(x, y)) > 60;
                if (a == b) continue;
                ++changed;
                kept += l == a ? 1 : 0;
                continue;
            }
            if (Distance(before.At(x, y), after.At(x, y)) < 60) continue;
            ++changed;
            if (Distance(later.At(x, y), after.At(x, y)) < Distance(later.At(x, y), before.At(x, y))) ++kept;
        }
    }
    return changed == 0 ? 0.0 : double(kept) / changed;
}

// The share of the screen's pixels that differ between two pictures.
double ShareDiffering(const Picture& a, const Picture& b) {
    int differing = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) differing += Near(a.At(x, y), b.At(x, y), 24) ? 0 : 1;
    }
    return double(differing) / (double(a.width) * a.height);
}

// The game's own cursor, moved by the mouse's motion in full screen, to a point of the 800x600
// picture: first far to the top left, where it stops at the corner, then across. The game stops
// the cursor at the edge once a frame, so the two moves must not fall into one frame: a player's
// hand pauses at the corner too.
void PointAt(const testing::XDisplay& x, int px, int py) {
    for (int i = 0; i < 4; ++i) x.MoveBy(-400, -400);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    x.MoveBy(px, py);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
}

// A key held down for a while, as a player holds it.
void Hold(const testing::XDisplay& x, const std::string& key, std::chrono::milliseconds time) {
    x.Down(key);
    std::this_thread::sleep_for(time);
    x.Up(key);
}

TEST(ProgramUnderX, APlayersSessionAndTheSettingsItLeavesForTheNext) {
    const std::string missing = testing::XDisplay::MissingTool();
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed: scripts/install-deps.sh installs it";
    testing::XDisplay x;
    ASSERT_TRUE(x.Start(1024, 768)) << "Xvfb did not start";

    const char* binary = std::getenv("ZK_TEST_BINARY_DIR");
    const fs::path root = fs::temp_directory_path() / ("zkprogramx_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Gone however the test ends.
    struct Removal {
        fs::path path;
        ~Removal() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } removal{root};
    fs::create_directories(root / "config");
    testing::CopyDataTree(fs::path(binary ? binary : ".") / "data", root / "data");
    const fs::path data = root / "data";

    // The child's environment: this display, the scratch config folder, and the log of where
    // the program stands and of the aircraft in play.
    ::setenv("DISPLAY", x.Name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("CORVANE2_LOG_SCREENS", "1", 1);
    ::setenv("CORVANE2_REPORT", "1", 1);
    // Keyboard events go to the window under the pointer (no window manager gives focus).
    x.MoveTo(400, 300);

    Picture menu, audioBefore, audioChanged, controlsBefore, controlsChanged, pilotBefore, pilotNamed;
    {
        ProgramRun run(data);
        ASSERT_TRUE(run.WaitFor("Stage 3")) << run.Log() << run.Errors();
        // Escape as the movie starts cuts it short. The movie reads the press itself; let go
        // at once, the key is not still held when the menus start to read the keyboard.
        x.Tool("key Escape");
        ASSERT_TRUE(run.WaitFor("Intro movie: Intro.AVI cut short")) << run.Log();
        ASSERT_TRUE(run.Shown("Main menu")) << run.Log() << run.Errors();

        // The whole picture over the whole display, which keeps its own resolution: full screen
        // switches no mode, and the picture is scaled into the display-sized window.
        menu = Screen(x, "x_main_menu");
        ASSERT_EQ(menu.width, 1024);
        ASSERT_EQ(menu.height, 768);

        // Options (the fourth item: Resume is skipped), then the audio page.
        ASSERT_TRUE(run.FocusOn(x, "Down", 3)) << run.Log();
        x.Tap("Return");
        ASSERT_TRUE(run.Shown("Options menu")) << run.Log();
        ASSERT_TRUE(run.FocusOn(x, "Down", 1)) << run.Log();
        x.Tap("Return");
        ASSERT_TRUE(run.Shown("Audio menu")) << run.Log();
        audioBefore = Screen(x, "x_audio_before");
        // The effects volume held to the left, the music volume (fourth) to the right.
        ASSERT_TRUE(run.FocusOn(x, "Down", 0)) << run.Log();
        Hold(x, "Left", std::chrono::milliseconds(400));
        ASSERT_TRUE(run.FocusOn(x, "Down", 3)) << run.Log();
        Hold(x, "Right", std::chrono::milliseconds(400));
        ASSERT_TRUE(run.FocusOn(x, "Up", 0)) << run.Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        audioChanged = Screen(x, "x_audio_changed");
        x.Tap("Escape");
        ASSERT_TRUE(run.Shown("Options menu")) << run.Log();

        // The controls: Tab to the keyboard page, a click on its scheme strip.
        ASSERT_TRUE(run.FocusOn(x, "Down", 2)) << run.Log();
        x.Tap("Return");
        ASSERT_TRUE(run.Shown("Controls menu")) << run.Log();
        x.Tap("Tab");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        controlsBefore = Screen(x, "x_controls_before");
        PointAt(x, 250, 135);
        x.Click();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        controlsChanged = Screen(x, "x_controls_changed");
        x.Tap("Escape");
        ASSERT_TRUE(run.Shown("Options menu")) << run.Log();
        x.Tap("Escape");
        ASSERT_TRUE(run.Shown("Main menu")) << run.Log();

        // The first mission: its briefing, the pilot screen, a name typed onto the pilot's.
        x.Tap("Return");
        ASSERT_TRUE(run.Shown("Mission Selection")) << run.Log();
        x.Tap("Return");
        ASSERT_TRUE(run.WaitFor("TEST: screen")) << run.Log();
        x.Tap("Return");
        ASSERT_TRUE(run.Shown("Single player")) << run.Log();
        pilotBefore = BrightestScreen(x, "x_pilot_before", PilotNameField);
        // A click on the name edits it; the old name goes letter by letter.
        PointAt(x, 50, 436);
        x.Click();
        x.Tool("key --delay 40 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
        x.Type("Vesna");
        x.Tap("Return");
        // The cursor off the name, over no item, for its picture.
        PointAt(x, 650, 300);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        pilotNamed = BrightestScreen(x, "x_pilot_named", PilotNameField);

        // Into the mission: Return starts it, Space takes off once it is loaded.
        x.Tap("Return");
        ASSERT_TRUE(run.WaitFor("TEST: mission ready")) << run.Log() << run.Errors();
        // The loading screen reads the key held, not pressed.
        Hold(x, "space", std::chrono::milliseconds(500));
        ASSERT_TRUE(run.Shown("Game")) << run.Log();
        const Picture start = Screen(x, "x_takeoff");
        // The keyboard scheme: Up pushes the nose down, Left rolls to the left. Each held key
        // turns the aircraft its way about its own axes, from one logged attitude to the next,
        // well beyond what flying on alone does; the attitudes logged from just before the key
        // went down to just after it came up are summed.
        const size_t beforeUp = run.AttitudesAfter(0).size();
        ASSERT_GT(beforeUp, 0u) << "the aircraft's attitude was never logged\n" << run.Log();
        Hold(x, "Up", std::chrono::milliseconds(1000));
        std::vector<ProgramRun::Attitude> seen = run.AttitudesAfter(run.Attitudes().size());
        double pitched = 0.0;  // degrees the nose went up (negative: down) towards the aircraft's up
        for (size_t i = beforeUp; i < seen.size(); ++i)
            pitched += std::asin(std::clamp(Dot(seen[i].nose - seen[i - 1].nose, seen[i - 1].up), -1.0, 1.0)) * Degrees;
        Screen(x, "x_nose_down");
        const size_t beforeLeft = run.Attitudes().size();
        Hold(x, "Left", std::chrono::milliseconds(1500));
        seen = run.AttitudesAfter(run.Attitudes().size());
        double rolled = 0.0;  // degrees the aircraft rolled to the left about its nose
        std::string steps;
        for (size_t i = beforeLeft; i < seen.size(); ++i) {
            const Vec& a = seen[i - 1].up;
            const Vec& b = seen[i].up;
            const double step = LeftRollSign * std::atan2(Dot(seen[i - 1].nose, Cross(a, b)), Dot(a, b)) * Degrees;
            rolled += step;
            steps += " " + std::to_string(std::lround(step));
        }
        std::printf("the roll's steps:%s\n", steps.c_str());
        const Picture flying = Screen(x, "x_flying");
        std::printf("Up held: the nose pitched %.1f degrees; Left held: the aircraft rolled %.1f degrees left\n",
                    pitched, rolled);
        EXPECT_LT(pitched, -10.0) << "Up held did not push the nose down";
        EXPECT_GT(rolled, 30.0) << "Left held did not roll the aircraft to the left";
        EXPECT_GT(ShareDiffering(start, flying), 0.2) << "the view did not move in flight";

        // Escape leaves the mission for the main menu; Up from the first item wraps round to Exit.
        x.Tap("Escape");
        ASSERT_TRUE(run.Shown("Main menu")) << run.Log();
        ASSERT_TRUE(run.FocusOn(x, "Up", 5)) << run.Log();
        x.Tap("Return");
        ASSERT_TRUE(run.WaitFor("TEST: quit question open")) << run.Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Screen(x, "x_quit_question");
        x.Tap("y");
        int status = -1;
        ASSERT_TRUE(run.Ended(status)) << "the quit question's yes did not end the program\n" << run.Log();
        EXPECT_TRUE(WIFEXITED(status)) << status << run.Errors();
        EXPECT_EQ(WEXITSTATUS(status), 0) << run.Errors();
        const std::string errors = run.Errors();
        for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
            EXPECT_EQ(errors.find(report), std::string::npos) << errors;
    }

    // What the first start saved.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile((root / "config" / "corvane2" / "Default.QMS").string(), bytes)) << "no settings file";
    SettingsRecord saved;
    ASSERT_EQ(DecodeSettings(bytes, saved), SettingsCheck::Ok);
    EXPECT_LT(saved.effectsVolume, 0.45f);
    EXPECT_GT(saved.musicVolume, 0.55f);
    EXPECT_EQ(saved.controlScheme, 1) << "the keyboard";
    const std::string name(saved.playerName.View());
    EXPECT_EQ(name, "Vesna");

    {
        ProgramRun run(data);
        ASSERT_TRUE(run.WaitFor("Stage 3")) << run.Log() << run.Errors();
        x.Tool("key Escape");
        ASSERT_TRUE(run.Shown("Main menu")) << run.Log() << run.Errors();
        // Print Screen writes the next screenshot into the working folder.
        x.Tap("Print");
        ASSERT_TRUE(run.FocusOn(x, "Down", 3)) << run.Log();
        x.Tap("Return");
        ASSERT_TRUE(run.Shown("Options menu")) << run.Log();
        ASSERT_TRUE(run.FocusOn(x, "Down", 1)) << run.Log();
        x.Tap("Return");
        ASSERT_TRUE(run.Shown("Audio menu")) << run.Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Picture audio = Screen(x, "x_audio_second_start");
        // The sliders' column.
        EXPECT_GT(ShareLikeTheChange(audioBefore, audioChanged, audio, Area{380, 160, 590, 290}), 0.8) << "the volumes as the first start left them";
        x.Tap("Escape");
        ASSERT_TRUE(run.Shown("Options menu")) << run.Log();
        ASSERT_TRUE(run.FocusOn(x, "Down", 2)) << run.Log();
        x.Tap("Return");
        ASSERT_TRUE(run.Shown("Controls menu")) << run.Log();
        x.Tap("Tab");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Picture controls = Screen(x, "x_controls_second_start");
        EXPECT_GT(ShareLikeTheChange(controlsBefore, controlsChanged, controls), 0.7) << "the keyboard scheme in use";
        x.Tap("Escape");
        ASSERT_TRUE(run.Shown("Options menu")) << run.Log();
        x.Tap("Escape");
        ASSERT_TRUE(run.Shown("Main menu")) << run.Log();
        x.Tap("Return");
        ASSERT_TRUE(run.Shown("Mission Selection")) << run.Log();
        x.Tap("Return");
        ASSERT_TRUE(run.WaitFor("TEST: screen")) << run.Log();
        x.Tap("Return");
        ASSERT_TRUE(run.Shown("Single player")) << run.Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Picture pilot = BrightestScreen(x, "x_pilot_second_start", PilotNameField);
        // The name's field. Scaled to the display, the letters' soft edges fall either side of
        // the brightness that tells them, whichever grey the field's focus gives the text.
        EXPECT_GT(ShareLikeTheChange(pilotBefore, pilotNamed, pilot, PilotNameField, true), 0.7) << "the pilot's name as typed";

        x.Tap("Escape");
        ASSERT_TRUE(run.Shown("Mission Selection")) << run.Log();
        x.Tap("Escape");
        ASSERT_TRUE(run.Shown("Main menu")) << run.Log();
        ASSERT_TRUE(run.FocusOn(x, "Up", 5)) << run.Log();
        x.Tap("Return");
        ASSERT_TRUE(run.WaitFor("TEST: quit question open")) << run.Log();
        x.Tap("y");
        int status = -1;
        ASSERT_TRUE(run.Ended(status)) << run.Log();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run.Errors();
    }

    const fs::path shot = data / "Shot0001.TGA";
    ASSERT_TRUE(fs::exists(shot)) << "Print Screen wrote no screenshot";
    const std::string tga = ReadText(shot);
    ASSERT_EQ(tga.size(), size_t(18) + size_t(WindowWidth) * WindowHeight * 4);
    std::vector<uint32_t> pixels(size_t(WindowWidth) * WindowHeight);
    for (int y = 0; y < WindowHeight; ++y) {
        for (int xx = 0; xx < WindowWidth; ++xx) {
            const auto* p = reinterpret_cast<const uint8_t*>(tga.data()) + 18 + (size_t(WindowHeight - 1 - y) * WindowWidth + xx) * 4;
            pixels[size_t(y) * WindowWidth + xx] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    }
    port::gfx::testing::WritePicture(fs::path(binary ? binary : ".") / "pictures", "x_screenshot", pixels.data(),
                                     WindowWidth, WindowHeight);

    // The main menu on the screen is the program's picture of it (but for the radar's sweep and
    // the scaling's softening), scaled 1.28 both ways: a 4:3 picture on a 4:3 display fills it,
    // with no bars. A picture left at its own size in a corner matches nowhere but that corner.
    int like = 0;
    for (int y = 0; y < WindowHeight; ++y) {
        const int sy = std::min(menu.height - 1, int((y + 0.5) * menu.height / WindowHeight));
        for (int xx = 0; xx < WindowWidth; ++xx) {
            const int sx = std::min(menu.width - 1, int((xx + 0.5) * menu.width / WindowWidth));
            like += Near(menu.At(sx, sy), pixels[size_t(y) * WindowWidth + xx], 24) ? 1 : 0;
        }
    }
    EXPECT_GT(double(like) / (WindowWidth * WindowHeight), 0.85)
        << "the screen does not show the program's picture whole, scaled to the display";
}

}  // namespace
}  // namespace zk
