/*
 * Drives whole engine frames, and the engine's start-up and shutdown, with recording parts in
 * place of the real ones. The rig's parts write to one log, so comparing that log checks the order
 * of steps across input, state, console, audio and rendering. Time comes from a manual clock whose
 * steps the test sets before calling Frame, which makes the expected frame times exact sums.
 * Factories, creators and hooks are static, so each test that installs one clears it again.
 */
#include "engine/base/tests/EngineTestDoubles.h"

#include "engine/core/TaskQueue.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

using testing::CallLog;
using testing::EngineRig;
using testing::LogCapture;
using testing::RecordingState;

// The posted task takes no arguments and finds its log here. Tests set it before posting and clear
// it at the end, because the log belongs to their local rig; while it is null the task records
// nothing.
CallLog* g_taskLog = nullptr;
void RecordTask() { testing::Record(g_taskLog, "Task"); }

bool Contains(const CallLog& log, const std::string& call) {
    return std::find(log.begin(), log.end(), call) != log.end();
}

// Posted tasks run before input is read, so their effects are in place for the same frame. The
// state updates before the console, and the console draws after the state, on top of it.
// Statistics are formatted before the scene ends, and the audio frame closes last.
TEST(EngineFrame, RunsItsStepsInOrder) {
    EngineRig rig;
    RecordingState state(&rig.log, "Menu");
    rig.engine->SetCurrent(&state);
    g_taskLog = &rig.log;
    int tag = 0;
    rig.engine->taskQueue.Post(&RecordTask, &tag);

    rig.engine->Frame();

    const CallLog expected = {
        "Task",          "Input.Update",     "Menu.HandleInput", "Menu.Update",
        "Console.Update", "Audio.Update",    "BeginScene",       "Audio.BeginFrame",
        "Menu.Render",   "Console.Draw",     "FormatStatistics", "EndScene",
        "Audio.EndFrame",
    };
    EXPECT_EQ(rig.log, expected);
    EXPECT_EQ(rig.engine->frameNumber, 1u);
    g_taskLog = nullptr;
}

// The first step of 2.5 s is cut to the 1 s maximum and then scaled: 1 * 1.45 = 1.45. The raw time
// skips the cut: 2.5 * 1.45 = 3.625. In the other order, 3.625 would be cut to 1. The second step,
// 0.5 s, is under the maximum, so both times are 0.725.
TEST(EngineFrame, ClampsBeforeScalingAndKeepsTheRawTime) {
    EngineRig rig;
    RecordingState state(&rig.log, "Game");
    rig.engine->SetCurrent(&state);
    rig.engine->timeScalar = 1.45f;
    rig.clock->steps = {2.5f, 0.5f};

    rig.engine->Frame();
    EXPECT_FLOAT_EQ(rig.engine->frameTime, 1.45f);
    EXPECT_FLOAT_EQ(rig.engine->rawFrameTime, 3.625f);
    EXPECT_FLOAT_EQ(rig.input.lastFrameTime, 1.45f);
    EXPECT_FLOAT_EQ(state.timeInState, 1.45f);

    rig.engine->Frame();
    EXPECT_FLOAT_EQ(rig.engine->frameTime, 0.725f);
    EXPECT_FLOAT_EQ(rig.engine->rawFrameTime, 0.725f);
    // Time in the state adds up the limited frame times, not the raw ones.
    EXPECT_FLOAT_EQ(rig.engine->timeInState, 1.45f + 0.725f);
}

// A state whose world steps at most so far a frame (the flight) limits the frame time every
// clock reads to it, after the engine's own clamp and scaling; its time in the state and the
// input's frame time take the same. Other states keep the engine's clamp alone.
TEST(EngineFrame, TheCurrentStatesLongestFrameLimitsTheFrameTime) {
    EngineRig rig;
    RecordingState flight(&rig.log, "Game");
    RecordingState menu(&rig.log, "Menu");
    flight.longestFrame = 0.2f;
    rig.engine->timeScalar = 1.45f;
    struct Case {
        MLP* state;
        float elapsed, frameTime;
    };
    // For the flight, 0.05 * 1.45 = 0.0725 stays under its limit of 0.2, while 0.6 * 1.45 = 0.87
    // is cut to 0.2. A step of 2.5 is first cut to 1 and scaled to 1.45, then cut to 0.2. The menu
    // sets no limit of its own and keeps 0.87 and 1.45.
    const Case cases[] = {
        {&flight, 0.05f, 0.0725f},  // within the limit: as before
        {&flight, 0.6f, 0.2f},      // a stall: what the world will not step, no clock takes
        {&flight, 2.5f, 0.2f},
        {&menu, 0.6f, 0.87f},  // a menu keeps the engine's clamp alone
        {&menu, 2.5f, 1.45f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.state->name.CStr() << " " << c.elapsed);
        rig.engine->SetCurrent(c.state);
        // The two states are reused across cases and their time keeps growing, so only the
        // difference over this frame is compared.
        const float before = c.state->timeInState;
        rig.clock->steps = {c.elapsed};
        rig.engine->Frame();
        EXPECT_FLOAT_EQ(rig.engine->frameTime, c.frameTime);
        EXPECT_FLOAT_EQ(rig.input.lastFrameTime, c.frameTime);
        EXPECT_FLOAT_EQ(c.state->timeInState - before, c.frameTime);
        EXPECT_FLOAT_EQ(rig.engine->rawFrameTime, c.elapsed * 1.45f) << "the raw time stays unclamped";
    }
}

