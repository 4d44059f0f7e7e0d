// Textured screen quads, once through the sprite renderer (DrawTexture: one vertex lock per
// quad, batched into draws of up to 5,000 quads) and once with hand-written GL in a context of its own that
// uploads the same vertices and draws them in one call, in the same run. Both sides end the
// frame the same way: the picture is copied upside down into the window, the window is
// swapped, and the frame is waited for. Arguments: quads per frame and their edge in pixels.
// Counters: quads per millisecond of each, and the ratio of their times.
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

constexpr int Width = 800;
constexpr int Height = 600;

// Fixed positions from a small linear congruential sequence; each quad shows a whole texture of
// edge x edge texels, texel for pixel.
std::vector<Vertex> QuadVertices(int quads, int edge)
{
    std::vector<Vertex> v;
    v.reserve(size_t(quads) * 4);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const float e = float(edge);
    for (int i = 0; i < quads; ++i) {
        const float x = float(next() % uint32_t(Width - edge));
        const float y = float(next() % uint32_t(Height - edge));
        const uint32_t c = 0xFF000000u | (next() << 8) | next();
        const float a = 0.5f / e, b = (e + 0.5f) / e;
        v.push_back({x, y, 0, 1, c, a, a});
        v.push_back({x, y + e, 0, 1, c, a, b});
        v.push_back({x + e, y + e, 0, 1, c, b, b});
        v.push_back({x + e, y, 0, 1, c, b, a});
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

// The same quads in plain GL: one buffer upload and one draw per frame into a framebuffer of
// the screen's size, then the same copy into the window as the device's Present.
struct DirectGL {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, fbo = 0, colour = 0, texture = 0;
    int quads = 0;

    bool Init(int quadCount, int edge)
    {
        quads = quadCount;
        if (!port::gfx::bench::CreateDirectContext(Width, Height, window, context)) return false;
        program = port::gfx::bench::UseDirectProgram(VertexShader, FragmentShader);
        glUniform2f(glGetUniformLocation(program, "uSize"), float(Width), float(Height));
        glUniform1i(glGetUniformLocation(program, "uTex"), 0);
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(quads) * 4 * sizeof(Vertex)), nullptr, GL_DYNAMIC_DRAW);
        std::vector<uint32_t> indices;
        for (int q = 0; q < quads; ++q)
            for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(uint32_t(4 * q + k));
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(20));
        std::vector<uint32_t> pixels(size_t(edge) * size_t(edge), 0xFFFFFFFFu);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Sampled as the engine samples its one-level textures.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, edge, edge, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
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
        // The last frame was waited for, so the buffer is rewritten in place: giving its storage
        // up every frame would only make the allocator map and fault in fresh pages.
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data());
        glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_INT, nullptr);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, Width, Height, 0, Height, Width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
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
    const int quads = int(state.range(0));
    const int edge = int(state.range(1));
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
    level.width = level.height = edge;
    level.pixels.assign(size_t(edge) * size_t(edge) * 4, 0xFF);
    image.levels.push_back(level);
    image.fullAlpha = 1;
    zk::TextureHandle texture(new zk::Texture(facility->textureManager->CreateTexture(image)));

    const std::vector<Vertex> vertices = QuadVertices(quads, edge);
    DirectGL gl;
    if (!gl.Init(quads, edge)) return state.SkipWithError("no direct GL context");

    auto spriteFrame = [&] {
        SDL_GL_MakeCurrent(deviceWindow, deviceContext);
        facility->BeginScene();
        for (int q = 0; q < quads; ++q) {
            const Vertex& v = vertices[size_t(q) * 4];
            const float at[2] = {v.x, v.y};
            const uint8_t colour[4] = {uint8_t(v.colour >> 24), uint8_t(v.colour >> 16), uint8_t(v.colour >> 8),
                                       uint8_t(v.colour)};
            sprites->DrawTexture(&texture, nullptr, at, colour, zk::BlendOpaque);
        }
        facility->EndScene();  // flushes the last batch and presents
        glFinish();
    };
    auto glFrame = [&] {
        SDL_GL_MakeCurrent(gl.window, gl.context);
        gl.Frame(vertices);
    };
    // The first frames build the shaders (the rasteriser compiles its own on first use).
    for (int i = 0; i < 2; ++i) {
        spriteFrame();
        glFrame();
    }

    using Clock = std::chrono::steady_clock;
    double spriteSeconds = 0, glSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        spriteFrame();
        auto t1 = Clock::now();
        spriteSeconds += std::chrono::duration<double>(t1 - t0).count();
        glFrame();
        glSeconds += std::chrono::duration<double>(Clock::now() - t1).count();
    }
    const double frames = double(state.iterations());
    state.counters["sprite_quads_per_ms"] = frames * quads / (spriteSeconds * 1000.0);
    state.counters["gl_quads_per_ms"] = frames * quads / (glSeconds * 1000.0);
    state.counters["ratio"] = glSeconds > 0 ? spriteSeconds / glSeconds : 0.0;
}
BENCHMARK(BM_SpriteRendererVersusDirectGL)->Args({5000, 16})->Args({20000, 4})->Unit(benchmark::kMillisecond);

}  // namespace
