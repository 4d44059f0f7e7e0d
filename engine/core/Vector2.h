/*
 * A pair of floats, zero by default, with a dot product.
 */
#pragma once

namespace zk {

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    Vector2() = default;
    Vector2(float x_, float y_) : x(x_), y(y_) {}

    float Dot(const Vector2& v) const { return x * v.x + y * v.y; }
};

} // namespace zk
