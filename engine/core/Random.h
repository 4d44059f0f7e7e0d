#pragma once

#include <cstdint>

namespace zk {

// The engine's one random generator: values 0..32767, seedable, shared by all code (the C
// library's rand() is never called). A linear congruential generator, so a seed gives the same
// sequence on every machine. Thread-safe.
class Random {
public:
    static constexpr int Max = 32767;

    // Next value in 0..Max.
    static int Next();
    // Restarts the sequence; the generator starts as if seeded with 1.
    static void Seed(uint32_t seed);
    // Next() scaled to [0, 1], both ends reachable.
    static float NextFloat();
};

}  // namespace zk
