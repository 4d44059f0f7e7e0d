#include "game/world/OceanSurface.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/TextureFactory.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Matrix.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/DrawRange.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/MeshMaterial.h"
#include "engine/render/HiddenWork.h"
#include "engine/render/ShaderDesc.h"
#include "engine/render/Texture.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk {

namespace {

ShaderDesc SurfaceShader(bool flat)
{
    ShaderDesc d;
    d.lighting = 0;
    d.specular = 0;
    d.depthWrite = 0;
    d.depthFunction = 4;  // less or equal
    d.blendEnable = 1;
    d.sourceBlend = 6;    // source alpha
    d.destBlend = 7;      // inverse source alpha
    d.stageMask = flat ? 1 : 3;
    ShaderStageDesc& water = d.stages[0];
    water.colorOp = 3;    // texture x diffuse
    water.colorArg1 = 2;
    water.colorArg2 = 1;
    water.alphaOp = 3;
    water.alphaArg1 = 2;
    water.alphaArg2 = 1;
    water.texCoord = 0;
    ShaderStageDesc& environment = d.stages[1];
    environment.colorOp = 6;  // texture + current
    environment.colorArg1 = 2;
    environment.colorArg2 = 0;
    environment.alphaOp = 2;  // the current alpha
    environment.alphaArg1 = 2;
    environment.alphaArg2 = 0;
    environment.texCoord = 9;  // set 1 from the camera-space normal
    return d;
}

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector3 Normalised(const Vector3& v)
{
    const float length = std::sqrt(v.Dot(v));
    return length > 0.0f ? v * (1.0f / length) : v;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

} // namespace

OceanSurface::OceanSurface(const SharedString& texture, const SharedString& environmentTexture, bool isFlat)
    : flat(isFlat), gridSize_(isFlat ? 2 : 20)
{
    Engine* engine = Engine::Instance();
    facility_ = engine != nullptr ? engine->renderFacility.get() : nullptr;
    const int32_t n = gridSize_;

    if (facility_ != nullptr) {
        shader = facility_->AddShader(SurfaceShader(flat));
        MeshMaterial m;
        m.diffuse.a = m.diffuse.r = m.diffuse.g = m.diffuse.b = 1;
        m.specular = m.diffuse;
        if (TextureFactory* factory = TextureFactory::Instance()) {
            textures_[0].reset(factory->Get(texture, true));
            if (!flat)
                textures_[1].reset(factory->Get(environmentTexture, true));
        }
        m.textures[0] = textures_[0].get();
        m.textures[1] = textures_[1].get();
        material = facility_->AddMaterial(m);
    }

    vertices.assign(size_t(n) * size_t(n), OceanVertex{});
    const float step = TileSize / float(n - 1);
    const float repeat = flat ? 1.0f : 7.5f;
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            OceanVertex& v = vertices[size_t(i * n + j)];
            v.phase = RandomFloat(0.0f, 1.0f);
            v.amplitude = flat ? 0.0f : RandomFloat(0.0f, 1.0f) * 80.0f + 1.0f;
            v.frequency = RandomFloat(0.0f, 1.0f) * 5.0f + 1.0f;
            waveHeight = std::max(waveHeight, v.amplitude);
            v.position = Vector3(float(i) * step, 0.0f, float(j) * step);
            v.u = float(i) / float(n - 1) * repeat;
            v.v = float(j) / float(n - 1) * repeat;
            // Opposite edges of a tile move alike, so that the tiles meet without seams.
            const OceanVertex* same = nullptr;
            if (j == n - 1)
                same = &vertices[size_t(i * n)];
            if (i == n - 1)
                same = &vertices[size_t(j)];
            if (same != nullptr) {
                v.phase = same->phase;
                v.amplitude = same->amplitude;
                v.frequency = same->frequency;
            }
            v.nextInRow = &vertices[size_t(i * n + (j + 1) % n)];
            v.nextRow = &vertices[size_t(((i + 1) % n) * n + j)];
        }
    }

    if (facility_ == nullptr)
        return;
    vertexBuffer = facility_->CreateDynamicVertexBuffer(OceanVertexFormat, int(sizeof(OceanBufferVertex)), RingSize);
    const int32_t indexCount = 6 * (n - 1) * (n - 1);
    indexRange = Range{0, indexCount};
    indexBuffer = facility_->CreateIndexBuffer(indexCount, RingSize);
    if (indexBuffer != nullptr) {
        indexBuffer->indices.clear();
        for (int32_t r = 0; r < n - 1; ++r) {
            for (int32_t c = 0; c < n - 1; ++c) {
                const int32_t a = r * n + c;
                for (int32_t index : {a, a + 1, a + n, a + 1, a + n + 1, a + n})
                    indexBuffer->indices.push_back(index);
            }
        }
        indexBuffer->Upload(&indexRange);
    }
}

