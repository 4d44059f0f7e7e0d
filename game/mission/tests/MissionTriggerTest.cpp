// The mission's triggers and actions: fire counts, countdowns and reloads, walks that survive
// triggers stopping, every class read and written again, kills, areas, timers, spawns, messages,
// the end of the level, orders, and files that are not valid missions.
#include "game/mission/MissionMarkers.h"
#include "game/mission/MissionObjects.h"
#include "game/mission/MissionOrders.h"
#include "game/mission/tests/MissionTestSupport.h"

#include "game/units/Fighter.h"
#include "game/world/GameServices.h"
#include "game/world/Target.h"

#include "engine/core/ClassRegistry.h"
#include "engine/core/FileReadArchive.h"
#include "engine/core/ObjectIdMap.h"
#include "engine/core/Random.h"
#include "engine/net/NetClient.h"
#include "tools/writers/ArchiveWriter.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zk::mission {
namespace {

namespace mc = mission_class;

// Notes the firing number on which it runs.
class CountingAction final : public MissionAction {
public:
    // The firing number is read through a pointer when the action runs, so the caller's counter
    // and vector must outlive the trigger's last firing.
    CountingAction(int32_t countdown_, int32_t reload_, const int* firing, std::vector<int>* runs)
        : firing_(firing), runs_(runs)
    {
        countdown = countdown_;
        reload = reload_;
    }
    // The action has no factory because these tests run it in play and do not write it to an
    // archive.
    FactoryFunction GetFactory() const override { return nullptr; }
    void Execute() override { runs_->push_back(*firing_); }

private:
    const int* firing_;
    std::vector<int>* runs_;
};

// Compares addresses without touching the object, so it also answers for an object that has
// already left the list.
bool Listed(const Mission& mission, const MissionObject* object)
{
    for (const MissionObject* o : mission.runningObjects)
        if (o == object)
            return true;
    return false;
}

// Each firing takes one off the action's countdown. On reaching zero the action runs and the
// reload becomes the new countdown, while a countdown that starts at zero, or is reloaded with
// zero, does not run again. The fire count limits the trigger's own firings, with 0 meaning no
// limit.
TEST(MissionModelTableTest, FireCountsCountdownsAndReloadsDecideWhichFiringsRunTheAction)
{
    struct Case {
        int32_t fireCount, countdown, reload;
        int firings;
        // The firing numbers, counted from 1, on which the action is expected to run.
        std::vector<int> runs;
        bool stillRunning;
    };
    // Take {0, 3, 1, 6}: the countdown goes 3, 2, 1 and the action runs on firing 3. The reload of
    // 1 then makes it due again on 4, 5 and 6. With a reload of 0, as in the row before, firing 3
    // is the one run.
    const Case cases[] = {
        {2, 1, 1, 4, {1, 2}, false},
        {0, 3, 0, 6, {3}, true},
        {0, 3, 1, 6, {3, 4, 5, 6}, true},
        {0, 0, 1, 5, {}, true},
        {1, 1, 0, 3, {1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fireCount) + " " + std::to_string(c.countdown) + " " + std::to_string(c.reload));
        Mission mission;
        int firing = 0;
        std::vector<int> runs;
        auto* trigger = new MissionTrigger;
        trigger->fireCount = c.fireCount;
        trigger->AddChild(new CountingAction(c.countdown, c.reload, &firing, &runs));
        // The mission drops the trigger after its last firing. This hold keeps it alive for the
        // checks on its children below.
        trigger->AddRef();
        mission.StartObject(trigger);
        // The loop counts in the same variable the action points at, so the number recorded is
        // that of the firing in progress. A trigger that has left the running list is not fired
        // again.
        for (firing = 1; firing <= c.firings; ++firing)
            if (Listed(mission, trigger))
                trigger->Fire();
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(Listed(mission, trigger), c.stillRunning);
        // The last firing let go of the children.
        EXPECT_EQ(trigger->children.empty(), !c.stillRunning);
        trigger->Release();
    }
}

// The stop group removes an entry from the front of the running list while StartAll is still
// walking it. A walk by plain index or iterator would slip by one entry there, so the checks make
// sure the middle timer is started exactly once.
TEST(MissionModelTableTest, AStartTriggerStoppingAnEarlierTriggerMakesStartAllSkipNothing)
{
    Mission mission;
    auto* early = new TimerTrigger;
    auto* middle = new TimerTrigger;
    early->AddRef();  // the test's own hold
    auto* stop = new StopObjectsAction;
    // A countdown of 1 makes the group run on the start trigger's first firing, which happens
    // inside StartAll.
    stop->countdown = 1;
    stop->Add(early);
    auto* start = new StartTrigger;
    start->AddChild(stop);
    for (MissionObject* o : std::vector<MissionObject*>{early, middle, start}) {
        // The objects are put on the list by hand, not through StartObject, so that none is
        // started before StartAll. The reference the list holds must therefore be added here.
        o->AddRef();
        mission.runningObjects.push_back(o);
    }
    mission.StartAll();
    EXPECT_EQ(middle->started, 1);
    EXPECT_EQ(early->started, 0);
    ASSERT_EQ(mission.runningObjects.size(), 1u);
    EXPECT_EQ(mission.runningObjects[0], middle);
    // The listener list is static and shared by the timers of every mission, so an entry left
    // behind by one test would show up in the next.
    EXPECT_EQ(TimerTrigger::Listeners().entries, std::vector<MissionObject*>{middle});
    // Gives back the test's own hold, which was needed to read the started flag after the list had
    // let go.
    early->Release();
}

// The parent's child is a group that names the parent, so the firing that runs the group also
// takes its own trigger off the running list and off the timers' listener list, both of which may
// be in use further up the call.
TEST(MissionModelTableTest, AStopGroupNamingItsOwnParentKeepsEveryObjectAliveUntilTheWalkEnds)
{
    // Held by nothing but the running list: stopping the parent inside its own firing frees
    // nothing under the walk (the sanitizer build would see it).
    Mission mission;
    auto* parent = new TimerTrigger;
    auto* stop = new StopObjectsAction;
    stop->countdown = 1;
    stop->Add(parent);
    parent->AddChild(stop);
    // Without a firing limit the parent cannot leave the list by using up its count, so an empty
    // list proves that the stop group did it.
    parent->fireCount = 0;
    parent->interval = 1.0f;
    mission.StartObject(parent);
    // A timer counts from the clock at its start, so the clock is moved after StartObject. Exactly
    // one interval later counts as due.
    mission.clock = 1.0f;
    TimerTrigger::CheckAll();
    EXPECT_TRUE(mission.runningObjects.empty());
    EXPECT_TRUE(TimerTrigger::Listeners().entries.empty());
}

// ---- files ---------------------------------------------------------------------------------

std::vector<uint8_t> FileBytes(const char* path)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // vector, which then fails the comparison with the expected bytes.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts the mission's reporters into the game services and supplies the record graph that the file
// tests encode. MissionPlayTest builds on it, so the reporters are in place before that fixture
// loads its mission.
class MissionClassFileTest : public testing::MissionWorld {
protected:
    MissionClassFileTest()
    {
        // Works on a copy of the services already installed and puts it back whole, so that the
        // reporters are added to what the base fixture set up instead of replacing it.
        GameServices s = InstalledGameServices();
        InstallMissionReporters(s);
        InstallGameServices(s);
    }

