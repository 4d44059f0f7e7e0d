#pragma once

#include "engine/render/MeshData.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class IndexBuffer;
class MeshRenderer;
class RenderFacility;
class VertexBuffer;

// Vertices, 16-bit indices and one attribute per face, kept in the facility's buffers (which
// hold a system-memory copy and come back by themselves after a device reset). Optimize sorts
// the faces by attribute so that one draw covers all faces of an attribute. A static mesh and
// its clones share one.
class IndexedMesh {
public:
    // The most vertices and faces 16-bit indices can address.
    static constexpr int32_t MaxCount = 65535;

    // Null for no vertices, no faces, or more than MaxCount of either.
    static std::shared_ptr<IndexedMesh> Create(RenderFacility* facility, int32_t faceCount, int32_t vertexCount);
    ~IndexedMesh();
    IndexedMesh(const IndexedMesh&) = delete;
    IndexedMesh& operator=(const IndexedMesh&) = delete;

    // The faces of one attribute after Optimize: faceCount faces from faceStart, touching the
    // vertices vertexStart .. vertexStart + vertexCount - 1.
    struct AttributeRange {
        uint32_t attribute = 0;
        int32_t faceStart = 0;
        int32_t faceCount = 0;
        int32_t vertexStart = 0;
        int32_t vertexCount = 0;
    };

    // Sorts the faces by attribute (keeping their order within one), drops vertices no face uses,
    // numbers the rest in order of first use (which also helps the vertex cache), builds the
    // attribute table and fills the device buffers.
    void Optimize();
    // Draws the faces of one attribute; nothing when it has none.
    void DrawSubset(uint32_t attribute, MeshRenderer& renderer) const;
    // The facility is going: gives its buffers back while it still exists; draws nothing after.
    void Detach();

    int32_t FaceCount() const { return static_cast<int32_t>(attributes.size()); }
    int32_t VertexCount() const { return static_cast<int32_t>(vertices.size()); }
    const std::vector<AttributeRange>& AttributeTable() const { return table_; }
    VertexBuffer* Vertices() const { return vertexBuffer_; }
    IndexBuffer* Indices() const { return indexBuffer_; }

    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;      // three per face
    std::vector<uint32_t> attributes;   // one per face

private:
    IndexedMesh(RenderFacility* facility, int32_t faceCount, int32_t vertexCount);
    void ReleaseBuffers();

    RenderFacility* facility_;
    VertexBuffer* vertexBuffer_ = nullptr;
    IndexBuffer* indexBuffer_ = nullptr;
    std::vector<AttributeRange> table_;
};

}  // namespace zk
