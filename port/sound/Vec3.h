#pragma once

namespace port::sound {

// A position, velocity or direction in the caller's left-handed space: x right, y up, z forward.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

} // namespace port::sound
