/*
 * Tests the camera and the transform stack with plain matrix and vector values and no device. The
 * camera tests set fields directly, call Update where the view or frustum is needed, and compare
 * the results with positions worked out by hand. The stack tests check the order of
 * multiplication, the dirty mark and the limits on depth. Angles are in radians, so the tests
 * write degrees through Deg.
 */
#include "engine/core/MathUtil.h"
#include "engine/render/Camera.h"
#include "engine/render/TransformStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zk {
namespace {

float Deg(float d) { return d * Pi / 180.0f; }

// Compares the bits, not the values: 0 and -0 count as different. Both matrices must therefore
// come from the same operations in the same order.
bool Same(const Matrix& a, const Matrix& b) { return std::memcmp(a.m, b.m, sizeof(a.m)) == 0; }

Matrix Translation(float x, float y, float z)
{
    Matrix m;
    m.SetTranslation(x, y, z);
    return m;
}

Matrix Scaling(float x, float y, float z)
{
    Matrix m;
    m.SetScale(x, y, z);
    return m;
}

// Signed distance from the plane when the normal has length 1, positive on the side the normal
// points to. The frustum normals point inwards, so a negative result means outside.
float Side(const Plane& p, const Vector3& v) { return p.normal.Dot(v) - p.d; }

TEST(Camera, StartsWithTheDefaults)
{
    Camera c;
    EXPECT_FLOAT_EQ(c.fieldOfView, Deg(75.0f));
    EXPECT_EQ(c.nearDistance, 1.0f);
    EXPECT_EQ(c.farDistance, 32768.0f);
    EXPECT_EQ(c.fogEnd, 32768.0f);
    EXPECT_EQ(c.fogStart, 0.0f);
    EXPECT_EQ(c.flags, Camera::FlagProjectionOutOfDate);
    EXPECT_EQ(c.background.a, 255);
    EXPECT_EQ(c.background.b, 255);
    EXPECT_FLOAT_EQ(c.distanceSteps[1], 10922.667f);
    EXPECT_EQ(c.position.changed, 1);
    for (const Plane* p : c.clipPlanes)
        EXPECT_EQ(p, nullptr);
}

TEST(Camera, FieldOfViewStaysWithinOneAndOneHundredFiftyDegrees)
{
    struct Case {
        float set;
        // The inputs are radians: 3.0 is about 172 degrees and is cut to 150, while 1.0 is about
        // 57 degrees and is kept. Zero and negative angles become 1 degree.
        float stored;
    } cases[] = {{0.0f, Deg(1.0f)}, {-2.0f, Deg(1.0f)}, {3.0f, Deg(150.0f)}, {1.0f, 1.0f}};
    for (const Case& k : cases) {
        Camera c;
        c.flags = 0;
        c.SetFov(k.set);
        EXPECT_EQ(c.fieldOfView, k.stored) << k.set;
        EXPECT_TRUE(c.flags & Camera::FlagProjectionOutOfDate);
    }
    Camera c;
    c.SetFov(Deg(149.0f));
    // AddFov is held to the same limits: 149 + 5 stops at 150, and 2 - 5 stops at 1.
    c.AddFov(Deg(5.0f));
    EXPECT_EQ(c.fieldOfView, Deg(150.0f));
    c.SetFov(Deg(2.0f));
    c.AddFov(Deg(-5.0f));
    EXPECT_EQ(c.fieldOfView, Deg(1.0f));
}

TEST(Camera, FarDistanceSetsTheDistanceSteps)
{
    Camera c;
    c.flags = 0;
    c.SetFarDistance(8000.0f);
    // The steps are fixed fractions of the far distance: 3/8, 1/3, 1/4, 1/6 and 1/8. For 8000 that
    // gives 3000 down to 1000.
    const float want[] = {3000.0f, 2666.6667f, 2000.0f, 1333.3334f, 1000.0f};
    for (int i = 0; i < Camera::DistanceStepCount; ++i)
        EXPECT_FLOAT_EQ(c.distanceSteps[i], want[i]) << i;
    EXPECT_TRUE(c.flags & Camera::FlagProjectionOutOfDate);
}

// There are six slots, filled in order, and a seventh plane is dropped without disturbing the
// others. Removing a plane that was not added changes nothing. A plane added twice takes two
// slots; one removal empties the first and does not move the second down, so users of the array
// must expect null entries between planes.
TEST(Camera, ClipPlaneSlots)
{
    Camera c;
    Plane planes[7];
    for (int i = 0; i < 7; ++i)
        c.AddClipPlane(&planes[i]);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c.clipPlanes[i], &planes[i]);
    Plane stranger;
    c.RemoveClipPlane(&stranger);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c.clipPlanes[i], &planes[i]);

    Camera d;
    d.AddClipPlane(&planes[0]);
    d.AddClipPlane(&planes[0]);
    d.RemoveClipPlane(&planes[0]);
    EXPECT_EQ(d.clipPlanes[0], nullptr);
    EXPECT_EQ(d.clipPlanes[1], &planes[0]);
}

