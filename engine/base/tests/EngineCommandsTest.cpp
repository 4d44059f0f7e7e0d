/*
 * Checks the engine's own console commands by calling ExecuteCommand directly and then reading the
 * result from where it shows: engine flags and fields, the recording console's lines, the captured
 * debug output or the render facility. Each test gets a new rig and so a new engine, but the
 * debugger's warning level and the texture factory pointer are shared by the whole process. Tests
 * that change those put them back before they end.
 */
#include "engine/base/EngineCommands.h"
#include "engine/base/tests/EngineTestDoubles.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

using testing::EngineRig;
using testing::LogCapture;
using testing::RecordingState;

// Runs one of the engine's own commands as the console hands it over: the word and the
// upper-cased rest of the line. Which map answers a typed line is the console's business and is
// tested with the real console.
void Execute(Engine& engine, const char* commandName, const char* args = "") {
    // ExecuteCommand returns false for a name the engine lacks, so a misspelt command fails here
    // under its own name and the test goes on.
    EXPECT_TRUE(engine.ExecuteCommand(commandName, args)) << commandName;
}

class EngineCommandsTest : public ::testing::Test {
protected:
    std::vector<std::string>& Replies() { return rig.console->lines; }
    bool Shown(uint32_t flag) { return (rig.engine->Flags() & flag) != 0; }

    EngineRig rig;
};

// "1" sets the flag, "0" clears it, and blank or empty text toggles it. "X" turns it on here from
// off. Each command sends one reply naming the new state, even when nothing changed.
TEST_F(EngineCommandsTest, CounterSwitchesSetClearOrToggleAndReplyToTheConsole) {
    struct Case {
        const char* command;
        uint32_t flag;
        const char* label;
    };
    const Case cases[] = {
        {"FPS", Engine::FlagShowFps, "FPS Counter"},
        {"POLY", Engine::FlagShowPrimitives, "Polycounter"},
        {"VERTEX", Engine::FlagShowVertices, "Vertexcounter"},
        {"TEXSWITCH", Engine::FlagShowTexSwitches, "TexSwitchcounter"},
        {"VBSWITCH", Engine::FlagShowVBSwitches, "VBSwitchcounter"},
    };
    Debugger::Get().SetWarningLevel(0);  // the replies do not depend on it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string on = std::string(c.label) + " enabled";
        const std::string off = std::string(c.label) + " disabled";
        Replies().clear();

        // Sent twice to tell setting from toggling: a toggle would leave the flag off after the
        // second call.
        Execute(*rig.engine, c.command, "1");
        Execute(*rig.engine, c.command, "1");
        EXPECT_TRUE(Shown(c.flag));
        Execute(*rig.engine, c.command, "   0");
        EXPECT_FALSE(Shown(c.flag));
        Execute(*rig.engine, c.command, "   ");  // blanks only: toggles
        EXPECT_TRUE(Shown(c.flag));
        Execute(*rig.engine, c.command, "");
        EXPECT_FALSE(Shown(c.flag));
        Execute(*rig.engine, c.command, "X");
        EXPECT_TRUE(Shown(c.flag));
        // Six commands give six replies, one for each call above in the same order.
        EXPECT_EQ(Replies(), (std::vector<std::string>{on, on, off, on, off, on}));
    }
    // Each pass ends with its flag on and leaves the others alone, so after the loop the five
    // flags together must fill the whole statistics mask.
    EXPECT_EQ(rig.engine->Flags() & Engine::FlagStatisticsMask, Engine::FlagStatisticsMask);
}

TEST_F(EngineCommandsTest, SetWarningLevel) {
    // Levels 0 to 2 are taken as given, with leading blanks skipped. Anything outside that range,
    // as well as an empty argument, gives 3: "7" and "-1" both do. The "1" after the empty case
    // shows that the level can come down again.
    const std::pair<const char*, int> cases[] = {{"0", 0}, {" 1", 1}, {"2", 2}, {"7", 3}, {"", 3}, {"1", 1}, {"-1", 3}};
    for (const auto& [args, level] : cases) {
        Execute(*rig.engine, "SETWARNINGLEVEL", args);
        EXPECT_EQ(Debugger::Get().GetWarningLevel(), level) << '"' << args << '"';
    }
    Debugger::Get().SetWarningLevel(0);
}

TEST_F(EngineCommandsTest, TimeScalarScalesLaterFramesAndIsPrinted) {
    RecordingState state(&rig.log, "Game");
    rig.engine->SetCurrent(&state);
    LogCapture capture;

    Execute(*rig.engine, "SETTIMESCALAR", " 0.5");
    // The clock reports 0.2 seconds for the next frame; scaled by 0.5 that makes a frame time of
    // 0.1.
    rig.clock->steps = {0.2f};
    rig.engine->Frame();
    EXPECT_FLOAT_EQ(rig.engine->frameTime, 0.1f);
    Execute(*rig.engine, "GETTIMESCALAR", "IGNORED");
    EXPECT_EQ(capture.Printed().back(), "Scalar = 0.500000");

    Execute(*rig.engine, "SETTIMESCALAR", "FAST");  // does not parse: the game stands still
    rig.clock->steps = {0.2f};
    rig.engine->Frame();
    EXPECT_FLOAT_EQ(rig.engine->timeScalar, 0.0f);
    EXPECT_FLOAT_EQ(rig.engine->frameTime, 0.0f);

    // Texts the C parse reads as NaN or infinity (or that overflow a float) stop the game too,
    // rather than poison every later time step.
    for (const char* args : {"NAN", " INF", "-INFINITY", "1E40"}) {
        // Reset before each text, since a zero left over from the previous one would let the check
        // pass without the command doing anything.
        rig.engine->timeScalar = 1.0f;
        Execute(*rig.engine, "SETTIMESCALAR", args);
        EXPECT_EQ(rig.engine->timeScalar, 0.0f) << args;
    }
    rig.clock->steps = {0.2f};
    rig.engine->Frame();
    EXPECT_EQ(rig.engine->frameTime, 0.0f);
}

