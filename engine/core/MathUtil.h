#pragma once

namespace zk {

// Angles derive from the single-precision pi, so every user agrees on them bit for bit.
inline constexpr float Pi = 3.1415927f;
inline constexpr float TwoPi = Pi + Pi;
inline constexpr float HalfPi = Pi * 0.5f;
inline constexpr float QuarterPi = Pi * 0.25f;

// low below low, value up to high, high above (so a NaN value gives high).
template <class T>
constexpr T Clamp(T value, T low, T high)
{
    if (value < low)
        return low;
    if (value <= high)
        return value;
    return high;
}

// Uniform over [a, b] with both ends reachable: a + r * ((b - a) * k), r the engine generator's
// next value (0..32767), k the float nearest 1/32767.
float RandomFloat(float a, float b);

double Sqrt(float value);
double Sin(float value);
double Cos(float value);
double Acos(float value);
double Pow(double base, double exponent);

} // namespace zk
