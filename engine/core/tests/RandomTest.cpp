#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using zk::Random;

std::vector<int> Draw(uint32_t seed, size_t count)
{
    Random::Seed(seed);
    std::vector<int> values(count);
    for (int& v : values)
        v = Random::Next();
    return values;
}

// The first seed (from 0 up) whose first value is the given one.
uint32_t SeedStartingWith(int value)
{
    for (uint32_t seed = 0; seed < (1u << 24); ++seed) {
        Random::Seed(seed);
        if (Random::Next() == value)
            return seed;
    }
    ADD_FAILURE() << "no seed starts with " << value;
    return 0;
}

TEST(Random, ASeedGivesItsSequenceAgain)
{
    // The values every build of the game has drawn from seed 1.
    EXPECT_EQ(Draw(1, 3), (std::vector<int>{41, 18467, 6334}));

    const std::vector<int> first = Draw(1234, 1000);
    EXPECT_EQ(Draw(1234, 1000), first);
    EXPECT_NE(Draw(1235, 1000), first);
    // Interleaved seeding restarts the sequence, whatever was drawn in between.
    Random::Seed(1234);
    const int a = Random::Next();
    Random::Next();
    Random::Seed(1234);
    EXPECT_EQ(Random::Next(), a);
}

// A fresh process draws what seed 1 draws. Run in a newly started copy of this program, so no
// other test has drawn before.
TEST(RandomDeathTest, AnUnseededGeneratorStartsAsSeedOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool asSeedOne = Random::Next() == 41 && Random::Next() == 18467 && Random::Next() == 6334;
            std::_Exit(asSeedOne ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The state is 32 bits and a value is its bits 16 to 30. Carries only move upwards, so the top
// bit of a seed never reaches a value, and bit k of the values, being state bit 16 + k of a
// full-period generator, runs with period 2^(17 + k), turning over every 2^(16 + k) draws.
TEST(Random, ValuesFollowTheGeneratorsBitStructure)
{
    for (uint32_t seed : {0u, 1u, 1234u, 0x7fffffffu})
        EXPECT_EQ(Draw(seed, 500), Draw(seed | 0x80000000u, 500)) << seed;

    const std::vector<int> v = Draw(99, size_t{1} << 19);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const size_t half = size_t{1} << (16 + k);
        const int bit = 1 << k;
        size_t inverted = 0;
        for (size_t i = 0; i < half; ++i)
            inverted += ((v[i] ^ v[i + half]) & bit) != 0 ? 1 : 0;
        EXPECT_EQ(inverted, half);
    }
    for (size_t i = 0; i < (size_t{1} << 17); ++i)
        ASSERT_EQ(v[i] & 1, v[i + (size_t{1} << 17)] & 1) << i;
}

TEST(Random, ValuesCoverTheWholeRangeEvenly)
{
    const std::vector<int> v = Draw(1, size_t{1} << 20);
    std::vector<int> seen(Random::Max + 1, 0);
    int buckets[64] = {};
    for (int x : v) {
        ASSERT_GE(x, 0);
        ASSERT_LE(x, Random::Max);
        ++seen[static_cast<size_t>(x)];
        ++buckets[x >> 9];
    }
    // About 32 draws of each value: every one of them turns up, both ends included.
    for (int x = 0; x <= Random::Max; ++x)
        ASSERT_GT(seen[static_cast<size_t>(x)], 0) << x;

    // Chi-square over 64 equal buckets stays under its 0.1% critical value (63 degrees of freedom).
    const double expected = static_cast<double>(v.size()) / 64.0;
    double chiSquare = 0.0;
    for (int count : buckets)
        chiSquare += (count - expected) * (count - expected) / expected;
    EXPECT_LT(chiSquare, 103.4);
}

TEST(Random, NextFloatReachesBothEndsOfTheUnitRange)
{
    const uint32_t zero = SeedStartingWith(0);
    const uint32_t max = SeedStartingWith(Random::Max);
    const uint32_t middle = SeedStartingWith(16384);
    Random::Seed(zero);
    EXPECT_EQ(Random::NextFloat(), 0.0f);
    Random::Seed(max);
    EXPECT_EQ(Random::NextFloat(), 1.0f);
    Random::Seed(middle);
    EXPECT_NEAR(Random::NextFloat(), 16384.0 / 32767.0, 1e-7);

    // It draws from the same sequence as Next.
    Random::Seed(5);
    const float f = Random::NextFloat();
    const int next = Random::Next();
    EXPECT_EQ(Draw(5, 2)[1], next);
    EXPECT_NEAR(f, Draw(5, 1)[0] / 32767.0, 1e-7);
}

} // namespace