    // One of every class; an action shared by two triggers.
    MissionRecord* EveryClass(MissionWriter& w)
    {
        const Vector3 p(10.0f, 20.0f, 30.0f);
        MissionRecord* plain = w.Action(mc::Action, 1, 0);
        MissionRecord* sound = w.PlaySound(1, 1, "Sounds\\none.wav");
        // Interval 5, fire count 2, already started and due at 9.5; the read test checks these
        // four values. The record is used three times, in two groups and in the root, and must
        // come back as one object.
        MissionRecord* timer = w.Timer(5.0f, {plain}, 2, true, 9.5f);
        MissionRecord* photo = w.Photo(Vector3(1, 2, 3), 40.0f, {sound});
        std::vector<MissionRecord*> actions = {
            plain,
            w.Group(mc::ObjectGroup, 2, 0, {timer}),
            w.Group(mc::StartObjects, 1, 1, {timer, photo}),
            w.Group(mc::StopObjects, 3, 0, {photo}),
            w.EndMission(4, 0, true),
            w.Placed(mc::Placed, 1, 0, "P8", "F16", 1, p),
            w.Placed(mc::SpawnFighter, 1, 0, "P9", "Raven", 0, p),
            w.SpawnShip(2, 2, "P10", "Frigate", 1, p, Vector3(-5, 0, 7), 33.0f),
            w.Placed(mc::Placed11, 1, 0, "P11", "a", 0, p),
            w.Placed(mc::Placed12, 1, 0, "P12", "b", 1, p),
            w.Message(1, 0, 50000, 4.5f),
            sound,
            w.Order(1, 0, {{1, "U1"}, {0, "U2"}}, {{1, 0, "T"}, {5, 1, "Depot"}, {0, 0, "CHURCH"}}),
            w.Placed(mc::SpawnTarget, 1, 0, "Depot", "Bunker", 1, p),
        };
        // The order of this list is part of the tests: the read test takes the start trigger at
        // index 9, the timer at 10 and the target trigger at 11. A new trigger belongs at the end,
        // or those indices must move with it.
        return w.Root(w.Settings(MissionSettingsFields{}),
                      {
                          w.Trigger({actions[0], actions[1]}, 3),
                          w.Named(mc::Named, 0, "N", {actions[2]}),
                          w.Named(mc::FighterKilled, 1, "F", {actions[3], actions[4]}),
                          w.Named(mc::ShipKilled, 1, "S", {actions[5]}),
                          w.Named(mc::Kill4, 0, "K4", {actions[6]}),
                          w.ObjectHit("CHURCH", true, {actions[7]}),
                          w.Named(mc::Kill2, 1, "K2", {actions[8]}),
                          w.Area(Vector3(4, 5, 6), 70.0f, true, {actions[9]}),
                          photo,
                          w.StartTrigger({actions[10], actions[11]}, 0),
                          timer,
                          w.Named(mc::TargetKilled, 1, "Depot", {actions[12], actions[13], actions[10]}),
                      });
    }

