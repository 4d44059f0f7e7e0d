/*
 * Sends triangles and debug shapes to the device, skipping state changes that the facility's
 * records show to be in place already. An indexed draw passes through Prepare for world matrix,
 * lights, stream and vertex format, then BindIndices, then one device call per range. Debug lines
 * and triangles are drawn straight from memory, after which the recorded stream and index bindings
 * are cleared. Those records are shared through the facility, so code that binds buffers on the
 * device itself must keep them in step.
 */
#include "engine/render/D3D8GeomRenderer.h"

#include "engine/core/Debugger.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/TransformStack.h"

#include <cmath>
#include <cstring>

namespace zk {

namespace gfx = port::gfx;

uint32_t D3D8GeomRenderer::DebugVertexFormat()
{
    // Must match the layout of DebugVertex as filled below: three position floats, then a 32-bit
    // colour.
    return gfx::kVertexPosition | gfx::kVertexDiffuse;
}

void D3D8GeomRenderer::SendWorldIfDirty()
{
    TransformStack* stack = facility->transformStack;
    gfx::Device* device = facility->UsableDevice();
    // Without a device the matrix stays dirty, so a later draw still sends it.
    if (stack == nullptr || device == nullptr || !stack->dirty)
        return;
    gfx::Matrix world;
    std::memcpy(world.m, stack->current.m, sizeof(world.m));
    device->SetTransform(gfx::TransformKind::World, world);
    stack->dirty = false;
}

bool D3D8GeomRenderer::Prepare(DeviceResource* vertices)
{
    gfx::Device* device = facility->UsableDevice();
    if (device == nullptr)
        return false;
    // Matrix and lights are brought up to date even if the buffer then proves to have no device
    // part and the result is false.
    SendWorldIfDirty();
    if (facility->lightManager != nullptr)
        facility->lightManager->ApplyChanged();

    // A buffer without its device part (never made, or dropped for a reset) has nothing to bind.
    if (vertices == nullptr || !vertices->deviceVertices)
        return false;
    const gfx::VertexBuffer* stream = vertices->deviceVertices.get();
    // Draws in a row from one buffer set the stream once and count one switch. With an empty cache
    // nothing can be remembered, so the stream is set each time.
    if (facility->streamCache.empty() || facility->streamCache[0] != stream) {
        device->SetStreamSource(stream, static_cast<uint32_t>(vertices->stride));
        if (!facility->streamCache.empty())
            facility->streamCache[0] = stream;
        ++facility->liveStatistics.vertexBufferSwitches;
    }
    if (facility->currentVertexFormat != vertices->vertexFormat) {
        device->SetVertexFormat(vertices->vertexFormat);
        facility->currentVertexFormat = vertices->vertexFormat;
    }
    return true;
}

bool D3D8GeomRenderer::BindIndices(DeviceResource* vertices, DeviceResource* indices)
{
    if (indices == nullptr || !indices->deviceIndices)
        return false;
    const gfx::IndexBuffer* ib = indices->deviceIndices.get();
    // The base vertex is part of the index binding: the same indices used with another vertex base
    // need a new SetIndices. With base 100, index 5 reads vertex 105. Device and vertices are used
    // unchecked, so Prepare must have returned true first.
    if (facility->currentIndexBuffer != ib || facility->currentBaseVertex != vertices->base) {
        facility->device->SetIndices(ib, static_cast<uint32_t>(vertices->base));
        facility->currentIndexBuffer = ib;
        facility->currentBaseVertex = vertices->base;
    }
    return true;
}

void D3D8GeomRenderer::Draw(const DrawRange& r, int32_t indexBase)
{
    // A count that is not a multiple of 3 draws the whole triangles it holds.
    const int32_t primitives = r.indexCount / 3;
    // Counted before the device answers, so refused draws are in the statistics too.
    facility->liveStatistics.primitives += static_cast<uint32_t>(primitives);
    facility->liveStatistics.vertices += static_cast<uint32_t>(r.vertexCount);
    // The device checks every range against its buffers and refuses what lies outside.
    const bool ok = facility->device->DrawIndexed(
        gfx::PrimitiveType::TriangleList, static_cast<uint32_t>(r.firstVertex), static_cast<uint32_t>(r.vertexCount),
        static_cast<uint32_t>(r.startIndex + indexBase), static_cast<uint32_t>(primitives));
    if (!ok)
        Debugger::Get().Log(1, "D3D8GEOMRENDERER: DIP Failed for StartIndex = %d. Data = %d, %d, %d, %d", indexBase,
                            r.startIndex, r.indexCount, r.firstVertex, r.vertexCount);
}

void D3D8GeomRenderer::DrawIndexed(DeviceResource* vertices, DeviceResource* indices, std::span<const DrawRange> ranges)
{
    // The order matters: BindIndices runs only after Prepare has succeeded. All ranges then share
    // one binding, and indexBase shifts each start, so startIndex 30 with base 60 begins at index
    // 90.
    if (!Prepare(vertices) || !BindIndices(vertices, indices))
        return;
    for (const DrawRange& r : ranges)
        Draw(r, indices->base);
}

void D3D8GeomRenderer::BindVertexBuffer(DeviceResource* vertices, int, int)
{
    // The result is dropped: a buffer without a device part leaves the earlier stream bound.
    Prepare(vertices);
}

void D3D8GeomRenderer::DrawIndexedRange(DeviceResource* vertices, DeviceResource* indices, const DrawRange* range)
{
    if (!Prepare(vertices) || !BindIndices(vertices, indices) || range == nullptr)
        return;
    Draw(*range, indices->base);
}

bool D3D8GeomRenderer::LineVisible(const Vector3& a, const Vector3& b) const
{
    const Camera* camera = facility->CurrentCamera();
    // Without a camera there is no view to test against: the line is drawn.
    if (camera == nullptr)
        return true;
    // The line is tested as a sphere around its midpoint, moved to world space where the planes
    // are. From (0,0,0) to (6,8,0) the radius is 5, so a centre 5 or more behind any one plane
    // hides it. Lines passing just beside a corner of the view may still be drawn.
    const Vector3 mid((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
    Vector3 centre = mid;
    if (facility->transformStack != nullptr)
        facility->transformStack->current.TransformCoord(centre, mid);
    const Vector3 d = b - a;
    const float radius = 0.5f * std::sqrt(d.Dot(d));
    for (const Plane& p : camera->frustum)
        if (p.normal.Dot(centre) - p.d <= -radius)
            return false;
    for (const Plane* p : camera->clipPlanes)
        if (p != nullptr && p->normal.Dot(centre) - p->d <= -radius)
            return false;
    return true;
}

// Draws exactly one primitive, so vertices must hold two entries for a line and three for a
// triangle. The device is used without a null test; both callers check it first.
void D3D8GeomRenderer::DrawFromMemory(gfx::PrimitiveType type, const DebugVertex* vertices)
{
    gfx::Device* device = facility->UsableDevice();
    SendWorldIfDirty();
    const uint32_t format = DebugVertexFormat();
    if (facility->currentVertexFormat != format) {
        device->SetVertexFormat(format);
        facility->currentVertexFormat = format;
    }
    device->DrawFromMemory(type, 1, vertices, sizeof(DebugVertex));
    // A draw from memory leaves the device with no stream 0 and no indices.
    if (!facility->streamCache.empty())
        facility->streamCache[0] = nullptr;
    // Left as they were, these records would make the next Prepare and BindIndices skip binding
    // for a buffer the device has let go.
    facility->currentIndexBuffer = nullptr;
    facility->currentBaseVertex = 0;
}

void D3D8GeomRenderer::DrawLine(const Vector3* a, const Vector3* b, const uint32_t* colour)
{
    if (facility->UsableDevice() == nullptr || !LineVisible(*a, *b))
        return;
    // A null colour means opaque white, whereas a and b must not be null. Both ends are given
    // before the world transform, which the device applies.
    const uint32_t c = colour != nullptr ? *colour : 0xFFFFFFFFu;
    const DebugVertex v[2] = {{a->x, a->y, a->z, c}, {b->x, b->y, b->z, c}};
    DrawFromMemory(gfx::PrimitiveType::LineList, v);
}

void D3D8GeomRenderer::DrawTriangle(const Vector3* a, const Vector3* b, const Vector3* c, const uint32_t* colour)
{
    // Unlike DrawLine there is no visibility test: each triangle goes to the device while one is
    // usable.
    if (facility->UsableDevice() == nullptr)
        return;
    const uint32_t col = colour != nullptr ? *colour : 0xFFFFFFFFu;
    const DebugVertex v[3] = {{a->x, a->y, a->z, col}, {b->x, b->y, b->z, col}, {c->x, c->y, c->z, col}};
    DrawFromMemory(gfx::PrimitiveType::TriangleList, v);
}

}  // namespace zk
