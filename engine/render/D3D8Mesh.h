#pragma once

#include "engine/render/Mesh.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class IndexedMesh;
class MeshRegistry;

// A distinct draw state of a static mesh. blends is the shader's blending flag, taken from its
// description, so the opaque pass and the blended pass can be told apart.
struct MeshDrawBatch {
    Material* material = nullptr;
    Shader* shader = nullptr;
    ShaderVars* vars = nullptr;
    bool blends = false;

    bool SameState(const MeshDrawBatch& other) const
    {
        return material == other.material && shader == other.shader && vars == other.vars;
    }
};

// The static mesh: one indexed mesh whose faces are sorted by draw state, drawn with one draw per
// (material, shader, variables) triple, opaque batches before blended ones.
class D3D8Mesh final : public Mesh {
public:
    // Takes d's named sets (the mesh owns their ShaderVars from now on). registry may be null:
    // the mesh then has no facility and draws nothing.
    D3D8Mesh(MeshRegistry* registry, MeshData* d);
    ~D3D8Mesh() override;

    void Update(float dt) override;
    void Render() override;
    bool DrawnBox(Vector3& low, Vector3& high) const override;
    float TexelsPerRadian(const Vector3& eye) const override;
    Mesh* Clone() override;
    // A copy whose vertices are moved by offset, with its own device buffers, drawing the same
    // faces in the same order with the same batches (their variables stay this mesh's, so a
    // change to them shows on both). Null for an empty mesh or one that cannot draw.
    std::unique_ptr<D3D8Mesh> Moved(const Vector3& offset) const;

    // The facility is going: drops the device data; the mesh draws nothing after.
    void Detach();

    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    std::vector<MeshDrawBatch> batches;
    std::shared_ptr<IndexedMesh> indexedMesh;  // null for an empty mesh

private:
    explicit D3D8Mesh(MeshRegistry* registry);
    // A new mesh of the same registry drawing with this one's frames, batches and textures.
    std::unique_ptr<D3D8Mesh> CopyDrawing() const;

    MeshRegistry* registry_;
};

}  // namespace zk
