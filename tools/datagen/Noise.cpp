/*
 * Builds noise in layers: Hash scrambles a seed and integer coordinates, HashUnit and HashSigned
 * scale the result to floats, Lattice blends the values at a cell's four corners, and FractalNoise
 * sums Lattice at doubling frequencies. No state is kept between calls.
 */
#include "tools/datagen/Noise.h"

#include <cmath>

namespace zk::datagen {

namespace {

uint32_t Mix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

// Flat at 0 and 1, so neighbouring cells join without a crease.
float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

int32_t Wrap(int32_t v, int period)
{
    if (period <= 0) return v;
    // The remainder takes the sign of v: -1 % 4 is -1, which becomes 3.
    const int32_t m = v % period;
    return m < 0 ? m + period : m;
}

float Lattice(uint32_t seed, float x, float y, int periodX)
{
    // Floor, not a plain cast, so that -0.25 falls in cell -1 at offset 0.75.
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const auto ix = static_cast<int32_t>(fx);
    const auto iy = static_cast<int32_t>(fy);
    const float tx = Smooth(x - fx);
    const float ty = Smooth(y - fy);
    const int32_t x0 = Wrap(ix, periodX);
    // Wrapped on its own so the last cell blends back into column 0: with period 4, x = 3.5 lies
    // between columns 3 and 0.
    const int32_t x1 = Wrap(ix + 1, periodX);
    const float a = HashSigned(seed, x0, iy);
    const float b = HashSigned(seed, x1, iy);
    const float c = HashSigned(seed, x0, iy + 1);
    const float d = HashSigned(seed, x1, iy + 1);
    const float top = a + (b - a) * tx;
    const float bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

}  // namespace

uint32_t Hash(uint32_t seed, int32_t x, int32_t y, int32_t z)
{
    // Mix maps 0 to 0, so the constant keeps an all-zero call from returning 0.
    uint32_t h = Mix(seed ^ 0x9e3779b9U);
    h = Mix(h ^ static_cast<uint32_t>(x));
    h = Mix(h ^ (static_cast<uint32_t>(y) * 0x85ebca6bU));
    h = Mix(h ^ (static_cast<uint32_t>(z) * 0xc2b2ae35U));
    return h;
}

float HashUnit(uint32_t seed, int32_t x, int32_t y, int32_t z)
{
    // A float holds 24 bits exactly; with all 32, the largest hashes would round up to 1.0.
    return static_cast<float>(Hash(seed, x, y, z) >> 8) * (1.0f / 16777216.0f);
}

float HashSigned(uint32_t seed, int32_t x, int32_t y, int32_t z)
{
    return HashUnit(seed, x, y, z) * 2.0f - 1.0f;
}

float ValueNoise(uint32_t seed, float x, float y) { return Lattice(seed, x, y, 0); }

float FractalNoise(uint32_t seed, float x, float y, int octaves, float gain, int periodX)
{
    float sum = 0.0f;
    float amplitude = 1.0f;
    float total = 0.0f;
    float scale = 1.0f;
    int period = periodX;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * Lattice(seed + static_cast<uint32_t>(i) * 1013U, x * scale, y * scale, period);
        total += amplitude;
        amplitude *= gain;
        scale *= 2.0f;
        // Doubles along with scale, so each octave repeats over the same width of x.
        period *= 2;
    }
    return total > 0.0f ? sum / total : 0.0f;
}

}  // namespace zk::datagen
