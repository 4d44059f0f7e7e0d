/*
 * Keeps a triangle mesh in system memory, groups its faces by attribute and copies the result into
 * device buffers that are drawn one attribute at a time. The public arrays are to be filled
 * between Create and Optimize; Optimize then reorders them, rebuilds the attribute table and
 * replaces both buffers. DrawSubset reads the table and the buffers, not the arrays, so a later
 * edit to the arrays shows only after another Optimize. While either buffer is missing, as after
 * Detach, nothing is drawn.
 */
#include "engine/render/IndexedMesh.h"

#include "engine/core/Range.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/base/RenderFacility.h"
#include "engine/render/VertexBuffer.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace zk {

namespace {

// Position, normal and one texture coordinate set, 32 bytes a vertex.
constexpr int MeshVertexFormat = VertexPosition | VertexNormal | VertexTex1;
constexpr int MeshVertexStride = 32;

}  // namespace

std::shared_ptr<IndexedMesh> IndexedMesh::Create(RenderFacility* facility, int32_t faceCount, int32_t vertexCount)
{
    // With at most 65535 vertices the highest index is 65534, which fits the 16-bit index type.
    if (faceCount <= 0 || vertexCount <= 0 || faceCount > MaxCount || vertexCount > MaxCount) return nullptr;
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<IndexedMesh>(new IndexedMesh(facility, faceCount, vertexCount));
}

IndexedMesh::IndexedMesh(RenderFacility* facility, int32_t faceCount, int32_t vertexCount)
    : vertices(static_cast<size_t>(vertexCount)),
      indices(static_cast<size_t>(faceCount) * 3u, 0),
      attributes(static_cast<size_t>(faceCount), 0u),
      facility_(facility)
{
}

IndexedMesh::~IndexedMesh() { ReleaseBuffers(); }

void IndexedMesh::ReleaseBuffers()
{
    // Without a facility nobody can take the buffers back, so the pointers are just dropped.
    // Clearing them makes a second call harmless, such as the destructor's after Detach.
    if (facility_ != nullptr) {
        if (vertexBuffer_ != nullptr) facility_->ReleaseVertexBuffer(vertexBuffer_);
        if (indexBuffer_ != nullptr) facility_->ReleaseIndexBuffer(indexBuffer_);
    }
    vertexBuffer_ = nullptr;
    indexBuffer_ = nullptr;
}

void IndexedMesh::Detach()
{
    ReleaseBuffers();
    facility_ = nullptr;
}

