/*
 * Draws two layers of sky meshes as a grid of tiles centred on the cell nearest the camera. The
 * constructor loads the meshes and takes the tile size from the top mesh; without a size, each
 * layer is drawn once at the origin. For the lower layer SealDeck prepares one moved copy per grid
 * place. Render fetches those through DeckTile when moveTiles is set, and otherwise draws the
 * shared mesh under a matrix for each tile.
 */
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
    // Needs tileExtent, so it follows the measuring.
    SealDeck(level);
}

SkyDome::~SkyDome() = default;

void SkyDome::SetLevel(int32_t newLevel)
{
    // A level out of range is ignored and the current one stays.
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
    // Copies are built once per level. The negated comparisons also turn away a NaN extent.
    if (!tiles.empty() || mesh == nullptr || !(w > 0.0f) || !(d > 0.0f))
        return;
    for (int32_t i = -GridRadius; i <= GridRadius; ++i) {
        for (int32_t j = -GridRadius; j <= GridRadius; ++j) {
            std::unique_ptr<D3D8Mesh> tile = mesh->Moved(Vector3(float(i) * w, 0.0f, float(j) * d));
            if (tile == nullptr) {
                // All or nothing: DeckTile reads an empty list as having no copies, and a partial
                // one would break its index.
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
    // Same order as SealDeck's loops, i outside and j inside; with a GridRadius of 2, (-1, 2)
    // would be 1 * 5 + 4 = 9.
    return tiles[size_t((i + GridRadius) * (2 * GridRadius + 1) + (j + GridRadius))].get();
}

int32_t SkyDome::CellIndex(float coordinate, float extent)
{
    // The cast drops the fraction towards zero, so half a tile is added away from zero to round to
    // the nearest cell: with extent 100, 149 gives 1, 150 gives 2 and -60 gives -1.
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
        // Without a box there is nothing to test, so the layer is drawn whole.
        const bool cull = SkipHiddenWork() && mesh->DrawnBox(low, high);
        for (int32_t i = -GridRadius; i <= GridRadius; ++i) {
            for (int32_t j = -GridRadius; j <= GridRadius; ++j) {
                const Vector3 at(baseX + float(i) * w, 0.0f, baseZ + float(j) * d);
                Matrix tile;
                tile.SetTranslation(at.x, at.y, at.z);
                if (cull && (camera->BoxOutsideView(tile, low, high) || !camera->BoxMeetsView(at, low, high))) {
                    ++tilesLeftOut;
                    continue;
                }
                Mesh* moved = moveTiles && mesh == layers[0] ? DeckTile(i, j) : nullptr;
                // A moved copy holds its grid offset in its own points and needs only the cell's
                // translation: with w 100, baseX 200 and i 1, both ways reach x = 300.
                stack->Load(moved != nullptr ? cell : tile);
                (moved != nullptr ? moved : mesh)->Render();
            }
        }
    }
    stack->Pop();
}

} // namespace zk