    // The settings record is the root's first field and is also written ahead of the root, so it
    // is taken from there instead of being passed along. std::get throws if that field is not a
    // record.
    std::vector<uint8_t> Encode(MissionWriter& w, MissionRecord* root)
    {
        MissionRecord* settings = std::get<MissionRecord*>(root->fields[0]);
        return w.EncodeMission(settings, root);
    }
};

// Reads the encoded graph into live objects, checks its sharing and some of its fields, then
// writes the objects out and compares the two files byte for byte. A field that is lost, reordered
// or changed on the way shows up in that comparison.
TEST_F(MissionClassFileTest, EveryClassReadsAndWritesTheSameBytesWithSharedObjectsOnce)
{
    MissionWriter w;
    const std::vector<uint8_t> bytes = Encode(w, EveryClass(w));
    WriteBytes("Every.YPM", bytes);

    ObjectIdMap ids;
    // Id 0 stands for the null pointer, and must be bound before the first object is read.
    ids.Bind(0, nullptr);
    ClassRegistry classes;
    RegisterMissionClasses(classes);
    FileReadArchive in(Path("Every.YPM"), ids, classes);
    // Objects come back in file order, settings first and then the root. Each is held by hand
    // because the archive's results have no other holder here.
    Serializable* settings = in.ReadObject();
    ASSERT_NE(settings, nullptr);
    settings->AddRef();
    auto* root = dynamic_cast<Mission*>(in.ReadObject());
    ASSERT_NE(root, nullptr);
    root->AddRef();

    // Every class index appears once or more.
    std::vector<int> seen(MissionWriter::ClassCount, 0);
    // CreatedObjects also lists the objects that sit deep in groups, so no walk through the graph
    // is needed. The check below starts at index 2, leaving the first two indices out.
    for (Serializable* o : in.CreatedObjects()) {
        uint32_t k = 0;
        if (classes.IndexOf(o->GetFactory(), k) && k < MissionWriter::ClassCount)
            ++seen[k];
    }
    for (uint32_t k = 2; k < MissionWriter::ClassCount; ++k)
        EXPECT_GE(seen[k], 1) << k;

    // The shared message action is one object under two triggers.
    auto* start = dynamic_cast<StartTrigger*>(root->runningObjects[9]);
    auto* depot = dynamic_cast<TargetKilledTrigger*>(root->runningObjects[11]);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(depot, nullptr);
    EXPECT_EQ(start->children[0], depot->children[2]);
    auto* order = dynamic_cast<OrderAction*>(depot->children[0]);
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->descriptors.size(), 3u);
    EXPECT_EQ(order->descriptors[1].type, 5);
    EXPECT_EQ(order->descriptors[1].value, 1);
    EXPECT_EQ(order->descriptors[1].name.View(), "Depot");
    auto* timer = dynamic_cast<TimerTrigger*>(root->runningObjects[10]);
    ASSERT_NE(timer, nullptr);
    EXPECT_FLOAT_EQ(timer->interval, 5.0f);
    // The started flag and the due time are running state, not settings, so a file can hold a
    // timer that is already under way.
    EXPECT_EQ(timer->started, 1);
    EXPECT_FLOAT_EQ(timer->dueTime, 9.5f);
    EXPECT_EQ(timer->fireCount, 2);

    {
        // A fresh id map makes the numbering begin again as in the first file; ids left from the
        // reading would change the bytes.
        ObjectIdMap outIds;
        outIds.Bind(0, nullptr);
        FileWriteArchive out(SharedString("Misc/EveryAgain.YPM"), outIds, classes);
        ASSERT_TRUE(out.WriteObject(settings));
        ASSERT_TRUE(out.WriteObject(root));
        // The file must be closed before it is read back, otherwise its last bytes may still be in
        // a buffer.
        ASSERT_TRUE(out.Close());
    }
    // An object reached by two paths but written twice would make the file longer, so equal bytes
    // cover the sharing as well.
    EXPECT_EQ(FileBytes("Misc/EveryAgain.YPM"), bytes);
    root->Release();
    settings->Release();
}

