/*
 * Checks, without a device, how a Shader is built from a ShaderDesc and how shaders are compared.
 * The constructor turns the engine's numbers into device values through the shader_values
 * functions, gathers the on/off choices in flags, and marks unused or unknown values as invalid.
 * SameAs and VarsEqual then work on the converted result and look only at the stages in use, which
 * run from stage 0 to the first clear bit of the mask.
 */
#include "engine/render/Shader.h"

#include "port/gfx/Types.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

namespace gfx = port::gfx;
namespace sv = shader_values;
// Stands both for a test that is switched off and for a number outside its table; the flags tell
// the two apart.
constexpr uint32_t Invalid = Shader::InvalidValue;

// Shader fields hold plain uint32_t, so scoped gfx enumerators are cast for comparison.
uint32_t U(auto e) { return static_cast<uint32_t>(e); }

TEST(Shader, DefaultDescriptionDrawsLitDepthTestedAndSelectsTheTexture)
{
    const Shader s{ShaderDesc()};
    EXPECT_EQ(s.flags, Shader::FlagLighting | Shader::FlagDepthWrite | Shader::FlagDepthTest);
    EXPECT_EQ(s.depthFunction, U(gfx::CompareFunc::LessEqual));
    // The offset is stored with 8 added, so 8 here stands for a description that asks for none.
    EXPECT_EQ(s.depthOffset, 8);
    EXPECT_EQ(s.stencilFunction, Invalid);
    EXPECT_EQ(s.stencilPass, Invalid);
    EXPECT_EQ(s.alphaFunction, Invalid);
    // The description does carry default blend factors, but with blending off they are stored as
    // invalid, so factors that have no effect cannot make two shaders differ.
    EXPECT_EQ(s.sourceBlend, Invalid);
    EXPECT_EQ(s.destBlend, Invalid);
    EXPECT_EQ(s.stageMask, 1);
    EXPECT_EQ(s.stages[0].colorOp, U(gfx::TextureOp::SelectArg1));
    EXPECT_EQ(s.stages[0].colorArg1, U(gfx::TextureArg::Texture));
    EXPECT_EQ(s.stages[0].colorArg2, U(gfx::TextureArg::Diffuse));
    EXPECT_EQ(s.stages[0].texCoord, 0u);
    // Stages beyond the mask are converted too.
    EXPECT_EQ(s.stages[5].colorOp, U(gfx::TextureOp::Modulate));
    EXPECT_EQ(s.stages[5].colorArg2, U(gfx::TextureArg::Current));
    // By default each stage reads the coordinate set of its own number: 0 for stage 0, 5 for stage
    // 5.
    EXPECT_EQ(s.stages[5].texCoord, 5u);
}

