// The cloud field: layout, the emitter's 500 puffs, and puffs facing the viewer's position,
// straight above it included.
#include "game/world/CloudField.h"
#include "game/world/tests/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zk {
namespace {

class CloudFieldTest : public ::testing::Test {
protected:
    effecttest::RecordingWorld world;
};

TEST_F(CloudFieldTest, CountOneGivesFourCloudsOfFourToSevenPuffsAroundTheQuadrantCentres)
{
    CloudField field(Vector3(90000, 0, 0), 1);
    ASSERT_EQ(field.quadrants.size(), 4u);
    const Vector3 centres[4] = {Vector3(110000, 0, 20000), Vector3(110000, 0, -20000), Vector3(70000, 0, 20000),
                                Vector3(70000, 0, -20000)};
    size_t puffs = 0;
    for (size_t q = 0; q < 4; ++q) {
        const CloudQuadrant& quadrant = field.quadrants[q];
        EXPECT_EQ(quadrant.centre.x, centres[q].x);
        EXPECT_EQ(quadrant.centre.z, centres[q].z);
        ASSERT_EQ(quadrant.clouds.size(), 1u);
        const Cloud& cloud = quadrant.clouds[0];
        EXPECT_GE(cloud.puffs.size(), 4u);
        EXPECT_LE(cloud.puffs.size(), 7u);
        EXPECT_LE(std::abs(cloud.position.x - quadrant.centre.x), 20000.0f);
        EXPECT_LE(std::abs(cloud.position.y - quadrant.centre.y), 6000.0f);
        EXPECT_LE(std::abs(cloud.position.z - quadrant.centre.z), 20000.0f);
        for (const CloudPuff& puff : cloud.puffs) {
            for (float d : {puff.position.x - cloud.position.x, puff.position.y - cloud.position.y,
                            puff.position.z - cloud.position.z}) {
                EXPECT_GE(d, 1500.0f);
                EXPECT_LE(d, 6500.0f);
            }
            ASSERT_NE(puff.particle, nullptr);
            EXPECT_EQ(puff.particle->position.x, puff.position.x);
            EXPECT_TRUE(puff.particle->alpha == 1.0f || puff.particle->alpha == 0.6f);
        }
        puffs += cloud.puffs.size();
    }
    EXPECT_EQ(field.emitter->GetActive().size(), puffs);
    EXPECT_EQ(field.frameTextures.size(), 20u);
}

TEST_F(CloudFieldTest, OnlyTheLastFiveHundredPuffsKeepTheirPlaces)
{
    CloudField field(Vector3(90000, 0, 0), 40);
    EXPECT_EQ(field.emitter->GetActive().size(), 500u);
    std::vector<const CloudPuff*> order;
    for (const CloudQuadrant& q : field.quadrants)
        for (const Cloud& c : q.clouds)
            for (const CloudPuff& p : c.puffs)
                order.push_back(&p);
    ASSERT_GT(order.size(), 640u - 1);
    for (size_t i = order.size() - 500; i < order.size(); ++i)
        EXPECT_EQ(order[i]->particle->position.y, order[i]->position.y) << i;
}

TEST_F(CloudFieldTest, PuffsFaceTheViewerWithoutNaNStraightAboveOrAtIt)
{
    const Matrix start;
    struct Case {
        Vector3 puff;
    };
    const Vector3 viewer(0, 0, 0);
    for (const Case& c : {Case{Vector3(3000, 500, -2000)}, Case{Vector3(0, 5000, 0)}, Case{Vector3(0, -5000, 0)},
                          Case{Vector3(0, 0, 0)}}) {
        Matrix b;
        CloudBatch::Facing(viewer, c.puff, start, b);
        Particle p;
        p.Reset();
        p.position = c.puff;
        BillboardQuad q{0, 0, 1, 1, -1000, -2000, 2000, 4000};
        BillboardVertex v[4];
        BillboardBatch::Corners(p, q, b, v);
        const Vector3 d = viewer - c.puff;
        for (const BillboardVertex& corner : v) {
            ASSERT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y) && std::isfinite(corner.z));
            const Vector3 offset = Vector3(corner.x, corner.y, corner.z) - c.puff;
            // The quad lies square to the line to the viewer.
            EXPECT_NEAR(offset.Dot(d), 0.0f, 1.0f) << c.puff.x << " " << c.puff.y;
        }
    }
}

TEST_F(CloudFieldTest, UpdateBuildsIntoTheBatchsOwnBufferAndRenderDrawsIt)
{
    CloudField field(Vector3(0, 0, 0), 1);
    const uint32_t shared = BillboardBatch::SharedCursor().nextVertex;
    effecttest::OpenPlanes(world.camera);
    world.camera.frustum[Camera::Near].d = -1.0e9f;  // everything in view
    field.Update(&world.camera, 0.02f, Vector3(0, 0, -60000), Quaternion());
    const auto& groups = field.emitter->cloudBatch.groups;
    int quads = 0;
    for (const BillboardGroup& g : groups)
        quads += g.quadCount;
    EXPECT_EQ(size_t(quads), field.emitter->GetActive().size());
    EXPECT_EQ(BillboardBatch::SharedCursor().nextVertex, shared);
    EXPECT_EQ(field.emitter->cloudBatch.cursor.nextVertex, uint32_t(4 * quads));
    world.log->Clear();
    field.Render(&world.camera);
    EXPECT_EQ(world.log->Count("DrawIndexed"), groups.size());
}

} // namespace
} // namespace zk
