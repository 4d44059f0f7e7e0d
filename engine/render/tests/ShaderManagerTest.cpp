/*
 * Runs a ShaderManager against a rig whose device records the calls it receives, then checks three
 * things: the states the device ends up with, the calls it took to get there, and the lines
 * written to the log. Adding a shader or material also makes it current and sends it, so a test
 * clears the recorded calls before the step it measures. Two filters sit between a set and the
 * device: the manager skips an object that is already current, and a state cache drops values that
 * have not changed. Many tests probe when those filters must let a call through, as after a
 * removal, a device reset or a change of override shader.
 */
#include "engine/render/ShaderManager.h"

#include "engine/render/MeshMaterial.h"
#include "engine/render/tests/ShaderTestSupport.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

namespace gfx = port::gfx;
using RS = gfx::RenderState;
using SS = gfx::StageState;
using testing::LogCapture;
using testing::ShaderRig;

// Device states are stored as plain uint32_t while the gfx enumerations are scoped, so each
// expected enumerator is cast here before it is compared.
uint32_t U(auto e) { return static_cast<uint32_t>(e); }

// Makes a handle that is only compared by address and must never be dereferenced. Different
// non-zero numbers give different non-null addresses in steps of 16: 1 gives 0x10, 3 gives 0x30.
TextureHandle* FakeTexture(uintptr_t n) { return reinterpret_cast<TextureHandle*>(n * 16); }

// Differs from the default description in lighting, depth write, blending and alpha test, so
// switching between the two must change those states. Alpha function 7 is greater-or-equal. The
// depth function and the blend factors keep their defaults: less-or-equal, source alpha and
// inverse source alpha.
ShaderDesc Blended()
{
    ShaderDesc d;
    d.lighting = 0;
    d.depthWrite = 0;
    d.blendEnable = 1;
    d.alphaFunction = 7;
    return d;
}

// Stencil function 8 always passes and pass operation 2 replaces the stored value. The rest stays
// at the defaults, so only the stencil states tell this shader from a default one.
ShaderDesc Stenciled()
{
    ShaderDesc d;
    d.stencilFunction = 8;
    d.stencilPass = 2;
    return d;
}

// The default mask uses stage 0 alone, so a change in stage 3 leaves the descriptions equal and
// the second call returns the first shader with its count raised to 2.
TEST(ShaderManager, EqualDescriptionsShareOneShaderValidatedOnce)
{
    ShaderRig rig;
    LogCapture log;
    Shader* a = rig.shaders.AddShader(ShaderDesc());
    ShaderDesc beyondMask;
    beyondMask.stages[3].colorOp = 9;  // stage 3 is not in use
    Shader* b = rig.shaders.AddShader(beyondMask);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->referenceCount, 2);
    EXPECT_EQ(rig.shaders.Shaders().size(), 1u);
    // Validation runs only for a shader that joins the list; the duplicate is dropped before it
    // gets that far.
    EXPECT_EQ(rig.log->Count("Validate"), 1u);
    // Each call builds its shader before looking for an equal one, so two are created, one is
    // deleted as a duplicate and one is added.
    EXPECT_EQ(log.Count("D3D8RENDERFACILITY: Shader created"), 2);
    EXPECT_EQ(log.Count("D3D8RENDERFACILITY: Shader was already loaded. Deleting..."), 1);
    EXPECT_EQ(log.Count("D3D8RENDERFACILITY: Adding shader..."), 1);
    EXPECT_TRUE(log.Has("D3D8RENDERFACILITY: Shader inited with 1 passes"));
    // A new shader is made current while it is tested.
    EXPECT_EQ(rig.shaders.CurrentShader(), a);

    // The first removal only lowers the count from 2 to 1, so a may still be read below. The
    // second one deletes the shader, and a must not be used after it.
    rig.shaders.RemoveShader(a);
    EXPECT_EQ(rig.shaders.Shaders().size(), 1u);
    EXPECT_EQ(a->referenceCount, 1);
    rig.shaders.RemoveShader(a);
    EXPECT_TRUE(rig.shaders.Shaders().empty());
}

