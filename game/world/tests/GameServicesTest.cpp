/*
 * Tests how entities and worlds reach their outside services, with a recorder that logs calls as
 * text. The service tests compare whole logs, so order and arguments both count. The recorder
 * stands in only while its scope lasts, whereas the globals a World makes outlive that World.
 */
#include "game/world/GameEntity.h"
#include "game/world/interfaces/MissionInterface.h"
#include "game/world/ObjectHitTrigger.h"
#include "game/world/interfaces/ShipInterface.h"
#include "game/world/World.h"
#include "game/world/testing/RecordingServices.h"
#include "game/world/tests/WorldTestSupport.h"

#include "engine/physics/RigidBody.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zk {
namespace {

using testing::ScopedRecordingServices;

class PlainEntity final : public GameEntity {};

TEST(GameEntity, IsPhysicalListensForTouchesOnlyAndHandsOutNoBody)
{
    PlainEntity entity;
    EXPECT_EQ(entity.flags & SceneFlags::Physical, SceneFlags::Physical);
    // Compared whole, so an extra listening bit fails; the flag check above tolerates other flags.
    EXPECT_EQ(entity.collisionListener.mask, uint32_t{CollisionListener::MaskOnTouch});
    EXPECT_EQ(entity.GetBodyCount(), 0);
    // True, and the out argument untouched.
    auto* marker = reinterpret_cast<RigidBody*>(&entity);
    // A non-null start value exposes a write of null as well as of a real body.
    RigidBody* out = marker;
    EXPECT_TRUE(entity.GetBody(0, out));
    EXPECT_EQ(out, marker);
}

TEST(GameServices, WorldMakesItsGlobalObjectsInOrderAndOnlyOnce)
{
    testing::ScratchDataRoot root;
    ScopedRecordingServices services;
    {
        World world;
        EXPECT_EQ(services.log, (std::vector<std::string>{
                                    "create MissionRunner", "create FighterManager 10", "create TracerManager",
                                    "create RocketManager 30", "create BombManager 30",
                                    "create SamRocketManager 30", "create Crosshair"}));
    }
    // Cleared once the first World is gone, so nothing logged by its construction or destruction
    // reaches the check below.
    services.log.clear();
    World second;
    EXPECT_TRUE(services.log.empty());
    EXPECT_NE(Globals().crosshair, nullptr);
}

TEST(GameServices, ReportsGoToTheInstalledReportersAndNowhereWithoutThem)
{
    {
        ScopedRecordingServices services;
        Mission::ReportKill(1, "Bridge", 5);
        ObjectHitTrigger::ReportObjectHit("Tower");
        EXPECT_EQ(services.log, (std::vector<std::string>{"Mission::ReportKill 1 Bridge 5",
                                                          "ObjectHitTrigger::ReportObjectHit Tower"}));
        // Follows the log comparison, so only the null result is checked here.
        EXPECT_EQ(Ship::Create("Cruiser", "A", 1), nullptr);
    }
    // Nothing installed: the calls do nothing.
    Mission::ReportKill(1, "Bridge", 5);
    // No assertion follows; returning normally from both calls is the check.
    ObjectHitTrigger::ReportObjectHit("Tower");
}

} // namespace
} // namespace zk
