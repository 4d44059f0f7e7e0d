// The defences in play in the generated demo world, headless on the OpenGL device: the World is
// built with the game's own creators for the fighter manager, the weapons and the defences, the
// map loaded by its tasks, and every frame is World::Update with real physics. On the sea a
// fighter's rocket and guns sink a frigate, reported once; over the land the placement file's
// gun turrets and SAM sites engage a crossing fighter, which then shoots one of them down.
#include "game/defences/DefenceCreators.h"
#include "game/defences/DefenceSupport.h"
#include "game/defences/GunTurret.h"
#include "game/defences/SamSite.h"
#include "game/defences/Ship.h"
#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/units/FighterManager.h"
#include "game/weapons/RocketManager.h"
#include "game/weapons/SamRocketManager.h"
#include "game/weapons/TracerManager.h"
#include "game/weapons/WeaponCreators.h"
#include "game/world/FireTrail.h"
#include "game/world/GroundExplosion.h"
#include "game/world/tests/WorldDemoSupport.h"

#include "engine/render/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk {
namespace {

using namespace worlddemo;

constexpr float Dt = 1.0f / 30.0f;
// Enough for anything the tests wait on; the defences' shots never bring it down.
constexpr float Sturdy = 1.0e7f;

Vector3 Unit(const Vector3& v) { return v * (1.0f / defences::Length(v)); }

// A rotation whose -z (the nose, the guns' line) points along d.
Quaternion Facing(const Vector3& d)
{
    const Vector3 z = Unit(d) * -1.0f;
    const Vector3 x = Unit(defences::Cross(Vector3(0, 1, 0), z));
    const Vector3 y = defences::Cross(z, x);
    Matrix m;
    const Vector3 rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    return Quaternion(m);
}

Vector3 Forward(const Quaternion& q)
{
    Matrix m;
    q.ToMatrix(m);
    return Vector3(-m.m[2][0], -m.m[2][1], -m.m[2][2]);
}

class DefencesEngageInTheDemoWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string failure = rig_.Start(ZKDATA_TREE, 320, 240, false);
        ASSERT_TRUE(failure.empty()) << failure;
        // The rig's World was made with stand-ins: the game's creators go in, the managers they
        // make take the stand-ins' places, and the placement file is read again for real defences
        // (the map's loading tasks place them).
        GameServices services = InstalledGameServices();
        units::InstallFighterManagerCreator(services);
        weapons::InstallWeaponCreators(services);
        defences::InstallDefenceCreators(services);
        InstallGameServices(services);
        World* world = rig_.world.get();
        GameGlobals& g = Globals();
        g.fighterManager = services.fighterManager(world, 10);
        g.tracerManager = services.tracerManager();
        g.rocketManager = services.rocketManager(30);
        g.bombManager = services.bombManager(30);
        g.samRocketManager = services.samRocketManager(30);
        // The factory keeps the first load of each defence mesh; every turret and site then gets
        // a clone of its own, which it never gives back (see TearDown).
        for (const char* mesh : {"Models\\GunTurret.ZKM", "Models\\GunTurret2.ZKM", "Models\\SamSite.ZKM"})
            ASSERT_NE(rig_.meshes.Get(SharedString(mesh), true), nullptr);
        world->samSites.clear();
        world->gunTurrets.clear();
        world->LoadDefencePlacement();
        manager_ = dynamic_cast<units::FighterManager*>(Globals().fighterManager.get());
        ASSERT_NE(manager_, nullptr);
        tracers_ = dynamic_cast<weapons::TracerManager*>(Globals().tracerManager.get());
        sams_ = dynamic_cast<weapons::SamRocketManager*>(Globals().samRocketManager.get());
        ASSERT_TRUE(tracers_ && sams_);
        rig_.runner->clock = &clock_;
        ASSERT_TRUE(rig_.LoadAll()) << "the demo map did not load";
    }

    void TearDown() override
    {
        if (rig_.world) {
            rig_.world->ReleaseShips();
            // The turrets and sites keep their mesh clones to the end; they go with them here.
            for (auto& t : rig_.world->gunTurrets)
                if (auto* turret = dynamic_cast<defences::GunTurret*>(t.get())) {
                    delete turret->baseMesh;
                    delete turret->firingMesh;
                    turret->baseMesh = turret->firingMesh = nullptr;
                }
            for (auto& s : rig_.world->samSites)
                if (auto* site = dynamic_cast<defences::SamSite*>(s.get())) {
                    delete site->mesh;
                    site->mesh = nullptr;
                }
        }
        if (manager_ != nullptr)
            manager_->ReleaseAllFighters();
        defences::Ship::DestroyAllForTests();
        if (RocketManager* rockets = Globals().rocketManager.get())
            rockets->ClearAll();
        if (sams_ != nullptr)
            sams_->ClearAll();
        Globals().fighterManager.reset();
        FireTrail::ReleaseEmitter();
        rig_.Stop();
    }

    void Frame()
    {
        clock_ += Dt;
        rig_.engine->frameTime = Dt;
        ++rig_.engine->frameNumber;
        rig_.world->Update(&rig_.camera, &rig_.focus);
    }

    units::Fighter* Player(const Vector3& at, int32_t mapKind)
    {
        units::Fighter* f = manager_->SpawnFriend(SharedString("F16"), at, mapKind);
        EXPECT_NE(f, nullptr);
        if (f != nullptr)
            f->target->health = Sturdy;
        return f;
    }
    static Vector3 Pos(const RigidBody& body) { return defences::BodyPosition(body); }

    DemoRig rig_;
    units::FighterManager* manager_ = nullptr;
    weapons::TracerManager* tracers_ = nullptr;
    weapons::SamRocketManager* sams_ = nullptr;
    float clock_ = 0.0f;
};

