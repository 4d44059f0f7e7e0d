#pragma once

#include "engine/core/Vector3.h"
#include "tools/datagen/Canvas.h"
#include "tools/writers/TurretFileWriter.h"
#include "tools/writers/WorldMapWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zk::datagen::world {

// The land zone: a grid over x and z in [-40000, 40000], 128 columns of 625 units and rows of
// 625 units except for a band of 125-unit rows along the village's shore (z from -20000 to
// -17500), where the game's camera looks closest; cut into patches of 8 x 8 cells. The sea lies
// to the south (negative z) at y = kSeaLevel; hills rise to the north.
constexpr float kHalfSize = 40000.0f;
// The land zone's sea lies this far below the world's origin: the cockpit shows the height on
// this map 9150 higher, so it reads the height above the sea, and the fighters' altitude band
// here begins some 2000 above it.
constexpr float kSeaLevel = -9150.0f;
constexpr int kCells = 128;
constexpr float kCell = 2.0f * kHalfSize / static_cast<float>(kCells);
constexpr int kFineFirstRow = 32;
constexpr int kFineRowCount = 20;
constexpr float kFineCell = 125.0f;
constexpr int kRows = kCells - static_cast<int>(kFineRowCount * kFineCell / kCell) + kFineRowCount;
constexpr int kBlock = 8;
static_assert(kRows % kBlock == 0 && kCells % kBlock == 0);

// The coastal village: its square lies on the gentle coastal plain 900 units north of the shore,
// which runs east-west; the sea is to the south, the hills rise to the north.
constexpr float kVillageX = -2500.0f;
constexpr float kVillageZ = -18500.0f;

struct Site {
    float x;
    float z;
};

// The airfield: a runway on the flat top of a table mountain that stands in the sea south-east
// of the village, joined to the hills by a ridge. The game's landing path comes in from the east
// over the bay, touches down at kTouchdown and stops at kRunwayStop; the runway's surface lies
// just below them, where the landed aircraft rests on its belly.
constexpr float kTouchdownX = 13126.1f;
constexpr float kTouchdownZ = -24114.4f;
constexpr float kRunwayStopX = 10610.0f;
constexpr float kRunwayStopZ = -24260.8f;
constexpr float kRunwayY = -6416.0f;
// The runway: from kRunwayStart to kRunwayEnd along it (measured from the stop towards the
// touchdown point), kRunwayWidth wide.
constexpr float kRunwayStart = -700.0f;
constexpr float kRunwayEnd = 2900.0f;
constexpr float kRunwayWidth = 70.0f;
// The apron north of the runway, in runway coordinates, with the hangars behind it.
constexpr float kApronFirst = 900.0f;
constexpr float kApronLast = 1700.0f;
constexpr float kApronNear = 160.0f;
constexpr float kApronFar = 330.0f;
// Along and across the runway (across positive to the north) from the stop point.
struct RunwayCoordinates {
    float along;
    float across;
};
RunwayCoordinates ToRunway(float x, float z);
Site FromRunway(float along, float across);
// Whether (x, z) lies on the table mountain's flat top, around the runway.
bool OnAirfield(float x, float z);

// The farms inland of the village, each on a flattened site.
constexpr int kFarmCount = 4;
Site FarmSite(int farm);

// How far (x, z) lies inland of the shore line (negative out at sea).
float InlandDistance(float x, float z);

// A height of the land zone as height above its sea.
constexpr float AboveSea(float y) { return y - kSeaLevel; }

// The ground's height (y) before it is cut into triangles (seabed below kSeaLevel).
float DesignHeight(float x, float z);

// The triangulated ground: heights at the grid's corners, and the height of the surface that
// the triangles actually make (what placed objects must stand on).
class Terrain {
public:
    Terrain();
    float Corner(int i, int j) const { return heights_[static_cast<size_t>(j) * (kCells + 1) + static_cast<size_t>(i)]; }
    static float CornerX(int i) { return -kHalfSize + kCell * static_cast<float>(i); }
    static float CornerZ(int j);
    // The row of the grid at z, with its fraction.
    static float Row(float z);
    // Height of the triangle surface at (x, z), clamped to the grid.
    float Surface(float x, float z) const;

private:
    std::vector<float> heights_;
};

// Each cell is split along the same diagonal: (i, j), (i, j + 1), (i + 1, j) and
// (i + 1, j), (i, j + 1), (i + 1, j + 1), both wound so that their normals point up.

// Texture names (one cache by bare name across the data set: all start with "Ground" or
// "Village"), in the order of the map's texture table.
struct WorldTexture {
    std::string name;
    Canvas canvas;
    bool withAlpha;
};
std::vector<WorldTexture> PaintWorldTextures();
// Just the names, in the same order, without painting.
std::vector<std::string> WorldTextureNames();

// Indices into the texture table.
enum TextureId : int32_t {
    TexGrass,
    TexRock,
    TexSand,
    TexSeabed,
    TexField,
    TexScorched,
    TexWater,
    TexWall,
    TexRoof,
    TexWood,
    TexStone,
    TexMetal,
    TexCrate,
    TexBroadleaf,
    TexPine,
    TexRunway,
    TexApron,
    TexCount
};

// The object models, in the order of the map's model list.
enum ModelId : int32_t {
    ModelCottage,
    ModelHouse,
    ModelBarn,
    ModelHangar,
    ModelChurch,
    ModelTower,
    ModelWaterTower,
    ModelCrate,
    ModelBroadleaf,
    ModelPine,
    ModelControlTower,
    ModelCount
};

// A building or prop placed by the village and farm layout, before it becomes a placed object.
struct Placement {
    int32_t model = 0;
    float x = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;        // radians about the y axis
    std::string name;
    bool ruin = false;       // leaves a scorched patch when destroyed
    float ruinHalfX = 0.0f;  // the patch's half size in the model's axes
    float ruinHalfZ = 0.0f;
};

// The object side of the map: materials, models (parts, boxes) and the placements of the
// village, the farms and the trees. Ground patches for the ruins are added by the map builder.
void BuildObjectModels(WorldMapFile& map);
std::vector<Placement> LayOutPlacements(const Terrain& terrain);

// The whole map, deterministic.
WorldMapFile BuildWorldMap();
// Gun and SAM positions on land at ground height, file coordinates (x, z, height).
std::vector<TurretFileEntry> BuildTurretPlaces();

}  // namespace zk::datagen::world
