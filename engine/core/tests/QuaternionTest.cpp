#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/MathUtil.h"
#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"

namespace zk {
namespace {

constexpr float kHalfRoot2 = 0.70710678f;

void ExpectQuatNear(const Quaternion& e, const Quaternion& a, float tolerance = 1e-6f)
{
    EXPECT_NEAR(e.x, a.x, tolerance);
    EXPECT_NEAR(e.y, a.y, tolerance);
    EXPECT_NEAR(e.z, a.z, tolerance);
    EXPECT_NEAR(e.w, a.w, tolerance);
}

void ExpectRows3Near(const float (&e)[3][3], const Matrix& a, float tolerance = 1e-6f)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(e[i][j], a.m[i][j], tolerance) << "element _" << i + 1 << j + 1;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0.0f, a.m[i][3]);
        EXPECT_EQ(0.0f, a.m[3][i]);
    }
    EXPECT_EQ(1.0f, a.m[3][3]);
}

TEST(Quaternion, ConstructionForms)
{
    ExpectQuatNear(Quaternion(0, 0, 0, 1), Quaternion(), 0.0f);
    ExpectQuatNear(Quaternion(1, 2, 3, 4), Quaternion(1, 2, 3, 4), 0.0f);
    Quaternion q(1, 2, 3, 4);
    q.SetIdentity();
    ExpectQuatNear(Quaternion(), q, 0.0f);
    // The axis is not normalised: a length-2 axis doubles the vector part.
    ExpectQuatNear(Quaternion(0, 2, 0, std::cos(Pi * 0.5f)), Quaternion(Vector3(0, 2, 0), Pi));
    ExpectQuatNear(Quaternion(0, 0, kHalfRoot2, kHalfRoot2), Quaternion(Vector3(0, 0, 1), HalfPi));
}

