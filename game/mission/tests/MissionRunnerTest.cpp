// The mission runner: the fading message lines, the map kind of single-player and network games,
// the player's fighter at the mission's start, and files that are not missions.
#include "game/mission/tests/MissionTestSupport.h"

#include "game/world/GameServices.h"

#include "engine/core/FileStream.h"
#include "engine/net/NetClient.h"
#include "tools/datagen/AircraftKit.h"
#include "tools/datagen/Areas.h"
#include "tools/datagen/DataTree.h"
#include "tools/datagen/World.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace zk::mission {
namespace {

using testing::MissionWorld;
using testing::TextRecorder;

class MissionRunnerTest : public MissionWorld {
protected:
    bool HasLine(const std::string& part) const
    {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// Whole for three quarters of its time, so that it can be read over a white cloud deck, then
// fading; a dark rim all round each glyph and no soft shadow offset from it.
TEST_F(MissionRunnerTest, AFourSecondMessageStaysWholeThenFadesOnTheMissionClockAndIsReleasedAfterIt)
{
    ASSERT_TRUE(runner->Load(WriteMission("Fade.YPM", MapAir)));
    MissionRunner::ShowMessages({SharedString("Bandits ahead"), SharedString("Turn north")}, 4.0f);

    // Frames of 0.5 s: the clock at each render, the alpha drawn (-1: nothing drawn).
    struct Step {
        int frames;
        float clock;
        int alpha;
    };
    const Step steps[] = {{0, 0.0f, 255}, {4, 2.0f, 255}, {2, 3.0f, 255}, {1, 3.5f, 127},
                          {1, 4.0f, 0},   {1, 4.5f, 0},   {1, 5.0f, -1}};
    for (const Step& s : steps) {
        Frames(s.frames, 0.5f);
        ASSERT_FLOAT_EQ(runner->Root()->GetTime(), s.clock);
        std::vector<TextRecorder::Text> rims;
        const std::vector<TextRecorder::Text> drawn = Render(&rims);
        if (s.alpha < 0) {
            EXPECT_TRUE(drawn.empty()) << s.clock;
            continue;
        }
        ASSERT_EQ(drawn.size(), 2u) << s.clock;
        ASSERT_EQ(rims.size(), 16u) << "eight round each line";
        for (size_t i = 0; i < drawn.size(); ++i) {
            const TextRecorder::Text& t = drawn[i];
            EXPECT_EQ(t.text, i == 0 ? "Bandits ahead" : "Turn north");
            EXPECT_FLOAT_EQ(t.x, -50.0f);
            EXPECT_FLOAT_EQ(t.y, 10.0f + 15.0f * static_cast<float>(i));
            EXPECT_EQ(t.align, 17);
            EXPECT_EQ(t.colour[0], s.alpha) << s.clock;
            EXPECT_EQ(t.colour[1], 255);
            EXPECT_EQ(t.colour[2], 255);
            EXPECT_EQ(t.colour[3], 255);
            EXPECT_FALSE(t.shadow);
            for (size_t k = 8 * i; k < 8 * i + 8; ++k) {
                const TextRecorder::Text& r = rims[k];
                EXPECT_EQ(r.text, t.text);
                EXPECT_LE(std::fabs(r.x - t.x), 1.0f);
                EXPECT_LE(std::fabs(r.y - t.y), 1.0f);
                EXPECT_FALSE(r.x == t.x && r.y == t.y);
                EXPECT_EQ(r.colour[0], s.alpha) << "as strong as the text";
                EXPECT_EQ(r.colour[1] + r.colour[2] + r.colour[3], 0) << "black";
                EXPECT_FALSE(r.shadow);
            }
        }
    }
}

TEST_F(MissionRunnerTest, ASecondMessageReplacesTheFirstAtFullAlphaAndALoadClearsThem)
{
    ASSERT_TRUE(runner->Load(WriteMission("Messages.YPM", MapAir)));
    MissionRunner::ShowMessages({SharedString("First"), SharedString("First, line two")}, 4.0f);
    Frames(3, 0.5f);
    MissionRunner::ShowMessages({SharedString("Second")}, 3.0f);
    std::vector<TextRecorder::Text> drawn = Render();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "Second");
    EXPECT_EQ(drawn[0].colour[0], 255);
    // It fades over its own duration from its own start: 2.625 s of 3 s, half way through the
    // last quarter.
    Frames(5, 0.5f);
    Frames(1, 0.125f);
    drawn = Render();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].colour[0], 127);

    ASSERT_TRUE(runner->Load(WriteMission("Messages.YPM", MapAir)));
    EXPECT_TRUE(Render().empty());
}

