#pragma once

#include "game/world/WeaponManagers.h"

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/core/VertexBufferCursor.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {
class IndexBuffer;
class RenderFacility;
class Shader;
class TextureHandle;
} // namespace zk

namespace zk::weapons {

// One tracer bullet in flight.
struct TracerRecord {
    float age = 0.0f;
    Quaternion orientation;
    Vector3 position;  // world
    Vector3 direction; // unit
};

// One draw of the frame's tracers: its texture, its shader and how many quads it covers.
struct TracerBatch {
    TextureHandle* texture = nullptr;
    int32_t shaderIndex = 0;
    int32_t quadCount = 0;
};

// Engine vertex format of TracerVertex: position, diffuse colour, one texture set.
constexpr int TracerVertexFormat = 0x29;

struct TracerVertex {
    float x, y, z;
    uint32_t colour; // A8R8G8B8
    float u, v;
};
static_assert(sizeof(TracerVertex) == 24);

// The tracer bullets of every gun: pooled records flown straight at a fixed speed, written each
// frame as two crossed quads into a ring of the device's dynamic vertex buffer and drawn in one
// indexed call. They only show shots; the guns' rays decide the hits. Main thread only.
class TracerManager final : public zk::TracerManager {
public:
    static constexpr int32_t PoolSize = 500;
    static constexpr int32_t BufferVertices = 40000;
    static constexpr int32_t IndexCount = 60000;
    static constexpr int32_t VerticesPerTracer = 8;
    // The most tracers one frame writes: what the ring and the index pattern hold.
    static constexpr int32_t MaxDrawn = BufferVertices / VerticesPerTracer;
    static constexpr float Speed = 7000.0f;
    static constexpr float Lifetime = 5.0f;
    static constexpr float HalfWidth = 4.0f;
    static constexpr float HalfLength = 50.0f;

    TracerManager();
    ~TracerManager() override;
    TracerManager(const TracerManager&) = delete;
    TracerManager& operator=(const TracerManager&) = delete;

    void Add(const Vector3& position, const Vector3& mount, const Quaternion& orientation) override;
    void AddAlong(const Vector3& position, const Vector3& direction, const Vector3& offset) override;
    void Update(Camera* camera, float frameTime) override;
    void Render() override;

    // The rotation whose local +z runs along the unit direction (tracers of AddAlong).
    static Quaternion AlongRotation(const Vector3& direction);
    // The eight vertices of a tracer: the flat quad, then the upright one.
    static void Corners(const TracerRecord& tracer, uint32_t colour, TracerVertex out[8]);

    std::vector<TracerRecord*> active;
    std::vector<TracerRecord*> freeList;
    std::unique_ptr<TextureHandle> texture;
    uint32_t colour = 0xFFFFFFFFu;
    VertexBufferCursor cursor;
    IndexBuffer* indices = nullptr;
    std::vector<Shader*> shaders; // 0 "Modulate", 1 "Add"
    std::vector<TracerBatch> batches;

private:
    TracerRecord* Take();
    void CreateShaders();

    RenderFacility* facility_ = nullptr;
    std::vector<std::unique_ptr<TracerRecord>> records_; // every record ever made; never shrinks
};

} // namespace zk::weapons
