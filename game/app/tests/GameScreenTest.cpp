// The in-game screen over the recording units: the map loading one task per step, the mission
// start (files, sky layers, map kinds, physics), the play frame, the HUD flag and "POS", Escape
// and re-entering, the end of a level and a mission start that finds nothing to load.
#include "game/app/tests/PlayTestSupport.h"

#include "game/app/EndOfLevelScreen.h"
#include "game/app/testing/FixedViewPlayer.h"
#include "game/app/GameApp.h"
#include "game/app/MenuSystem.h"
#include "game/app/Settings.h"
#include "game/units/Fighter.h"
#include "game/units/FighterType.h"
#include "game/world/MapKind.h"
#include "game/world/ReflectionPass.h"
#include "game/world/WorldObject.h"

#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/net/NetClient.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/LinkItem.h"
#include "tools/writers/FighterTypeWriter.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

using playtest::PlayRig;

// Drives the in-game screen inside a PlayRig and judges it mostly by the calls the rig's player,
// mission runner and sprites have recorded. LoadStep is the path into a mission: it works off the
// map's tasks first and starts the selected mission in a later step. Tests about play itself
// shorten that path with QuickTasks and StartMission. Commands such as POS are answered only
// between entering and leaving the screen, so the order of those calls matters. The last test
// leaves the screen aside and checks the camera of FixedViewPlayer.
TEST(GameScreen, OneMapTaskPerStepAndAFalseAnswerRunsTheTaskAgain) {
    PlayRig play;
    app::GameScreen& screen = play.Screen();
    std::vector<std::string> ran;
    int secondAnswers = 0;
    // Replaces the screen's own tasks. The second answers false twice and true on its third call,
    // when the counter reaches 3. The tasks hold references to the two locals above.
    screen.tasks = {
        [&](World*) { ran.push_back("first"); return true; },
        [&](World*) { ran.push_back("second"); return ++secondAnswers == 3; },
        [&](World*) { ran.push_back("third"); return true; },
    };
    // The whole history after each of five steps: the false answers keep the second task in place
    // for steps two to four, and the third task runs in step five. Two tasks run in one step would
    // show as a longer list.
    const std::vector<std::vector<std::string>> expected = {
        {"first"},
        {"first", "second"},
        {"first", "second", "second"},
        {"first", "second", "second", "second"},
        {"first", "second", "second", "second", "third"},
    };
    for (const auto& after : expected) {
        screen.LoadStep(&play.player);
        EXPECT_EQ(ran, after);
        // Holds after the fifth step too: finishing the last task does not start the mission in
        // the same step.
        EXPECT_FALSE(screen.IsInitialised());
        EXPECT_TRUE(play.MissionCalls().empty()) << "no mission before the map is loaded";
    }
    // The step after the last task starts the mission.
    screen.LoadStep(&play.player);
    EXPECT_TRUE(screen.IsInitialised());
    EXPECT_EQ(ran.size(), expected.back().size());
    ASSERT_EQ(play.MissionCalls(), std::vector<std::string>{"load Misc\\M0.YPM"});
    EXPECT_EQ(play.player.Count("BeginMission"), 1);
    EXPECT_FLOAT_EQ(play.Loader().progress, 1.0f) << "the start lets the bar run to its end";

    // The next mission loads no map again: its first step is the mission start.
    play.App().selectedMission = 1;
    // Takes back the mission start but not the progress through the tasks, which is why the length
    // of ran stays at 5 below.
    screen.Reset();
    screen.LoadStep(&play.player);
    EXPECT_TRUE(screen.IsInitialised());
    EXPECT_EQ(ran.size(), expected.back().size());
    EXPECT_EQ(play.MissionCalls().back(), "load Misc\\M1.YPM");
}

TEST(GameScreen, MissionIndicesSelectTheSkyLayers) {
    // The rig needs missions up to index 19, the highest in the table; without an argument it has
    // four mission files.
    PlayRig play(20);
    play.QuickTasks();
    World& world = play.TheWorld();
    struct Case {
        int32_t mission;
        int32_t layer;
    };
    // 0, 2, 8 and 19 choose layers 0 to 3; any other mission keeps the layer before it.
    const Case cases[] = {{2, 1}, {3, 1}, {8, 2}, {0, 0}, {7, 0}, {19, 3}, {5, 3}, {2, 1}};
    for (const Case& c : cases) {
        play.StartMission(c.mission);
        ASSERT_TRUE(play.Screen().IsInitialised());
        EXPECT_EQ(world.skyDome.level, c.layer) << "mission " << c.mission;
    }
}