// The orders seed the generator as they load: from the clock in play, so that each play goes
// its own way, and from the fixed seed while a test plays a run again.
TEST_F(MissionClassFileTest, LoadedOrdersSeedTheGeneratorWithThePlaySeed)
{
    MissionWriter w;
    WriteBytes("Seeded.YPM", Encode(w, EveryClass(w)));
    // Loads the file and returns the generator's next number, which shows the seed the load left
    // behind. The failure path uses ADD_FAILURE and returns -1, because the ASSERT macros do not
    // fit a function that returns a value.
    const auto firstDrawAfterLoading = [] {
        ObjectIdMap ids;
        ids.Bind(0, nullptr);
        ClassRegistry classes;
        RegisterMissionClasses(classes);
        FileReadArchive in(Path("Seeded.YPM"), ids, classes);
        Serializable* settings = in.ReadObject();
        if (settings == nullptr) {
            ADD_FAILURE() << "the mission did not read";
            return -1;
        }
        settings->AddRef();
        Serializable* root = in.ReadObject();
        if (root != nullptr)
            root->AddRef();
        EXPECT_NE(root, nullptr) << "the mission did not read";
        // Drawn straight after the load, while the objects are still held, so that nothing else
        // takes a number in between.
        const int drawn = Random::Next();
        if (root != nullptr)
            root->Release();
        settings->Release();
        return drawn;
    };
    // The expected value is the first number the generator gives after seed 4242.
    Random::Seed(4242);
    const int first = Random::Next();
    FixPlaySeed(4242);
    // Moves the generator off the sequence of 4242, so that a load which did not seed would not
    // pass by carrying on from here.
    Random::Seed(1);
    EXPECT_EQ(firstDrawAfterLoading(), first);
    // The fixed seed outlives this test, so it must be cleared for later tests to get the clock
    // again.
    FixPlaySeed(std::nullopt);
    const auto now = static_cast<int64_t>(std::time(nullptr));
    // The two clock readings may fall on either side of a full second, hence the margin of 2.
    EXPECT_LE(std::llabs(static_cast<int64_t>(PlaySeed()) - now), 2) << "the clock's seed again";
}

