// The game's missions in campaign order. The first three (air, land, sea) are also the network
// maps: there fighters come only from the start trigger, ships and targets only from timers,
// which never run in a network game.
#include "tools/datagen/Areas.h"
#include "tools/datagen/World.h"

#include "tools/writers/MissionWriter.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zk::datagen {

// The arrow, sphere, target models and sounds the missions use.
void MissionArt(DataTree& tree);

namespace {

namespace mc = mission_class;

using Records = std::vector<MissionRecord*>;

// The selection label and briefing lines of mission m: keys (m + 31) x 1000 + 0..19.
int32_t BriefingKey(int32_t m)
{
    return (m + 31) * 1000;
}

// The in-flight message j of mission m: its key holds the line count, the lines follow.
int32_t MessageKey(int32_t m, int32_t j)
{
    return BriefingKey(m) + 100 + 10 * j;
}

struct Built {
    MissionRecord* settings;
    MissionRecord* root;
};

MissionRecord* Settings(MissionWriter& w, int32_t m, const char* title, int32_t mapKind, const Vector3& start,
                        const char* sky)
{
    MissionSettingsFields f;
    f.firstText = title;
    f.briefingKey = BriefingKey(m);
    f.mapKind = mapKind;
    f.playerStart = start;
    f.skyName = sky;
    return w.Settings(f);
}

// Seconds between a message that ends the mission and the end screen, so that it can be read.
constexpr float kReadTime = 4.0f;

// The mission clock runs 1.45 times as fast as the player's; limits are set in the player's
// minutes and seconds, as the briefings give them.
constexpr float PlayerTime(int minutes, int seconds)
{
    return 1.45f * static_cast<float>(60 * minutes + seconds);
}

// Every start gives a new player time to read the message, find the marker and turn: for twenty
// seconds nothing can open fire. Flown hands off at the start throttle, an aircraft goes straight
// south (the spawn's heading, -z) some 22000 in that time and sinks some 1000; starts stay below
// 6000, above which the flight model noses a Tornado down. The ground defences and the frigate
// fire at an aircraft within 8000 of them, so that straight line runs some 9000 to one side of
// them; the computer's fighters hunt the nearest aircraft at up to 1.2 times its speed and fire
// from within 10000, so they come from some 40000 off to the side.
constexpr float kFarSide = 40000.0f;
// On the land map: over the hills east of every defence, the village 24000 off to the
// south-west, 6000 above the land zone's sea.
const Vector3 kLandStart(19000.0f, world::kSeaLevel + 6000.0f, -6000.0f);

// The mission ends kReadTime later: what went wrong is said in a message before the end.
MissionRecord* AfterReading(MissionWriter& w, MissionRecord* lose)
{
    return w.Group(mc::StartObjects, 1, 0, {w.Timer(kReadTime, {lose})});
}

// The time limit: when it runs out, the "out of time" message (always message 9 of the
// mission), then the end.
MissionRecord* TimeLimit(MissionWriter& w, int32_t m, float seconds, MissionRecord* lose)
{
    return w.Timer(seconds, {w.Message(1, 0, MessageKey(m, 9), 5.0f), AfterReading(w, lose)});
}

// Lost when the player's fighter goes down, shot down or flown into the ground: the "aircraft
// down" message (always message 8 of the mission), then the end, so that the player sees the
// aircraft fall before the end screen.
MissionRecord* PlayerDown(MissionWriter& w, int32_t m, MissionRecord* lose)
{
    return w.Named(mc::FighterKilled, 0, "Player", {w.Message(1, 0, MessageKey(m, 8), 5.0f), AfterReading(w, lose)});
}

// 0: Air patrol. Two bandits come at the player from either side; shoot both down.
Built AirPatrol(MissionWriter& w, int32_t m)
{
    MissionRecord* s = Settings(w, m, "Air patrol", 0, Vector3(0, 3000, 0), "Clear");
    MissionRecord* win = w.EndMission(2, 0, true);  // the second bandit down
    MissionRecord* lose = w.EndMission(1, 0, false);
    MissionRecord* start = w.StartTrigger({
        w.Placed(mc::SpawnFighter, 1, 0, "Bandit1", "F14", 1, Vector3(kFarSide, 3000, -15000)),
        w.Placed(mc::SpawnFighter, 1, 0, "Bandit2", "F14", 1, Vector3(-kFarSide, 3200, -17000)),
        w.Order(1, 0, {{1, "Bandit1"}, {1, "Bandit2"}}, {{1, 0, "Player"}}),
        w.Message(1, 0, MessageKey(m, 0), 12.0f),
    });
    MissionRecord* bandits = w.Named(mc::FighterKilled, 1, "all", {win}, 0);
    return {s, w.Root(s, {bandits, PlayerDown(w, m, lose), TimeLimit(w, m, PlayerTime(4, 0), lose), start})};
}

// 1: Village strike. Two depots appear by the village; destroy both, spare the church.
Built VillageStrike(MissionWriter& w, int32_t m)
{
    MissionRecord* s = Settings(w, m, "Village strike", 1, kLandStart, "Evening");
    MissionRecord* win = w.EndMission(2, 0, true);  // shared: the second depot destroyed
    MissionRecord* lose = w.EndMission(1, 0, false);
    MissionRecord* depot1 = w.Named(mc::TargetKilled, 1, "Depot1", {win});
    MissionRecord* depot2 = w.Named(mc::TargetKilled, 1, "Depot2", {win});
    // The church is not marked: the marker and the radar blip show the depots' field.
    MissionRecord* church =
        w.ObjectHit("CHURCHTOWER", false, {w.Message(1, 0, MessageKey(m, 1), 5.0f), AfterReading(w, lose)});
    // The depots stand on the ground, on the slope north of the village.
    const world::Terrain terrain;
    const auto ground = [&terrain](float x, float z) { return Vector3(x, terrain.Surface(x, z), z); };
    const Vector3 bunker = ground(-2300, -16800);
    const Vector3 tank = ground(-2750, -16900);
    const Vector3 field((bunker.x + tank.x) / 2, std::max(bunker.y, tank.y) + 200.0f, (bunker.z + tank.z) / 2);
    MissionRecord* approach = w.Area(field, 900.0f, true,
                                     {w.Message(1, 0, MessageKey(m, 2), 5.0f),
                                      w.PlaySound(1, 0, "Audio\\MissionAlert.wav")});
    MissionRecord* arrive = w.Timer(1.0f, {
        w.Placed(mc::SpawnTarget, 1, 0, "Depot1", "Bunker", 1, bunker),
        w.Placed(mc::SpawnTarget, 1, 0, "Depot2", "FuelTank", 1, tank),
        w.Group(mc::StartObjects, 1, 0, {depot1, depot2, church}),
        w.Message(1, 0, MessageKey(m, 0), 12.0f),
    });
    return {s, w.Root(s, {approach, PlayerDown(w, m, lose), TimeLimit(w, m, PlayerTime(5, 0), lose), arrive})};
}

// 2: Coastal watch. A frigate sails west ahead of the start; sink it.
Built CoastalWatch(MissionWriter& w, int32_t m)
{
    // East of the frigate's course, which lies ahead and to the right: some 21000 ahead and 10000 to
    // the side when it is reported, so that it stays ahead while the message is read and the
    // aircraft is turned towards it, and a hands-off flight passes it some 10000 off.
    MissionRecord* s = Settings(w, m, "Coastal watch", 2, Vector3(10000, 5000, 6000), "Clear");
    MissionRecord* win = w.EndMission(1, 0, true);
    MissionRecord* lose = w.EndMission(1, 0, false);
    MissionRecord* sunk = w.Named(mc::ShipKilled, 1, "Frigate1", {w.Message(1, 0, MessageKey(m, 1), 5.0f), win});
    MissionRecord* sail = w.Timer(1.0f, {
        w.SpawnShip(1, 0, "Frigate1", "Frigate", 1, Vector3(0, 0, -16000), Vector3(-8000, 0, -16000), 20.0f),
        w.Group(mc::StartObjects, 1, 0, {sunk}),
        w.Message(1, 0, MessageKey(m, 0), 12.0f),
    });
    MissionRecord* escort = w.StartTrigger({
        w.Placed(mc::SpawnFighter, 1, 0, "Escort1", "F14", 1, Vector3(-kFarSide, 1500, 1000)),
        w.Order(1, 0, {{1, "Escort1"}}, {{1, 0, "Player"}}),
    });
    return {s, w.Root(s, {PlayerDown(w, m, lose), TimeLimit(w, m, PlayerTime(3, 30), lose), sail, escort})};
}

// 3: Escort. A wingman flies with the player against three bandits; keep him alive. The raiders
// come twenty of the player's seconds after the start, off to one side. The wingman keeps his
// place beside the player and fights only what comes near him, so the raiders meet both.
Built Escort(MissionWriter& w, int32_t m)
{
    MissionRecord* s = Settings(w, m, "Escort", 0, Vector3(0, 3000, 2000), "Clear");
    MissionRecord* win = w.EndMission(3, 0, true);
    MissionRecord* lose = w.EndMission(1, 0, false);
    MissionRecord* wingLost =
        w.Named(mc::FighterKilled, 0, "Wing1", {w.Message(1, 0, MessageKey(m, 1), 5.0f), AfterReading(w, lose)});
    MissionRecord* bandits = w.Named(mc::FighterKilled, 1, "all", {win}, 0);
    MissionRecord* start = w.StartTrigger({
        w.Placed(mc::SpawnFighter, 1, 0, "Wing1", "TORNADO", 0, Vector3(300, 3000, 2100)),
        w.Group(mc::StartObjects, 1, 0, {wingLost}),
        w.Message(1, 0, MessageKey(m, 0), 12.0f),
    });
    MissionRecord* raid = w.Timer(PlayerTime(0, 20), {
        w.Placed(mc::SpawnFighter, 1, 0, "Raider1", "F14", 1, Vector3(16000, 3200, -14000)),
        w.Placed(mc::SpawnFighter, 1, 0, "Raider2", "F14", 1, Vector3(16800, 3000, -14300)),
        w.Placed(mc::SpawnFighter, 1, 0, "Raider3", "F14", 1, Vector3(15200, 3400, -14300)),
        w.Order(1, 0, {{1, "Raider1"}, {1, "Raider2"}, {1, "Raider3"}}, {{1, 0, "Wing1"}, {1, 0, "Player"}}),
        w.Order(1, 0, {{0, "Wing1"}}, {{1, 1, "Raider1"}, {1, 1, "Raider2"}, {1, 1, "Raider3"}}),
    });
    return {s, w.Root(s, {bandits, PlayerDown(w, m, lose), TimeLimit(w, m, PlayerTime(4, 30), lose), start, raid})};
}

// 4: Reconnaissance. Photograph the church, then fly home to the start.
Built Recon(MissionWriter& w, int32_t m)
{
    MissionRecord* s = Settings(w, m, "Reconnaissance", 1, kLandStart, "Clear");
    MissionRecord* win = w.EndMission(1, 0, true);
    MissionRecord* lose = w.EndMission(1, 0, false);
    // Home is the start, out of the defences' reach; its marker shows once the photograph is
    // taken.
    MissionRecord* home = w.Area(kLandStart, 1500.0f, true, {win});
    MissionRecord* stopClock = TimeLimit(w, m, PlayerTime(4, 0), lose);
    MissionRecord* photo = w.Photo(Vector3(-2455, world::kSeaLevel + 30.0f, -18452), 60.0f, {
        w.PlaySound(1, 0, "Audio\\MissionPhoto.wav"),
        w.Message(1, 0, MessageKey(m, 1), 5.0f),
        w.Group(mc::StartObjects, 1, 0, {home}),
    });
    MissionRecord* hunters = w.Timer(60.0f, {
        w.Placed(mc::SpawnFighter, 1, 0, "Hunter1", "F14", 1, Vector3(-2500, world::kSeaLevel + 2000.0f, -22000)),
        w.Order(1, 0, {{1, "Hunter1"}}, {{1, 0, "Player"}}),
    });
    MissionRecord* start = w.StartTrigger({w.Message(1, 0, MessageKey(m, 0), 12.0f)});
    return {s, w.Root(s, {photo, PlayerDown(w, m, lose), stopClock, hunters, start})};
}

// 5: Harbour raid. Two docks on the sea; destroy both before the patrol turns back. Also holds
// the plain classes the game reads but never acts on.
Built HarbourRaid(MissionWriter& w, int32_t m)
{
    MissionRecord* s = Settings(w, m, "Harbour raid", 2, Vector3(0, 1500, 5000), "Evening");
    MissionRecord* win = w.EndMission(2, 0, true);
    MissionRecord* lose = w.EndMission(1, 0, false);
    MissionRecord* dock1 = w.Named(mc::TargetKilled, 1, "Dock1", {win});
    MissionRecord* dock2 = w.Named(mc::TargetKilled, 1, "Dock2", {win});
    MissionRecord* patrol = w.Timer(2.0f, {w.Order(1, 0, {{1, "Patrol1"}}, {{5, 1, "Dock1"}, {1, 0, "Player"}})});
    // Straight ahead and some 11000 off when they are reported: in view over the nose while the
    // message is read, with some ten seconds to line up a run before a hands-off flight is over
    // them.
    MissionRecord* arrive = w.Timer(1.0f, {
        w.Placed(mc::SpawnTarget, 1, 0, "Dock1", "Dock", 1, Vector3(400, 0, -7000)),
        w.Placed(mc::SpawnTarget, 1, 0, "Dock2", "Dock", 1, Vector3(-400, 0, -7000)),
        w.Group(mc::StartObjects, 1, 0, {dock1, dock2, patrol}),
        w.Message(1, 0, MessageKey(m, 0), 12.0f),
    });
    MissionRecord* idle = w.Trigger({w.Action(mc::Action, 1, 0), w.Group(mc::ObjectGroup, 1, 0, {}),
                                     w.Placed(mc::Placed, 1, 0, "Marker", "none", 0, Vector3(0, 0, 0))});
    MissionRecord* listener = w.Named(mc::Named, 1, "all", {w.Action(mc::Action, 1, 0)});
    MissionRecord* leave = w.Timer(PlayerTime(3, 0), {w.Message(1, 0, MessageKey(m, 9), 5.0f),
                                            w.Group(mc::StopObjects, 1, 0, {dock1, dock2}), AfterReading(w, lose)});
    MissionRecord* start = w.StartTrigger({
        w.Placed(mc::SpawnFighter, 1, 0, "Patrol1", "F14", 1, Vector3(-kFarSide, 1200, 3000)),
    });
    return {s, w.Root(s, {idle, listener, PlayerDown(w, m, lose), leave, arrive, start})};
}

struct MissionEntry {
    const char* file;
    Built (*build)(MissionWriter& w, int32_t m);
};

// Sorted by file name: the position is the mission's index and its key block.
const MissionEntry kMissions[] = {
    {"Misc/Mission01.YPM", AirPatrol},  {"Misc/Mission02.YPM", VillageStrike}, {"Misc/Mission03.YPM", CoastalWatch},
    {"Misc/Mission04.YPM", Escort},     {"Misc/Mission05.YPM", Recon},         {"Misc/Mission06.YPM", HarbourRaid},
};

}  // namespace

void Missions(DataTree& tree)
{
    int32_t m = 0;
    for (const MissionEntry& entry : kMissions) {
        MissionWriter writer;
        const Built built = entry.build(writer, m++);
        tree.Bytes(entry.file, writer.EncodeMission(built.settings, built.root));
    }
    MissionArt(tree);
}

}  // namespace zk::datagen