// A placed object that counts how often it joins the scene.
class CountedObject final : public WorldObject {
public:
    // Only counts; the base class's own handling is not called.
    void OnAdded(WorldBase*) override { ++adds; }
    int adds = 0;
};

TEST(GameScreen, PlacedObjectsJoinOnlyTheFirstLandMission) {
    PlayRig play;
    play.QuickTasks();
    World& world = play.TheWorld();
    world.meshBatch.objects.push_back(std::make_unique<CountedObject>());
    // The batch owns the object. This bare pointer is good until the list is cleared at the end of
    // the test.
    auto* house = static_cast<CountedObject*>(world.meshBatch.objects.back().get());
    // The kind has to be set before the start that reads it. The air mission comes first to show
    // that it does not use up the one time the objects are added.
    play.services.Runner().mapKind = MapAir;
    play.StartMission(0);
    EXPECT_EQ(house->adds, 0) << "an air mission adds no placed objects";

    play.services.Runner().mapKind = MapLand;
    play.StartMission(1);
    EXPECT_EQ(house->adds, 1);
    play.StartMission(2);
    EXPECT_EQ(house->adds, 1) << "a second land mission adds them no more";
    // Takes the object out of the scene before the batch destroys it, so that the world keeps no
    // pointer to a freed object.
    world.RemoveObject(house);
    world.meshBatch.objects.clear();
}

// Owns the fighter and its type outside the test body. The rig gets a bare pointer to the fighter
// and is a local of the body, so it is gone before TearDown frees the two.
class GameScreenFighter : public ::testing::Test {
protected:
    // Writes a type file into the rig's tree, reads it back as a FighterType and builds the
    // player's fighter from that. The file is written by a relative name, so the rig has to exist
    // first and relative names have to resolve to its tree. The reader gets the name without the
    // folder.
    units::Fighter* MakePlayerFighter(PlayRig& play) {
        FighterTypeFile f;
        f.typeName = "F16";
        f.requestName = "F16";
        f.hullMesh = "hull.zkm";
        f.propellerFlag = "J";
        f.referencePoints = {Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0)};
        // Plain ones are enough, since the test reads the altitude values and the physics world
        // and never flies the aircraft.
        f.flightParameters.assign(25, 1.0f);
        std::filesystem::create_directories(play.rig.tree.Root() / "Fighters");
        EXPECT_TRUE(WriteFighterType(SharedString("Fighters/F16.YPF"), f));
        type_ = std::make_unique<FighterType>(SharedString("F16.YPF"));
        fighter_ = std::make_unique<units::Fighter>(type_.get());
        play.services.Fighters().player = fighter_.get();
        return fighter_.get();
    }
    void TearDown() override {
        // The fighter was built on a pointer to the type, so it has to go first.
        fighter_.reset();
        type_.reset();
    }

    // Declared before the fighter, so that destruction in reverse order would also free the
    // fighter first.
    std::unique_ptr<FighterType> type_;
    std::unique_ptr<units::Fighter> fighter_;
};