TEST_F(DefencesEngageInTheDemoWorld, AFighterSinksAShipWithARocketAndItsGunsReportedOnce)
{
    rig_.StartOn(MapSea, 0);
    const Vector3 from(0, 0, 0), to(0, 0, 50000);
    rig_.world->SpawnShip("Frigate", "Kestrel", 1, &from, &to, 100.0f);
    ASSERT_EQ(rig_.world->ships.size(), 1u);
    auto* ship = static_cast<defences::Ship*>(rig_.world->ships.front());
    const float full = ship->target->health;
    ASSERT_GT(full, 1100.0f) << "more than one rocket's worth";
    // Off the ship's port quarter, a little above, nose on the hull.
    const Vector3 offset(-1500.0f, 400.0f, -1200.0f);
    units::Fighter* shooter = Player(Pos(*ship->GetTargetBody()) + offset, MapSea);
    ASSERT_NE(shooter, nullptr);
    ASSERT_TRUE(shooter->IsLocalPlayer());
    auto hold = [&] {
        const Vector3 at = Pos(*ship->GetTargetBody());
        shooter->SetPose(at + offset, Facing(offset * -1.0f));
    };
    shooter->rockets[0] = std::max(shooter->rockets[0], 1);
    const int32_t rounds = shooter->gunAmmo[0];

    // One unguided rocket, once the rack has reloaded.
    bool fired = false;
    int frames = 0;
    for (; frames < 300 && ship->target->health == full; ++frames) {
        hold();
        if (!fired && shooter->rocketLauncher->IsReady()) {
            const int32_t before = shooter->rockets[0];
            shooter->FireWeapon(0);
            fired = shooter->rockets[0] == before - 1;
        }
        Frame();
    }
    ASSERT_TRUE(fired);
    EXPECT_LE(ship->target->health, full - 1100.0f) << "the rocket struck";
    EXPECT_FALSE(ship->sinking);
    EXPECT_EQ(shooter->gunAmmo[0], rounds) << "no gun fired yet";
    EXPECT_TRUE(shooter->IsRadarLocked()) << "the ship has it in range";

    // The guns finish it.
    for (frames = 0; frames < 900 && !ship->sinking; ++frames) {
        hold();
        shooter->FireGuns(0);
        Frame();
    }
    EXPECT_TRUE(ship->sinking);
    EXPECT_LT(shooter->gunAmmo[0], rounds);
    // Some seconds of sinking: still the one report, of side 1's ship as a ship.
    for (frames = 0; frames < 150; ++frames) {
        hold();
        Frame();
    }
    std::string reports;
    for (const std::string& line : rig_.calls)
        if (line.rfind("Mission::ReportKill", 0) == 0)
            reports += line + "\n";
    EXPECT_EQ(reports, "Mission::ReportKill 1 Kestrel 3\n");
}