// In a frame in which the console opens, is open, or closes, the state gets no input but is
// still updated and rendered.
TEST(EngineFrame, ConsoleTakesTheInputWhileItOpensIsOpenOrCloses) {
    EngineRig rig;
    RecordingState state(&rig.log, "Menu");
    rig.engine->SetCurrent(&state);

    struct Case {
        std::set<int> keys;
        const char* consoleCall;
        bool openAfter;
    };
    // The rows depend on each other, because each starts with the console as the previous row left
    // it. Grave opens it, a frame without keys leaves it open, and Escape closes it; then grave
    // opens it again and grave closes it. Reordering or removing a row changes what the later ones
    // should expect.
    const Case cases[] = {
        {{Engine::KeyGrave}, "Console.Open", true},
        {{}, "Console.HandleInput", true},
        {{Engine::KeyEscape}, "Console.Close", false},
        {{Engine::KeyGrave}, "Console.Open", true},
        {{Engine::KeyGrave}, "Console.Close", false},
    };
    for (const Case& c : cases) {
        rig.log.clear();
        rig.input.pressed = c.keys;
        rig.engine->Frame();
        EXPECT_TRUE(Contains(rig.log, c.consoleCall)) << c.consoleCall;
        EXPECT_FALSE(Contains(rig.log, "Menu.HandleInput")) << c.consoleCall;
        EXPECT_TRUE(Contains(rig.log, "Menu.Update"));
        EXPECT_TRUE(Contains(rig.log, "Menu.Render"));
        EXPECT_EQ(rig.console->IsOpen(), c.openAfter);
    }

    // Closed and no grave: the state has its input back; Escape alone does not open the console.
    rig.log.clear();
    rig.input.pressed = {Engine::KeyEscape};
    rig.engine->Frame();
    EXPECT_TRUE(Contains(rig.log, "Menu.HandleInput"));
    EXPECT_FALSE(rig.console->IsOpen());
}

// With no state there is nothing to paint the screen, so the facility clears it at the point where
// the state would have rendered. The rest of the frame keeps its order, and the missing state is
// reported once for the frame.
TEST(EngineFrame, WithoutAStateStillRunsEverythingElseAndPresentsAClearedScreen) {
    EngineRig rig;
    LogCapture capture;
    g_taskLog = &rig.log;
    int tag = 0;
    rig.engine->taskQueue.Post(&RecordTask, &tag);

    rig.engine->Frame();

    const CallLog expected = {
        "Task",       "Input.Update",     "Console.Update", "Audio.Update",     "BeginScene",
        "Audio.BeginFrame", "Clear 3",    "Console.Draw",   "FormatStatistics", "EndScene",
        "Audio.EndFrame",
    };
    EXPECT_EQ(rig.log, expected);
    EXPECT_EQ(capture.Count("ENGINE: No MLP loaded!"), 1);
    g_taskLog = nullptr;
}

// A state that is not ready gets no input, update or render, and the screen is cleared as if there
// were none. Its time in the state still advances by the full 0.25 s.
TEST(EngineFrame, AStateStillLoadingIsSkippedButItsTimeRuns) {
    EngineRig rig;
    LogCapture capture;
    RecordingState state(&rig.log, "Loading", /*isReady=*/false);
    rig.engine->SetCurrent(&state);
    rig.clock->steps = {0.25f};

    rig.engine->Frame();

    EXPECT_FALSE(Contains(rig.log, "Loading.HandleInput"));
    EXPECT_FALSE(Contains(rig.log, "Loading.Update"));
    EXPECT_FALSE(Contains(rig.log, "Loading.Render"));
    EXPECT_TRUE(Contains(rig.log, "Clear 3"));
    EXPECT_FLOAT_EQ(state.timeInState, 0.25f);
    // The second "Loading" is the state's name; the first belongs to the message.
    EXPECT_EQ(capture.Count("ENGINE: Loading Loading"), 1);
}

