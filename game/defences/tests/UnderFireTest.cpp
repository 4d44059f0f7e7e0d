// The defences under a fighter's guns in a world with real physics: the hits of the gun's ray wear
// a ship down until it sinks with one kill report, and a gun turret until it falls.
#include "game/defences/DefenceCreators.h"
#include "game/defences/DefenceSupport.h"
#include "game/defences/GunTurret.h"
#include "game/defences/tests/DefenceTestSupport.h"
#include "game/weapons/MachineGun.h"

namespace zk::defences {
namespace {

using testing::DefenceWorld;
using testing::Length;

constexpr float Dt = 1.0f / 30.0f;

class UnderFireTest : public DefenceWorld {
protected:
    UnderFireTest()
    {
        GameServices s = InstalledGameServices();
        InstallDefenceCreators(s);
        InstallGameServices(s);
    }
    // Frames of the whole world with a gun on the fighter's box held at `from` and aimed at `at`,
    // firing all along; stops once `done` holds.
    template <class Done>
    int FireUntil(units::Fighter* shooter, const Vector3& from, const Vector3& at, Done done, int limit = 600)
    {
        weapons::MachineGun gun(shooter->collisionBox, Vector3(0, 0, 0));
        gun.SetActive(true);
        const Vector3 d = (at - from) * (1.0f / Length(at - from));
        // The rotation whose -z is d: rows x, y and z = -d.
        const Vector3 z = d * -1.0f;
        const Vector3 x = Cross(Vector3(0, 1, 0), z) * (1.0f / Length(Cross(Vector3(0, 1, 0), z)));
        const Vector3 y = Cross(z, x);
        Matrix m;
        const Vector3 rows[3] = {x, y, z};
        for (int r = 0; r < 3; ++r) {
            m.m[r][0] = rows[r].x;
            m.m[r][1] = rows[r].y;
            m.m[r][2] = rows[r].z;
        }
        const Quaternion aim(m);
        int frame = 0;
        for (; frame < limit && !done(); ++frame) {
            shooter->SetPose(from, aim);
            gun.Aim(from, aim);
            gun.FireShot(from, aim);
            ++rig.engine->frameNumber;
            Frame(Dt);
        }
        gun.SetActive(false);
        return frame;
    }
};

TEST_F(UnderFireTest, GunsSinkAShipWithOneKillReport)
{
    const Vector3 from(0, 0, 0), to(0, 0, 50000);
    world->SpawnShip("Cutter", "Target", 1, &from, &to, 100.0f);
    ASSERT_EQ(world->ships.size(), 1u);
    auto* ship = static_cast<Ship*>(world->ships.front());
    units::Fighter* shooter = Friend(Vector3(0, 600, -2500));
    FireUntil(shooter, Vector3(0, 600, -2500), Vector3(0, 0, 0), [&] { return ship->sinking; });
    EXPECT_TRUE(ship->sinking);
    for (int frame = 0; frame < 60; ++frame) {
        ++rig.engine->frameNumber;
        Frame(Dt);
    }
    EXPECT_EQ(Reports(), 1);
    EXPECT_NE(std::find(services.log.begin(), services.log.end(), "Mission::ReportKill 1 Target 3"), services.log.end());
    world->ReleaseShips();
}

TEST_F(UnderFireTest, GunsBringDownAGunTurret)
{
    GunTurret turret(SharedString("Flak"), 0.0f, 0.0f, 0.0f);
    turret.placed = true;
    turret.Place();
    world->AddObject(&turret);
    units::Fighter* shooter = Friend(Vector3(0, 1500, -2500));
    FireUntil(shooter, Vector3(0, 1500, -2500), Vector3(0, 0, 0), [&] { return turret.destroyed; });
    EXPECT_TRUE(turret.destroyed);
    EXPECT_LT(turret.target->health, 0.0f);
    world->RemoveObject(&turret);
    turret.target->body.RemoveFromWorld();
}

TEST_F(UnderFireTest, AGunTurretsShotsHitAnAircraftAboveItWhereverItStands)
{
    // The aircraft is held still; every hit of the turret's ray costs it the turret's 15. One
    // turret for all (the world keeps its turrets for good), turning from each case to the next.
    struct Case {
        const char* what;
        Vector3 at;
    };
    const Case cases[] = {
        {"low over the horizon", Vector3(4000, 900, 3000)},
        {"half way up", Vector3(-2000, 2000, 0)},
        {"steeply above", Vector3(0, 2000, -1000)},
        {"nearly overhead", Vector3(300, 3000, 200)},
        {"low on the other side", Vector3(-3000, 1200, -3000)},
    };
    GunTurret turret(SharedString("Flak"), 0.0f, 0.0f, 0.0f);
    turret.placed = true;
    turret.Place();
    world->AddObject(&turret);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        units::Fighter* aircraft = Friend(c.at);
        const size_t shotsBefore = shots->shots.size();
        for (int frame = 0; frame < 75; ++frame) {
            aircraft->SetPose(c.at, Quaternion());
            aircraft->target->body.SetLinearVelocity(Vector3(0, 0, 0));
            ++rig.engine->frameNumber;
            Frame(Dt);
        }
        const size_t fired = shots->shots.size() - shotsBefore;
        EXPECT_GE(fired, 4u);
        const float lost = 1000.0f - aircraft->target->health;
        EXPECT_EQ(lost, 15.0f * float(fired)) << "every shot hits";
        manager->ReleaseAllFighters();
    }
    world->RemoveObject(&turret);
    turret.target->body.RemoveFromWorld();
}

} // namespace
} // namespace zk::defences
