// The fighter manager: where spawns land, how the pool is reused, what a release takes back, the
// player's entry and a request for a type that does not exist.
#include "game/units/FighterManager.h"
#include "game/units/tests/FighterTestSupport.h"

#include "engine/core/Debugger.h"
#include "engine/net/NetClient.h"

#include <string>
#include <vector>

namespace zk::units {
namespace {

using testing::FighterWorld;

// Fixture for the tests below: a world with two aircraft types and one manager, installed as the
// global one because fighters look it up there. Tests spawn through the manager and then read its
// side lists, teams, target map and pool directly, so those containers and their order are part of
// what is checked.
class FighterManagerTest : public FighterWorld {
protected:
    FighterManagerTest()
    {
        // Both types are made before the manager is built, since its constructor is what fills the
        // type list that the first test reads.
        MakeType("Bandit");
        MakeType("Raven");
        // The fighters' own look-ups (the player's entry, a hit target's fighter) reach this one.
        auto made = std::make_unique<FighterManager>(world.get(), 10);
        // Taken before the move below, which leaves made empty; from then on the global pointer
        // owns the manager and this one only refers to it.
        manager = made.get();
        Globals().fighterManager = std::move(made);
    }
    ~FighterManagerTest() override
    {
        // Everything out of the world and the teams while the physics world is still there.
        manager->ReleaseAllFighters();
        // A derived destructor runs before its base's, so the world the manager was given still
        // exists here.
        Globals().fighterManager.reset();
    }

    // Asks the physics world itself rather than the fighter's inWorld flag, so a test can check
    // that the two agree.
    bool Listed(Fighter* f) const { return world->physicsWorld->IsListed(f->target->body.collisionObject); }

