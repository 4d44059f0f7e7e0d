// Pixel tests of the OpenGL device, headless (SDL's offscreen driver). Every case states the
// colours Direct3D 8's documented fixed-function behaviour gives, worked out in the test, and
// writes what was rendered under $ZK_TEST_BINARY_DIR/gfx_pixels/ for a reviewer.
#include "port/gfx/testing/PictureFile.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "port/gfx/Device.h"

using namespace port::gfx;

namespace {

constexpr int kW = 64, kH = 64;

uint32_t U(auto e) { return static_cast<uint32_t>(e); }

struct C4 {
  float r = 0, g = 0, b = 0, a = 0;
};
C4 FromArgb(uint32_t c) {
  return {float((c >> 16) & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float(c & 0xFF) / 255,
          float(c >> 24) / 255};
}
uint32_t ToArgb(C4 c) {
  auto q = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return (q(c.a) << 24) | (q(c.r) << 16) | (q(c.g) << 8) | q(c.b);
}
// Captured pixels have no alpha (the back buffer has none): compare colour channels only.
::testing::AssertionResult Near(uint32_t got, uint32_t want, int tol) {
  for (int sh : {16, 8, 0}) {
    const int g = int((got >> sh) & 0xFF), w = int((want >> sh) & 0xFF);
    if (std::abs(g - w) > tol) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "got 0x%06X, want 0x%06X (tolerance %d)", got & 0xFFFFFF,
                    want & 0xFFFFFF, tol);
      return ::testing::AssertionFailure() << buf;
    }
  }
  return ::testing::AssertionSuccess();
}

struct TLVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
constexpr uint32_t kTL =
    kVertexPosition | kVertexPreTransformed | kVertexDiffuse | kVertexSpecular | kVertexTex1;

struct LitVertex {  // position, normal, one texture set: 32 bytes
  float x, y, z, nx, ny, nz, u, v;
};
constexpr uint32_t kLit = kVertexPosition | kVertexNormal | kVertexTex1;

void SavePpm(const std::string& name, const Image& img) {
  const char* dir = std::getenv("ZK_TEST_BINARY_DIR");
  std::string file = name;
  std::replace_if(file.begin(), file.end(), [](char c) { return !std::isalnum(uint8_t(c)) && c != '_'; }, '_');
  ::port::gfx::testing::WritePicture(std::filesystem::path(dir ? dir : ".") / "gfx_pixels", file,
                                         img.pixels.data(), img.width, img.height);
}

class GfxPixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Mesa's software rasteriser then draws on this thread: the pictures are tiny, and no
    // rasteriser threads are left running when the leak checker stops the process.
    setenv("LP_NUM_THREADS", "0", 0);
    std::string err;
    driver_ = CreateGLDriver(&err);
    ASSERT_TRUE(driver_) << err;
    PresentParams p;
    p.width = kW;
    p.height = kH;
    device_ = driver_->CreateDevice(0, p, VertexProcessing::Hardware);
    ASSERT_TRUE(device_) << driver_->LastError();
  }
  static void TearDownTestSuite() {
    device_.reset();
    driver_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(device_);
    PresentParams p;
    p.width = kW;
    p.height = kH;
    ASSERT_TRUE(device_->Reset(p)) << device_->LastError();
    ASSERT_TRUE(D().Clear(kClearTarget | kClearDepth | kClearStencil, 0xFF000000, 1.0f, 0));
    D().SetRenderState(RenderState::Lighting, 0);
  }
  Device& D() { return *device_; }

  void Quad(float x0, float y0, float x1, float y1, uint32_t diffuse, uint32_t specular = 0,
            float z = 0.5f, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    // Clockwise on screen, the front face under the default culling.
    const TLVertex v[6] = {{x0, y0, z, 1, diffuse, specular, u0, v0}, {x1, y0, z, 1, diffuse, specular, u1, v0},
                           {x1, y1, z, 1, diffuse, specular, u1, v1}, {x0, y0, z, 1, diffuse, specular, u0, v0},
                           {x1, y1, z, 1, diffuse, specular, u1, v1}, {x0, y1, z, 1, diffuse, specular, u0, v1}};
    ASSERT_TRUE(D().SetVertexFormat(kTL));
    ASSERT_TRUE(D().DrawFromMemory(PrimitiveType::TriangleList, 2, v, sizeof(TLVertex))) << D().LastError();
  }
  void FullQuad(uint32_t diffuse, uint32_t specular = 0) { Quad(0, 0, kW, kH, diffuse, specular); }

  // A quad in world space facing -z (towards a camera at the origin looking down +z).
  void LitQuad(float x0, float y0, float x1, float y1, float z, float nx = 0, float ny = 0,
               float nz = -1) {
    const LitVertex v[6] = {{x0, y1, z, nx, ny, nz, 0, 0}, {x1, y1, z, nx, ny, nz, 1, 0},
                            {x1, y0, z, nx, ny, nz, 1, 1}, {x0, y1, z, nx, ny, nz, 0, 0},
                            {x1, y0, z, nx, ny, nz, 1, 1}, {x0, y0, z, nx, ny, nz, 0, 1}};
    ASSERT_TRUE(D().SetVertexFormat(kLit));
    ASSERT_TRUE(D().DrawFromMemory(PrimitiveType::TriangleList, 2, v, sizeof(LitVertex))) << D().LastError();
  }
  void Perspective() {
    D().SetTransform(TransformKind::Projection, Matrix::PerspectiveFovLH(1.5707964f, 1.0f, 0.5f, 100.0f));
  }

  Image Shot(const std::string& name) {
    EXPECT_TRUE(D().Present());
    Image img;
    EXPECT_TRUE(D().CaptureFrame(img)) << D().LastError();
    EXPECT_EQ(img.width, kW);
    SavePpm(name, img);
    // After a present the back buffer holds an older frame: start the next one clean.
    D().Clear(kClearTarget | kClearDepth | kClearStencil, 0xFF000000, 1.0f, 0);
    return img;
  }

  std::unique_ptr<Texture> SolidTexture(uint32_t argb, int size = 4,
                                        TextureFormat f = TextureFormat::A8R8G8B8) {
    auto t = D().CreateTexture(size, size, 1, f);
    EXPECT_TRUE(t) << D().LastError();
    if (!t) return t;
    std::vector<uint32_t> px(size_t(size) * size, argb);
    EXPECT_TRUE(D().LoadTextureLevel(*t, 0, {px.data(), size, size, size * 4, SourceFormat::A8R8G8B8}));
    return t;
  }

  static std::unique_ptr<Driver> driver_;
  static std::unique_ptr<Device> device_;
};
std::unique_ptr<Driver> GfxPixels::driver_;
std::unique_ptr<Device> GfxPixels::device_;

}  // namespace

// ---------------------------------------------------------------- frame, clear, capture

TEST_F(GfxPixels, ClearIsLimitedToTheViewportAndCaptureIsTopRowFirst) {
  D().Clear(kClearTarget, 0xFF0000FF, 1.0f, 0);
  ASSERT_TRUE(D().SetViewport({0, 0, kW, 16, 0.0f, 1.0f}));  // the top 16 rows
  D().Clear(kClearTarget, 0xFFFF0000, 1.0f, 0);
  ASSERT_TRUE(D().SetViewport({40, 40, 10, 10, 0.0f, 1.0f}));
  D().Clear(kClearTarget, 0xFF00FF00, 1.0f, 0);
  EXPECT_FALSE(D().SetViewport({60, 0, 10, 10, 0.0f, 1.0f}));  // outside the target
  const Image img = Shot("clear_viewport");
  EXPECT_TRUE(Near(img.At(0, 0), 0xFF0000, 0));
  EXPECT_TRUE(Near(img.At(63, 15), 0xFF0000, 0));
  EXPECT_TRUE(Near(img.At(0, 16), 0x0000FF, 0));
  EXPECT_TRUE(Near(img.At(40, 40), 0x00FF00, 0));
  EXPECT_TRUE(Near(img.At(49, 49), 0x00FF00, 0));
  EXPECT_TRUE(Near(img.At(50, 49), 0x0000FF, 0));
  EXPECT_TRUE(Near(img.At(39, 40), 0x0000FF, 0));
}