TEST_F(GameScreenFighter, MapKindsGiveTheAltitudeOffsetAndCeilingAndThePhysicsIsSet) {
    PlayRig play;
    play.QuickTasks();
    units::Fighter* fighter = MakePlayerFighter(play);
    struct Case {
        int32_t kind;
        float offset;
        float ceiling;
    };
    const Case cases[] = {{MapAir, 95000.0f, 15000.0f}, {MapLand, 9150.0f, 9000.0f}, {MapSea, 1000.0f, 11000.0f}};
    for (const Case& c : cases) {
        // No row expects -1, so a start that leaves either value unwritten fails.
        fighter->altitudeDisplayOffset = -1.0f;
        fighter->ceiling = -1.0f;
        // Gravity and step size are spoiled before each start. With a different value on each
        // axis, a component left over from here would be noticed below.
        play.TheWorld().physicsWorld->SetGravity(Vector3(1.0f, 2.0f, 3.0f));
        play.TheWorld().physicsWorld->SetStepSize(0.01f);
        play.services.Runner().mapKind = c.kind;
        // The kind's number doubles as the mission index, so each round starts a different
        // mission.
        play.StartMission(c.kind);
        ASSERT_TRUE(play.Screen().IsInitialised());
        EXPECT_FLOAT_EQ(fighter->altitudeDisplayOffset, c.offset) << "map kind " << c.kind;
        EXPECT_FLOAT_EQ(fighter->ceiling, c.ceiling) << "map kind " << c.kind;
        // The flight's fixed steps of 1/60 s, whatever the step size before.
        EXPECT_TRUE(play.TheWorld().physicsWorld->HasFixedStep()) << "map kind " << c.kind;
        // The physics world keeps the rate, the inverse of the step: steps of 1/60 s are expected
        // as 60.
        EXPECT_FLOAT_EQ(play.TheWorld().physicsWorld->rate, 1.0f / units::FlightStepSeconds);
        dVector3 gravity;
        dWorldGetGravity(play.TheWorld().physicsWorld->world, gravity);
        EXPECT_EQ(gravity[0], 0.0);
        // Gravity pulls along negative y only. Whole numbers of this size are exact in floating
        // point, so no tolerance is needed.
        EXPECT_EQ(gravity[1], -275.0);
        EXPECT_EQ(gravity[2], 0.0);
    }
    // The sea mission put the fighter into the mirror pass.
    play.TheWorld().reflection->Clear();
}

TEST(GameScreen, ReplicationRunsOnTheFirstFramePastATwentiethOfASecondWithTheWholeTime) {
    PlayRig play;
    play.QuickTasks();
    play.StartMission(0);
    ASSERT_EQ(play.Screen().GetNetClient(), nullptr) << "single player";
    // Each replication update without a network shortens the manager's send interval by one step,
    // so the interval counts the updates.
    ReplicationManager& replication = play.TheWorld().replication;
    replication.interval = 1.0f;
    const float before = replication.interval;
    const float frames[] = {0.02f, 0.02f, 0.02f, 0.03f, 0.03f, 0.01f, 0.06f};
    // Running sums: 0.02, 0.04, 0.06 > 0.05 -> sent; 0.03, 0.06 -> sent; 0.01, 0.07 -> sent.
    const float timerAfter[] = {0.02f, 0.04f, 0.0f, 0.03f, 0.0f, 0.01f, 0.0f};
    for (size_t i = 0; i < std::size(frames); ++i) {
        // Update has no time argument; it takes the frame's length from the engine.
        play.rig.engine->frameTime = frames[i];
        play.Screen().Update();
        // The timer is a static member, so the first expected value of 0.02 also needs it to be
        // zero when the loop begins. Sending sets it to 0 and does not subtract 0.05: after the
        // third frame the sum of 0.06 leaves nothing, not 0.01.
        EXPECT_NEAR(app::GameScreen::replicationTimer, timerAfter[i], 1e-6f) << "frame " << i;
    }
    // The sums pass the limit at indices 2, 4 and 6, so seven frames give three updates.
    EXPECT_NEAR(before - replication.interval, 3.0f * ReplicationManager::kIntervalStep, 1e-5f)
        << "three replication updates";
    // The player is updated on every frame, whether or not replication runs.
    EXPECT_EQ(play.player.Count("Update"), 7);
    // The view distance setting gives the camera's far distance.
    EXPECT_FLOAT_EQ(play.player.camera.farDistance, (ViewDistanceSetting::Instance().Get() + 0.25f) * 25000.0f);
}

