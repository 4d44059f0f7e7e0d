// 10,000 small indexed batches with a state change each (world matrix, blending, texture):
// once through the device, once with hand-written GL in a context of its own, in the same
// run. The "ratio" counter is device time over direct GL time.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "port/gfx/Device.h"
#include "port/gfx/bench/DirectGL.h"

using namespace port::gfx;

namespace {

constexpr int kBatches = 10000;
// At this size a quad 0.015 wide covers about half a pixel (0.015 * 32 = 0.48), so filling pixels
// adds little to the time measured.
constexpr int kSize = 64;

// Both sides read this layout: the device through its vertex format bits, direct GL through the
// literal offsets 12 and 16. Changing a field means changing both.
struct Vertex {
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};

// Lays the quads out on a 100 by 100 grid in clip space. The last column starts at -0.9 + 0.018 *
// 99 = 0.882 and ends at 0.897, so it stays on screen. Corners run top left, top right, bottom
// right, bottom left, which appears clockwise and is kept by the default CullMode.
std::vector<Vertex> Quads() {
  std::vector<Vertex> v;
  v.reserve(kBatches * 4);
  for (int i = 0; i < kBatches; ++i) {
    const float x = -0.9f + 0.018f * float(i % 100), y = -0.9f + 0.018f * float(i / 100);
    // The unsigned product wraps, and the mask keeps the low 24 bits, so alpha stays 0xFF.
    const uint32_t c = 0xFF000000u | uint32_t(i * 2654435761u & 0xFFFFFF);
    v.push_back({x, y + 0.015f, 0.5f, c, 0, 0});
    v.push_back({x + 0.015f, y + 0.015f, 0.5f, c, 1, 0});
    v.push_back({x + 0.015f, y, 0.5f, c, 1, 1});
    v.push_back({x, y, 0.5f, c, 0, 1});
  }
  return v;
}

const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};

// Consecutive batches get different matrices: the shift climbs from 0 to 0.0035 over eight
// batches, then starts again.
Matrix World(int i) { return Matrix::Translation(0.0005f * float(i & 7), 0.0f, 0.0f); }

// Attribute locations 0, 2 and 4 must match the pointers set up in Init.
const char* kVs = R"(#version 330 core
layout(location=0) in vec3 aPos;
layout(location=2) in vec4 aCol;
layout(location=4) in vec2 aTex;
uniform mat4 uWVP;
out vec4 vCol;
out vec2 vTex;
void main() { gl_Position = uWVP * vec4(aPos, 1.0); vCol = aCol; vTex = aTex; }
)";
const char* kFs = R"(#version 330 core
in vec4 vCol;
in vec2 vTex;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vTex) * vCol; }
)";

// Init leaves its program, vertex array and framebuffer bound, and Frame relies on that, so Frame
// needs this context current and no rebinding in between.
struct DirectGL {
  SDL_Window* window = nullptr;
  SDL_GLContext ctx = nullptr;
  GLuint program = 0, vao = 0, vbo = 0, ibo = 0, fbo = 0, color = 0, depth = 0, tex[2] = {};
  GLint wvp = -1;

  bool Init(const std::vector<Vertex>& quads) {
    if (!bench::CreateDirectContext(kSize, kSize, window, ctx)) return false;
    program = bench::UseDirectProgram(kVs, kFs);
    wvp = glGetUniformLocation(program, "uWVP");
    glUniform1i(glGetUniformLocation(program, "uTex"), 0);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads.size() * sizeof(Vertex)), quads.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kIndices, kIndices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(2);
    // A 0xAARRGGBB word lies in little-endian memory as B, G, R, A; GL_BGRA puts the channels back
    // in order and requires normalized data.
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    glGenTextures(2, tex);
    for (int t = 0; t < 2; ++t) {
      std::vector<uint32_t> px(16, t ? 0xFF808080u : 0xFFFFFFFFu);
      glBindTexture(GL_TEXTURE_2D, tex[t]);
      // Only level 0 is uploaded. The default minifying filter expects mipmaps and would leave the
      // texture incomplete.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, px.data());
    }
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, kSize, kSize);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glViewport(0, 0, kSize, kSize);
    glEnable(GL_DEPTH_TEST);
    // Same comparison as the device's default DepthFunc, LessEqual.
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
  }
  void Frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const Matrix vp = Matrix::Identity() * Matrix::Identity();
    for (int i = 0; i < kBatches; ++i) {
      const Matrix m = World(i) * vp;
      // Passed without transposing: GL reads the rows as columns, so the shader's matrix * vector
      // equals the row-vector product p * M.
      glUniformMatrix4fv(wvp, 1, GL_FALSE, &m.m[0][0]);
      (i & 1) ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
      // Blending flips on each batch and the texture on every second one, so four batches run
      // through all four combinations.
      glBindTexture(GL_TEXTURE_2D, tex[(i >> 1) & 1]);
      // The base vertex selects the quad, so the indices stay 0 to 3 and fit 16 bits although
      // there are 40000 vertices.
      glDrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, i * 4);
    }
    // Waits for the GPU, so the time covers execution and not just queuing the calls.
    glFinish();
  }
  ~DirectGL() {
    if (ctx) {
      // Deletes act on the current context, and the benchmark leaves the device's one current.
      // Without the switch, these names would be deleted there.
      SDL_GL_MakeCurrent(window, ctx);
      glDeleteProgram(program);
      glDeleteBuffers(1, &vbo);
      glDeleteBuffers(1, &ibo);
      glDeleteVertexArrays(1, &vao);
      glDeleteTextures(2, tex);
      glDeleteFramebuffers(1, &fbo);
      glDeleteRenderbuffers(1, &color);
      glDeleteRenderbuffers(1, &depth);
      SDL_GL_DeleteContext(ctx);
    }
    if (window) SDL_DestroyWindow(window);
  }
};