TEST(Quaternion, SingleAxisRotationsOfTheIdentity)
{
    struct Case {
        const char* name;
        void (Quaternion::*rotate)(float);
        Quaternion expected;
    };
    const Case cases[] = {
        {"RotateX", &Quaternion::RotateX, {-kHalfRoot2, 0, 0, kHalfRoot2}}, // about -X
        {"RotateY", &Quaternion::RotateY, {0, kHalfRoot2, 0, kHalfRoot2}},
        {"RotateZ", &Quaternion::RotateZ, {0, 0, kHalfRoot2, kHalfRoot2}},
        {"PreRotateX", &Quaternion::PreRotateX, {-kHalfRoot2, 0, 0, kHalfRoot2}},
        {"PreRotateY", &Quaternion::PreRotateY, {0, kHalfRoot2, 0, kHalfRoot2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion q;
        (q.*c.rotate)(HalfPi);
        ExpectQuatNear(c.expected, q);
    }
}

TEST(Quaternion, RotateAppendsAndPreRotatePrepends)
{
    // With a = Y by 90 (0, s, 0, s), r = X by 90 (-s, 0, 0, s), s*s = 1/2:
    // product(a, r) = (-1/2, 1/2, -1/2, 1/2); product(r, a) = (-1/2, 1/2, 1/2, 1/2).
    Quaternion after;
    after.RotateY(HalfPi);
    after.RotateX(HalfPi);
    ExpectQuatNear(Quaternion(-0.5f, 0.5f, -0.5f, 0.5f), after);

    Quaternion before;
    before.RotateY(HalfPi);
    before.PreRotateX(HalfPi);
    ExpectQuatNear(Quaternion(-0.5f, 0.5f, 0.5f, 0.5f), before);

    // The axis forms agree with the fixed-axis ones (an X rotation is about -X).
    Quaternion axisAfter;
    axisAfter.RotateY(HalfPi);
    axisAfter.RotateAxis(Vector3(-1, 0, 0), HalfPi);
    ExpectQuatNear(after, axisAfter);
    Quaternion axisBefore;
    axisBefore.RotateY(HalfPi);
    axisBefore.PreRotateAxis(Vector3(-1, 0, 0), HalfPi);
    ExpectQuatNear(before, axisBefore);

    Quaternion multiplied;
    Quaternion y;
    y.RotateY(HalfPi);
    Quaternion x;
    x.RotateX(HalfPi);
    EXPECT_EQ(&multiplied, &y.Multiply(multiplied, x));
    ExpectQuatNear(after, multiplied);
    y.Multiply(y, x); // out may be this
    ExpectQuatNear(after, y);
}

TEST(Quaternion, ToMatrixUsesRowVectors)
{
    Quaternion y;
    y.RotateY(HalfPi);
    Matrix m;
    m.SetTranslation(5, 5, 5); // overwritten: the result holds no translation
    EXPECT_EQ(&m, &y.ToMatrix(m));
    // The same as Matrix::SetRotationY: +X goes to -Z.
    ExpectRows3Near({{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, m);

    // Y by 90 followed by X by 90 (about -X): +X -> -Z -> -Y, +Y -> -Z, +Z -> +X.
    Quaternion q(-0.5f, 0.5f, -0.5f, 0.5f);
    q.ToMatrix(m);
    ExpectRows3Near({{0, -1, 0}, {0, 0, -1}, {1, 0, 0}}, m);
}

TEST(Quaternion, FromMatrixCoversEveryBranch)
{
    struct Case {
        const char* name;
        float rows[3][3];
        Quaternion expected;
    };
    const float c = std::cos(HalfPi);
    const Case cases[] = {
        {"Y by 90 (positive trace)", {{c, 0, -1}, {0, 1, 0}, {1, 0, c}}, {0, kHalfRoot2, 0, kHalfRoot2}},
        {"X by 180", {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {1, 0, 0, 0}},
        {"Y by 180", {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0, 1, 0, 0}},
        {"Z by 180", {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 0, 1, 0}},
        // Zero trace, largest diagonal first: the negated (-1/2, 1/2, -1/2, 1/2), the same rotation.
        {"Y then X by 90", {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}}, {0.5f, -0.5f, 0.5f, -0.5f}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Matrix m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m.m[i][j] = k.rows[i][j];
        m.SetTranslation(3, 4, 5); // ignored
        ExpectQuatNear(k.expected, Quaternion(m));
    }
}

TEST(Quaternion, ConjugateAndNormalize)
{
    Quaternion q(1, -2, 3, 4);
    q.Conjugate();
    ExpectQuatNear(Quaternion(-1, 2, -3, 4), q, 0.0f);

    Quaternion n(0, 3, 0, 4);
    n.Normalize();
    ExpectQuatNear(Quaternion(0, 0.6f, 0, 0.8f), n);

    Quaternion zero(0, 0, 0, 0);
    zero.Normalize();
    ExpectQuatNear(Quaternion(0, 0, 0, 0), zero, 0.0f);
}

TEST(Quaternion, SlerpFollowsTheShortArc)
{
    const Quaternion from;
    Quaternion to;
    to.RotateY(HalfPi);
    // Halfway to 90 degrees about Y is 45 degrees: (0, sin 22.5, 0, cos 22.5).
    const Quaternion half(0, 0.38268343f, 0, 0.92387953f);

    Quaternion out;
    EXPECT_EQ(&out, &from.Slerp(out, to, 0.5f));
    ExpectQuatNear(half, out);
    ExpectQuatNear(from, from.Slerp(out, to, 0.0f));
    ExpectQuatNear(to, from.Slerp(out, to, 1.0f));

    // The same target written as its negation still takes the 45-degree path.
    const Quaternion negated(-to.x, -to.y, -to.z, -to.w);
    ExpectQuatNear(half, from.Slerp(out, negated, 0.5f));

    // Nearly equal rotations blend straight, without dividing by a vanishing sine.
    Quaternion close;
    close.RotateY(1e-4f);
    from.Slerp(out, close, 0.5f);
    EXPECT_TRUE(std::isfinite(out.w));
    EXPECT_NEAR(0.5f * close.y, out.y, 1e-7f);
}

} // namespace
} // namespace zk