OceanSurface::~OceanSurface()
{
    if (facility_ == nullptr)
        return;
    if (vertexBuffer != nullptr)
        facility_->ReleaseDynamicVertexBuffer(vertexBuffer);
    if (indexBuffer != nullptr)
        facility_->ReleaseIndexBuffer(indexBuffer);
    if (material != nullptr)
        facility_->RemoveMaterial(material);
    if (shader != nullptr)
        facility_->RemoveShader(shader);
}

float OceanSurface::TileBase(float coordinate)
{
    const float half = TileSize * 0.5f;
    const float shifted = coordinate >= 0.0f ? coordinate + half : coordinate - half;
    return std::trunc(shifted / TileSize) * TileSize;
}

void OceanSurface::Update(Camera* camera, float dt)
{
    const float height = std::clamp(camera != nullptr ? float(camera->position.y) : 0.0f, 500.0f, 3000.0f);
    const float f = (height - 500.0f) * 0.0004f;
    opacity = std::max(flat ? f : 1.0f - f, 0.4f);

    const int32_t n = gridSize_;
    const int32_t count = n * n;
    if (vertexBuffer != nullptr) {
        Range range{writePosition, count};
        int mode = LockNoOverwrite;
        if (writePosition + count >= vertexBuffer->vertexCount) {
            writePosition = 0;
            range.start = 0;
            mode = LockDiscard;
        }
        vertexBuffer->Lock(&range, mode);
    }

    const auto alpha = static_cast<uint32_t>(opacity * 255.0f);
    for (int32_t k = 0; k < count; ++k) {
        OceanVertex& v = vertices[size_t(k)];
        const int32_t i = k / n;
        const int32_t j = k % n;
        v.phase += dt;
        v.position.y = std::sin(v.phase * v.frequency) * v.amplitude;
        if (v.position.y >= 0.0f) {
            v.colour = Argb(alpha, 255, 255, 255);
        } else {
            // The deepest point of a trough is three quarters as bright.
            const auto c = static_cast<uint32_t>(((v.position.y + v.amplitude) / v.amplitude * 0.25f + 0.75f) * 255.0f);
            v.colour = Argb(alpha, c, c, c);
        }
        // The last row and column are the first ones of the next tile: their neighbours across
        // the edge lie a whole tile back, so they take the first row's and column's normals.
        if (i == n - 1)
            v.normal = vertices[size_t(j)].normal;
        else if (j == n - 1)
            v.normal = vertices[size_t(i * n)].normal;
        else
            v.normal = Normalised(Cross(v.nextInRow->position - v.position, v.nextRow->position - v.position));
        if (!flat) {
            v.u += dt * 0.02f;
            v.v += dt * 0.013333334f;
        }
        if (vertexBuffer != nullptr) {
            const OceanBufferVertex out{v.position, v.normal, v.colour, v.u, v.v};
            std::memcpy(vertexBuffer->VertexAt(k), &out, sizeof out);
        }
    }

    if (vertexBuffer != nullptr) {
        vertexBuffer->Unlock();
        vertexBuffer->SetBaseVertex(writePosition);
        writePosition += count;
    }
}

void OceanSurface::Render(Camera* camera)
{
    if (facility_ == nullptr || camera == nullptr || vertexBuffer == nullptr || indexBuffer == nullptr)
        return;
    TransformStack* stack = facility_->transformStack;
    D3D8GeomRenderer* renderer = facility_->geomRenderer;
    if (stack == nullptr || renderer == nullptr)
        return;
    // Seen from below the surface the triangles face away.
    const bool below = camera->position.y < 0.0f;
    if (below)
        facility_->SetCullMode(2);
    facility_->SetShader(shader);
    facility_->SetMaterial(material);
    const float baseX = TileBase(camera->position.x);
    const float baseZ = TileBase(camera->position.z);
    const float height = flat ? -50.0f : 0.0f;
    const int32_t n = gridSize_;
    const DrawRange range{0, indexRange.count, 0, n * n};
    // Each tile still costs the rasteriser every triangle's set-up where no pixel of it shows: a
    // tile wholly outside the view (its box holds the highest crest and the deepest trough) is
    // not drawn.
    const bool cull = SkipHiddenWork();
    const Vector3 low(0.0f, -waveHeight, 0.0f), high(TileSize, waveHeight, TileSize);
    stack->Push();
    for (int32_t i = -GridRadius; i <= GridRadius; ++i) {
        for (int32_t j = -GridRadius; j <= GridRadius; ++j) {
            Matrix tile;
            tile.SetTranslation(baseX + float(i) * TileSize, height, baseZ + float(j) * TileSize);
            if (cull && camera->BoxOutsideView(tile, low, high))
                continue;
            stack->Load(tile);
            renderer->DrawIndexedRange(vertexBuffer->GetResource(), indexBuffer->GetResource(), &range);
        }
    }
    stack->Pop();
    if (below)
        facility_->SetCullMode(1);
}

} // namespace zk
