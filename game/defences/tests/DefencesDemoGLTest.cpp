// Ships, gun turrets and SAM sites in the generated demo world on the OpenGL device, headless: the
// map loaded by the World's tasks, the units' fighter manager, the game's tracers and SAM rockets,
// and frames of World::Update and World::Render with real physics. Pictures are written under
// $ZK_TEST_BINARY_DIR/pictures:
// "ship": the frigate under way on the ocean, firing tracers at a fighter crossing above;
// "ship_sinking": the same ship tipped on its side and settling after it was sunk;
// "defences": a gun turret firing and a SAM climbing toward a fighter over the land zone (the
//     rocket then strikes it).
#include "game/defences/GunTurret.h"
#include "game/defences/SamSite.h"
#include "game/defences/Ship.h"
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/weapons/MachineGun.h"
#include "game/weapons/SamRocketManager.h"
#include "game/weapons/TracerManager.h"
#include "game/world/FireTrail.h"
#include "game/world/tests/WorldDemoSupport.h"

#include "engine/core/Viewport.h"
#include "engine/render/tests/GLTestSupport.h"
#include "tools/datagen/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk {
namespace {

using namespace worlddemo;

constexpr int Width = 800;
constexpr int Height = 600;
constexpr float Dt = 1.0f / 30.0f;

float Length(const Vector3& v) { return std::sqrt(v.Dot(v)); }

struct Suite {
    DemoRig rig;
    units::FighterManager* manager = nullptr;
    weapons::TracerManager* tracers = nullptr;
    weapons::SamRocketManager* sams = nullptr;
};
Suite* suite = nullptr;
std::string setUpFailure;

class DefencesInTheDemoWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        suite = new Suite;
        setUpFailure = suite->rig.Start(ZKDATA_TREE, Width, Height, false);
        if (!setUpFailure.empty())
            return;
        if (!suite->rig.LoadAll()) {
            setUpFailure = "the demo map did not load";
            return;
        }
        GameGlobals& g = Globals();
        auto manager = std::make_unique<units::FighterManager>(suite->rig.world.get(), 10);
        suite->manager = manager.get();
        g.fighterManager = std::move(manager);
        auto tracers = std::make_unique<weapons::TracerManager>();
        suite->tracers = tracers.get();
        g.tracerManager = std::move(tracers);
        auto sams = std::make_unique<weapons::SamRocketManager>();
        suite->sams = sams.get();
        g.samRocketManager = std::move(sams);
    }
    static void TearDownTestSuite()
    {
        if (!suite)
            return;
        if (suite->manager) {
            suite->manager->ReleaseAllFighters();
            defences::Ship::DestroyAllForTests();
            Globals().fighterManager.reset();
        }
        FireTrail::ReleaseEmitter();
        suite->rig.Stop();
        delete suite;
        suite = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(suite && setUpFailure.empty()) << setUpFailure; }
    void TearDown() override
    {
        if (suite && suite->manager)
            suite->manager->ReleaseAllFighters();
        FireTrail::ReleaseEmitter();
    }

    static DemoRig& Rig() { return suite->rig; }

    // The camera at eye, looking at the point.
    static void LookAt(const Vector3& eye, const Vector3& at)
    {
        const Vector3 d = (at - eye) * (1.0f / Length(at - eye));
        Rig().Look(eye, std::atan2(d.x, -d.z), std::asin(-d.y));
    }
    static RenderFacility::PixelArray Picture(const char* name)
    {
        RenderFacility::PixelArray pixels;
        Rig().facility->CaptureFrontBuffer(&pixels);
        EXPECT_EQ(pixels.size(), size_t(Width) * Height);
        zk::testing::SavePpm("pictures", name, pixels, Width, Height);
        return pixels;
    }
    // A fighter of side 0 flying level along +z at the world point.
    static units::Fighter* Crossing(const Vector3& at)
    {
        units::Fighter* f = suite->manager->SpawnFriend(SharedString("F16"), at, MapLand);
        EXPECT_NE(f, nullptr);
        f->SetPose(at, Quaternion(Vector3(0, 1, 0), 3.14159265f));
        return f;
    }
    static Vector3 Pos(const RigidBody* body)
    {
        Vector3 p;
        return body->GetPosition(p);
    }
};