    FighterManager* manager = nullptr;
};

// Other tests lean on this order: types[0] is taken to be the Bandit when a request in another
// case has to find it.
TEST_F(FighterManagerTest, ReadsEveryTypeFileInSortedOrder)
{
    ASSERT_EQ(manager->types.size(), 2u);
    EXPECT_EQ(manager->types[0]->requestName.View(), "Bandit");
    EXPECT_EQ(manager->types[1]->requestName.View(), "Raven");
}

// A zone moves a spawn along x only. From x = 1000, MapAir gives 1000 + 90000 = 91000 and MapSea
// 1000 - 90000 = -89000, while MapLand leaves the point as it is. The altitude band comes with the
// zone.
TEST_F(FighterManagerTest, SpawnsLandInTheirZoneWithTheZonesBand)
{
    // This fighter is made without the manager, so it shows the band a fighter has before any zone
    // sets one. A spawn with the unknown kind 3 must still have exactly that band, and its
    // position must not move.
    const float freshFloor = MakeFighter(types[0].get())->altitudeFloor;
    const float freshTop = fighters.back()->altitudeTop;
    struct Case {
        int32_t mapKind;
        Vector3 expect;
        float floor, top;
    };
    const Case cases[] = {
        {MapAir, Vector3(91000, 2000, 3000), 200.0f, 5000.0f},
        {MapLand, Vector3(1000, 2000, 3000), -7100.0f, 15000.0f},
        {MapSea, Vector3(-89000, 2000, 3000), 0.0f, 5000.0f},
        {3, Vector3(1000, 2000, 3000), freshFloor, freshTop},
    };
    // The four spawns pile up in team1, so members.back() below is the member of the fighter just
    // spawned.
    for (const Case& c : cases) {
        Fighter* f = manager->SpawnEnemy(SharedString("Bandit"), Vector3(1000, 2000, 3000), c.mapKind);
        ASSERT_NE(f, nullptr) << c.mapKind;
        const Vector3 p = Pos(f);
        EXPECT_FLOAT_EQ(p.x, c.expect.x) << c.mapKind;
        EXPECT_FLOAT_EQ(p.y, c.expect.y) << c.mapKind;
        EXPECT_FLOAT_EQ(p.z, c.expect.z) << c.mapKind;
        EXPECT_FLOAT_EQ(f->altitudeFloor, c.floor) << c.mapKind;
        EXPECT_FLOAT_EQ(f->altitudeTop, c.top) << c.mapKind;
        // The member's home is the adjusted position.
        EXPECT_FLOAT_EQ(manager->team1.members.back()->home.x, c.expect.x) << c.mapKind;
    }
}

// Follows one fighter of each side into the places a spawn registers it and out of them again. A
// place the release forgot would leave a pooled fighter still colliding, firing or being found by
// its target.
TEST_F(FighterManagerTest, SpawnPutsTheFighterInPlayAndReleaseTakesItBack)
{
    Fighter* friendly = manager->SpawnFriend(SharedString("Bandit"), Vector3(0, 3000, 0), MapLand);
    Fighter* enemy = manager->SpawnEnemy(SharedString("Raven"), Vector3(0, 3000, 9000), MapLand);
    ASSERT_NE(friendly, nullptr);
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(manager->sides.side[0], std::vector<Fighter*>{friendly});
    EXPECT_EQ(manager->sides.side[1], std::vector<Fighter*>{enemy});
    EXPECT_EQ(manager->team0.GetMemberFighter(0), friendly);
    EXPECT_EQ(manager->team1.GetMemberFighter(0), enemy);
    EXPECT_EQ(friendly->enemyMark, 0);
    EXPECT_EQ(enemy->enemyMark, 1);
    for (Fighter* f : {friendly, enemy}) {
        // The look-up goes from the target back to its fighter; the release must empty this map as
        // well, as checked further down.
        EXPECT_EQ(manager->FindFighter(f->target.get()), f);
        EXPECT_TRUE(f->inWorld);
        EXPECT_TRUE(Listed(f));
        EXPECT_TRUE(world->physicsWorld->IsListed(f->seeker->Box()));
        EXPECT_EQ(f->seeker->sideFilter, 2);
        EXPECT_TRUE(f->guns[0]->active && f->guns[1]->active);
        EXPECT_FLOAT_EQ(f->target->GetHealth(nullptr), 1000.0f);
    }

    manager->ReleaseAllFighters();
    EXPECT_TRUE(manager->sides.side[0].empty());
    EXPECT_TRUE(manager->sides.side[1].empty());
    EXPECT_TRUE(manager->team0.members.empty());
    EXPECT_TRUE(manager->team1.members.empty());
    EXPECT_TRUE(manager->fighterByTarget.empty());
    // Side 0 goes into the pool before side 1. The order matters because the pool is searched from
    // its front when fighters are reused.
    EXPECT_EQ(manager->pool, (std::vector<Fighter*>{friendly, enemy}));
    for (Fighter* f : {friendly, enemy}) {
        EXPECT_FALSE(f->inWorld);
        EXPECT_FALSE(Listed(f));
        EXPECT_FALSE(world->physicsWorld->IsListed(f->seeker->Box()));
        EXPECT_FALSE(f->guns[0]->active || f->guns[1]->active);
        // -1 means no network id; a pooled fighter must not answer to the id of its last game.
        EXPECT_EQ(f->netId, -1);
    }
}

// A release keeps the fighters for later spawns of the same request name. The first match in the
// pool is taken, so a comes back before b.
TEST_F(FighterManagerTest, PooledFightersAreReusedByTheExactRequestNameInPoolOrderWithoutTheirOldNames)
{
    Fighter* a = manager->SpawnFriend(SharedString("Bandit"), Vector3(0, 3000, 0), MapLand);
    Fighter* b = manager->SpawnFriend(SharedString("Bandit"), Vector3(0, 3000, 500), MapLand);
    ASSERT_NE(a, b);
    // The mission named one for the player: the name goes with the release.
    a->name = SharedString("Player");
    manager->ReleaseAllFighters();

    EXPECT_EQ(manager->SpawnFriend(SharedString("Bandit"), Vector3(0, 3000, 0), MapLand), a);
    EXPECT_EQ(a->name.View(), "") << "a pooled fighter keeps a name no caller gave it";
    EXPECT_EQ(manager->SpawnFriend(SharedString("Bandit"), Vector3(0, 3000, 0), MapLand), b);
    // Both spawns were served from the pool, so no third fighter was made.
    EXPECT_TRUE(manager->pool.empty());
    manager->ReleaseAllFighters();

    // Differing only in case: the type answers, the pooled fighters do not.
    Fighter* upper = manager->SpawnEnemy(SharedString("BANDIT"), Vector3(0, 3000, 0), MapLand);
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(upper, a);
    EXPECT_NE(upper, b);
    EXPECT_EQ(upper->type, manager->types[0].get());
    // The request that found no match in the pool must leave the waiting fighters there, in their
    // old order.
    EXPECT_EQ(manager->pool, (std::vector<Fighter*>{a, b}));
}

// Network spawns join side 0 without a team member, while an enemy spawned in the same game still
// gets one in team 1.
TEST_F(FighterManagerTest, NetworkGameFightersHaveNoMembersAndLoseTheirReplicationOnRelease)
{
    // An unconnected client is enough: the game counts as a network game as soon as the screen
    // points at one.
    NetClient client;
    app.gameScreen.netClient = &client;
    ASSERT_TRUE(IsNetworkGame());
    // Index 1 makes the second network spawn, mine, the player's fighter; other takes index 0.
    manager->SetLocalPlayerIndex(1);
    Fighter* other = manager->SpawnNetworkFighter(SharedString("Bandit"), Vector3(0, 3000, 0), MapLand);
    Fighter* mine = manager->SpawnNetworkFighter(SharedString("Bandit"), Vector3(0, 3000, 900), MapLand);
    Fighter* enemy = manager->SpawnEnemy(SharedString("Raven"), Vector3(0, 3000, 9000), MapLand);
    EXPECT_TRUE(manager->team0.members.empty());
    EXPECT_EQ(manager->team1.members.size(), 1u);
    EXPECT_EQ(manager->GetPlayerFighter(), mine);
    EXPECT_EQ(mine->replicationFlags & Fighter::FlownHere, Fighter::FlownHere);
    // The enemy is flown on this machine too, although it is not the player's fighter.
    EXPECT_EQ(enemy->replicationFlags & Fighter::FlownHere, Fighter::FlownHere);
    for (Fighter* f : {other, mine, enemy})
        f->netId = 7;

    manager->ReleaseAllFighters();
    EXPECT_TRUE(manager->team1.members.empty());
    EXPECT_EQ(manager->pool, (std::vector<Fighter*>{other, mine, enemy}));
    for (Fighter* f : {other, mine, enemy}) {
        EXPECT_EQ(f->netId, -1);
        EXPECT_EQ(f->replicationFlags & Fighter::FlownHere, 0);
    }
    // The client is local to this test and the fixture outlives it, so the pointer is cleared
    // before the client goes.
    app.gameScreen.netClient = nullptr;
}

TEST_F(FighterManagerTest, PlayerFighterIsSideZerosEntryAtTheIndexOrNone)
{
    Fighter* first = manager->SpawnFriend(SharedString("Bandit"), Vector3(0, 3000, 0), MapLand);
    Fighter* second = manager->SpawnFriend(SharedString("Bandit"), Vector3(0, 3000, 900), MapLand);
    struct Case {
        int32_t index;
        Fighter* expect;
    };
    // With two fighters the valid indices are 0 and 1. -1 lies below the list, 2 is the first
    // index past it and 40 is far past it; these must give null rather than read outside the list.
    const Case cases[] = {{-1, nullptr}, {0, first}, {1, second}, {2, nullptr}, {40, nullptr}};
    for (const Case& c : cases) {
        manager->SetLocalPlayerIndex(c.index);
        EXPECT_EQ(manager->GetPlayerFighter(), c.expect) << c.index;
    }

    // A network game left the index at its player; a single-player start sets it back, and the
    // new player's fighter is the one flown here.
    manager->SetLocalPlayerIndex(1);
    manager->ReleaseAllFighters();
    manager->SetLocalPlayerIndex(0);
    // The pool holds two Bandits by now; asking for Ravens gets fighters that were not in play
    // before.
    Fighter* player = manager->SpawnFriend(SharedString("Raven"), Vector3(0, 3000, 0), MapLand);
    Fighter* wingman = manager->SpawnFriend(SharedString("Raven"), Vector3(0, 3000, 900), MapLand);
    EXPECT_EQ(manager->GetPlayerFighter(), player);
    EXPECT_TRUE(player->IsLocalPlayer());
    EXPECT_FALSE(wingman->IsLocalPlayer());
}

TEST_F(FighterManagerTest, StartsWithTheApplicationsSavedFighterSlot)
{
    app.playerFighterSlot = 1;
    // A second manager is needed because the slot is picked up at construction, and the fixture's
    // manager was built before it was set.
    FighterManager second(world.get(), 10);
    EXPECT_EQ(second.LocalPlayerIndex(), 1);
    app.playerFighterSlot = 0;
}

// One Bandit waits in the pool and one Raven is in play, so a refused request that disturbed
// either the pool or the lists would show.
TEST_F(FighterManagerTest, ARequestNamingNoTypeSpawnsNothingAndIsLogged)
{
    std::vector<std::string> lines;
    Debugger::SetRecorder([&](int, std::string_view line) { lines.emplace_back(line); });
    Fighter* friendly = manager->SpawnFriend(SharedString("Bandit"), Vector3(0, 3000, 0), MapLand);
    manager->ReleaseAllFighters();
    Fighter* enemy = manager->SpawnEnemy(SharedString("Raven"), Vector3(0, 3000, 0), MapLand);
    // Drops what the setup logged, so that the final comparison sees the three refused requests
    // and nothing else.
    lines.clear();

    EXPECT_EQ(manager->SpawnFriend(SharedString("Zeppelin"), Vector3(0, 3000, 0), MapLand), nullptr);
    EXPECT_EQ(manager->SpawnNetworkFighter(SharedString("Zeppelin"), Vector3(0, 3000, 0), MapLand), nullptr);
    EXPECT_EQ(manager->SpawnEnemy(SharedString(""), Vector3(0, 3000, 0), MapLand), nullptr);
    // The recorder holds a reference to the local lines, so it is taken off before that vector
    // goes.
    Debugger::SetRecorder(nullptr);

    EXPECT_TRUE(manager->sides.side[0].empty());
    EXPECT_EQ(manager->sides.side[1], std::vector<Fighter*>{enemy});
    EXPECT_TRUE(manager->team0.members.empty());
    EXPECT_EQ(manager->team1.members.size(), 1u);
    EXPECT_EQ(manager->fighterByTarget.size(), 1u);
    EXPECT_EQ(manager->pool, std::vector<Fighter*>{friendly});
    EXPECT_EQ(lines, (std::vector<std::string>{"FighterType Zeppelin not found", "FighterType Zeppelin not found",
                                               "FighterType  not found"}));
}

// The side lists and the teams can disagree. The release walks the side lists and must still pool
// both fighters when there is no member left to remove.
TEST_F(FighterManagerTest, ReleaseRemovesNoMemberFromATeamWithoutMembers)
{
    Fighter* friendly = manager->SpawnFriend(SharedString("Bandit"), Vector3(0, 3000, 0), MapLand);
    Fighter* enemy = manager->SpawnEnemy(SharedString("Raven"), Vector3(0, 3000, 9000), MapLand);
    // Side lists holding fighters whose members are gone.
    manager->team0.RemoveMember(0);
    manager->team1.RemoveMember(0);
    manager->ReleaseAllFighters();
    EXPECT_EQ(manager->pool, (std::vector<Fighter*>{friendly, enemy}));
    EXPECT_TRUE(manager->sides.side[1].empty());
}

} // namespace
} // namespace zk::units
