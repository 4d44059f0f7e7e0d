#pragma once
// A generated terrain for the ground mesh's tests and benchmark: a square grid of cells, each two
// triangles wound so that (p1 - p0) x (p2 - p0) points up, cut into square patches whose
// triangles run together in the index list, as the map file lays them out.

#include "game/world/GroundMesh.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace zk::groundtest {

using HeightFn = std::function<float(float x, float z)>;
// The ground material of the patch at patch column px, row pz.
using MaterialFn = std::function<int32_t(int px, int pz)>;

inline float Flat(float, float) { return 0.0f; }

// Rolling hills: a few crossing waves, up to about amplitude high.
inline HeightFn Hills(float amplitude, float wavelength)
{
    return [=](float x, float z) {
        const float k = 6.2831853f / wavelength;
        const float h = 0.55f * std::sin(x * k) * std::cos(z * k * 0.8f) +
                        0.3f * std::sin((x * 0.6f + z * 1.3f) * k * 1.7f + 1.0f) +
                        0.15f * std::cos((x * 1.9f - z * 0.7f) * k * 3.1f);
        return amplitude * (h + 0.6f);
    };
}

struct Grid {
    int cells = 8;            // per side
    float cellSize = 1.0f;
    int patchCells = 8;       // per side of a patch
    Vector3 origin;           // corner of cell (0, 0)
    float textureCells = 4.0f;  // cells per repeat of the ground texture
};

// Fills vertices, indices and patches of an empty mesh, files each patch into the group of its
// material and prepares the triangles. Materials and render objects are the caller's.
inline void BuildGrid(GroundMesh& mesh, const Grid& g, const HeightFn& height,
                      const MaterialFn& material = [](int, int) { return 0; })
{
    const int side = g.cells + 1;
    mesh.vertices.resize(size_t(side) * size_t(side));
    auto at = [&](int i, int k) {
        const float x = g.origin.x + float(i) * g.cellSize;
        const float z = g.origin.z + float(k) * g.cellSize;
        return Vector3(x, g.origin.y + height(x, z), z);
    };
    for (int k = 0; k < side; ++k) {
        for (int i = 0; i < side; ++i) {
            GroundVertex& v = mesh.vertices[size_t(k) * size_t(side) + size_t(i)];
            v.position = at(i, k);
            // Normal from the slopes on both axes.
            const Vector3 dx = at(i + 1, k) - at(i - 1, k);
            const Vector3 dz = at(i, k + 1) - at(i, k - 1);
            Vector3 n(dz.y * dx.z - dz.z * dx.y, dz.z * dx.x - dz.x * dx.z, dz.x * dx.y - dz.y * dx.x);
            const float length = std::sqrt(n.Dot(n));
            v.normal = length > 0.0f ? n * (1.0f / length) : Vector3(0, 1, 0);
            v.u0 = float(i) / g.textureCells;
            v.v0 = float(k) / g.textureCells;
        }
    }
    const int patchesPerSide = (g.cells + g.patchCells - 1) / g.patchCells;
    mesh.patches.resize(size_t(patchesPerSide) * size_t(patchesPerSide));
    for (int pz = 0; pz < patchesPerSide; ++pz) {
        for (int px = 0; px < patchesPerSide; ++px) {
            GroundPatch& patch = mesh.patches[size_t(pz) * size_t(patchesPerSide) + size_t(px)];
            patch.firstIndex = int32_t(mesh.indices.size());
            Vector3 low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
            for (int k = pz * g.patchCells; k < std::min((pz + 1) * g.patchCells, g.cells); ++k) {
                for (int i = px * g.patchCells; i < std::min((px + 1) * g.patchCells, g.cells); ++i) {
                    const int32_t a = k * side + i;
                    const int32_t row = side;
                    for (int32_t index : {a, a + row, a + 1, a + 1, a + row, a + row + 1}) {
                        mesh.indices.push_back(index);
                        const Vector3& p = mesh.vertices[size_t(index)].position;
                        low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                        high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
                    }
                }
            }
            patch.indexCount = int32_t(mesh.indices.size()) - patch.firstIndex;
            patch.boundCentre = (low + high) * 0.5f;
            const Vector3 half = (high - low) * 0.5f;
            patch.boundRadius = std::sqrt(half.Dot(half));
            patch.group = mesh.GroupFor(material(px, pz));
        }
    }
    mesh.PrepareTriangles();
}

// Every patch's visibility asked as the collision world's pass asks it, in map-file order.
inline void QueryAll(GroundMesh& mesh, Camera& camera)
{
    for (GroundPatch& p : mesh.patches) p.QueryVisibility(nullptr, &camera);
}

} // namespace zk::groundtest