// Each text has a fixed row at 80 + 20 * index, so index 3 is drawn at 140 and index 4 at 160.
// Texts that are switched off leave their row empty instead of moving the others up.
TEST(EngineFrame, StatisticsOverlayDrawsTheSwitchedOnTextsAtTheirHeights) {
    EngineRig rig;
    RecordingState state(&rig.log, "Game");
    rig.engine->SetCurrent(&state);
    rig.engine->SetFlags(rig.engine->Flags() | Engine::FlagShowFps | Engine::FlagShowVertices |
                         Engine::FlagShowVBSwitches);

    rig.engine->Frame();

    CallLog drawn;
    // The prefix also matches DrawTexture and DrawTextRange calls, so an unexpected one of those
    // during the frame would fail the comparison too.
    for (const auto& call : rig.log)
        if (call.rfind("DrawText", 0) == 0) drawn.push_back(call);
    // Texts by index: 0 frames per second, 3 vertices, 4 vertex-buffer switches.
    const CallLog expected = {
        "DrawText stat0 10 80 9 nocolour nofont shadow",
        "DrawText stat3 10 140 9 nocolour nofont shadow",
        "DrawText stat4 10 160 9 nocolour nofont shadow",
    };
    EXPECT_EQ(drawn, expected);
}

TEST(EngineFrame, InitSetsUpConsoleTimerAndHidesTheStatistics) {
    testing::CallLog log;
    testing::RecordingConsole* made = nullptr;
    // The creator lambda captures nothing, so it reaches the local pointer through this static.
    // The engine takes ownership of the console, and the test keeps only the plain pointer to
    // inspect it.
    static testing::RecordingConsole** slot;
    slot = &made;
    Console::creator = [] {
        auto c = std::make_unique<testing::RecordingConsole>();
        *slot = c.get();
        return std::unique_ptr<Console>(std::move(c));
    };
    LogCapture capture;
    Engine engine;
    auto clock = std::make_unique<testing::ManualClock>();
    // Taken before the move, since the unique_ptr is empty once the engine owns the clock.
    testing::ManualClock* clockPtr = clock.get();
    engine.SetTimer(std::move(clock));
    // Sets bits both inside and outside the statistics mask, so the later check shows that Init
    // clears the statistics bits and keeps the rest.
    engine.SetFlags(0xFFu);
    testing::ScriptedInput input(&log);

    // Printed before Init creates a console. The text must still turn up in the console's lines
    // once the console has become the debugger's view.
    Debugger::Get().Printf("queued before the console");
    engine.Init(std::make_unique<testing::RecordingRenderFacility>(&log), nullptr, &input, "English");
    Console::creator = nullptr;

    // An assertion that stops the test, because the checks below follow the pointer.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Debugger::Get().GetView(), made->View());
    EXPECT_TRUE(std::find(made->lines.begin(), made->lines.end(), "queued before the console") !=
                made->lines.end());
    EXPECT_TRUE(clockPtr->started);
    EXPECT_EQ(engine.Flags(), 0xFFu & ~Engine::FlagStatisticsMask);
    EXPECT_EQ(engine.commands.size(), 15u);
    EXPECT_EQ(capture.Count("ENGINE: compiledate = Wed Sep 25 09:53:48 2002"), 1);
}

