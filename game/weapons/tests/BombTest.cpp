// The bombs: the launcher's reload, the drop with the owner's velocity, the burst in the air, the
// hit and its damage and kill report, the blast that costs every unit it touches but never the
// bomber, bombs or blasts, the swelling and fading explosion shells, and the pools that grow.
#include "game/weapons/tests/BombTestSupport.h"

#include <gtest/gtest.h>

namespace zk::weapons {
namespace {

using namespace bombtest;

// The fixture sets gravity to zero, so bombs fall only in the test that passes this to SetGravity;
// elsewhere they hang or fly straight at their launch velocity.
constexpr float Gravity = -275.0f;

class Bombs : public BombWorld {
protected:
    // A launcher ready to fire, owned by the given object.
    static std::unique_ptr<BombLauncher> ReadyLauncher(CollisionObject* owner, int32_t side = 1)
    {
        auto launcher = std::make_unique<BombLauncher>(
            owner, side, std::vector<Vector3>{Vector3(30, 5, -20), Vector3(-30, 5, -20)});
        launcher->AdvanceReload(8.5f);
        return launcher;
    }
    // A static slab standing in for the ground, its top at height 0.
    CollisionBox& Ground(const Vector3& centre)
    {
        // The box takes full extents: 20 thick and centred 10 below the given point, its top face
        // lies at that point's height. A second call replaces the earlier slab.
        ground_ = std::make_unique<CollisionBox>(Vector3(4000, 20, 4000));
        ground_->SetPosition(centre + Vector3(0, -10, 0));
        ground_->AddToWorld();
        return *ground_;
    }

private:
    // A member of the derived fixture, so it is destroyed before the physics world in BombWorld
    // that it was added to.
    std::unique_ptr<CollisionBox> ground_;
};

TEST_F(Bombs, TheLauncherFiresOnlyAfterMoreThanEightSecondsAndPlaysItsSound)
{
    Unit bomber("Fighter", Vector3(0, 5000, 0), 10.0f, 1000.0f);
    BombLauncher launcher(bomber.box, 1, {Vector3(30, 5, -20), Vector3(-30, 5, -20)});
    const Vector3 at(0, 5000, 0);
    auto fire = [&] { return launcher.Fire(nullptr, Vector3(0, 0, -500), at, Quaternion(), 8.0f, 3); };

    EXPECT_FALSE(fire()) << "reloading from construction";
    launcher.AdvanceReload(8.0f);
    EXPECT_FALSE(fire()) << "exactly 8 s is still reloading";
    EXPECT_TRUE(audio->plays.empty());
    EXPECT_TRUE(bombs->activeBombs.empty());
    EXPECT_EQ(launcher.nextMount, 0);

    // 8.01 s in all: the limit is strict, and the refused shots above neither reset the timer nor
    // moved nextMount on.
    launcher.AdvanceReload(0.01f);
    ASSERT_TRUE(fire());
    EXPECT_EQ(launcher.reloadTimer, 0.0f);
    EXPECT_EQ(launcher.nextMount, 1);
    ASSERT_EQ(bombs->activeBombs.size(), 1u);
    ASSERT_EQ(audio->plays.size(), 1u);
    EXPECT_EQ(audio->plays[0].name, "BOMBLAUNCH.WAV");
    EXPECT_EQ(audio->plays[0].position.y, 5000.0f);
    EXPECT_EQ(audio->plays[0].minDistance, 10000.0f);
    EXPECT_EQ(audio->plays[0].maxDistance, 50000.0f);
    EXPECT_EQ(audio->plays[0].volume, 0.5f);

    // A second fire at once changes nothing.
    launcher.AdvanceReload(7.9f);
    EXPECT_FALSE(fire());
    EXPECT_EQ(bombs->activeBombs.size(), 1u);
    EXPECT_EQ(audio->plays.size(), 1u);
    EXPECT_EQ(launcher.nextMount, 1);
}

TEST_F(Bombs, ABombLeavesWithTheOwnersVelocityAndFallsUnderGravity)
{
    physics.SetGravity(Vector3(0, Gravity, 0));
    Unit bomber("Fighter", Vector3(0, 5000, 0), 10.0f, 1000.0f);
    Unit seen("Ship", Vector3(0, -90000, 0), 10.0f, 1000.0f);
    auto launcher = ReadyLauncher(bomber.box, 1);
    const Vector3 v(300, 0, -500);
    // The turn of 0.5 rad must not show in the velocity: the bomb starts with v exactly as given,
    // in world axes.
    const Quaternion turned(Vector3(0, 1, 0), 0.5f);
    ASSERT_TRUE(launcher->Fire(seen.box, v, Vector3(0, 5000, 0), turned, 8.0f, 3));
    ASSERT_EQ(bombs->activeBombs.size(), 1u);
    BombManager::Bomb* bomb = bombs->activeBombs[0];
    ProjectileBody* body = bomb->body.get();

    EXPECT_EQ(bomb->target, nullptr) << "bombs never keep a target";
    EXPECT_EQ(bomb->launcher, launcher.get());
    EXPECT_EQ(body->weaponCode, 5);
    EXPECT_EQ(body->side, 1);
    EXPECT_EQ(body->collisionObject->userValue, 0x21);
    EXPECT_TRUE(physics.IsListed(body->collisionObject));
    EXPECT_TRUE(Listed(&bomb->position));
    const Vector3 start = body->GetLinearVelocity();
    EXPECT_EQ(start.x, v.x);
    EXPECT_EQ(start.y, v.y);
    EXPECT_EQ(start.z, v.z);

    // 50 frames of 0.02 s make one second: the speed down becomes 275 and the height 5000 - 0.5 *
    // 275 = 4862.5. The tolerance of 5 leaves room for integrating in steps.
    Frames(50, 0.02f);
    const Vector3 after = body->GetLinearVelocity();
    EXPECT_NEAR(after.x, v.x, 0.01f);
    EXPECT_NEAR(after.z, v.z, 0.01f);
    EXPECT_NEAR(after.y, Gravity * 1.0f, 1.0f);
    Vector3 p;
    body->GetPosition(p);
    // One second at 300 from x = 0. The launcher's mounts lie 30 to either side, so an offset
    // added to the start would miss the tolerance of 2.
    EXPECT_NEAR(p.x, 300.0f, 2.0f);
    EXPECT_NEAR(p.z, -500.0f, 2.0f);
    EXPECT_NEAR(p.y, 5000.0f + 0.5f * Gravity, 5.0f);
    EXPECT_EQ(bomb->position.y, p.y) << "the update reads the body";
    EXPECT_EQ(bomber.Health(), 1000.0f);
}

TEST_F(Bombs, ABombThatTouchesNothingBurstsAtEightSecondsWithoutABlastInThePhysicsWorld)
{
    auto launcher = ReadyLauncher(nullptr);
    const Vector3 at(100, 3000, -200);
    ASSERT_TRUE(launcher->Fire(nullptr, Vector3(0, 0, 0), at, Quaternion(), 8.0f, 3));
    BombManager::Bomb* bomb = bombs->activeBombs[0];

    // 16 * 0.5 is exact in floats, so the life of 8 s lands on 0 without rounding, and the 0.01 s
    // that follows takes it below.
    Frames(16, 0.5f);
    EXPECT_EQ(bombs->activeBombs.size(), 1u) << "a life of exactly 0 is not below it";
    EXPECT_EQ(Bursts(), 0u);
    Frames(1, 0.01f);
    EXPECT_TRUE(bombs->activeBombs.empty());
    EXPECT_FALSE(bomb->active);
    EXPECT_FALSE(physics.IsListed(bomb->body->collisionObject));
    EXPECT_FALSE(Listed(&bomb->position));
    ASSERT_EQ(Bursts(), 1u);
    // With no gravity and no velocity the bomb is still at 3000, and the sprite sits right there,
    // not 100 above as after a hit.
    EXPECT_EQ(Globals().spriteExplosionEmitter->GetActive()[0]->position.y, 3000.0f);
    EXPECT_EQ(Plays("Explosion.wav"), 1);

    ASSERT_EQ(bombs->activeBlasts.size(), 1u);
    BombManager::Blast* blast = bombs->activeBlasts[0];
    EXPECT_FALSE(physics.IsListed(blast->sphere.get())) << "an air burst pushes nothing";
    EXPECT_TRUE(bombs->activeExplosions.empty()) << "the shells are for hits";
    Frames(60, 0.02f);
    EXPECT_TRUE(bombs->activeBlasts.empty());
    EXPECT_FALSE(Listed(&blast->position));
}

TEST_F(Bombs, ADirectHitCostsThousandAloneAndTwentyOneHundredInANetworkGameWithOneKillReport)
{
    struct Case {
        const char* name;
        bool network;
        float health;
        bool launcherGone;
        float expected;
        bool killed;
    };
    // A hit costs 1000 alone and 2100 in a network game: 5000 - 2100 = 2900, 2000 - 2100 = -100.
    // Without the launcher the extra 1100 falls away, so 2000 leaves 1000. The last row also ends
    // below zero, 500 - 2100 = -1600, yet expects no kill report.
    const Case cases[] = {
        {"single player", false, 5000.0f, false, 4000.0f, false},
        {"network", true, 5000.0f, false, 2900.0f, false},
        {"network kill", true, 2000.0f, false, -100.0f, true},
        {"network, launcher gone", true, 2000.0f, true, 1000.0f, false},
        {"network, already dead", true, 500.0f, false, -1600.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetNetworkGame(c.network);
        const Vector3 spot(0, 1000, 0);
        FakeFighter bomber(Vector3(0, 2000, 0), 1000.0f, 4);
        FakeFighter victim(spot, c.health, 9);
        fighters->fighters = {&bomber, &victim};
        auto launcher = ReadyLauncher(bomber.unit.box);
        ASSERT_TRUE(launcher->Fire(nullptr, Vector3(0, 0, 0), spot + Vector3(0, 35, 0), Quaternion(), 8.0f, 3));
        BombManager::Bomb* bomb = bombs->activeBombs.back();
        if (c.launcherGone)
            launcher.reset();

        // StepOnce without an Update: the hit, its cost and the blast all come from the contact
        // inside the physics step, so blast and explosion have not aged when checked.
        physics.StepOnce(0.01f);
        EXPECT_EQ(victim.unit.Health(), c.expected);
        EXPECT_FALSE(bomb->active);
        EXPECT_EQ(victim.kills.size(), c.killed ? 1u : 0u);
        if (c.killed && !victim.kills.empty()) {
            EXPECT_EQ(victim.kills[0].first, 4);
            EXPECT_EQ(victim.kills[0].second, 9);
        }
        EXPECT_TRUE(bomber.kills.empty());
        // One blast and one explosion at the bomb, the sprite 100 above it.
        ASSERT_EQ(bombs->activeBlasts.size(), 1u);
        BombManager::Blast* blast = bombs->activeBlasts[0];
        EXPECT_EQ(blast->position.y, 1035.0f);
        EXPECT_TRUE(physics.IsListed(blast->sphere.get()));
        EXPECT_EQ(blast->sphere->filter.size(), c.launcherGone ? 0u : 1u);
        ASSERT_EQ(bombs->activeExplosions.size(), 1u);
        EXPECT_EQ(bombs->activeExplosions[0]->position.y, 1035.0f);
        EXPECT_EQ(bombs->activeExplosions[0]->size, 10.0f);
        EXPECT_EQ(Globals().spriteExplosionEmitter->GetActive().back()->position.y, 1135.0f);

        // ClearAll takes bombs and blasts but leaves explosions swelling; a 10 s update outlasts
        // their nine seconds, so the next case again finds exactly one of each.
        bombs->ClearAll();
        bombs->Update(nullptr, 10.0f);
        // The fighters are locals of this pass; their pointers must not stay in the manager.
        fighters->fighters.clear();
    }
}

TEST_F(Bombs, ABlastCostsEveryUnitItTouchesAThousandAContactForOneSecondButNeverItsBomberOrABomb)
{
    const Vector3 spot(0, 0, 0);
    Ground(spot);
    Unit bomberBody("Fighter", spot + Vector3(-150, 20, 0), 10.0f, 1000.0f);
    // A million health outlasts the contacts, and floats hold these whole numbers exactly, so the
    // equality checks below need no tolerance.
    Unit unit("Vehicel", spot + Vector3(150, 20, 0), 10.0f, 1.0e6f);
    // A map object: its box reports to the shared map target through the owner override.
    Target mapTarget(nullptr, SharedString("House"), 1.0e6f, 0);
    CollisionBox mapBox(Vector3(20, 20, 20));
    mapBox.ownerBody = &mapTarget.body;
    mapBox.userValue = 0x01;
    ContactNotes mapNotes;
    mapBox.AddListener(&mapNotes);
    mapBox.SetPosition(spot + Vector3(0, 20, 200));
    mapBox.AddToWorld();

    auto launcher = ReadyLauncher(bomberBody.box);
    ASSERT_TRUE(launcher->Fire(nullptr, Vector3(0, -300, 0), spot + Vector3(0, 25, 0), Quaternion(), 8.0f, 3));
    Frames(1, 0.02f);
    ASSERT_TRUE(bombs->activeBombs.empty()) << "it burst on the ground";
    ASSERT_EQ(bombs->activeBlasts.size(), 1u);
    CollisionSphere* sphere = bombs->activeBlasts[0]->sphere.get();
    ContactNotes blastNotes;
    sphere->AddListener(&blastNotes);

    // A bomb dropped into the growing blast falls through it.
    auto second = ReadyLauncher(nullptr);
    // With gravity off and no velocity this bomb hangs at 200, well inside the 510 (51 * 10) the
    // blast grows to.
    ASSERT_TRUE(second->Fire(nullptr, Vector3(0, 0, 0), spot + Vector3(0, 200, 0), Quaternion(), 8.0f, 3));
    BombManager::Bomb* inside = bombs->activeBombs[0];

    // Read after the notes are attached and with no step between, so that each contact counted has
    // its cost in the difference. The frame of the burst falls before both.
    float unitBefore = unit.Health();
    float mapBefore = mapTarget.health;
    // 0.5 s, then 0.6 s more: the first count is taken halfway, the second after the blast's one
    // second has run out.
    Frames(25, 0.02f);
    const int contactsAtHalf = blastNotes.Contacts(unit.box);
    Frames(30, 0.02f);
    EXPECT_TRUE(bombs->activeBlasts.empty()) << "ended after a second";
    EXPECT_FALSE(physics.IsListed(sphere));

    const int unitContacts = blastNotes.Contacts(unit.box);
    EXPECT_GT(unitContacts, contactsAtHalf) << "the unit stayed inside while it grew";
    EXPECT_EQ(unit.Health(), unitBefore - 1000.0f * float(unitContacts));
    // The unit hears each contact twice: from the physics and forwarded by the blast.
    EXPECT_EQ(unit.notes.Contacts(sphere), 2 * unitContacts);

    // The map object: the same cost through its target, and a heavy hit (a touch naming the
    // blast) at each contact besides the pair's own touch, but no forwarded contact.
    const int mapContacts = blastNotes.Contacts(&mapBox);
    EXPECT_GT(mapContacts, 0);
    EXPECT_EQ(mapTarget.health, mapBefore - 1000.0f * float(mapContacts));
    EXPECT_EQ(mapNotes.Contacts(sphere), mapContacts);
    EXPECT_EQ(mapNotes.Touches(sphere), blastNotes.Touches(&mapBox) + mapContacts);

    // Never the bomber, never a bomb.
    EXPECT_EQ(blastNotes.Contacts(bomberBody.box), 0);
    EXPECT_EQ(bomberBody.Health(), 1000.0f);
    EXPECT_EQ(blastNotes.Contacts(inside->body->collisionObject), 0);
    EXPECT_TRUE(inside->active);

    // Nothing more once it ended.
    unitBefore = unit.Health();
    Frames(10, 0.02f);
    EXPECT_EQ(unit.Health(), unitBefore);
}

TEST_F(Bombs, BombsNeverTouchEachOtherNorTheirBomber)
{
    Unit bomber("Fighter", Vector3(0, 1000, 0), 20.0f, 1000.0f);
    ContactNotes notes;
    auto launcher = ReadyLauncher(bomber.box);
    auto other = ReadyLauncher(nullptr);
    // This bomb starts at the bomber's own centre, overlapping it, while the other one belongs to
    // a launcher without an owner and starts 35 from the bomber's side.
    ASSERT_TRUE(launcher->Fire(nullptr, Vector3(0, 0, 0), Vector3(0, 1000, 0), Quaternion(), 8.0f, 3));
    ASSERT_TRUE(other->Fire(nullptr, Vector3(0, 0, 0), Vector3(55, 1000, 0), Quaternion(), 8.0f, 3));
    for (BombManager::Bomb* b : bombs->activeBombs)
        b->body->collisionObject->AddListener(&notes);

    // 0.4 s is far short of the eight-second life, so two bombs still active means that neither
    // hit anything.
    Frames(20, 0.02f);
    EXPECT_EQ(bombs->activeBombs.size(), 2u);
    EXPECT_TRUE(notes.contacts.empty());
    EXPECT_EQ(bomber.Health(), 1000.0f);
    EXPECT_EQ(bomber.notes.contacts.size(), 0u);
}

TEST_F(Bombs, ExplosionsSwellToNineHundredInNineSecondsAsNineShellsThatFade)
{
    // Launched straight through the manager, with no launcher or target, at the centre of the unit
    // added next; the first step therefore makes the hit that starts an explosion.
    bombs->Launch(nullptr, nullptr, 0, Vector3(0, 0, 0), Vector3(0, 0, 0), Quaternion(), Vector3(0, 0, 0), 8.0f, 3);
    Unit struck("Ship", Vector3(0, 0, 0), 10.0f, 1.0e6f);
    physics.StepOnce(0.01f);
    ASSERT_EQ(bombs->activeExplosions.size(), 1u);
    BombManager::Explosion* e = bombs->activeExplosions[0];
    bombs->ClearAll();

    bombs->Update(nullptr, 1.0f);
    // The square of the size grows by 90000 a second from 10 * 10: after 1 s the size is
    // sqrt(90100), about 300.2. It would reach 900 after (810000 - 100) / 90000, about 8.999 s.
    EXPECT_NEAR(e->size, std::sqrt(100.0f + 90000.0f), 0.01f);

    meshes.explosion.draws.clear();
    bombs->Render();
    ASSERT_EQ(meshes.explosion.draws.size(), 9u);
    // At size 300.2 fade is about 0.816. Shell 1 has the full size and alpha 20 (1 * 0.816 * 25.5,
    // cut down); shell 9 has a third of the size, about 100, and alpha 187.
    const float fade = std::sqrt(1.0f - e->size / 900.0f);
    for (int i = 1; i <= 9; ++i) {
        SCOPED_TRACE(i);
        const NotingMesh::Draw& d = meshes.explosion.draws[size_t(i - 1)];
        EXPECT_NEAR(d.world.m[0][0], e->size / std::sqrt(float(i)), 0.01f);
        EXPECT_NEAR(d.world.m[1][1], e->size / std::sqrt(float(i)), 0.01f);
        EXPECT_EQ(d.world.m[3][1], 0.0f);
        EXPECT_EQ(d.factor, (uint32_t(float(i) * fade * 25.5f) << 24) | 0xFFFFFFu);
    }
    EXPECT_GT(meshes.explosion.draws[8].factor >> 24, meshes.explosion.draws[0].factor >> 24)
        << "the inner shells are the most opaque";

    // Fainter as it swells; gone once it would pass 900 (just under 9 s in all).
    bombs->Update(nullptr, 4.0f);
    meshes.explosion.draws.clear();
    bombs->Render();
    // After 5 s the size is about 670.9 and fade about 0.505, so the ninth shell has alpha 115,
    // below the 187 it had at 1 s.
    EXPECT_LT(meshes.explosion.draws[8].factor >> 24, uint32_t(9.0f * fade * 25.5f));
    // 8.9 s in all gives sqrt(801100), about 895, still below 900; 0.2 s more would give about
    // 905, so the explosion ends with its size held at 900.
    bombs->Update(nullptr, 3.9f);
    EXPECT_EQ(bombs->activeExplosions.size(), 1u);
    bombs->Update(nullptr, 0.2f);
    EXPECT_TRUE(bombs->activeExplosions.empty());
    EXPECT_EQ(e->size, 900.0f);
    EXPECT_EQ(bombs->freeExplosions.size(), size_t(BombManager::PoolSize));
}

TEST_F(Bombs, PoolsGrowPastTwentyAndEveryRecordWorksAlike)
{
    Ground(Vector3(0, 0, 0));
    // 80 apart from x = -960 to 960, within the slab's 2000 to each side, and at the height of 25
    // from which a bomb touches the ground in its first step.
    for (int i = 0; i < 25; ++i)
        bombs->Launch(nullptr, nullptr, 0, Vector3(0, 0, 0), Vector3(float(i) * 80.0f - 960.0f, 25, 0), Quaternion(),
                      Vector3(0, 0, 0), 8.0f, 3);
    ASSERT_EQ(bombs->activeBombs.size(), 25u);
    for (BombManager::Bomb* b : bombs->activeBombs) {
        EXPECT_EQ(b->body->collisionObject->userValue, 0x21);
        EXPECT_TRUE(b->body->collisionObject->HasFlag(CollisionFlags::Heavy));
        EXPECT_TRUE(b->body->collisionObject->HasFlag(CollisionFlags::AlwaysCollide));
    }
    physics.StepOnce(0.01f);
    EXPECT_TRUE(bombs->activeBombs.empty());
    EXPECT_EQ(bombs->activeBlasts.size(), 25u);
    EXPECT_EQ(bombs->activeExplosions.size(), 25u) << "every hit swells, also past the pool";
    bombs->Render();
    EXPECT_EQ(meshes.explosion.draws.size(), 25u * 9u);
}

TEST_F(Bombs, ClearAllTakesEveryBombAndBlastOutOfTheWorld)
{
    Ground(Vector3(0, 0, 0));
    bombs->Launch(nullptr, nullptr, 0, Vector3(0, 0, 0), Vector3(0, 25, 0), Quaternion(), Vector3(0, 0, 0), 8.0f, 3);
    Frames(1, 0.02f);
    // Launched after the frame, so it is still in flight while the first bomb has already become a
    // blast.
    bombs->Launch(nullptr, nullptr, 0, Vector3(0, 0, 0), Vector3(0, 900, 0), Quaternion(), Vector3(0, 0, 0), 8.0f, 3);
    ASSERT_EQ(bombs->activeBombs.size(), 1u);
    ASSERT_EQ(bombs->activeBlasts.size(), 1u);
    BombManager::Bomb* bomb = bombs->activeBombs[0];
    BombManager::Blast* blast = bombs->activeBlasts[0];

    bombs->ClearAll();
    EXPECT_TRUE(bombs->activeBombs.empty());
    EXPECT_TRUE(bombs->activeBlasts.empty());
    EXPECT_FALSE(physics.IsListed(bomb->body->collisionObject));
    EXPECT_FALSE(physics.IsListed(blast->sphere.get()));
    EXPECT_FALSE(Listed(&bomb->position));
    EXPECT_FALSE(Listed(&blast->position));
    EXPECT_EQ(bombs->freeBombs.size(), size_t(BombManager::PoolSize));
    // An index outside the active list is ignored.
    bombs->RemoveBomb(0);
    bombs->RemoveBomb(-1);
    // With the list empty, index 0 is outside it too. A record freed twice would push the free
    // list past PoolSize.
    EXPECT_EQ(bombs->freeBombs.size(), size_t(BombManager::PoolSize));
}

class BombsWithoutFader : public BombWorld {
protected:
    // Builds the explosion mesh without its "Fader" set of shader variables, so the manager finds
    // none to fade with.
    BombsWithoutFader() : BombWorld(false) {}
};

TEST_F(BombsWithoutFader, AnExplosionMeshWithoutFaderDrawsItsShellsUnfaded)
{
    EXPECT_EQ(bombs->fader, nullptr);
    bombs->Launch(nullptr, nullptr, 0, Vector3(0, 0, 0), Vector3(0, 0, 0), Quaternion(), Vector3(0, 0, 0), 8.0f, 3);
    Unit struck("Ship", Vector3(0, 0, 0), 10.0f, 1.0e6f);
    physics.StepOnce(0.01f);
    // At 4 s the size is about 600, where a mesh with a fader would draw even its ninth shell at
    // alpha 132, so unfaded shells are clearly told apart.
    bombs->Update(nullptr, 4.0f);
    bombs->Render();
    ASSERT_EQ(meshes.explosion.draws.size(), 9u);
    for (const NotingMesh::Draw& d : meshes.explosion.draws)
        EXPECT_EQ(d.factor, 0xFFFFFFFFu);
}

} // namespace
} // namespace zk::weapons