TEST(ShaderManager, ValidationFailuresAreLoggedAndTheShaderIsStillHandedOut)
{
    // Each device result is paired with the log line expected for it. The last row is a result
    // without a message of its own, which falls through to the unknown error.
    const std::pair<gfx::ValidateResult, const char*> cases[] = {
        {gfx::ValidateResult::WrongTextureFormat, "D3D8RENDERFACILITY: Unsupported texformat"},
        {gfx::ValidateResult::UnsupportedColorOperation, "D3D8RENDERFACILITY: Unsupported color op"},
        {gfx::ValidateResult::UnsupportedAlphaArg, "D3D8RENDERFACILITY: Unsupported alpha arg"},
        {gfx::ValidateResult::TooManyOperations, "D3D8RENDERFACILITY: Too many ops"},
        {gfx::ValidateResult::UnsupportedFactorValue, "D3D8RENDERFACILITY: Unsupported TFactor value"},
        {gfx::ValidateResult::ConflictingRenderState, "D3D8RENDERFACILITY: Unknown shadererror"},
    };
    // Every case needs its own rig: a manager that already held the default shader would share it
    // and validate nothing.
    for (const auto& [result, line] : cases) {
        ShaderRig rig;
        // The result has to be scripted before AddShader, because validation happens inside that
        // call.
        rig.Device().ScriptValidate(result);
        LogCapture log;
        EXPECT_NE(rig.shaders.AddShader(ShaderDesc()), nullptr);
        EXPECT_TRUE(log.Has(line)) << line;
        EXPECT_TRUE(log.Has("D3D8RENDERFACILITY: PassCount = 0")) << line;
    }

    // The device layer has no palette textures and never reports their conflict.
    ShaderRig rig;
    // The result is therefore set on the render target itself, above the device, to reach the
    // palette message.
    rig.target.validation = ShaderValidation::ConflictingTexturePalette;
    LogCapture log;
    EXPECT_NE(rig.shaders.AddShader(ShaderDesc()), nullptr);
    EXPECT_TRUE(log.Has("D3D8RENDERFACILITY: Conflicting texpalette"));
    EXPECT_FALSE(log.Has("D3D8RENDERFACILITY: Unknown shadererror"));
    EXPECT_TRUE(log.Has("D3D8RENDERFACILITY: PassCount = 0"));
}

TEST(ShaderManager, ValuesOutsideTheTablesAreSentAsInvalidAndValidationReportsThem)
{
    ShaderRig rig;
    LogCapture log;
    ShaderDesc d;
    d.stages[0].colorOp = 99;
    d.alphaFunction = 1000;
    Shader* s = rig.shaders.AddShader(d);
    ASSERT_NE(s, nullptr);
    // A value without a device equivalent is not skipped: the marker itself is sent, so the device
    // refuses the shader in validation instead of drawing with whatever state was there before.
    // Operation 99 and compare function 1000 both lie beyond their tables.
    EXPECT_EQ(rig.Device().GetStageState(0, SS::ColorOp), Shader::InvalidValue);
    EXPECT_EQ(rig.State(RS::AlphaFunc), Shader::InvalidValue);
    EXPECT_FALSE(log.Has("D3D8RENDERFACILITY: Shader inited with 1 passes"));
    EXPECT_TRUE(log.Has("D3D8RENDERFACILITY: PassCount = 0"));
}