TEST(Camera, PlaneFromPointAndNormal)
{
    const Plane p = Plane::FromPointNormal(Vector3(1, 5, 2), Vector3(0, 1, 0));
    EXPECT_EQ(p.d, 5.0f);
    EXPECT_EQ(Side(p, Vector3(9, 5, -3)), 0.0f);
}

TEST(Camera, ViewLooksDownTheOrientationsNegativeZ)
{
    Camera c;
    c.position = Vector3(0, 0, 10);
    c.position.changed = 1;
    c.Update(0.0f);
    Vector3 eye;
    c.view.TransformCoord(eye, Vector3(0, 0, 0));
    EXPECT_NEAR(eye.z, 10.0f, 1e-5f);  // the origin lies ahead
    Vector3 right;
    c.view.TransformCoord(right, Vector3(-1, 0, 10));
    EXPECT_NEAR(right.x, 1.0f, 1e-5f);  // looking down -z, world -x is on the right

    // The scale applies first.
    c.scale = Vector3(1, -1, 1);
    // The flag is raised by hand so that the second Update rebuilds the view with the new scale.
    c.orientation.changed = 1;
    c.Update(0.0f);
    Vector3 up;
    c.view.TransformCoord(up, Vector3(0, 2, 0));
    EXPECT_NEAR(up.y, -2.0f, 1e-5f);
}

TEST(Camera, FrustumHoldsWhatTheCameraSees)
{
    Camera c;
    c.position = Vector3(0, 0, 10);
    // With 90 degrees and an aspect of 1, the view reaches as far to each side as the distance
    // ahead. From z = 10 the origin is 10 away, so points 20 off the axis lie outside one side
    // only. The projection is set before Update because the planes are taken from it as well as
    // from the view.
    MatrixPerspectiveFovLH(c.projection, Deg(90.0f), 1.0f, 1.0f, 100.0f);
    c.Update(0.0f);
    struct Case {
        Vector3 point;
        int outside;  // the side it lies outside of, or -1
    } cases[] = {
        {{0, 0, 0}, -1},         {{0, 0, 9.5f}, Camera::Near}, {{0, 0, -95}, Camera::Far},
        {{-20, 0, 0}, Camera::Right}, {{20, 0, 0}, Camera::Left}, {{0, 20, 0}, Camera::Top},
        {{0, -20, 0}, Camera::Bottom},
    };
    for (const Case& k : cases) {
        for (int side = 0; side < Camera::SideCount; ++side) {
            const float s = Side(c.frustum[side], k.point);
            if (side == k.outside)
                EXPECT_LT(s, 0.0f) << side;
            else
                EXPECT_GE(s, 0.0f) << side << " for (" << k.point.x << ", " << k.point.y << ", " << k.point.z << ")";
        }
    }
    // Normalised: the distance to the near plane is in world units.
    EXPECT_NEAR(Side(c.frustum[Camera::Near], Vector3(0, 0, 0)), 9.0f, 1e-3f);
}