// The count includes the current state, which is listed last. With nothing stacked, MainMenu is
// entry 0. After two pushes over no state, the stack holds null and MainMenu, and the current
// Options makes the third entry.
TEST_F(EngineCommandsTest, PrintMLPStackListsTheStackThenTheCurrentState) {
    RecordingState menu(&rig.log, "MainMenu");
    rig.engine->SetCurrent(&menu);
    LogCapture capture;
    Execute(*rig.engine, "PRINTMLPSTACK");
    EXPECT_EQ(capture.Printed(), (std::vector<std::string>{"MLPStack has 1 entries", "0. MainMenu"}));

    // A push over no state stacks a null entry.
    RecordingState options(&rig.log, "Options");
    rig.engine->SetCurrent(nullptr);
    rig.engine->Push(&menu);
    rig.engine->Push(&options);
    // Drops the first listing so that the comparison sees only the second.
    capture.lines.clear();
    Execute(*rig.engine, "PRINTMLPSTACK");
    EXPECT_EQ(capture.Printed(),
              (std::vector<std::string>{"MLPStack has 3 entries", "0. null", "1. MainMenu", "2. Options"}));
}

TEST_F(EngineCommandsTest, WireframeTakesAnIntegerOrToggles) {
    bool& wireframe = rig.render->wireframe;
    // Any non-zero integer turns it on, which is why 2 is used here rather than 1.
    Execute(*rig.engine, "WIREFRAME", "2");
    EXPECT_TRUE(wireframe);
    Execute(*rig.engine, "WIREFRAME", "0");
    EXPECT_FALSE(wireframe);
    Execute(*rig.engine, "WIREFRAME");
    EXPECT_TRUE(wireframe);
    Execute(*rig.engine, "WIREFRAME");
    EXPECT_FALSE(wireframe);
}

TEST_F(EngineCommandsTest, TextureListingsVersionVSyncAndExit) {
    testing::RecordingTextureFactory textures;
    // Set directly, so Instance() returns this object without needing a creator.
    TextureFactory::instance = &textures;
    Execute(*rig.engine, "USEDTEX");
    Execute(*rig.engine, "UNUSEDTEX");
    Execute(*rig.engine, "UNUSEDTEX");
    EXPECT_EQ(textures.listLoadedCalls, 1);
    EXPECT_EQ(textures.listUnusedCalls, 2);
    // The factory is local to this test while the rig outlives the test body, so the pointer must
    // not be left behind.
    TextureFactory::instance = nullptr;

    VersionString = "Corvane II 1.0";
    Debugger::Get().SetWarningLevel(0);
    Execute(*rig.engine, "VER");
    EXPECT_EQ(Replies().back(), "Corvane II 1.0");

    // VSYNC is accepted, but it must neither reply nor change a flag; both are compared with their
    // values from just before the call.
    const size_t before = Replies().size();
    const uint32_t flags = rig.engine->Flags();
    Execute(*rig.engine, "VSYNC", "1");
    EXPECT_EQ(Replies().size(), before);
    EXPECT_EQ(rig.engine->Flags(), flags);

    EXPECT_TRUE(rig.engine->IsRunning());
    Execute(*rig.engine, "EXIT");
    EXPECT_FALSE(rig.engine->IsRunning());
}

// The names are checked one by one and then the total, so a command added without being listed
// here fails the size check.
TEST_F(EngineCommandsTest, AllFifteenAreRegisteredUnderTheirExactNames) {
    for (const char* n : {"EXIT", "FPS", "POLY", "VERTEX", "TEXSWITCH", "VBSWITCH", "SETWARNINGLEVEL",
                          "SETTIMESCALAR", "GETTIMESCALAR", "PRINTMLPSTACK", "VSYNC", "WIREFRAME", "USEDTEX",
                          "UNUSEDTEX", "VER"})
        EXPECT_EQ(rig.engine->commands.count(n), 1u) << n;
    EXPECT_EQ(rig.engine->commands.size(), 15u);

    // Names match exactly; the console upper-cases what is typed. A name the engine lacks is
    // left for the console to answer.
    EXPECT_FALSE(rig.engine->ExecuteCommand("exit", ""));
    EXPECT_FALSE(rig.engine->ExecuteCommand("TELEPORT", "HOME"));
    EXPECT_TRUE(rig.engine->IsRunning());
    EXPECT_TRUE(Replies().empty());
}

}  // namespace
}  // namespace zk