TEST(ShaderManager, SetShaderSendsItsStatesOnceAndOnlyChangesAfterwards)
{
    ShaderRig rig;
    Shader* plain = rig.shaders.AddShader(ShaderDesc());
    Shader* blended = rig.shaders.AddShader(Blended());
    // Adding the blended shader last left it current, so these are its states, sent without any
    // SetShader call here.
    EXPECT_EQ(rig.State(RS::Lighting), 0u);
    EXPECT_EQ(rig.State(RS::SpecularEnable), 0u);
    EXPECT_EQ(rig.State(RS::DepthWriteEnable), 0u);
    EXPECT_EQ(rig.State(RS::DepthEnable), 1u);
    EXPECT_EQ(rig.State(RS::DepthFunc), U(gfx::CompareFunc::LessEqual));
    EXPECT_EQ(rig.State(RS::AlphaTestEnable), 1u);
    EXPECT_EQ(rig.State(RS::AlphaFunc), U(gfx::CompareFunc::GreaterEqual));
    EXPECT_EQ(rig.State(RS::BlendEnable), 1u);
    EXPECT_EQ(rig.State(RS::SrcBlend), U(gfx::BlendFactor::SrcAlpha));
    EXPECT_EQ(rig.State(RS::DestBlend), U(gfx::BlendFactor::InvSrcAlpha));
    EXPECT_EQ(rig.State(RS::StencilEnable), 0u);

    // The states sent while adding must go from the record first, or the check for no calls below
    // could not hold.
    rig.log->Clear();
    rig.shaders.SetShader(blended);
    EXPECT_TRUE(rig.log->Lines().empty()) << "the current shader is sent again";

    rig.shaders.SetShader(plain);
    EXPECT_EQ(rig.State(RS::Lighting), 1u);
    EXPECT_EQ(rig.State(RS::DepthWriteEnable), 1u);
    EXPECT_EQ(rig.State(RS::AlphaTestEnable), 0u);
    EXPECT_EQ(rig.State(RS::BlendEnable), 0u);
    // Equal states stay in the cache: the depth test of both shaders is not sent again.
    for (const std::string& line : rig.Lines("SetRenderState"))
        EXPECT_EQ(line.find("DepthFunc"), std::string::npos) << line;
    // Both shaders use the same default stages, so the switch sends no stage state.
    EXPECT_TRUE(rig.Lines("SetStageState").empty());

    rig.shaders.SetShader(nullptr);  // ignored: the current shader stays
    EXPECT_EQ(rig.shaders.CurrentShader(), plain);
}

// Depth function 0 means no depth test, not a test that never passes, so the device's depth test
// is switched off even though an offset is given.
TEST(ShaderManager, DepthFunctionZeroSwitchesTheDepthTestOff)
{
    ShaderRig rig;
    ShaderDesc d;
    d.depthFunction = 0;
    d.depthOffset = 5;
    rig.shaders.AddShader(d);
    EXPECT_EQ(rig.State(RS::DepthEnable), 0u);
}

// Against a cleared buffer a less-or-equal test passes everywhere, so for a shader that writes no
// depth the test can be off without changing the picture. A greater test would reject everything
// there and has to stay on.
TEST(ShaderManager, OnAnEmptyDepthBufferATestThatCouldRejectNothingIsSkippedUntilDepthIsWritten)
{
    ShaderRig rig;
    Shader* blended = rig.shaders.AddShader(Blended());  // less-or-equal, writes no depth
    ShaderDesc greaterDesc = Blended();
    greaterDesc.depthFunction = 5;  // greater: rejects everything in a cleared buffer
    Shader* greater = rig.shaders.AddShader(greaterDesc);
    Shader* writing = rig.shaders.AddShader(ShaderDesc());

    // The depth-writing shader was added last and is current here. Raising the flag is not undone
    // by that: it ends when such a shader is set afterwards.
    rig.shaders.SetDepthBufferEmpty(true);
    rig.shaders.SetShader(blended);
    EXPECT_EQ(rig.State(RS::DepthEnable), 0u);
    rig.shaders.SetShader(greater);
    EXPECT_EQ(rig.State(RS::DepthEnable), 1u);
    rig.shaders.SetShader(blended);
    EXPECT_EQ(rig.State(RS::DepthEnable), 0u);
    // Ended by the caller: the current shader tests again at once.
    rig.shaders.SetDepthBufferEmpty(false);
    EXPECT_EQ(rig.State(RS::DepthEnable), 1u);
    EXPECT_EQ(rig.State(RS::DepthFunc), U(gfx::CompareFunc::LessEqual));

    // Ended by the first shader that writes depth.
    rig.shaders.SetDepthBufferEmpty(true);
    // This shader may put depth in the buffer, so from here on less-or-equal can reject pixels.
    // The flag drops and the blended shader set next gets its test back.
    rig.shaders.SetShader(writing);
    EXPECT_FALSE(rig.shaders.DepthBufferEmpty());
    EXPECT_EQ(rig.State(RS::DepthEnable), 1u);
    rig.shaders.SetShader(blended);
    EXPECT_EQ(rig.State(RS::DepthEnable), 1u);
}

