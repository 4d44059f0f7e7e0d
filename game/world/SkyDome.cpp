#include "game/world/SkyDome.h"

#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/Matrix.h"
#include "engine/core/Range.h"
#include "engine/physics/BoundingBox.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8Mesh.h"
#include "engine/render/HiddenWork.h"
#include "engine/render/Mesh.h"
#include "engine/render/TransformStack.h"

namespace zk {

namespace {

// A point in clip space: x, y, z, w.
struct ClipPoint {
    float c[4];
};

// Whether any point of the box (low to high, moved by offset) lies in the camera's view volume,
// widened beyond rounding and the picture's half-pixel shift: where this is false, a draw inside
// the box puts no fragment on the screen. Each face of the box is clipped against the volume's
// sides; a box holding the whole volume holds the point just beyond the near plane on the view
// axis. Unlike a test of the corners against one side at a time, this rules out the tiles that
// pass beside a corner of the volume or beyond its far side.
bool BoxMeetsView(const Camera& camera, const Vector3& offset, const Vector3& low, const Vector3& high)
{
    Matrix tile;
    tile.SetTranslation(offset.x, offset.y, offset.z);
    Matrix m;
    tile.Multiply(m, camera.view);
    m.Multiply(m, camera.projection);
    // The view's third column is the view direction only for an unscaled camera.
    if (camera.scale.x != 1.0f || camera.scale.y != 1.0f || camera.scale.z != 1.0f)
        return true;
    const Vector3 forward(camera.view.m[0][2], camera.view.m[1][2], camera.view.m[2][2]);
    const Vector3 inside = camera.position + forward * (2.0f * camera.nearDistance) - offset;
    if (inside.x >= low.x && inside.x <= high.x && inside.y >= low.y && inside.y <= high.y && inside.z >= low.z &&
        inside.z <= high.z)
        return true;
    ClipPoint corners[8];
    for (int corner = 0; corner < 8; ++corner) {
        const float x = (corner & 1) ? high.x : low.x;
        const float y = (corner & 2) ? high.y : low.y;
        const float z = (corner & 4) ? high.z : low.z;
        for (int k = 0; k < 4; ++k)
            corners[corner].c[k] = x * m.m[0][k] + y * m.m[1][k] + z * m.m[2][k] + m.m[3][k];
    }
    // Around each face: corners differing in one bit at a time.
    static constexpr int Faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                        {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    // Sideways a hundredth of w (four pixels at 800 across). The far side is tested on the view
    // depth (w): near it the depth z/w rounds by some hundred units of distance, so 5% to spare.
    constexpr float Margin = 0.01f;
    const float far = camera.farDistance * 1.05f;
    auto side = [&](const ClipPoint& p, int s) {
        const float w = p.c[3] * (1.0f + Margin);
        switch (s) {
        case 0:
            return w + p.c[0];
        case 1:
            return w - p.c[0];
        case 2:
            return w + p.c[1];
        case 3:
            return w - p.c[1];
        case 4:
            return p.c[2] + Margin * p.c[3];
        default:
            return far - p.c[3];
        }
    };
    for (const auto& face : Faces) {
        // Each side adds at most one corner to the polygon.
        ClipPoint polygon[12], next[12];
        int count = 4;
        for (int i = 0; i < 4; ++i)
            polygon[i] = corners[face[i]];
        for (int s = 0; s < 6 && count > 0; ++s) {
            int kept = 0;
            for (int i = 0; i < count; ++i) {
                const ClipPoint& a = polygon[i];
                const ClipPoint& b = polygon[(i + 1) % count];
                const float da = side(a, s), db = side(b, s);
                if (da >= 0.0f)
                    next[kept++] = a;
                if ((da >= 0.0f) != (db >= 0.0f)) {
                    const float t = da / (da - db);
                    ClipPoint& p = next[kept++];
                    for (int k = 0; k < 4; ++k)
                        p.c[k] = a.c[k] + (b.c[k] - a.c[k]) * t;
                }
            }
            count = kept;
            for (int i = 0; i < count; ++i)
                polygon[i] = next[i];
        }
        if (count > 0)
            return true;
    }
    return false;
}

} // namespace

SkyDome::SkyDome()
{
    MeshFactory* factory = MeshFactory::Instance();
    if (factory == nullptr)
        return;
    top = factory->Get("Models\\SkyTop.zkm", true);
    for (int32_t i = 0; i < LevelCount; ++i) {
        SharedString name;
        SharedString::Format(name, "Models\\SkyDown%i.zkm", i);
        lower[size_t(i)] = factory->Get(name, true);
    }
    tileExtent = Vector3(0.0f, 0.0f, 0.0f);
    if (top != nullptr && !top->frames.empty()) {
        const std::vector<Vector3>& points = top->frames[0].points;
        const BoundingBox box(points, Range{0, static_cast<int32_t>(points.size())});
        if (!points.empty())
            tileExtent = Vector3(box.halfExtents.x * 2.0f, 0.0f, box.halfExtents.z * 2.0f);
    }
    SealDeck(level);
}

SkyDome::~SkyDome() = default;

void SkyDome::SetLevel(int32_t newLevel)
{
    if (newLevel >= 0 && newLevel < LevelCount) {
        level = newLevel;
        SealDeck(level);
    }
}

void SkyDome::SealDeck(int32_t of)
{
    std::vector<std::unique_ptr<Mesh>>& tiles = deckTiles_[size_t(of)];
    const auto* mesh = dynamic_cast<const D3D8Mesh*>(lower[size_t(of)]);
    const float w = tileExtent.x;
    const float d = tileExtent.z;
    if (!tiles.empty() || mesh == nullptr || !(w > 0.0f) || !(d > 0.0f))
        return;
    for (int32_t i = -GridRadius; i <= GridRadius; ++i) {
        for (int32_t j = -GridRadius; j <= GridRadius; ++j) {
            std::unique_ptr<D3D8Mesh> tile = mesh->Moved(Vector3(float(i) * w, 0.0f, float(j) * d));
            if (tile == nullptr) {
                tiles.clear();
                return;
            }
            tiles.push_back(std::move(tile));
        }
    }
}

Mesh* SkyDome::DeckTile(int32_t i, int32_t j) const
{
    const std::vector<std::unique_ptr<Mesh>>& tiles = deckTiles_[size_t(level)];
    if (tiles.empty() || i < -GridRadius || i > GridRadius || j < -GridRadius || j > GridRadius)
        return nullptr;
    return tiles[size_t((i + GridRadius) * (2 * GridRadius + 1) + (j + GridRadius))].get();
}

int32_t SkyDome::CellIndex(float coordinate, float extent)
{
    const float half = extent * 0.5f;
    return static_cast<int32_t>((coordinate >= 0.0f ? coordinate + half : coordinate - half) / extent);
}

void SkyDome::Render(Camera* camera)
{
    Engine* engine = Engine::Instance();
    if (camera == nullptr || engine == nullptr || !engine->renderFacility)
        return;
    TransformStack* stack = engine->renderFacility->transformStack;
    if (stack == nullptr)
        return;
    tilesLeftOut = 0;
    Mesh* layers[2] = {lower[size_t(level)], top};
    const float w = tileExtent.x;
    const float d = tileExtent.z;
    stack->Push();
    // Without a tile size there is no grid to lay out (and no cell to divide into).
    if (!(w > 0.0f) || !(d > 0.0f)) {
        const Matrix origin;
        for (Mesh* mesh : layers) {
            if (mesh == nullptr)
                continue;
            stack->Load(origin);
            mesh->Render();
        }
        stack->Pop();
        return;
    }
    const float baseX = float(CellIndex(camera->position.x, w)) * w;
    const float baseZ = float(CellIndex(camera->position.z, d)) * d;
    SealDeck(level);
    Matrix cell;
    cell.SetTranslation(baseX, 0.0f, baseZ);
    for (Mesh* mesh : layers) {
        if (mesh == nullptr)
            continue;
        // Most tiles lie behind, beside or beyond the view; each still costs the rasteriser
        // every triangle's set-up and clipping, so a tile wholly outside the view is not drawn.
        Vector3 low, high;
        const bool cull = SkipHiddenWork() && mesh->DrawnBox(low, high);
        for (int32_t i = -GridRadius; i <= GridRadius; ++i) {
            for (int32_t j = -GridRadius; j <= GridRadius; ++j) {
                const Vector3 at(baseX + float(i) * w, 0.0f, baseZ + float(j) * d);
                Matrix tile;
                tile.SetTranslation(at.x, at.y, at.z);
                if (cull && (camera->BoxOutsideView(tile, low, high) || !BoxMeetsView(*camera, at, low, high))) {
                    ++tilesLeftOut;
                    continue;
                }
                Mesh* moved = moveTiles && mesh == layers[0] ? DeckTile(i, j) : nullptr;
                stack->Load(moved != nullptr ? cell : tile);
                (moved != nullptr ? moved : mesh)->Render();
            }
        }
    }
    stack->Pop();
}

} // namespace zk
