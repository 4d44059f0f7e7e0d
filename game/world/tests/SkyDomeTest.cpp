// The air zone's sky dome: its meshes and tile extent, the grid cell of the camera, the fifty
// tiles of a frame in order, the empty extent of a missing top mesh, and the level.
#include "game/world/SkyDome.h"
#include "game/world/tests/SkyTestSupport.h"

#include "engine/render/Camera.h"
#include "engine/render/tests/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zk {
namespace {

using skytest::ScopedMeshFactory;

// The two sizes differ, so that a dome which mixed up x and z would fail the position checks.
constexpr float W = 4000.0f;
constexpr float D = 3000.0f;

class SkyDomeTest : public ::testing::Test {
protected:
    // A top mesh whose points span W in x and D in z (and some height, which is not used).
    void WithTopExtent()
    {
        // Call this before making the dome: the factory hands out points only while it answers a
        // request, and only when the name matches exactly, backslash included.
        meshes.factory.pointsFor = "Models\\SkyTop.zkm";
        // x runs from -2000 to 2000 and z from -1500 to 1500, which gives 4000 by 3000; the third
        // point lies inside and changes neither.
        meshes.factory.points = {Vector3(-W / 2, 100, -D / 2), Vector3(W / 2, 300, D / 2), Vector3(0, 0, 0)};
    }
    std::vector<skytest::Draw> Frame(SkyDome& dome, const Vector3& eye)
    {
        camera.position = eye;
        // The factory's list grows with each draw, so it is emptied here to hold this frame alone.
        meshes.factory.draws.clear();
        const int32_t depth = rig.facility->transformStack->depth;
        dome.Render(&camera);
        // Each push in the dome's Render must have its pop, or the depth would drift from frame to
        // frame.
        EXPECT_EQ(rig.facility->transformStack->depth, depth);
        return meshes.factory.draws;
    }

    testing::DataDir data;
    testing::EngineRig rig;
    // Declared after the rig and so destroyed before it: the previous factory is back in place by
    // the time the rig goes.
    ScopedMeshFactory meshes;
    Camera camera;
};

TEST_F(SkyDomeTest, TheMeshesComeFromTheFactorysCacheAndTheTopMeshSetsTheExtent)
{
    WithTopExtent();
    SkyDome dome;
    std::vector<std::string> names;
    for (const skytest::MeshRequest& r : meshes.factory.requests) {
        names.push_back(r.name);
        EXPECT_TRUE(r.useCache) << r.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Models\\SkyTop.zkm", "Models\\SkyDown0.zkm", "Models\\SkyDown1.zkm",
                                               "Models\\SkyDown2.zkm", "Models\\SkyDown3.zkm"}));
    EXPECT_EQ(SkyDome::tileExtent.x, W);
    EXPECT_EQ(SkyDome::tileExtent.y, 0.0f);
    EXPECT_EQ(SkyDome::tileExtent.z, D);
    EXPECT_EQ(dome.level, 0);
}