// Mask 0b101 has bit 1 clear, so only stage 0 is in use. Stage 1 is disabled, which ends the
// texture cascade, and stage 2 gets no states although its own bit is set.
TEST(ShaderManager, StagesUpToTheFirstClearMaskBitAreSetAndTheNextIsDisabled)
{
    ShaderRig rig;
    ShaderDesc d;
    d.stageMask = 0b101;
    rig.shaders.AddShader(d);
    EXPECT_EQ(rig.Device().GetStageState(0, SS::ColorOp), U(gfx::TextureOp::SelectArg1));
    EXPECT_EQ(rig.Device().GetStageState(0, SS::ColorArg2), U(gfx::TextureArg::Diffuse));
    EXPECT_EQ(rig.Device().GetStageState(0, SS::TransformFlags), U(gfx::TransformFlags::Disable));
    EXPECT_EQ(rig.Device().GetStageState(1, SS::ColorOp), U(gfx::TextureOp::Disable));
    EXPECT_EQ(rig.Device().GetStageState(1, SS::AlphaOp), U(gfx::TextureOp::Disable));
    // rfind with position 0 matches only at the start of the line, so this asks that no line
    // begins with the call for stage 2.
    for (const std::string& line : rig.Lines("SetStageState"))
        EXPECT_NE(line.rfind("SetStageState 2 ", 0), 0u) << line;
}

TEST(ShaderManager, GeneratedCoordinatesUseAnIdentityTransformOfThreeElements)
{
    ShaderRig rig;
    // A scaling is put in place beforehand, so finding the identity afterwards proves that the
    // shader wrote it and that it was not merely the initial value.
    rig.Device().SetTransform(gfx::TextureTransform(0), gfx::Matrix::Scaling(2, 2, 2));
    ShaderDesc d;
    // The 8 asks for the camera-space normal and the low bits give coordinate set 1. The device
    // receives the two as separate states.
    d.stages[0].texCoord = 8 + 1;
    rig.shaders.AddShader(d);
    EXPECT_EQ(rig.Device().GetStageState(0, SS::TexCoordIndex), 1u);
    EXPECT_EQ(rig.Device().GetStageState(0, SS::TexCoordGen), U(gfx::TexCoordGen::CameraSpaceNormal));
    EXPECT_EQ(rig.Device().GetStageState(0, SS::TransformFlags), U(gfx::TransformFlags::Count3));
    EXPECT_EQ(rig.Device().GetTransform(gfx::TextureTransform(0)), gfx::Matrix::Identity());
}

