/*
 * Drives the in-game console through simulated keys and frames, then checks what it prints, logs,
 * remembers and draws. A typed line goes from the rig's keyboard into a frame, where the console
 * echoes it, finds a command for it and may add a reply. Output lines are read newest first,
 * whereas the log file runs oldest first, so the tests reverse one to compare it with the other.
 * States and commands made inside a test are locals, so they are detached from the longer-lived
 * engine before the test returns.
 */
#include "engine/base/EngineCommands.h"
#include "engine/core/Debugger.h"
#include "engine/ui/GraphicalConsole.h"
#include "engine/ui/tests/UiTestSupport.h"

#include <fstream>
#include <iterator>

namespace zk {
namespace {

using uitest::RigOptions;
using uitest::ScratchDirectory;
using uitest::UiRig;

// Binary mode keeps the CR LF pairs that the log tests compare, even where text mode would
// translate them. A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ConsoleTest : public ::testing::Test {
protected:
    // The cast is unchecked: it holds only while the rig's engine owns a GraphicalConsole.
    GraphicalConsole& Console() { return *static_cast<GraphicalConsole*>(rig.engine->console.get()); }

    // The assertion returns from this helper only; a test that calls it carries on after a
    // failure.
    void OpenConsole() {
        rig.Tap(Key::Grave);
        rig.Frame();
        ASSERT_TRUE(Console().IsOpen());
    }
    // Typed text reaches the input line without a frame, as the history test shows, but the Return
    // key needs the frame that follows it.
    void Enter(const std::string& text) {
        rig.Type(text);
        rig.Tap(Key::Return);
        rig.Frame();
    }
    // Needs at least one output line, because front() on an empty list is undefined. The text is
    // copied out before the expression ends.
    std::string Newest() { return std::string(Console().OutputLines().front().View()); }

