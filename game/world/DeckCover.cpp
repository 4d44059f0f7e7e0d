#include "game/world/DeckCover.h"

#include "game/world/SkyDome.h"

#include "engine/render/Camera.h"
#include "engine/render/D3D8Mesh.h"
#include "engine/render/IndexedMesh.h"
#include "engine/render/Shader.h"
#include "port/gfx/Types.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zk {

namespace {

// Whether the corners on each border of a tile are the corners on the opposite border of its
// neighbour, in the same numbers after both are moved by their tiles' offsets, across the grid.
bool SeamsMeet(const std::vector<Vector3>& positions, const cover::HeightField& f)
{
    const float w = SkyDome::tileExtent.x, d = SkyDome::tileExtent.z;
    // One axis: the border corners at low and high as (height, other coordinate) pairs.
    auto Meet = [&](float Vector3::*along, float Vector3::*across, float low, float high, float step) {
        std::vector<std::array<float, 2>> atLow, atHigh;
        for (const Vector3& p : positions) {
            if (p.*along == low)
                atLow.push_back({p.y, p.*across});
            if (p.*along == high)
                atHigh.push_back({p.y, p.*across});
        }
        std::sort(atLow.begin(), atLow.end());
        std::sort(atHigh.begin(), atHigh.end());
        atLow.erase(std::unique(atLow.begin(), atLow.end()), atLow.end());
        atHigh.erase(std::unique(atHigh.begin(), atHigh.end()), atHigh.end());
        if (atLow.empty() || atLow != atHigh)
            return false;
        // Moved as SkyDome moves them: a tile's high border and the next tile's low border.
        for (int32_t i = -SkyDome::GridRadius; i < SkyDome::GridRadius; ++i)
            if (high + float(i) * step != low + float(i + 1) * step)
                return false;
        return true;
    };
    return Meet(&Vector3::x, &Vector3::z, f.minX, f.maxX, w) && Meet(&Vector3::z, &Vector3::x, f.minZ, f.maxZ, d);
}

} // namespace

const DeckCover::Layer& DeckCover::Examine(const Mesh* mesh)
{
    for (const Layer& layer : layers_)
        if (layer.mesh == mesh)
            return layer;
    Layer layer;
    layer.mesh = mesh;
    const auto* drawn = dynamic_cast<const D3D8Mesh*>(mesh);
    const IndexedMesh* indexed = drawn != nullptr ? drawn->indexedMesh.get() : nullptr;
    bool opaque = indexed != nullptr && !drawn->batches.empty();
    // Every batch drawn opaque: no blending, no alpha or stencil test, writing depth and testing
    // it "less or equal" (the frame starts on a cleared depth buffer).
    if (opaque)
        for (const MeshDrawBatch& batch : drawn->batches) {
            const Shader* s = batch.shader;
            if (s == nullptr || batch.blends ||
                (s->flags & (Shader::FlagBlending | Shader::FlagAlphaTest | Shader::FlagStencilTest)) != 0 ||
                (s->flags & Shader::FlagDepthWrite) == 0 ||
                ((s->flags & Shader::FlagDepthTest) != 0 && s->depthFunction != uint32_t(port::gfx::CompareFunc::LessEqual)))
                opaque = false;
        }
    if (opaque && indexed->indices.size() == 3 * indexed->attributes.size()) {
        std::vector<Vector3> positions;
        positions.reserve(indexed->vertices.size());
        for (const MeshVertex& v : indexed->vertices)
            positions.push_back(v.position);
        std::vector<std::array<int32_t, 3>> triangles;
        triangles.reserve(indexed->attributes.size());
        for (size_t face = 0; face < indexed->attributes.size(); ++face) {
            if (indexed->attributes[face] >= drawn->batches.size()) {
                opaque = false;
                break;
            }
            triangles.push_back({int32_t(indexed->indices[3 * face]), int32_t(indexed->indices[3 * face + 1]),
                                 int32_t(indexed->indices[3 * face + 2])});
        }
        layer.usable = opaque && cover::OneHeightField(positions, triangles, layer.field);
        if (layer.usable)
            layer.seamsMeet = SeamsMeet(positions, layer.field);
    }
    layers_.push_back(layer);
    return layers_.back();
}

