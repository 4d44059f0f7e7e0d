#pragma once

#include "engine/core/Matrix.h"

#include <cstdint>

namespace zk {

// The world matrix of every 3D draw. Objects push, multiply or load their matrix, draw and
// pop; the geometry renderer sends `current` to the device only while `dirty` is set.
// Main thread only.
class TransformStack {
public:
    static constexpr int32_t Capacity = 64;

    TransformStack() = default;
    virtual ~TransformStack() = default;

    // Saves a copy of current; current and dirty stay as they are.
    virtual void Push();
    // Restores the matrix saved last and marks it dirty.
    virtual void Pop();
    // current = current x m: m applies after the current matrix.
    virtual void Multiply(const Matrix& m);
    // current = m x current: m applies before the current matrix.
    virtual void PreMultiply(const Matrix& m);
    virtual void Load(const Matrix& m);
    virtual void LoadIdentity();

    bool dirty = true;
    Matrix current;
    Matrix saved[Capacity];
    int32_t depth = 0;
};

} // namespace zk
