#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/MathUtil.h"
#include "engine/core/Matrix.h"
#include "engine/core/Matrix2.h"
#include "engine/core/Matrix34.h"
#include "engine/core/Quaternion.h"

namespace zk {
namespace {

Matrix FromRows(std::initializer_list<std::initializer_list<float>> rows)
{
    Matrix m;
    int i = 0;
    for (const auto& row : rows) {
        int j = 0;
        for (float v : row)
            m.m[i][j++] = v;
        ++i;
    }
    return m;
}

void ExpectMatrixNear(const Matrix& expected, const Matrix& actual, float tolerance = 1e-6f)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(expected.m[i][j], actual.m[i][j], tolerance) << "element _" << i + 1 << j + 1;
}

void ExpectVectorNear(const Vector3& expected, const Vector3& actual, float tolerance = 1e-6f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST(Matrix, DefaultIsIdentity)
{
    ExpectMatrixNear(FromRows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}), Matrix(), 0.0f);
}

TEST(Matrix, SettersWriteOnlyTheirEntries)
{
    Matrix m = FromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    m.SetTranslation(-1, -2, -3);
    m.SetScale(-4, -5, -6);
    ExpectMatrixNear(FromRows({{-4, 2, 3, 4}, {5, -5, 7, 8}, {9, 10, -6, 12}, {-1, -2, -3, 16}}), m, 0.0f);
}

TEST(Matrix, SetRotationYKeepsTranslationAndOtherEntries)
{
    Matrix m;
    m.SetTranslation(7, 8, 9);
    m.m[1][1] = 3.0f;
    m.SetRotationY(HalfPi);
    // cos(pi/2) in floats is about -4.4e-8; sin is 1.
    ExpectMatrixNear(FromRows({{0, 0, -1, 0}, {0, 3, 0, 0}, {1, 0, 0, 0}, {7, 8, 9, 1}}), m);

    // Left-handed: turning +90 degrees about Y takes +X to -Z.
    Vector3 p;
    m.TransformNormal(p, Vector3(1, 0, 0));
    ExpectVectorNear(Vector3(0, 0, -1), p);
}

TEST(Matrix, AxisRotationSettersWriteTheirFourEntries)
{
    // Each setter over a matrix full of distinct values: only its four entries change.
    const Matrix base = FromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    const float c = std::cos(0.4f);
    const float s = std::sin(0.4f);
    struct Case {
        const char* name;
        void (Matrix::*set)(float);
        Matrix expected;
    };
    const Case cases[] = {
        {"x", &Matrix::SetRotationX, FromRows({{1, 2, 3, 4}, {5, c, s, 8}, {9, -s, c, 12}, {13, 14, 15, 16}})},
        {"y", &Matrix::SetRotationY, FromRows({{c, 2, -s, 4}, {5, 6, 7, 8}, {s, 10, c, 12}, {13, 14, 15, 16}})},
        {"z", &Matrix::SetRotationZ, FromRows({{c, s, 3, 4}, {-s, c, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}})},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Matrix m = base;
        (m.*cs.set)(0.4f);
        ExpectMatrixNear(cs.expected, m, 0.0f);
    }

    // Left-handed, as an axis-angle quaternion turns: +90 degrees about X takes +Y to +Z,
    // about Z takes +X to +Y.
    Matrix x;
    x.SetRotationX(HalfPi);
    Matrix z;
    z.SetRotationZ(HalfPi);
    Vector3 p;
    ExpectVectorNear(Vector3(0, 0, 1), x.TransformNormal(p, Vector3(0, 1, 0)));
    ExpectVectorNear(Vector3(0, 1, 0), z.TransformNormal(p, Vector3(1, 0, 0)));
    Matrix fromQuaternion;
    Quaternion(Vector3(0, 0, 1), 0.4f).ToMatrix(fromQuaternion);
    Matrix fromSetter;
    fromSetter.SetRotationZ(0.4f);
    ExpectMatrixNear(fromQuaternion, fromSetter, 1e-6f);
}