TEST(GameScreen, WithTheHudFlagClearOnlyThePositionIsDrawn) {
    PlayRig play;
    play.QuickTasks();
    play.StartMission(0);
    app::GameScreen& screen = play.Screen();
    // These three values are exact as floats, so the six printed decimals below are exact too.
    play.player.camera.position = Vector3(1.5f, -2.25f, 300.0f);
    ASSERT_TRUE(screen.ExecuteCommand(SharedString("POS"), SharedString()) == false)
        << "POS is registered only while the screen is entered";
    screen.OnEnter();
    ASSERT_TRUE(screen.ExecuteCommand(SharedString("POS"), SharedString()));

    // HUD shown: messages, crosshair flag from the view mode, HUD.
    play.player.viewMode = 3;
    screen.Render();
    EXPECT_EQ(play.MissionCalls().back(), "renderMessages");
    EXPECT_EQ(play.player.Count("RenderHud"), 1);
    EXPECT_FALSE(play.TheWorld().crosshairView) << "view mode 3 hides the crosshair";

    // Clears the calls and sprites of the first frame so that the second is judged alone. The
    // player's own counts are kept, which is why one RenderHud is still expected afterwards.
    play.services.log.clear();
    play.sprites.drawn.clear();
    play.TheWorld().crosshairEnabled = false;
    // Moves away from mode 3, so a crosshair flag that was still worked out from the view mode
    // could change here.
    play.player.viewMode = 0;
    screen.Render();
    EXPECT_TRUE(play.MissionCalls().empty()) << "no mission messages";
    EXPECT_EQ(play.player.Count("RenderHud"), 1) << "no HUD";
    EXPECT_FALSE(play.TheWorld().crosshairView) << "the crosshair flag keeps its last value";
    // Stops the test if the count is wrong, because the loop below indexes three entries.
    ASSERT_EQ(play.sprites.drawn.size(), 3u);
    const std::vector<std::string> lines = {"x = 1.500000", "y = -2.250000", "z = 300.000000"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(play.sprites.drawn[i].what, lines[i]);
        EXPECT_EQ(play.sprites.drawn[i].x, 600.0f);
        // One line every 20 units: y is 10, 30 and 50.
        EXPECT_EQ(play.sprites.drawn[i].y, 10.0f + 20.0f * static_cast<float>(i));
        EXPECT_EQ(play.sprites.drawn[i].screenAlign, 9);
    }
}

TEST(GameScreen, EscapeReturnsToTheMenusAndReenteringAddsTheCommandsAgain) {
    PlayRig play;
    play.QuickTasks();
    Engine& engine = *play.rig.engine;
    MenuSystem& menus = play.Menus();
    app::GameScreen& screen = play.Screen();
    // Makes the main menu the current screen before the game starts, since leaving the game has to
    // lead back to it.
    engine.Switch(&menus.mainMenu);
    play.App().StartSinglePlayerGame(&play.player, 0);
    EXPECT_TRUE(menus.resumeItem->IsEnabled());
    while (!screen.IsInitialised()) play.Loader().Update();
    // Sets the shown progress to its end by hand, so that the space key below can lead on to the
    // game without waiting for the bar.
    play.Loader().shown = 1.0f;
    play.keys.down = {app::MissionLoadingScreen::KeySpace};
    play.keys.pressed = {app::MissionLoadingScreen::KeySpace};
    play.Loader().HandleInput();
    ASSERT_EQ(engine.current, &screen);
    EXPECT_EQ(play.player.Count("ResumeLockTones"), 1);
    EXPECT_TRUE(screen.ExecuteCommand(SharedString("DEBUG"), SharedString()));
    EXPECT_TRUE(screen.debugToggle->on);

    // Lifts the space key first, so that the key which leaves the game is the only input of this
    // step.
    play.keys.down.clear();
    play.keys.pressed = {48};
    screen.HandleInput();
    EXPECT_EQ(engine.current, &menus.mainMenu);
    // Leaving unwinds the stack as well; the main menu is current with nothing waiting beneath it.
    EXPECT_TRUE(engine.stack.empty());
    EXPECT_TRUE(screen.IsInitialised()) << "the mission is kept for the resume item";
    EXPECT_EQ(play.player.Count("StopLockTones"), 1);
    // False is the answer to a command that is not registered: leaving the screen took away both
    // POS and DEBUG.
    EXPECT_FALSE(screen.ExecuteCommand(SharedString("POS"), SharedString()));
    EXPECT_FALSE(screen.ExecuteCommand(SharedString("DEBUG"), SharedString()));
    EXPECT_FLOAT_EQ(engine.timeScalar, 1.0f);

    // The resume item pushes the screen again.
    play.keys.pressed.clear();
    // No load step runs between here and the checks, so the mission kept from before is what is
    // resumed.
    menus.resumeItem->Activate(0);
    EXPECT_EQ(engine.current, &screen);
    EXPECT_EQ(play.player.Count("ResumeLockTones"), 2);
    EXPECT_TRUE(screen.ExecuteCommand(SharedString("POS"), SharedString()));
    EXPECT_TRUE(screen.ExecuteCommand(SharedString("DEBUG"), SharedString()));
    // The first visit switched the toggle on, so this second DEBUG switches it off. A toggle made
    // anew on entering would be on now.
    EXPECT_FALSE(screen.debugToggle->on) << "the toggle keeps its state across the visits";
}

