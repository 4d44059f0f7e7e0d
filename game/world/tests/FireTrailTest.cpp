// Flares, the fire trail behind a stand-in fighter, and the lens flare's one-time textures.
#include "game/world/FireTrail.h"
#include "game/world/FlareEmitter.h"
#include "game/world/LensFlare.h"
#include "game/world/tests/EffectTestSupport.h"

#include "engine/physics/CollisionShapes.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/physics/RigidBody.h"
#include "game/world/interfaces/FighterInterface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zk {
namespace {

// An aircraft as the fire trail reads it: pose, throttle, type and engine values. Its target
// body follows its position.
class StandInFighter : public Fighter {
public:
    // Null unless a test supplies a body; the flames are then placed from the fighter's own
    // position.
    RigidBody* GetTargetBody() override { return body; }
    bool IsHealthRemote() override { return false; }
    float GetThrottle() const override { return throttle; }
    const FighterTrail* GetTrail() const override { return &type; }
    float GetEngineValue() const override { return engineValue; }
    float GetEngineMaximum() const override { return engineMaximum; }

    // Moves pose and body together, so a test cannot leave the two at different places.
    void MoveTo(const Vector3& p)
    {
        position = p;
        if (body != nullptr)
            body->SetPosition(p);
    }

    RigidBody* body = nullptr;
    float throttle = 4.0f;
    FighterTrail type;
    float engineValue = 10.0f;
    float engineMaximum = 10.0f;
};

class FireTrailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The emitter is shared by all trails and outlives each one, so it is released on both
        // sides of a test. TearDown also runs before the fixture's members go, while the engine
        // still exists.
        FireTrail::ReleaseEmitter();
        fighter.type.trailPoints = {Vector3(-5, 0, -40), Vector3(5, 0, -40)};
    }
    void TearDown() override { FireTrail::ReleaseEmitter(); }

    effecttest::RecordingWorld world;
    StandInFighter fighter;
};

TEST_F(FireTrailTest, ThirtyFiveUnitsLayFourFlamesPerPointTenUnitsApart)
{
    FireTrail trail(&fighter);
    fighter.MoveTo(Vector3(0, 0, 0));
    // The trail follows a point 45 units along +z from the fighter, here at z 45. Starting from 10
    // leaves a gap of 35, which at one flame per 10 units gives flames at offsets 0, 10, 20 and 30
    // for each trail point.
    trail.lastPoint = Vector3(0, 0, 45 - 35);  // the tail flew 35 units along +z
    trail.Update(&world.camera, 0.02f);
    const auto& flames = FireTrail::Emitter()->GetActive();
    ASSERT_EQ(flames.size(), 8u);
    // The first four flames belong to the first trail point and the next four to the second, hence
    // the index 4 + i.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(flames[i]->position.x, -5.0f);
        EXPECT_FLOAT_EQ(flames[i]->position.z, -40.0f + 10.0f * float(i)) << i;
        EXPECT_FLOAT_EQ(flames[4 + i]->position.x, 5.0f);
        EXPECT_EQ(flames[i]->alpha, 1.0f);  // engine value at its maximum
        EXPECT_LE(std::abs(flames[i]->velocity.y), 5.0f);
    }
    EXPECT_FLOAT_EQ(trail.lastPoint.z, 45.0f);
}

TEST_F(FireTrailTest, LowThrottleHoldsTheTrailAndAJumpRestartsIt)
{
    FireTrail trail(&fighter);
    fighter.throttle = 0.5f;
    fighter.MoveTo(Vector3(0, 0, 0));
    trail.lastPoint = Vector3(0, 0, 25);
    trail.Update(&world.camera, 0.02f);
    EXPECT_TRUE(FireTrail::Emitter()->GetActive().empty());
    // The last point stays where it was, so the distance flown at low throttle is not forgotten.
    EXPECT_FLOAT_EQ(trail.lastPoint.z, 25.0f);

    fighter.throttle = 1.0f;
    fighter.MoveTo(Vector3(0, 0, 1500));
    trail.Update(&world.camera, 0.02f);
    EXPECT_TRUE(FireTrail::Emitter()->GetActive().empty());
    // The tracked point went from 25 to 1545. A jump of 1520 units lays no flames but still moves
    // the last point, so the next update starts from the new place.
    EXPECT_FLOAT_EQ(trail.lastPoint.z, 1545.0f);
}

