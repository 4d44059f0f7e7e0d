// The cloud field: layout, the emitter's 500 puffs, puffs facing the viewer's position,
// straight above it included, and the outlines the puffs are drawn as.
#include "game/world/CloudField.h"
#include "game/world/tests/EffectTestSupport.h"

#include "engine/render/ZktReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace zk {
namespace {

class CloudFieldTest : public ::testing::Test {
protected:
    effecttest::RecordingWorld world;
};

// The field centre is 90000 on x, and the quadrant centres lie 20000 to either side on x and z,
// hence 110000 and 70000. The count is per quadrant, so one gives four clouds in all.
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
        // A cloud may lie up to 20000 from its quadrant's centre on x and z but only 6000 on y,
        // which keeps the layer flat.
        EXPECT_LE(std::abs(cloud.position.x - quadrant.centre.x), 20000.0f);
        EXPECT_LE(std::abs(cloud.position.y - quadrant.centre.y), 6000.0f);
        EXPECT_LE(std::abs(cloud.position.z - quadrant.centre.z), 20000.0f);
        for (const CloudPuff& puff : cloud.puffs) {
            for (float d : {puff.position.x - cloud.position.x, puff.position.y - cloud.position.y,
                            puff.position.z - cloud.position.z}) {
                // The offsets are signed and positive on all three axes, so a cloud's position is
                // a low corner of its puffs and not their middle.
                EXPECT_GE(d, 1500.0f);
                EXPECT_LE(d, 6500.0f);
            }
            ASSERT_NE(puff.particle, nullptr);
            EXPECT_EQ(puff.particle->position.x, puff.position.x);
            // Exact comparison works because alpha is one of two constants, with no arithmetic
            // after it.
            EXPECT_TRUE(puff.particle->alpha == 1.0f || puff.particle->alpha == 0.6f);
        }
        puffs += cloud.puffs.size();
    }
    // Four clouds of at most seven puffs make 28 at most, far below the emitter's 500, so here
    // each puff still has a particle of its own.
    EXPECT_EQ(field.emitter->GetActive().size(), puffs);
    EXPECT_EQ(field.frameTextures.size(), 20u);
}

// Forty clouds in each of four quadrants, with at least four puffs each, make 640 or more puffs
// for 500 particles. Later puffs take over the particles of the earliest, whose pointers then show
// another puff's place.
TEST_F(CloudFieldTest, OnlyTheLastFiveHundredPuffsKeepTheirPlaces)
{
    CloudField field(Vector3(90000, 0, 0), 40);
    EXPECT_EQ(field.emitter->GetActive().size(), 500u);
    // Flattened by quadrant, cloud and puff, which the check below takes as the order in which the
    // puffs got their particles.
    std::vector<const CloudPuff*> order;
    for (const CloudQuadrant& q : field.quadrants)
        for (const Cloud& c : q.clouds)
            for (const CloudPuff& p : c.puffs)
                order.push_back(&p);
    // Also guards the subtraction below, which is unsigned and would wrap round with fewer than
    // 500 puffs.
    ASSERT_GT(order.size(), 640u - 1);
    for (size_t i = order.size() - 500; i < order.size(); ++i)
        EXPECT_EQ(order[i]->particle->position.y, order[i]->position.y) << i;
}

// The cases are a general direction, straight above, straight below and the viewer's own place. In
// the last three the usual way to build a facing frame breaks down, since the direction is
// parallel to the vertical or has no length.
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
            // Asserted before the dot product, so a NaN stops the test here with a plain cause.
            // For the puff at the viewer this is the only check that can fail, because the dot
            // product with a zero vector is zero.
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
    // Kept to show that the cloud batch writes with its own cursor and leaves the shared one
    // alone.
    const uint32_t shared = BillboardBatch::SharedCursor().nextVertex;
    effecttest::OpenPlanes(world.camera);
    // With the near plane moved this far back, no puff is culled, so the quad count can be
    // compared with the number of active particles.
    world.camera.frustum[Camera::Near].d = -1.0e9f;  // everything in view
    field.Update(&world.camera, 0.02f, Vector3(0, 0, -60000), Quaternion());
    const auto& groups = field.emitter->cloudBatch.groups;
    int quads = 0;
    for (const BillboardGroup& g : groups)
        quads += g.quadCount;
    EXPECT_EQ(size_t(quads), field.emitter->GetActive().size());
    EXPECT_EQ(BillboardBatch::SharedCursor().nextVertex, shared);
    EXPECT_EQ(field.emitter->cloudBatch.cursor.nextVertex, uint32_t(4 * quads));
    // Drawn as outlines: the same quads, one draw per run of one device texture. Here no
    // texture has a device part, so every puff is one run and the outlines are whole squares.
    const CloudBatch& batch = field.emitter->cloudBatch;
    int cut = 0;
    for (const BillboardGroup& g : batch.outlineGroups)
        cut += g.quadCount;
    EXPECT_EQ(cut, quads);
    EXPECT_EQ(batch.outlineGroups.size(), 1u);
    // An outline takes MaxCorners vertices whatever its real corner count, so even these
    // four-cornered squares move the cursor by the full amount.
    EXPECT_EQ(batch.outlineCursor.nextVertex, uint32_t(PuffOutline::MaxCorners * quads));
    // Drops the calls made while building, so only the draws of Render are counted.
    world.log->Clear();
    field.Render(&world.camera);
    EXPECT_EQ(world.log->Count("DrawIndexed"), batch.outlineGroups.size());
}

