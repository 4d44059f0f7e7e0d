#pragma once

// The seed a whole-game test plays with. The program seeds the generator from the clock as a
// mission's orders load, so each play goes its own way; a test plays with a seed of its own
// choosing, the clock's too unless CORVANE2_SEED names one, and prints it, so that a run that
// failed can be played again: CORVANE2_SEED=<seed> ctest -R <test>.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zk::testing {

inline constexpr const char* SeedVariable = "CORVANE2_SEED";

// CORVANE2_SEED when it holds a number, otherwise one from the clock.
inline uint32_t ChooseSeed() {
    if (const char* given = std::getenv(SeedVariable)) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(given, &end, 10);
        if (end != given && *end == '\0') return static_cast<uint32_t>(value);
        std::fprintf(stderr, "%s=%s is not a number: the clock chooses the seed\n", SeedVariable, given);
    }
    return static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

inline void PrintSeed(uint32_t seed, const char* what) {
    std::printf("%s played with seed %u (%s=%u plays it again)\n", what, seed, SeedVariable, seed);
    std::fflush(stdout);
}

}  // namespace zk::testing
