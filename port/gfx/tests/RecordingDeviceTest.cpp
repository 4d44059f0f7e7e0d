/*
 * Pins down how the recording device answers calls: it keeps state and buffer contents, writes
 * calls to a text log and refuses arguments out of range. Resources are owned by the test through
 * smart pointers, while the device holds plain bindings that it drops when a resource dies or a
 * reset succeeds. A RecordingScript sets which adapters, formats and limits are reported, and
 * FailNext, SetStatus and ScriptValidate steer single outcomes. The light switching of StateBlock
 * is also tested directly, with no device in between.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "port/gfx/RecordingDevice.h"

using namespace port::gfx;

namespace {
// States are stored as raw 32-bit values, so enums of different types are cast here before they
// are set or compared.
uint32_t U(auto e) { return static_cast<uint32_t>(e); }
}  // namespace

TEST(GfxRecording, DefaultStatesAreTheDocumentedOnes) {
  RecordingDevice d;
  struct Case {
    RenderState s;
    uint32_t v;
  } cases[] = {
      {RenderState::Lighting, 1},
      {RenderState::SpecularEnable, 0},
      {RenderState::LocalViewer, 1},
      {RenderState::ColorVertex, 1},
      {RenderState::DiffuseMaterialSource, U(MaterialSource::Color1)},
      {RenderState::SpecularMaterialSource, U(MaterialSource::Color2)},
      {RenderState::AmbientMaterialSource, U(MaterialSource::Material)},
      {RenderState::DepthEnable, 1},
      {RenderState::DepthWriteEnable, 1},
      {RenderState::DepthFunc, U(CompareFunc::LessEqual)},
      {RenderState::StencilFunc, U(CompareFunc::Always)},
      {RenderState::StencilMask, 0xFFFFFFFF},
      {RenderState::AlphaFunc, U(CompareFunc::Always)},
      {RenderState::SrcBlend, U(BlendFactor::One)},
      {RenderState::DestBlend, U(BlendFactor::Zero)},
      {RenderState::TextureFactor, 0xFFFFFFFF},
      {RenderState::FogEnd, FloatBits(1.0f)},
      {RenderState::CullMode, U(CullMode::CounterClockwise)},
      {RenderState::ClipPlaneEnable, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(d.GetRenderState(c.s), c.v) << RenderStateName(c.s);
  EXPECT_EQ(d.GetStageState(0, StageState::ColorOp), U(TextureOp::Modulate));
  EXPECT_EQ(d.GetStageState(0, StageState::AlphaOp), U(TextureOp::SelectArg1));
  EXPECT_EQ(d.GetStageState(1, StageState::ColorOp), U(TextureOp::Disable));
  EXPECT_EQ(d.GetStageState(3, StageState::TexCoordIndex), 3u);
  EXPECT_EQ(d.GetStageState(2, StageState::ColorArg1), U(TextureArg::Texture));
  EXPECT_EQ(d.GetStageState(2, StageState::ColorArg2), U(TextureArg::Current));
  EXPECT_EQ(d.GetStageState(5, StageState::MinFilter), U(TextureFilter::Point));
  EXPECT_EQ(d.GetStageState(5, StageState::MipFilter), U(TextureFilter::None));
  EXPECT_TRUE(d.GetTransform(TransformKind::Texture7) == Matrix::Identity());
}

TEST(GfxRecording, RecordsCallsInOrderWithArguments) {
  RecordingDevice d;
  d.SetRenderState(RenderState::DepthFunc, U(CompareFunc::Less));
  d.SetRenderState(RenderState::FogStart, FloatBits(15001.0f));
  d.SetStageState(1, StageState::ColorOp, U(TextureOp::Modulate2x));
  d.Clear(kClearTarget | kClearDepth, 0xFF102030, 1.0f, 0);
  d.SetTexture(0, nullptr);
  // Float states are passed as their bits yet logged as numbers: FogStart reads 15001, while
  // DepthFunc shows the enum's value 2. The 3 in the Clear line is the target and depth flags
  // combined.
  EXPECT_EQ(d.Log().Lines(), (std::vector<std::string>{"SetRenderState DepthFunc 2",
                                                        "SetRenderState FogStart 15001",
                                                        "SetStageState 1 ColorOp 4",
                                                        "Clear 3 0xFF102030 1 0",
                                                        "SetTexture 0 null"}));
  EXPECT_EQ(d.Log().Count("SetRenderState"), 2u);
}

TEST(GfxRecording, OutOfTableValuesAreKeptAndReportedNotUsed) {
  RecordingDevice d;
  uint32_t passes = 7;
  EXPECT_EQ(d.Validate(&passes), ValidateResult::Ok);
  EXPECT_EQ(passes, 1u);
  // The setter stores a value outside the enum and succeeds; Validate is what reports it, and it
  // then sets the pass count to 0.
  EXPECT_TRUE(d.SetStageState(0, StageState::ColorOp, 0x7FFFFFFF));
  EXPECT_EQ(d.Validate(&passes), ValidateResult::UnsupportedColorOperation);
  EXPECT_EQ(passes, 0u);
  d.SetStageState(0, StageState::ColorOp, U(TextureOp::Modulate));
  d.SetStageState(0, StageState::AlphaArg2, 0x7FFFFFFF);
  EXPECT_EQ(d.Validate(nullptr), ValidateResult::UnsupportedAlphaArg);
  d.SetStageState(0, StageState::AlphaArg2, U(TextureArg::Current));
  d.SetRenderState(RenderState::SrcBlend, 0x7FFFFFFF);
  EXPECT_EQ(d.Validate(nullptr), ValidateResult::ConflictingRenderState);
  // Unknown states and stages are refused outright.
  EXPECT_FALSE(d.SetRenderState(static_cast<RenderState>(0x7FFFFFFF), 1));
  EXPECT_FALSE(d.SetStageState(8, StageState::ColorOp, 1));
  EXPECT_FALSE(d.SetTransform(static_cast<TransformKind>(99), Matrix::Identity()));
  // SrcBlend is still out of range here, so a scripted answer takes precedence over the computed
  // one.
  d.ScriptValidate(ValidateResult::TooManyOperations);
  EXPECT_EQ(d.Validate(nullptr), ValidateResult::TooManyOperations);
}

TEST(GfxRecording, BuffersKeepWhatWasWrittenAndDrawsCheckRanges) {
  RecordingDevice d;
  auto vb = d.CreateVertexBuffer(4 * 24, BufferUsage::Static);
  auto ib = d.CreateIndexBuffer(6 * 2, IndexFormat::Index16, BufferUsage::Dynamic);
  ASSERT_TRUE(vb && ib);
  EXPECT_EQ(ib->IndexCount(), 6u);
  // Offset and size are in bytes: 2 and 4 cover the second and third 16-bit index, which is why
  // the contents are read back from byte 2 below.
  auto* idx = static_cast<uint16_t*>(d.Lock(*ib, 2, 4, LockMode::Discard));
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(d.Lock(*ib, 0, 0, LockMode::Normal), nullptr);  // already locked
  idx[0] = 5;
  idx[1] = 6;
  EXPECT_TRUE(d.Unlock(*ib));
  const auto& bytes = *d.Contents(*ib);
  uint16_t got[2];
  std::memcpy(got, bytes.data() + 2, 4);
  EXPECT_EQ(got[0], 5);
  EXPECT_EQ(got[1], 6);
  EXPECT_EQ(d.Lock(*vb, 90, 8, LockMode::Normal), nullptr);  // past the end

  EXPECT_FALSE(d.DrawIndexed(PrimitiveType::TriangleList, 0, 4, 0, 2));  // nothing bound
  d.SetStreamSource(vb.get(), 24);
  d.SetVertexFormat(kVertexPosition | kVertexDiffuse | kVertexTex1);
  d.SetIndices(ib.get(), 0);
  // Two triangles use indices 0 to 5 and vertices 0 to 3, exactly what the buffers hold. The
  // indices written above, 5 and 6, lie beyond those vertices and the draw still passes, so the
  // check concerns the declared ranges and not the stored index values.
  EXPECT_TRUE(d.DrawIndexed(PrimitiveType::TriangleList, 0, 4, 0, 2));
  EXPECT_FALSE(d.DrawIndexed(PrimitiveType::TriangleList, 0, 4, 1, 2));  // 7 indices of 6
  EXPECT_FALSE(d.DrawIndexed(PrimitiveType::TriangleList, 1, 4, 0, 2));  // vertex 4 of 4
  // A strip of two triangles needs 2 + 2 = 4 indices; starting at index 2, they end exactly at the
  // sixth.
  EXPECT_TRUE(d.DrawIndexed(PrimitiveType::TriangleStrip, 0, 4, 2, 2));
  d.SetVertexFormat(kVertexPosition | kVertexNormal | kVertexTex1);  // 32 bytes > stride 24
  EXPECT_FALSE(d.DrawIndexed(PrimitiveType::TriangleList, 0, 4, 0, 2));

  const float line[2][4] = {{0, 0, 0, 0}, {1, 1, 1, 0}};
  d.SetVertexFormat(kVertexPosition | kVertexDiffuse);
  // One line takes two vertices, each 12 bytes of position and 4 of colour, which matches the
  // 16-byte stride.
  EXPECT_TRUE(d.DrawFromMemory(PrimitiveType::LineList, 1, line, 16));
  EXPECT_EQ(d.Stream(), nullptr);  // a draw from memory leaves no stream and no indices
  EXPECT_EQ(d.Indices(), nullptr);
  EXPECT_EQ(d.Log().Lines().back(), "DrawFromMemory LineList 1 16");
}

TEST(GfxRecording, ResetNeedsBuffersAndRenderTargetsReleased) {
  RecordingDevice d;
  auto vb = d.CreateVertexBuffer(64, BufferUsage::Dynamic);
  auto tex = d.CreateTexture(8, 8, 1, TextureFormat::A8R8G8B8);
  auto cube = d.CreateCubeTexture(16, 1, TextureFormat::X8R8G8B8, true);
  d.SetTexture(2, tex.get());
  d.SetRenderState(RenderState::Lighting, 0);
  PresentParams p;
  p.width = 800;
  p.height = 600;
  // The vertex buffer and the cube texture, created as a render target, are both alive. After the
  // first is released, the cube alone still blocks the reset.
  EXPECT_FALSE(d.Reset(p));
  vb.reset();
  EXPECT_FALSE(d.Reset(p));
  cube.reset();
  EXPECT_TRUE(d.Reset(p));
  EXPECT_EQ(d.GetViewport(), (Viewport{0, 0, 800, 600, 0.0f, 1.0f}));
  // A successful reset returns states to their defaults and clears bindings, so the caller has to
  // set both again, even for textures that survived.
  EXPECT_EQ(d.GetRenderState(RenderState::Lighting), 1u);
  EXPECT_EQ(d.BoundTexture(2), nullptr);
  EXPECT_TRUE(d.SetTexture(2, tex.get()));  // plain textures survive a reset
  // Fails one call only: the reset in state NotReset below succeeds with no further preparation.
  d.FailNext("Reset");
  EXPECT_FALSE(d.Reset(p));
  EXPECT_TRUE(d.Log().Contains("Reset 800 600 32 window !failed"));
  d.SetStatus(DeviceStatus::Lost);
  EXPECT_FALSE(d.Reset(p));
  // Lost refuses a reset outright, NotReset allows it, and success brings the status back to Ok.
  d.SetStatus(DeviceStatus::NotReset);
  EXPECT_TRUE(d.Reset(p));
  EXPECT_EQ(d.Status(), DeviceStatus::Ok);
}

TEST(GfxRecording, DestroyedResourcesAreUnbound) {
  RecordingDevice d;
  auto tex = d.CreateTexture(4, 4, 0, TextureFormat::A8R8G8B8);
  // Zero levels asks for the full chain: 4, 2 and 1 pixels make three.
  ASSERT_EQ(tex->Levels(), 3);
  d.SetTexture(0, tex.get());
  const uint32_t id = tex->Id();
  tex.reset();
  EXPECT_EQ(d.BoundTexture(0), nullptr);
  EXPECT_TRUE(d.Log().Contains("Release #" + std::to_string(id)));
  RecordingDevice other;
  auto foreign = other.CreateTexture(4, 4, 1, TextureFormat::A8R8G8B8);
  EXPECT_FALSE(d.SetTexture(0, foreign.get()));
}

TEST(GfxRecording, TextureLevelsAreScaledToTheirSize) {
  RecordingDevice d;
  auto tex = d.CreateTexture(4, 2, 2, TextureFormat::Dxt5);
  ASSERT_TRUE(tex);
  std::vector<uint32_t> src(8, 0xFF808080u);
  src[0] = 0xFF000000u;
  ASSERT_TRUE(d.LoadTextureLevel(*tex, 1, {src.data(), 4, 2, 16, SourceFormat::A8R8G8B8}));
  const auto* l1 = d.Level(*tex, 0, 1);
  ASSERT_NE(l1, nullptr);
  ASSERT_EQ(l1->size(), 2u);  // level 1 of 4x2 is 2x1
  // The 4x2 source is averaged down in 2x2 blocks; the left one holds one black and three 0x80
  // pixels, so 3 * 128 / 4 = 96 = 0x60.
  EXPECT_EQ((*l1)[0], 0xFF606060u);
  // A level that was never loaded has no contents, though the texture has it.
  EXPECT_EQ(d.Level(*tex, 0, 0), nullptr);
  EXPECT_FALSE(d.LoadTextureLevel(*tex, 2, {src.data(), 4, 2, 16, SourceFormat::A8R8G8B8}));
  RecordingScript s;
  s.textureFormats = {TextureFormat::A8R8G8B8};
  RecordingDevice narrow({}, nullptr, s);
  EXPECT_EQ(narrow.CreateTexture(4, 4, 1, TextureFormat::Dxt1), nullptr);
  EXPECT_FALSE(narrow.IsTextureFormatSupported(TextureFormat::A4R4G4B4));
}

TEST(GfxRecording, DriverAnswersFromItsScript) {
  RecordingScript s;
  s.adapters.push_back({"second", "Second adapter", 0x10DE});
  s.modes = {{{640, 480, 16, 60}, {640, 480, 32, 75}}, {}};
  Caps noTnl;
  noTnl.hardwareTransformAndLight = false;
  noTnl.maxActiveLights = 2;
  // Caps are given for adapter 0 only, so adapter 1 falls back to the default, which has hardware
  // transform.
  s.caps = {noTnl};
  s.depthFormats = {DepthFormat::D15S1, DepthFormat::D16};
  RecordingDriver drv(s);
  EXPECT_EQ(drv.AdapterCount(), 2);
  EXPECT_EQ(drv.Adapter(1).vendorId, 0x10DEu);
  EXPECT_EQ(drv.Modes(0).size(), 2u);
  EXPECT_TRUE(drv.Modes(1).empty());
  EXPECT_FALSE(drv.GetCaps(0).hardwareTransformAndLight);
  EXPECT_TRUE(drv.GetCaps(1).hardwareTransformAndLight);
  EXPECT_TRUE(drv.CheckDepthFormat(0, 32, DepthFormat::D16));
  EXPECT_FALSE(drv.CheckDepthFormat(0, 32, DepthFormat::D24S8));
  PresentParams p;
  p.depthFormat = DepthFormat::D24S8;
  EXPECT_EQ(drv.CreateDevice(0, p, VertexProcessing::Software), nullptr);
  p.depthFormat = DepthFormat::D16;
  auto dev = drv.CreateDevice(0, p, VertexProcessing::Software);
  ASSERT_NE(dev, nullptr);
  dev->Clear(kClearTarget, 0, 1.0f, 0);
  const auto& lines = drv.Log().Lines();
  // The device writes to the driver's log, so its Clear follows the line for its creation.
  EXPECT_EQ(lines[lines.size() - 2], "CreateDevice 0 640 480 32 Software");
  EXPECT_EQ(lines.back(), "Clear 1 0x00000000 1 0");
  // The scripted light limit holds.
  EXPECT_TRUE(dev->EnableLight(0, true));
  // The limit of 2 counts lights that are on, not their indices: 0 and 7 fit, and 3 would be a
  // third.
  EXPECT_TRUE(dev->EnableLight(7, true));
  EXPECT_FALSE(dev->EnableLight(3, true));
  EXPECT_TRUE(dev->EnableLight(0, true));  // already on
  EXPECT_FALSE(dev->EnableLight(Device::kMaxLightIndex, true));
}

// The light switching both back ends share: what changed, the limit, and the default light a
// never-set light gets while a set one is kept.
TEST(GfxStateBlock, EnableLightReportsChangesKeepsTheLimitAndGivesTheDefaultLight) {
  using Switch = StateBlock::LightSwitch;
  StateBlock st;
  Light red;
  red.diffuse = {1, 0, 0, 0};
  st.lights.resize(3);
  st.lights[2] = std::make_unique<Light>(red);
  EXPECT_EQ(st.EnableLight(5, false, 2), Switch::Unchanged);
  // Index 5 lies past the three slots, so the list grows to reach it and the slot gets a white
  // default light.
  EXPECT_EQ(st.EnableLight(5, true, 2), Switch::Changed);
  ASSERT_GE(st.lights.size(), 6u);
  ASSERT_NE(st.lights[5], nullptr);
  EXPECT_EQ(st.lights[5]->diffuse, (ColorValue{1, 1, 1, 0}));
  EXPECT_EQ(st.EnableLight(5, true, 2), Switch::Unchanged);
  EXPECT_EQ(st.EnableLight(2, true, 2), Switch::Changed);
  EXPECT_EQ(st.lights[2]->diffuse, red.diffuse);  // set before: kept
  // Lights 5 and 2 already fill the limit. The refusal leaves no trace: slot 0 stays empty.
  EXPECT_EQ(st.EnableLight(0, true, 2), Switch::TooMany);
  EXPECT_EQ(st.lights[0], nullptr);
  EXPECT_EQ(st.EnableLight(5, false, 2), Switch::Changed);
  EXPECT_EQ(st.enabledLights, (std::vector<uint32_t>{2}));
  EXPECT_EQ(st.EnableLight(0, true, 0), Switch::TooMany);
}

TEST(GfxRecording, CaptureGivesTheClearedFrameAfterPresent) {
  PresentParams p;
  p.width = 4;
  p.height = 2;
  RecordingDevice d(p);
  Image img;
  EXPECT_FALSE(d.CaptureFrame(img));
  d.Clear(kClearTarget, 0x00123456, 1.0f, 0);
  d.Present();
  ASSERT_TRUE(d.CaptureFrame(img));
  EXPECT_EQ(img.width, 4);
  // The clear colour had alpha 0, but the captured frame is opaque.
  EXPECT_EQ(img.At(3, 1), 0xFF123456u);
  EXPECT_FALSE(d.SetViewport({2, 0, 3, 2, 0.0f, 1.0f}));  // wider than the target
}