TEST_F(DefencesInTheDemoWorld, PicturesShipUnderWayAndSinking)
{
    Rig().StartOn(MapSea, 0);
    defences::Ship* ship = defences::Ship::Create(SharedString("Frigate"), SharedString("Kestrel"), 1);
    ASSERT_NE(ship, nullptr);
    const Vector3 from(-90000.0f, 0.0f, 0.0f);
    ship->PlaceOnCourse(from, from + Vector3(0, 0, 100000));
    ship->SetSpeed(200.0f);
    for (int i = 0; i < ship->GetGunMountCount(); ++i)
        ship->GetGunMountGun(i)->SetActive(true);
    Rig().world->AddObject(ship);
    units::Fighter* fighter = Crossing(from + Vector3(500, 900, 1700));

    size_t tracersSeen = 0;
    for (int frame = 0; frame < 30; ++frame) {
        const Vector3 shipAt = Pos(ship->GetTargetBody());
        LookAt(shipAt + Vector3(-1300, 1100, -300), shipAt + Vector3(250, 350, 700));
        Rig().Frame(Dt);
        tracersSeen = std::max(tracersSeen, suite->tracers->active.size());
    }
    Picture("ship");
    EXPECT_GT(tracersSeen, 0u);
    EXPECT_TRUE(fighter->IsRadarLocked());
    const Vector3 moved = Pos(ship->GetTargetBody()) - from;
    EXPECT_GT(moved.z, 100.0f);

    // Sunk: 21.5 s of sinking run on the ship alone (the explosions of the first 12 s have burnt
    // out by then), the last half second with the whole world.
    ship->target->health = 0.0f;
    for (int frame = 0; frame < 645; ++frame) {
        Rig().engine->frameTime = Dt;
        ++Rig().engine->frameNumber;
        Rig().world->Update(&Rig().camera, &Rig().focus);
    }
    EXPECT_TRUE(ship->sinking);
    for (int frame = 0; frame < 15; ++frame) {
        const Vector3 shipAt = Pos(ship->GetTargetBody());
        LookAt(Vector3(shipAt.x - 1500, 250, shipAt.z - 600), Vector3(shipAt.x, 150, shipAt.z));
        Rig().Frame(Dt);
    }
    Picture("ship_sinking");
    EXPECT_LT(ship->sinkCountdown, 0.0f);
    EXPECT_GT(ship->sinkCountdown, -30.0f);
    Rig().world->RemoveObject(ship);
    ship->GetTargetBody()->RemoveFromWorld();
    ship->ReturnToPool();
}

TEST_F(DefencesInTheDemoWorld, PictureDefencesEngageAFighterOverTheLand)
{
    Rig().StartOn(MapLand, 0);
    const Vector3 village = Rig().VillageCentre();
    const std::vector<WorldObject*> houses = Rig().Buildings();
    ASSERT_FALSE(houses.empty());
    const float ground = houses.front()->spawnPosition.y;
    const datagen::world::Terrain terrain;
    auto onGround = [&](float x, float z) { return Vector3(x, std::max(terrain.Surface(x, z), datagen::world::kSeaLevel), z); };
    const Vector3 gunAt = onGround(village.x + 300.0f, village.z + 1500.0f);
    const Vector3 samAt = onGround(village.x - 350.0f, village.z + 1700.0f);
    defences::GunTurret turret(SharedString("Flak"), gunAt.x, gunAt.y, gunAt.z);
    defences::SamSite site(SharedString("Sam"), samAt.x, samAt.y, samAt.z);
    turret.placed = site.placed = true;
    turret.Place();
    site.Place();
    Rig().world->AddObject(&turret);
    Rig().world->AddObject(&site);
    // Ready to launch at once.
    site.launcher->reloadTimer = 5.0f;
    units::Fighter* fighter = Crossing(Vector3(village.x + 200.0f, ground + 2200.0f, village.z + 1200.0f));

    // The picture six frames after the launch, the SAM rocket on its way up; then frames until
    // it has struck the fighter.
    const float health = fighter->target->GetHealth(nullptr);
    size_t tracersSeen = 0;
    int flying = 0;
    bool climbing = false;
    for (int frame = 0; frame < 120 && (frame < 24 || flying == 0 || !suite->sams->active.empty()); ++frame) {
        LookAt(Vector3(village.x - 700.0f, gunAt.y + 220.0f, village.z + 2500.0f),
               Vector3(village.x + 100.0f, gunAt.y + 600.0f, village.z + 1300.0f));
        Rig().Frame(Dt);
        tracersSeen = std::max(tracersSeen, suite->tracers->active.size());
        if (!suite->sams->active.empty() && ++flying == 6) {
            Picture("defences");
            climbing = true;
        }
    }
    EXPECT_GT(tracersSeen, 0u);
    EXPECT_TRUE(climbing) << "no SAM rocket on its way up in the picture";
    EXPECT_TRUE(suite->sams->active.empty());
    EXPECT_LE(fighter->target->GetHealth(nullptr), health - 700.0f) << "the SAM rocket never struck";
    EXPECT_TRUE(fighter->IsRadarLocked());

    Rig().world->RemoveObject(&turret);
    Rig().world->RemoveObject(&site);
    turret.target->body.RemoveFromWorld();
    site.target->body.RemoveFromWorld();
    suite->sams->ClearAll();
}

} // namespace
} // namespace zk