void BM_GfxDeviceVersusDirectGL(benchmark::State& state) {
  // The final 0 keeps a video driver already chosen in the environment. This has to run before the
  // GL driver is created.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string err;
  auto driver = CreateGLDriver(&err);
  if (!driver) return state.SkipWithError(("no GL driver: " + err).c_str());
  PresentParams p;
  p.width = p.height = kSize;
  auto dev = driver->CreateDevice(0, p, VertexProcessing::Hardware);
  if (!dev) return state.SkipWithError("no device");
  // Remembered before the direct context is created, because that makes itself current.
  SDL_Window* devWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext devCtx = SDL_GL_GetCurrentContext();

  const auto quads = Quads();
  auto vb = dev->CreateVertexBuffer(uint32_t(quads.size() * sizeof(Vertex)), BufferUsage::Static);
  std::memcpy(dev->Lock(*vb, 0, 0, LockMode::Normal), quads.data(), quads.size() * sizeof(Vertex));
  dev->Unlock(*vb);
  auto ib = dev->CreateIndexBuffer(sizeof kIndices, IndexFormat::Index16, BufferUsage::Static);
  std::memcpy(dev->Lock(*ib, 0, 0, LockMode::Normal), kIndices, sizeof kIndices);
  dev->Unlock(*ib);
  std::unique_ptr<Texture> tex[2];
  for (int t = 0; t < 2; ++t) {
    tex[t] = dev->CreateTexture(4, 4, 1, TextureFormat::A8R8G8B8);
    std::vector<uint32_t> px(16, t ? 0xFF808080u : 0xFFFFFFFFu);
    dev->LoadTextureLevel(*tex[t], 0, {px.data(), 4, 4, 16, SourceFormat::A8R8G8B8});
  }
  // Lighting is on by default and these vertices carry no normals; with it off the vertex colour
  // is used directly, as in the direct shader.
  dev->SetRenderState(RenderState::Lighting, 0);
  dev->SetRenderState(RenderState::SrcBlend, uint32_t(BlendFactor::SrcAlpha));
  dev->SetRenderState(RenderState::DestBlend, uint32_t(BlendFactor::InvSrcAlpha));
  dev->SetVertexFormat(kVertexPosition | kVertexDiffuse | kVertexTex1);
  dev->SetStreamSource(vb.get(), sizeof(Vertex));

  DirectGL gl;
  if (!gl.Init(quads)) return state.SkipWithError("no direct GL context");
  // Init left the direct context current, and the device's calls need their own.
  SDL_GL_MakeCurrent(devWindow, devCtx);

  using Clock = std::chrono::steady_clock;
  // Only t0 to t1 and t2 to t3 are summed, so context switches stay out of both figures. The
  // benchmark's own reported time includes both sides and the switches.
  double devSeconds = 0, glSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    dev->Clear(kClearTarget | kClearDepth, 0, 1.0f, 0);
    for (int i = 0; i < kBatches; ++i) {
      dev->SetTransform(TransformKind::World, World(i));
      dev->SetRenderState(RenderState::BlendEnable, uint32_t(i & 1));
      dev->SetTexture(0, tex[(i >> 1) & 1].get());
      dev->SetIndices(ib.get(), uint32_t(i * 4));
      dev->DrawIndexed(PrimitiveType::TriangleList, 0, 4, 0, 2);
    }
    glFinish();
    const auto t1 = Clock::now();
    SDL_GL_MakeCurrent(gl.window, gl.ctx);
    const auto t2 = Clock::now();
    gl.Frame();
    const auto t3 = Clock::now();
    SDL_GL_MakeCurrent(devWindow, devCtx);
    devSeconds += std::chrono::duration<double>(t1 - t0).count();
    glSeconds += std::chrono::duration<double>(t3 - t2).count();
  }
  // Averages per frame: 0.5 s over 10 iterations shows as 50 ms.
  const double n = double(state.iterations());
  state.counters["device_ms"] = devSeconds / n * 1e3;
  state.counters["direct_gl_ms"] = glSeconds / n * 1e3;
  state.counters["ratio"] = glSeconds > 0 ? devSeconds / glSeconds : 0;
  // Released while the device's context is current. At the end of the scope gl is destroyed before
  // these objects and would switch contexts first.
  tex[0].reset();
  tex[1].reset();
  vb.reset();
  ib.reset();
}
BENCHMARK(BM_GfxDeviceVersusDirectGL)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
