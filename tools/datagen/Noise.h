#pragma once

#include <cstdint>

namespace zk::datagen {

// Deterministic noise from integer hashing: the same arguments give the same value on every
// machine and in every order of calls, so generated files never depend on what ran before.

// A well-mixed 32-bit hash of up to three integers and a seed.
uint32_t Hash(uint32_t seed, int32_t x, int32_t y = 0, int32_t z = 0);

// Uniform in [0, 1) and in [-1, 1) from the hash.
float HashUnit(uint32_t seed, int32_t x, int32_t y = 0, int32_t z = 0);
float HashSigned(uint32_t seed, int32_t x, int32_t y = 0, int32_t z = 0);

// Smoothly interpolated value noise in [-1, 1] on a lattice of unit cells.
float ValueNoise(uint32_t seed, float x, float y);

// Sum of octaves of value noise, each at twice the frequency and `gain` times the amplitude of
// the one before; normalised to about [-1, 1]. `periodX` > 0 makes it repeat every periodX
// lattice cells in x at the first octave (for images that tile or loop horizontally).
float FractalNoise(uint32_t seed, float x, float y, int octaves, float gain = 0.5f, int periodX = 0);

}  // namespace zk::datagen
