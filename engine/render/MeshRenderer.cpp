/*
 * Puts indexed triangle draws on the facility's device, setting the world matrix, buffers and
 * vertex format only where they changed. The facility holds the shared state: the transform stack
 * with its dirty flag, the binding caches and the statistics. A mesh draw goes to the facility's
 * geometry renderer if there is one, otherwise to the base class loop. Code that binds on the
 * device past these caches must call ForgetBindings before the next draw.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/TransformStack.h"

#include <cstring>

namespace zk {

void FacilityMeshRenderer::PrepareDraw()
{
    port::gfx::Device* device = facility_->UsableDevice();
    // Leaving here keeps the dirty flag set, so the matrix is still sent once a device is usable.
    if (device == nullptr) return;
    if (TransformStack* stack = facility_->transformStack; stack != nullptr && stack->dirty) {
        port::gfx::Matrix world;
        std::memcpy(world.m, stack->current.m, sizeof(world.m));
        device->SetTransform(port::gfx::TransformKind::World, world);
        stack->dirty = false;
    }
    if (facility_->lightManager != nullptr) facility_->lightManager->ApplyChanged();
}

void FacilityMeshRenderer::Count(int32_t primitives, int32_t vertices)
{
    facility_->liveStatistics.primitives += static_cast<uint32_t>(primitives);
    facility_->liveStatistics.vertices += static_cast<uint32_t>(vertices);
}

void FacilityMeshRenderer::DrawTriangles(DeviceResource* vertices, DeviceResource* indices, const DrawRange& range)
{
    port::gfx::Device* device = facility_->UsableDevice();
    if (device == nullptr || vertices == nullptr || indices == nullptr || !vertices->deviceVertices ||
        !indices->deviceIndices || range.indexCount < 3 || range.startIndex < 0 || range.firstVertex < 0 ||
        range.vertexCount <= 0) {
        return;
    }
    const port::gfx::VertexBuffer* stream = vertices->deviceVertices.get();
    // An empty cache cannot remember the stream, so it is then set and counted as a switch on
    // every draw.
    if (facility_->streamCache.empty() || facility_->streamCache[0] != stream) {
        device->SetStreamSource(stream, static_cast<uint32_t>(vertices->stride));
        if (!facility_->streamCache.empty()) facility_->streamCache[0] = stream;
        ++facility_->liveStatistics.vertexBufferSwitches;
    }
    if (facility_->currentVertexFormat != vertices->vertexFormat) {
        device->SetVertexFormat(vertices->vertexFormat);
        facility_->currentVertexFormat = vertices->vertexFormat;
    }
    const port::gfx::IndexBuffer* ib = indices->deviceIndices.get();
    // The base vertex is set together with the indices, so a new base forces the call even for the
    // same index buffer.
    if (facility_->currentIndexBuffer != ib || facility_->currentBaseVertex != vertices->base) {
        device->SetIndices(ib, static_cast<uint32_t>(vertices->base));
        facility_->currentIndexBuffer = ib;
        facility_->currentBaseVertex = vertices->base;
    }
    // The start is relative to the index resource's base: base 600 and startIndex 30 begin at
    // index 630. Seven indices give 7 / 3 = 2 triangles.
    device->DrawIndexed(port::gfx::PrimitiveType::TriangleList, static_cast<uint32_t>(range.firstVertex),
                        static_cast<uint32_t>(range.vertexCount),
                        static_cast<uint32_t>(indices->base + range.startIndex),
                        static_cast<uint32_t>(range.indexCount / 3));
}

void FacilityMeshRenderer::DrawIndexed(DeviceResource* vertices, DeviceResource* indices,
                                       std::span<const DrawRange> ranges)
{
    if (facility_->geomRenderer != nullptr) {
        facility_->geomRenderer->DrawIndexed(vertices, indices, ranges);
        return;
    }
    MeshRenderer::DrawIndexed(vertices, indices, ranges);
}

void FacilityMeshRenderer::ForgetBindings()
{
    // DrawTriangles rejects null buffers, so a null here never matches and the next draw binds
    // again.
    if (!facility_->streamCache.empty()) facility_->streamCache[0] = nullptr;
    facility_->currentVertexFormat = 0;
    facility_->currentIndexBuffer = nullptr;
    facility_->currentBaseVertex = 0;
}

}  // namespace zk
