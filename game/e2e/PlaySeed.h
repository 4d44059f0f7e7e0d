#pragma once

// The seed a whole-game test plays with. The program seeds the generator from the clock as a
// mission's orders load, so each play goes its own way; a test plays with the seed
// CORVANE2_SEED names, or else one of its own drawn from its name, so that the suite plays the
// same game on every machine and a red run is a fault to find, not a throw of the dice. The seed
// is printed, so that any run can be played again: CORVANE2_SEED=<seed> ctest -R <test>; other
// seeds try the same test on other plays.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zk::testing {

inline constexpr const char* SeedVariable = "CORVANE2_SEED";

// CORVANE2_SEED when it holds a number, otherwise the FNV-1a hash of what (the test's name).
inline uint32_t ChooseSeed(std::string_view what) {
    if (const char* given = std::getenv(SeedVariable)) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(given, &end, 10);
        if (end != given && *end == '\0') return static_cast<uint32_t>(value);
        std::fprintf(stderr, "%s=%s is not a number: the test's own seed is played\n", SeedVariable, given);
    }
    uint32_t hash = 2166136261u;
    for (const char c : what) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    return hash;
}

// The running test's seed: ChooseSeed of its "Suite.Case", or of `otherwise` outside a test.
inline uint32_t ChooseTestSeed(const char* otherwise) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return ChooseSeed(test ? std::string(test->test_suite_name()) + "." + test->name() : std::string(otherwise));
}

inline void PrintSeed(uint32_t seed, const char* what) {
    std::printf("%s played with seed %u (%s=%u plays it again)\n", what, seed, SeedVariable, seed);
    std::fflush(stdout);
}

}  // namespace zk::testing