// Every file here is well formed up to one fault. A failed load must leave no root, no current
// mission and no fighter behind, and must report itself once, not again at each level of nested
// reading.
TEST_F(MissionClassFileTest, MalformedFilesFailWholeWithOneArchiveLine)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture and must build
        // everything from the writer passed in.
        std::vector<uint8_t> (*make)(MissionWriter& w);
    };
    static const Case cases[] = {
        {"action in the root",
         [](MissionWriter& w) {
             MissionRecord* s = w.Settings({});
             return w.EncodeMission(s, w.Root(s, {w.Message(1, 0, 1, 1.0f)}));
         }},
        {"null in the root",
         [](MissionWriter& w) {
             MissionRecord* s = w.Settings({});
             // A good trigger comes before the null, so part of the root has already been read
             // when the load fails.
             return w.EncodeMission(s, w.Root(s, {w.StartTrigger({}), nullptr}));
         }},
        {"trigger as a child",
         [](MissionWriter& w) {
             MissionRecord* s = w.Settings({});
             // A timer is a trigger, and a trigger's children must be actions.
             return w.EncodeMission(s, w.Root(s, {w.StartTrigger({w.Timer(1.0f, {})})}));
         }},
        {"null child",
         [](MissionWriter& w) {
             MissionRecord* s = w.Settings({});
             return w.EncodeMission(s, w.Root(s, {w.StartTrigger({nullptr})}));
         }},
        {"action in a start group",
         [](MissionWriter& w) {
             MissionRecord* s = w.Settings({});
             // The reverse rule holds for start and stop groups: their members must be triggers,
             // and ending the mission is an action.
             MissionRecord* group = w.Group(mc::StartObjects, 1, 0, {w.EndMission(1, 0, true)});
             return w.EncodeMission(s, w.Root(s, {w.StartTrigger({group})}));
         }},
        {"action in a stop group",
         [](MissionWriter& w) {
             MissionRecord* s = w.Settings({});
             MissionRecord* group = w.Group(mc::StopObjects, 1, 0, {w.Action(mc::Action, 1, 0)});
             return w.EncodeMission(s, w.Root(s, {w.StartTrigger({group})}));
         }},
        {"count beyond the bytes",
         [](MissionWriter& w) {
             MissionRecord* s = w.Settings({});
             // The record is built field by field so that its count can disagree with its
             // contents: it promises a million children and then the data ends.
             MissionRecord* t = w.Add(mc::Start);
             t->Int(1000000);
             return w.EncodeMission(s, w.Root(s, {t}));
         }},
        {"negative count",
         [](MissionWriter& w) {
             MissionRecord* s = w.Settings({});
             MissionRecord* t = w.Add(mc::Start);
             // Taken as unsigned, -3 would be 4294967293, so the sign has to be looked at before
             // the count is used as a size.
             t->Int(-3).Int(1);
             return w.EncodeMission(s, w.Root(s, {t}));
         }},
        {"order count beyond the bytes",
         [](MissionWriter& w) {
             MissionRecord* s = w.Settings({});
             MissionRecord* o = w.Action(mc::Order, 1, 0);
             // This is 2147483647, the largest signed 32-bit value. Multiplied by an entry size of
             // two bytes or more it no longer fits in 32 bits, signed or not... the count must be
             // refused before such a product is relied on.
             o->Int(0x7fffffff);
             return w.EncodeMission(s, w.Root(s, {w.StartTrigger({o})}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MissionWriter w;
        WriteBytes("Bad.YPM", c.make(w));
        // Lines logged for the previous case must not be counted for this one.
        lines.clear();
        EXPECT_FALSE(runner->Load(Path("Bad.YPM")));
        EXPECT_EQ(runner->Root(), nullptr);
        EXPECT_EQ(Mission::Current(), nullptr);
        int archiveLines = 0;
        for (const std::string& line : lines)
            archiveLines += line.rfind("ARCHIVE:", 0) == 0 ? 1 : 0;
        EXPECT_EQ(archiveLines, 1);
        // A load that succeeds puts the player's fighter on side 0, so an empty side shows that
        // the failure came before anything was spawned.
        EXPECT_TRUE(manager->sides.side[0].empty());
    }
}

// ---- triggers and actions in play ---------------------------------------------------------

class MissionPlayTest : public MissionClassFileTest {
protected:
    // Loads a mission without triggers, so whatever listens in a test was started by that test.
    // EXPECT is used because the ASSERT macros cannot be used in a constructor.
    MissionPlayTest() { EXPECT_TRUE(runner->Load(WriteMission("Play.YPM", 1))); }

    Mission& Root() { return *runner->Root(); }

    // Started in the running mission with a counting child; fire count 0 keeps it listening.
    template <typename T>
    T* Started(T* trigger, std::vector<int>* runs)
    {
        // Both the count and the child must be set before StartObject, since a kill trigger whose
        // named unit is not in play fires while it is being started.
        trigger->fireCount = 0;
        // Countdown 1 and reload 1 make the child run on every firing, so the size of the vector
        // is the number of firings. The vector must outlive the last of them.
        trigger->AddChild(new CountingAction(1, 1, &firing, runs));
        Root().StartObject(trigger);
        return trigger;
    }

    template <typename T>
    T* Named(int32_t side, const char* name)
    {
        auto* t = new T;
        t->side = side;
        t->targetName = name;
        return t;
    }

    bool HasLine(const std::string& part) const
    {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    int firing = 1;
};

// Each trigger differs from the reported kill in one respect or matches it, so the vectors tell
// apart side, name and kind. The name "all" matches whichever unit of its side is reported.
TEST_F(MissionPlayTest, KillReportsFireTheTriggersOfTheirSideNameAndKind)
{
    std::vector<int> player, all, otherSide, ship, absent, anyTarget;
    Started(Named<FighterKilledTrigger>(0, "Player"), &player);
    Started(Named<FighterKilledTrigger>(0, "all"), &all);
    Started(Named<FighterKilledTrigger>(1, "Player"), &otherSide);
    Started(Named<ShipKilledTrigger>(0, "Player"), &ship);
    // Nothing by these names is in play: both fire as they start.
    Started(Named<FighterKilledTrigger>(1, "Ghost"), &absent);
    Started(Named<TargetKilledTrigger>(1, "all"), &anyTarget);
    EXPECT_EQ(absent.size(), 1u);
    EXPECT_EQ(anyTarget.size(), 1u);
    EXPECT_TRUE(player.empty());
    // No side-1 fighter is called "Player" either, so that one fired as it started.
    EXPECT_EQ(otherSide.size(), 1u);

    // The two triggers that match side, name and kind go from 0 to 1. The side-1 trigger stays at
    // the one firing from its start, and the ship trigger stays silent although its side and name
    // agree.
    zk::Mission::ReportKill(0, "Player", 1);
    EXPECT_EQ(player.size(), 1u);
    EXPECT_EQ(all.size(), 1u);
    EXPECT_EQ(otherSide.size(), 1u);
    EXPECT_TRUE(ship.empty());
}

// Starts and stops are counted in pairs: two starts give two listener entries, and each stop takes
// away one, not both.
TEST_F(MissionPlayTest, ATriggerListedTwiceStartsTwiceWithItsMarkerInTheWorldOnce)
{
    auto* area = new AreaTrigger;
    area->sphere = new SphereMarker(Vector3(0, 0, 0), 10.0f, true);
    area->fireCount = 0;
    // The second stop would otherwise drop the last reference while the test still uses the
    // pointer.
    area->AddRef();
    Root().StartObject(area);
    Root().StartObject(area);
    EXPECT_EQ(AreaTrigger::Listeners().entries.size(), 2u);
    Root().StopObject(area);
    EXPECT_EQ(AreaTrigger::Listeners().entries.size(), 1u);
    Root().StopObject(area);
    EXPECT_TRUE(AreaTrigger::Listeners().entries.empty());
    area->Release();
}

TEST_F(MissionPlayTest, AreaEdgesAndTimerPeriods)
{
    std::vector<int> area;
    auto* a = new AreaTrigger;
    a->radius = 100.0f;
    Started(a, &area);
    AreaTrigger::CheckPlayer(Vector3(100.01f, 0, 0));
    EXPECT_TRUE(area.empty());
    // The edge belongs to the area: with a radius of 100 about the origin, a distance of exactly
    // 100 fires and 100.01 does not.
    AreaTrigger::CheckPlayer(Vector3(100.0f, 0, 0));
    EXPECT_EQ(area.size(), 1u);

    // Clock of each frame -> whether the timer fires on it.
    struct Step {
        float clock;
        bool fires;
    };
    // Started at clock 2 with interval 5, the timer is due at 7. The next period runs from the
    // frame that fired, not from the due time: the second run fires late at 7.3, so it is silent
    // at 12.2 and fires at 12.3.
    const std::vector<std::vector<Step>> runs = {
        {{6.99f, false}, {7.0f, true}, {11.99f, false}, {12.0f, true}},
        {{6.9f, false}, {7.3f, true}, {12.2f, false}, {12.3f, true}, {12.4f, false}},
    };
    for (const auto& steps : runs) {
        Root().clock = 2.0f;
        std::vector<int> fired;
        auto* t = new TimerTrigger;
        t->interval = 5.0f;
        Started(t, &fired);
        for (const Step& s : steps) {
            const size_t before = fired.size();
            Root().clock = s.clock;
            TimerTrigger::CheckAll();
            EXPECT_EQ(fired.size() - before, s.fires ? 1u : 0u) << s.clock;
        }
        // The vector ends with this pass of the loop while the child still points at it, so the
        // timer must be stopped before the next run checks the timers.
        Root().StopObject(t);
    }
}

TEST_F(MissionPlayTest, GroupsSpawnsMessagesAndTheEndOfTheLevel)
{
    // A start group under a trigger that keeps firing starts its timer once.
    auto* timer = new TimerTrigger;
    timer->interval = 100.0f;
    auto* group = new StartObjectsAction;
    group->countdown = 1;
    // The reload of 1 makes the group run on both firings below. On the second its timer is
    // already running and must not be listed again.
    group->reload = 1;
    group->Add(timer);
    auto* parent = new MissionTrigger;
    parent->fireCount = 0;
    parent->AddChild(group);
    Root().StartObject(parent);
    parent->Fire();
    parent->Fire();
    EXPECT_EQ(TimerTrigger::Listeners().entries.size(), 1u);

    // A named enemy spawn; its kill trigger fires on its death report.
    auto* spawn = new SpawnFighterAction;
    // No trigger holds this action, so the test keeps it alive itself across two direct calls of
    // Execute, which go past the countdown.
    spawn->AddRef();
    spawn->unitName = "Bandit";
    spawn->typeName = "Raven";
    spawn->side = 1;
    spawn->position = Vector3(100, 2000, 0);
    spawn->Execute();
    ASSERT_EQ(manager->sides.side[1].size(), 1u);
    EXPECT_EQ(manager->sides.side[1][0]->name.View(), "Bandit");
    std::vector<int> killed;
    // Started after the spawn on purpose: with a living "Bandit" in play the trigger waits for the
    // report instead of firing at its start.
    Started(Named<FighterKilledTrigger>(1, "Bandit"), &killed);
    EXPECT_TRUE(killed.empty());
    zk::Mission::ReportKill(1, "Bandit", 1);
    EXPECT_EQ(killed.size(), 1u);

    // Side 2 has no team: one line, no fighter.
    lines.clear();
    spawn->side = 2;
    spawn->Execute();
    // The two fighters are the player on side 0 and "Bandit" on side 1.
    EXPECT_EQ(manager->sides.side[0].size() + manager->sides.side[1].size(), 2u);
    EXPECT_EQ(lines.size(), 1u);
    spawn->Release();

    // A text "3": the next three keys as three lines for the duration; huge counts are capped.
    rig.engine->textTable[60000] = SharedString("3");
    rig.engine->textTable[60001] = SharedString("One");
    rig.engine->textTable[60002] = SharedString("Two");
    rig.engine->textTable[60003] = SharedString("Three");
    rig.engine->textTable[61000] = SharedString("999999");
    struct MessageCase {
        int32_t key;
        size_t lines;
    };
    // Key 60000 reads "3" and gives the texts of 60001 to 60003, 61000 asks for 999999 and gets 32
    // lines, and the text of 60001 is no number and gives none. Render folds a run of equal texts
    // into one line, so the 32 must differ from their neighbours.
    for (const MessageCase& c : {MessageCase{60000, 3}, MessageCase{61000, 32}, MessageCase{60001, 0}}) {
        MissionWriter w;
        MissionRecord* s = w.Settings({});
        WriteBytes("Message.YPM",
                   w.EncodeMission(s, w.Root(s, {w.StartTrigger({w.Message(1, 0, c.key, 4.0f)})})));
        ASSERT_TRUE(runner->Load(Path("Message.YPM")));
        // Rendered without running a frame: the start trigger has already fired during the load.
        const auto drawn = Render();
        ASSERT_EQ(drawn.size(), c.lines) << c.key;
        if (c.key == 60000) {
            EXPECT_EQ(drawn[0].text, "One");
            EXPECT_EQ(drawn[2].text, "Three");
        }
    }

    // The end of the level goes to the application, except in a network game.
    app.levelEnds.clear();
    // These live on the stack, so Execute must not leave a counted reference to them with anyone.
    EndMissionAction won, lost;
    won.passed = 1;
    won.Execute();
    lost.Execute();
    NetClient client;
    app.gameScreen.netClient = &client;
    won.Execute();
    // The client is a local that ends before the fixture does, so the screen must not keep its
    // address.
    app.gameScreen.netClient = nullptr;
    // Three calls, two entries: the one made with a network client is left out.
    EXPECT_EQ(app.levelEnds, (std::vector<bool>{true, false}));
}

// Three living units get one of the living targets each, and each reported kill moves the units of
// the fallen target to one that is left. When no target is left they hold no order.
TEST_F(MissionPlayTest, OrdersSendUnitsAtRandomTargetsAndSendThemAgainAsTargetsFall)
{
    for (const char* name : {"U1", "U2", "U3"})
        manager->SpawnEnemy("Raven", Vector3(0, 2000, 0), 1)->name = name;
    for (const char* name : {"T1", "T2", "T3"})
        manager->SpawnFriend("F16", Vector3(500, 2000, 0), 1)->name = name;
    // T3 is dead before the order.
    manager->sides.side[0].back()->target->health = 0.0f;

    auto* order = new OrderAction;
    order->countdown = 1;
    // "Nobody" is not in play and is passed over without a line; the entry for side 2 below is
    // what logs the single line expected.
    for (const char* name : {"U1", "U2", "U3", "Nobody"})
        order->units.push_back({1, name});
    order->units.push_back({2, "U1"});
    // Two targets come out of four descriptors: T1 and T2 are alive, T3 is dead and type 2 yields
    // none. For type 1 the middle number is the side on which the name is looked up.
    order->descriptors = {{1, 0, "T1"}, {1, 0, "T2"}, {1, 0, "T3"}, {2, 0, "x"}};
    auto* parent = new MissionTrigger;
    parent->AddChild(order);
    Root().StartObject(parent);
    lines.clear();
    // A fixed seed makes a failing run repeatable. The checks below accept either target, so they
    // do not depend on which one the seed picks.
    Random::Seed(7);
    parent->Fire();
    EXPECT_EQ(lines.size(), 1u);  // the side-2 unit; type 2 says nothing

    // Null stands both for a unit that is not on side 1 and for one that has no order.
    auto orderOf = [this](const char* name) -> OrderTarget* {
        for (units::Fighter* f : manager->sides.side[1])
            if (f->name.View() == name)
                return manager->team1.memberByFighter.at(f)->order;
        return nullptr;
    };
    ASSERT_EQ(order->targets.size(), 2u);
    // Kept as addresses to compare with, and not followed after the kills below.
    OrderTarget* t1 = order->targets[0];
    OrderTarget* t2 = order->targets[1];
    for (const char* u : {"U1", "U2", "U3"})
        EXPECT_TRUE(orderOf(u) == t1 || orderOf(u) == t2) << u;

    // With T1 gone T2 is the one target left, so the outcome no longer depends on chance.
    zk::Mission::ReportKill(0, "T1", 1);
    for (const char* u : {"U1", "U2", "U3"})
        EXPECT_EQ(orderOf(u), t2) << u;
    zk::Mission::ReportKill(0, "T2", 1);
    for (const char* u : {"U1", "U2", "U3"})
        EXPECT_EQ(orderOf(u), nullptr) << u;

    // Invalid types speak; a fighter target's velocity is its body's.
    lines.clear();
    auto* second = new OrderAction;
    second->countdown = 1;
    // The first descriptor has a type that is refused; the second has a valid type but names side
    // 3, which has no team. Each must log its own line.
    second->descriptors = {{4, 0, "x"}, {1, 3, "T1"}};
    auto* parent2 = new MissionTrigger;
    parent2->AddChild(second);
    Root().StartObject(parent2);
    parent2->Fire();
    EXPECT_TRUE(HasLine("Invalid target type"));
    EXPECT_TRUE(HasLine("Invalid country: 3"));
}

TEST(MissionMarkerTest, ArrowBobsSphereRaysAndRadarBlips)
{
    Mission mission;
    // The arrow is not handed a mission, so one has to exist, with its clock set, before the arrow
    // is made.
    mission.clock = 10.0f;
    PhotoArrowMarker arrow(Vector3(5, 50, -5));
    struct Step {
        float clock, height;
    };
    // The arrow swings between 0 and 200 above its spot with a period of 2 seconds. Over a spot at
    // height 50 it stands at 150 at clock 10, 250 at 10.5, 150 at 11 and 50 at 11.5.
    for (const Step& s : {Step{10.0f, 100.0f}, Step{10.5f, 200.0f}, Step{11.0f, 100.0f}, Step{11.5f, 0.0f}}) {
        mission.clock = s.clock;
        arrow.Update(nullptr, nullptr);
        // Row 3 of the world matrix holds the position, so [3][1] is the height and [3][0] the x
        // that must stay put.
        EXPECT_NEAR(arrow.world.m[3][1], 50.0f + s.height, 1e-3f) << s.clock;
        EXPECT_FLOAT_EQ(arrow.world.m[3][0], 5.0f);
    }

    SphereMarker sphere(Vector3(0, 0, 100), 10.0f, false);
    struct Ray {
        Vector3 origin, direction;
        bool hits;
    };
    // The sphere reaches 10 about (0, 0, 100). An origin inside it hits whatever the direction,
    // and a sphere behind the origin does not count. A ray passing 20 off misses and one passing 9
    // off hits, the latter with a direction of length 3, so directions need not be unit length.
    const Ray rays[] = {
        {Vector3(0, 0, 100), Vector3(1, 0, 0), true},   {Vector3(0, 0, 100), Vector3(0, -1, 0), true},
        {Vector3(0, 0, 0), Vector3(0, 0, 1), true},     {Vector3(0, 0, 0), Vector3(0, 0, -1), false},
        {Vector3(0, 20, 0), Vector3(0, 0, 1), false},   {Vector3(0, 9, 0), Vector3(0, 0, 3), true},
    };
    for (const Ray& r : rays)
        EXPECT_EQ(sphere.RayHits(r.origin, r.direction), r.hits);

    // Scale 300, radius 50, radar centre (400, 300): 300 units along +x is one pixel left;
    // far ones sit on the rim.
    struct Blip {
        Vector3 spot;
        float x, y;
    };
    // 15000 / 300 is 50 pixels, exactly the rim, and the million units beyond are pulled back to
    // the same point. Along z the sign is kept: -600 / 300 is -2, so y goes from 300 to 298.
    const Blip blips[] = {
        {Vector3(300, 0, 0), 399.0f, 300.0f},
        {Vector3(15000, 0, 0), 350.0f, 300.0f},
        {Vector3(1e6f, 0, 0), 350.0f, 300.0f},
        {Vector3(0, 0, -600), 400.0f, 298.0f},
    };
    for (const Blip& b : blips) {
        // A fresh recorder for each blip, so that the one draw counted below belongs to it. It
        // ignores the texture, which is why null can be passed for it.
        testing::TextRecorder recorder;
        DrawRadarBlip(&recorder, nullptr, Vector3(0, 0, 0), b.spot, 400.0f, 300.0f, 50.0f, 300.0f);
        ASSERT_EQ(recorder.blits.size(), 1u);
        EXPECT_FLOAT_EQ(recorder.blits[0].x, b.x) << b.spot.x;
        EXPECT_FLOAT_EQ(recorder.blits[0].y, b.y) << b.spot.z;
        EXPECT_EQ(recorder.blits[0].imageAlign, 9);
        EXPECT_EQ(recorder.blits[0].screenAlign, 9);
        EXPECT_EQ(recorder.blits[0].blend, 1);
    }
}

} // namespace
} // namespace zk::mission
