/*
 * Keeps one global 32-bit state that Next advances atomically and Seed overwrites; NextFloat draws
 * through Next, so integers and floats consume the same sequence.
 */
#include "engine/core/Random.h"

#include <atomic>

namespace zk {

namespace {
std::atomic<uint32_t> g_state{1};

uint32_t Step(uint32_t s) { return s * 214013u + 2531011u; }
}  // namespace

int Random::Next() {
    uint32_t old = g_state.load(std::memory_order_relaxed);
    uint32_t next = Step(old);
    // A failed exchange reloads old, so next must be recomputed.
    while (!g_state.compare_exchange_weak(old, next, std::memory_order_relaxed)) {
        next = Step(old);
    }
    return static_cast<int>((next >> 16) & 0x7fffu);
}

void Random::Seed(uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }

float Random::NextFloat() { return static_cast<float>(Next()) * (1.0f / 32767.0f); }

}  // namespace zk
