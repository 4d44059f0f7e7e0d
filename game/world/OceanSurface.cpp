#include "game/world/OceanSurface.h"

#include "game/world/GroundCover.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/TextureFactory.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Matrix.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/D3D8TextureManager.h"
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
#include <limits>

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
    const float repeat = flat ? 1.0f : WaterRepeat;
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

    MeasureFootprint();

    if (vertexBuffer != nullptr) {
        vertexBuffer->Unlock();
        vertexBuffer->SetBaseVertex(writePosition);
        writePosition += count;
    }
}

void OceanSurface::MeasureFootprint()
{
    const int32_t n = gridSize_;
    const float step = TileSize / float(n - 1);
    lowest = 0.0f;
    for (const OceanVertex& v : vertices)
        lowest = std::min(lowest, v.position.y);
    float tilt = 0.0f, gradient = 0.0f;
    auto Triangle = [&](const OceanVertex& a, const OceanVertex& b, const OceanVertex& c, const Vector3& alongX,
                        const Vector3& alongZ) {
        const Vector3 normal = Cross(b.position - a.position, c.position - a.position);
        const float length = std::sqrt(normal.Dot(normal));
        if (length > 0.0f)
            tilt = std::max(tilt, std::sqrt(normal.x * normal.x + normal.z * normal.z) / length);
        gradient = std::max(gradient, std::sqrt(alongX.Dot(alongX) + alongZ.Dot(alongZ)) / step);
    };
    for (int32_t r = 0; r + 1 < n; ++r) {
        for (int32_t c = 0; c + 1 < n; ++c) {
            // The cell's two triangles as the index buffer holds them; within each the normal
            // changes linearly along x (the next row) and z (the next column).
            const OceanVertex& p = vertices[size_t(r * n + c)];
            const OceanVertex& z = vertices[size_t(r * n + c + 1)];
            const OceanVertex& x = vertices[size_t((r + 1) * n + c)];
            const OceanVertex& xz = vertices[size_t((r + 1) * n + c + 1)];
            Triangle(p, z, x, x.normal - p.normal, z.normal - p.normal);
            Triangle(z, xz, x, xz.normal - z.normal, xz.normal - x.normal);
        }
    }
    steepest = std::min(tilt, 1.0f);
    normalGradient = gradient;
}