TEST(ShaderManager, ShaderVarsSetReferencesAndTheMatricesOfFlaggedStagesInUse)
{
    ShaderRig rig;
    ShaderDesc d;
    d.stageMask = 0b011;
    d.stages[1].textureMatrix = 1;
    d.stages[2].textureMatrix = 1;  // beyond the mask
    rig.shaders.AddShader(d);
    // A stage with a texture matrix and no generated coordinates transforms two elements, against
    // three for generated ones.
    EXPECT_EQ(rig.Device().GetStageState(1, SS::TransformFlags), U(gfx::TransformFlags::Count2));

    ShaderVars v;
    v.textureFactor = 0x80FF0000u;
    v.alphaRef = 17;
    v.stencilRef = 3;
    // With two-element coordinates the third row holds the translation, so this shifts u by 0.25.
    // The number is exact in binary, which allows the plain equality checks below.
    v.textureMatrices[1].m[2][0] = 0.25f;
    v.textureMatrices[2].m[2][0] = 0.5f;
    rig.log->Clear();
    rig.shaders.SetShaderVars(&v);
    EXPECT_EQ(rig.State(RS::TextureFactor), 0x80FF0000u);
    EXPECT_EQ(rig.State(RS::AlphaRef), 17u);
    EXPECT_EQ(rig.State(RS::StencilRef), 3u);
    // Stages 1 and 2 both ask for a matrix, but mask 0b011 leaves stage 2 out, so a single
    // transform is sent.
    ASSERT_EQ(rig.Lines("SetTransform").size(), 1u);
    EXPECT_EQ(rig.Device().GetTransform(gfx::TextureTransform(1)).m[2][0], 0.25f);

    // Without variables: the defaults, and the texture matrices stay.
    rig.log->Clear();
    rig.shaders.SetShaderVars(nullptr);
    EXPECT_EQ(rig.State(RS::TextureFactor), 0u);
    EXPECT_EQ(rig.State(RS::StencilRef), 1u);
    EXPECT_EQ(rig.State(RS::AlphaRef), 254u);
    EXPECT_TRUE(rig.Lines("SetTransform").empty());
    EXPECT_EQ(rig.Device().GetTransform(gfx::TextureTransform(1)).m[2][0], 0.25f);

    // Setting the same defaults a second time must cost no device call at all.
    rig.log->Clear();
    rig.shaders.SetShaderVars(nullptr);
    EXPECT_TRUE(rig.log->Lines().empty());
}

TEST(ShaderManager, OverrideShaderDecidesTheStencilStates)
{
    ShaderRig rig;
    Shader* stenciled = rig.shaders.AddShader(Stenciled());
    EXPECT_EQ(rig.State(RS::StencilEnable), 1u);
    EXPECT_EQ(rig.State(RS::StencilFunc), U(gfx::CompareFunc::Always));
    EXPECT_EQ(rig.State(RS::StencilPass), U(gfx::StencilOp::Replace));
    Shader* plain = rig.shaders.AddShader(ShaderDesc());
    // Adding the plain shader made it current, so the stenciled one is set again to have it
    // current when the override arrives.
    rig.shaders.SetShader(stenciled);

    // Set while the stenciled shader is current, the override still applies to its next SetShader.
    rig.shaders.SetOverrideShader(plain);
    // Setting the current shader again normally does nothing. A changed override has to defeat
    // that shortcut, or the old stencil states would stay on the device.
    rig.shaders.SetShader(stenciled);
    EXPECT_EQ(rig.State(RS::StencilEnable), 0u);
    EXPECT_EQ(rig.State(RS::BlendEnable), 0u);

    rig.shaders.SetOverrideShader(nullptr);
    // Clearing the override counts as a change too, so the shader's own stencil states return
    // although it is still current.
    rig.shaders.SetShader(stenciled);
    EXPECT_EQ(rig.State(RS::StencilEnable), 1u);

    // The reverse: an override with a stencil test gives it to a shader without one.
    rig.shaders.SetOverrideShader(stenciled);
    rig.shaders.SetShader(plain);
    EXPECT_EQ(rig.State(RS::StencilEnable), 1u);
}

TEST(ShaderManager, RemovingTheCurrentShaderClearsTheCurrentAndOverride)
{
    ShaderRig rig;
    Shader* a = rig.shaders.AddShader(Blended());
    rig.shaders.SetOverrideShader(a);
    rig.shaders.SetShader(a);
    // This drops the only reference, so a dangles afterwards. Had the manager kept it, a new
    // shader allocated at the same address would pass for the current one and never be sent.
    rig.shaders.RemoveShader(a);
    EXPECT_EQ(rig.shaders.CurrentShader(), nullptr);
    EXPECT_EQ(rig.shaders.OverrideShader(), nullptr);

    // A shader made after it is sent in full, wherever it lives.
    Shader* b = rig.shaders.AddShader(Blended());
    rig.log->Clear();
    // Adding b made it current, so without this call SetShader would skip it.
    rig.shaders.ForgetCurrent();
    rig.facility->ResetDefaultStates();  // empties the caches as a device reset does
    // The reset sends states of its own; they are cleared so that what is recorded next comes from
    // SetShader alone.
    rig.log->Clear();
    rig.shaders.SetShader(b);
    EXPECT_FALSE(rig.Lines("SetRenderState").empty());
    EXPECT_EQ(rig.State(RS::BlendEnable), 1u);

    // The pointer does not address a Shader, so RemoveShader must look it up by address and not
    // read through it.
    rig.shaders.RemoveShader(reinterpret_cast<Shader*>(&rig));  // not one of ours: ignored
    EXPECT_EQ(rig.shaders.Shaders().size(), 1u);
}

