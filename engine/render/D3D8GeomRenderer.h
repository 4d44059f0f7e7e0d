#pragma once

#include "engine/core/Vector3.h"
#include "engine/render/DrawRange.h"
#include "port/gfx/Types.h"

#include <cstdint>
#include <span>

namespace zk {

class D3D8RenderFacility;
class DeviceResource;

// Vertex of the debug lines and triangles: position and device colour (0xAARRGGBB).
struct DebugVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t colour = 0xFFFFFFFFu;
};

static_assert(sizeof(DebugVertex) == 16);

// Where indexed 3D geometry reaches the device. Callers set material, shader and shader
// variables and position the transform stack first; every binding goes through the facility's
// caches, so draws from the same buffers repeat no binding call. Buffers are passed through
// their GetResource part. Main thread only.
class D3D8GeomRenderer {
public:
    explicit D3D8GeomRenderer(D3D8RenderFacility* owner) : facility(owner) {}
    virtual ~D3D8GeomRenderer() = default;
    D3D8GeomRenderer(const D3D8GeomRenderer&) = delete;
    D3D8GeomRenderer& operator=(const D3D8GeomRenderer&) = delete;

    // One preparation, then one draw call per range in order. No ranges: prepares only.
    virtual void DrawIndexed(DeviceResource* vertices, DeviceResource* indices, std::span<const DrawRange> ranges);
    // Sends the world matrix and changed lights and binds the vertex buffer; draws nothing.
    // The two integers are not used.
    virtual void BindVertexBuffer(DeviceResource* vertices, int unused1, int unused2);
    virtual void DrawIndexedRange(DeviceResource* vertices, DeviceResource* indices, const DrawRange* range);
    // A line in the current world space, skipped when the current camera cannot see it. Null
    // colour = white.
    virtual void DrawLine(const Vector3* a, const Vector3* b, const uint32_t* colour);
    virtual void DrawTriangle(const Vector3* a, const Vector3* b, const Vector3* c, const uint32_t* colour);

    // The format of DebugVertex.
    static uint32_t DebugVertexFormat();

    D3D8RenderFacility* facility;

private:
    // Steps shared by the indexed draws; false when there is nothing to draw with.
    bool Prepare(DeviceResource* vertices);
    bool BindIndices(DeviceResource* vertices, DeviceResource* indices);
    void Draw(const DrawRange& r, int32_t indexBase);
    void SendWorldIfDirty();
    void DrawFromMemory(port::gfx::PrimitiveType type, const DebugVertex* vertices);
    bool LineVisible(const Vector3& a, const Vector3& b) const;
};

}  // namespace zk
