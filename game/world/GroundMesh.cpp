#include "game/world/GroundMesh.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/TextureFactory.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk {

namespace {

constexpr int LockDiscard = 1;
constexpr int LockNoOverwrite = 2;

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector3 Normalised(const Vector3& v)
{
    const float length = std::sqrt(v.Dot(v));
    return length > 0.0f ? v * (1.0f / length) : v;
}

// Locks count elements after the previous frame's data when they fit, else from the start with
// discard; answers where the lock starts.
template <typename Ring>
int32_t LockRing(Ring* ring, int32_t& next, int32_t count, int32_t ringSize)
{
    Range range{next, count};
    int mode = LockNoOverwrite;
    if (next + count >= ringSize) {
        next = 0;
        range.start = 0;
        mode = LockDiscard;
    }
    ring->Lock(&range, mode);
    return range.start;
}

} // namespace

GroundMesh::GroundMesh(RenderFacility* facility) : facility_(facility)
{
    if (facility_ != nullptr) {
        vertexRing = facility_->CreateDynamicVertexBuffer(GroundVertexFormat, int(sizeof(GroundVertex)), VertexRingSize);
        indexRing = facility_->CreateDynamicIndexBuffer(IndexRingSize, VertexRingSize);
    }
}

GroundMesh::~GroundMesh()
{
    if (facility_ != nullptr) {
        if (vertexRing != nullptr)
            facility_->ReleaseDynamicVertexBuffer(vertexRing);
        if (indexRing != nullptr)
            facility_->ReleaseDynamicIndexBuffer(indexRing);
        ReleaseRenderObjects();
    }
    if (cloudTexture != nullptr) {
        if (TextureFactory* factory = TextureFactory::Instance())
            factory->ReleaseResource(cloudTexture);
        delete cloudTexture;
    }
}

void GroundMesh::PrepareTriangles()
{
    coverBuilt_ = false;
    const size_t triangles = indices.size() / 3;
    faceNormals.assign(triangles, Vector3());
    const auto count = static_cast<int32_t>(vertices.size());
    for (size_t t = 0; t < triangles; ++t) {
        const int32_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
        if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= count || i1 >= count || i2 >= count)
            continue;
        const Vector3& p0 = vertices[size_t(i0)].position;
        faceNormals[t] = Normalised(Cross(vertices[size_t(i1)].position - p0, vertices[size_t(i2)].position - p0));
    }

    // The extent never shrinks below [-1, 1], so a flat or empty terrain still divides safely.
    float minX = -1.0f, minZ = -1.0f, maxX = 1.0f, maxZ = 1.0f;
    for (const GroundVertex& v : vertices) {
        if (v.position.x < minX)
            minX = v.position.x;
        if (v.position.x >= maxX)
            maxX = v.position.x;
        if (v.position.z < minZ)
            minZ = v.position.z;
        if (v.position.z >= maxZ)
            maxZ = v.position.z;
    }
    boundsMin = Vector3(minX, 0.0f, minZ);
    boundsMax = Vector3(maxX, 0.0f, maxZ);
    for (GroundVertex& v : vertices) {
        v.u1 = (v.position.x - minX) / (maxX - minX);
        v.v1 = (v.position.z - minZ) / (maxZ - minZ);
    }
    vertexStamps.assign(vertices.size(), Stamp{});
}

void GroundMesh::CreateRenderObjects()
{
    coverBuilt_ = false;
    if (facility_ == nullptr)
        return;
    materials.assign(meshMaterials.size(), nullptr);
    for (size_t m = 0; m < meshMaterials.size(); ++m) {
        MeshMaterial& material = meshMaterials[m];
        if (material.textures[1] == nullptr || material.textures[1] == cloudTexture)
            material.textures[1] = cloudTexture;
        materials[m] = facility_->AddMaterial(material);
    }
    shaders.assign(shaderDescs.size(), nullptr);
    for (size_t m = 0; m < shaderDescs.size(); ++m) {
        ShaderDesc& desc = shaderDescs[m];
        // Bit 8 of the second stage's coordinate word marks a material with a second texture
        // of its own; every other one shows the clouds over its ground texture.
        if ((desc.stages[1].texCoord & 8) == 0) {
            desc.stageMask |= 2;
            desc.stages[1].colorOp = 4;  // modulate twice: texture x current x 2
            desc.stages[1].alphaOp = 2;  // keep stage 0's alpha
            desc.stages[1].textureMatrix = 0;
        }
        shaders[m] = facility_->AddShader(desc);
    }
}

void GroundMesh::ReleaseRenderObjects()
{
    for (Material*& m : materials) {
        if (m != nullptr)
            facility_->RemoveMaterial(m);
        m = nullptr;
    }
    for (Shader*& s : shaders) {
        if (s != nullptr)
            facility_->RemoveShader(s);
        s = nullptr;
    }
}

void GroundMesh::RebuildRenderObjects()
{
    if (facility_ == nullptr)
        return;
    ReleaseRenderObjects();
    CreateRenderObjects();
    drawRanges.resize(groups.size());
}

PatchGroup* GroundMesh::GroupFor(int32_t material)
{
    for (const auto& g : groups)
        if (g->material == material)
            return g.get();
    groups.push_back(std::make_unique<PatchGroup>());
    groups.back()->material = material;
    drawRanges.resize(groups.size());
    return groups.back().get();
}

