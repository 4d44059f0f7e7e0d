/*
 * Checks how a target gets its kind, how bodies and collision objects lead back to it, and who may
 * change its health. An ordinary target keeps one health value, and SetHealth asks the fighter
 * manager in the globals whether the target belongs to a remotely controlled fighter. The
 * map-object variant is one target shared by many boxes, and it keeps hit points for each box
 * apart from that box's category bits.
 */
#include "game/world/Target.h"
#include "game/world/WorldObject.h"
#include "game/world/WorldObjectTarget.h"

#include "engine/physics/CollisionShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameServices.h"

#include <gtest/gtest.h>

#include <memory>

namespace zk {
namespace {

class StubFighter final : public Fighter {
public:
    RigidBody* GetTargetBody() override { return nullptr; }
    bool IsHealthRemote() override { return remote; }
    float GetThrottle() const override { return 4.0f; }
    const FighterTrail* GetTrail() const override { return nullptr; }
    float GetEngineValue() const override { return 0.0f; }
    float GetEngineMaximum() const override { return 0.0f; }
    // The one answer that matters here; the test switches it between cases.
    bool remote = false;
};

// Knows one target as a fighter's.
class OneFighterManager final : public FighterManager {
public:
    void Update(World*, Camera*, float) override {}
    void ReleaseAllFighters() override {}
    Fighter* GetPlayerFighter() override { return nullptr; }
    // Null for other targets, which is how the ship in the health test escapes the remote rule.
    Fighter* FindFighter(Target* target) override { return target == fightersTarget ? &fighter : nullptr; }
    Target* fightersTarget = nullptr;
    StubFighter fighter;
};

class TargetTest : public ::testing::Test {
protected:
    // Removes the fighter manager a test has put in the globals, so the next test starts without
    // one.
    void TearDown() override { ResetGameGlobals(); }
    PhysicsWorld world_;
};

TEST_F(TargetTest, KindComesFromTheExactKindName)
{
    const struct {
        const char* name;
        TargetKind kind;
    } cases[] = {
        {"Fighter", TargetKind::Fighter}, {"Ship", TargetKind::Ship},       {"Vehicel", TargetKind::Vehicle},
        {"Vehicle", TargetKind::Static},  {"ship", TargetKind::Static},     {"Static", TargetKind::Static},
        {"Quessa", TargetKind::Static},   {"", TargetKind::Static},         {"Fighter ", TargetKind::Static},
    };
    for (const auto& c : cases) {
        Target target(nullptr, c.name, 100.0f, 1);
        EXPECT_EQ(target.kind, c.kind) << c.name;
        // The constructor and the free function have to agree on each name.
        EXPECT_EQ(static_cast<int32_t>(TargetKindFromName(c.name)), static_cast<int32_t>(c.kind)) << c.name;
    }
}

TEST_F(TargetTest, BodyAndCollisionObjectNameTheTargetInTheirOwnerTags)
{
    auto* box = new CollisionBox(Vector3(2.0f, 2.0f, 2.0f));
    Target target(box, "Ship", 300.0f, 1);
    // The target can be reached from either side: through the body's tag or through the collision
    // object's.
    EXPECT_EQ(Target::FromBody(&target.body), &target);
    EXPECT_EQ(Target::FromObject(box), &target);
    EXPECT_EQ(target.body.collisionObject, box);
    EXPECT_FLOAT_EQ(target.GetHealth(nullptr), 300.0f);
    EXPECT_EQ(target.ownerFlag, 1);

    CollisionBox untagged(Vector3(1.0f, 1.0f, 1.0f));
    // An object without a tag and a null pointer both give null, so callers can pass on whatever a
    // contact reports.
    EXPECT_EQ(Target::FromObject(&untagged), nullptr);
    EXPECT_EQ(Target::FromObject(nullptr), nullptr);
}

TEST_F(TargetTest, RemoteFighterTakesHealthOnlyWithForceOthersAlways)
{
    auto manager = std::make_unique<OneFighterManager>();
    // Kept because the globals take over ownership below, while the test still has to change the
    // manager's fields.
    OneFighterManager* fighters = manager.get();
    Globals().fighterManager = std::move(manager);

    Target fighterTarget(nullptr, "Fighter", 1000.0f, 0);
    Target shipTarget(nullptr, "Ship", 500.0f, 1);
    fighters->fightersTarget = &fighterTarget;

    const struct {
        bool remote;
        bool force;
        float expectFighter;
    } cases[] = {
        {true, false, 1000.0f},
        {true, true, 250.0f},
        {false, false, 250.0f},
        {false, true, 250.0f},
    };
    for (const auto& c : cases) {
        fighters->fighter.remote = c.remote;
        // Written straight to the field, since SetHealth is the rule under test and could refuse
        // the reset.
        fighterTarget.health = 1000.0f;
        shipTarget.health = 500.0f;
        fighterTarget.SetHealth(250.0f, nullptr, c.force);
        shipTarget.SetHealth(250.0f, nullptr, c.force);
        EXPECT_FLOAT_EQ(fighterTarget.health, c.expectFighter) << c.remote << c.force;
        EXPECT_FLOAT_EQ(shipTarget.health, 250.0f) << c.remote << c.force;
    }
}

TEST_F(TargetTest, MapBoxesKeepIndependentHitPointsBesideTheirCategoryBits)
{
    WorldObjectTarget shared(nullptr, "Quessa", 0.0f, 0);
    EXPECT_EQ(shared.kind, TargetKind::Static);
    WorldObject first;
    WorldObject second;
    CollisionBox firstBox(Vector3(4.0f, 4.0f, 4.0f));
    CollisionBox secondBox(Vector3(4.0f, 4.0f, 4.0f));
    // Attaching the box to a world object is what gives it hit points; the stray box at the end is
    // never attached.
    first.AttachBox(&firstBox);
    second.AttachBox(&secondBox);
    firstBox.userValue = 0x01 | 0x02;
    secondBox.userValue = 0x01;

    shared.SetHitPoints(&firstBox, 800.0f);
    shared.SetHitPoints(&secondBox, 800.0f);
    shared.SetHealth(650.0f, &firstBox, false);
    EXPECT_FLOAT_EQ(shared.GetHealth(&firstBox), 650.0f);
    EXPECT_FLOAT_EQ(shared.GetHealth(&secondBox), 800.0f);

    // Hit points whose float bits would read as categories leave the category word alone.
    const float awkward[] = {800.0f, 1.0e-45f, -3.5f, 0.0f};
    for (float value : awkward) {
        shared.SetHealth(value, &firstBox, true);
        EXPECT_FLOAT_EQ(shared.GetHealth(&firstBox), value);
        EXPECT_EQ(firstBox.userValue, 0x03);
        EXPECT_EQ(secondBox.userValue, 0x01);
    }

    // A record that is no map box has no hit points.
    CollisionBox stray(Vector3(1.0f, 1.0f, 1.0f));
    // The write is ignored, so reading the stray box gives 0 and not 5. A null box reads as 0 as
    // well.
    shared.SetHealth(5.0f, &stray, false);
    EXPECT_FLOAT_EQ(shared.GetHealth(&stray), 0.0f);
    EXPECT_FLOAT_EQ(shared.GetHealth(nullptr), 0.0f);
}

} // namespace
} // namespace zk
