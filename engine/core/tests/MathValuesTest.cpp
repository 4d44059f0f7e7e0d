/*
 * Fixes the exact results of the small value types and helpers, from constants, clamping and
 * vectors to colours, the vertex buffer cursor and random floats. Float results are compared with
 * exact equality, apart from the random range check, so a change in rounding or in the order of
 * operations can fail a test even when the maths is equivalent. The random tests share the state
 * of one generator and therefore seed it first.
 */
#include <gtest/gtest.h>

#include "engine/core/Color.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Point.h"
#include "engine/core/Random.h"
#include "engine/core/Rect.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/core/VertexBufferCursor.h"

namespace zk {
namespace {

TEST(MathConstants, DeriveFromSinglePrecisionPi)
{
    // pi as a float is 3.14159274; doubling and halving are exact in binary.
    EXPECT_EQ(3.14159274f, Pi);
    EXPECT_EQ(6.28318548f, TwoPi);
    EXPECT_EQ(1.57079637f, HalfPi);
    EXPECT_EQ(0.785398185f, QuarterPi);
}

TEST(Clamp, Cases)
{
    struct Case {
        float value, low, high, expected;
    };
    // Both bounds are inclusive: 0 and 1 come back unchanged from the range 0 to 1.
    const Case cases[] = {{5, 0, 1, 1}, {-1, 0, 1, 0}, {0.5f, 0, 1, 0.5f}, {0, 0, 1, 0}, {1, 0, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Clamp(c.value, c.low, c.high)) << c.value;
    EXPECT_EQ(7, Clamp(9, 0, 7));
}

TEST(Vector, DotAndComponentWiseOperations)
{
    EXPECT_EQ(0.0f, Vector2().x);
    EXPECT_EQ(0.0f, Vector2().y);
    EXPECT_EQ(1.0f * 3 + 2.0f * -4, Vector2(1, 2).Dot(Vector2(3, -4)));
    EXPECT_EQ(4 + 10 + 18, Vector3(1, 2, 3).Dot(Vector3(4, 5, 6)));

    Vector3 a(1, 2, 3);
    const Vector3 b(10, 20, 30);
    Vector3 out;
    // The result goes into out and the call returns out itself, which lets calls be chained; a is
    // left as it was.
    EXPECT_EQ(&out, &a.Add(out, b));
    EXPECT_EQ(22.0f, out.y);
    EXPECT_EQ(&out, &a.Subtract(out, b));
    EXPECT_EQ(-27.0f, out.z);
    EXPECT_EQ(&out, &a.Scale(out, 0.5f));
    EXPECT_EQ(0.5f, out.x);
    a.Subtract(a, b); // out may be the vector itself
    EXPECT_EQ(-9.0f, a.x);

    const Vector3 sum = Vector3(1, 2, 3) + b;
    const Vector3 diff = b - Vector3(1, 2, 3);
    const Vector3 scaled = b * 2.0f;
    EXPECT_EQ(33.0f, sum.z);
    EXPECT_EQ(18.0f, diff.y);
    EXPECT_EQ(20.0f, scaled.x);
}

TEST(Vector, DivideAssignMultipliesByTheReciprocal)
{
    // Each expected value is the product with the rounded reciprocal; a true division of the
    // component rounds one step lower in all three cases.
    struct Case {
        Vector3 v;
        float divisor;
        Vector3 expected;
    };
    // In the first row 5 is multiplied by the float nearest to 1/3. In the last row the reciprocal
    // of -0.5 is exactly -2, so both ways of dividing agree.
    const Case cases[] = {
        {Vector3(5, 0, -5), 3.0f, Vector3(1.66666675f, 0.0f, -1.66666675f)},
        {Vector3(9, 1, 0), 10.0f, Vector3(0.900000036f, 0.100000001f, 0.0f)},
        {Vector3(0, 3, 14), 7.0f, Vector3(0.0f, 0.428571463f, 2.0f)},
        {Vector3(2, -4, 8), -0.5f, Vector3(-4.0f, 8.0f, -16.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        Vector3 v = c.v;
        EXPECT_EQ(&v, &(v /= c.divisor));
        EXPECT_EQ(c.expected.x, v.x);
        EXPECT_EQ(c.expected.y, v.y);
        EXPECT_EQ(c.expected.z, v.z);
    }
}

TEST(Color, SetTruncatesAlphaAndKeepsChannelOrder)
{
    struct Case {
        float alpha;
        uint8_t expected;
    };
    // 0.5 * 255 = 127.5 truncates to 127; values outside 0..1 stay inside the byte.
    const Case cases[] = {{0.5f, 127}, {1.0f, 255}, {0.0f, 0}, {0.999f, 254}, {2.0f, 255}, {-1.0f, 0}};
    for (const auto& c : cases) {
        Color color;
        color.Set(10, 20, 30, c.alpha);
        EXPECT_EQ(c.expected, color.a) << c.alpha;
        EXPECT_EQ(10, color.r);
        EXPECT_EQ(20, color.g);
        EXPECT_EQ(30, color.b);
    }
    Color white;
    white.SetWhite();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&white);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(255, bytes[i]);
    Color c;
    c.Set(1, 2, 3, 1.0f);
    // Red is byte 1 and blue is byte 3, so reordering the members of Color would fail here.
    bytes = reinterpret_cast<const uint8_t*>(&c);
    EXPECT_EQ(255, bytes[0]); // byte 0 is alpha
    EXPECT_EQ(1, bytes[1]);
    EXPECT_EQ(3, bytes[3]);
}

TEST(SmallRecords, DefaultsAndConversions)
{
    // A const object without an initialiser compiles only if the type sets up its own members, so
    // this line also guards the defaults.
    const Rect r;
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(0, r.top);
    EXPECT_EQ(0, r.right);
    EXPECT_EQ(0, r.bottom);
    const Vector2 v = Point{-3, 7}.ToVector2();
    EXPECT_EQ(-3.0f, v.x);
    EXPECT_EQ(7.0f, v.y);
}

// Takes the place of a vertex buffer: it records the arguments of Lock and returns its own
// storage. The -1 start values cannot be mistaken for the arguments the test passes.
struct FakeBuffer {
    int first = -1, count = -1, mode = -1;
    float storage[4] = {};
    float* Lock(int f, int c, int m)
    {
        first = f;
        count = c;
        mode = m;
        return storage;
    }
};

TEST(VertexBufferCursor, LockForwardsToTheHeldBuffer)
{
    BasicVertexBufferCursor<FakeBuffer> cursor;
    EXPECT_EQ(0u, cursor.nextVertex);
    EXPECT_EQ(nullptr, cursor.buffer);
    FakeBuffer buffer;
    cursor.buffer = &buffer;
    EXPECT_EQ(buffer.storage, cursor.Lock(12, 4, 2));
    EXPECT_EQ(12, buffer.first);
    EXPECT_EQ(4, buffer.count);
    EXPECT_EQ(2, buffer.mode);
}

} // namespace
} // namespace zk

namespace zk {
namespace {

TEST(RandomFloat, StaysInsideTheRange)
{
    Random::Seed(1234);
    // With equal bounds the width is 0, so the draw is multiplied away and the result is exactly
    // 2.
    for (int i = 0; i < 2000; ++i)
        EXPECT_EQ(2.0f, RandomFloat(2.0f, 2.0f));
    for (int i = 0; i < 2000; ++i) {
        const float v = RandomFloat(-3.0f, 5.0f);
        ASSERT_GE(v, -3.0f);
        ASSERT_LE(v, 5.0f);
    }
}

TEST(RandomFloat, ScalesTheGeneratorValue)
{
    // Same seed, same draw: a + r * ((b - a) * k) with r the generator's value.
    Random::Seed(99);
    const int r = Random::Next();
    // Seeding again replays the draw, so the value RandomFloat takes from the generator has to be
    // the same one as r.
    Random::Seed(99);
    const float k = 3.0518509e-05f;
    // 4.0f is 14 - 10, multiplied by k before r comes in; another grouping could round differently
    // and break the exact match.
    EXPECT_EQ(10.0f + static_cast<float>(r) * (4.0f * k), RandomFloat(10.0f, 14.0f));
}

} // namespace
} // namespace zk
