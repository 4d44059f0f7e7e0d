#pragma once

namespace zk {

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector3() = default;
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    float Dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }

    // out = this + v; out may be this or v.
    Vector3& Add(Vector3& out, const Vector3& v) const
    {
        out = Vector3(x + v.x, y + v.y, z + v.z);
        return out;
    }
    // out = this - v; out may be this or v.
    Vector3& Subtract(Vector3& out, const Vector3& v) const
    {
        out = Vector3(x - v.x, y - v.y, z - v.z);
        return out;
    }
    // out = this * s; out may be this.
    Vector3& Scale(Vector3& out, float s) const
    {
        out = Vector3(x * s, y * s, z * s);
        return out;
    }

    Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    // One division, then three products: the results may differ in the last bit from dividing
    // each component.
    Vector3& operator/=(float s)
    {
        const float inverse = 1.0f / s;
        x *= inverse;
        y *= inverse;
        z *= inverse;
        return *this;
    }
};

static_assert(sizeof(Vector3) == 12);

} // namespace zk