TEST(Camera, ABoxIsOutsideTheViewOnlyWhenWhollyBeyondOneSide)
{
    Camera c;
    c.position = Vector3(0, 0, 10);
    MatrixPerspectiveFovLH(c.projection, Deg(90.0f), 1.0f, 1.0f, 100.0f);
    c.Update(0.0f);
    // The camera looks down -z from z = 10: at z = 0 it sees -10 <= x, y <= 10.
    struct Case {
        const char* what;
        Vector3 low, high, at;
        bool outside;
    } cases[] = {
        {"ahead", {-1, -1, -1}, {1, 1, 1}, {0, 0, 0}, false},
        {"behind the eye", {-1, -1, 11}, {1, 1, 20}, {0, 0, 0}, true},
        {"placed behind by the world matrix", {-1, -1, -1}, {1, 1, 1}, {0, 0, 20}, true},
        {"across the near plane", {-1, -1, 5}, {1, 1, 15}, {0, 0, 0}, false},
        {"beyond the far plane", {-5, -5, -200}, {5, 5, -100}, {0, 0, 0}, true},
        {"across the far plane", {-5, -5, -200}, {5, 5, -80}, {0, 0, 0}, false},
        {"right of the view", {-40, -1, -1}, {-12, 1, 1}, {0, 0, 0}, true},
        {"left of the view", {12, -1, -1}, {40, 1, 1}, {0, 0, 0}, true},
        {"above the view", {-1, 12, -1}, {1, 40, 1}, {0, 0, 0}, true},
        {"below the view", {-1, -40, -1}, {1, -12, 1}, {0, 0, 0}, true},
        {"touching the left edge", {10, -1, 0}, {12, 1, 0}, {0, 0, 0}, false},
        {"round the whole view", {-1000, -1000, -1000}, {1000, 1000, 1000}, {0, 0, 0}, false},
        {"a flat tile below, reaching ahead", {-50, -5, -50}, {50, -5, 50}, {0, 0, 0}, false},
    };
    // A box counts as outside only if all of it is beyond the same side. The box round the whole
    // view has its corners outside, yet no single side excludes them all, so it must be kept. A
    // box that just touches an edge is kept too: at z = 0 the left edge is at x = 10, where that
    // box begins.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(c.BoxOutsideView(Translation(k.at.x, k.at.y, k.at.z), k.low, k.high), k.outside);
    }
}

// Assigning a position does not raise its changed flag, so whoever moves a camera must set the
// flag or Update keeps the old view.
TEST(Camera, UpdateWithoutChangesKeepsViewAndPlanes)
{
    Camera c;
    c.Update(0.0f);
    const Matrix view = c.view;
    c.position = Vector3(5, 5, 5);  // moved without raising the flag
    c.Update(0.0f);
    EXPECT_TRUE(Same(c.view, view));
}

// ---------------------------------------------------------------- transform stack

TEST(TransformStack, PopRestoresTheSavedMatrixAndMarksItDirty)
{
    TransformStack s;
    EXPECT_TRUE(s.dirty);
    s.Load(Translation(1, 2, 3));
    s.dirty = false;
    s.Push();
    EXPECT_FALSE(s.dirty);  // push leaves it
    s.Multiply(Scaling(2, 2, 2));
    // The mark is cleared by hand after each step that may set it, so the next check shows what
    // Pop alone does.
    s.dirty = false;
    s.Pop();
    EXPECT_TRUE(s.dirty);
    EXPECT_TRUE(Same(s.current, Translation(1, 2, 3)));
    EXPECT_EQ(s.depth, 0);
}

// Multiply puts the new matrix on the right and PreMultiply puts it on the left. Translations sit
// in row 3, so moving by 1 and then scaling x by 2 ends at x = 2, while the scale applied first
// leaves the move at 1.
TEST(TransformStack, MultiplyAppliesAfterAndPreMultiplyBefore)
{
    const Matrix a = Translation(1, 0, 0);
    const Matrix b = Scaling(2, 3, 4);
    Matrix ab, ba;
    a.Multiply(ab, b);
    b.Multiply(ba, a);
    TransformStack s;
    s.Multiply(a);
    s.Multiply(b);
    EXPECT_TRUE(Same(s.current, ab));
    s.LoadIdentity();
    s.PreMultiply(a);
    s.PreMultiply(b);
    EXPECT_TRUE(Same(s.current, ba));
}

TEST(TransformStack, SixtyFourLevelsAndNoFurther)
{
    TransformStack s;
    // Level i saves a translation of i, so the value restored tells which level a Pop took.
    for (int i = 0; i < TransformStack::Capacity; ++i) {
        s.Load(Translation(float(i), 0, 0));
        s.Push();
    }
    EXPECT_EQ(s.depth, 64);
    s.Push();  // beyond the limit: refused
    EXPECT_EQ(s.depth, 64);
    s.Pop();
    EXPECT_EQ(s.current.m[3][0], 63.0f);
    // One Pop is already done, so 63 of these 70 restore a level and the last 7 find the stack
    // empty. Those must leave the current matrix at level 0's translation and the depth at 0.
    for (int i = 0; i < 70; ++i)
        s.Pop();  // popping an empty stack is refused too
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(s.current.m[3][0], 0.0f);
}

} // namespace
} // namespace zk