Rect DeckCover::CoveredBand(const SkyDome& dome, const Camera& camera)
{
    const Rect none{};
    if (dome.level < 0 || dome.level >= SkyDome::LevelCount)
        return none;
    const Mesh* mesh = dome.lower[size_t(dome.level)];
    const float w = SkyDome::tileExtent.x, d = SkyDome::tileExtent.z;
    if (mesh == nullptr || !(w > 0.0f) || !(d > 0.0f))
        return none;
    const Layer& layer = Examine(mesh);
    if (!layer.usable)
        return none;
    const cover::HeightField& f = layer.field;

    cover::ViewRays rays;
    if (!rays.Set(camera))
        return none;
    // The eye clear above the deck by more than any point in view that the near plane could cut
    // away lies from it.
    const Vector3 eye = camera.position;
    const double reach = rays.NearReach();
    if (!(double(eye.y) - f.highest > reach))
        return none;
    const double farthest = 0.95 * camera.farDistance;

    // The tiles as the dome lays them out around the camera's cell this frame.
    const double baseX = double(SkyDome::CellIndex(eye.x, w)) * w;
    const double baseZ = double(SkyDome::CellIndex(eye.z, d)) * d;
    // Whether [low, high] lies inside one tile's span along an axis (or the whole grid's, where
    // its seams are closed), kept clear of its edges by more than rounding could move them.
    const bool wholeGrid = layer.seamsMeet && dome.moveTiles && dome.DeckTile(0, 0) != nullptr;
    auto InOneTile = [wholeGrid](double low, double high, double base, double step, float tileLow, float tileHigh) {
        const double margin = 1.0 + 1e-5 * (std::fabs(base) + std::fabs(double(step)) * SkyDome::GridRadius);
        if (wholeGrid)
            return low >= base - double(step) * SkyDome::GridRadius + tileLow + margin &&
                   high <= base + double(step) * SkyDome::GridRadius + tileHigh - margin;
        for (int32_t i = -SkyDome::GridRadius; i <= SkyDome::GridRadius; ++i) {
            const double origin = base + double(i) * step;
            if (low >= origin + tileLow + margin && high <= origin + tileHigh - margin)
                return true;
        }
        return false;
    };
    // A rectangle of pixel positions is covered when every view ray through it goes down to the
    // deck's lowest height short of the far distance, and meets the deck's heights only inside
    // one tile (or the closed grid): the rays through it form a convex cone, whose part between
    // the deck's highest and lowest heights lies within the hull of its corner rays' points at
    // those heights.
    auto RectCovered = [&](double x0, double y0, double x1, double y1) {
        double lowX = 1e300, highX = -1e300, lowZ = 1e300, highZ = -1e300;
        const double cornersX[2] = {x0, x1}, cornersY[2] = {y0, y1};
        for (double px : cornersX)
            for (double py : cornersY) {
                double ray[3];
                rays.Through(px, py, ray);
                if (!(ray[1] < 0.0))
                    return false;
                // Depths along the view (the ray is 1 deep) where the ray is at the two heights.
                const double atLowest = (double(eye.y) - f.lowest) / -ray[1];
                const double atHighest = (double(eye.y) - f.highest) / -ray[1];
                if (!(atLowest * (1.0 + 1e-6) < farthest))
                    return false;
                for (double depth : {atLowest, atHighest}) {
                    const double x = eye.x + depth * ray[0], z = eye.z + depth * ray[2];
                    lowX = std::min(lowX, x);
                    highX = std::max(highX, x);
                    lowZ = std::min(lowZ, z);
                    highZ = std::max(highZ, z);
                }
            }
        return InOneTile(lowX, highX, baseX, w, f.minX, f.maxX) && InOneTile(lowZ, highZ, baseZ, d, f.minZ, f.maxZ);
    };
    cover::ViewRays::Side side = cover::ViewRays::Bottom;
    return rays.WidestBand(RectCovered, side);
}

} // namespace zk