TEST_F(GfxPixels, AScissorRectangleLimitsDrawsNotClearsUntilTheNextViewport) {
  // Rows count from the top; the rectangle is cut to the viewport.
  ASSERT_TRUE(D().SetScissorRect(8, 4, 16, 8));
  FullQuad(0xFFFFFFFF);
  D().Clear(kClearTarget, 0xFF0000FF, 1.0f, 0);  // the whole viewport, and the scissor stays
  FullQuad(0xFF00FF00);
  ASSERT_TRUE(D().SetViewport({32, 32, 32, 32, 0.0f, 1.0f}));
  ASSERT_TRUE(D().SetScissorRect(0, 0, 40, 40));
  FullQuad(0xFFFF0000);
  ASSERT_TRUE(D().SetViewport({32, 32, 32, 32, 0.0f, 1.0f}));  // the whole viewport again
  Quad(48, 48, 64, 64, 0xFFFFFF00);
  ASSERT_TRUE(D().SetScissorRect(0, 0, 0, 0));  // nothing
  FullQuad(0xFFFFFFFF);
  EXPECT_FALSE(D().SetScissorRect(0, 0, -1, 4));
  const Image img = Shot("scissor");
  EXPECT_TRUE(Near(img.At(8, 4), 0x00FF00, 0));
  EXPECT_TRUE(Near(img.At(23, 11), 0x00FF00, 0));
  EXPECT_TRUE(Near(img.At(7, 4), 0x0000FF, 0));
  EXPECT_TRUE(Near(img.At(24, 11), 0x0000FF, 0));
  EXPECT_TRUE(Near(img.At(8, 3), 0x0000FF, 0));
  EXPECT_TRUE(Near(img.At(8, 12), 0x0000FF, 0));
  EXPECT_TRUE(Near(img.At(32, 32), 0xFF0000, 0));
  EXPECT_TRUE(Near(img.At(39, 39), 0xFF0000, 0));
  EXPECT_TRUE(Near(img.At(40, 39), 0x0000FF, 0));
  EXPECT_TRUE(Near(img.At(31, 31), 0x0000FF, 0));
  EXPECT_TRUE(Near(img.At(63, 63), 0xFFFF00, 0));
  EXPECT_TRUE(Near(img.At(48, 48), 0xFFFF00, 0));
}

TEST_F(GfxPixels, PreTransformedVerticesHitPixelCentresOnIntegers) {
  // Edges on integer coordinates: a quad from 10 to 20 covers pixels 10..19 exactly.
  Quad(10, 10, 20, 20, 0xFFFFFFFF);
  const Image img = Shot("pretransformed_edges");
  EXPECT_TRUE(Near(img.At(10, 10), 0xFFFFFF, 0));
  EXPECT_TRUE(Near(img.At(19, 19), 0xFFFFFF, 0));
  EXPECT_TRUE(Near(img.At(9, 10), 0x000000, 0));
  EXPECT_TRUE(Near(img.At(20, 10), 0x000000, 0));
  EXPECT_TRUE(Near(img.At(10, 20), 0x000000, 0));
  std::vector<uint32_t> px(16);
  for (int i = 0; i < 16; ++i) px[size_t(i)] = 0xFF000000u | uint32_t(i * 16);
  auto t = D().CreateTexture(4, 4, 1, TextureFormat::A8R8G8B8);
  ASSERT_TRUE(D().LoadTextureLevel(*t, 0, {px.data(), 4, 4, 16, SourceFormat::A8R8G8B8}));
  D().SetTexture(0, t.get());
  D().SetStageState(0, StageState::ColorOp, U(TextureOp::SelectArg1));
  // Texel centres: with pixel centres on integers, edges half a pixel off map texels to pixels.
  Quad(29.5f, 29.5f, 33.5f, 33.5f, 0xFFFFFFFF);
  const Image img2 = Shot("pretransformed_texels");
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(Near(img2.At(30 + x, 30 + y), uint32_t((y * 4 + x) * 16), 0)) << x << "," << y;
}

