/*
 * Builds, draws, measures and copies static meshes whose faces are grouped by draw state.
 * Construction copies the loaded geometry into one indexed mesh, collects the distinct states as
 * batches and writes a batch number for each face into the attributes. Render walks the batches
 * and draws the faces carrying each number, so batch order and attribute values must stay in step.
 * Clones share the indexed mesh, while moved copies get their own. Once detached from the
 * registry, a mesh draws nothing.
 */
#include "engine/render/D3D8Mesh.h"

#include "engine/render/IndexedMesh.h"
#include "engine/render/MeshRegistry.h"
#include "engine/render/MeshRenderer.h"
#include "engine/base/RenderFacility.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zk {

// The other constructor and CopyDrawing both come through here, so a mesh is tracked once however
// it is made.
D3D8Mesh::D3D8Mesh(MeshRegistry* registry) : registry_(registry)
{
    if (registry_ != nullptr) registry_->Track(this);
}

// A null d leaves an empty but tracked mesh. Apart from the named sets, which are moved out, d
// keeps its contents.
D3D8Mesh::D3D8Mesh(MeshRegistry* registry, MeshData* d) : D3D8Mesh(registry)
{
    if (d == nullptr) return;
    textureLoan = d->textureLoan;
    RenderFacility* facility = registry_ != nullptr ? registry_->Facility() : nullptr;
    // Integer division drops an incomplete last face: 10 indices give 3 faces.
    const int32_t faces = static_cast<int32_t>(d->indices.size() / 3);
    const int32_t verts = static_cast<int32_t>(d->vertices.size());

    indexedMesh = IndexedMesh::Create(facility, faces, verts);
    if (indexedMesh) {
        indexedMesh->vertices = d->vertices;
        for (size_t i = 0; i < indexedMesh->indices.size(); ++i) {
            // Keeps the low 16 bits: 65535 survives but 65536 becomes 0, so a mesh must stay
            // within 65536 vertices.
            indexedMesh->indices[i] = static_cast<uint16_t>(static_cast<uint32_t>(d->indices[i]) & 0xFFFFu);
        }
    }

    BuildFrames(facility, *d, true, frames);

    // Each face gets the batch of the subset whose range covers it; the ranges of all subsets,
    // in frame, subset and range order, are expected to run through the index list in turn.
    int32_t face = 0;
    // The positions in frames are also used to index d->frames for the shader descriptions, so
    // both must have the same shape.
    for (size_t f = 0; f < frames.size(); ++f) {
        for (size_t s = 0; s < frames[f].subsets.size(); ++s) {
            const DeviceSubset& subset = frames[f].subsets[s];
            const ShaderDesc* desc = d->frames[f].subsets[s].shader;
            MeshDrawBatch batch{subset.material, subset.shader, subset.vars, desc != nullptr && desc->blendEnable != 0};
            // Stops at the matching batch or one past the end, which is the number a new batch
            // then takes. Subsets with states X, Y, X get batches 0, 1, 0.
            size_t b = 0;
            while (b < batches.size() && !batches[b].SameState(batch)) ++b;
            if (b == batches.size()) batches.push_back(batch);
            for (const DrawRange& range : subset.ranges) {
                // Ranges of 6 and 9 indices cover faces 0 to 1 and 2 to 4. The counter runs on
                // past the last face, but nothing is written there.
                for (int32_t k = 0; k < range.indexCount / 3; ++k, ++face) {
                    if (indexedMesh && face < faces) indexedMesh->attributes[static_cast<size_t>(face)] = static_cast<uint32_t>(b);
                }
            }
        }
    }

    // Moving the list leaves the ShaderVars objects at their addresses, so pointers to them in
    // frames and batches stay valid.
    namedSets = std::move(d->shaderVarSets);
    d->shaderVarSets.clear();
    markers = d->markers;

    // Must follow the loop above, since the faces are grouped by the batch numbers written there.
    if (indexedMesh) indexedMesh->Optimize();
    vertexCount = verts;
    faceCount = faces;
}

D3D8Mesh::~D3D8Mesh()
{
    if (registry_ != nullptr) registry_->Untrack(this);
}

// Clearing registry_ also keeps the destructor from calling Untrack on it later. The indexed mesh
// itself lives on while a clone still shares it.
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
            // A null material or shader leaves the previous one in force, whereas the variables
            // are set even when null, so those of one batch do not carry over to the next.
            if (batch.material != nullptr) facility->SetMaterial(batch.material);
            if (batch.shader != nullptr) facility->SetShader(batch.shader);
            facility->SetShaderVars(batch.vars);
            indexedMesh->DrawSubset(static_cast<uint32_t>(b), *renderer);
        }
    }
    // The draws bound the mesh's own buffers behind the facility's caches.
    renderer->ForgetBindings();
}

// Covers every stored vertex, whether or not a face uses it. On false, low and high are left
// untouched.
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