// In a network game the mission clock stands still; the lines fade by the frames' own time as
// they are drawn (a frame drawn twice counts once), and a message shown later starts afresh.
TEST_F(MissionRunnerTest, InANetworkGameMessagesFadeByTheFramesOwnTime)
{
    NetClient client;
    app.gameScreen.netClient = &client;
    ASSERT_TRUE(runner->Load(WriteMission("NetFade.YPM", MapAir)));
    rig.engine->frameTime = 0.5f;
    const auto frame = [&] { ++rig.engine->frameNumber; };
    frame();
    MissionRunner::ShowMessages({SharedString("Two bandits closing")}, 4.0f);
    // The alpha drawn at each frame (-1: nothing drawn): 0.5 s a frame from the first draw, whole
    // for three quarters of the four seconds, then fading.
    const int alphas[] = {255, 255, 255, 255, 255, 255, 127, 0, 0, -1};
    for (int expect : alphas) {
        frame();
        std::vector<TextRecorder::Text> drawn = Render();
        // A second draw in the same frame takes no more time.
        if (expect > 0) {
            ASSERT_EQ(drawn.size(), 1u) << expect;
            drawn = Render();
        }
        if (expect < 0) {
            EXPECT_TRUE(drawn.empty()) << "the message outstays its time";
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u) << expect;
        EXPECT_EQ(drawn[0].colour[0], expect);
    }
    EXPECT_FLOAT_EQ(runner->Root()->GetTime(), 0.0f) << "the mission clock stands still";
    MissionRunner::ShowMessages({SharedString("Your aircraft is down!")}, 5.0f);
    frame();
    std::vector<TextRecorder::Text> drawn = Render();
    ASSERT_EQ(drawn.size(), 1u);
    // Half a second into its five: still whole, not faded by the time the first one took.
    EXPECT_EQ(drawn[0].colour[0], 255);
    app.gameScreen.netClient = nullptr;
}

TEST_F(MissionRunnerTest, UpdateAdvancesTheClockByTheFrameTime)
{
    ASSERT_TRUE(runner->Load(WriteMission("Clock.YPM", MapLand)));
    EXPECT_FLOAT_EQ(runner->Root()->GetTime(), 0.0f);
    Frames(3, 0.25f);
    Frames(1, 0.125f);
    EXPECT_FLOAT_EQ(runner->Root()->GetTime(), 0.875f);
    EXPECT_EQ(Mission::Current(), runner->Root());
}

TEST_F(MissionRunnerTest, MapKindIsTheNetworkGamesWhenInRangeElseTheMissionFiles)
{
    NetClient client;
    struct Case {
        bool network;
        int32_t multiplayerKind;
        int32_t fileKind;
        int32_t expect;
    };
    const Case cases[] = {
        {false, 2, MapAir, MapAir}, {true, 2, MapAir, MapSea}, {true, 2, MapLand, MapSea},
        {true, 7, MapAir, MapAir},  {true, 7, MapSea, MapSea}, {true, -1, MapLand, MapLand},
        {true, 0, MapSea, MapAir},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(runner->Load(WriteMission("Kind.YPM", c.fileKind)));
        app.gameScreen.netClient = c.network ? &client : nullptr;
        app.multiplayerMapKind = c.multiplayerKind;
        EXPECT_EQ(runner->GetMapKind(), c.expect) << c.network << " " << c.multiplayerKind << " " << c.fileKind;
        app.gameScreen.netClient = nullptr;
        manager->ReleaseAllFighters();
    }
}

TEST_F(MissionRunnerTest, ThePlayersFighterIsNamedPlayerOnSideZeroAtTheZoneOriginPlusTheStart)
{
    const Vector3 start(1000.0f, 2500.0f, -3000.0f);
    struct Case {
        int32_t kind;
        float x;
    };
    const Case cases[] = {{MapAir, 91000.0f}, {MapLand, 1000.0f}, {MapSea, -89000.0f}};
    for (const Case& c : cases) {
        // A stale index from an earlier network game, and a wingman already listed.
        manager->SetLocalPlayerIndex(5);
        units::Fighter* wingman = manager->SpawnFriend(SharedString("F16"), Vector3(0, 3000, 0), MapLand);
        ASSERT_NE(wingman, nullptr);

        ASSERT_TRUE(runner->Load(WriteMission("Start.YPM", c.kind, start)));
        ASSERT_EQ(manager->sides.side[0].size(), 2u) << c.kind;
        units::Fighter* player = manager->sides.side[0][1];
        EXPECT_EQ(player->name.View(), "Player");
        EXPECT_EQ(player->enemyMark, 0);
        EXPECT_EQ(player->type->requestName.View(), "F16");
        EXPECT_EQ(manager->LocalPlayerIndex(), 1);
        EXPECT_EQ(manager->GetPlayerFighter(), player);
        // It learns that it is flown here as it joins the world, with the index already set.
        EXPECT_TRUE(player->IsLocalPlayer()) << c.kind;
        EXPECT_FALSE(wingman->IsLocalPlayer()) << c.kind;
        const Vector3 p = Pos(player);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.kind;
        EXPECT_FLOAT_EQ(p.y, start.y) << c.kind;
        EXPECT_FLOAT_EQ(p.z, start.z) << c.kind;
        manager->ReleaseAllFighters();
    }
}

