#pragma once

#include "engine/render/DrawRange.h"

#include <cstdint>
#include <span>

namespace zk {

class D3D8RenderFacility;
class DeviceResource;

// The device side of drawing a mesh: what the geometry renderer does around every indexed draw.
// The facility's implementation draws on its device; tests record the calls.
class MeshRenderer {
public:
    virtual ~MeshRenderer() = default;

    // Sends the transform stack's matrix as the world matrix when it changed, then re-applies
    // every light that reports a change.
    virtual void PrepareDraw() = 0;
    // Adds to the frame's live statistics.
    virtual void Count(int32_t primitives, int32_t vertices) = 0;
    // Draws range as one indexed triangle list from the device parts of the two buffers.
    virtual void DrawTriangles(DeviceResource* vertices, DeviceResource* indices, const DrawRange& range) = 0;
    // Forgets the cached stream, vertex format, index buffer and base vertex.
    virtual void ForgetBindings() = 0;
    // The geometry renderer's indexed draw: one preparation, then each range drawn and counted.
    virtual void DrawIndexed(DeviceResource* vertices, DeviceResource* indices, std::span<const DrawRange> ranges)
    {
        PrepareDraw();
        for (const DrawRange& range : ranges) {
            Count(range.indexCount / 3, range.vertexCount);
            DrawTriangles(vertices, indices, range);
        }
    }
};

// Draws on the facility's device through its binding caches.
class FacilityMeshRenderer final : public MeshRenderer {
public:
    explicit FacilityMeshRenderer(D3D8RenderFacility* facility) : facility_(facility) {}

    void PrepareDraw() override;
    void Count(int32_t primitives, int32_t vertices) override;
    void DrawTriangles(DeviceResource* vertices, DeviceResource* indices, const DrawRange& range) override;
    void ForgetBindings() override;
    // Through the facility's geometry renderer when it has one.
    void DrawIndexed(DeviceResource* vertices, DeviceResource* indices, std::span<const DrawRange> ranges) override;

private:
    D3D8RenderFacility* facility_;
};

}  // namespace zk