TEST(GameScreen, WinAndLoseEndTheLevelExceptInANetworkGame) {
    PlayRig play;
    play.QuickTasks();
    Engine& engine = *play.rig.engine;
    MenuSystem& menus = play.Menus();
    app::GameScreen& screen = play.Screen();
    play.StartMission(0);

    for (const bool win : {true, false}) {
        // The round before left the end-of-level screen current, and the commands work only while
        // the game screen is entered.
        engine.Switch(&screen);
        // Starts from the opposite of the expected value, so a command that fails to write it is
        // caught.
        menus.endOfLevel.passed = !win;
        ASSERT_TRUE(screen.ExecuteCommand(SharedString(win ? "WINGAME" : "LOSEGAME"), SharedString()));
        EXPECT_EQ(engine.current, &menus.endOfLevel);
        EXPECT_EQ(menus.endOfLevel.passed, win);
        EXPECT_FLOAT_EQ(engine.timeScalar, 1.0f) << "back to the menus";
    }

    engine.Switch(&screen);
    // Having a client is what makes this a network game for the screen; one without a connection
    // is enough.
    screen.netClient = std::make_unique<NetClient>();
    menus.endOfLevel.passed = false;
    // The command is still known and answers true; it just ends nothing.
    EXPECT_TRUE(screen.ExecuteCommand(SharedString("WINGAME"), SharedString()));
    EXPECT_EQ(engine.current, &screen) << "a network game ends elsewhere";
    EXPECT_FALSE(menus.endOfLevel.passed);
    screen.CloseNetwork();
}

TEST(GameScreen, GroundIsRebuiltOnlyOnceTheMapIsThere) {
    PlayRig play;
    World& world = play.TheWorld();
    // A marker the rebuild would replace by the (empty) map's materials.
    world.ground.materials.assign(1, nullptr);
    // Changing the setting is what asks for a rebuild; the test calls no method of the ground
    // itself.
    GroundSetting::Instance().Set(2);
    EXPECT_EQ(world.ground.materials.size(), 1u) << "no map yet: nothing is rebuilt";

    play.QuickTasks(1);
    // This one step completes the map but starts no mission, so it is the map that allows the
    // rebuild.
    play.Screen().LoadStep(&play.player);
    GroundSetting::Instance().Set(1);
    EXPECT_TRUE(world.ground.materials.empty());
}

