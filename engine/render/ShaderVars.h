#pragma once

#include "engine/core/Matrix.h"

#include <cstdint>

namespace zk {

// The per-object values a shader leaves open. The defaults change nothing on screen: an opaque
// white texture factor, zero references and identity texture matrices.
struct ShaderVars {
    uint32_t textureFactor = 0xFFFFFFFFu;  // Direct3D ARGB
    uint8_t alphaRef = 0;
    uint8_t stencilRef = 0;
    uint8_t unused[2] = {0, 0};
    Matrix textureMatrices[8];  // one per stage; Matrix() is the identity
};

}  // namespace zk
