/*
 * Checks how two surfaces combine into ODE contact parameters, and how a bounding box is built
 * from a run of vertices and tested against a sphere. Combining multiplies the matching values of
 * both sides, and a mode bit is set only where the product is positive. The box tests cover
 * ordinary ranges, ranges that are empty or lie outside the array, and spheres near a face and a
 * corner.
 */
#include "engine/physics/BoundingBox.h"
#include "engine/physics/SurfaceParams.h"

#include <gtest/gtest.h>

#include <vector>

namespace zk {
namespace {

// One row: two surfaces with the mode bits and friction expected from combining them.
struct SurfaceCase {
    const char* name;
    SurfaceParams a;
    SurfaceParams b;
    int mode;
    float mu;
};

// Friction stays at its default of 0, which is why the bounce row expects a mu of 0.
SurfaceParams Bouncy(float bounce, float velocity)
{
    SurfaceParams s;
    s.bounce = bounce;
    s.bounceVelocity = velocity;
    return s;
}

// A value of zero on either side turns its mode off: slip 0.25 · 0 = 0 sets no bit, nor does the
// negative -0.5 · 0.5 = -0.25. Friction is multiplied too, 100 · 50 = 5000, but needs no bit.
TEST(SurfaceParams, CombineSetsOnlyModesWithPositiveProducts)
{
    const SurfaceCase cases[] = {
        {"defaults", SurfaceParams(), SurfaceParams(), 0, 0.0f},
        {"mu only", SurfaceParams(100, 0, 0, 0), SurfaceParams(50, 0, 0, 0), 0, 5000.0f},
        {"slip both sides", SurfaceParams(1, 0, 0, 0.25f), SurfaceParams(1, 0, 0, 0.25f),
         dContactSlip1 | dContactSlip2, 1.0f},
        {"slip one side", SurfaceParams(1, 0, 0, 0.25f), SurfaceParams(1, 0, 0, 0), 0, 1.0f},
        {"soft erp and cfm", SurfaceParams(1, 0.5f, 0.1f, 0), SurfaceParams(1, 0.5f, 0.1f, 0),
         dContactSoftERP | dContactSoftCFM, 1.0f},
        {"negative product", SurfaceParams(1, -0.5f, 0, 0), SurfaceParams(1, 0.5f, 0, 0), 0, 1.0f},
        {"bounce", Bouncy(0.5f, 2.0f), Bouncy(0.5f, 3.0f), dContactBounce, 0.0f},
    };
    for (const SurfaceCase& c : cases) {
        // Names the row in a failure message, as all rows share the same checks.
        SCOPED_TRACE(c.name);
        const dSurfaceParameters s = CombineSurfaces(c.a, c.b);
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_FLOAT_EQ(static_cast<float>(s.mu), c.mu);
    }
}

TEST(SurfaceParams, CombinedValuesAreProductsAndSlipIsTenTimesIt)
{
    const dSurfaceParameters slip = CombineSurfaces(SurfaceParams(100, 0, 0, 0.25f), SurfaceParams(1, 0, 0, 0.25f));
    // 10 · 0.25 · 0.25 = 0.625, the same in both directions.
    EXPECT_FLOAT_EQ(static_cast<float>(slip.slip1), 0.625f);
    EXPECT_FLOAT_EQ(static_cast<float>(slip.slip2), 0.625f);

    const dSurfaceParameters bounce = CombineSurfaces(Bouncy(0.5f, 2.0f), Bouncy(0.5f, 3.0f));
    EXPECT_FLOAT_EQ(static_cast<float>(bounce.bounce), 0.25f);
    // The velocity threshold is a product as well: 2 · 3 = 6.
    EXPECT_FLOAT_EQ(static_cast<float>(bounce.bounce_vel), 6.0f);

    const dSurfaceParameters soft = CombineSurfaces(SurfaceParams(1, 0.5f, 0.1f, 0), SurfaceParams(1, 0.5f, 0.2f, 0));
    EXPECT_FLOAT_EQ(static_cast<float>(soft.soft_erp), 0.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(soft.soft_cfm), 0.02f);
}

TEST(SurfaceParams, DefaultRecordIsAllZero)
{
    const SurfaceParams& d = DefaultSurface();
    EXPECT_EQ(d.mu, 0.0f);
    EXPECT_EQ(d.bounce, 0.0f);
    EXPECT_EQ(d.bounceVelocity, 0.0f);
    EXPECT_EQ(d.softErp, 0.0f);
    EXPECT_EQ(d.softCfm, 0.0f);
    EXPECT_EQ(d.slip, 0.0f);
}

TEST(BoundingBox, SpansTheVerticesOfTheRange)
{
    const std::vector<Vector3> v = {{9, 9, 9}, {-1, 2, 3}, {3, -2, 5}, {1, 0, -1}, {50, 50, 50}};
    // The range is first index and count, so it takes vertices 1 to 3; the outliers at both ends
    // would widen the box if read. In x they span -1 to 3, giving centre 1 and half extent 2.
    const BoundingBox box(v, Range{1, 3});
    EXPECT_FLOAT_EQ(box.centre.x, 1.0f);
    EXPECT_FLOAT_EQ(box.centre.y, 0.0f);
    EXPECT_FLOAT_EQ(box.centre.z, 2.0f);
    EXPECT_FLOAT_EQ(box.halfExtents.x, 2.0f);
    EXPECT_FLOAT_EQ(box.halfExtents.y, 2.0f);
    EXPECT_FLOAT_EQ(box.halfExtents.z, 3.0f);
}

// A count of 0 still takes the first vertex, while a first index outside the array gives a point
// box at the origin.
TEST(BoundingBox, DegenerateRanges)
{
    const std::vector<Vector3> v = {{1, 2, 3}, {4, 5, 6}};
    struct Case {
        const char* name;
        std::vector<Vector3> vertices;
        Range range;
        Vector3 centre;
    };
    const Case cases[] = {
        {"count 1", v, {1, 1}, {4, 5, 6}},
        {"count 0 is the first vertex", v, {1, 0}, {4, 5, 6}},
        {"no vertices at all", {}, {0, 0}, {0, 0, 0}},
        {"first past the end", v, {2, 1}, {0, 0, 0}},
        {"negative first", v, {-1, 2}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoundingBox box(c.vertices, c.range);
        EXPECT_FLOAT_EQ(box.centre.x, c.centre.x);
        EXPECT_FLOAT_EQ(box.centre.y, c.centre.y);
        EXPECT_FLOAT_EQ(box.centre.z, c.centre.z);
        EXPECT_EQ(box.halfExtents.x, 0.0f);
        EXPECT_EQ(box.halfExtents.y, 0.0f);
        EXPECT_EQ(box.halfExtents.z, 0.0f);
    }
    // A count reaching past the array stops at its end.
    const BoundingBox cut(v, Range{0, 100});
    // Both vertices are used: x runs from 1 to 4, so half of it is 1.5.
    EXPECT_FLOAT_EQ(cut.halfExtents.x, 1.5f);
}

TEST(BoundingBox, TouchesSphere)
{
    const BoundingBox box(Vector3(0, 0, 0), Vector3(1, 1, 1));
    EXPECT_TRUE(box.TouchesSphere(Vector3(3, 0, 0), 2.0f));   // just touching a face
    EXPECT_FALSE(box.TouchesSphere(Vector3(3, 0, 0), 1.99f));
    EXPECT_TRUE(box.TouchesSphere(Vector3(0.5f, 0, 0), 0.0f)); // inside
    // The nearest box point is the corner (1, 1, 0). Merely widening the box by the radius would
    // report a touch here, since 2 is less than 1 + 1.4.
    EXPECT_FALSE(box.TouchesSphere(Vector3(2, 2, 0), 1.4f));  // corner distance is sqrt(2)
    EXPECT_TRUE(box.TouchesSphere(Vector3(2, 2, 0), 1.42f));
}

} // namespace
} // namespace zk