Rect OceanSurface::FirstLevelBand(const Camera& camera, float texelsPerPixel[2]) const
{
    const Rect none{};
    texelsPerPixel[0] = texelsPerPixel[1] = 0.0f;
    // Rays from the pixel positions alone: a plain perspective projection, a view without scale.
    cover::ViewRays rays;
    if (!rays.Set(camera))
        return none;
    const Rect& vp = camera.viewport;
    const int32_t width = vp.right - vp.left, height = vp.bottom - vp.top;
    const float pixels = camera.PixelsPerRadian();
    if (width <= 0 || height <= 0 || !(pixels > 0.0f))
        return none;

    // The texels of each stage per unit of ground: the water's coordinates run along x and z,
    // the environment map's are the camera-space normal.
    float rate[2] = {0.0f, 0.0f};
    float limit[2] = {0.0f, 0.0f};
    const int stages = flat ? 1 : 2;
    for (int stage = 0; stage < stages; ++stage) {
        const DeviceTexture* record = textures_[stage] ? textures_[stage]->Record() : nullptr;
        if (record == nullptr || record->width <= 0 || record->height <= 0)
            return none;
        const float size = float(std::max(record->width, record->height));
        rate[stage] = stage == 0 ? size * (flat ? 1.0f : WaterRepeat) / TileSize : size * normalGradient;
        // Below what the facility needs to leave the level choice out.
        limit[stage] = std::exp2(-0.5f - record->lodBias);
    }

    const double eyeHeight = double(camera.position.y);
    // Every fragment lies on a triangle no lower than this: a ray going down at sine s meets it
    // no farther than drop / s away.
    const double drop = eyeHeight - (double(flat ? FlatHeight : 0.0f) + double(lowest));
    if (!(drop > 0.0))
        return none;
    const double sinTilt = double(steepest), cosTilt = std::sqrt(std::max(0.0, 1.0 - sinTilt * sinTilt));

    // The sine of the ray through a pixel position below the level.
    auto Down = [&](double px, double py) {
        double d[3];
        rays.Through(px, py, d);
        return -d[1] / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    };
    // The most texels a pixel spans in a band whose rays all go down at sine s or more: a pixel
    // 1 / pixels radians wide at distance d on a triangle whose normal is at cos to the ray spans
    // d / cos of it; the triangle tilts from level by at most the steepest tilt. Twice that, for
    // the rasteriser's differences over pixel quads and the pixels they reach past an edge.
    auto Texels = [&](double s, int stage) {
        const double cos = s * cosTilt - std::sqrt(std::max(0.0, 1.0 - s * s)) * sinTilt;
        if (!(s > 0.0) || !(cos > 0.0))
            return std::numeric_limits<double>::infinity();
        return 2.0 * double(rate[stage]) * drop / (s * cos * double(pixels));
    };
    // The band from row top down, with a margin: the rays that go down the least are at its
    // corners, since the rays going down at a sine or more form a convex cone.
    constexpr double Margin = 2.0;
    auto Least = [&](int32_t top) {
        const double y0 = double(top) - Margin, y1 = double(vp.bottom) + Margin;
        const double x0 = double(vp.left) - Margin, x1 = double(vp.right) + Margin;
        return std::min({Down(x0, y0), Down(x1, y0), Down(x0, y1), Down(x1, y1)});
    };
    auto Fits = [&](int32_t rows) {
        const double s = Least(vp.bottom - rows);
        for (int stage = 0; stage < stages; ++stage)
            if (!(Texels(s, stage) <= double(limit[stage])))
                return false;
        return true;
    };
    const int32_t lo = cover::MostPassing(height, Fits);
    if (lo == 0)
        return none;
    const double s = Least(vp.bottom - lo);
    for (int stage = 0; stage < stages; ++stage)
        texelsPerPixel[stage] = float(Texels(s, stage));
    return Rect{vp.left, vp.bottom - lo, vp.right, vp.bottom};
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
    const float height = flat ? FlatHeight : 0.0f;
    const int32_t n = gridSize_;
    const DrawRange range{0, indexRange.count, 0, n * n};
    // Each tile still costs the rasteriser every triangle's set-up where no pixel of it shows: a
    // tile wholly outside the view (its box holds the highest crest and the deepest trough) is
    // not drawn.
    const bool cull = SkipHiddenWork();
    const Vector3 low(0.0f, -waveHeight, 0.0f), high(TileSize, waveHeight, TileSize);
    auto DrawTiles = [&] {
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
    };
    // Near the bottom of the view the water is seen from close enough that no pixel leaves its
    // textures' first level: that band is drawn apart, with the level choice left out. Each pixel
    // still takes the same triangles in the same order.
    float texels[2] = {0.0f, 0.0f};
    const Rect band = cull && !below ? FirstLevelBand(*camera, texels) : Rect{};
    if (band.bottom <= band.top) {
        DrawTiles();
    } else {
        Rect rest = camera->viewport;
        rest.bottom = band.top;
        if (rest.bottom > rest.top) {
            facility_->SetScissorRect(&rest);
            DrawTiles();
        }
        facility_->SetScissorRect(&band);
        for (int stage = 0; stage < 2; ++stage)
            facility_->SetTexelsPerPixelBound(stage, texels[stage]);
        DrawTiles();
        for (int stage = 0; stage < 2; ++stage)
            facility_->SetTexelsPerPixelBound(stage, 0.0f);
        facility_->SetScissorRect(nullptr);
    }
    if (below)
        facility_->SetCullMode(1);
}

} // namespace zk
