#include "engine/render/QuadBatch.h"

#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Range.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/MeshMaterial.h"
#include "engine/base/RenderFacility.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"

#include <algorithm>
#include <cstring>
#include <numbers>

namespace zk {

namespace {

struct QuadVertex {
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
static_assert(sizeof(QuadVertex) == QuadBatch::VertexStride);

struct Corner {
    float y, z, u, v;
};

// Before rotation the quad lies in the x = 0 plane; the billboard rotation turns it to the camera.
constexpr Corner Corners[4] = {{-1, -1, 0, 0}, {+1, -1, 0, 1}, {+1, +1, 1, 1}, {-1, +1, 1, 0}};

}  // namespace

QuadBatch::QuadBatch(RenderFacility* owner) : facility(owner)
{
    vertices = facility->CreateDynamicVertexBuffer(VertexFormat, VertexStride, VertexCapacity);
    indices = facility->CreateIndexBuffer(IndexCount, VertexCapacity);
    if (indices != nullptr && indices->indices.size() == static_cast<size_t>(IndexCount)) {
        for (int32_t q = 0; q < QuadCapacity; ++q) {
            int32_t* out = &indices->indices[static_cast<size_t>(q) * 6];
            const int32_t v = q * 4;
            out[0] = v;
            out[1] = v + 1;
            out[2] = v + 2;
            out[3] = v;
            out[4] = v + 2;
            out[5] = v + 3;
        }
        const Range uploadRange{0, IndexCount};
        indices->Upload(&uploadRange);
    }
    MeshMaterial mm;
    mm.diffuse = Color{1, 1, 1, 1};
    mm.specular = Color{1, 1, 1, 1};
    material = facility->AddMaterial(mm);
}

Quad* QuadBatch::CreateQuad()
{
    quads.push_back(new Quad());
    return quads.back();
}

void QuadBatch::SetOffset(Quad* quad, const Vector3* v, const uint8_t* flags)
{
    if (*flags & 1)
        quad->offset = *v;
}

void QuadBatch::RemoveQuad(Quad* quad)
{
    const auto it = std::find(quads.begin(), quads.end(), quad);
    if (it != quads.end())
        quads.erase(it);
}

void QuadBatch::Submit(Quad* quad)
{
    queue.push_back(quad);
}

void QuadBatch::DrawRun(int32_t first, int32_t count)
{
    if (count <= 0 || facility->geomRenderer == nullptr || vertices == nullptr || indices == nullptr)
        return;
    const DrawRange r{6 * first, 6 * count, 4 * first, 4 * count};
    facility->geomRenderer->DrawIndexedRange(vertices->GetResource(), indices->GetResource(), &r);
}

void QuadBatch::Render(const Camera* camera)
{
    if (queue.empty())
        return;
    // No camera to face: the frame's quads are dropped undrawn.
    if (camera == nullptr) {
        queue.clear();
        return;
    }
    const auto n = static_cast<int32_t>(std::min<size_t>(queue.size(), QuadCapacity));
    const Range lockRange{0, 4 * n};
    // Without a locked buffer the vertices would be last frame's: nothing is drawn.
    if (vertices == nullptr || vertices->Lock(&lockRange, 1) != LockOk) {
        queue.clear();
        return;
    }

    // The corners are turned into the camera's screen plane first and then by the inverse of the
    // view rotation. Turning about y after the inverse (in world space) would only face a camera
    // that is yawed, not pitched or rolled.
    Quaternion q = camera->orientation;
    q.Conjugate();
    q.PreRotateY(-std::numbers::pi_v<float> / 2.0f);
    Matrix rotation;
    q.ToMatrix(rotation);

    for (int32_t i = 0; i < n; ++i) {
        const Quad& quad = *queue[static_cast<size_t>(i)];
        const float h = quad.size / 2.0f;
        for (int c = 0; c < 4; ++c) {
            Vector3 turned;
            rotation.TransformCoord(turned, Vector3(0.0f, Corners[c].y * h, Corners[c].z * h));
            const Vector3 p = quad.position + turned + quad.offset;
            const QuadVertex v{p.x, p.y, p.z, quad.colour, quad.secondColour, Corners[c].u, Corners[c].v};
            std::memcpy(vertices->VertexAt(4 * i + c), &v, sizeof(v));
        }
    }
    vertices->Unlock();

    if (material != nullptr)
        facility->SetMaterial(material);
    TransformStack* stack = facility->transformStack;
    if (stack != nullptr) {
        // The vertices are already in world space.
        stack->Push();
        stack->LoadIdentity();
    }

    TextureHandle* texture = nullptr;
    Shader* shader = nullptr;
    ShaderVars* vars = nullptr;
    int32_t runStart = 0;
    for (int32_t j = 0; j < n; ++j) {
        const Quad& quad = *queue[static_cast<size_t>(j)];
        if (quad.texture == texture && quad.shader == shader && quad.vars == vars)
            continue;
        DrawRun(runStart, j - runStart);
        runStart = j;
        if (quad.shader != shader) {
            shader = quad.shader;
            // A quad left without a shader draws with the one already current.
            if (shader != nullptr)
                facility->SetShader(shader);
        }
        if (quad.vars != vars) {
            vars = quad.vars;
            facility->SetShaderVars(vars);
        }
        if (quad.texture != texture) {
            texture = quad.texture;
            facility->SetTexture(0, texture);
        }
    }
    DrawRun(runStart, n - runStart);

    if (stack != nullptr)
        stack->Pop();
    // Quads beyond the capacity are dropped with the rest of the queue.
    queue.clear();
}

}  // namespace zk