TEST_F(MissionRunnerTest, ThePlayersChoiceOfTypeFliesAndANetworkGameKeepsItsIndex)
{
    app.playerFighterType = SharedString("Raven");
    NetClient client;
    app.gameScreen.netClient = &client;
    manager->SetLocalPlayerIndex(3);
    ASSERT_TRUE(runner->Load(WriteMission("Network.YPM", MapLand)));
    app.gameScreen.netClient = nullptr;
    ASSERT_EQ(manager->sides.side[0].size(), 1u);
    EXPECT_EQ(manager->sides.side[0][0]->type->requestName.View(), "Raven");
    EXPECT_EQ(manager->sides.side[0][0]->name.View(), "Player");
    EXPECT_EQ(manager->LocalPlayerIndex(), 3);
}

// A network match loads its map's mission file for the zone, the sky and the start, but runs none
// of its objects: the start message a single player sees never shows in a match.
TEST_F(MissionRunnerTest, ANetworkGameRunsNoneOfTheMissionsObjects)
{
    rig.engine->textTable[60000] = SharedString("1");
    rig.engine->textTable[60001] = SharedString("Two bandits closing");
    MissionWriter w;
    MissionSettingsFields fields;
    fields.mapKind = MapAir;
    fields.skyName = "Clear";
    MissionRecord* s = w.Settings(fields);
    WriteBytes("Opening.YPM", w.EncodeMission(s, w.Root(s, {w.StartTrigger({w.Message(1, 0, 60000, 12.0f)})})));
    NetClient client;
    for (const bool network : {false, true}) {
        app.gameScreen.netClient = network ? &client : nullptr;
        ASSERT_TRUE(runner->Load(Path("Opening.YPM")));
        ++rig.engine->frameNumber;
        const std::vector<TextRecorder::Text> drawn = Render();
        if (network) {
            EXPECT_TRUE(drawn.empty()) << "a match shows a single-player mission's message";
            EXPECT_TRUE(MissionRunner::ShownMessages().empty());
            EXPECT_EQ(runner->GetSkyName().View(), "Clear") << "the map's sky still comes from its file";
        } else {
            ASSERT_EQ(drawn.size(), 1u) << "single player: the opening message";
            EXPECT_EQ(drawn[0].text, "Two bandits closing");
        }
        app.gameScreen.netClient = nullptr;
        manager->ReleaseAllFighters();
    }
}

