#pragma once

#include "engine/core/Vector3.h"
#include "engine/render/DrawRange.h"

#include <cstdint>
#include <vector>

namespace zk {

class Camera;
class DynamicVertexBuffer;
class IndexBuffer;
class Material;
class RenderFacility;
class Shader;
class TextureHandle;
struct ShaderVars;

// A camera-facing textured square. The caller fills the fields and submits it each frame.
struct Quad {
    Vector3 position;
    float size = 0.0f;                  // edge length
    uint32_t colour = 0xFFFFFFFFu;      // diffuse, 0xAARRGGBB
    uint32_t secondColour = 0x80000000u;  // specular, 0xAARRGGBB
    TextureHandle* texture = nullptr;   // stage 0
    Shader* shader = nullptr;           // null = draw with the shader already current
    ShaderVars* vars = nullptr;
    Vector3 offset;                     // added to every corner
};

// Collects the frame's quads and draws them from one dynamic vertex buffer over a fixed index
// pattern, one draw call per change of texture, shader or shader variables. The buffers and the
// material stay with the facility; quads belong to their callers. Main thread only.
class QuadBatch {
public:
    static constexpr int32_t VertexCapacity = 65536;
    static constexpr int32_t QuadCapacity = VertexCapacity / 4;
    static constexpr int32_t IndexCount = QuadCapacity * 6;
    // Position, diffuse, specular, one texture set.
    static constexpr int VertexFormat = 57;
    static constexpr int VertexStride = 28;

    explicit QuadBatch(RenderFacility* facility);
    virtual ~QuadBatch() = default;
    QuadBatch(const QuadBatch&) = delete;
    QuadBatch& operator=(const QuadBatch&) = delete;

    // A new quad with the defaults, listed until removed. The caller keeps and frees it.
    virtual Quad* CreateQuad();
    // Bit 0 of *flags set: the quad's offset becomes *v.
    virtual void SetOffset(Quad* quad, const Vector3* v, const uint8_t* flags);
    // Takes the quad off the list; it is not deleted.
    virtual void RemoveQuad(Quad* quad);
    // Queues the quad for this frame's Render.
    virtual void Submit(Quad* quad);
    // Draws the first QuadCapacity queued quads facing the camera and empties the queue; with
    // no camera it draws nothing.
    virtual void Render(const Camera* camera);

    RenderFacility* facility;
    DynamicVertexBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;
    Material* material = nullptr;
    std::vector<Quad*> quads;
    std::vector<Quad*> queue;

private:
    void DrawRun(int32_t first, int32_t count);
};

}  // namespace zk