// Gives each colour different channels so that a mix-up of order shows: ambient 51 and 102 become
// 0.2 red and 0.4 green on the device, and emissive is blue alone with alpha 0.
MeshMaterial ColouredMaterial()
{
    MeshMaterial m;
    m.ambient = Color{255, 51, 102, 0};     // a, r, g, b
    m.emissive = Color{0, 0, 0, 255};
    m.diffuse = Color{128, 9, 9, 9};        // only alpha counts
    m.specular = Color{255, 255, 255, 255};
    m.power = 12.0f;
    return m;
}

TEST(ShaderManager, MaterialsAreSharedByColoursAndTextures)
{
    ShaderRig rig;
    MeshMaterial m = ColouredMaterial();
    m.textures[0] = FakeTexture(1);
    Material* a = rig.shaders.AddMaterial(m);
    Material* b = rig.shaders.AddMaterial(m);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->referenceCount, 2);

    MeshMaterial otherTexture = m;
    // Only the last of the eight slots differs, which is enough to make another material with the
    // same colours.
    otherTexture.textures[7] = FakeTexture(2);
    Material* c = rig.shaders.AddMaterial(otherTexture);
    EXPECT_NE(c, a);
    EXPECT_EQ(c->colours, a->colours);  // one pool entry for the same colours
    EXPECT_EQ(rig.shaders.ColourPool().size(), 1u);
    // The pool entry counts every AddMaterial call that used it, shared or not: two for a and one
    // for c.
    EXPECT_EQ(a->colours->useCount, 3);

    MeshMaterial otherDiffuse = m;
    otherDiffuse.diffuse.r = 200;  // not used: same entry, same material
    // This raises a to three references, which is why three removals follow below.
    EXPECT_EQ(rig.shaders.AddMaterial(otherDiffuse), a);
    otherDiffuse.diffuse.a = 1;
    EXPECT_NE(rig.shaders.AddMaterial(otherDiffuse)->colours, a->colours);
    EXPECT_EQ(rig.shaders.ColourPool().size(), 2u);

    rig.shaders.RemoveMaterial(a);
    rig.shaders.RemoveMaterial(a);
    EXPECT_EQ(a->referenceCount, 1);
    // The third removal deletes a. The material with the other texture and the one with diffuse
    // alpha 1 remain.
    rig.shaders.RemoveMaterial(a);
    EXPECT_EQ(rig.shaders.Materials().size(), 2u);
    EXPECT_EQ(rig.shaders.ColourPool().size(), 2u);  // entries stay
}