    ScratchDirectory scratch;  // first: the console's log file goes here
    // Members are destroyed in reverse order, so the engine and its console are gone before the
    // scratch directory is.
    UiRig rig{RigOptions{true}};
};

TEST_F(ConsoleTest, LowerCaseExitStopsTheEngine) {
    OpenConsole();
    ASSERT_TRUE(rig.engine->IsRunning());
    Enter("exit");
    EXPECT_FALSE(rig.engine->IsRunning());
    // The echo is still the newest line, so exit prints nothing after it.
    EXPECT_EQ(Newest(), "exit");
    EXPECT_EQ(Console().InputLine(), "");
}

TEST_F(ConsoleTest, ABlankLineIsNotRecognizedAndTheLogFileSaysSo) {
    OpenConsole();
    Enter("   ");
    EXPECT_EQ(Newest(), "Command not recognized");
    const std::string log = ReadFile(scratch.Path("zkConsole.log"));
    EXPECT_NE(log.find("   \r\nCommand not recognized\r\n"), std::string::npos);
}

TEST_F(ConsoleTest, TheLogFileHoldsEveryDeliveredLineEndingInCrLf) {
    Debugger::Get().Printf("first line %d", 1);
    Debugger::Get().Log(1, "an error");
    Debugger::Get().Log(3, "information is never delivered");
    Console().Receive("direct");

    std::vector<SharedString> lines = Console().OutputLines();
    // Lines may already have arrived while the engine started, so three is a minimum and the exact
    // text is built from the console's own list.
    ASSERT_GE(lines.size(), 3u);
    std::string expected;
    // Walks the list backwards to get the file's order. The full comparison below then catches a
    // missing, extra or reordered line.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) expected += std::string(it->View()) + "\r\n";
    const std::string log = ReadFile(scratch.Path("zkConsole.log"));
    EXPECT_EQ(log, expected);
    EXPECT_NE(log.find("first line 1\r\nan error\r\ndirect\r\n"), std::string::npos);
    EXPECT_EQ(log.find("information"), std::string::npos);
}

TEST_F(ConsoleTest, BufferCommandsKeepTheirMinimums) {
    OpenConsole();
    struct Case {
        const char* typed;
        int output;
        int history;
    };
    // The rows run on one console, so each starts from the sizes the previous row left. A request
    // of 50 is raised to 128 and one of 3 to 8, larger values are taken as they are, and setbuffer
    // without a number goes back to 128 while the history keeps its 12.
    const Case cases[] = {
        {"setbuffer 50", 128, 8},      {"SetBuffer 200", 200, 8}, {"setinputbuffer 3", 200, 8},
        {"setinputbuffer 12", 200, 12}, {"setbuffer", 128, 12},
    };
    for (const Case& c : cases) {
        Enter(c.typed);
        EXPECT_EQ(Console().OutputSize(), c.output) << c.typed;
        EXPECT_EQ(Console().HistorySize(), c.history) << c.typed;
    }
}

TEST_F(ConsoleTest, TheCurrentStateCommandsComeFirst) {
    struct Probe : ConsoleCommand {
        Probe() { name = "EXIT"; }
        void Execute(const SharedString& a) override { args = std::string(a.View()); }
        // The dash tells a command that never ran from one that ran with empty arguments.
        std::string args = "-";
    };
    MLP state;
    Probe probe;
    state.AddCommand(&probe);
    rig.engine->SetCurrent(&state);
    OpenConsole();
    Enter("Exit now please");
    EXPECT_TRUE(rig.engine->IsRunning());
    EXPECT_EQ(probe.args, "NOW PLEASE");
    // The state is destroyed when this body ends, before the fixture's engine, which must not keep
    // pointing at it.
    rig.engine->SetCurrent(nullptr);
}

// A typed line goes to the current state's commands, then the engine's, then the console's
// own; only when none has the word does the console answer that it is not recognized.
TEST_F(ConsoleTest, ALineGoesToTheStateThenTheEngineThenTheConsole) {
    struct Probe : ConsoleCommand {
        explicit Probe(const char* n) { name = n; }
        void Execute(const SharedString& a) override { calls.emplace_back(a.View()); }
        std::vector<std::string> calls;
    };
    struct ReadyState : MLP {
        bool IsInitialised() override { return true; }
    };
    ReadyState state;
    Probe zoom("ZOOM");
    state.AddCommand(&zoom);
    Probe consoleVer("VER");  // the engine's VER is found first
    Console().AddCommand(&consoleVer);
    rig.engine->SetCurrent(&state);
    VersionString = "Corvane II test";
    OpenConsole();

    struct Case {
        const char* typed;
        std::vector<std::string> added;  // newest first
    };
    // The state takes zoom, the engine takes fps and ver, and the console itself takes setbuffer.
    // The echo comes last in each list because it is printed before any reply. The final row shows
    // that the whole word must match: zoomin does not reach ZOOM.
    const Case cases[] = {
        {"zoom in", {"zoom in"}},
        {"fps 1", {"FPS Counter enabled", "fps 1"}},
        {"ver", {"Corvane II test", "ver"}},
        {"setbuffer 300", {"setbuffer 300"}},
        {"teleport home", {"Command not recognized", "teleport home"}},
        {"Zoom", {"Zoom"}},
        {"zoomin", {"Command not recognized", "zoomin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const size_t before = Console().OutputLines().size();
        Enter(c.typed);
        const std::vector<SharedString> lines = Console().OutputLines();
        // The exact count catches stray output, and stopping here keeps the loop below from
        // indexing past the end.
        ASSERT_EQ(lines.size(), before + c.added.size());
        for (size_t i = 0; i < c.added.size(); ++i) EXPECT_EQ(lines[i], c.added[i].c_str()) << i;
    }
    EXPECT_EQ(zoom.calls, (std::vector<std::string>{"IN", ""}));
    EXPECT_TRUE(consoleVer.calls.empty());
    EXPECT_NE(rig.engine->Flags() & Engine::FlagShowFps, 0u);
    EXPECT_EQ(Console().OutputSize(), 300);
    EXPECT_TRUE(rig.engine->IsRunning());

    // The console outlives this local command, so it has to let go of the pointer first.
    Console().RemoveCommand(&consoleVer);
    rig.engine->SetCurrent(nullptr);
}

TEST_F(ConsoleTest, HistoryRecallWithUpAndDown) {
    OpenConsole();
    rig.Tap(Key::Up);  // empty history: nothing
    rig.Frame();
    EXPECT_EQ(Console().InputLine(), "");

    Enter("fps");
    Enter("ver");
    rig.Tap(Key::Down);  // from a fresh line: the newest entry
    rig.Frame();
    EXPECT_EQ(Console().InputLine(), "ver");
    rig.Tap(Key::Up);
    rig.Frame();
    EXPECT_EQ(Console().InputLine(), "fps");
    rig.Tap(Key::Up);  // stays on the oldest
    rig.Frame();
    EXPECT_EQ(Console().InputLine(), "fps");
    rig.Type("x");  // the recalled line is a copy: typing leaves the history alone
    EXPECT_EQ(Console().InputLine(), "fpsx");
    // Entry 0 is the newest, ver, so fps sits at 1 and is unchanged by the x typed after recalling
    // it.
    EXPECT_EQ(Console().History()[1], "fps");
}

// The size is 128 and a quarter more is 160. At 159 lines an update leaves the output alone; the
// 160th line brings it back to 128, with the newest line kept at the front.
TEST_F(ConsoleTest, OutputIsCutToItsSizeAfterAQuartersGrowth) {
    const size_t start = Console().OutputLines().size();
    for (size_t i = start; i < 159; ++i) Console().Receive("line");
    Console().Update(0.01f);
    EXPECT_EQ(Console().OutputLines().size(), 159u);
    Console().Receive("newest");
    Console().Update(0.01f);
    const auto lines = Console().OutputLines();
    EXPECT_EQ(lines.size(), 128u);
    EXPECT_EQ(lines.front(), "newest");
}

TEST_F(ConsoleTest, SlidesInOneSecondAndDrawsNothingWhenHidden) {
    rig.calls.clear();
    Console().Draw();
    EXPECT_TRUE(rig.calls.empty());
    Console().Open();
    Console().Update(0.5f);
    EXPECT_FLOAT_EQ(Console().Slide(), 0.5f);
    // 0.5 + 0.75 would be 1.25, so this step checks the stop at fully open. Closing then runs at
    // the same rate, from 1 down to 0.75 in a quarter second.
    Console().Update(0.75f);
    EXPECT_FLOAT_EQ(Console().Slide(), 1.0f);
    Console().Close();
    Console().Update(0.25f);
    EXPECT_FLOAT_EQ(Console().Slide(), 0.75f);
}

TEST_F(ConsoleTest, ALongLineIsShownOnSeveralRows) {
    Console().Open();
    Console().Update(1.0f);
    // 10-pixel glyphs on an 800-pixel viewport: 78 characters a row.
    Console().Receive(SharedString(std::string(200, 'x')));
    rig.calls.clear();
    Console().Draw();
    // 200 characters at 78 a row need three rows (78, 78 and 44). The other lines take one row
    // each, hence the count less one, plus three.
    EXPECT_EQ(rig.CountCalls("DrawTextRange"), static_cast<int>(Console().OutputLines().size()) - 1 + 3);
}

TEST(ConsoleWrap, EveryRowTakesAtLeastOneCharacter) {
    const auto font = uitest::MakeFont(10.0f, 15);
    struct Case {
        const char* line;
        float width;
        std::vector<std::pair<int, int>> rows;
    };
    // Rows are pairs of start and count. A width of 45 holds four 10-pixel glyphs, so ten
    // characters split into 4, 4 and 2. Taking one character even at width 0 is what lets the
    // wrapping finish; an empty line gives no rows.
    const Case cases[] = {
        {"abcdefghij", 1000.0f, {{0, 10}}},
        {"abcdefghij", 45.0f, {{0, 4}, {4, 4}, {8, 2}}},
        {"abc", 5.0f, {{0, 1}, {1, 1}, {2, 1}}},  // each glyph wider than the row
        {"abc", 0.0f, {{0, 1}, {1, 1}, {2, 1}}},
        {"", 100.0f, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> rows;
        for (const Range& r : GraphicalConsole::Wrap(c.line, font.get(), c.width)) rows.emplace_back(r.start, r.count);
        EXPECT_EQ(rows, c.rows) << c.line << " " << c.width;
    }
}

}  // namespace
}  // namespace zk
