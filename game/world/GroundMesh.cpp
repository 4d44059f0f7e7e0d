#include "game/world/GroundMesh.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/TextureFactory.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/HiddenWork.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
    uvStretch.assign(triangles, std::numeric_limits<float>::infinity());
    const auto count = static_cast<int32_t>(vertices.size());
    for (size_t t = 0; t < triangles; ++t) {
        const int32_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
        if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= count || i1 >= count || i2 >= count)
            continue;
        const GroundVertex& v0 = vertices[size_t(i0)];
        const GroundVertex& v1 = vertices[size_t(i1)];
        const GroundVertex& v2 = vertices[size_t(i2)];
        const Vector3& p0 = v0.position;
        faceNormals[t] = Normalised(Cross(v1.position - p0, v2.position - p0));
        // Along the triangle the edges e1, e2 carry set 0 by d1, d2: a step e1 a + e2 b changes
        // it by d1 a + d2 b. The most per unit of length is the square root of the largest
        // eigenvalue of D G^-1 D^T, G the edges' Gram matrix, D the changes as columns.
        const Vector3 e1 = v1.position - p0, e2 = v2.position - p0;
        const double g11 = double(e1.Dot(e1)), g12 = double(e1.Dot(e2)), g22 = double(e2.Dot(e2));
        const double det = g11 * g22 - g12 * g12;
        if (!(det > 1e-9 * g11 * g22) || !(det > 0.0))
            continue;
        const double i11 = g22 / det, i12 = -g12 / det, i22 = g11 / det;
        const double du1 = double(v1.u0) - double(v0.u0), dv1 = double(v1.v0) - double(v0.v0);
        const double du2 = double(v2.u0) - double(v0.u0), dv2 = double(v2.v0) - double(v0.v0);
        // M = D G^-1 D^T, D = [[du1, du2], [dv1, dv2]].
        const double a = du1 * i11 + du2 * i12, b = du1 * i12 + du2 * i22;
        const double c = dv1 * i11 + dv2 * i12, d = dv1 * i12 + dv2 * i22;
        const double m11 = a * du1 + b * du2, m12 = a * dv1 + b * dv2, m22 = c * dv1 + d * dv2;
        const double half = 0.5 * (m11 + m22);
        const double largest = half + std::sqrt(std::max(0.0, half * half - (m11 * m22 - m12 * m12)));
        // A thousandth more, for the float rounding of the coordinates the rasteriser reads.
        uvStretch[t] = float(std::sqrt(std::max(0.0, largest)) * 1.001);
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
    filledTriangles.clear();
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
        filledTriangles.push_back(int32_t(first));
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

void GroundMesh::Render(const Camera* camera)
{
    if (facility_ == nullptr || facility_->geomRenderer == nullptr)
        return;
    runs.clear();
    if (camera != nullptr && SkipHiddenWork())
        FirstLevelRuns(*camera);
    const std::vector<Run>& split = runs;
    bool first = true;
    size_t lastGroup = groups.size();
    auto Use = [&](size_t g) {
        if (g == lastGroup)
            return;
        const auto m = static_cast<size_t>(groups[g]->material);
        facility_->SetMaterial(m < materials.size() ? materials[m] : nullptr);
        facility_->SetShader(m < shaders.size() ? shaders[m] : nullptr);
        if (first)
            facility_->SetShaderVars(&shaderVars);
        first = false;
        lastGroup = g;
    };
    if (split.empty()) {
        for (size_t g = 0; g < groups.size() && g < drawRanges.size(); ++g) {
            if (drawRanges[g].indexCount == 0)
                continue;
            Use(g);
            facility_->geomRenderer->DrawIndexedRange(vertexRing->GetResource(), indexRing->GetResource(), &drawRanges[g]);
        }
        return;
    }
    bool reached = false;
    for (const Run& run : split) {
        Use(run.group);
        for (int stage = 0; stage < 2; ++stage)
            if (run.texels[stage] > 0.0f)
                facility_->SetTexelsPerPixelBound(stage, run.texels[stage]);
        // Short of the fog's start the fog mixes in none of its colour.
        if (run.reach > 0.0f || reached)
            facility_->SetDrawReach(run.reach);
        reached = run.reach > 0.0f;
        const DrawRange range{run.startIndex, run.indexCount, 0, verticesWritten};
        facility_->geomRenderer->DrawIndexedRange(vertexRing->GetResource(), indexRing->GetResource(), &range);
        for (int stage = 0; stage < 2; ++stage)
            if (run.texels[stage] > 0.0f)
                facility_->SetTexelsPerPixelBound(stage, 0.0f);
    }
    if (reached)
        facility_->SetDrawReach(0.0f);
}