TEST_F(FireTrailTest, FlameAlphaFromTheEngineValueWithAFloorAndNoDivisionByAZeroMaximum)
{
    struct Case {
        float value, maximum, alpha;
    };
    // The tested values fit twice the ratio minus one, with a floor of 0.2: 7.5 of 10 gives 0.5,
    // while 5 of 10 would give 0 and is raised. A zero or negative maximum goes straight to the
    // floor.
    for (const Case& c : {Case{10, 10, 1}, Case{7.5f, 10, 0.5f}, Case{5, 10, 0.2f}, Case{2, 10, 0.2f},
                          Case{3, 0, 0.2f}, Case{3, -4, 0.2f}}) {
        FireTrail trail(&fighter);
        fighter.engineValue = c.value;
        fighter.engineMaximum = c.maximum;
        fighter.MoveTo(Vector3(0, 0, 0));
        trail.lastPoint = Vector3(0, 0, 40);
        trail.Update(&world.camera, 0.02f);
        const auto& flames = FireTrail::Emitter()->GetActive();
        ASSERT_FALSE(flames.empty());
        EXPECT_FLOAT_EQ(flames.back()->alpha, c.alpha) << c.value << " of " << c.maximum;
        // Empties the shared emitter, so that each case reads a flame of its own.
        FireTrail::Emitter()->FreeAll();
    }
}

TEST_F(FireTrailTest, FlamesStartAtTheTargetBodyAndTwoTrailsShareOneEmitter)
{
    // Declared before the body so that it is destroyed after it.
    CollisionWorld physics;
    RigidBody body(new CollisionSphere(1));
    fighter.body = &body;
    fighter.MoveTo(Vector3(100, 0, 0));
    StandInFighter other;
    other.type.trailPoints = {Vector3(0, 0, 0)};
    FireTrail a(&fighter);
    FireTrailEmitter* shared = FireTrail::Emitter();
    FireTrail b(&other);
    EXPECT_EQ(FireTrail::Emitter(), shared);
    // A gap of 5 units lays one flame per trail point, two in all; the first sits at x 100 - 5 =
    // 95.
    a.lastPoint = Vector3(100, 0, 40);
    a.Update(&world.camera, 0.02f);
    ASSERT_EQ(shared->GetActive().size(), 2u);
    EXPECT_FLOAT_EQ(shared->GetActive()[0]->position.x, 95.0f);
    // The fighter belongs to the fixture and outlives the local body, so its pointer is cleared.
    fighter.body = nullptr;
}

TEST_F(FireTrailTest, FlareDroppedAtAThousandSinksToAbout880OverSixSeconds)
{
    world.engine->frameTime = 0.125f;
    FlareEmitter flares;
    Particle* p = flares.Acquire(1);
    p->position.y = 1000.0f;
    // 48 steps of 0.125 s make 6 s, at a sinking speed of 20 units per second.
    for (int step = 0; step < 48; ++step)
        flares.Update(&world.camera, 0.125f);
    // 6 s: sunk 120 units and faded out, give or take the rounding of 48 steps of 1/48.
    EXPECT_NEAR(p->position.y, 880.0f, 0.01f);
    EXPECT_NEAR(p->alpha, 0.0f, 1e-5f);
    flares.Update(&world.camera, 0.125f);
    EXPECT_TRUE(flares.GetActive().empty());
}

TEST_F(FireTrailTest, LensFlareLoadsItsTexturesOnceAndMarksHitsOfOrdinaryObjects)
{
    CollisionWorld physics;
    const Vector3 sun(0, 1, 0);
    auto first = std::make_unique<LensFlare>(&sun);
    const TextureHandle* handle = LensFlare::Textures()[4].get();
    ASSERT_NE(handle, nullptr);
    // Destroying the first lens flare must not release the shared textures; the second has to find
    // the same handle.
    first.reset();
    LensFlare second(&sun);
    EXPECT_EQ(LensFlare::Textures()[4].get(), handle);
    EXPECT_EQ(second.mask, CollisionListener::MaskOnContact);
    EXPECT_EQ(second.direction.y, 1.0f);

    CollisionSphere marked(1), plain(1);
    marked.userValue = 0x02;
    // The marked shape goes first because a hit stays recorded: after the plain one, an ignored
    // contact could not be told from a counted one.
    EXPECT_FALSE(second.OnContact(second.ray, &marked, nullptr, nullptr, nullptr));
    EXPECT_EQ(second.hit, 0);
    EXPECT_FALSE(second.OnContact(second.ray, &plain, nullptr, nullptr, nullptr));
    EXPECT_EQ(second.hit, 1);
}

} // namespace
} // namespace zk
