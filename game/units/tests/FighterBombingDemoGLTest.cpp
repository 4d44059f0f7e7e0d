// A fighter's bombs over the generated demo land zone, through the World's update with real
// physics and the game's bomb manager (the map's ground needs the OpenGL device, headless): the
// player's aircraft, held above a house of the coastal village, drops its bombs until the house
// lies in ruins, and the mission hears of that house once.
#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/units/FighterManager.h"
#include "game/weapons/BombManager.h"
#include "game/world/tests/WorldDemoSupport.h"
#include "tools/datagen/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk {
namespace {

using namespace worlddemo;

constexpr float Dt = 1.0f / 30.0f;
constexpr float DropHeight = 400.0f;  // above the house's base
const Vector3 VillageSquare(-2500.0f, datagen::world::kSeaLevel + 18.4f, -18500.0f);

class FighterBombingInTheDemoWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string failure = rig_.Start(ZKDATA_TREE, 320, 240, false);
        ASSERT_TRUE(failure.empty()) << failure;
        ASSERT_TRUE(rig_.LoadAll()) << "the demo map did not load";
        auto made = std::make_unique<units::FighterManager>(rig_.world.get(), 10);
        manager_ = made.get();
        Globals().fighterManager = std::move(made);
        Globals().bombManager = std::make_unique<weapons::BombManager>(30);
        rig_.runner->clock = &clock_;
        rig_.StartOn(MapLand, 0);
    }

    void TearDown() override
    {
        if (manager_ != nullptr) {
            manager_->ReleaseAllFighters();
            Globals().bombManager->ClearAll();
            Globals().fighterManager.reset();
        }
        rig_.Stop();
    }

    void Frame()
    {
        clock_ += Dt;
        rig_.engine->frameTime = Dt;
        ++rig_.engine->frameNumber;
        rig_.world->Update(&rig_.camera, &rig_.focus);
    }
    long Reports(const SharedString& name) const
    {
        const std::string line = "ObjectHitTrigger::ReportObjectHit " + std::string(name.View());
        return std::count(rig_.calls.begin(), rig_.calls.end(), line);
    }
    // The standing house of the village nearest its square.
    WorldObject* HouseNearTheSquare() const
    {
        WorldObject* best = nullptr;
        float bestDistance = 0.0f;
        for (WorldObject* house : rig_.Buildings()) {
            if (house->box == nullptr || house->destroyed || house->name.View().empty())
                continue;
            const Vector3 d = house->spawnPosition - VillageSquare;
            const float distance = d.x * d.x + d.z * d.z;
            if (best == nullptr || distance < bestDistance) {
                best = house;
                bestDistance = distance;
            }
        }
        return best;
    }

    DemoRig rig_;
    units::FighterManager* manager_ = nullptr;
    float clock_ = 0.0f;
};

TEST_F(FighterBombingInTheDemoWorld, BombsLayAVillageHouseInRuinsReportedOnce)
{
    WorldObject* house = HouseNearTheSquare();
    ASSERT_NE(house, nullptr) << "the village has a named house with a box";
    ASSERT_LT(std::abs(house->spawnPosition.x - VillageSquare.x) + std::abs(house->spawnPosition.z - VillageSquare.z),
              1500.0f)
        << "the house stands in the village";
    const SharedString houseName = house->name;
    EXPECT_EQ(Reports(houseName), 0);

    const Vector3 over = house->spawnPosition + Vector3(0.0f, DropHeight, 0.0f);
    units::Fighter* bomber = manager_->SpawnFriend(SharedString("F16"), over, MapLand);
    ASSERT_NE(bomber, nullptr);
    ASSERT_TRUE(bomber->IsLocalPlayer());
    // Bombs for the run, whatever the demo's loadout holds.
    bomber->bombs = std::max(bomber->bombs, 3);
    const int32_t loaded = bomber->bombs;
    auto* bombs = weapons::BombManager::Installed();
    ASSERT_NE(bombs, nullptr);

    // Held still above the house, it drops whenever the rack has reloaded, until the house is gone.
    int dropped = 0;
    int frames = 0;
    for (; frames < int(30.0f / Dt) && !house->destroyed; ++frames) {
        bomber->SetPosition(over);
        bomber->SetPose(over, Quaternion());
        const int32_t before = bomber->bombs;
        bomber->DropBomb();
        if (bomber->bombs == before - 1) {
            ++dropped;
            ASSERT_EQ(bombs->activeBombs.size(), 1u) << "the bomb leaves the rack into the world";
        }
        Frame();
    }
    EXPECT_TRUE(house->destroyed) << "the house is in ruins after " << frames << " frames";
    EXPECT_GE(dropped, 1);
    EXPECT_EQ(bomber->bombs, loaded - dropped) << "one bomb per drop";
    EXPECT_EQ(house->alive, 0);
    EXPECT_LE(house->hitPoints, 0.0f) << "the bomb's and the blast's contacts cost the house";
    EXPECT_NE(house->box->userValue & 0x80, 0) << "the ruin's box is marked destroyed";
    EXPECT_EQ(Reports(houseName), 1);

    // The blast lives on for its second and the rubble takes more contacts: still one report.
    for (int k = 0; k < int(2.0f / Dt); ++k) {
        bomber->SetPosition(over);
        Frame();
    }
    EXPECT_TRUE(bombs->activeBlasts.empty()) << "the blast ended";
    EXPECT_EQ(Reports(houseName), 1);
    EXPECT_GT(bomber->target->health, 0.0f) << "its own bombs never touch the bomber";
}

} // namespace
} // namespace zk
