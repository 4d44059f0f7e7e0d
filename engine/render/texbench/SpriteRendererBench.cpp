// 5,000 textured screen quads per frame, once through the sprite renderer (one vertex lock per
// quad, batched into one strip) and once with hand-written GL in a context of its own uploading
// the same vertices and drawing them in one call, in the same run. Counters: quads per
// millisecond of each, and the ratio of their times.
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/D3D8SpriteRenderer.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/Texture.h"
#include "port/gfx/bench/DirectGL.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using zk::D3D8SpriteRenderer;
using Vertex = D3D8SpriteRenderer::Vertex;

constexpr int Quads = 5000;
constexpr int Width = 800;
constexpr int Height = 600;

// Fixed positions from a small linear congruential sequence.
std::vector<Vertex> QuadVertices()
{
    std::vector<Vertex> v;
    v.reserve(Quads * 4);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int i = 0; i < Quads; ++i) {
        const float x = float(next() % (Width - 16));
        const float y = float(next() % (Height - 16));
        const uint32_t c = 0xFF000000u | (next() << 8) | next();
        const float a = 0.5f / 16, b = 16.5f / 16;
        v.push_back({x, y, 0, 1, c, a, a});
        v.push_back({x, y + 16, 0, 1, c, a, b});
        v.push_back({x + 16, y + 16, 0, 1, c, b, b});
        v.push_back({x + 16, y, 0, 1, c, b, a});
    }
    return v;
}

const char* VertexShader = R"(#version 330 core
layout(location=0) in vec4 aPos;
layout(location=1) in vec4 aCol;
layout(location=2) in vec2 aTex;
uniform vec2 uSize;
out vec4 vCol;
out vec2 vTex;
void main() {
  vec2 ndc = (aPos.xy + 0.5) / uSize * 2.0 - 1.0;
  gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
  vCol = aCol;
  vTex = aTex;
}
)";
const char* FragmentShader = R"(#version 330 core
in vec4 vCol;
in vec2 vTex;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vTex) * vCol; }
)";

// The same quads in plain GL: one buffer upload and one draw per frame, into a framebuffer of
// the screen's size.
struct DirectGL {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, fbo = 0, colour = 0, texture = 0;

    bool Init()
    {
        if (!port::gfx::bench::CreateDirectContext(16, 16, window, context)) return false;
        program = port::gfx::bench::UseDirectProgram(VertexShader, FragmentShader);
        glUniform2f(glGetUniformLocation(program, "uSize"), float(Width), float(Height));
        glUniform1i(glGetUniformLocation(program, "uTex"), 0);
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(Quads * 4 * sizeof(Vertex)), nullptr, GL_DYNAMIC_DRAW);
        std::vector<uint16_t> indices;
        for (int q = 0; q < Quads; ++q)
            for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(4 * q + k));
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(20));
        std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, Width, Height);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glViewport(0, 0, Width, Height);
        glDisable(GL_DEPTH_TEST);
        return true;
    }
    void Frame(const std::vector<Vertex>& vertices)
    {
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), nullptr, GL_DYNAMIC_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data());
        glDrawElements(GL_TRIANGLES, Quads * 6, GL_UNSIGNED_SHORT, nullptr);
        glFinish();
    }
    ~DirectGL()
    {
        if (context != nullptr) {
            SDL_GL_MakeCurrent(window, context);
            glDeleteProgram(program);
            glDeleteBuffers(1, &vbo);
            glDeleteBuffers(1, &ibo);
            glDeleteVertexArrays(1, &vao);
            glDeleteTextures(1, &texture);
            glDeleteFramebuffers(1, &fbo);
            glDeleteRenderbuffers(1, &colour);
            SDL_GL_DeleteContext(context);
        }
        if (window != nullptr) SDL_DestroyWindow(window);
    }
};

void BM_SpriteRendererVersusDirectGL(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string why;
    auto driver = port::gfx::CreateGLDriver(&why);
    if (!driver) return state.SkipWithError(("no GL driver: " + why).c_str());
    auto facility = std::make_unique<zk::D3D8RenderFacility>(std::move(driver), nullptr);
    facility->SelectDevice(-1);
    facility->SetMode(zk::DisplayMode{Width, Height, 32, -1});
    facility->Init();
    if (!facility->IsInitialised()) return state.SkipWithError("no device");
    SDL_Window* deviceWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext deviceContext = SDL_GL_GetCurrentContext();
    auto* sprites = static_cast<D3D8SpriteRenderer*>(facility->spriteRenderer);

    zk::ImageRecord image;
    image.name = "Bench";
    zk::TextureLevel level;
    level.width = level.height = 16;
    level.pixels.assign(16 * 16 * 4, 0xFF);
    image.levels.push_back(level);
    image.fullAlpha = 1;
    zk::TextureHandle texture(new zk::Texture(facility->textureManager->CreateTexture(image)));

    const std::vector<Vertex> vertices = QuadVertices();
    DirectGL gl;
    if (!gl.Init()) return state.SkipWithError("no direct GL context");

    using Clock = std::chrono::steady_clock;
    double spriteSeconds = 0, glSeconds = 0;
    for (auto _ : state) {
        SDL_GL_MakeCurrent(deviceWindow, deviceContext);
        auto t0 = Clock::now();
        facility->BeginScene();
        for (int q = 0; q < Quads; ++q) {
            const Vertex& v = vertices[size_t(q) * 4];
            const float at[2] = {v.x, v.y};
            const uint8_t colour[4] = {uint8_t(v.colour >> 24), uint8_t(v.colour >> 16), uint8_t(v.colour >> 8),
                                       uint8_t(v.colour)};
            sprites->DrawTexture(&texture, nullptr, at, colour, zk::BlendOpaque);
        }
        sprites->Flush();
        glFinish();
        facility->EndScene();
        spriteSeconds += std::chrono::duration<double>(Clock::now() - t0).count();

        SDL_GL_MakeCurrent(gl.window, gl.context);
        t0 = Clock::now();
        gl.Frame(vertices);
        glSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double frames = double(state.iterations());
    state.counters["sprite_quads_per_ms"] = frames * Quads / (spriteSeconds * 1000.0);
    state.counters["gl_quads_per_ms"] = frames * Quads / (glSeconds * 1000.0);
    state.counters["ratio"] = glSeconds > 0 ? spriteSeconds / glSeconds : 0.0;
}
BENCHMARK(BM_SpriteRendererVersusDirectGL)->Unit(benchmark::kMillisecond);

}  // namespace
