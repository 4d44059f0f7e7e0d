#pragma once

#include "engine/core/Matrix.h"
#include "engine/core/SharedString.h"
#include "engine/core/VertexBufferCursor.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zk {

class Camera;
class DynamicVertexBuffer;
class IndexBuffer;
class Particle;
class ParticleEmitter;
class RenderFacility;
class Shader;
class TextureHandle;
struct BillboardQuad;

// One shader of a batch: blending on or off and its factors in the engine's numbering
// (1 one, 6 source alpha, 7 inverse source alpha). The label is for people only.
struct BlendMode {
    SharedString label;
    uint8_t blend = 0;
    int32_t source = 0;
    int32_t destination = 0;
};

// The two modes the effects use.
BlendMode AddBlend();
BlendMode ModulateBlend();

// One draw call of the last build: consecutive visible quads with one texture and shader.
struct BillboardGroup {
    TextureHandle* texture = nullptr;
    int32_t shaderIndex = 0;
    int32_t quadCount = 0;
    // The most texels one radian of view spans on any of the group's quads (0: not measured).
    float texelsPerRadian = 0.0f;
    // The farthest any of the group's quad corners lies from the camera's eye (0: not measured).
    float reach = 0.0f;
};

// Engine vertex format of BillboardVertex: position, diffuse colour, one texture set.
constexpr int BillboardVertexFormat = 0x29;

struct BillboardVertex {
    float x, y, z;
    uint32_t colour;  // A8R8G8B8
    float u, v;
};
static_assert(sizeof(BillboardVertex) == 24);

// Turns an emitter's active particles into camera-facing quads, built on the CPU into a dynamic
// vertex buffer every batch of the program shares, over one static index pattern, and draws them
// with one call per run of particles sharing texture and shader. Main thread only.
class BillboardBatch {
public:
    // The shared buffers' size in quads, whatever the capacity of the batch made first: one
    // frame of one emitter draws at most this many quads.
    static constexpr int32_t SharedQuads = 10000;

    explicit BillboardBatch(int capacity);
    virtual ~BillboardBatch();
    BillboardBatch(const BillboardBatch&) = delete;
    BillboardBatch& operator=(const BillboardBatch&) = delete;

    void SetBlendModes(const std::vector<BlendMode>& modes);
    void SetContext(Camera* camera, ParticleEmitter* emitter);
    void Build(Camera* camera, ParticleEmitter* emitter);
    void Render();

    // The program-wide buffers (null before the first batch with a render facility).
    static VertexBufferCursor& SharedCursor();
    static IndexBuffer* SharedIndices();
    // Lets the shared buffers go, so that a later batch makes them again on a new facility.
    static void ReleaseShared();

    // A's top byte, then red, green, blue; each channel the low 8 bits of c x 255 truncated.
    static uint32_t PackColour(float red, float green, float blue, float alpha);
    // The four corners of one quad by the vertex rule: out[0..3] in vertex order.
    static void Corners(const Particle& p, const BillboardQuad& q, const Matrix& facing, BillboardVertex out[4]);
    // The visibility pass over the active list; answers the visible quad count.
    static int32_t MarkVisible(Camera* camera, ParticleEmitter* emitter);

    ParticleEmitter* emitter = nullptr;
    Camera* camera = nullptr;
    std::vector<BillboardGroup> groups;
    std::vector<Shader*> shaders;

protected:
    using FacingFn = std::function<void(const Particle&, Matrix&)>;
    // Writes the visible particles' quads into the cursor's buffer and rebuilds the groups;
    // facing gives each particle's matrix.
    void Fill(ParticleEmitter* emitter, VertexBufferCursor& cursor, int32_t bufferQuads, const FacingFn& facing);
    void DrawGroups(DynamicVertexBuffer* vertices, IndexBuffer* indices);
    // Makes a dynamic vertex buffer and the index pattern for quads quads.
    static bool MakeBuffers(RenderFacility* facility, int32_t quads, VertexBufferCursor& cursor, IndexBuffer*& indices);

    RenderFacility* facility_ = nullptr;
};

} // namespace zk
