/*
 * Turns a render-state description in the engine's small integer codes into device values and
 * compares the results. The constructor passes the codes through the shader_values functions,
 * which read constant tables by position and give InvalidValue outside them. Both comparisons then
 * look only at the run of stages that StagesInUse derives from the mask: SameAs weighs two
 * shaders, VarsEqual two sets of variables under one shader. Nothing is sent to the device here.
 */
#include "engine/render/Shader.h"

#include "port/gfx/Types.h"

namespace zk {

namespace gfx = port::gfx;

namespace shader_values {

namespace {

// N is deduced from the table, so the accepted range follows its length. With the five entries of
// ArgumentTable, 4 gives TextureFactor, while 5 and -1 give InvalidValue.
template <typename T, size_t N>
uint32_t Lookup(const T (&table)[N], int32_t engineValue)
{
    if (engineValue < 0 || static_cast<size_t>(engineValue) >= N)
        return Shader::InvalidValue;
    return static_cast<uint32_t>(table[engineValue]);
}

// Engine values 1 to 8; 0 means "no test" and has no device value.
constexpr gfx::CompareFunc CompareTable[] = {
    gfx::CompareFunc::Never,   gfx::CompareFunc::Less,     gfx::CompareFunc::Equal,
    gfx::CompareFunc::LessEqual, gfx::CompareFunc::Greater, gfx::CompareFunc::NotEqual,
    gfx::CompareFunc::GreaterEqual, gfx::CompareFunc::Always,
};

constexpr gfx::StencilOp StencilTable[] = {
    gfx::StencilOp::Keep,   gfx::StencilOp::Zero,      gfx::StencilOp::Replace,
    gfx::StencilOp::IncrementSaturate, gfx::StencilOp::DecrementSaturate, gfx::StencilOp::Invert,
    gfx::StencilOp::Increment, gfx::StencilOp::Decrement,
};

constexpr gfx::BlendFactor BlendTable[] = {
    gfx::BlendFactor::Zero,         gfx::BlendFactor::One,        gfx::BlendFactor::SrcColor,
    gfx::BlendFactor::InvSrcColor,  gfx::BlendFactor::DestColor,  gfx::BlendFactor::InvDestColor,
    gfx::BlendFactor::SrcAlpha,     gfx::BlendFactor::InvSrcAlpha, gfx::BlendFactor::DestAlpha,
    gfx::BlendFactor::InvDestAlpha, gfx::BlendFactor::SrcAlphaSaturate,
};

constexpr gfx::TextureArg ArgumentTable[] = {
    gfx::TextureArg::Current, gfx::TextureArg::Diffuse, gfx::TextureArg::Texture,
    gfx::TextureArg::Specular, gfx::TextureArg::TextureFactor,
};

constexpr gfx::TextureOp OperationTable[] = {
    gfx::TextureOp::Disable,
    gfx::TextureOp::SelectArg1,
    gfx::TextureOp::SelectArg2,
    gfx::TextureOp::Modulate,
    gfx::TextureOp::Modulate2x,
    gfx::TextureOp::Modulate4x,
    gfx::TextureOp::Add,
    gfx::TextureOp::AddSigned,
    gfx::TextureOp::AddSigned2x,
    gfx::TextureOp::Subtract,
    gfx::TextureOp::AddSmooth,
    gfx::TextureOp::BlendDiffuseAlpha,
    gfx::TextureOp::BlendTextureAlpha,
    gfx::TextureOp::BlendFactorAlpha,
    gfx::TextureOp::BlendTextureAlphaPremultiplied,
    gfx::TextureOp::BlendCurrentAlpha,
    gfx::TextureOp::Premodulate,
    gfx::TextureOp::ModulateAlphaAddColor,
    gfx::TextureOp::ModulateColorAddAlpha,
    gfx::TextureOp::ModulateInvAlphaAddColor,
    gfx::TextureOp::ModulateInvColorAddAlpha,
    gfx::TextureOp::BumpEnvMap,
    gfx::TextureOp::BumpEnvMapLuminance,
    gfx::TextureOp::DotProduct3,
};
// Catches an operation added on one side only. It checks the count, not the order, so a swapped
// pair would still compile.
static_assert(sizeof(OperationTable) / sizeof(OperationTable[0]) == gfx::kTextureOpCount);

}  // namespace

// The table starts at engine value 1, hence the subtraction: 4 reads entry 3, LessEqual, and 9
// falls outside and becomes InvalidValue. Values of 0 or less are turned away first.
uint32_t CompareFunction(int32_t engineValue)
{
    return engineValue <= 0 ? Shader::InvalidValue : Lookup(CompareTable, engineValue - 1);
}

uint32_t StencilOperation(int32_t engineValue) { return Lookup(StencilTable, engineValue); }
uint32_t BlendFactor(int32_t engineValue) { return Lookup(BlendTable, engineValue); }
uint32_t StageArgument(int32_t engineValue) { return Lookup(ArgumentTable, engineValue); }
uint32_t StageOperation(int32_t engineValue) { return Lookup(OperationTable, engineValue); }

uint32_t TexCoordWord(int32_t engineWord, uint8_t textureMatrix)
{
    const auto word = static_cast<uint32_t>(engineWord);
    uint32_t out = 0;
    // A generated word keeps only the low three bits as the coordinate set. Engine word 17 (16 +
    // 1) becomes set 1 with CameraSpacePosition in the bits from 16 up.
    auto generated = [&](gfx::TexCoordGen gen) {
        return (word & 7u) | (static_cast<uint32_t>(gen) << Shader::TexCoordGenShift);
    };
    // The three generation bits are tested in this order; the first one set wins.
    if (word & 8u)
        out = generated(gfx::TexCoordGen::CameraSpaceNormal);
    else if (word & 16u)
        out = generated(gfx::TexCoordGen::CameraSpacePosition);
    else if (word & 32u)
        out = generated(gfx::TexCoordGen::CameraSpaceReflection);
    else
        out = word & ~Shader::TexCoordMatrixBit;
    // Only the lowest bit of the flag counts. A plain word had bit 31 cleared above, so there this
    // test alone decides it.
    if (textureMatrix & 1u)
        out |= Shader::TexCoordMatrixBit;
    return out;
}

}  // namespace shader_values

// A group that is switched off keeps the field defaults, whatever its part of the description
// says. Two descriptions that differ only in blend factors while blending is off therefore give
// equal shaders.
Shader::Shader(const ShaderDesc& d)
{
    namespace sv = shader_values;
    if (d.lighting) {
        flags |= FlagLighting;
        if (d.specular)
            flags |= FlagSpecular;
    }
    if (d.depthWrite)
        flags |= FlagDepthWrite;
    if (d.depthFunction != 0) {
        flags |= FlagDepthTest;
        depthFunction = sv::CompareFunction(d.depthFunction);
        // Stored modulo 256: an offset of 0 becomes 8 and 250 becomes 2. Without a depth test the
        // field stays 0.
        depthOffset = static_cast<uint8_t>(d.depthOffset + 8);
    }
    if (d.stencilFunction != 0) {
        flags |= FlagStencilTest;
        stencilFail = sv::StencilOperation(d.stencilFail);
        stencilDepthFail = sv::StencilOperation(d.stencilDepthFail);
        stencilPass = sv::StencilOperation(d.stencilPass);
        stencilFunction = sv::CompareFunction(d.stencilFunction);
    }
    if (d.alphaFunction != 0) {
        flags |= FlagAlphaTest;
        alphaFunction = sv::CompareFunction(d.alphaFunction);
    }
    if (d.blendEnable) {
        flags |= FlagBlending;
        sourceBlend = sv::BlendFactor(d.sourceBlend);
        destBlend = sv::BlendFactor(d.destBlend);
    }
    stageMask = d.stageMask;
    // Every stage is converted whatever the mask says; only the used ones take part later.
    for (int k = 0; k < 8; ++k) {
        const ShaderStageDesc& in = d.stages[k];
        Stage& out = stages[k];
        out.colorOp = sv::StageOperation(in.colorOp);
        out.colorArg1 = sv::StageArgument(in.colorArg1);
        out.colorArg2 = sv::StageArgument(in.colorArg2);
        out.alphaOp = sv::StageOperation(in.alphaOp);
        out.alphaArg1 = sv::StageArgument(in.alphaArg1);
        out.alphaArg2 = sv::StageArgument(in.alphaArg2);
        out.texCoord = sv::TexCoordWord(in.texCoord, in.textureMatrix);
    }
}

// Counts set bits from bit 0 up to the first clear one. A mask of 0x0B gives 2, as bit 2 is clear
// and bit 3 is not reached; 0 gives 0 and 0xFF gives 8.
int Shader::StagesInUse() const
{
    int n = 0;
    while (n < 8 && (stageMask & (1u << n)) != 0)
        ++n;
    return n;
}

// The factor and references are compared even if this shader tests neither alpha nor stencil, and
// matrices even for a used stage without the matrix flag. A false answer can thus be over-careful,
// which costs only a repeated send.
bool Shader::VarsEqual(const ShaderVars& a, const ShaderVars& b) const
{
    if (a.textureFactor != b.textureFactor || a.alphaRef != b.alphaRef || a.stencilRef != b.stencilRef)
        return false;
    const int used = StagesInUse();
    for (int k = 0; k < used; ++k)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (a.textureMatrices[k].m[r][c] != b.textureMatrices[k].m[r][c])
                    return false;
    return true;
}

// The whole mask is compared, so masks 1 and 5 make different shaders although both use one stage.
// Reference counts stay out of it.
bool Shader::SameAs(const Shader& o) const
{
    if (flags != o.flags || depthFunction != o.depthFunction || depthOffset != o.depthOffset ||
        stencilFail != o.stencilFail || stencilDepthFail != o.stencilDepthFail || stencilPass != o.stencilPass ||
        stencilFunction != o.stencilFunction || alphaFunction != o.alphaFunction ||
        sourceBlend != o.sourceBlend || destBlend != o.destBlend || stageMask != o.stageMask)
        return false;
    const int used = StagesInUse();
    for (int k = 0; k < used; ++k)
        if (!(stages[k] == o.stages[k]))
            return false;
    return true;
}

}  // namespace zk