// Twice the signed area of an outline in texture coordinates.
float Area2(const PuffOutline& o)
{
    // Shoelace sum over the edges; the modulo closes the outline from the last corner to the
    // first. The unit square gives 2 or -2 depending on its turn, which is why the caller takes
    // the absolute value and halves it.
    float sum = 0.0f;
    for (int i = 0; i < o.count; ++i) {
        const int j = (i + 1) % o.count;
        sum += o.uv[size_t(2 * i)] * o.uv[size_t(2 * j + 1)] - o.uv[size_t(2 * j)] * o.uv[size_t(2 * i + 1)];
    }
    return sum;
}

// Inside or on the convex outline (either turn).
bool Holds(const PuffOutline& o, float u, float v)
{
    // The cross product tells on which side of an edge the point lies. A point inside a convex
    // outline is on the same side of each edge, so seeing both sides means outside. The small
    // threshold counts points on an edge as neither side.
    bool left = false, right = false;
    for (int i = 0; i < o.count; ++i) {
        const int j = (i + 1) % o.count;
        const float ax = o.uv[size_t(2 * i)], ay = o.uv[size_t(2 * i + 1)];
        const float bx = o.uv[size_t(2 * j)], by = o.uv[size_t(2 * j + 1)];
        const float cross = (bx - ax) * (v - ay) - (by - ay) * (u - ax);
        left = left || cross > 1e-5f;
        right = right || cross < -1e-5f;
    }
    // An outline without corners also answers true, so callers must rule out a count of 0 first.
    return !(left && right);
}

TEST_F(CloudFieldTest, OutlinesHoldEveryTexelWithAlphaAndLittleElse)
{
    using Alpha = std::function<uint8_t(int x, int y)>;
    struct Case {
        std::string name;
        int size;
        int bytesPerPixel;
        Alpha alpha;
        int count;        // corners; -1: any from 3 to 8
        float largestArea;  // of the square
    };
    const auto disc = [](int x, int y) {
        // Measured from texel centres: a disc of radius 10 around (40, 24), about 314 of 4096
        // texels or 0.077 of the square. The limit of 0.15 leaves room for the margin and for
        // straight edges.
        const float dx = float(x) + 0.5f - 40.0f, dy = float(y) + 0.5f - 24.0f;
        return uint8_t(dx * dx + dy * dy < 100.0f ? 200 : 0);
    };
    // An image with no alpha channel or no size gets the whole square, while one whose alpha is
    // zero throughout gets no corners at all. The faint texel has alpha 1 of 255, so any value
    // above zero counts.
    const Case cases[] = {
        {"a disc off the middle", 64, 4, disc, -1, 0.15f},
        {"every texel opaque", 64, 4, [](int, int) { return uint8_t(255); }, 4, 1.0f},
        {"one faint texel in the first corner", 64, 4, [](int x, int y) { return uint8_t(x == 0 && y == 0); }, -1,
         0.01f},
        {"no texel with alpha", 64, 4, [](int, int) { return uint8_t(0); }, 0, 0.0f},
        {"no alpha channel", 64, 3, [](int, int) { return uint8_t(0); }, 4, 1.0f},
        {"no size", 0, 4, [](int, int) { return uint8_t(0); }, 4, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteImage image;
        image.width = image.height = c.size;
        image.sourceFormat = c.bytesPerPixel == 4 ? TextureModeArgb32 : TextureModeRgb24;
        // Colour bytes are all 0x80, so an outline that depended on colour instead of alpha would
        // fail the cases below.
        image.pixels.assign(size_t(c.size) * size_t(c.size) * size_t(c.bytesPerPixel), 0x80);
        if (c.bytesPerPixel == 4)
            for (int y = 0; y < c.size; ++y)
                for (int x = 0; x < c.size; ++x)
                    image.pixels[(size_t(y) * size_t(c.size) + size_t(x)) * 4 + 3] = c.alpha(x, y);
        const PuffOutline o = PuffOutline::OfImage(image);
        if (c.count >= 0)
            EXPECT_EQ(o.count, c.count);
        else
            EXPECT_TRUE(o.count >= 3 && o.count <= PuffOutline::MaxCorners) << o.count;
        EXPECT_LE(std::fabs(Area2(o)) * 0.5f, c.largestArea + 1e-4f);
        for (int i = 0; i < 2 * o.count; ++i)
            EXPECT_TRUE(o.uv[size_t(i)] >= 0.0f && o.uv[size_t(i)] <= 1.0f) << o.uv[size_t(i)];
        // Every texel with alpha lies inside, its corners with a margin for filtering.
        if (c.bytesPerPixel == 4 && c.size > 0 && o.count > 0) {
            // Each corner is moved by m on both axes. The diagonal shift is 0.7 times the square
            // root of 2, about 0.99 of the margin, so it stays just inside the widened outline.
            const float texel = 1.0f / float(c.size), m = 0.7f * PuffOutline::Margin * texel;
            for (int y = 0; y < c.size; ++y)
                for (int x = 0; x < c.size; ++x) {
                    if (c.alpha(x, y) == 0)
                        continue;
                    // The four corners of the texel, each pushed outward. They are clamped to 0 to
                    // 1 because the outline can't leave the texture: the low corner of texel 0
                    // would otherwise lie at -m.
                    for (const auto& [u, v] : {std::pair{float(x) * texel - m, float(y) * texel - m},
                                               std::pair{float(x + 1) * texel + m, float(y) * texel - m},
                                               std::pair{float(x) * texel - m, float(y + 1) * texel + m},
                                               std::pair{float(x + 1) * texel + m, float(y + 1) * texel + m}})
                        EXPECT_TRUE(Holds(o, std::clamp(u, 0.0f, 1.0f), std::clamp(v, 0.0f, 1.0f)))
                            << "texel " << x << "," << y;
                }
        }
    }
}

} // namespace
} // namespace zk
