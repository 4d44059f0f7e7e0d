// The program entry's pure parts: the switches, the version text, the start-up display mode
// and the window's place.

#include "game/app/CommandLine.h"
#include "game/app/GameEntry.h"

#include "engine/base/Engine.h"
#include "engine/base/EngineCommands.h"
#include "engine/core/DebugView.h"
#include "engine/core/Debugger.h"
#include "engine/render/D3D8RenderFacility.h"
#include "port/gfx/RecordingDevice.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace zk {
namespace {

// The tests hand literal input to the entry's helpers and compare the answers with fixed tables.
// Two of them need a setting around the call. The version test fills the global VersionString and
// catches the debug output in a view that it installs and takes away again. The display mode test
// sends its lists through a render facility on a recording driver, so a device has to be selected
// before the modes can be read.
TEST(GameEntry, JoinArgumentsWithBlanks) {
    const char* argv[] = {"corvane2", "-l", "english", "-W2"};
    // The program's name at index 0 is left out, so a count of 1 gives an empty line.
    EXPECT_EQ(JoinArguments(4, argv), "-l english -W2");
    EXPECT_EQ(JoinArguments(1, argv), "");
}

TEST(GameEntry, Switches) {
    struct Case {
        const char* line;
        bool fullScreen;
        bool intro;
        bool sound;
        // Stays 0 when no digit follows the switch, as in -W and -W-.
        int warningLevel;
        // Stays -1 when the line ends right after -V.
        int adapter;
        const char* language;
    };
    // The display, intro and sound switches turn a default of true over, so -F twice ends at true
    // again. A level of 9 is held to 3. The language skips one character after its letter, blank
    // or not, so -Lenglish gives NGLISH. It is put in capitals and ends at the next dash, which
    // begins a new switch even without a blank before it, as in -L deutsch-M.
    const Case cases[] = {
        {"", true, true, true, 0, -1, ""},
        {"-f -m -s", false, false, false, 0, -1, ""},
        {"-F -F", true, true, true, 0, -1, ""},
        {"-l english -w9", true, true, true, 3, -1, "ENGLISH"},
        {"-Lenglish", true, true, true, 0, -1, "NGLISH"},
        {"-L deutsch-M", true, false, true, 0, -1, "DEUTSCH"},
        {"-W2 -V1", true, true, true, 2, 1, ""},
        {"-W", true, true, true, 0, -1, ""},
        {"-V", true, true, true, 0, -1, ""},
        {"-M -V", true, false, true, 0, -1, ""},
        {"-L", true, true, true, 0, -1, ""},
        {"-L ", true, true, true, 0, -1, ""},
        {"-S -L", true, true, false, 0, -1, ""},
        {"-W-", true, true, true, 0, -1, ""},
        {"-X -Q - -", true, true, true, 0, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const StartupOptions o = ParseCommandLine(c.line);
        EXPECT_EQ(o.fullScreen, c.fullScreen);
        EXPECT_EQ(o.playIntro, c.intro);
        EXPECT_EQ(o.soundOn, c.sound);
        EXPECT_EQ(o.warningLevel, c.warningLevel);
        EXPECT_EQ(o.adapter, c.adapter);
        EXPECT_EQ(o.language, c.language);
    }
}

class Lines final : public DebugView {
public:
    // Copies the text, so the lines can still be compared after the sender's string is gone.
    void Receive(const SharedString& line) override { lines.emplace_back(line.View()); }
    std::vector<std::string> lines;
};

TEST(GameEntry, VerPrintsTheBuild) {
    VersionString = VersionText(__DATE__);
    // __DATE__ fills a one-digit day with a blank, hence the blank in the first day position of
    // the pattern.
    EXPECT_TRUE(std::regex_match(VersionString.CStr(), std::regex(R"(Build 1 \([A-Z][a-z]{2} [ 123]\d \d{4}\))")))
        << VersionString.CStr();
    EXPECT_EQ(VersionText("Mar  9 2004"), "Build 1 (Mar  9 2004)");

    Engine engine;
    RegisterEngineCommands(engine);
    Lines view;
    Debugger::Get().SetView(&view);
    // Drops anything that came in while the view was set, leaving only the output of VER to
    // compare.
    view.lines.clear();
    ASSERT_TRUE(engine.ExecuteCommand(SharedString("VER"), SharedString()));
    // The view is a local of this test, so the debugger must let go of it before it is destroyed.
    Debugger::Get().SetView(nullptr);
    EXPECT_EQ(view.lines, std::vector<std::string>{VersionString.CStr()});
}

// The mode list as the recording adapter reports it, through the render facility.
TEST(GameEntry, StartModeFromTheAdaptersList) {
    using Mode = port::gfx::DisplayMode;
    struct Case {
        const char* what;
        std::vector<Mode> modes;
        DisplayMode expected;
    };
    const Case cases[] = {
        {"refresh 0 wins at once", {{800, 600, 32, 75}, {800, 600, 32, 0}, {800, 600, 32, 85}}, {800, 600, 32, 0}},
        {"else the highest refresh", {{800, 600, 32, 60}, {800, 600, 32, 85}, {800, 600, 32, 75}}, {800, 600, 32, 85}},
        {"only 800x600 at 32 bits counts",
         {{800, 600, 16, 0}, {1024, 768, 32, 0}, {800, 600, 32, 60}},
         {800, 600, 32, 60}},
        {"none listed: any refresh", {{640, 480, 32, 60}, {800, 600, 16, 60}}, {800, 600, 32, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port::gfx::RecordingScript script;
        script.modes = {c.modes};
        D3D8RenderFacility facility(std::make_unique<port::gfx::RecordingDriver>(script), nullptr);
        // Fills facility.modes for the line below; -1 is also what the switches give when no
        // adapter is named.
        facility.SelectDevice(-1);
        const DisplayMode chosen = ChooseStartMode(facility.modes);
        EXPECT_EQ(chosen.width, c.expected.width);
        EXPECT_EQ(chosen.height, c.expected.height);
        EXPECT_EQ(chosen.bitsPerPixel, c.expected.bitsPerPixel);
        EXPECT_EQ(chosen.refresh, c.expected.refresh);
    }
}

TEST(GameEntry, WindowCentredOnTheDesktop) {
    struct Case {
        Rect desktop;
        Rect expected;
    };
    // The window is 800 by 600. On the third desktop, 1280 wide and starting at 1920, left is 1920
    // + (1280 - 800) / 2 = 2160. At a width of 797 the offset is -3 / 2 = -1, and at 799 it is -1
    // / 2 = 0, where rounding down would give -2 and -1.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {560, 240, 1360, 840}},
        {{0, 0, 1366, 768}, {283, 84, 1083, 684}},
        {{1920, 0, 3200, 1024}, {2160, 212, 2960, 812}},
        // Smaller than the window: the offsets truncate toward zero.
        {{0, 0, 797, 597}, {-1, -1, 799, 599}},
        {{0, 0, 799, 599}, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        const Rect r = CentredWindowRect(c.desktop);
        EXPECT_EQ(r.left, c.expected.left) << c.desktop.right;
        EXPECT_EQ(r.top, c.expected.top) << c.desktop.right;
        EXPECT_EQ(r.right, c.expected.right) << c.desktop.right;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.desktop.right;
    }
}

}  // namespace
}  // namespace zk
