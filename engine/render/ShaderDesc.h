#pragma once

#include <cstdint>

namespace zk {

// One texture stage of a render-state block, in engine values (the facility translates them).
struct ShaderStageDesc {
    int32_t colorOp = 3;
    int32_t colorArg1 = 2;
    int32_t colorArg2 = 0;
    int32_t alphaOp = 3;
    int32_t alphaArg1 = 2;
    int32_t alphaArg2 = 0;
    int32_t texCoord = 0;       // coordinate set, or 8/16/32 + set for generated coordinates
    uint8_t textureMatrix = 0;  // 1 = per-object texture matrix from the shader variables
};

// A fixed-function render-state block as callers and mesh files describe it. The defaults draw
// with lighting, a less-or-equal depth test and stage 0 selecting the texture.
struct ShaderDesc {
    ShaderDesc();

    uint8_t lighting = 1;
    uint8_t specular = 0;
    uint8_t depthWrite = 1;
    int32_t depthFunction = 4;
    uint8_t depthOffset = 0;
    int32_t stencilFail = 0;
    int32_t stencilDepthFail = 0;
    int32_t stencilPass = 0;
    int32_t stencilFunction = 0;
    int32_t alphaFunction = 0;
    uint8_t blendEnable = 0;
    int32_t sourceBlend = 6;
    int32_t destBlend = 7;
    uint8_t stageMask = 1;
    ShaderStageDesc stages[8];
};

inline ShaderDesc::ShaderDesc()
{
    // Stage 0 selects the texture; the others would modulate it with the current value.
    stages[0].colorOp = 1;
    stages[0].colorArg1 = 2;
    stages[0].colorArg2 = 1;
    stages[0].alphaOp = 1;
    stages[0].alphaArg1 = 2;
    stages[0].alphaArg2 = 1;
    stages[0].texCoord = 0;
    for (int32_t k = 1; k < 8; ++k) stages[k].texCoord = k;
}

}  // namespace zk
