#pragma once

#include "engine/core/Vector3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class Camera;
class Mesh;

// The sky of the air zone: a lower layer (one of four, chosen per mission) and an upper layer,
// each a 5 x 5 grid of tiles at height 0 around the camera's grid cell, so that both seem
// endless. Main thread only.
class SkyDome {
public:
    static constexpr int32_t LevelCount = 4;
    static constexpr int32_t GridRadius = 2;  // tiles on each side of the camera's cell

    // Gets "Models\SkyTop.zkm" and "Models\SkyDown0.zkm" to "SkyDown3.zkm" from the mesh
    // factory (its cache) and takes the tile extent from the top mesh.
    SkyDome();
    ~SkyDome();
    SkyDome(const SkyDome&) = delete;
    SkyDome& operator=(const SkyDome&) = delete;

    // Selects the lower layer; a level outside 0 to 3 is refused and the current one kept.
    void SetLevel(int32_t level);
    // The current lower layer's mesh for tile (i, j) of the grid (each -GridRadius to
    // GridRadius), its vertices moved by the tile's offset and drawn with the matrix of the
    // camera's cell: then the corners that neighbouring tiles share are the same numbers
    // through the same matrix and the rasteriser leaves no pixel open along a seam (tiles drawn
    // each with its own matrix may round them apart). Null when the layer could not be copied;
    // its tiles are then drawn with their own matrices.
    Mesh* DeckTile(int32_t i, int32_t j) const;
    // 25 lower tiles, then 25 upper tiles (a tile wholly outside the camera's view is left
    // out); with an empty tile extent each layer once at the origin.
    void Render(Camera* camera);

    // The grid cell of a coordinate: the nearest multiple of the extent, halves away from zero.
    static int32_t CellIndex(float coordinate, float extent);

    // Width in x, 0, depth in z of one tile: the top mesh's extent, shared by every dome.
    inline static Vector3 tileExtent;

    int32_t level = 0;
    int32_t tilesLeftOut = 0;  // by the last Render as wholly outside the view
    // False draws each lower tile as the level's own mesh under its own matrix, to hold the
    // pictures of both ways side by side.
    bool moveTiles = true;
    Mesh* top = nullptr;                   // the mesh factory's
    std::array<Mesh*, LevelCount> lower{};  // the mesh factory's

private:
    // Makes the level's moved tiles once.
    void SealDeck(int32_t level);

    std::array<std::vector<std::unique_ptr<Mesh>>, LevelCount> deckTiles_;  // by (i, j), i outer
};

} // namespace zk
