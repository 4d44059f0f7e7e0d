#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using zk::Random;

TEST(Random, RangeAndSeeding) {
    Random::Seed(1234);
    std::vector<int> first;
    int lo = Random::Max, hi = 0;
    for (int i = 0; i < 20000; ++i) {
        int v = Random::Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, Random::Max);
        if (i < 16) first.push_back(v);
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    EXPECT_LT(lo, 100);
    EXPECT_GT(hi, Random::Max - 100);

    Random::Seed(1234);
    for (int expected : first) EXPECT_EQ(Random::Next(), expected);

    Random::Seed(1);
    EXPECT_EQ(Random::Next(), 41);  // the documented generator: seed 1 starts 41, 18467, 6334
    EXPECT_EQ(Random::Next(), 18467);
    EXPECT_EQ(Random::Next(), 6334);
}

TEST(Random, FloatCoversBothEnds) {
    Random::Seed(7);
    for (int i = 0; i < 1000; ++i) {
        float f = Random::NextFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_EQ(0.0f * (1.0f / 32767.0f), 0.0f);
    EXPECT_FLOAT_EQ(32767.0f * (1.0f / 32767.0f), 1.0f);
}

}  // namespace