const std::vector<GroundMesh::Run>& GroundMesh::FirstLevelRuns(const Camera& camera)
{
    runs.clear();
    cover::ViewRays rays;
    const float pixels = camera.PixelsPerRadian();
    if (!rays.Set(camera) || !(pixels > 0.0f) || filledTriangles.size() * 3 != size_t(indicesWritten) ||
        vertexRing == nullptr || indexRing == nullptr)
        return runs;

    // Per group and stage: texels per unit of the stage's coordinates (0 where the stage reads
    // no texture), the set they come from, and the most texels per pixel that keeps the level
    // choice out (half a level short of the first level's end).
    struct Stages {
        double rate[2] = {0.0, 0.0};
        int set[2] = {0, 0};
        double limit[2] = {0.0, 0.0};
    };
    std::vector<Stages> stages(groups.size());
    // Set 1 runs 0 to 1 over the ground's extent in x and in z.
    const double extent = std::min(double(boundsMax.x) - double(boundsMin.x), double(boundsMax.z) - double(boundsMin.z));
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto m = static_cast<size_t>(groups[g]->material);
        const Shader* shader = m < shaders.size() ? shaders[m] : nullptr;
        const int used = shader != nullptr ? shader->StagesInUse() : 0;
        for (int stage = 0; stage < 2; ++stage) {
            const TextureHandle* texture = m < meshMaterials.size() ? meshMaterials[m].textures[stage] : nullptr;
            const DeviceTexture* record = texture != nullptr ? texture->Record() : nullptr;
            if (stage >= used || record == nullptr || record->texture == nullptr)
                continue;  // nothing read
            const uint32_t word = shader->stages[stage].texCoord;
            const uint32_t set = word & Shader::TexCoordSetMask;
            // Only the vertices' own coordinates, untransformed, are measured here.
            stages[g].set[stage] = (word & ~Shader::TexCoordSetMask) == 0 && set <= 1 ? int(set) : -1;
            stages[g].rate[stage] = double(std::max(record->width, record->height));
            stages[g].limit[stage] = std::exp2(-0.5 - double(record->lodBias));
            if (stages[g].set[stage] == 1)
                stages[g].rate[stage] = extent > 0.0 ? stages[g].rate[stage] / extent : 0.0;
        }
    }

    // A run that follows `last` in its group, with the same stages on their first level and on
    // the same side of the fog's start, becomes part of it.
    const auto Joins = [](Run& last, const Run& run) {
        if (last.group != run.group || last.startIndex + last.indexCount != run.startIndex ||
            (last.texels[0] > 0.0f) != (run.texels[0] > 0.0f) || (last.texels[1] > 0.0f) != (run.texels[1] > 0.0f) ||
            (last.reach > 0.0f) != (run.reach > 0.0f))
            return false;
        last.indexCount += run.indexCount;
        for (int stage = 0; stage < 2; ++stage)
            last.texels[stage] = std::max(last.texels[stage], run.texels[stage]);
        last.reach = std::max(last.reach, run.reach);
        return true;
    };
    // Linear fog begins at this distance (in depth, which is never more than the distance from
    // the eye). A triangle whose vertices all lie a hundredth short of it draws without the fog;
    // the facility checks the run's reach again with its own, narrower margin.
    double fogFree = 0.0;
    if ((camera.flags & Camera::FlagFog) != 0) {
        const double start = camera.FogStartDistance();
        if (camera.FogEndDistance() > start && start > 0.0)
            fogFree = 0.99 * start;
    }
    const Vector3 eye = camera.position;
    const double ex = eye.x, ey = eye.y, ez = eye.z;
    size_t g = 0;
    int32_t groupEnd = groups.empty() ? 0 : drawRanges[0].startIndex + drawRanges[0].indexCount;
    for (size_t t = 0; t < filledTriangles.size(); ++t) {
        const auto at = int32_t(3 * t);
        while (g + 1 < groups.size() && at >= groupEnd) {
            ++g;
            groupEnd = drawRanges[g].startIndex + drawRanges[g].indexCount;
        }
        const auto first = size_t(filledTriangles[t]);
        const Vector3& n = faceNormals[first / 3];
        double far2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const Vector3& p = vertices[size_t(indices[first + size_t(k)])].position;
            const double dx = double(p.x) - ex, dy = double(p.y) - ey, dz = double(p.z) - ez;
            far2 = std::max(far2, dx * dx + dy * dy + dz * dz);
        }
        const Vector3& p0 = vertices[size_t(indices[first])].position;
        // The eye's height over the triangle's plane.
        const double h = (ex - double(p0.x)) * double(n.x) + (ey - double(p0.y)) * double(n.y) +
                         (ez - double(p0.z)) * double(n.z);
        float texels[2] = {0.0f, 0.0f};
        // A ray meeting the plane at distance d <= far, at cosine h / d to its normal, spans
        // d^2 / (pixels h) of it across a pixel (1 / pixels radians at most). Twice that, for the
        // rasteriser's differences over pixel quads and the pixels they reach past the
        // triangle's edges, which the plane at a cosine of no less than 10 / pixels keeps within
        // about a fifth more. A triangle seen more edge-on keeps its level choice.
        if (h > 0.0 && h * double(pixels) >= 10.0 * std::sqrt(far2)) {
            const double span = 2.0 * far2 / (double(pixels) * h);
            for (int stage = 0; stage < 2; ++stage) {
                const Stages& s = stages[g];
                if (s.rate[stage] <= 0.0 || s.set[stage] < 0)
                    continue;
                const double stretch = s.set[stage] == 0 ? double(uvStretch[first / 3]) : 1.0;
                const double x = span * s.rate[stage] * stretch;
                if (x <= s.limit[stage])
                    texels[stage] = float(std::max(x, 1e-6));
            }
        }
        const double far = std::sqrt(far2);
        const auto reach = float(far < fogFree ? std::max(far, 1e-3) : 0.0);
        const Run run{g, at, 3, {texels[0], texels[1]}, reach};
        if (runs.empty() || !Joins(runs.back(), run))
            runs.push_back(run);
    }
    // Each run costs a draw: a short one keeps the level choice of each stage, and the fog, that
    // the run before it in its group keeps (the run after it, for the first of its group), so as
    // to join it.
    size_t kept = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
        Run run = runs[r];
        Run* last = kept > 0 && runs[kept - 1].group == run.group ? &runs[kept - 1] : nullptr;
        const Run* next = r + 1 < runs.size() && runs[r + 1].group == run.group ? &runs[r + 1] : nullptr;
        const Run* beside = last != nullptr ? last : next;
        if (run.indexCount < 3 * ShortestRun) {
            for (int stage = 0; stage < 2; ++stage)
                if (beside == nullptr || !(beside->texels[stage] > 0.0f))
                    run.texels[stage] = 0.0f;
            if (beside == nullptr || !(beside->reach > 0.0f))
                run.reach = 0.0f;
        }
        if (last == nullptr || !Joins(*last, run))
            runs[kept++] = run;
    }
    runs.resize(kept);
    // Where no triangle keeps a stage on its first level or draws without the fog, one draw per
    // group as before.
    bool any = false;
    for (const Run& r : runs)
        any = any || r.texels[0] > 0.0f || r.texels[1] > 0.0f || r.reach > 0.0f;
    if (!any)
        runs.clear();
    return runs;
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