TEST(SkyDomeCell, RoundsToTheNearestMultipleWithHalvesAwayFromZero)
{
    struct Case {
        float x;
        int32_t cell;
    };
    // The halves tell the rounding rules apart: 2.5 gives 3 where rounding to even gives 2, and
    // -0.5 gives -1 where floor(x + 0.5) gives 0.
    for (const Case c : {Case{0.0f, 0}, Case{0.49f * W, 0}, Case{-0.49f * W, 0}, Case{0.5f * W, 1}, Case{-0.5f * W, -1},
                         Case{1.49f * W, 1}, Case{2.5f * W, 3}, Case{-2.5f * W, -3}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(SkyDome::CellIndex(c.x, W), c.cell);
    }
}

TEST_F(SkyDomeTest, AFrameDrawsTwentyFiveLowerTilesThenTwentyFiveTopTilesAroundTheCameraCell)
{
    WithTopExtent();
    SkyDome dome;
    dome.SetLevel(2);
    // Cell (1, -1); the camera height plays no part.
    const auto draws = Frame(dome, Vector3(0.5f * W, 9000, -0.6f * D));
    ASSERT_EQ(draws.size(), 50u);
    size_t k = 0;
    // k runs on through both layers: 0 to 24 are the lower tiles, 25 to 49 the top ones, with z
    // changing fastest. Tile 0 is at x = 4000 * (1 - 2) = -4000 and z = 3000 * (-1 - 2) = -9000.
    for (const char* mesh : {"Models\\SkyDown2.zkm", "Models\\SkyTop.zkm"}) {
        for (int i = -2; i <= 2; ++i) {
            for (int j = -2; j <= 2; ++j, ++k) {
                SCOPED_TRACE(k);
                EXPECT_EQ(draws[k].mesh, mesh);
                EXPECT_FLOAT_EQ(draws[k].at.x, W * float(1 + i));
                EXPECT_FLOAT_EQ(draws[k].at.y, 0.0f);
                EXPECT_FLOAT_EQ(draws[k].at.z, D * float(-1 + j));
            }
        }
    }
}

TEST_F(SkyDomeTest, TilesAreWorldPositionsWhateverTheStackHeld)
{
    WithTopExtent();
    SkyDome dome;
    Matrix shifted;
    shifted.SetTranslation(77, 88, 99);
    rig.facility->transformStack->Load(shifted);
    const auto draws = Frame(dome, Vector3(0, 0, 0));
    ASSERT_EQ(draws.size(), 50u);
    // Draw 12 is the middle tile of the lower layer (i = 0, j = 0: 2 * 5 + 2); had the dome built
    // on the matrix already loaded, it would be at (77, 88, 99).
    EXPECT_FLOAT_EQ(draws[12].at.x, 0.0f);
    EXPECT_FLOAT_EQ(draws[12].at.y, 0.0f);
    EXPECT_FLOAT_EQ(draws[12].at.z, 0.0f);
    EXPECT_FLOAT_EQ(rig.facility->transformStack->current.m[3][0], 77.0f) << "the stack is restored";
}

TEST_F(SkyDomeTest, AnEmptyTopMeshDrawsEachLayerOnceAtTheOrigin)
{
    SkyDome dome;  // the top mesh has no points: extent 0
    // The extent belongs to the class, not to one dome, so the constructor must overwrite what an
    // earlier dome left.
    EXPECT_EQ(SkyDome::tileExtent.x, 0.0f);
    EXPECT_EQ(SkyDome::tileExtent.z, 0.0f);
    // The eye is off the origin, so that tiles following the camera would show.
    const auto draws = Frame(dome, Vector3(1234, 500, -987));
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].mesh, "Models\\SkyDown0.zkm");
    EXPECT_EQ(draws[1].mesh, "Models\\SkyTop.zkm");
    for (const auto& d : draws) {
        EXPECT_EQ(d.at.x, 0.0f);
        EXPECT_EQ(d.at.y, 0.0f);
        EXPECT_EQ(d.at.z, 0.0f);
    }
}

TEST_F(SkyDomeTest, TheLevelStaysUnlessSetWithinZeroToThree)
{
    WithTopExtent();
    SkyDome dome;
    // Starting from 3 shows that -1 is ignored: clamping it would give 0.
    dome.SetLevel(3);
    for (int32_t refused : {-1, 4, 19}) {
        dome.SetLevel(refused);
        EXPECT_EQ(dome.level, 3) << refused;
    }
    // A mission that sets no level draws the one set before.
    EXPECT_EQ(Frame(dome, Vector3(0, 0, 0))[0].mesh, "Models\\SkyDown3.zkm");
    dome.SetLevel(0);
    EXPECT_EQ(Frame(dome, Vector3(0, 0, 0))[0].mesh, "Models\\SkyDown0.zkm");
}

}  // namespace
}  // namespace zk