TEST(Shader, EngineEnumerationsMapOntoDeviceValuesAndOutsideValuesBecomeInvalid)
{
    // The mapping functions share one signature, so a function pointer lets a single table cover
    // all of them.
    struct Case {
        uint32_t (*map)(int32_t);
        int32_t engine;
        uint32_t device;
    };
    // The rows probe the edges of each table. Compare functions run from 1 to 8, with 0 outside
    // because it means no test; the others start at 0 and end at 7, 10, 4 and 23. The two extreme
    // integers make sure that the range check itself does not wrap.
    const Case cases[] = {
        {sv::CompareFunction, 1, U(gfx::CompareFunc::Never)},
        {sv::CompareFunction, 4, U(gfx::CompareFunc::LessEqual)},
        {sv::CompareFunction, 7, U(gfx::CompareFunc::GreaterEqual)},
        {sv::CompareFunction, 8, U(gfx::CompareFunc::Always)},
        {sv::CompareFunction, 0, Invalid},
        {sv::CompareFunction, 9, Invalid},
        {sv::CompareFunction, -1, Invalid},
        {sv::StencilOperation, 0, U(gfx::StencilOp::Keep)},
        {sv::StencilOperation, 2, U(gfx::StencilOp::Replace)},
        {sv::StencilOperation, 7, U(gfx::StencilOp::Decrement)},
        {sv::StencilOperation, 8, Invalid},
        {sv::BlendFactor, 0, U(gfx::BlendFactor::Zero)},
        {sv::BlendFactor, 6, U(gfx::BlendFactor::SrcAlpha)},
        {sv::BlendFactor, 7, U(gfx::BlendFactor::InvSrcAlpha)},
        {sv::BlendFactor, 10, U(gfx::BlendFactor::SrcAlphaSaturate)},
        {sv::BlendFactor, 11, Invalid},
        {sv::StageArgument, 0, U(gfx::TextureArg::Current)},
        {sv::StageArgument, 4, U(gfx::TextureArg::TextureFactor)},
        {sv::StageArgument, 5, Invalid},
        {sv::StageOperation, 0, U(gfx::TextureOp::Disable)},
        {sv::StageOperation, 1, U(gfx::TextureOp::SelectArg1)},
        {sv::StageOperation, 3, U(gfx::TextureOp::Modulate)},
        {sv::StageOperation, 23, U(gfx::TextureOp::DotProduct3)},
        {sv::StageOperation, 24, Invalid},
        {sv::StageOperation, 0x7FFFFFFF, Invalid},
        {sv::StageOperation, INT32_MIN, Invalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.map(c.engine), c.device) << "engine value " << c.engine;
}

TEST(Shader, TextureCoordinateWords)
{
    // Places a generation mode in the bits where the stored word keeps it, above the coordinate
    // index.
    auto gen = [](gfx::TexCoordGen g) { return U(g) << Shader::TexCoordGenShift; };
    struct Case {
        int32_t word;
        uint8_t matrix;
        uint32_t stored;
    };
    // The low bits are the coordinate set and 8, 16 and 32 ask for normal, position and
    // reflection, tested in that order. So 8 + 16 + 32 + 4 is set 4 with the normal, and 16 + 32
    // is set 0 with the position.
    const Case cases[] = {
        {5, 0, 5u},
        {8 + 1, 0, 1u | gen(gfx::TexCoordGen::CameraSpaceNormal)},
        {16 + 2, 0, 2u | gen(gfx::TexCoordGen::CameraSpacePosition)},
        {32 + 3, 0, 3u | gen(gfx::TexCoordGen::CameraSpaceReflection)},
        {8 + 16 + 32 + 4, 0, 4u | gen(gfx::TexCoordGen::CameraSpaceNormal)},  // first bit wins
        {16 + 32, 0, gen(gfx::TexCoordGen::CameraSpacePosition)},
        {2, 1, 2u | Shader::TexCoordMatrixBit},
        {2, 2, 2u},  // only an odd flag asks for the matrix
        {2, 3, 2u | Shader::TexCoordMatrixBit},
        {static_cast<int32_t>(0x80000005u), 0, 5u},  // the top bit is the matrix flag's
    };
    for (const Case& c : cases)
        EXPECT_EQ(sv::TexCoordWord(c.word, c.matrix), c.stored) << "word " << c.word << " flag " << int(c.matrix);
}

// Covers three descriptions: one with lighting and depth off and the other tests on, one with
// specular light, and one with values outside the tables.
TEST(Shader, FlagsAndTestValuesFollowTheDescription)
{
    ShaderDesc d;
    d.lighting = 0;
    d.specular = 1;  // no specular without lighting
    d.depthWrite = 0;
    d.depthFunction = 0;
    d.depthOffset = 3;
    d.stencilFunction = 3;
    d.stencilFail = 1;
    d.stencilDepthFail = 5;
    d.stencilPass = 2;
    d.alphaFunction = 7;
    d.blendEnable = 1;
    d.sourceBlend = 6;
    d.destBlend = 1;
    const Shader s{d};
    // Comparing the whole word also proves what is absent: lighting, specular, depth write and
    // depth test.
    EXPECT_EQ(s.flags, Shader::FlagStencilTest | Shader::FlagAlphaTest | Shader::FlagBlending);
    EXPECT_EQ(s.depthFunction, Invalid);
    EXPECT_EQ(s.depthOffset, 0);  // without a depth test the offset is 0
    EXPECT_EQ(s.stencilFunction, U(gfx::CompareFunc::Equal));
    EXPECT_EQ(s.stencilFail, U(gfx::StencilOp::Zero));
    EXPECT_EQ(s.stencilDepthFail, U(gfx::StencilOp::Invert));
    EXPECT_EQ(s.stencilPass, U(gfx::StencilOp::Replace));
    EXPECT_EQ(s.alphaFunction, U(gfx::CompareFunc::GreaterEqual));
    EXPECT_EQ(s.sourceBlend, U(gfx::BlendFactor::SrcAlpha));
    EXPECT_EQ(s.destBlend, U(gfx::BlendFactor::One));

    ShaderDesc lit;
    lit.specular = 1;
    lit.depthOffset = 250;  // + 8 in 8 bits
    const Shader l{lit};
    EXPECT_EQ(l.flags & (Shader::FlagLighting | Shader::FlagSpecular), Shader::FlagLighting | Shader::FlagSpecular);
    // 250 + 8 is 258, which wraps to 2 in 8 bits.
    EXPECT_EQ(l.depthOffset, 2);

    // A value from a file outside the tables keeps its test on and is marked invalid.
    ShaderDesc bad;
    bad.depthFunction = 42;
    bad.blendEnable = 1;
    bad.sourceBlend = -3;
    const Shader b{bad};
    // Flag and value are decided separately: any function other than 0 turns the test on, and 42
    // then finds no device value.
    EXPECT_TRUE(b.flags & Shader::FlagDepthTest);
    EXPECT_EQ(b.depthFunction, Invalid);
    EXPECT_EQ(b.sourceBlend, Invalid);
    // One bad factor does not spoil the other: the destination keeps its default.
    EXPECT_EQ(b.destBlend, U(gfx::BlendFactor::InvSrcAlpha));
}

TEST(Shader, EqualityCountsOnlyTheStagesInUse)
{
    ShaderDesc a;
    a.stageMask = 0b101;  // stages in use: stage 0 only
    ShaderDesc b = a;
    // Stage 1 has its mask bit clear, and stage 2 comes after that gap, so neither change counts.
    b.stages[1].colorOp = 6;
    b.stages[2].texCoord = 9;
    EXPECT_TRUE(Shader(a).SameAs(Shader(b)));

    // Each copy starts afresh from a, so every check below rests on a single difference.
    b = a;
    b.stages[0].textureMatrix = 1;
    EXPECT_FALSE(Shader(a).SameAs(Shader(b)));
    b = a;
    b.stages[0].alphaArg2 = 4;
    EXPECT_FALSE(Shader(a).SameAs(Shader(b)));
    b = a;
    // Filling the gap brings three stages into use instead of one, so the shaders differ although
    // their stage values are the same.
    b.stageMask = 0b111;
    EXPECT_FALSE(Shader(a).SameAs(Shader(b)));
    b = a;
    b.depthOffset = 1;  // the offset takes part in equality
    EXPECT_FALSE(Shader(a).SameAs(Shader(b)));
    b = a;
    b.blendEnable = 1;
    EXPECT_FALSE(Shader(a).SameAs(Shader(b)));
}

TEST(Shader, VarsEqualComparesValuesAndTheMatricesOfStagesInUse)
{
    ShaderDesc d;
    d.stageMask = 0b011;
    const Shader s{d};
    ShaderVars a;
    ShaderVars b;
    EXPECT_TRUE(s.VarsEqual(a, b));
    b.textureMatrices[2].m[0][1] = 5.0f;  // stage 2 is not in use
    EXPECT_TRUE(s.VarsEqual(a, b));
    // Stage 1 is in use, and a change in the very last element is enough, so the whole matrix has
    // to be compared.
    b.textureMatrices[1].m[3][3] = 2.0f;
    EXPECT_FALSE(s.VarsEqual(a, b));

    // Each pass changes one field and leaves the other two at their defaults, so a comparison that
    // forgot a field fails at that field's number.
    for (int field = 0; field < 3; ++field) {
        ShaderVars c;
        if (field == 0)
            c.textureFactor = 0x12345678;
        if (field == 1)
            c.alphaRef = 9;
        if (field == 2)
            c.stencilRef = 9;
        EXPECT_FALSE(s.VarsEqual(a, c)) << field;
    }
}

}  // namespace
}  // namespace zk
