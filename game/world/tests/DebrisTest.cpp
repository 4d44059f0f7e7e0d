// Debris: mesh lists found case-blind through the path resolver, the burst limit, the flight
// at three times the frame time and the per-update spin.
#include "game/world/Debris.h"
#include "game/world/tests/EffectTestSupport.h"

#include "engine/render/FileMeshFactory.h"
#include "engine/render/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zk {
namespace {

class DebrisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two plane meshes and one wood mesh are written and none for buildings; the list sizes
        // checked below follow from this.
        effecttest::WriteChunks("Plane", 2, 4, 200, 200, 200);
        effecttest::WriteChunks("Wood", 1, 4, 120, 80, 40);
        // The factory instance is global and `meshes` dies with the fixture, so the old pointer is
        // kept and put back in TearDown.
        previous_ = MeshFactory::instance;
        MeshFactory::instance = &meshes;
        meshes.directories.emplace_back(".");
    }
    void TearDown() override { MeshFactory::instance = previous_; }

    effecttest::RecordingWorld world;
    FileMeshFactory meshes;

private:
    MeshFactory* previous_ = nullptr;
};

TEST_F(DebrisTest, ListsComeFromThePatternWhateverTheCaseAndAKindWithoutMeshesSpawnsNothing)
{
    Debris debris(30);
    EXPECT_EQ(debris.planeMeshes.size(), 2u);  // "models\plane_mesh*.zkm" finds "Models/Plane_mesh1.ZKM"
    EXPECT_EQ(debris.woodMeshes.size(), 1u);
    EXPECT_TRUE(debris.buildingMeshes.empty());
    for (Mesh* m : debris.planeMeshes)
        EXPECT_FALSE(m->frames.empty());
    const Vector3 at(0, 0, 0);
    // Kinds 0 and 2 do spawn in the tests below; -1 and 4 check values on both sides of the range.
    for (int kind : {1, 3, -1, 4})
        debris.Spawn(kind, &at, 3, 5.0f);
    EXPECT_TRUE(debris.bursts.empty());
}

TEST_F(DebrisTest, ThirtyBurstsFillItAndCountZeroStillCounts)
{
    Debris debris(30);
    const Vector3 at(0, 0, 0);
    // A burst without pieces still takes one of the 30 places, so 29 more fill the list and the
    // next Spawn is dropped.
    debris.Spawn(0, &at, 0, 1.0f);
    for (int i = 0; i < 29; ++i)
        debris.Spawn(2, &at, 2, 5.0f);
    ASSERT_EQ(debris.bursts.size(), 30u);
    debris.Spawn(0, &at, 2, 5.0f);
    EXPECT_EQ(debris.bursts.size(), 30u);
    // Longer than the empty burst's life of 1 but shorter than the others' 5, so exactly one place
    // comes free.
    debris.Update(nullptr, 1.5f);  // the empty burst ends
    debris.Spawn(0, &at, 2, 5.0f);
    EXPECT_EQ(debris.bursts.size(), 30u);
    EXPECT_EQ(debris.bursts.back().kind, 0);
    // Two bursts ending in the same update both go.
    debris.bursts[0].life = 0.1f;
    // Neighbours are chosen because a removal that skips the following element would leave the
    // second one: 30 less 2 is 28.
    debris.bursts[1].life = 0.1f;
    debris.Update(nullptr, 0.2f);
    EXPECT_EQ(debris.bursts.size(), 28u);
}

TEST_F(DebrisTest, PiecesRiseWhileTheirUpwardSpeedLastsAndSpinByTheSpawnFrameTime)
{
    world.engine->frameTime = 0.02f;
    Debris debris(30);
    const Vector3 at(0, 100, 0);
    debris.Spawn(0, &at, 4, 60.0f);
    ASSERT_EQ(debris.bursts.size(), 1u);
    for (const DebrisPiece& p : debris.bursts[0].pieces) {
        EXPECT_GE(std::abs(p.velocity.y), 60.0f);
        EXPECT_LT(std::abs(p.velocity.y), 120.0f);
        EXPECT_LT(std::abs(p.velocity.x), 150.0f);
        EXPECT_LT(p.mesh, 2);
    }
    // The reference stays good because nothing more is spawned, and the burst's life of 60 far
    // outlasts the 3 seconds flown.
    DebrisPiece& piece = debris.bursts[0].pieces[0];
    piece.velocity = Vector3(0, 100, 0);
    piece.spinY = 3 * 0.02f;
    piece.spinZ = piece.spinX = 0.0f;
    piece.orientation = Quaternion();
    world.engine->frameTime = 0.5f;  // later frame times leave the spin alone
    const float dt = 0.01f;
    int rising = 0;
    for (int i = 0; i < 300; ++i) {
        const float before = piece.position.y;
        debris.Update(nullptr, dt);
        // The velocity is read after Update, so the step must use the already changed speed, times
        // three times the frame time.
        EXPECT_NEAR(piece.position.y - before, 3 * dt * piece.velocity.y, 1e-3f);
        if (piece.position.y > before)
            ++rising;
    }
    // About 143 rising updates of 0.01 seconds: the upward speed of 100 is used up at roughly 70
    // per second.
    EXPECT_NEAR(rising * dt, 1.43f, 0.02f);
    // 300 turns of 0.06 rad about y.
    Quaternion want;
    // Turned step by step like the piece, so rounding builds up alike. A turn about y leaves x and
    // z at zero, so y and w are enough to compare.
    for (int i = 0; i < 300; ++i)
        want.RotateY(0.06f);
    EXPECT_NEAR(piece.orientation.y, want.y, 1e-3f);
    EXPECT_NEAR(piece.orientation.w, want.w, 1e-3f);
}

} // namespace
} // namespace zk