TEST(GameScreen, AMissionStartWithoutAFileOrWithABadFileGoesBackToTheMainMenu) {
    struct Case {
        const char* name;
        int32_t selected;
        bool loads;
        const char* line;  // the screen's own line, if any
    };
    // Four files have positions 0 to 3, so 4 and -1 are the nearest positions outside on either
    // side. The third row has a valid position, and there the runner turns the file down.
    const Case cases[] = {
        {"past the last file", 4, true, "No mission file at position 4 of Misc\\*.YPM (4 found)"},
        {"before the first", -1, true, "No mission file at position -1 of Misc\\*.YPM (4 found)"},
        {"a file the runner refuses", 1, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayRig play;
        play.QuickTasks(1);
        play.Runner().loads = c.loads;
        Engine& engine = *play.rig.engine;
        MenuSystem& menus = play.Menus();
        engine.Switch(&menus.mainMenu);
        play.App().selectedMission = c.selected;
        play.App().StartSinglePlayerGame(&play.player, 0);
        ASSERT_EQ(engine.current, &play.Loader());
        // Gives the failing start a client to close, so that the null expected afterwards means
        // something.
        play.Screen().netClient = std::make_unique<NetClient>();
        play.Loader().OnEnter();
        // Drops the lines written so far, so that the count below covers only the failing start.
        play.rig.view.Clear();

        // The limit of 200 frames turns a loader that never gives up into failed checks instead of
        // an endless loop.
        for (int frame = 0; frame < 200 && engine.current == &play.Loader(); ++frame) play.Frame(&play.Loader());
        EXPECT_EQ(engine.current, &menus.mainMenu);
        EXPECT_TRUE(engine.stack.empty());
        EXPECT_FALSE(menus.resumeItem->IsEnabled());
        EXPECT_EQ(play.Screen().GetNetClient(), nullptr) << "the network is closed";
        EXPECT_FALSE(play.Screen().IsInitialised());
        EXPECT_EQ(play.player.Count("BeginMission"), 0);
        EXPECT_FLOAT_EQ(engine.timeScalar, 1.0f);
        const std::vector<std::string> lines = play.rig.view.Texts();
        if (c.line) {
            // Exactly one line means the failed start is not tried again on each further frame.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.line)), 1);
        } else {
            EXPECT_EQ(play.MissionCalls().size(), 1u) << "the runner was asked once and says why itself";
        }
        // A new start tries again.
        play.App().selectedMission = 0;
        // Matters for the third row, whose runner refused the file; the first two only needed a
        // valid position.
        play.Runner().loads = true;
        play.App().StartSinglePlayerGame(&play.player, 0);
        for (int frame = 0; frame < 200 && !play.Screen().IsInitialised(); ++frame) play.Frame(&play.Loader());
        EXPECT_TRUE(play.Screen().IsInitialised());
    }
}

TEST(FixedViewPlayer, WatchesThePlayersFighterFromBehindAndAbove) {
    PlayRig play;
    zk::testing::RecordingFighter fighter(&play.services.log);
    play.services.Fighters().player = &fighter;
    app::FixedViewPlayer pilot;
    const Vector3 at(1000.0f, 2000.0f, -500.0f);
    for (const float yaw : {0.0f, 0.7f, 2.5f}) {
        SCOPED_TRACE(yaw);
        fighter.target.body.SetPosition(at);
        fighter.target.body.SetOrientation(Quaternion(Vector3(0.0f, 1.0f, 0.0f), yaw));
        // The camera is placed from the fighter's pose at this call, so position and orientation
        // are set before it in each round.
        pilot.BeginMission(&play.TheWorld());
        Camera* camera = pilot.GetCamera();
        Quaternion turned;
        // Reads the orientation back from the body, so the expected nose follows what the body
        // really holds.
        fighter.target.body.GetOrientation(turned);
        Matrix axes;
        turned.ToMatrix(axes);
        // The aircraft's nose is its -z axis.
        const Vector3 nose(-axes.m[2][0], -axes.m[2][1], -axes.m[2][2]);
        const Vector3 eye(camera->position.x - at.x, camera->position.y - at.y, camera->position.z - at.z);
        // A turn about y keeps the nose level, so the camera's height drops out of this product.
        // At yaw 0 the nose is (0, 0, -1) and the eye lies at z = +Behind, which gives -Behind.
        EXPECT_NEAR(eye.Dot(nose), -app::FixedViewPlayer::Behind, 0.01f) << "behind";
        EXPECT_NEAR(eye.y, app::FixedViewPlayer::Above, 0.01f) << "above";
        // Only without a turn do the fighter's axes match the world's, so that sideways is x and
        // behind is +z.
        if (yaw == 0.0f) {
            EXPECT_NEAR(eye.x, 0.0f, 0.01f);
            EXPECT_NEAR(eye.z, app::FixedViewPlayer::Behind, 0.01f);
        }
        // It looks the way the fighter flies, a little down. The camera's view turns the world
        // by its orientation and looks down the negative z axis of its view.
        Matrix view;
        camera->orientation.ToMatrix(view);
        // Taken from the third column, whereas the nose came from the third row: the camera's
        // matrix turns the world into the view, the body's turns its own axes into the world.
        const Vector3 forward(-view.m[0][2], -view.m[1][2], -view.m[2][2]);
        // A cosine above 0.99 allows about 8 degrees between the view and the nose; the next check
        // asks for roughly 3 degrees or more downward.
        EXPECT_GT(forward.Dot(nose), 0.99f);
        EXPECT_LT(forward.y, -0.05f);
        EXPECT_FLOAT_EQ(pilot.focus.radius, 5000.0f);
        // The focus sits at the fighter and not at the camera, which at yaw 0 is Behind further
        // along z.
        EXPECT_NEAR(pilot.focus.centre.z, at.z, 0.01f);
    }
    // Locals are destroyed in reverse order, so the fighter goes before the rig, which must not be
    // left holding its address.
    play.services.Fighters().player = nullptr;
}

}  // namespace
}  // namespace zk
