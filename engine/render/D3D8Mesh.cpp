#include "engine/render/D3D8Mesh.h"

#include "engine/render/IndexedMesh.h"
#include "engine/render/MeshRegistry.h"
#include "engine/render/MeshRenderer.h"
#include "engine/base/RenderFacility.h"

#include <algorithm>

namespace zk {

D3D8Mesh::D3D8Mesh(MeshRegistry* registry) : registry_(registry)
{
    if (registry_ != nullptr) registry_->Track(this);
}

D3D8Mesh::D3D8Mesh(MeshRegistry* registry, MeshData* d) : D3D8Mesh(registry)
{
    if (d == nullptr) return;
    textureLoan = d->textureLoan;
    RenderFacility* facility = registry_ != nullptr ? registry_->Facility() : nullptr;
    const int32_t faces = static_cast<int32_t>(d->indices.size() / 3);
    const int32_t verts = static_cast<int32_t>(d->vertices.size());

    indexedMesh = IndexedMesh::Create(facility, faces, verts);
    if (indexedMesh) {
        indexedMesh->vertices = d->vertices;
        for (size_t i = 0; i < indexedMesh->indices.size(); ++i) {
            indexedMesh->indices[i] = static_cast<uint16_t>(static_cast<uint32_t>(d->indices[i]) & 0xFFFFu);
        }
    }

    BuildFrames(facility, *d, true, frames);

    // Each face gets the batch of the subset whose range covers it; the ranges of all subsets,
    // in frame, subset and range order, are expected to run through the index list in turn.
    int32_t face = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        for (size_t s = 0; s < frames[f].subsets.size(); ++s) {
            const DeviceSubset& subset = frames[f].subsets[s];
            const ShaderDesc* desc = d->frames[f].subsets[s].shader;
            MeshDrawBatch batch{subset.material, subset.shader, subset.vars, desc != nullptr && desc->blendEnable != 0};
            size_t b = 0;
            while (b < batches.size() && !batches[b].SameState(batch)) ++b;
            if (b == batches.size()) batches.push_back(batch);
            for (const DrawRange& range : subset.ranges) {
                for (int32_t k = 0; k < range.indexCount / 3; ++k, ++face) {
                    if (indexedMesh && face < faces) indexedMesh->attributes[static_cast<size_t>(face)] = static_cast<uint32_t>(b);
                }
            }
        }
    }

    namedSets = std::move(d->shaderVarSets);
    d->shaderVarSets.clear();
    markers = d->markers;

    if (indexedMesh) indexedMesh->Optimize();
    vertexCount = verts;
    faceCount = faces;
}

D3D8Mesh::~D3D8Mesh()
{
    if (registry_ != nullptr) registry_->Untrack(this);
}

void D3D8Mesh::Detach()
{
    indexedMesh.reset();
    registry_ = nullptr;
}

void D3D8Mesh::Update(float) {}

void D3D8Mesh::Render()
{
    if (!indexedMesh || registry_ == nullptr) return;
    RenderFacility* facility = registry_->Facility();
    MeshRenderer* renderer = registry_->Renderer();
    if (facility == nullptr || renderer == nullptr) return;

    renderer->PrepareDraw();
    renderer->Count(faceCount, vertexCount);
    // Opaque batches first, so that blended parts blend over them.
    for (int pass = 0; pass < 2; ++pass) {
        const bool blended = pass == 1;
        for (size_t b = 0; b < batches.size(); ++b) {
            const MeshDrawBatch& batch = batches[b];
            if (batch.blends != blended) continue;
            if (batch.material != nullptr) facility->SetMaterial(batch.material);
            if (batch.shader != nullptr) facility->SetShader(batch.shader);
            facility->SetShaderVars(batch.vars);
            indexedMesh->DrawSubset(static_cast<uint32_t>(b), *renderer);
        }
    }
    // The draws bound the mesh's own buffers behind the facility's caches.
    renderer->ForgetBindings();
}

bool D3D8Mesh::DrawnBox(Vector3& low, Vector3& high) const
{
    if (!indexedMesh || indexedMesh->vertices.empty()) return false;
    low = high = indexedMesh->vertices.front().position;
    for (const MeshVertex& v : indexedMesh->vertices) {
        low = Vector3(std::min(low.x, v.position.x), std::min(low.y, v.position.y), std::min(low.z, v.position.z));
        high = Vector3(std::max(high.x, v.position.x), std::max(high.y, v.position.y), std::max(high.z, v.position.z));
    }
    return true;
}

Mesh* D3D8Mesh::Clone()
{
    auto clone = std::unique_ptr<D3D8Mesh>(new D3D8Mesh(registry_));
    clone->frames = frames;
    clone->batches = batches;
    clone->markers = markers;
    clone->vertexCount = vertexCount;
    clone->faceCount = faceCount;
    clone->indexedMesh = indexedMesh;
    clone->textureLoan = textureLoan;

    // The clone's own variables, so that changing them shows on this copy only.
    clone->namedSets.reserve(namedSets.size());
    for (const NamedShaderVars& set : namedSets) {
        clone->namedSets.push_back(NamedShaderVars{set.name, std::make_unique<ShaderVars>()});
    }
    auto own = [this, &clone](ShaderVars* vars) -> ShaderVars* {
        for (size_t i = 0; i < namedSets.size(); ++i) {
            if (vars != nullptr && namedSets[i].vars.get() == vars) return clone->namedSets[i].vars.get();
        }
        return vars;
    };
    for (DeviceFrame& frame : clone->frames) {
        for (DeviceSubset& subset : frame.subsets) subset.vars = own(subset.vars);
    }
    for (MeshDrawBatch& batch : clone->batches) batch.vars = own(batch.vars);
    return clone.release();
}

}  // namespace zk
