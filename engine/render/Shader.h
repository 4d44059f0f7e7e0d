#pragma once

#include "engine/render/ShaderDesc.h"
#include "engine/render/ShaderVars.h"

#include <cstdint>

namespace zk {

// The one thing a draw asks of any shader: whether two variable sets would look the same
// through it, so that callers can skip sending equal ones.
class ShaderBase {
public:
    virtual ~ShaderBase() = default;
    virtual bool VarsEqual(const ShaderVars& a, const ShaderVars& b) const = 0;
};

// A render-state block in device values, built from a ShaderDesc by the facility and shared by
// every equal description. Values outside the engine's tables become InvalidValue, which the
// device's validation reports and which nothing uses as an index.
class Shader final : public ShaderBase {
public:
    static constexpr uint32_t InvalidValue = 0x7FFFFFFFu;

    // Bits of flags.
    static constexpr uint8_t FlagLighting = 0x01;
    static constexpr uint8_t FlagSpecular = 0x02;
    static constexpr uint8_t FlagDepthWrite = 0x04;
    static constexpr uint8_t FlagDepthTest = 0x08;
    static constexpr uint8_t FlagStencilTest = 0x10;
    static constexpr uint8_t FlagAlphaTest = 0x20;
    static constexpr uint8_t FlagBlending = 0x40;

    // The stored texture-coordinate word: the coordinate set in the low 16 bits, the
    // device's coordinate generation (port::gfx::TexCoordGen) in bits 16 to 30, and the
    // per-object texture-matrix flag in bit 31.
    static constexpr uint32_t TexCoordMatrixBit = 0x80000000u;
    static constexpr uint32_t TexCoordGenMask = 0x7FFF0000u;
    static constexpr int TexCoordGenShift = 16;
    static constexpr uint32_t TexCoordSetMask = 0x0000FFFFu;

    struct Stage {
        uint32_t colorOp = 0;
        uint32_t colorArg1 = 0;
        uint32_t colorArg2 = 0;
        uint32_t alphaOp = 0;
        uint32_t alphaArg1 = 0;
        uint32_t alphaArg2 = 0;
        uint32_t texCoord = 0;

        bool operator==(const Stage&) const = default;
    };

    Shader() = default;
    explicit Shader(const ShaderDesc& desc);

    bool VarsEqual(const ShaderVars& a, const ShaderVars& b) const override;

    // Stages 0 up to the first stage whose mask bit is clear.
    int StagesInUse() const;
    bool HasTextureMatrix(int stage) const { return (stages[stage].texCoord & TexCoordMatrixBit) != 0; }

    // Equal as the facility shares shaders: stages beyond those in use do not count.
    bool SameAs(const Shader& other) const;

    int32_t referenceCount = 0;
    uint8_t flags = 0;
    uint32_t depthFunction = InvalidValue;
    uint8_t depthOffset = 0;  // takes part in equality only
    uint32_t stencilFail = InvalidValue;
    uint32_t stencilDepthFail = InvalidValue;
    uint32_t stencilPass = InvalidValue;
    uint32_t stencilFunction = InvalidValue;
    uint32_t alphaFunction = InvalidValue;
    uint32_t sourceBlend = InvalidValue;
    uint32_t destBlend = InvalidValue;
    uint8_t stageMask = 0;
    Stage stages[8];
};

// The engine's enumerations in device values (port::gfx); InvalidValue outside the tables.
namespace shader_values {
uint32_t CompareFunction(int32_t engineValue);  // 1..8; 0 means "no test" and is not mapped here
uint32_t StencilOperation(int32_t engineValue);  // 0..7
uint32_t BlendFactor(int32_t engineValue);       // 0..10
uint32_t StageArgument(int32_t engineValue);     // 0..4
uint32_t StageOperation(int32_t engineValue);    // 0..23
// The description's coordinate word and texture-matrix flag as the stored word.
uint32_t TexCoordWord(int32_t engineWord, uint8_t textureMatrix);
}  // namespace shader_values

}  // namespace zk
