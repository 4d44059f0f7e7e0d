// A fighter's weapons over the generated demo land zone, through the World's update with real
// physics and the game's weapon managers (the map's ground needs the OpenGL device, headless):
// the player's aircraft shoots one enemy down with its guns and another with a guided rocket,
// and the mission hears of each death once, also after the wrecks have crashed.
#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/units/FighterManager.h"
#include "game/weapons/RocketManager.h"
#include "game/weapons/TracerManager.h"
#include "game/world/FireTrail.h"
#include "game/world/tests/WorldDemoSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk {
namespace {

using namespace worlddemo;

constexpr float Dt = 1.0f / 30.0f;
constexpr float Altitude = 3000.0f;

class FighterCombatInTheDemoWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string failure = rig_.Start(ZKDATA_TREE, 320, 240, false);
        ASSERT_TRUE(failure.empty()) << failure;
        ASSERT_TRUE(rig_.LoadAll()) << "the demo map did not load";
        auto made = std::make_unique<units::FighterManager>(rig_.world.get(), 10);
        manager_ = made.get();
        Globals().fighterManager = std::move(made);
        Globals().rocketManager = std::make_unique<weapons::RocketManager>();
        Globals().tracerManager = std::make_unique<weapons::TracerManager>();
        rig_.runner->clock = &clock_;
        rig_.StartOn(MapLand, 0);
    }

    void TearDown() override
    {
        if (manager_ != nullptr) {
            manager_->ReleaseAllFighters();
            Globals().rocketManager->ClearAll();
            Globals().fighterManager.reset();
        }
        FireTrail::ReleaseEmitter();
        rig_.Stop();
    }

    static Vector3 Pos(units::Fighter* f)
    {
        Vector3 p;
        f->GetTargetBody()->GetPosition(p);
        return p;
    }
    static Vector3 Nose(units::Fighter* f)
    {
        Quaternion q;
        f->GetTargetBody()->GetOrientation(q);
        Matrix r;
        q.ToMatrix(r);
        return Vector3(-r.m[2][0], -r.m[2][1], -r.m[2][2]);
    }
    // Holds the enemy on the shooter's nose line, that far ahead, heading the same way.
    static void HoldAhead(units::Fighter* shooter, units::Fighter* enemy, float distance)
    {
        Quaternion q;
        shooter->GetTargetBody()->GetOrientation(q);
        enemy->SetPose(Pos(shooter) + Nose(shooter) * distance, q);
    }
    void Frame()
    {
        clock_ += Dt;
        rig_.engine->frameTime = Dt;
        ++rig_.engine->frameNumber;
        rig_.world->Update(&rig_.camera, &rig_.focus);
    }
    long Reports(const char* name) const
    {
        const std::string line = std::string("Mission::ReportKill 1 ") + name + " 1";
        return std::count(rig_.calls.begin(), rig_.calls.end(), line);
    }

    DemoRig rig_;
    units::FighterManager* manager_ = nullptr;
    float clock_ = 0.0f;
};

TEST_F(FighterCombatInTheDemoWorld, GunsDownOneFighterAGuidedRocketAnotherEachReportedOnce)
{
    units::Fighter* shooter = manager_->SpawnFriend(SharedString("F16"), Vector3(0, Altitude, 0), MapLand);
    units::Fighter* gunned = manager_->SpawnEnemy(SharedString("BANDIT"), Vector3(20000, Altitude, 0), MapLand);
    units::Fighter* rocketed = manager_->SpawnEnemy(SharedString("BANDIT"), Vector3(-20000, Altitude, 0), MapLand);
    ASSERT_TRUE(shooter && gunned && rocketed);
    ASSERT_TRUE(shooter->IsLocalPlayer());
    gunned->name = SharedString("Gunned");
    rocketed->name = SharedString("Rocketed");
    // The demo's F16 carries no rockets for aircraft: it is given one.
    shooter->rockets[2] = 1;
    const std::array<int32_t, 3> rockets = shooter->rockets;

    // The guns, until the first enemy has been reported dead.
    int frames = 0;
    for (; frames < 300 && gunned->deathPending; ++frames) {
        HoldAhead(shooter, gunned, 800.0f);
        shooter->FireGuns(0);
        Frame();
    }
    EXPECT_EQ(gunned->deathPending, 0) << "the guns brought it down";
    EXPECT_LT(gunned->target->health, 0.0f);
    EXPECT_EQ(shooter->rockets, rockets) << "no rocket fired";
    EXPECT_EQ(Reports("Gunned"), 1);
    EXPECT_EQ(rocketed->target->health, 1000.0f);
    // The falling wreck is taken off the line of fire, out of the second enemy's way.
    gunned->SetPose(Pos(shooter) + Vector3(20000, 0, 0), Quaternion());

    // A guided rocket at the second, once the seeker holds it and the rack has reloaded.
    const int32_t gunRounds = shooter->gunAmmo[0];
    bool fired = false;
    for (frames = 0; frames < 600 && rocketed->deathPending; ++frames) {
        if (!fired)
            HoldAhead(shooter, rocketed, 3000.0f);
        if (!fired && shooter->seeker->Holds(rocketed->collisionBox) && shooter->rocketLauncher->IsReady()) {
            shooter->FireWeapon(2);
            fired = shooter->rockets[2] == rockets[2] - 1;
        }
        Frame();
    }
    EXPECT_TRUE(fired);
    EXPECT_EQ(rocketed->deathPending, 0) << "the rocket brought it down";
    EXPECT_LE(rocketed->target->health, 1000.0f - 1100.0f) << "one rocket's damage";
    EXPECT_EQ(shooter->gunAmmo[0], gunRounds) << "no gun fired";
    EXPECT_EQ(Reports("Rocketed"), 1);

    // Both wrecks crash within ten seconds of their deaths; still one report each.
    for (frames = 0; frames < int(11.0f / Dt) && !(gunned->wrecked && rocketed->wrecked); ++frames)
        Frame();
    EXPECT_EQ(gunned->wrecked, 1);
    EXPECT_EQ(rocketed->wrecked, 1);
    EXPECT_EQ(Reports("Gunned"), 1);
    EXPECT_EQ(Reports("Rocketed"), 1);
    EXPECT_GT(shooter->target->health, 0.0f);
}

} // namespace
} // namespace zk
