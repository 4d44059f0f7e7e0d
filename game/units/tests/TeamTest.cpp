// The AI teams: whom a member hunts, how fast, where it goes home, the overrides that keep it off
// the ground, away from others and below the ceiling, and what adding and removing members holds.
#include "game/units/Team.h"
#include "game/units/AIPilot.h"
#include "game/units/GroundProbe.h"
#include "game/units/tests/FighterTestSupport.h"
#include "game/world/MeshBatch.h"
#include "game/world/World.h"

#include "engine/physics/CollisionShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace zk::units {
namespace {

using testing::FighterWorld;

class TeamTest : public FighterWorld {
protected:
    TeamTest()
    {
        SetMapKind(MapAir);
        type = MakeType("Bandit");
    }
    ~TeamTest() override { Reset(); }

    // Both teams empty, both lists empty.
    void Reset()
    {
        for (Team* t : {&team0, &team1})
            while (!t->members.empty())
                t->RemoveMember(0);
        for (auto& list : sides.side)
            list.clear();
    }

    // A level fighter of the side at p, nose toward -z, appended to the side's list.
    Fighter* Put(int side, const Vector3& p, const Vector3& velocity = Vector3(0, 0, 0), float health = 1000.0f)
    {
        Fighter* f = MakeFighter(type);
        f->SetPose(p, Quaternion());
        f->position = p;
        f->GetTargetBody()->SetLinearVelocity(velocity);
        f->target->health = health;
        sides.side[static_cast<size_t>(side)].push_back(f);
        return f;
    }
    // A fighter of the team's side with a member, at p and with its home there unless given.
    TeamMember* Spawn(Team& team, const Vector3& p, const Vector3* home = nullptr)
    {
        Put(team.ownSide != 0 ? 0 : 1, p);
        team.AddMember(home != nullptr ? *home : p);
        return team.members.back();
    }

    static void ExpectNear(const Vector3& got, const Vector3& want, float tolerance, const char* name)
    {
        EXPECT_NEAR(got.x, want.x, tolerance) << name;
        EXPECT_NEAR(got.y, want.y, tolerance) << name;
        EXPECT_NEAR(got.z, want.z, tolerance) << name;
    }