TEST(Matrix, TranslateAppliesAfterTheCurrentTransform)
{
    Matrix rotation;
    rotation.SetRotationY(0.3f);
    Matrix m = rotation;
    m.Translate(1, 2, 3);
    Matrix expected = rotation;
    expected.SetTranslation(1, 2, 3);
    ExpectMatrixNear(expected, m, 0.0f);

    // A row whose w is not 0 picks up the translation scaled by that w.
    Matrix w = FromRows({{1, 0, 0, 0}, {0, 1, 0, 2}, {0, 0, 1, 0}, {4, 5, 6, 1}});
    w.Translate(1, 2, 3);
    ExpectMatrixNear(FromRows({{1, 0, 0, 0}, {2, 5, 6, 2}, {0, 0, 1, 0}, {5, 7, 9, 1}}), w, 0.0f);
}

TEST(Matrix, PostOperationsMultiplyOnTheRight)
{
    // A base with a full fourth column, so a step that ignored w or wrote the wrong columns shows.
    const Matrix base = FromRows({{1, 2, 3, 0.5f}, {4, 5, 6, 0}, {7, 8, 9, 2}, {10, 11, 12, 1}});
    Matrix translation;
    translation.SetTranslation(3, -4, 5);
    Matrix aboutY;
    aboutY.SetRotationY(0.7f);
    Matrix aboutX;
    Quaternion(Vector3(1, 0, 0), -1.1f).ToMatrix(aboutX);

    struct Case {
        const char* name;
        void (*apply)(Matrix&);
        const Matrix* factor;
    };
    const Case cases[] = {
        {"translate", [](Matrix& m) { m.PostTranslate(Vector3(3, -4, 5)); }, &translation},
        {"rotate y", [](Matrix& m) { m.PostRotateY(0.7f); }, &aboutY},
        {"rotate x", [](Matrix& m) { m.PostRotateX(-1.1f); }, &aboutX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m = base;
        c.apply(m);
        Matrix expected;
        base.Multiply(expected, *c.factor);
        ExpectMatrixNear(expected, m, 1e-5f);
    }
}

TEST(Matrix, PostStepsTurnAPartAboutAPivotInTheParentFrame)
{
    // Moving to a pivot, turning, then moving back turns points about the pivot, and the chain
    // then rides on whatever the matrix held before.
    struct Case {
        const char* name;
        bool aboutY;
        float angle;
        Vector3 point;
        Vector3 expected;
    };
    const Vector3 pivot(2, 0, 0);
    const Case cases[] = {
        // Left-handed: +90 degrees about Y takes +X to -Z, about X takes +Y to +Z.
        {"y quarter turn", true, HalfPi, Vector3(3, 0, 0), Vector3(2, 0, -1)},
        {"y half turn", true, Pi, Vector3(3, 1, 0), Vector3(1, 1, 0)},
        {"x quarter turn", false, HalfPi, Vector3(2, 1, 0), Vector3(2, 0, 1)},
        {"x negative quarter turn", false, -HalfPi, Vector3(2, 1, 0), Vector3(2, 0, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m;
        m.PostTranslate(Vector3(-pivot.x, -pivot.y, -pivot.z));
        if (c.aboutY)
            m.PostRotateY(c.angle);
        else
            m.PostRotateX(c.angle);
        m.PostTranslate(pivot);
        m.PostTranslate(Vector3(100, 200, 300));
        Vector3 out;
        m.TransformCoord(out, c.point);
        ExpectVectorNear(c.expected + Vector3(100, 200, 300), out, 1e-4f);
    }
}

TEST(Matrix, MultiplyIsRowTimesColumnAndAllowsAliasing)
{
    const Matrix a = FromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    const Matrix b = FromRows({{1, 0, 2, 0}, {0, 1, 0, 2}, {1, 1, 0, 0}, {0, 0, 1, 1}});
    const Matrix product = FromRows({{4, 5, 6, 8}, {12, 13, 18, 20}, {20, 21, 30, 32}, {28, 29, 42, 44}});

    Matrix separate;
    EXPECT_EQ(&separate, &a.Multiply(separate, b));
    ExpectMatrixNear(product, separate, 0.0f);

    Matrix intoThis = a;
    intoThis.Multiply(intoThis, b);
    ExpectMatrixNear(product, intoThis, 0.0f);

    Matrix intoOther = b;
    a.Multiply(intoOther, intoOther);
    ExpectMatrixNear(product, intoOther, 0.0f);
}

TEST(Matrix, ScaleThenRotateThenTranslateInRowVectorOrder)
{
    Matrix scale;
    scale.SetScale(2, 3, 4);
    Matrix rotate;
    rotate.SetRotationY(HalfPi);
    Matrix move;
    move.SetTranslation(10, 20, 30);
    Matrix m;
    scale.Multiply(m, rotate).Multiply(m, move);
    // (1, 1, 1) -> scaled (2, 3, 4) -> turned (x, z) = (4, -2) -> moved.
    Vector3 p;
    m.TransformCoord(p, Vector3(1, 1, 1));
    ExpectVectorNear(Vector3(14, 23, 28), p, 1e-5f);
}

TEST(Matrix, TransformCoordDividesByWAndTransformNormalIgnoresTranslation)
{
    Matrix m;
    m.SetTranslation(10, 20, 30);
    Vector3 out;
    ExpectVectorNear(Vector3(11, 22, 33), m.TransformCoord(out, Vector3(1, 2, 3)), 0.0f);
    ExpectVectorNear(Vector3(1, 2, 3), m.TransformNormal(out, Vector3(1, 2, 3)), 0.0f);

    m.m[3][3] = 2.0f; // w = 2 for every point
    ExpectVectorNear(Vector3(5.5f, 11, 16.5f), m.TransformCoord(out, Vector3(1, 2, 3)), 0.0f);

    // out may alias the input.
    Vector3 p(1, 2, 3);
    m.TransformCoord(p, p);
    ExpectVectorNear(Vector3(5.5f, 11, 16.5f), p, 0.0f);
}

TEST(Matrix, PerspectiveFovLHMapsNearToZeroAndFarToOne)
{
    Matrix proj;
    MatrixPerspectiveFovLH(proj, HalfPi, 2.0f, 1.0f, 10.0f);
    // cot(45 deg) = 1, x scale 1 / aspect; depth 10/9, its offset -10/9; w takes +z.
    ExpectMatrixNear(FromRows({{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 10.0f / 9.0f, 1}, {0, 0, -10.0f / 9.0f, 0}}),
                     proj, 1e-6f);
    Vector3 out;
    EXPECT_NEAR(0.0f, proj.TransformCoord(out, Vector3(0, 0, 1)).z, 1e-6f);
    EXPECT_NEAR(1.0f, proj.TransformCoord(out, Vector3(0, 0, 10)).z, 1e-6f);
    // On the top-right edge of the view at depth 2 (half-width 4, half-height 2): x, y = 1, depth 5/9.
    ExpectVectorNear(Vector3(1, 1, 5.0f / 9.0f), proj.TransformCoord(out, Vector3(4, 2, 2)), 1e-6f);
}

TEST(Vec3Project, MapsWorldPointsIntoTheViewport)
{
    // Perspective of 90 degrees vertically, aspect 2, depth 1..10: at view depth d the view
    // spans x in -2d..2d and y in -d..d; depth (d * 10/9 - 10/9) / d.
    Matrix proj;
    MatrixPerspectiveFovLH(proj, HalfPi, 2.0f, 1.0f, 10.0f);
    // The camera stands at z = -3 looking along +z: the view moves the world by +3 in z.
    Matrix view;
    view.SetTranslation(0, 0, 3);
    Matrix world;
    world.SetScale(2, 2, 2);
    world.SetTranslation(0, 0, -1);

    const Viewport full{0, 0, 800, 400, 0.0f, 1.0f};
    const Viewport inset{100, 50, 200, 100, 0.25f, 0.75f};
    struct Case {
        const char* what;
        Vector3 point;
        const Viewport* viewport;
        const Matrix* projection;
        const Matrix* view;
        const Matrix* world;
        Vector3 expected;
    };
    const Case cases[] = {
        // No matrices: the point is already in clip space.
        {"all null", {0.5f, -0.5f, 0.3f}, &full, nullptr, nullptr, nullptr, {600, 300, 0.3f}},
        {"near centre", {0, 0, 1}, &full, &proj, nullptr, nullptr, {400, 200, 0}},
        {"top-right edge", {4, 2, 2}, &full, &proj, nullptr, nullptr, {800, 0, 5.0f / 9.0f}},
        {"lower left", {-2, -1, 2}, &full, &proj, nullptr, nullptr, {200, 300, 5.0f / 9.0f}},
        {"far plane", {0, 0, 10}, &full, &proj, nullptr, nullptr, {400, 200, 1}},
        // The viewport's corner offsets x and y; depth lands in 0.25..0.75.
        {"inset centre", {0, 0, 1}, &inset, &proj, nullptr, nullptr, {200, 100, 0.25f}},
        {"inset top-right", {4, 2, 2}, &inset, &proj, nullptr, nullptr, {300, 50, 0.25f + 0.5f * 5.0f / 9.0f}},
        // World (0, 0, -2) is at view depth 1; a null world is the identity.
        {"view, null world", {0, 0, -2}, &full, &proj, &view, nullptr, {400, 200, 0}},
        {"view, deeper point", {-2, -1, -1}, &full, &proj, &view, nullptr, {200, 300, 5.0f / 9.0f}},
        // World before view: (1, 0.5, 0) scaled to (2, 1, 0), moved to (2, 1, -1), viewed at
        // (2, 1, 2): halfway to the right and top edges. The other order would put it at depth 5.
        {"world then view", {1, 0.5f, 0}, &full, &proj, &view, &world, {600, 100, 5.0f / 9.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vector3 out(-1, -1, -1);
        Vector3& result = Vec3Project(out, c.point, *c.viewport, c.projection, c.view, c.world);
        EXPECT_EQ(&out, &result);
        ExpectVectorNear(c.expected, out, 1e-4f);
    }

    // An explicit identity world gives what a null one gives.
    const Matrix identity;
    Vector3 a;
    Vector3 b;
    Vec3Project(a, Vector3(-2, -1, -1), full, &proj, &view, nullptr);
    Vec3Project(b, Vector3(-2, -1, -1), full, &proj, &view, &identity);
    ExpectVectorNear(a, b, 0.0f);

    // out may be the point itself.
    Vector3 p(4, 2, 2);
    Vec3Project(p, p, inset, &proj, nullptr, nullptr);
    ExpectVectorNear(Vector3(300, 50, 0.25f + 0.5f * 5.0f / 9.0f), p, 1e-4f);
}

TEST(Matrix34, TransformPointTakesRowsAsColumnVectorProducts)
{
    Matrix34 m;
    const float rows[3][4] = {{1, 2, 3, 4}, {0, 1, 0, -1}, {2, 0, 0, 0.5f}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = rows[i][j];
    Vector3 out;
    // (1+4+9+4, 2-1, 2+0.5)
    ExpectVectorNear(Vector3(18, 1, 2.5f), m.TransformPoint(out, Vector3(1, 2, 3)), 0.0f);
}

TEST(Matrix2, Transform)
{
    Matrix2 m;
    m.m[0][0] = 0;
    m.m[0][1] = -1;
    m.m[1][0] = 1;
    m.m[1][1] = 0;
    Vector2 out;
    m.Transform(out, Vector2(3, 5));
    EXPECT_EQ(-5.0f, out.x);
    EXPECT_EQ(3.0f, out.y);
}

} // namespace
} // namespace zk