void GroundMesh::BeginFrame(Camera*)
{
    for (const auto& g : groups)
        g->visible.clear();
}

void GroundMesh::FillBuffers(Camera* camera)
{
    const Engine* engine = Engine::Instance();
    frameStamp = engine != nullptr ? engine->frameNumber : 0;
    // Last frame's ranges must not draw again when nothing is seen now.
    std::fill(drawRanges.begin(), drawRanges.end(), DrawRange{});
    verticesWritten = 0;
    indicesWritten = 0;
    filledWhole = false;
    filledEye = camera->position;
    filledFar = camera->farDistance;
    edgeOnTriangles.clear();
    edgeOnComplete = true;
    for (int i = 0; i < Camera::SideCount; ++i)
        filledFrustum[i] = camera->frustum[i];
    if (vertexRing == nullptr || indexRing == nullptr)
        return;

    int64_t estimate = 0;
    for (const auto& g : groups)
        for (const PatchGroup::Entry& e : g->visible)
            estimate += std::max(e.patch->indexCount, 0);
    filledWhole = true;
    if (estimate == 0)
        return;
    // Each index brings at most one new vertex, so the vertex lock is as long as the index
    // lock; 16-bit slots cap both.
    const auto limit = static_cast<int32_t>(std::min<int64_t>(estimate, FrameLimit));
    indexLimit_ = limit;
    const int32_t vertexStart = LockRing(vertexRing, nextVertex, limit, VertexRingSize);
    const int32_t indexStart = LockRing(indexRing, nextIndex, limit, IndexRingSize);

    const Vector3 eye = camera->position;
    for (size_t g = 0; g < groups.size(); ++g) {
        const int32_t startIndex = indicesWritten;
        const auto& list = groups[g]->visible;
        // The list runs farthest to nearest; the nearest goes in first.
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            AddPatch(*it->patch, eye);
        drawRanges[g].startIndex = startIndex;
        drawRanges[g].indexCount = indicesWritten - startIndex;
    }
    // A vertex shared with an earlier group keeps that group's slot, so every group may reach
    // back to the first vertex of the frame.
    for (DrawRange& r : drawRanges) {
        r.firstVertex = 0;
        r.vertexCount = verticesWritten;
    }

    vertexRing->Unlock();
    vertexRing->SetBaseVertex(vertexStart);
    nextVertex += verticesWritten;
    indexRing->Unlock();
    indexRing->SetBaseIndex(indexStart);
    nextIndex += indicesWritten;
}

void GroundMesh::AddPatch(const GroundPatch& patch, const Vector3& eye)
{
    const auto vertexCount = static_cast<int64_t>(vertices.size());
    const int32_t triangles = patch.indexCount / 3;
    for (int32_t t = 0; t < triangles; ++t) {
        const int64_t first = int64_t(patch.firstIndex) + 3 * int64_t(t);
        if (first < 0 || first + 3 > int64_t(indices.size()))
            return;
        const int32_t* tri = &indices[size_t(first)];
        if (tri[0] < 0 || tri[1] < 0 || tri[2] < 0 || tri[0] >= vertexCount || tri[1] >= vertexCount ||
            tri[2] >= vertexCount)
            continue;
        const Vector3& p0 = vertices[size_t(tri[0])].position;
        const float facing = (eye - p0).Dot(faceNormals[size_t(first / 3)]);
        if (facing <= 0.0f) {
            // Facing away, or seen edge-on.
            if (facing > -EdgeOnReach) {
                if (edgeOnTriangles.size() < EdgeOnLimit)
                    edgeOnTriangles.push_back(int32_t(first));
                else
                    edgeOnComplete = false;
            }
            continue;
        }
        // Whole triangles only: the frame stops taking triangles once its indices are full,
        // and the vertices can never outrun them.
        if (indicesWritten + 3 > indexLimit_) {
            filledWhole = false;
            return;
        }
        for (int k = 0; k < 3; ++k) {
            Stamp& stamp = vertexStamps[size_t(tri[k])];
            if (stamp.frame != frameStamp) {
                stamp.frame = frameStamp;
                stamp.slot = static_cast<uint32_t>(verticesWritten);
                std::memcpy(vertexRing->VertexAt(verticesWritten), &vertices[size_t(tri[k])], sizeof(GroundVertex));
                ++verticesWritten;
            }
            indexRing->IndexAt(indicesWritten) = static_cast<int32_t>(stamp.slot);
            ++indicesWritten;
        }
    }
}

void GroundMesh::Render()
{
    if (facility_ == nullptr || facility_->geomRenderer == nullptr)
        return;
    bool first = true;
    for (size_t g = 0; g < groups.size() && g < drawRanges.size(); ++g) {
        if (drawRanges[g].indexCount == 0)
            continue;
        const auto m = static_cast<size_t>(groups[g]->material);
        facility_->SetMaterial(m < materials.size() ? materials[m] : nullptr);
        facility_->SetShader(m < shaders.size() ? shaders[m] : nullptr);
        if (first)
            facility_->SetShaderVars(&shaderVars);
        first = false;
        facility_->geomRenderer->DrawIndexedRange(vertexRing->GetResource(), indexRing->GetResource(), &drawRanges[g]);
    }
}

Rect GroundMesh::CoveredBand(const Camera& camera)
{
    if (!coverBuilt_) {
        cover_.Build(*this);
        coverBuilt_ = true;
    }
    return cover_.CoveredBand(*this, camera);
}

} // namespace zk
