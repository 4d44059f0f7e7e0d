// The game's missions as shipped: each is played from a fresh load through a table of events
// (kills, positions, photos, hits, clock) once to a pass and once to a fail.
#include "game/mission/MissionObjects.h"
#include "game/mission/tests/MissionTestSupport.h"

#include "game/world/GameServices.h"
#include "game/world/MeshBatch.h"
#include "game/world/StaticTarget.h"
#include "game/world/WorldObject.h"

#include "engine/core/FileStream.h"
#include "tools/datagen/Areas.h"
#include "tools/datagen/DataTree.h"
#include "tools/datagen/World.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zk::mission {
namespace {

enum class Do { Kill, Position, Photo, Hit, Clock };

struct Event {
    Do what;
    int32_t side = 0;
    const char* name = "";
    int32_t kind = 0;
    Vector3 a;
    Vector3 b;
    float seconds = 0.0f;
};

Event Kill(int32_t side, const char* name, int32_t kind)
{
    return {Do::Kill, side, name, kind, {}, {}, 0.0f};
}
Event At(const Vector3& p)
{
    return {Do::Position, 0, "", 0, p, {}, 0.0f};
}
Event Photo(const Vector3& from, const Vector3& direction)
{
    return {Do::Photo, 0, "", 0, from, direction, 0.0f};
}
Event Hit(const char* name)
{
    return {Do::Hit, 0, name, 0, {}, {}, 0.0f};
}
Event Clock(float seconds)
{
    return {Do::Clock, 0, "", 0, {}, {}, seconds};
}

struct Play {
    std::vector<Event> pass;
    std::vector<Event> fail;
};

class ShippedMissionTest : public testing::MissionWorld {
protected:
    ShippedMissionTest()
    {
        // The aircraft the missions name, read by a fresh manager.
        MakeType("F14");
        MakeType("TORNADO");
        manager->ReleaseAllFighters();
        auto made = std::make_unique<units::FighterManager>(world.get(), 10);
        manager = made.get();
        Globals().fighterManager = std::move(made);

        GameServices s = InstalledGameServices();
        InstallMissionReporters(s);
        InstallGameServices(s);

        // The village church the land missions watch.
        auto church = std::make_unique<WorldObject>();
        church->name = "CHURCHTOWER";
        church->spawnPosition = Vector3(-2465.5f, 18.0f, -18452.0f);
        world->meshBatch.objects.push_back(std::move(church));

        datagen::DataTree tree(".");
        EXPECT_TRUE(tree.CreateFolders());
        datagen::Missions(tree);
        EXPECT_TRUE(tree.Ok());
        // The targets stand without their models here: a target's mesh clone outlives the test
        // world's factory.
        for (const char* model : {"Models/Bunker.ZKM", "Models/FuelTank.ZKM", "Models/Dock.ZKM"})
            std::filesystem::remove(model);
    }
    ~ShippedMissionTest() override
    {
        runner.reset();
        StaticTarget::DestroyAllForTests();
    }

    // Loads the mission afresh, runs the events, answers the end-of-level calls made.
    std::vector<bool> Run(const SharedString& file, const std::vector<Event>& events)
    {
        StaticTarget::DestroyAllForTests();
        manager->ReleaseAllFighters();
        app.levelEnds.clear();
        EXPECT_TRUE(runner->Load(file));
        for (const Event& e : events) {
            switch (e.what) {
            case Do::Kill:
                zk::Mission::ReportKill(e.side, e.name, e.kind);
                break;
            case Do::Position:
                AreaTrigger::CheckPlayer(e.a);
                break;
            case Do::Photo:
                PhotoTrigger::TakePhoto(e.a, e.b);
                break;
            case Do::Hit:
                ObjectHitTrigger::ReportObjectHit(e.name);
                break;
            case Do::Clock:
                Frames(static_cast<int>(e.seconds * 4.0f), 0.25f);
                break;
            }
        }
        return app.levelEnds;
    }
};

TEST_F(ShippedMissionTest, EveryMissionCanBeWonAndLostFromAFreshLoad)
{
    const Vector3 church(-2455.0f, datagen::world::kSeaLevel + 30.0f, -18452.0f);
    const Vector3 above(-2455.0f, datagen::world::kSeaLevel + 500.0f, -18000.0f);
    const Vector3 toChurch(church.x - above.x, church.y - above.y, church.z - above.z);
    // Reconnaissance's home: its start.
    const Vector3 home(19000.0f, datagen::world::kSeaLevel + 6000.0f, -6000.0f);
    // A lost mission says why in a message that stays this long before the end screen.
    constexpr float kRead = 4.5f;
    const std::vector<Play> plays = {
        // Air patrol: both bandits down / the patrol time runs out.
        {{Kill(1, "Bandit1", 1), Clock(10), Kill(1, "Bandit2", 1)}, {Kill(1, "Bandit1", 1), Clock(349), Clock(kRead)}},
        // Village strike: both depots / the church hit (after the message is read).
        {{Clock(1.5f), Kill(1, "Depot1", 5), Kill(1, "Depot2", 5)}, {Clock(1.5f), Hit("CHURCHTOWER"), Clock(kRead)}},
        // Coastal watch: the frigate sunk / the player shot down (after the message is read).
        {{Clock(1.5f), Kill(1, "Frigate1", 3)}, {Clock(1.5f), Kill(0, "Player", 1), Clock(kRead)}},
        // Escort: three raiders down once they have come / the wingman lost.
        {{Clock(30), Kill(1, "Raider1", 1), Kill(1, "Raider2", 1), Kill(1, "Raider3", 1)}, {Kill(0, "Wing1", 1), Clock(kRead)}},
        // Reconnaissance: home only counts after the photo / the time runs out.
        {{At(home), Photo(above, toChurch), At(home)}, {Photo(above, toChurch), Clock(349), Clock(kRead)}},
        // Harbour raid: both docks / the patrol gives up the area.
        {{Clock(1.5f), Kill(1, "Dock1", 5), Kill(1, "Dock2", 5)}, {Clock(1.5f), Kill(1, "Dock1", 5), Clock(262), Clock(kRead)}},
    };
    const std::vector<SharedString> files = ListFiles(SharedString("Misc\\*.YPM"), true);
    ASSERT_EQ(files.size(), plays.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].CStr());
        const SharedString path(("Misc\\" + std::string(files[i].View())).c_str());
        EXPECT_EQ(Run(path, plays[i].pass), std::vector<bool>{true});
        EXPECT_EQ(Run(path, plays[i].fail), std::vector<bool>{false});
    }

    // The photograph counts only from near the church, as a camera's: from the start or across
    // the valley it does not, and home then ends nothing.
    const SharedString recon("Misc\\Mission05.YPM");
    const Vector3 start = home;
    const Vector3 fromStart(church.x - start.x, church.y - start.y, church.z - start.z);
    struct Range {
        float distance;
        bool counts;
    };
    for (const Range& r : {Range{1900.0f, true}, Range{2100.0f, false}, Range{8000.0f, false}}) {
        SCOPED_TRACE(r.distance);
        const float length = std::sqrt(fromStart.Dot(fromStart));
        const Vector3 from = church - fromStart * (r.distance / length);
        EXPECT_EQ(Run(recon, {Photo(from, fromStart), At(home)}), r.counts ? std::vector<bool>{true} : std::vector<bool>{});
    }
    EXPECT_EQ(Run(recon, {Photo(start, fromStart), At(home)}), std::vector<bool>{}) << "a photo from the start counted";
}

} // namespace
} // namespace zk::mission
