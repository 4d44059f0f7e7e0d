/*
 * Draws random floats from the engine generator and forwards to the standard math functions,
 * widening float arguments so that they compute in double precision.
 */
#include "engine/core/MathUtil.h"

#include <cmath>

#include "engine/core/Random.h"

namespace zk {

float RandomFloat(float a, float b)
{
    constexpr float k = 1.0f / 32767.0f; // the float nearest 1/32767
    const float r = static_cast<float>(Random::Next());
    // With a = 2 and b = 4, r = 0 gives 2 and r = 32767 gives 4.
    return a + r * ((b - a) * k);
}

double Sqrt(float value) { return std::sqrt(static_cast<double>(value)); }
double Sin(float value) { return std::sin(static_cast<double>(value)); }
double Cos(float value) { return std::cos(static_cast<double>(value)); }
double Acos(float value) { return std::acos(static_cast<double>(value)); }
double Pow(double base, double exponent) { return std::pow(base, exponent); }

} // namespace zk