// Gives the highest density of stage 0 texels per radian of view over the textured faces: 0 when
// no face counts, infinity when the eye lies almost in the plane of one.
float D3D8Mesh::TexelsPerRadian(const Vector3& eye) const
{
    if (!indexedMesh) return 0.0f;
    const std::vector<MeshVertex>& vertices = indexedMesh->vertices;
    const std::vector<uint16_t>& indices = indexedMesh->indices;
    float most = 0.0f;
    for (size_t face = 0; face < indexedMesh->attributes.size() && 3 * face + 2 < indices.size(); ++face) {
        const size_t b = indexedMesh->attributes[face];
        const Material* material = b < batches.size() ? batches[b].material : nullptr;
        const DeviceTexture* record =
            material != nullptr && material->textures[0] != nullptr ? material->textures[0]->Record() : nullptr;
        if (record == nullptr || record->width <= 0 || record->height <= 0) continue;
        const size_t i0 = indices[3 * face], i1 = indices[3 * face + 1], i2 = indices[3 * face + 2];
        if (std::max({i0, i1, i2}) >= vertices.size()) continue;
        const MeshVertex& v0 = vertices[i0];
        const MeshVertex& v1 = vertices[i1];
        const MeshVertex& v2 = vertices[i2];
        // The triangle in coordinates of its own plane: e1 along x, e2 at (b, c).
        const Vector3 e1 = v1.position - v0.position, e2 = v2.position - v0.position;
        const float a = std::sqrt(e1.Dot(e1));
        // The negated comparison rejects NaN as well as zero length.
        if (!(a > 0.0f)) continue;
        const Vector3 x = e1 * (1.0f / a);
        const float along = e2.Dot(x);
        const Vector3 across = e2 - x * along;
        const float c = std::sqrt(across.Dot(across));
        if (!(c > 1e-6f * a)) continue;  // no area: draws nothing
        const float w = static_cast<float>(record->width), h = static_cast<float>(record->height);
        const float s1 = (v1.u - v0.u) * w, s2 = (v2.u - v0.u) * w;
        const float t1 = (v1.v - v0.v) * h, t2 = (v2.v - v0.v) * h;
        // Texels per unit of the plane, and its largest stretch (singular value).
        const float j00 = s1 / a, j01 = (s2 - s1 * along / a) / c;
        const float j10 = t1 / a, j11 = (t2 - t1 * along / a) / c;
        // p, r and q are the entries of the matrix times its transpose, whose larger eigenvalue is
        // the squared stretch. A right triangle with unit legs mapped to a full 256 by 128 texture
        // gives p = 65536, r = 16384, q = 0 and a stretch of 256.
        const float p = j00 * j00 + j10 * j10, r = j01 * j01 + j11 * j11, q = j00 * j01 + j10 * j11;
        const float stretch = std::sqrt(0.5f * (p + r) + std::sqrt(0.25f * (p - r) * (p - r) + q * q));
        // A pixel's footprint at distance d seen at slant cos = height / d is d^2 / height per
        // radian; the farthest corner bounds d.
        const Vector3 n = Vector3(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        const float nl = std::sqrt(n.Dot(n));
        const float height = std::fabs(n.Dot(v0.position - eye)) / nl;
        float far = 0.0f;
        for (const MeshVertex* v : {&v0, &v1, &v2}) {
            const Vector3 d = v->position - eye;
            far = std::max(far, d.Dot(d));
        }
        // far is a squared distance, hence the root here and the missing square below. With the
        // unit triangle above and the eye 2 units over v0, far is 5 and the result is 256 * 5 / 2
        // = 640.
        if (!(height > 1e-6f * std::sqrt(far))) return std::numeric_limits<float>::infinity();
        most = std::max(most, stretch * far / height);
    }
    return most;
}

// Leaves indexedMesh and namedSets empty for the caller to fill. The copied variable pointers
// still refer to this mesh's sets, so this mesh must outlive a copy that goes on using them.
std::unique_ptr<D3D8Mesh> D3D8Mesh::CopyDrawing() const
{
    auto copy = std::unique_ptr<D3D8Mesh>(new D3D8Mesh(registry_));
    copy->frames = frames;
    copy->batches = batches;
    copy->markers = markers;
    copy->vertexCount = vertexCount;
    copy->faceCount = faceCount;
    copy->textureLoan = textureLoan;
    return copy;
}

Mesh* D3D8Mesh::Clone()
{
    std::unique_ptr<D3D8Mesh> clone = CopyDrawing();
    clone->indexedMesh = indexedMesh;

    // The clone's own variables, so that changing them shows on this copy only.
    clone->namedSets.reserve(namedSets.size());
    for (const NamedShaderVars& set : namedSets) {
        clone->namedSets.push_back(NamedShaderVars{set.name, std::make_unique<ShaderVars>()});
    }
    // Maps a pointer into this mesh's sets to the clone's set at the same position; null and
    // variables owned elsewhere pass through unchanged.
    auto own = [this, &clone](ShaderVars* vars) -> ShaderVars* {
        for (size_t i = 0; i < namedSets.size(); ++i) {
            if (vars != nullptr && namedSets[i].vars.get() == vars) return clone->namedSets[i].vars.get();
        }
        return vars;
    };
    for (DeviceFrame& frame : clone->frames) {
        for (DeviceSubset& subset : frame.subsets) subset.vars = own(subset.vars);
    }
    // The batches hold their own copies of the pointers, and Render reads those, so changing the
    // frames alone would not show in drawing.
    for (MeshDrawBatch& batch : clone->batches) batch.vars = own(batch.vars);
    return clone.release();
}

std::unique_ptr<D3D8Mesh> D3D8Mesh::Moved(const Vector3& offset) const
{
    RenderFacility* facility = registry_ != nullptr ? registry_->Facility() : nullptr;
    if (!indexedMesh || facility == nullptr) return nullptr;
    std::shared_ptr<IndexedMesh> moved = IndexedMesh::Create(facility, indexedMesh->FaceCount(), indexedMesh->VertexCount());
    if (!moved) return nullptr;
    moved->vertices = indexedMesh->vertices;
    for (MeshVertex& v : moved->vertices) v.position = v.position + offset;
    moved->indices = indexedMesh->indices;
    // Batch numbers are copied unchanged because the copy also takes over the batches in the same
    // order.
    moved->attributes = indexedMesh->attributes;
    // The source is already in optimized order, which this keeps; it fills the device buffers.
    moved->Optimize();

    std::unique_ptr<D3D8Mesh> copy = CopyDrawing();
    copy->indexedMesh = std::move(moved);
    return copy;
}

}  // namespace zk