TEST(ShaderManager, SetMaterialSendsColoursOnChangeAndBindsEightTextures)
{
    ShaderRig rig;
    MeshMaterial m = ColouredMaterial();
    m.textures[0] = FakeTexture(1);
    m.textures[3] = FakeTexture(3);
    // The first material is sent at once: no later SetMaterial can skip colours never sent.
    Material* first = rig.shaders.AddMaterial(m);
    EXPECT_EQ(rig.shaders.CurrentMaterial(), first);
    ASSERT_EQ(rig.Lines("SetMaterial").size(), 1u);
    const gfx::Material& sent = rig.Device().GetMaterial();
    // Channels are divided by 255. Diffuse goes out as white whatever its red, green and blue are,
    // and keeps only its alpha of 128.
    EXPECT_EQ(sent.diffuse, (gfx::ColorValue{1.0f, 1.0f, 1.0f, 128 / 255.0f}));
    EXPECT_EQ(sent.ambient, (gfx::ColorValue{51 / 255.0f, 102 / 255.0f, 0.0f, 1.0f}));
    EXPECT_EQ(sent.emissive, (gfx::ColorValue{0.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(sent.specular, (gfx::ColorValue{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(sent.power, 12.0f);
    // All eight stages are bound in order, empty ones with null, so no texture of an earlier
    // material is left on a stage.
    ASSERT_EQ(rig.target.textures.size(), 8u);
    EXPECT_EQ(rig.target.textures[0], std::make_pair(0, FakeTexture(1)));
    EXPECT_EQ(rig.target.textures[3], std::make_pair(3, FakeTexture(3)));
    EXPECT_EQ(rig.target.textures[7], std::make_pair(7, static_cast<TextureHandle*>(nullptr)));

    // With a material current, a new one is set at once.
    MeshMaterial sameColours = m;
    sameColours.textures[0] = FakeTexture(2);
    rig.log->Clear();
    Material* second = rig.shaders.AddMaterial(sameColours);
    EXPECT_EQ(rig.shaders.CurrentMaterial(), second);
    EXPECT_TRUE(rig.Lines("SetMaterial").empty()) << "same colours are not sent again";
    // Colours are skipped when equal, but a new material binds its textures again: 8 from the
    // first and 8 from the second.
    EXPECT_EQ(rig.target.textures.size(), 16u);

    rig.log->Clear();
    rig.target.textures.clear();
    // Neither call does anything: the second material is already current, and null is ignored.
    rig.shaders.SetMaterial(second);
    rig.shaders.SetMaterial(nullptr);
    EXPECT_TRUE(rig.log->Lines().empty());
    EXPECT_TRUE(rig.target.textures.empty());

    MeshMaterial dark;
    Material* third = rig.shaders.AddMaterial(dark);
    EXPECT_EQ(rig.Lines("SetMaterial").size(), 1u);
    EXPECT_EQ(rig.shaders.CurrentMaterial(), third);
}

TEST(ShaderManager, RemovingTheCurrentMaterialClearsTheCurrent)
{
    ShaderRig rig;
    MeshMaterial m = ColouredMaterial();
    Material* a = rig.shaders.AddMaterial(m);
    ASSERT_EQ(rig.shaders.CurrentMaterial(), a);
    rig.shaders.RemoveMaterial(a);
    EXPECT_EQ(rig.shaders.CurrentMaterial(), nullptr);

    // The next material, wherever it lives, is sent in full.
    rig.log->Clear();
    rig.target.textures.clear();
    // The colours are the same as before, but with no current material there is nothing to compare
    // them with, so they are sent again along with all eight textures.
    Material* b = rig.shaders.AddMaterial(m);
    EXPECT_EQ(rig.shaders.CurrentMaterial(), b);
    EXPECT_EQ(rig.Lines("SetMaterial").size(), 1u);
    EXPECT_EQ(rig.target.textures.size(), 8u);
}

TEST(ShaderManager, ForgetCurrentMakesTheNextSetsReachTheDevice)
{
    ShaderRig rig;
    Shader* s = rig.shaders.AddShader(Blended());
    Material* m = rig.shaders.AddMaterial(ColouredMaterial());
    // Both halves are needed: the reset empties the state caches, while this makes the manager
    // forget which shader and material are current. Without it the two sets below would be skipped
    // and the device would keep its default states.
    rig.shaders.ForgetCurrent();
    rig.facility->ResetDefaultStates();
    rig.log->Clear();
    rig.shaders.SetShader(s);
    rig.shaders.SetMaterial(m);
    EXPECT_EQ(rig.State(RS::BlendEnable), 1u);
    EXPECT_EQ(rig.Lines("SetMaterial").size(), 1u);
}

}  // namespace
}  // namespace zk