TEST_F(GfxPixels, TransformedGeometryKeepsYUpAndScreenWinding) {
  // Identity transforms: clip space is the screen, y up. Only the upper half is covered.
  LitQuad(-1, 0, 1, 1, 0.5f);  // lighting is off: white
  const Image img = Shot("transformed_upper_half");
  EXPECT_TRUE(Near(img.At(32, 10), 0xFFFFFF, 0));
  EXPECT_TRUE(Near(img.At(32, 50), 0x000000, 0));

  struct Case {
    CullMode cull;
    bool clockwise;
    bool drawn;
  } cases[] = {{CullMode::CounterClockwise, true, true}, {CullMode::CounterClockwise, false, false},
               {CullMode::Clockwise, true, false},       {CullMode::Clockwise, false, true},
               {CullMode::None, false, true},            {CullMode::None, true, true}};
  for (const auto& c : cases) {
    D().Clear(kClearTarget, 0xFF000000, 1.0f, 0);
    D().SetRenderState(RenderState::CullMode, U(c.cull));
    const TLVertex cw[3] = {{10, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {50, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                            {10, 50, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    const TLVertex ccw[3] = {cw[0], cw[2], cw[1]};
    D().SetVertexFormat(kTL);
    D().DrawFromMemory(PrimitiveType::TriangleList, 1, c.clockwise ? cw : ccw, sizeof(TLVertex));
    const Image i = Shot("cull_" + std::to_string(U(c.cull)) + (c.clockwise ? "_cw" : "_ccw"));
    EXPECT_TRUE(Near(i.At(20, 20), c.drawn ? 0xFFFFFF : 0, 0)) << "cull " << U(c.cull) << " cw " << c.clockwise;
  }
}

// ---------------------------------------------------------------- texture stages

namespace {
// Direct3D 8's documented stage operations on colour (rgb) or alpha.
float RefOp(TextureOp op, float a, float b, float a1Alpha, float diffuseA, float texA, float factorA,
            float curA, float cur, bool colour) {
  switch (op) {
    case TextureOp::SelectArg1: return a;
    case TextureOp::SelectArg2: return b;
    case TextureOp::Modulate: return a * b;
    case TextureOp::Modulate2x: return 2 * a * b;
    case TextureOp::Modulate4x: return 4 * a * b;
    case TextureOp::Add: return a + b;
    case TextureOp::AddSigned: return a + b - 0.5f;
    case TextureOp::AddSigned2x: return 2 * (a + b - 0.5f);
    case TextureOp::Subtract: return a - b;
    case TextureOp::AddSmooth: return a + b - a * b;
    case TextureOp::BlendDiffuseAlpha: return a * diffuseA + b * (1 - diffuseA);
    case TextureOp::BlendTextureAlpha: return a * texA + b * (1 - texA);
    case TextureOp::BlendFactorAlpha: return a * factorA + b * (1 - factorA);
    case TextureOp::BlendTextureAlphaPremultiplied: return a + b * (1 - texA);
    case TextureOp::BlendCurrentAlpha: return a * curA + b * (1 - curA);
    case TextureOp::ModulateAlphaAddColor: return colour ? a + a1Alpha * b : a;
    case TextureOp::ModulateColorAddAlpha: return colour ? a * b + a1Alpha : a;
    case TextureOp::ModulateInvAlphaAddColor: return colour ? (1 - a1Alpha) * b + a : a;
    case TextureOp::ModulateInvColorAddAlpha: return colour ? (1 - a) * b + a1Alpha : a;
    default: return cur;  // the bump operations leave the current value
  }
}
}  // namespace

TEST_F(GfxPixels, EveryColourAndAlphaOperation) {
  const uint32_t tex = 0x80402090, dif = 0xC080C040, factor = 0x60A03070;
  const C4 T = FromArgb(tex), Dc = FromArgb(dif), F = FromArgb(factor);
  auto t = SolidTexture(tex);
  D().SetTexture(0, t.get());
  D().SetRenderState(RenderState::TextureFactor, factor);
  for (uint32_t op = 1; op < kTextureOpCount; ++op) {
    if (op == U(TextureOp::Premodulate)) continue;  // needs a second stage, below
    const auto o = static_cast<TextureOp>(op);
    // Colour: arg1 texture, arg2 diffuse.
    C4 want;
    if (o == TextureOp::DotProduct3) {
      const float dp = std::clamp(4 * ((T.r - .5f) * (Dc.r - .5f) + (T.g - .5f) * (Dc.g - .5f) + (T.b - .5f) * (Dc.b - .5f)), 0.0f, 1.0f);
      want = {dp, dp, dp, 1};
    } else {
      want.r = RefOp(o, T.r, Dc.r, T.a, Dc.a, T.a, F.a, Dc.a, Dc.r, true);
      want.g = RefOp(o, T.g, Dc.g, T.a, Dc.a, T.a, F.a, Dc.a, Dc.g, true);
      want.b = RefOp(o, T.b, Dc.b, T.a, Dc.a, T.a, F.a, Dc.a, Dc.b, true);
    }
    D().Clear(kClearTarget, 0xFF000000, 1.0f, 0);
    D().SetRenderState(RenderState::BlendEnable, 0);
    D().SetStageState(0, StageState::ColorOp, op);
    D().SetStageState(0, StageState::ColorArg1, U(TextureArg::Texture));
    D().SetStageState(0, StageState::ColorArg2, U(TextureArg::Diffuse));
    D().SetStageState(0, StageState::AlphaOp, U(TextureOp::SelectArg1));
    FullQuad(dif);
    const Image ci = Shot("stage_colour_op_" + std::to_string(op));
    EXPECT_TRUE(Near(ci.At(32, 32), ToArgb(want), 2)) << "colour op " << op;

    // Alpha: shown through blending (source alpha, zero) of a white colour over black.
    if (o == TextureOp::DotProduct3 || (op >= U(TextureOp::ModulateAlphaAddColor) && op <= U(TextureOp::ModulateInvColorAddAlpha)))
      continue;  // the dot product fills alpha through the colour op; the rest are colour-only
    const float wa = std::clamp(RefOp(o, T.a, Dc.a, T.a, Dc.a, T.a, F.a, Dc.a, Dc.a, false), 0.0f, 1.0f);
    D().Clear(kClearTarget, 0xFF000000, 1.0f, 0);
    D().SetStageState(0, StageState::ColorOp, U(TextureOp::SelectArg1));
    D().SetStageState(0, StageState::ColorArg1, U(TextureArg::Specular));
    D().SetStageState(0, StageState::AlphaOp, op);
    D().SetStageState(0, StageState::AlphaArg1, U(TextureArg::Texture));
    D().SetStageState(0, StageState::AlphaArg2, U(TextureArg::Diffuse));
    D().SetRenderState(RenderState::BlendEnable, 1);
    D().SetRenderState(RenderState::SrcBlend, U(BlendFactor::SrcAlpha));
    D().SetRenderState(RenderState::DestBlend, U(BlendFactor::Zero));
    FullQuad(dif, 0xFFFFFFFF);
    const Image ai = Shot("stage_alpha_op_" + std::to_string(op));
    EXPECT_TRUE(Near(ai.At(32, 32), ToArgb({wa, wa, wa, 1}), 2)) << "alpha op " << op;
  }
}

TEST_F(GfxPixels, StageArgumentsChainsAndAStageWithoutTexture) {
  auto t2 = SolidTexture(0xFF8040C0);
  // Stage 0: texture factor; stage 1: current + specular; stage 2 disabled stops the chain.
  D().SetRenderState(RenderState::TextureFactor, 0xFF204060);
  D().SetStageState(0, StageState::ColorOp, U(TextureOp::SelectArg1));
  D().SetStageState(0, StageState::ColorArg1, U(TextureArg::TextureFactor));
  D().SetStageState(1, StageState::ColorOp, U(TextureOp::Add));
  D().SetStageState(1, StageState::ColorArg1, U(TextureArg::Current));
  D().SetStageState(1, StageState::ColorArg2, U(TextureArg::Specular));
  D().SetStageState(1, StageState::AlphaOp, U(TextureOp::SelectArg1));
  D().SetStageState(1, StageState::AlphaArg1, U(TextureArg::Current));
  D().SetStageState(3, StageState::ColorOp, U(TextureOp::SelectArg1));  // beyond the disabled stage 2
  D().SetStageState(3, StageState::ColorArg1, U(TextureArg::Diffuse));
  Quad(0, 0, 32, 64, 0xFFFFFFFF, 0xFF101010);
  // Default stage 0 (texture x current) with no texture bound shows the diffuse colour.
  D().SetStageState(0, StageState::ColorOp, U(TextureOp::Modulate));
  D().SetStageState(0, StageState::ColorArg1, U(TextureArg::Texture));
  D().SetStageState(0, StageState::ColorArg2, U(TextureArg::Current));
  D().SetStageState(1, StageState::ColorOp, U(TextureOp::Disable));
  Quad(32, 0, 64, 32, 0xFF336699);
  // Premodulate: stage 0's result is multiplied by stage 1's texture before stage 1 runs.
  D().SetTexture(1, t2.get());
  D().SetStageState(0, StageState::ColorOp, U(TextureOp::Premodulate));
  D().SetStageState(0, StageState::ColorArg1, U(TextureArg::Diffuse));
  D().SetStageState(1, StageState::ColorOp, U(TextureOp::SelectArg1));
  D().SetStageState(1, StageState::ColorArg1, U(TextureArg::Current));
  Quad(32, 32, 64, 64, 0xFFFFFF80);
  const Image img = Shot("stage_chain");
  EXPECT_TRUE(Near(img.At(10, 10), 0x305070, 1));
  EXPECT_TRUE(Near(img.At(50, 10), 0x336699, 0));
  EXPECT_TRUE(Near(img.At(50, 50), ToArgb({0x80 / 255.f, 0x40 / 255.f, (0xC0 / 255.f) * (0x80 / 255.f), 1}), 2));
}

// ---------------------------------------------------------------- blending, alpha, depth, stencil

TEST_F(GfxPixels, BlendFactorPairs) {
  const uint32_t dst = 0xFF4080C0, src = 0x60C04020;
  const C4 S = FromArgb(src), Dd = FromArgb(dst);
  const float da = 1.0f;  // the back buffer has no alpha channel: destination alpha reads 1
  auto factor = [&](BlendFactor f, int ch) {
    const float s[3] = {S.r, S.g, S.b}, d[3] = {Dd.r, Dd.g, Dd.b};
    switch (f) {
      case BlendFactor::Zero: return 0.0f;
      case BlendFactor::One: return 1.0f;
      case BlendFactor::SrcColor: return s[ch];
      case BlendFactor::InvSrcColor: return 1 - s[ch];
      case BlendFactor::DestColor: return d[ch];
      case BlendFactor::InvDestColor: return 1 - d[ch];
      case BlendFactor::SrcAlpha: return S.a;
      case BlendFactor::InvSrcAlpha: return 1 - S.a;
      case BlendFactor::DestAlpha: return da;
      case BlendFactor::InvDestAlpha: return 1 - da;
      case BlendFactor::SrcAlphaSaturate: return std::min(S.a, 1 - da);
    }
    return 0.0f;
  };
  const BlendFactor pairs[][2] = {
      {BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha}, {BlendFactor::One, BlendFactor::One},
      {BlendFactor::Zero, BlendFactor::SrcColor},        {BlendFactor::DestColor, BlendFactor::Zero},
      {BlendFactor::InvDestColor, BlendFactor::One},     {BlendFactor::SrcColor, BlendFactor::InvSrcColor},
      {BlendFactor::DestAlpha, BlendFactor::InvDestAlpha}, {BlendFactor::SrcAlphaSaturate, BlendFactor::One},
      {BlendFactor::One, BlendFactor::InvSrcAlpha},      {BlendFactor::InvSrcAlpha, BlendFactor::DestColor},
      {BlendFactor::Zero, BlendFactor::InvDestColor},
  };
  D().SetStageState(0, StageState::ColorArg1, U(TextureArg::Diffuse));
  D().SetStageState(0, StageState::ColorOp, U(TextureOp::SelectArg1));
  D().SetStageState(0, StageState::AlphaArg1, U(TextureArg::Diffuse));
  for (const auto& p : pairs) {
    D().SetRenderState(RenderState::BlendEnable, 0);
    FullQuad(dst);
    D().SetRenderState(RenderState::BlendEnable, 1);
    D().SetRenderState(RenderState::SrcBlend, U(p[0]));
    D().SetRenderState(RenderState::DestBlend, U(p[1]));
    FullQuad(src);
    const float s[3] = {S.r, S.g, S.b}, d[3] = {Dd.r, Dd.g, Dd.b};
    float w[3];
    for (int ch = 0; ch < 3; ++ch) w[ch] = s[ch] * factor(p[0], ch) + d[ch] * factor(p[1], ch);
    const Image img = Shot("blend_" + std::to_string(U(p[0])) + "_" + std::to_string(U(p[1])));
    EXPECT_TRUE(Near(img.At(32, 32), ToArgb({w[0], w[1], w[2], 1}), 2)) << U(p[0]) << "," << U(p[1]);
  }
}

TEST_F(GfxPixels, AlphaTestFunctions) {
  struct Case {
    CompareFunc f;
    uint32_t ref;
    bool drawn;
  } cases[] = {{CompareFunc::Never, 0, false},       {CompareFunc::Less, 128, false},
               {CompareFunc::Less, 129, true},       {CompareFunc::Equal, 128, true},
               {CompareFunc::Equal, 127, false},     {CompareFunc::LessEqual, 128, true},
               {CompareFunc::Greater, 127, true},    {CompareFunc::Greater, 128, false},
               {CompareFunc::NotEqual, 128, false},  {CompareFunc::GreaterEqual, 128, true},
               {CompareFunc::GreaterEqual, 129, false}, {CompareFunc::Always, 255, true}};
  D().SetStageState(0, StageState::AlphaArg1, U(TextureArg::Diffuse));
  D().SetRenderState(RenderState::AlphaTestEnable, 1);
  for (const auto& c : cases) {
    D().Clear(kClearTarget, 0xFF000000, 1.0f, 0);
    D().SetRenderState(RenderState::AlphaFunc, U(c.f));
    D().SetRenderState(RenderState::AlphaRef, c.ref);
    FullQuad(0x80FFFFFF);  // alpha 128, colour white through the empty stage
    const Image img = Shot("alpha_test_" + std::to_string(U(c.f)) + "_" + std::to_string(c.ref));
    EXPECT_TRUE(Near(img.At(32, 32), c.drawn ? 0xFFFFFF : 0, 0)) << "func " << U(c.f) << " ref " << c.ref;
  }
}

TEST_F(GfxPixels, DepthFunctionsAndWrites) {
  struct Case {
    CompareFunc f;
    float z;
    bool drawn;
  } cases[] = {{CompareFunc::Less, 0.25f, true},         {CompareFunc::Less, 0.5f, false},
               {CompareFunc::LessEqual, 0.5f, true},     {CompareFunc::Equal, 0.5f, true},
               {CompareFunc::Equal, 0.75f, false},       {CompareFunc::Greater, 0.75f, true},
               {CompareFunc::Greater, 0.25f, false},     {CompareFunc::GreaterEqual, 0.5f, true},
               {CompareFunc::NotEqual, 0.5f, false},     {CompareFunc::Never, 0.1f, false},
               {CompareFunc::Always, 0.9f, true}};
  for (const auto& c : cases) {
    D().Clear(kClearTarget | kClearDepth, 0xFF000000, 0.5f, 0);
    D().SetRenderState(RenderState::DepthFunc, U(c.f));
    Quad(0, 0, kW, kH, 0xFFFFFFFF, 0, c.z);
    const Image img = Shot("depth_" + std::to_string(U(c.f)) + "_" + std::to_string(int(c.z * 100)));
    EXPECT_TRUE(Near(img.At(32, 32), c.drawn ? 0xFFFFFF : 0, 0)) << "func " << U(c.f) << " z " << c.z;
  }
  // Without depth writes a near quad leaves the far one visible; with depth off nothing is tested.
  D().Clear(kClearTarget | kClearDepth, 0xFF000000, 1.0f, 0);
  D().SetRenderState(RenderState::DepthFunc, U(CompareFunc::Less));
  D().SetRenderState(RenderState::DepthWriteEnable, 0);
  Quad(0, 0, 32, kH, 0xFFFF0000, 0, 0.2f);
  D().SetRenderState(RenderState::DepthWriteEnable, 1);
  Quad(0, 0, kW, kH, 0xFF00FF00, 0, 0.6f);
  D().SetRenderState(RenderState::DepthEnable, 0);
  Quad(48, 0, kW, kH, 0xFF0000FF, 0, 0.9f);
  const Image img = Shot("depth_write");
  EXPECT_TRUE(Near(img.At(10, 10), 0x00FF00, 0));
  EXPECT_TRUE(Near(img.At(40, 10), 0x00FF00, 0));
  EXPECT_TRUE(Near(img.At(56, 10), 0x0000FF, 0));
}

TEST_F(GfxPixels, StencilOperationsAndTests) {
  struct Case {
    StencilOp op;
    uint32_t start, ref, want;
  } cases[] = {{StencilOp::Keep, 7, 1, 7},          {StencilOp::Zero, 7, 1, 0},
               {StencilOp::Replace, 7, 3, 3},       {StencilOp::IncrementSaturate, 255, 1, 255},
               {StencilOp::IncrementSaturate, 4, 1, 5}, {StencilOp::DecrementSaturate, 0, 1, 0},
               {StencilOp::Invert, 0x0F, 1, 0xF0},  {StencilOp::Increment, 255, 1, 0},
               {StencilOp::Decrement, 0, 1, 255}};
  D().SetRenderState(RenderState::StencilEnable, 1);
  for (const auto& c : cases) {
    D().Clear(kClearTarget | kClearStencil, 0xFF000000, 1.0f, c.start);
    // Left half: the operation on pass. Right half keeps the start value.
    D().SetRenderState(RenderState::StencilFunc, U(CompareFunc::Always));
    D().SetRenderState(RenderState::StencilPass, U(c.op));
    D().SetRenderState(RenderState::StencilRef, c.ref);
    Quad(0, 0, 32, kH, 0xFF000000);
    // Then white wherever the stencil equals the expected value.
    D().SetRenderState(RenderState::StencilPass, U(StencilOp::Keep));
    D().SetRenderState(RenderState::StencilFunc, U(CompareFunc::Equal));
    D().SetRenderState(RenderState::StencilRef, c.want);
    FullQuad(0xFFFFFFFF);
    const Image img = Shot("stencil_op_" + std::to_string(U(c.op)) + "_" + std::to_string(c.start));
    EXPECT_TRUE(Near(img.At(16, 32), 0xFFFFFF, 0)) << "op " << U(c.op) << " from " << c.start;
    EXPECT_TRUE(Near(img.At(48, 32), c.want == c.start ? 0xFFFFFF : 0, 0)) << "op " << U(c.op);
  }
  // A failing depth test runs the depth-fail operation; a failing stencil test the fail one.
  D().Clear(kClearTarget | kClearStencil | kClearDepth, 0xFF000000, 0.5f, 0);
  D().SetRenderState(RenderState::StencilFunc, U(CompareFunc::Always));
  D().SetRenderState(RenderState::StencilDepthFail, U(StencilOp::Replace));
  D().SetRenderState(RenderState::StencilRef, 9);
  Quad(0, 0, 32, kH, 0xFFFF0000, 0, 0.9f);  // behind: not drawn, stencil becomes 9
  D().SetRenderState(RenderState::StencilDepthFail, U(StencilOp::Keep));
  D().SetRenderState(RenderState::StencilFunc, U(CompareFunc::Never));
  D().SetRenderState(RenderState::StencilFail, U(StencilOp::IncrementSaturate));
  Quad(0, 0, kW, 32, 0xFFFF0000, 0, 0.1f);  // never drawn; top rows +1
  D().SetRenderState(RenderState::StencilFail, U(StencilOp::Keep));
  D().SetRenderState(RenderState::StencilFunc, U(CompareFunc::Equal));
  D().SetRenderState(RenderState::DepthEnable, 0);
  D().SetRenderState(RenderState::StencilRef, 10);
  FullQuad(0xFF00FF00);
  const Image img = Shot("stencil_fail_paths");
  EXPECT_TRUE(Near(img.At(10, 10), 0x00FF00, 0));   // 9 + 1
  EXPECT_TRUE(Near(img.At(10, 50), 0x000000, 0));   // 9
  EXPECT_TRUE(Near(img.At(50, 10), 0x000000, 0));   // 1
}

// ---------------------------------------------------------------- fog, lights, clip planes

TEST_F(GfxPixels, LinearVertexFogByDepthRangeAndVertexAlpha) {
  Perspective();
  D().SetRenderState(RenderState::FogEnable, 1);
  D().SetRenderState(RenderState::FogVertexMode, U(FogMode::Linear));
  D().SetRenderState(RenderState::FogColor, 0x00FF0000);
  D().SetRenderState(RenderState::FogStart, FloatBits(0.0f));
  D().SetRenderState(RenderState::FogEnd, FloatBits(10.0f));
  D().SetTexture(0, nullptr);
  // The lit-vertex quad has no colour: white. Corners at x, y = +-3, z = 4.
  LitQuad(-3, -3, 3, 3, 4.0f);
  Image img = Shot("fog_depth");
  float f = (10.0f - 4.0f) / 10.0f;  // by depth
  EXPECT_TRUE(Near(img.At(32, 32), ToArgb({1, f, f, 1}), 2));
  D().Clear(kClearTarget, 0xFF000000, 1.0f, 0);
  D().SetRenderState(RenderState::RangeFogEnable, 1);
  LitQuad(-3, -3, 3, 3, 4.0f);
  img = Shot("fog_range");
  f = (10.0f - std::sqrt(9.0f + 9.0f + 16.0f)) / 10.0f;  // every corner has the same distance
  EXPECT_TRUE(Near(img.At(32, 32), ToArgb({1, f, f, 1}), 2));
  // Pre-transformed vertices take their fog factor from the specular alpha.
  D().Clear(kClearTarget, 0xFF000000, 1.0f, 0);
  FullQuad(0xFF0000FF, 0x40000000);
  img = Shot("fog_vertex_alpha");
  f = 0x40 / 255.0f;
  EXPECT_TRUE(Near(img.At(32, 32), ToArgb({1 - f, 0, f, 1}), 2));
}

namespace {
struct LightCase {
  const char* name;
  Light light;
  float want;  // expected diffuse factor on every corner (so on every pixel)
};
}  // namespace

TEST_F(GfxPixels, DirectionalPointAndSpotLights) {
  // Quad corners at (+-1, +-1, 0.5) in camera space, normal towards the camera.
  const float dist = std::sqrt(1.0f + 1.0f + 4.0f);  // corner to a light at (0, 0, -1.5)
  const float ndl = 2.0f / dist;
  Light dir;
  dir.type = LightType::Directional;
  dir.diffuse = {1, 0.5f, 0.25f, 1};
  dir.direction = {0, std::sin(1.0471976f), std::cos(1.0471976f)};  // 60 degrees off the normal
  Light point = dir;
  point.type = LightType::Point;
  point.position = {0, 0, -1.5f};
  point.range = 100;
  point.attenuation1 = 1;
  Light outOfRange = point;
  outOfRange.range = 2.0f;
  Light spot = point;
  spot.type = LightType::Spot;
  spot.direction = {0, 0, 1};
  spot.falloff = 1;
  spot.theta = 0.6981317f;  // 40 degrees: inner cone half-angle 20
  spot.phi = 1.7453293f;    // 100 degrees: outer half-angle 50
  const float rho = ndl, ct = std::cos(0.3490659f), cp = std::cos(0.8726646f);
  Light spotOutside = spot;
  spotOutside.phi = 1.0471976f;  // outer half-angle 30 < the corners' 35.3
  const LightCase cases[] = {
      {"directional", dir, 0.5f},
      {"point", point, ndl / dist},
      {"point_out_of_range", outOfRange, 0.0f},
      {"spot", spot, ndl / dist * (rho - cp) / (ct - cp)},
      {"spot_outside", spotOutside, 0.0f},
  };
  Material m;
  m.diffuse = {0.8f, 0.8f, 0.8f, 1};
  m.ambient = {0.2f, 0.2f, 0.2f, 1};
  m.emissive = {0.1f, 0, 0, 1};
  D().SetMaterial(m);
  D().SetRenderState(RenderState::Lighting, 1);
  D().SetRenderState(RenderState::Ambient, 0x00404040);
  const float ga = 0x40 / 255.0f;
  for (const auto& c : cases) {
    D().Clear(kClearTarget, 0xFF000000, 1.0f, 0);
    ASSERT_TRUE(D().SetLight(3, c.light));
    ASSERT_TRUE(D().EnableLight(3, true));
    LitQuad(-1, -1, 1, 1, 0.5f);
    const Image img = Shot(std::string("light_") + c.name);
    const float lc[3] = {1, 0.5f, 0.25f};
    float w[3];
    for (int ch = 0; ch < 3; ++ch)
      w[ch] = (ch == 0 ? 0.1f : 0.0f) + 0.2f * ga + 0.8f * lc[ch] * c.want;
    EXPECT_TRUE(Near(img.At(32, 32), ToArgb({w[0], w[1], w[2], 1}), 2)) << c.name;
  }
  // Specular with a local viewer: the half vector between the eye and light directions.
  D().Clear(kClearTarget, 0xFF000000, 1.0f, 0);
  Light front;
  front.type = LightType::Directional;
  front.diffuse = {0, 0, 0, 0};
  front.specular = {1, 1, 1, 1};
  front.direction = {0, 0, 1};
  D().SetLight(3, front);
  m = {};
  m.specular = {0.5f, 1, 1, 1};
  m.power = 4;
  D().SetMaterial(m);
  D().SetRenderState(RenderState::Ambient, 0);
  D().SetRenderState(RenderState::SpecularEnable, 1);
  LitQuad(-1, -1, 1, 1, 0.5f);
  const Image img = Shot("light_specular");
  const float ex = -1 / 1.5f, ez = -0.5f / 1.5f;  // corner (1, 1, .5) to the eye, normalised
  const float hx = ex, hz = ez - 1, hl = std::sqrt(2 * hx * hx + hz * hz);
  const float s = std::pow(-hz / hl, 4.0f);
  EXPECT_TRUE(Near(img.At(32, 32), ToArgb({0.5f * s, s, s, 1}), 2));
  // Vertex colours feed the material when the source says so; a vertex without one uses the
  // material.
  D().Clear(kClearTarget, 0xFF000000, 1.0f, 0);
  D().SetRenderState(RenderState::SpecularEnable, 0);
  D().EnableLight(3, false);
  D().SetRenderState(RenderState::Ambient, 0xFFFFFFFF);
  m = {};
  m.ambient = {0.25f, 0.25f, 0.25f, 1};
  D().SetMaterial(m);
  D().SetRenderState(RenderState::AmbientMaterialSource, U(MaterialSource::Color1));
  LitQuad(-1, -1, 0, 1, 0.5f);  // no vertex colour: material ambient
  struct V {
    float x, y, z, nx, ny, nz;
    uint32_t diffuse;
    float u, v;
  } vs[6] = {{0, 1, .5f, 0, 0, -1, 0xFF00FF00, 0, 0},  {1, 1, .5f, 0, 0, -1, 0xFF00FF00, 0, 0},
             {1, -1, .5f, 0, 0, -1, 0xFF00FF00, 0, 0}, {0, 1, .5f, 0, 0, -1, 0xFF00FF00, 0, 0},
             {1, -1, .5f, 0, 0, -1, 0xFF00FF00, 0, 0}, {0, -1, .5f, 0, 0, -1, 0xFF00FF00, 0, 0}};
  D().SetVertexFormat(kVertexPosition | kVertexNormal | kVertexDiffuse | kVertexTex1);
  ASSERT_TRUE(D().DrawFromMemory(PrimitiveType::TriangleList, 2, vs, sizeof(V)));
  const Image img2 = Shot("light_material_source");
  EXPECT_TRUE(Near(img2.At(16, 32), 0x404040, 1));
  EXPECT_TRUE(Near(img2.At(48, 32), 0x00FF00, 1));
}

TEST_F(GfxPixels, UserClipPlanesInWorldSpace) {
  // World moves the quad right by 0.5; the plane keeps world x >= 0.5.
  D().SetTransform(TransformKind::World, Matrix::Translation(0.5f, 0, 0));
  D().SetClipPlane(2, {1, 0, 0, -0.5f});
  D().SetRenderState(RenderState::ClipPlaneEnable, 1u << 2);
  LitQuad(-1.5f, -1, 0.5f, 1, 0.5f);  // covers clip x -1..1
  Image img = Shot("clip_plane");
  EXPECT_TRUE(Near(img.At(10, 32), 0, 0));
  EXPECT_TRUE(Near(img.At(40, 32), 0, 0));  // clip x 0.27: world x 0.27 < 0.5
  EXPECT_TRUE(Near(img.At(56, 32), 0xFFFFFF, 0));
  D().Clear(kClearTarget, 0xFF000000, 1.0f, 0);
  D().SetRenderState(RenderState::ClipPlaneEnable, 0);
  LitQuad(-1.5f, -1, 0.5f, 0, 0.5f);  // the lower half
  img = Shot("clip_plane_off");
  EXPECT_TRUE(Near(img.At(10, 48), 0xFFFFFF, 0));
  EXPECT_TRUE(Near(img.At(56, 16), 0, 0));
}

// ---------------------------------------------------------------- texture coordinates, cube maps

TEST_F(GfxPixels, TexGenFromPositionThroughATextureTransform) {
  // 2x2 texture, top row red, green; bottom row blue, white.
  const uint32_t px[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  auto t = D().CreateTexture(2, 2, 1, TextureFormat::A8R8G8B8);
  ASSERT_TRUE(D().LoadTextureLevel(*t, 0, {px, 2, 2, 8, SourceFormat::A8R8G8B8}));
  D().SetTexture(0, t.get());
  D().SetStageState(0, StageState::ColorOp, U(TextureOp::SelectArg1));
  D().SetStageState(0, StageState::AddressU, U(TextureAddress::Clamp));
  D().SetStageState(0, StageState::AddressV, U(TextureAddress::Clamp));
  D().SetStageState(0, StageState::TexCoordGen, U(TexCoordGen::CameraSpacePosition));
  D().SetStageState(0, StageState::TransformFlags, U(TransformFlags::Count2));
  // u = 0.5x + 0.5, v = -0.5y + 0.5 from camera-space (x, y, z, 1).
  Matrix m{};
  m.m[0][0] = 0.5f;
  m.m[1][1] = -0.5f;
  m.m[3][0] = 0.5f;
  m.m[3][1] = 0.5f;
  D().SetTransform(TransformKind::Texture0, m);
  LitQuad(-1, -1, 1, 1, 0.5f);
  Image img = Shot("texgen_position");
  EXPECT_TRUE(Near(img.At(8, 8), 0xFF0000, 0));
  EXPECT_TRUE(Near(img.At(56, 8), 0x00FF00, 0));
  EXPECT_TRUE(Near(img.At(8, 56), 0x0000FF, 0));
  EXPECT_TRUE(Near(img.At(56, 56), 0xFFFFFF, 0));
  // Stored coordinates with Count2: (u, v, 1, 0), so a translation sits in the third row.
  D().Clear(kClearTarget, 0xFF000000, 1.0f, 0);
  D().SetStageState(0, StageState::TexCoordGen, U(TexCoordGen::None));
  Matrix shift = Matrix::Identity();
  shift.m[2][0] = 0.5f;  // u + 0.5
  shift.m[3][0] = 9.0f;  // ignored: the fourth coordinate is 0
  D().SetTransform(TransformKind::Texture0, shift);
  Matrix half = shift;
  half.m[0][0] = 0.5f;  // u * 0.5 + 0.5
  D().SetTransform(TransformKind::Texture0, half);
  LitQuad(-1, -1, 1, 1, 0.5f);  // u, v from 0, 0 at the top left to 1, 1
  img = Shot("texture_transform_count2");
  EXPECT_TRUE(Near(img.At(16, 16), 0x00FF00, 0));
  EXPECT_TRUE(Near(img.At(16, 48), 0xFFFFFF, 0));
}

namespace {
const uint32_t kFaceColours[6] = {0xFFFF0000, 0xFF00FFFF, 0xFF00FF00, 0xFFFF00FF, 0xFF0000FF, 0xFFFFFF00};
}

TEST_F(GfxPixels, CubeMapSampledByNormalAndReflection) {
  auto cube = D().CreateCubeTexture(4, 1, TextureFormat::A8R8G8B8, false);
  ASSERT_TRUE(cube) << D().LastError();
  for (int f = 0; f < 6; ++f) {
    std::vector<uint32_t> px(16, kFaceColours[f]);
    ASSERT_TRUE(D().LoadCubeFace(*cube, CubeFace(f), 0, {px.data(), 4, 4, 16, SourceFormat::A8R8G8B8}));
  }
  D().SetTexture(0, cube.get());
  D().SetStageState(0, StageState::ColorOp, U(TextureOp::SelectArg1));
  D().SetStageState(0, StageState::TexCoordGen, U(TexCoordGen::CameraSpaceNormal));
  D().SetStageState(0, StageState::TransformFlags, U(TransformFlags::Count3));
  D().SetRenderState(RenderState::CullMode, U(CullMode::None));
  const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    const float x0 = -1 + f * (2.0f / 6);
    LitQuad(x0, -1, x0 + 2.0f / 6, 1, 0.5f, normals[f][0], normals[f][1], normals[f][2]);
  }
  Image img = Shot("cube_by_normal");
  for (int f = 0; f < 6; ++f) EXPECT_TRUE(Near(img.At(f * 64 / 6 + 5, 32), kFaceColours[f], 0)) << "face " << f;
  // A mirror facing the camera reflects the view straight back: towards -z.
  D().Clear(kClearTarget, 0xFF000000, 1.0f, 0);
  D().SetStageState(0, StageState::TexCoordGen, U(TexCoordGen::CameraSpaceReflection));
  D().SetRenderState(RenderState::LocalViewer, 0);
  LitQuad(-1, -1, 1, 1, 0.5f);
  img = Shot("cube_by_reflection");
  EXPECT_TRUE(Near(img.At(32, 32), kFaceColours[5], 0));
}

TEST_F(GfxPixels, RenderingIntoCubeFaces) {
  auto cube = D().CreateCubeTexture(16, 1, TextureFormat::X8R8G8B8, true);
  ASSERT_TRUE(cube) << D().LastError();
  EXPECT_TRUE(cube->IsRenderTarget());
  // Face +X: its top half red, bottom half green, drawn with clears and a quad.
  ASSERT_TRUE(D().SetRenderTarget(cube.get(), CubeFace::PositiveX));
  EXPECT_EQ(D().GetViewport(), (Viewport{0, 0, 16, 16, 0.0f, 1.0f}));
  D().Clear(kClearTarget | kClearDepth, 0xFFFF0000, 1.0f, 0);
  Quad(0, 8, 16, 16, 0xFF00FF00);
  ASSERT_TRUE(D().SetRenderTarget(cube.get(), CubeFace::NegativeZ));
  D().Clear(kClearTarget, 0xFF0000FF, 1.0f, 0);
  ASSERT_TRUE(D().SetRenderTarget(nullptr, CubeFace::PositiveX));
  EXPECT_EQ(D().GetViewport(), (Viewport{0, 0, kW, kH, 0.0f, 1.0f}));
  D().Clear(kClearTarget, 0xFF000000, 1.0f, 0);
  D().SetTexture(0, cube.get());
  D().SetStageState(0, StageState::ColorOp, U(TextureOp::SelectArg1));
  D().SetStageState(0, StageState::TexCoordGen, U(TexCoordGen::CameraSpaceNormal));
  LitQuad(-1, 0, 0, 1, 0.5f, 1, 0.5f, 0);    // up and right: upper half of +X
  LitQuad(0, 0, 1, 1, 0.5f, 1, -0.5f, 0);    // down and right: lower half of +X
  LitQuad(-1, -1, 1, 0, 0.5f, 0, 0, -1);     // -Z
  const Image img = Shot("cube_render_target");
  EXPECT_TRUE(Near(img.At(16, 16), 0xFF0000, 0));
  EXPECT_TRUE(Near(img.At(48, 16), 0x00FF00, 0));
  EXPECT_TRUE(Near(img.At(32, 48), 0x0000FF, 0));
}

// ---------------------------------------------------------------- textures, filters, mips

TEST_F(GfxPixels, MipLevelsMaxLevelAndLodBias) {
  // Levels of a 4x4 texture: red, green, blue.
  auto t = D().CreateTexture(4, 4, 3, TextureFormat::A8R8G8B8);
  ASSERT_TRUE(t);
  const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (int l = 0; l < 3; ++l) {
    std::vector<uint32_t> px(16, colours[l]);  // a 4x4 source scaled to the level's size
    ASSERT_TRUE(D().LoadTextureLevel(*t, l, {px.data(), 4, 4, 16, SourceFormat::A8R8G8B8}));
  }
  D().SetTexture(0, t.get());
  D().SetStageState(0, StageState::ColorOp, U(TextureOp::SelectArg1));
  D().SetStageState(0, StageState::MipFilter, U(TextureFilter::Point));
  Quad(0, 0, 4, 4, 0xFFFFFFFF);  // one texel per pixel: level 0
  D().SetStageState(1, StageState::ColorOp, U(TextureOp::Disable));
  D().SetStageState(0, StageState::MaxMipLevel, 1);
  Quad(8, 0, 12, 4, 0xFFFFFFFF);
  D().SetStageState(0, StageState::MaxMipLevel, 0);
  D().SetStageState(0, StageState::MipLodBias, FloatBits(2.0f));
  Quad(16, 0, 20, 4, 0xFFFFFFFF);
  D().SetStageState(0, StageState::MipLodBias, FloatBits(0.0f));
  Quad(24, 0, 25, 1, 0xFFFFFFFF);  // 4x4 texels on one pixel: level 2
  const Image img = Shot("mip_levels");
  EXPECT_TRUE(Near(img.At(1, 1), 0xFF0000, 0));
  EXPECT_TRUE(Near(img.At(9, 1), 0x00FF00, 0));
  EXPECT_TRUE(Near(img.At(17, 1), 0x0000FF, 0));
  EXPECT_TRUE(Near(img.At(24, 0), 0x0000FF, 0));
}

TEST_F(GfxPixels, FilteringAddressingAndSourceScaling) {
  // 2x1: black, white. Linear magnification over 64 pixels blends them in the middle.
  const uint32_t px[2] = {0xFF000000, 0xFFFFFFFF};
  auto t = D().CreateTexture(2, 1, 1, TextureFormat::A8R8G8B8);
  ASSERT_TRUE(D().LoadTextureLevel(*t, 0, {px, 2, 1, 8, SourceFormat::A8R8G8B8}));
  D().SetTexture(0, t.get());
  D().SetStageState(0, StageState::ColorOp, U(TextureOp::SelectArg1));
  D().SetStageState(0, StageState::MagFilter, U(TextureFilter::Linear));
  D().SetStageState(0, StageState::AddressU, U(TextureAddress::Clamp));
  Quad(0, 0, kW, 16, 0xFFFFFFFF);
  // Wrap repeats the texture; clamp stretches the edge texel. u from 0 to 2, point filter.
  D().SetStageState(0, StageState::MagFilter, U(TextureFilter::Point));
  D().SetStageState(0, StageState::AddressU, U(TextureAddress::Wrap));
  Quad(0, 16, kW, 32, 0xFFFFFFFF, 0, 0.5f, 0, 0, 2, 1);
  D().SetStageState(0, StageState::AddressU, U(TextureAddress::Clamp));
  Quad(0, 32, kW, 48, 0xFFFFFFFF, 0, 0.5f, 0, 0, 2, 1);
  // A 24-bit 4x2 source loaded into a 2x1 texture is averaged by the triangle filter.
  const uint8_t rgb[24] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0,
                           0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0};
  auto s = D().CreateTexture(2, 1, 1, TextureFormat::X8R8G8B8);
  ASSERT_TRUE(D().LoadTextureLevel(*s, 0, {rgb, 4, 2, 12, SourceFormat::R8G8B8}));
  D().SetTexture(0, s.get());
  Quad(0, 48, kW, kH, 0xFFFFFFFF);
  const Image img = Shot("filter_address");
  // Pixel 31 samples u = 31/64: between the texel centres 0.25 and 0.75 at 0.46875.
  const float w = (31.0f / 64.0f - 0.25f) / 0.5f;
  EXPECT_TRUE(Near(img.At(31, 8), ToArgb({w, w, w, 1}), 2));
  EXPECT_TRUE(Near(img.At(0, 8), 0, 0));
  EXPECT_TRUE(Near(img.At(5, 20), 0, 0));
  EXPECT_TRUE(Near(img.At(20, 20), 0xFFFFFF, 0));
  EXPECT_TRUE(Near(img.At(40, 20), 0, 0));  // repeated
  EXPECT_TRUE(Near(img.At(40, 40), 0xFFFFFF, 0));  // clamped
  EXPECT_TRUE(Near(img.At(60, 40), 0xFFFFFF, 0));
  // 24-bit source rows: red, red, green, green / red, red, blue, blue.
  EXPECT_TRUE(Near(img.At(10, 56), 0xFF0000, 0));
  EXPECT_TRUE(Near(img.At(50, 56), 0x008080, 1));
}

TEST_F(GfxPixels, StorageFormatsKeepTheirColours) {
  struct Case {
    TextureFormat f;
    uint32_t colour;
    int tol;
  } cases[] = {{TextureFormat::A8R8G8B8, 0xFF8040C0, 0}, {TextureFormat::X8R8G8B8, 0x008040C0, 0},
               {TextureFormat::R8G8B8, 0xFF8040C0, 0},   {TextureFormat::R5G6B5, 0xFF8040C0, 8},
               {TextureFormat::A1R5G5B5, 0xFF8040C0, 8}, {TextureFormat::A4R4G4B4, 0xFF8040C0, 17},
               {TextureFormat::Dxt1, 0xFF8040C0, 10},    {TextureFormat::Dxt3, 0xFF8040C0, 10},
               {TextureFormat::Dxt5, 0xFF8040C0, 10}};
  D().SetStageState(0, StageState::ColorOp, U(TextureOp::SelectArg1));
  int x = 0;
  for (const auto& c : cases) {
    if (!D().IsTextureFormatSupported(c.f)) continue;
    auto t = SolidTexture(c.colour, 8, c.f);
    ASSERT_TRUE(t) << TextureFormatName(c.f);
    D().SetTexture(0, t.get());
    Quad(float(x), 0, float(x + 6), 8, 0xFFFFFFFF);
    const Image img = Shot(std::string("format_") + TextureFormatName(c.f));
    EXPECT_TRUE(Near(img.At(x + 3, 4), c.colour, c.tol)) << TextureFormatName(c.f);
    x += 7;
  }
  EXPECT_FALSE(D().IsTextureFormatSupported(TextureFormat::P8));
  EXPECT_EQ(D().CreateTexture(8, 8, 1, TextureFormat::P8), nullptr);
}

// ---------------------------------------------------------------- buffers, formats, fill

TEST_F(GfxPixels, IndexedDrawsFromStaticAndDynamicBuffersInEveryVertexFormat) {
  // One vertex layout per format, each a quad drawn in its own cell of a 4x2 grid.
  struct Fmt {
    uint32_t format;
    uint32_t stride;
    bool lit;
    uint32_t want;
  };
  const Fmt fmts[] = {
      {kVertexPosition, 12, false, 0xFFFFFF},
      {kVertexPosition | kVertexNormal | kVertexTex1, 32, true, 0x808080},
      {kVertexPosition | kVertexDiffuse | kVertexTex1, 24, false, 0x00FF00},
      {kVertexPosition | kVertexNormal | kVertexDiffuse | kVertexTex1, 36, true, 0x00FF00},  // diffuse from the vertex
      {kVertexPosition | kVertexDiffuse | kVertexSpecular | kVertexTex1, 28, false, 0x20FF20},
      {kVertexPosition | kVertexNormal | kVertexTex2, 40, true, 0x808080},
      {kVertexPosition | kVertexDiffuse, 16, false, 0x00FF00},
  };
  Light l;
  l.type = LightType::Directional;
  l.diffuse = {1, 1, 1, 1};
  l.direction = {0, 0, 1};
  D().SetLight(0, l);
  D().EnableLight(0, true);
  Material m;
  m.diffuse = {0.5f, 0.5f, 0.5f, 1};
  D().SetMaterial(m);
  D().SetRenderState(RenderState::SpecularEnable, 1);  // adds the vertex specular of format 5
  std::vector<std::unique_ptr<VertexBuffer>> vbs;
  // Dynamic 32-bit indices written in two locks: discard, then no-overwrite.
  auto ib = D().CreateIndexBuffer(12 * 4, IndexFormat::Index32, BufferUsage::Dynamic);
  ASSERT_TRUE(ib);
  auto* i0 = static_cast<uint32_t*>(D().Lock(*ib, 0, 24, LockMode::Discard));
  ASSERT_NE(i0, nullptr);
  const uint32_t list[6] = {0, 1, 2, 0, 2, 3};
  std::memcpy(i0, list, 24);
  ASSERT_TRUE(D().Unlock(*ib));
  auto* i1 = static_cast<uint32_t*>(D().Lock(*ib, 24, 16, LockMode::NoOverwrite));
  ASSERT_NE(i1, nullptr);
  const uint32_t strip[4] = {0, 1, 3, 2};  // the same quad as a strip
  std::memcpy(i1, strip, 16);
  ASSERT_TRUE(D().Unlock(*ib));
  int cell = 0;
  for (const Fmt& f : fmts) {
    const VertexLayout lay = DescribeVertexFormat(f.format);
    ASSERT_TRUE(lay.valid);
    D().SetRenderState(RenderState::Lighting, f.lit ? 1 : 0);
    // Two dummy vertices first: the draw reaches the quad through the base vertex.
    auto vb = D().CreateVertexBuffer(6 * f.stride, BufferUsage::Static);
    ASSERT_TRUE(vb);
    auto* p = static_cast<uint8_t*>(D().Lock(*vb, 0, 0, LockMode::Normal));
    const float cx = -0.75f + 0.5f * float(cell % 4), cy = 0.5f - 1.0f * float(cell / 4);
    const float corners[4][2] = {{cx - .2f, cy + .2f}, {cx + .2f, cy + .2f}, {cx + .2f, cy - .2f}, {cx - .2f, cy - .2f}};
    for (int v = 0; v < 4; ++v) {
      uint8_t* o = p + (v + 2) * f.stride;
      const float pos[3] = {corners[v][0], corners[v][1], 0.5f};
      std::memcpy(o, pos, 12);
      if (lay.normalOffset >= 0) {
        const float n[3] = {0, 0, -1};
        std::memcpy(o + lay.normalOffset, n, 12);
      }
      const uint32_t green = 0xFF00FF00, specular = 0xFF200020;
      if (lay.diffuseOffset >= 0) std::memcpy(o + lay.diffuseOffset, &green, 4);
      if (lay.specularOffset >= 0) std::memcpy(o + lay.specularOffset, &specular, 4);
    }
    ASSERT_TRUE(D().Unlock(*vb));
    D().SetStreamSource(vb.get(), f.stride);
    D().SetVertexFormat(f.format);
    D().SetIndices(ib.get(), 2);
    const bool asStrip = cell % 2 == 1;
    ASSERT_TRUE(asStrip ? D().DrawIndexed(PrimitiveType::TriangleStrip, 0, 4, 6, 2)
                        : D().DrawIndexed(PrimitiveType::TriangleList, 0, 4, 0, 2))
        << D().LastError();
    EXPECT_FALSE(D().DrawIndexed(PrimitiveType::TriangleList, 0, 5, 0, 2));  // vertex 7 of 6
    vbs.push_back(std::move(vb));
    ++cell;
  }
  // Pre-transformed from a 16-bit static index buffer.
  auto tlb = D().CreateVertexBuffer(4 * sizeof(TLVertex), BufferUsage::Static);
  const TLVertex tv[4] = {{48, 36, .5f, 1, 0xFFFF0000, 0, 0, 0}, {60, 36, .5f, 1, 0xFFFF0000, 0, 0, 0},
                          {60, 60, .5f, 1, 0xFFFF0000, 0, 0, 0}, {48, 60, .5f, 1, 0xFFFF0000, 0, 0, 0}};
  std::memcpy(D().Lock(*tlb, 0, 0, LockMode::Normal), tv, sizeof tv);
  D().Unlock(*tlb);
  auto ib16 = D().CreateIndexBuffer(12, IndexFormat::Index16, BufferUsage::Static);
  const uint16_t l16[6] = {0, 1, 2, 0, 2, 3};
  std::memcpy(D().Lock(*ib16, 0, 0, LockMode::Normal), l16, 12);
  D().Unlock(*ib16);
  D().SetStreamSource(tlb.get(), sizeof(TLVertex));
  D().SetVertexFormat(kTL);
  D().SetIndices(ib16.get(), 0);
  ASSERT_TRUE(D().DrawIndexed(PrimitiveType::TriangleList, 0, 4, 0, 2));
  // A device reset is refused while buffers exist.
  PresentParams p;
  p.width = kW;
  p.height = kH;
  EXPECT_FALSE(D().Reset(p));
  const Image img = Shot("vertex_formats");
  for (int c = 0; c < cell; ++c)
    EXPECT_TRUE(Near(img.At(8 + 16 * (c % 4), 16 + 32 * (c / 4)), fmts[c].want, 1)) << "format " << fmts[c].format;
  EXPECT_TRUE(Near(img.At(54, 48), 0xFF0000, 0));
}

TEST_F(GfxPixels, EachDrawSeesWhatWasLockedBeforeItAndNothingAfter) {
  // Locks only write memory; the device uploads at the draw. Every draw must still read
  // exactly what was written before it, through discards, no-overwrite appends and rewritten
  // indices, and never what comes after it.
  auto vb = D().CreateVertexBuffer(8 * sizeof(TLVertex), BufferUsage::Dynamic);
  auto ib = D().CreateIndexBuffer(12 * 2, IndexFormat::Index16, BufferUsage::Dynamic);
  ASSERT_TRUE(vb && ib);
  auto putQuad = [&](uint32_t slot, LockMode mode, float x, float y, uint32_t colour) {
    const uint32_t bytes = 4 * sizeof(TLVertex);
    auto* v = static_cast<TLVertex*>(D().Lock(*vb, slot * bytes, bytes, mode));
    ASSERT_NE(v, nullptr) << D().LastError();
    v[0] = {x, y, .5f, 1, colour, 0, 0, 0};
    v[1] = {x + 8, y, .5f, 1, colour, 0, 0, 0};
    v[2] = {x + 8, y + 8, .5f, 1, colour, 0, 0, 0};
    v[3] = {x, y + 8, .5f, 1, colour, 0, 0, 0};
    ASSERT_TRUE(D().Unlock(*vb));
  };
  auto putIndices = [&](LockMode mode, uint16_t first) {
    auto* i = static_cast<uint16_t*>(D().Lock(*ib, 0, 0, mode));
    ASSERT_NE(i, nullptr) << D().LastError();
    for (uint16_t q = 0; q < 2; ++q)
      for (uint16_t k : {0, 1, 2, 0, 2, 3}) *i++ = uint16_t(first + 4 * q + k);
    ASSERT_TRUE(D().Unlock(*ib));
  };
  D().SetVertexFormat(kTL);
  D().SetStreamSource(vb.get(), sizeof(TLVertex));
  D().SetIndices(ib.get(), 0);
  putIndices(LockMode::Discard, 0);
  putQuad(0, LockMode::Discard, 0, 0, 0xFFFF0000);     // red
  putQuad(1, LockMode::NoOverwrite, 8, 0, 0xFF00FF00);  // green
  ASSERT_TRUE(D().DrawIndexed(PrimitiveType::TriangleList, 0, 8, 0, 4)) << D().LastError();
  // Slot 0 again after a discard: the draw above keeps red and green.
  putQuad(0, LockMode::Discard, 16, 0, 0xFF0000FF);     // blue
  ASSERT_TRUE(D().DrawIndexed(PrimitiveType::TriangleList, 0, 4, 0, 2));
  // Appended after the last draw without a discard, drawn through rewritten indices.
  putQuad(1, LockMode::NoOverwrite, 24, 0, 0xFFFFFF00);  // yellow
  putIndices(LockMode::Normal, 4);
  ASSERT_TRUE(D().DrawIndexed(PrimitiveType::TriangleList, 0, 8, 0, 2));
  // A second stream with writes of its own; switching back finds the first unchanged.
  auto other = D().CreateVertexBuffer(4 * sizeof(TLVertex), BufferUsage::Dynamic);
  auto* w = static_cast<TLVertex*>(D().Lock(*other, 0, 0, LockMode::Discard));
  ASSERT_NE(w, nullptr);
  for (int k = 0; k < 4; ++k)
    w[k] = {float(32 + 8 * (k == 1 || k == 2)), float(8 * (k >= 2)), .5f, 1, 0xFFFF00FF, 0, 0, 0};
  ASSERT_TRUE(D().Unlock(*other));
  D().SetStreamSource(other.get(), sizeof(TLVertex));
  putIndices(LockMode::Discard, 0);
  ASSERT_TRUE(D().DrawIndexed(PrimitiveType::TriangleList, 0, 4, 0, 2));  // magenta
  D().SetStreamSource(vb.get(), sizeof(TLVertex));
  // Written but never drawn: must not show.
  putQuad(0, LockMode::Discard, 0, 16, 0xFFFFFFFF);
  const Image img = Shot("locks_before_draws");
  const uint32_t want[5] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF};
  for (int c = 0; c < 5; ++c) EXPECT_TRUE(Near(img.At(4 + 8 * c, 4), want[c], 0)) << "cell " << c;
  EXPECT_TRUE(Near(img.At(4, 20), 0x000000, 0));
  // Drawing now shows the last write.
  ASSERT_TRUE(D().DrawIndexed(PrimitiveType::TriangleList, 0, 4, 0, 2));
  EXPECT_TRUE(Near(Shot("locks_before_draws_late").At(4, 20), 0xFFFFFF, 0));
  // A draw from a locked buffer is refused.
  ASSERT_NE(D().Lock(*vb, 0, 0, LockMode::NoOverwrite), nullptr);
  EXPECT_FALSE(D().DrawIndexed(PrimitiveType::TriangleList, 0, 4, 0, 2));
  EXPECT_TRUE(D().Unlock(*vb));
}

TEST_F(GfxPixels, AShortDiscardedBatchThenWritesFarIntoTheBufferAllDraw) {
  // A discard gives the buffer fresh storage sized to what was written; writes past it later,
  // appended or plain, must still reach the draws, and so must the bytes written before them.
  constexpr uint32_t quadBytes = 4 * sizeof(TLVertex);
  constexpr uint32_t slots = 2048;  // well past the smallest fresh storage
  auto vb = D().CreateVertexBuffer(slots * quadBytes, BufferUsage::Dynamic);
  auto ib = D().CreateIndexBuffer(6 * 4, IndexFormat::Index32, BufferUsage::Dynamic);
  ASSERT_TRUE(vb && ib);
  auto putQuad = [&](uint32_t slot, LockMode mode, float x, uint32_t colour) {
    auto* v = static_cast<TLVertex*>(D().Lock(*vb, slot * quadBytes, quadBytes, mode));
    ASSERT_NE(v, nullptr) << D().LastError();
    v[0] = {x, 0, .5f, 1, colour, 0, 0, 0};
    v[1] = {x + 8, 0, .5f, 1, colour, 0, 0, 0};
    v[2] = {x + 8, 8, .5f, 1, colour, 0, 0, 0};
    v[3] = {x, 8, .5f, 1, colour, 0, 0, 0};
    ASSERT_TRUE(D().Unlock(*vb));
  };
  auto drawSlot = [&](uint32_t slot) {
    auto* i = static_cast<uint32_t*>(D().Lock(*ib, 0, 0, LockMode::Discard));
    ASSERT_NE(i, nullptr);
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) *i++ = 4 * slot + k;
    ASSERT_TRUE(D().Unlock(*ib));
    ASSERT_TRUE(D().DrawIndexed(PrimitiveType::TriangleList, 0, 4 * slots, 0, 2)) << D().LastError();
  };
  D().SetVertexFormat(kTL);
  D().SetStreamSource(vb.get(), sizeof(TLVertex));
  D().SetIndices(ib.get(), 0);
  putQuad(0, LockMode::Discard, 0, 0xFFFF0000);  // red: a short batch after a discard
  drawSlot(0);
  putQuad(slots - 1, LockMode::NoOverwrite, 8, 0xFF00FF00);  // green: appended at the far end
  drawSlot(slots - 1);
  putQuad(700, LockMode::Normal, 16, 0xFF0000FF);  // blue: a plain write in the middle
  drawSlot(700);
  drawSlot(0);  // the first batch's bytes are still there
  putQuad(3, LockMode::Discard, 24, 0xFFFFFF00);  // yellow: a discard again, then the far quad
  putQuad(slots - 2, LockMode::NoOverwrite, 32, 0xFFFF00FF);
  drawSlot(3);
  drawSlot(slots - 2);
  const Image img = Shot("short_discard_then_far_writes");
  const uint32_t want[5] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF};
  for (int c = 0; c < 5; ++c) EXPECT_TRUE(Near(img.At(4 + 8 * c, 4), want[c], 0)) << "cell " << c;
}

TEST_F(GfxPixels, WireframeDrawsEdgesOnly) {
  D().SetRenderState(RenderState::FillMode, U(FillMode::Wireframe));
  Quad(8, 8, 56, 56, 0xFFFFFFFF);
  const Image img = Shot("wireframe");
  int lit = 0;
  for (uint32_t px : img.pixels) lit += (px & 0xFFFFFF) != 0;
  EXPECT_TRUE(Near(img.At(30, 20), 0, 0));  // inside, off the diagonal
  EXPECT_GT(lit, 48 * 3);                    // the outline and the diagonal
  EXPECT_LT(lit, 48 * 6);
}