TEST(EngineConstruction, StartsRunningWithDefaultsAndFillsTheFactoryDirectories) {
    testing::RecordingTextureFactory textures;
    testing::RecordingSpriteFactory sprites;
    testing::RecordingMeshFactory meshes;
    TextureFactory::instance = &textures;
    SpriteFactory::instance = &sprites;
    MeshFactory::instance = &meshes;
    // The sound factory's registrations come after the image directories and before ".".
    static std::vector<std::string> seenBySound;
    seenBySound.clear();
    // Copies the directory list at the moment the hook is called. Seeing "Textures" and "Menu" but
    // not "." shows that the hook runs between those registrations.
    Engine::soundFactorySetup = [] {
        for (const auto& d : TextureFactory::instance->directories) seenBySound.emplace_back(d.View());
    };

    {
        // Lives in its own block so that its destructor has run before the check that Instance()
        // is null again.
        Engine engine;
        EXPECT_EQ(&Engine::Get(), &engine);
        EXPECT_TRUE(engine.IsRunning());
        EXPECT_EQ(engine.name, "ZKEngine");
        EXPECT_FLOAT_EQ(engine.timeScalar, 1.0f);
        EXPECT_FLOAT_EQ(engine.maxFrameTime, 1.0f);
        EXPECT_EQ(engine.current, nullptr);
        EXPECT_FALSE(engine.renderReady);
        EXPECT_TRUE(engine.rootPath.IsEmpty());
        EXPECT_TRUE(engine.mainThread == Thread::Current());
    }
    EXPECT_EQ(Engine::Instance(), nullptr);
    Engine::soundFactorySetup = nullptr;
    EXPECT_EQ(seenBySound, (std::vector<std::string>{"Textures", "Menu"}));

    auto names = [](const std::vector<SharedString>& dirs) {
        std::vector<std::string> out;
        for (const auto& d : dirs) out.emplace_back(d.View());
        return out;
    };
    const std::vector<std::string> imageDirs = {"Textures", "Menu", "."};
    EXPECT_EQ(names(textures.directories), imageDirs);
    EXPECT_EQ(names(sprites.directories), imageDirs);
    EXPECT_EQ(names(meshes.directories), std::vector<std::string>{"."});

    // The factories are locals of this test, so the shared pointers must be cleared before they
    // are destroyed.
    TextureFactory::instance = nullptr;
    SpriteFactory::instance = nullptr;
    MeshFactory::instance = nullptr;
}

TEST(EngineSetup, SetsTheLevelInstallsHandlersAndInitialisesOnAWorker) {
    // Static because the installer lambda has no captures and could not otherwise count its calls.
    static int installs = 0;
    Engine::windowHandlerInstaller = [](Engine&) { ++installs; };
    Engine engine;
    engine.Setup(2, ".\\");
    Engine::windowHandlerInstaller = nullptr;

    EXPECT_EQ(installs, 1);
    EXPECT_EQ(Debugger::Get().GetWarningLevel(), 2);
    EXPECT_EQ(engine.rootPath, ".\\");
    // Setup returns while initialisation may still be running on its worker, so the test polls.
    // The limit of 2000 rounds turns a worker that does not finish into a failed check instead of
    // a hang.
    for (int i = 0; i < 2000 && engine.IsInitRunning(); ++i) Thread::Sleep(0.001f);
    EXPECT_FALSE(engine.IsInitRunning());
    Debugger::Get().SetWarningLevel(0);
}

// Facilities are counted or watched as they are destroyed, which shows both that each goes once
// and in which order. The console must go last, when the engine's pointers to the render facility,
// the audio and the console itself are already null.
TEST(EngineShutdown, DeleteFacilitiesReleasesEachOnceAndTheConsoleAfterTheRenderFacility) {
    EngineRig rig;
    int windowsDestroyed = 0;
    rig.engine->window = std::make_unique<testing::CountedWindow>(&windowsDestroyed);
    bool facilityGoneWhenConsoleReleased = false;
    // Read before anything is deleted, because DeleteFacilities also takes the view away from the
    // debugger.
    bool consoleWasView = Debugger::Get().GetView() == rig.console->View();
    Engine* engine = rig.engine.get();
    // Runs inside the console's destructor and writes to locals by reference, so the console has
    // to be destroyed while this test body is still running.
    rig.console->onDestroy = [&] {
        facilityGoneWhenConsoleReleased =
            engine->renderFacility == nullptr && engine->audio == nullptr && engine->console == nullptr;
    };

    rig.engine->DeleteFacilities();
    EXPECT_EQ(rig.audioDestroyed, 1);
    EXPECT_EQ(windowsDestroyed, 1);
    EXPECT_TRUE(consoleWasView);
    EXPECT_TRUE(facilityGoneWhenConsoleReleased);
    EXPECT_EQ(Debugger::Get().GetView(), nullptr);
    EXPECT_EQ(rig.engine->renderFacility, nullptr);
    EXPECT_EQ(rig.engine->console, nullptr);
    EXPECT_EQ(rig.engine->defaultFont, nullptr);
    EXPECT_EQ(rig.engine->input, &rig.input);  // not the engine's to delete

    // Shutdown after DeleteFacilities must find the pointers already null; the counts staying at 1
    // show that nothing was deleted twice.
    rig.engine->Shutdown();  // the second time finds nothing to delete
    EXPECT_EQ(rig.audioDestroyed, 1);
    EXPECT_EQ(windowsDestroyed, 1);
}

}  // namespace
}  // namespace zk