// Bytes that are a valid start of a mission file: the settings object alone.
std::vector<uint8_t> SettingsOnly()
{
    MissionWriter writer;
    return writer.Encode({writer.Settings(MissionSettingsFields{})});
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(MissionRunnerTest, FilesThatAreNotMissionsLoadNothingAndSayWhichFileWhy)
{
    MissionWriter writer;
    MissionRecord* settings = writer.Settings(MissionSettingsFields{});
    MissionRecord* root = writer.Root(settings, {});
    const std::vector<uint8_t> good = writer.EncodeMission(settings, root);
    // A second writer so that the root comes first and holds the settings.
    MissionWriter reversed;
    MissionRecord* laterSettings = reversed.Settings(MissionSettingsFields{});
    MissionRecord* earlyRoot = reversed.Root(laterSettings, {});
    // Roots only, each holding its settings.
    MissionWriter roots;
    MissionRecord* rootA = roots.Root(roots.Settings(MissionSettingsFields{}), {});
    MissionRecord* rootB = roots.Root(roots.Settings(MissionSettingsFields{}), {});
    // A root that lists its settings among the objects to start.
    MissionWriter listing;
    MissionRecord* listed = listing.Settings(MissionSettingsFields{});

    struct Case {
        const char* name;
        bool write;
        std::vector<uint8_t> bytes;
        bool archiveLine;
    };
    std::vector<Case> cases = {
        {"missing", false, {}, false},
        {"empty", true, {}, true},
        {"reordered", true, reversed.Encode({earlyRoot, laterSettings}), false},
        {"two settings", true, Join(SettingsOnly(), SettingsOnly()), false},
        {"null first", true, roots.Encode({nullptr, rootA}), false},
        {"two roots", true, roots.Encode({rootA, rootB}), false},
        {"unknown class", true, Join(SettingsOnly(), {2, 0, 0, 0, 99, 0, 0, 0}), true},
        {"settings as a running object", true, listing.Encode({listed, listing.Root(listed, {listed})}), true},
    };
    for (size_t cut = 1; cut < good.size(); ++cut)
        cases.push_back({"cut", true, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)), true});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bytes.size()));
        // A mission running before: a failed load leaves none.
        ASSERT_TRUE(runner->Load(WriteMission("Good.YPM", MapAir)));
        manager->ReleaseAllFighters();
        std::filesystem::remove("Misc/Bad.YPM");
        if (c.write)
            WriteBytes("Bad.YPM", c.bytes);
        lines.clear();

        EXPECT_FALSE(runner->Load(Path("Bad.YPM")));
        EXPECT_EQ(runner->Root(), nullptr);
        EXPECT_EQ(Mission::Current(), nullptr);
        EXPECT_EQ(zk::Mission::running, nullptr);
        EXPECT_TRUE(manager->sides.side[0].empty());
        EXPECT_EQ(runner->GetMapKind(), MapLand);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("Misc\\Bad.YPM"), std::string::npos) << lines.back();
        EXPECT_EQ(HasLine("ARCHIVE: Load failed"), c.archiveLine);
        EXPECT_EQ(lines.size(), c.archiveLine ? 2u : 1u);
    }
    // The writer's own file loads.
    WriteBytes("Bad.YPM", good);
    EXPECT_TRUE(runner->Load(Path("Bad.YPM")));
}

TEST_F(MissionRunnerTest, TheInstalledCreatorMakesTheRunnerForTheWorld)
{
    GameServices services;
    InstallMissionRunnerCreator(services);
    ASSERT_TRUE(services.missionRunner);
    std::unique_ptr<zk::MissionRunner> made = services.missionRunner(world.get());
    auto* runnerMade = dynamic_cast<MissionRunner*>(made.get());
    ASSERT_NE(runnerMade, nullptr);
    EXPECT_EQ(runnerMade->world, world.get());
    EXPECT_EQ(runnerMade->Root(), nullptr);
}

// The data tool's missions and fighter types in the scratch folder, read by a manager made after
// them.
class DemoMissionTest : public units::testing::FighterWorld {
protected:
    DemoMissionTest()
    {
        datagen::DataTree tree(".");
        EXPECT_TRUE(tree.CreateFolders());
        datagen::AircraftModels(tree);
        datagen::Missions(tree);
        EXPECT_TRUE(tree.Ok());
        auto made = std::make_unique<units::FighterManager>(world.get(), 10);
        manager = made.get();
        Globals().fighterManager = std::move(made);
        runner = std::make_unique<MissionRunner>(world.get());
    }
    ~DemoMissionTest() override
    {
        runner.reset();
        manager->ReleaseAllFighters();
        Globals().fighterManager.reset();
    }

    units::FighterManager* manager = nullptr;
    std::unique_ptr<MissionRunner> runner;
};

TEST_F(DemoMissionTest, EachDemoMissionPutsAnF16InItsZoneAboveTheGround)
{
    const std::vector<SharedString> files = ListFiles(SharedString("Misc\\*.YPM"), true);
    ASSERT_EQ(files.size(), 6u);
    const float origins[3] = {90000.0f, 0.0f, -90000.0f};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].CStr());
        ASSERT_TRUE(runner->Load(SharedString(("Misc\\" + std::string(files[i].View())).c_str())));
        EXPECT_EQ(runner->GetMapKind(), static_cast<int32_t>(i % 3));
        // The player comes first; a mission may add wingmen after it.
        ASSERT_GE(manager->sides.side[0].size(), 1u);
        units::Fighter* player = manager->sides.side[0][0];
        EXPECT_EQ(player->name.View(), "Player");
        EXPECT_EQ(player->type->requestName.View(), "F16");
        const Vector3 p = Pos(player);
        const Vector3& start = runner->Root()->settings->playerStart;
        EXPECT_FLOAT_EQ(p.x, origins[i % 3] + start.x);
        // Well above the sea, which on the land map lies at its own level.
        const float sea = i % 3 == 1 ? datagen::world::kSeaLevel : 0.0f;
        EXPECT_GE(p.y, sea + 1500.0f);
        manager->ReleaseAllFighters();
    }
}

} // namespace
} // namespace zk::mission