    FighterType* type = nullptr;
    SideLists sides;
    Team team0{0, 1, &sides};
    Team team1{-1, 0, &sides};
};

TEST_F(TeamTest, FindEnemyTakesTheNearestLivingEnemyStrictlyWithinRange)
{
    struct Enemy {
        Vector3 offset;
        float health;
    };
    struct Case {
        const char* name;
        std::vector<Enemy> enemies;
        int expect;  // index in the enemy list, -1 none
    };
    const Case cases[] = {
        {"exactly at the range", {{Vector3(50000, 0, 0), 1000}}, -1},
        {"just inside", {{Vector3(0, 0, -49990), 1000}}, 0},
        {"equal distances: the earlier",
         {{Vector3(3000, 0, 0), 1000}, {Vector3(-3000, 0, 0), 1000}, {Vector3(0, 3000, 0), 1000}}, 0},
        {"a nearer one later",
         {{Vector3(4000, 0, 0), 1000}, {Vector3(0, 0, 3000), 1000}, {Vector3(5000, 0, 0), 1000}}, 1},
        {"a nearer dead one is passed over", {{Vector3(1000, 0, 0), 0}, {Vector3(2000, 0, 0), 1000}}, 1},
        {"a nearer wreck is passed over", {{Vector3(2000, 0, 0), 1000}, {Vector3(1000, 0, 0), -10}}, 0},
        {"only the dead", {{Vector3(1000, 0, 0), 0}, {Vector3(2000, 0, 0), -10}}, -1},
        {"nobody", {}, -1},
    };
    const Vector3 at(0, 5000, 0);
    for (const Case& c : cases) {
        Reset();
        std::vector<Fighter*> enemies;
        for (const Enemy& e : c.enemies)
            enemies.push_back(Put(1, at + e.offset, Vector3(0, 0, 0), e.health));
        Put(0, at + Vector3(10, 0, 0));  // a friend nearer than all is no enemy
        Target* found = team0.FindEnemy(at, Team::HuntRange);
        EXPECT_EQ(found, c.expect < 0 ? nullptr : enemies[static_cast<size_t>(c.expect)]->target.get()) << c.name;
    }

    // Team 1 hunts in the other list.
    Reset();
    Put(1, Vector3(0, 5000, 100));
    Fighter* friendOfTheOthers = Put(0, Vector3(0, 5000, 2000));
    EXPECT_EQ(team1.FindEnemy(Vector3(0, 5000, 0), Team::HuntRange), friendOfTheOthers->target.get());
}

TEST_F(TeamTest, AHunterAttacksAtItsTargetsSpeedScaledByDistanceOrFliesHomeAt700)
{
    struct Case {
        const char* name;
        bool enemy;
        Vector3 offset, velocity;  // the enemy's, from the hunter at (0, 5000, 0)
        float speed;
    };
    const Case cases[] = {
        {"no enemy", false, Vector3(0, 0, 0), Vector3(0, 0, 0), 700.0f},
        {"only one out of range", true, Vector3(0, 0, -60000), Vector3(0, 0, -300), 700.0f},
        {"1500 away at 300: half", true, Vector3(0, 0, -1500), Vector3(0, 0, -300), 150.0f},
        {"6000 away: 1.2", true, Vector3(6000, 0, 0), Vector3(0, 0, -300), 360.0f},
        {"20000 away: still 1.2", true, Vector3(0, 0, 20000), Vector3(300, 0, 0), 360.0f},
        {"600 away: 0.3", true, Vector3(0, 0, -600), Vector3(0, 0, -300), 90.0f},
        {"3000 away at 500", true, Vector3(0, 0, -3000), Vector3(0, 300, -400), 500.0f},
    };
    const Vector3 at(0, 5000, 0);
    const Vector3 home(7000, 6000, -3000);
    for (const Case& c : cases) {
        Reset();
        TeamMember* m = Spawn(team1, at, &home);
        Fighter* enemy = c.enemy ? Put(0, at + c.offset, c.velocity) : nullptr;
        m->sensor->targetBody = m->pilot->fighter->GetTargetBody();  // a stale target goes first
        team1.Update();
        const AIPilot& p = *m->pilot;
        EXPECT_NEAR(p.speed, c.speed, 0.05f) << c.name;
        if (c.speed == 700.0f) {
            EXPECT_EQ(p.mode, AIPilot::ModeGoTo) << c.name;
            ExpectNear(p.goal, home, 0.01f, c.name);
            EXPECT_EQ(p.target, nullptr) << c.name;
            EXPECT_EQ(m->sensor->targetBody, nullptr) << c.name;
        } else {
            EXPECT_EQ(p.mode, AIPilot::ModeAttack) << c.name;
            ExpectNear(p.goal, at + c.offset, 0.01f, c.name);
            EXPECT_EQ(p.target, enemy->collisionBox) << c.name;
            EXPECT_EQ(m->sensor->targetBody, enemy->GetTargetBody()) << c.name;
        }
    }

    // Told 150, the pilot still holds its floor of 800: at 780 it opens the throttle.
    Reset();
    TeamMember* m = Spawn(team1, at);
    Put(0, at + Vector3(0, 0, -1500), Vector3(0, 0, -300));
    Fighter* f = team1.GetMemberFighter(0);
    f->ResetFromType();
    f->speed = 780.0f;
    const float throttle = f->throttle;
    team1.Update();
    // The pilot works the throttle when the fighter's physics step asks it.
    EXPECT_EQ(f->GetStepPilot(), m->pilot);
    m->pilot->FlyStep();
    EXPECT_NEAR(m->pilot->speed, 150.0f, 0.05f);
    EXPECT_GT(f->throttle, throttle);
}

TEST_F(TeamTest, OverridesClimbThenAvoidThenLevelOffAndVanishingAvoidanceOverridesNothing)
{
    // On the air map the band is 1000 to 15000: below 1900 too low, above 14100 too high.
    struct Case {
        const char* name;
        float y;
        uint8_t groundAhead;
        std::vector<Vector3> avoidance;
        int32_t mode;
        Vector3 goal;  // relative to the fighter's position
        size_t listAfter;
    };
    const float r5 = 1.0f / std::sqrt(5.0f);
    const Vector3 home(20000, 5000, 20000);
    const Case cases[] = {
        {"nothing: home", 5000, 0, {}, AIPilot::ModeGoTo, home - Vector3(0, 5000, 0), 0},
        {"ground ahead climbs", 5000, 1, {}, AIPilot::ModeClimb, Vector3(0, 4000, -1000), 0},
        {"too low climbs; the list stays", 1500, 0, {Vector3(1000, 0, 0)}, AIPilot::ModeClimb,
         Vector3(0, 7500, -1000), 1},
        {"ground ahead beats avoidance", 5000, 1, {Vector3(1000, 0, 0), Vector3(0, 10, 0)}, AIPilot::ModeClimb,
         Vector3(0, 4000, -1000), 2},
        {"avoidance, nearer pushes harder", 5000, 0, {Vector3(1000, 0, 0), Vector3(0, 0, 500)}, AIPilot::ModeGoTo,
         Vector3(r5, 0, 2 * r5) * Team::AimAhead, 0},
        {"avoidance beats too high", 14500, 0, {Vector3(0, 0, 500)}, AIPilot::ModeGoTo, Vector3(0, 0, Team::AimAhead), 0},
        {"too high levels off", 14500, 0, {}, AIPilot::ModeClimb, Vector3(0, 0, -1000), 0},
        {"a zero vector is skipped", 5000, 0, {Vector3(0, 0, 0), Vector3(1000, 0, 0)}, AIPilot::ModeGoTo,
         Vector3(Team::AimAhead, 0, 0), 0},
        {"a sum that cancels overrides nothing", 5000, 0, {Vector3(1000, 0, 0), Vector3(-1000, 0, 0), Vector3(0, 0, 0)},
         AIPilot::ModeGoTo, home - Vector3(0, 5000, 0), 0},
        {"only zero vectors override nothing", 5000, 0, {Vector3(0, 0, 0)}, AIPilot::ModeGoTo,
         home - Vector3(0, 5000, 0), 0},
        {"a cancelled sum lets the level-off act", 14500, 0, {Vector3(0, 0, 800), Vector3(0, 0, -800)},
         AIPilot::ModeClimb, Vector3(0, 0, -1000), 0},
    };
    for (const Case& c : cases) {
        Reset();
        const Vector3 at(0, c.y, 0);
        TeamMember* m = Spawn(team1, at, &home);
        m->sensor->groundAhead = c.groundAhead;
        m->sensor->avoidance = c.avoidance;
        team1.Update();
        const AIPilot& p = *m->pilot;
        EXPECT_EQ(p.mode, c.mode) << c.name;
        EXPECT_EQ(p.speed, 700.0f) << c.name;
        EXPECT_EQ(p.target, nullptr) << c.name;
        ASSERT_TRUE(std::isfinite(p.goal.x) && std::isfinite(p.goal.y) && std::isfinite(p.goal.z)) << c.name;
        ExpectNear(p.goal, at + c.goal, 0.01f, c.name);
        EXPECT_EQ(m->sensor->avoidance.size(), c.listAfter) << c.name;
        EXPECT_EQ(m->sensor->groundAhead, 0) << c.name;
    }
}

TEST_F(TeamTest, TheMemberAtTheTeamsIdIsLeftAloneButItsSensorTicks)
{
    struct Case {
        const char* name;
        Team* team;
        bool driven0;
    };
    const Case cases[] = {
        {"team 0: member 0 is the player", &team0, false},
        {"team 1: every member is flown", &team1, true},
    };
    rig.engine->frameTime = 0.25f;
    for (const Case& c : cases) {
        Reset();
        // Both too low for the air band: a driven member climbs.
        TeamMember* first = Spawn(*c.team, Vector3(0, 1500, 0));
        TeamMember* second = Spawn(*c.team, Vector3(3000, 1500, 0));
        c.team->Update();
        EXPECT_EQ(first->pilot->mode, c.driven0 ? AIPilot::ModeClimb : 0) << c.name;
        EXPECT_EQ(first->TooLow(), c.driven0 ? 1 : 0) << c.name << ": the probe is the AI's too";
        EXPECT_EQ(second->pilot->mode, AIPilot::ModeClimb) << c.name;
        EXPECT_NEAR(first->sensor->phase, 0.25f, 1e-6f) << c.name;
        EXPECT_NEAR(second->sensor->phase, 0.25f, 1e-6f) << c.name;
    }
}

TEST_F(TeamTest, AWingmanFightsOnlyWhatComesNearHisLeaderAndOtherwiseKeepsHisPlace)
{
    // Member 0 of team 0 is the leader, flown on this machine: level, nose to -z, at 1000 a second.
    // Member 1 is his wingman, 8000 to his right. Their place for him: 600 right of the leader,
    // 600 behind.
    const Vector3 lead(0, 5000, 0);
    const Vector3 wing(8000, 5000, 0);
    const Vector3 slot = lead + Vector3(Team::WingRight, Team::WingUp, Team::WingBack);
    struct Case {
        const char* name;
        float leaderHealth;
        Vector3 wingAt;
        std::vector<Vector3> enemies;
        int attacks;  // index of the enemy attacked, -1 none
        Vector3 goal;
        float speed;
    };
    const Case cases[] = {
        {"an enemy beside the wingman, far from the leader: back to his place", 1000, wing,
         {wing + Vector3(2000, 0, 0)}, -1, slot, 1200},
        {"the enemy near the leader, not the one nearer the wingman", 1000, wing,
         {wing + Vector3(1000, 0, 0), lead + Vector3(-3000, 0, 0)}, 1, lead + Vector3(-3000, 0, 0), 0},
        {"just outside the guard: left alone", 1000, wing, {lead + Vector3(0, 0, -Team::GuardRange - 10)}, -1,
         slot, 1200},
        {"nobody, near his place: the leader's speed", 1000, slot + Vector3(0, 0, 500), {}, -1, slot, 1000},
        {"a dead leader: he hunts the nearest anywhere", 0, wing, {wing + Vector3(2000, 0, 0)}, 0,
         wing + Vector3(2000, 0, 0), 0},
        {"a dead leader and nobody: home", 0, wing, {}, -1, wing, Team::HomeSpeed},
    };
    for (const Case& c : cases) {
        Reset();
        Put(0, lead, Vector3(0, 0, -1000), c.leaderHealth);
        team0.AddMember(lead);
        TeamMember* wingman = Spawn(team0, c.wingAt);
        std::vector<Fighter*> enemies;
        for (const Vector3& e : c.enemies)
            enemies.push_back(Put(1, e, Vector3(0, 0, -300)));
        team0.Update();
        const AIPilot& p = *wingman->pilot;
        ExpectNear(p.goal, c.goal, 0.01f, c.name);
        if (c.attacks < 0) {
            EXPECT_EQ(p.mode, AIPilot::ModeGoTo) << c.name;
            EXPECT_EQ(p.target, nullptr) << c.name;
            EXPECT_NEAR(p.speed, c.speed, 0.05f) << c.name;
        } else {
            EXPECT_EQ(p.mode, AIPilot::ModeAttack) << c.name;
            EXPECT_EQ(p.target, enemies[static_cast<size_t>(c.attacks)]->collisionBox) << c.name;
        }
    }
}

TEST_F(TeamTest, AMissionOrderIsRecordedButChangesNothingInFlight)
{
    const Vector3 home(7000, 6000, -3000);
    TeamMember* plain = Spawn(team1, Vector3(0, 5000, 0), &home);
    TeamMember* ordered = Spawn(team1, Vector3(0, 5000, 0), &home);
    Fighter* stranger = Put(1, Vector3(0, 5000, 0));
    int anything = 0;
    auto* order = reinterpret_cast<OrderTarget*>(&anything);

    team1.AssignOrder(team1.GetMemberFighter(1), order);
    team1.AssignOrder(stranger, order);  // no member: nothing
    EXPECT_EQ(ordered->state, TeamMember::StateOrdered);
    EXPECT_EQ(ordered->targetIndices, (std::array<int32_t, 2>{-1, -1}));
    EXPECT_EQ(ordered->order, order);
    EXPECT_EQ(plain->state, TeamMember::StateAdded);
    EXPECT_EQ(plain->order, nullptr);

    team1.Update();
    EXPECT_EQ(ordered->state, TeamMember::StateHunting);
    EXPECT_EQ(ordered->pilot->mode, plain->pilot->mode);
    EXPECT_EQ(ordered->pilot->speed, plain->pilot->speed);
    ExpectNear(ordered->pilot->goal, plain->pilot->goal, 0.0f, "same flight");
    EXPECT_EQ(ordered->order, order) << "kept, though unused";

    team1.AssignOrder(team1.GetMemberFighter(1), order);
    team1.ClearOrder(team1.GetMemberFighter(1));
    EXPECT_EQ(ordered->state, TeamMember::StateHunting);
    EXPECT_EQ(ordered->targetIndices, (std::array<int32_t, 2>{-1, -1}));
    EXPECT_EQ(ordered->order, nullptr);
}

TEST_F(TeamTest, AMemberTakesTheNewestFighterWithAProbeForTheMapKind)
{
    struct Case {
        int32_t map;
        uint8_t rayMode;
        float low, high;
    };
    const Case cases[] = {
        {MapAir, 0, 1000, 15000},
        {MapLand, 1, 0, 0},
        {MapSea, 0, 500, 9000},
        {3, 1, 0, 0},  // left as built
    };
    for (const Case& c : cases) {
        Reset();
        SetMapKind(c.map);
        Put(1, Vector3(0, 5000, 0));
        Put(0, Vector3(100, 5000, 0));
        Fighter* newest = Put(0, Vector3(200, 5000, 0));
        const Vector3 home(1, 2, 3);
        team0.AddMember(home);
        ASSERT_EQ(team0.members.size(), 1u);
        TeamMember* m = team0.members[0];
        EXPECT_EQ(team0.GetMemberFighter(0), newest) << c.map;
        EXPECT_EQ(m->sensor->owner, newest) << c.map;
        EXPECT_EQ(team0.memberByFighter.at(newest), m) << c.map;
        EXPECT_EQ(m->state, TeamMember::StateAdded) << c.map;
        EXPECT_EQ(m->targetIndices, (std::array<int32_t, 2>{0, 0})) << c.map;
        EXPECT_EQ(m->order, nullptr) << c.map;
        ExpectNear(m->home, home, 0.0f, "home");
        EXPECT_EQ(m->probe->flags, m->heightFlags.data()) << c.map;
        EXPECT_EQ(m->probe->ray->filter, std::vector<CollisionObject*>{newest->collisionBox}) << c.map;
        ExpectNear(m->probe->origin, Vector3(200, 5000, 0), 0.0f, "probe at the body");
        EXPECT_EQ(m->probe->rayMode, c.rayMode) << c.map;
        EXPECT_EQ(m->probe->bandLow, c.low) << c.map;
        EXPECT_EQ(m->probe->bandHigh, c.high) << c.map;
    }
}

// A removed member leaves nothing behind: its sensor's sphere and its probe's ray go from the
// physics world (the pilot and the record are watched by the leak checker).
TEST_F(TeamTest, RemovingAMemberFreesItsPilotSensorAndProbe)
{
    PhysicsWorld* physics = PhysicsWorld::Global();
    ASSERT_NE(physics, nullptr);
    // The fighters are made first, so only what the members add is counted.
    std::vector<Fighter*> made;
    for (int i = 0; i < 3; ++i)
        made.push_back(Put(1, Vector3(1000.0f * static_cast<float>(i), 5000, 0)));
    sides.side[1].clear();
    const size_t objects = physics->objects.size();
    const size_t bodies = physics->bodies.size();
    for (Fighter* f : made) {
        sides.side[1].push_back(f);
        team1.AddMember(Vector3(0, 0, 0));
    }
    const size_t objectsPerMember = (physics->objects.size() - objects) / 3;
    const size_t bodiesPerMember = (physics->bodies.size() - bodies) / 3;
    EXPECT_GE(objectsPerMember, 2u) << "a sphere and a ray";
    // The sphere is placed, not flown: no body for the world step to integrate.
    EXPECT_EQ(bodiesPerMember, 0u);

    Fighter* a = team1.GetMemberFighter(0);
    Fighter* b = team1.GetMemberFighter(1);
    Fighter* c = team1.GetMemberFighter(2);
    team1.RemoveMember(1);
    EXPECT_EQ(team1.GetMemberFighter(0), a);
    EXPECT_EQ(team1.GetMemberFighter(1), c);
    EXPECT_EQ(team1.memberByFighter.count(b), 0u);
    EXPECT_EQ(team1.memberByFighter.size(), 2u);
    EXPECT_EQ(physics->objects.size(), objects + 2 * objectsPerMember);
    EXPECT_EQ(physics->bodies.size(), bodies + 2 * bodiesPerMember);

    team1.RemoveMember(0);
    team1.RemoveMember(0);
    EXPECT_TRUE(team1.members.empty());
    EXPECT_TRUE(team1.memberByFighter.empty());
    EXPECT_EQ(physics->objects.size(), objects);
    EXPECT_EQ(physics->bodies.size(), bodies);
}

// What every hunter's sensor and probe report does not hang on whether the physics space hands
// the step the pairs of two ghosts (sphere against sphere or ray, ray against ray), which it drops:
// two teams close on each other low over a land map's ground, and each frame's reports are the
// same with those pairs as without them.
// The space drops the pairs of two ghosts and the map group's pairs with objects its listener
// ignores (sensors, probes, the ground) before anybody hears of them: the hunters must report the
// same whichever pairs it drops, over a map group like the game's that the probe rays cross.
TEST_F(TeamTest, HuntersReportTheSameWhateverPairsTheSpaceDrops)
{
    SetMapKind(MapLand);
    PhysicsWorld* physics = PhysicsWorld::Global();
    ASSERT_NE(physics, nullptr);
    // The world steps with the map group listener's rule as the kinds of its objects.
    EXPECT_EQ(physics->GetKindOf(), &MeshBatch::KindOf);
    CollisionTriMesh ground;
    ground.Vertices() = {Vector3(-20000, 0, -20000), Vector3(20000, 0, -20000), Vector3(-20000, 300, 20000),
                         Vector3(20000, 300, 20000)};
    ground.Indices() = {0, 2, 1, 1, 2, 3};
    ground.Build();
    CollisionHandle handle(&ground);

    // Counts the questions the map group is asked: what the space hands on of its pairs. Asked
    // first, before the game's listener ends the questions by ignoring the pair.
    struct Asked : CollisionListener {
        Asked() { mask = MaskIgnoreCollision; }
        bool IgnoreCollision(CollisionObject*, CollisionObject*) override
        {
            ++count;
            return false;
        }
        int count = 0;
    } asked;
    CollisionGroup mapGroup(BoundingBox(Vector3(0, 300, -900), Vector3(3000, 800, 3000)), 500.0f);
    mapGroup.AddListener(&asked);
    mapGroup.AddListener(&world->meshBatch);
    mapGroup.meets = MeshBatch::HitsPlacedObjects;
    std::vector<std::unique_ptr<CollisionBox>> houses;
    for (int i = 0; i < 4; ++i) {
        houses.push_back(std::make_unique<CollisionBox>(Vector3(200, 200, 200)));
        houses.back()->SetPosition(Vector3(250.0f * static_cast<float>(i), 150.0f, -300.0f * static_cast<float>(i)));
        mapGroup.Add(houses.back().get());
    }
    mapGroup.AddToWorld();

    struct Report {
        std::vector<float> values;
        int avoidances = 0;
        int groundAhead = 0;
        int tooLow = 0;
        bool operator==(const Report&) const = default;
    };
    struct Dropping {
        const char* name;
        bool ghostPairs;
        bool kinds;
    };
    auto fly = [&](const Dropping& dropping, bool sensorsMeetOnlyWhatHitsPlacedObjects = false) {
        Reset();
        physics->SetGhostPairsDropped(dropping.ghostPairs);
        physics->SetKindOf(dropping.kinds ? &MeshBatch::KindOf : nullptr);
        asked.count = 0;
        for (int i = 0; i < 4; ++i) {
            for (Team* team : {&team0, &team1}) {
                const bool first = team == &team0;
                const Vector3 at(250.0f * static_cast<float>(i), 500.0f + 150.0f * static_cast<float>(i),
                                 first ? 0.0f : -1800.0f);
                Fighter* f = Put(team->ownSide != 0 ? 0 : 1, at, Vector3(0, 0, first ? -300.0f : 300.0f));
                f->SetPose(at, Quaternion(Vector3(0, 1, 0), first ? 0.0f : 3.14159265f));
                world->AddObject(f);
                f->GetTargetBody()->AddToWorld();
                f->GetTargetBody()->Enable();
                team->AddMember(at);
                // A wrong rule: the sensors' listeners do not ignore the ground.
                if (sensorsMeetOnlyWhatHitsPlacedObjects)
                    team->members.back()->sensor->sphere->meets = MeshBatch::HitsPlacedObjects;
            }
        }
        Report report;
        for (int frame = 0; frame < 45; ++frame) {
            team0.Update();
            team1.Update();
            Frame(1.0f / 30.0f);
            for (Team* team : {&team0, &team1})
                for (TeamMember* m : team->members) {
                    for (const Vector3& v : m->sensor->avoidance)
                        report.values.insert(report.values.end(), {v.x, v.y, v.z});
                    report.avoidances += static_cast<int>(m->sensor->avoidance.size());
                    report.groundAhead += m->sensor->groundAhead;
                    report.tooLow += m->TooLow();
                    const Vector3& g = m->probe->groundPoint;
                    report.values.insert(report.values.end(), {g.x, g.y, g.z, m->probe->groundDistance});
                }
        }
        for (Team* team : {&team0, &team1})
            for (TeamMember* m : team->members)
                world->RemoveObject(m->sensor->owner);
        return report;
    };
    const Report everyPair = fly({"every pair", false, false});
    const int everyPairAsked = asked.count;
    // The flight is a test only when the sensors met aircraft and the ground and the probes the ground.
    EXPECT_GT(everyPair.avoidances, 0);
    EXPECT_GT(everyPair.groundAhead, 0);
    EXPECT_GT(everyPair.tooLow, 0);
    const Dropping droppings[] = {
        {"without the pairs of two ghosts", true, false},
        {"without the map group's pairs of other kinds", false, true},
        {"without both, as the game steps", true, true},
    };
    for (const Dropping& dropping : droppings) {
        SCOPED_TRACE(dropping.name);
        const Report dropped = fly(dropping);
        EXPECT_EQ(everyPair.avoidances, dropped.avoidances);
        EXPECT_EQ(everyPair.groundAhead, dropped.groundAhead);
        EXPECT_EQ(everyPair.tooLow, dropped.tooLow);
        EXPECT_TRUE(everyPair.values == dropped.values);
        // The kinds spare the map group questions about the sensors, probes and the ground.
        if (dropping.kinds)
            EXPECT_LT(asked.count, everyPairAsked);
        else
            EXPECT_EQ(asked.count, everyPairAsked);
    }
    // A rule that drops pairs a listener hears of changes the reports, and the comparison sees it.
    const Report wrong = fly({"as the game steps", true, true}, true);
    EXPECT_NE(wrong.groundAhead, everyPair.groundAhead);
    physics->SetGhostPairsDropped(true);
    physics->SetKindOf(&MeshBatch::KindOf);
    mapGroup.RemoveFromWorld();
}

} // namespace
} // namespace zk::units