TEST_F(DefencesEngageInTheDemoWorld, TheLandDefencesEngageACrossingFighterWhichDestroysOne)
{
    rig_.StartOn(MapLand, 0);
    std::vector<defences::GunTurret*> turrets;
    std::vector<defences::SamSite*> sites;
    for (auto& t : rig_.world->gunTurrets)
        turrets.push_back(dynamic_cast<defences::GunTurret*>(t.get()));
    for (auto& s : rig_.world->samSites)
        sites.push_back(dynamic_cast<defences::SamSite*>(s.get()));
    ASSERT_FALSE(turrets.empty());
    ASSERT_FALSE(sites.empty());
    for (defences::GunTurret* t : turrets)
        ASSERT_TRUE(t != nullptr && t->placed);
    for (defences::SamSite* s : sites)
        ASSERT_TRUE(s != nullptr && s->placed);

    // The fighter crosses 2000 above the ground from 3000 short of a turret, over it, and on to
    // pass over the SAM site nearest that turret after 7 s (the site's reload takes 4).
    defences::GunTurret* turret = turrets.front();
    const Vector3 gunAt = Pos(turret->target->body);
    defences::SamSite* site = *std::min_element(sites.begin(), sites.end(), [&](auto* a, auto* b) {
        return defences::Length(Pos(a->target->body) - gunAt) < defences::Length(Pos(b->target->body) - gunAt);
    });
    const Vector3 samAt = Pos(site->target->body);
    Vector3 ahead = samAt - gunAt;
    ahead.y = 0.0f;
    ahead = defences::Length(ahead) > 1.0f ? Unit(ahead) : Vector3(0, 0, 1);
    const Vector3 start = gunAt + Vector3(0, 2000, 0) - ahead * 3000.0f;
    const Vector3 overSite = samAt + Vector3(0, 2000, 0);
    const Vector3 velocity = (overSite - start) * (1.0f / 7.0f);
    units::Fighter* fighter = Player(start, MapLand);
    ASSERT_NE(fighter, nullptr);
    const Quaternion heading = Facing(velocity);

    bool turretAimed = false, tracerAtFighter = false, samAtFighter = false;
    const Quaternion siteBefore = defences::BodyOrientation(site->target->body);
    for (int frame = 0; frame < int(9.0f / Dt); ++frame) {
        const Vector3 at = start + velocity * (float(frame) * Dt);
        fighter->SetPose(at, heading);
        fighter->target->body.SetLinearVelocity(velocity);
        Frame();
        const Vector3 now = Pos(fighter->target->body);
        const Vector3 toFighter = now - gunAt;
        if (defences::Length(toFighter) < defences::EngageRange) {
            EXPECT_TRUE(fighter->IsRadarLocked()) << "frame " << frame;
            const Vector3 f = Forward(defences::BodyOrientation(turret->target->body));
            const Vector3 flat(toFighter.x, 0.0f, toFighter.z), gunFlat(f.x, 0.0f, f.z);
            if (defences::Length(flat) > 500.0f && defences::Length(gunFlat) > 0.0f)
                turretAimed = turretAimed || Unit(gunFlat).Dot(Unit(flat)) > 0.99f;
        }
        for (const weapons::TracerRecord* tracer : tracers_->active)
            tracerAtFighter = tracerAtFighter || tracer->direction.Dot(Unit(now - tracer->position)) > 0.95f;
        for (const auto& rocket : sams_->active)
            samAtFighter = samAtFighter || (rocket->active && rocket->launcher == site->launcher.get() &&
                                            rocket->targetUnit == fighter->target.get());
    }
    EXPECT_TRUE(turretAimed) << "the turret turned toward the fighter";
    EXPECT_TRUE(tracerAtFighter) << "and shot at it";
    EXPECT_TRUE(samAtFighter) << "the site launched at it";
    const Quaternion siteAfter = defences::BodyOrientation(site->target->body);
    const float same = siteAfter.x * siteBefore.x + siteAfter.y * siteBefore.y + siteAfter.z * siteBefore.z +
                       siteAfter.w * siteBefore.w;
    EXPECT_LT(std::fabs(same), 0.9999f) << "the site turned";
    EXPECT_GT(fighter->target->health, 0.0f);
    sams_->ClearAll();

    // Back over the turret, diving on it from 1200 up and 2000 short, guns on it.
    const Vector3 perch = gunAt + Vector3(0, 1200, 0) - ahead * 2000.0f;
    GroundExplosion* blasts = Globals().groundExplosion.get();
    ASSERT_NE(blasts, nullptr);
    const int32_t rounds = fighter->gunAmmo[0];
    ASSERT_FALSE(turret->destroyed);
    EXPECT_EQ(turret->target->health, defences::GunTurret::FullHealth) << "untouched before the guns";
    size_t blastsBefore = blasts->explosions.size();
    int blastsAtDestruction = 0;
    int frames = 0;
    for (; frames < 900 && !turret->destroyed; ++frames) {
        fighter->SetPose(perch, Facing(gunAt - perch));
        fighter->target->body.SetLinearVelocity(Vector3(0, 0, 0));
        fighter->FireGuns(0);
        blastsBefore = blasts->explosions.size();
        Frame();
    }
    ASSERT_TRUE(turret->destroyed) << "after " << frames << " frames, " << rounds - fighter->gunAmmo[0] << " rounds";
    EXPECT_LT(turret->target->health, 0.0f);
    blastsAtDestruction = int(blasts->explosions.size()) - int(blastsBefore);
    EXPECT_EQ(blastsAtDestruction, 1) << "it exploded";
    // Two more seconds with its health still gone: no second explosion.
    size_t last = blasts->explosions.size();
    int later = 0;
    for (frames = 0; frames < 60; ++frames) {
        fighter->SetPose(perch, Facing(gunAt - perch));
        Frame();
        later += blasts->explosions.size() > last ? 1 : 0;
        last = blasts->explosions.size();
    }
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(turret->destroyed);
    EXPECT_LT(turret->target->health, 0.0f);
}

} // namespace
} // namespace zk