void IndexedMesh::Optimize()
{
    const size_t faceCount = attributes.size();

    // Faces by attribute, stable within one attribute.
    std::vector<uint32_t> order(faceCount);
    std::iota(order.begin(), order.end(), 0u);
    // Sorts face numbers instead of faces, so that index triples and attributes can be moved by
    // the same order. Attributes 2, 0, 2, 1 give the order 1, 3, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [this](uint32_t a, uint32_t b) { return attributes[a] < attributes[b]; });

    // Vertices in order of first use by the sorted faces; unused ones are dropped.
    constexpr uint32_t Unused = 0xFFFFFFFFu;
    // Maps an old vertex number to its new one. New numbers count up from 0 and never come near
    // the Unused marker.
    std::vector<uint32_t> remap(vertices.size(), Unused);
    std::vector<MeshVertex> newVertices;
    newVertices.reserve(vertices.size());
    std::vector<uint16_t> newIndices(indices.size());
    std::vector<uint32_t> newAttributes(faceCount);
    for (size_t f = 0; f < faceCount; ++f) {
        const uint32_t source = order[f];
        newAttributes[f] = attributes[source];
        for (size_t k = 0; k < 3; ++k) {
            const uint16_t old = indices[source * 3 + k];
            if (old >= vertices.size()) {
                newIndices[f * 3 + k] = 0;  // unreachable for checked data; keeps the draw in bounds
                continue;
            }
            if (remap[old] == Unused) {
                // The size before the push is the position the copied vertex will get. If the
                // first sorted face uses vertices 7, 3, 7, it becomes 0, 1, 0.
                remap[old] = static_cast<uint32_t>(newVertices.size());
                newVertices.push_back(vertices[old]);
            }
            newIndices[f * 3 + k] = static_cast<uint16_t>(remap[old]);
        }
    }
    // When no index was in range, no vertex was copied, yet the faces now all refer to vertex 0,
    // so one must exist.
    if (newVertices.empty() && !vertices.empty()) newVertices.push_back(vertices[0]);
    // The loop above reads the old arrays through order, so they are replaced only once it has
    // finished.
    vertices = std::move(newVertices);
    indices = std::move(newIndices);
    attributes = std::move(newAttributes);

    table_.clear();
    for (size_t f = 0; f < faceCount; ++f) {
        // Equal attributes are adjacent after the sort, so a change of value starts a new range
        // and no attribute gets two.
        if (table_.empty() || table_.back().attribute != attributes[f]) {
            AttributeRange range;
            range.attribute = attributes[f];
            range.faceStart = static_cast<int32_t>(f);
            // Higher than any 16-bit index, so the first corner replaces it.
            range.vertexStart = 0x7FFFFFFF;
            table_.push_back(range);
        }
        AttributeRange& range = table_.back();
        ++range.faceCount;
        // The range stores a count, so its last vertex is worked out again for each face; -1
        // stands for a range without faces. Corners 4, 6, 5 give start 4 and count 3; a next face
        // 2, 5, 4 finds last = 6 and widens the range to start 2, count 5.
        int32_t last = range.vertexCount > 0 ? range.vertexStart + range.vertexCount - 1 : -1;
        for (size_t k = 0; k < 3; ++k) {
            const int32_t v = indices[f * 3 + k];
            range.vertexStart = std::min(range.vertexStart, v);
            last = std::max(last, v);
        }
        range.vertexCount = last - range.vertexStart + 1;
    }

    // Must come before the pointers are overwritten below, or the old buffers would never be given
    // back.
    ReleaseBuffers();
    if (facility_ == nullptr) return;
    vertexBuffer_ = facility_->CreateVertexBuffer(MeshVertexFormat, MeshVertexStride, VertexCount());
    indexBuffer_ = facility_->CreateIndexBuffer(static_cast<int>(indices.size()), VertexCount());
    // The vertex buffer's copy is counted in bytes, 3200 for 100 vertices, while the index
    // buffer's is counted in elements. The sizes must match exactly because the whole array is
    // copied.
    if (vertexBuffer_ != nullptr && vertexBuffer_->vertices.size() == vertices.size() * sizeof(MeshVertex)) {
        std::memcpy(vertexBuffer_->vertices.data(), vertices.data(), vertexBuffer_->vertices.size());
        const Range all{0, VertexCount()};
        vertexBuffer_->Upload(&all);
    }
    if (indexBuffer_ != nullptr && indexBuffer_->indices.size() == indices.size()) {
        std::copy(indices.begin(), indices.end(), indexBuffer_->indices.begin());
        const Range all{0, static_cast<int32_t>(indices.size())};
        indexBuffer_->Upload(&all);
    }
}

void IndexedMesh::DrawSubset(uint32_t attribute, MeshRenderer& renderer) const
{
    if (vertexBuffer_ == nullptr || indexBuffer_ == nullptr) return;
    for (const AttributeRange& range : table_) {
        if (range.attribute != attribute) continue;
        DrawRange draw;
        // The table counts faces but a draw counts indices: 4 faces from face 10 become 12 indices
        // from index 30.
        draw.startIndex = range.faceStart * 3;
        draw.indexCount = range.faceCount * 3;
        draw.firstVertex = range.vertexStart;
        draw.vertexCount = range.vertexCount;
        renderer.DrawTriangles(vertexBuffer_->GetResource(), indexBuffer_->GetResource(), draw);
        return;
    }
}

}  // namespace zk
