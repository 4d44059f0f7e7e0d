// The demo world that the data tool writes: "Maps/World.NQW" checked against what the engine's
// loader and renderer rely on (bounds, winding, index ranges, the sea filed last, trees and
// buildings), its textures read back through the engine's reader, and "Misc/turrets.gtf".
// Preview pictures go to $ZK_TEST_BINARY_DIR/pictures/world_data: a top view of the whole map,
// one of the village, and every world texture.

#include "engine/core/Debugger.h"
#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/render/ZktReader.h"
#include "port/gfx/testing/PictureFile.h"
#include "tools/datagen/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zk {
namespace {

namespace fs = std::filesystem;
using namespace datagen::world;

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path PictureDir()
{
    const char* root = std::getenv("ZK_TEST_BINARY_DIR");
    return fs::path(root != nullptr ? root : ".") / "pictures" / "world_data";
}

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Lines of levels 0 to 2 (always delivered, errors, warnings) seen while it lives.
class Complaints {
public:
    Complaints()
    {
        Debugger::SetRecorder([this](int level, std::string_view line) {
            if (level <= 2) lines.emplace_back(line);
        });
    }
    ~Complaints() { Debugger::SetRecorder(nullptr); }
    Complaints(const Complaints&) = delete;
    Complaints& operator=(const Complaints&) = delete;
    std::vector<std::string> lines;
};

// The map is built once for the whole suite; the tree is the one the build generated.
class WorldMapData : public ::testing::Test {
protected:
    static void SetUpTestSuite() { map_ = new WorldMapFile(BuildWorldMap()); }
    static void TearDownTestSuite()
    {
        delete map_;
        map_ = nullptr;
    }
    static const WorldMapFile& Map() { return *map_; }
    static std::string Tree() { return ZKDATA_TREE; }

    static bool IsWater(const MapPatchRecord& p) { return (Map().groundMaterials[static_cast<size_t>(p.material)].flags & 2) != 0; }
    static Vector3 GroundPoint(int32_t index) { return Map().groundVertices[static_cast<size_t>(index)].position; }

    // Height of the collision surface under (x, z): the triangle whose top view holds the point.
    static bool CollisionHeight(float x, float z, float& height)
    {
        const WorldMapFile& m = Map();
        for (const MapCollisionTriangle& t : m.collisionTriangles) {
            const Vector3& a = m.collisionVertices[static_cast<size_t>(t.a)];
            const Vector3& b = m.collisionVertices[static_cast<size_t>(t.b)];
            const Vector3& c = m.collisionVertices[static_cast<size_t>(t.c)];
            if (std::max({a.x, b.x, c.x}) < x || std::min({a.x, b.x, c.x}) > x || std::max({a.z, b.z, c.z}) < z ||
                std::min({a.z, b.z, c.z}) > z)
                continue;
            const float det = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
            const float s = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / det;
            const float r = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / det;
            if (s < -1e-4f || r < -1e-4f || s + r > 1.0f + 1e-4f) continue;
            height = a.y + s * (b.y - a.y) + r * (c.y - a.y);
            return true;
        }
        return false;
    }

private:
    static WorldMapFile* map_;
};
WorldMapFile* WorldMapData::map_ = nullptr;

TEST_F(WorldMapData, TheTreeHoldsThisMapAndTheTurretFile)
{
    EXPECT_TRUE(FileBytes(Tree() + "/Maps/World.NQW") == EncodeWorldMap(Map()));
    EXPECT_TRUE(FileBytes(Tree() + "/Misc/turrets.gtf") == EncodeTurretFile(BuildTurretPlaces()));
}

TEST_F(WorldMapData, TheLandLiesInsideItsSquareWithHillsAndASeaFloor)
{
    const WorldMapFile& m = Map();
    ASSERT_FALSE(m.collisionVertices.empty());
    float top = -1e9f, bottom = 1e9f;
    for (const Vector3& p : m.collisionVertices) {
        EXPECT_LE(std::fabs(p.x), 40000.0f);
        EXPECT_LE(std::fabs(p.z), 40000.0f);
        top = std::max(top, AboveSea(p.y));
        bottom = std::min(bottom, AboveSea(p.y));
    }
    for (const MapGroundVertex& v : m.groundVertices) {
        EXPECT_LE(std::fabs(v.position.x), 40000.0f);
        EXPECT_LE(std::fabs(v.position.z), 40000.0f);
    }
    // The highest ground is the airfield's table mountain.
    EXPECT_NEAR(top, AboveSea(kRunwayY), 1.0f);
    EXPECT_LT(bottom, -100.0f);
    std::printf("ground: %zu vertices, %zu triangles, %zu patches; heights above the sea %.0f to %.0f\n", m.groundVertices.size(),
                m.groundIndices.size() / 3, m.patches.size(), bottom, top);
}

// The terrain culls with (p1 - p0) x (p2 - p0) as the face normal, so every ground triangle
// (terrain, ruins and sea alike) and every collision triangle must face up.
TEST_F(WorldMapData, EveryGroundAndCollisionTriangleFacesUp)
{
    const WorldMapFile& m = Map();
    ASSERT_EQ(m.groundIndices.size() % 3, 0u);
    for (size_t t = 0; t + 2 < m.groundIndices.size(); t += 3) {
        const Vector3 p0 = GroundPoint(m.groundIndices[t]), p1 = GroundPoint(m.groundIndices[t + 1]),
                      p2 = GroundPoint(m.groundIndices[t + 2]);
        ASSERT_GT(Cross(p1 - p0, p2 - p0).y, 0.0f) << "ground triangle " << t / 3;
    }
    for (size_t t = 0; t < m.collisionTriangles.size(); ++t) {
        const MapCollisionTriangle& c = m.collisionTriangles[t];
        const Vector3& p0 = m.collisionVertices[static_cast<size_t>(c.a)];
        const Vector3& p1 = m.collisionVertices[static_cast<size_t>(c.b)];
        const Vector3& p2 = m.collisionVertices[static_cast<size_t>(c.c)];
        ASSERT_GT(Cross(p1 - p0, p2 - p0).y, 0.0f) << "collision triangle " << t;
    }
}

TEST_F(WorldMapData, EveryIndexAndRangeLiesInsideItsList)
{
    const WorldMapFile& m = Map();
    const auto textures = static_cast<int32_t>(m.textures.size());
    for (const auto* list : {&m.groundMaterials, &m.objectMaterials}) {
        for (const MapMaterialRecord& mat : *list) {
            EXPECT_TRUE(mat.firstTexture >= 0 && mat.firstTexture < textures);
            EXPECT_TRUE(mat.secondTexture >= -1 && mat.secondTexture < textures);
        }
    }
    for (int32_t i : m.groundIndices) ASSERT_TRUE(i >= 0 && static_cast<size_t>(i) < m.groundVertices.size());
    // Every ground index belongs to exactly one patch.
    std::vector<int> owner(m.groundIndices.size(), 0);
    for (const MapPatchRecord& p : m.patches) {
        ASSERT_EQ(p.firstIndex % 3, 0);
        ASSERT_EQ(p.indexCount % 3, 0);
        ASSERT_GT(p.indexCount, 0);
        ASSERT_LE(static_cast<size_t>(p.firstIndex + p.indexCount), m.groundIndices.size());
        ASSERT_TRUE(p.material >= 0 && static_cast<size_t>(p.material) < m.groundMaterials.size());
        for (int32_t k = p.firstIndex; k < p.firstIndex + p.indexCount; ++k) {
            ++owner[static_cast<size_t>(k)];
            // The bounding sphere holds the patch.
            const Vector3 d = GroundPoint(m.groundIndices[static_cast<size_t>(k)]) - p.centre;
            EXPECT_LE(std::sqrt(d.Dot(d)), p.radius * 1.0001f + 0.01f);
        }
    }
    EXPECT_TRUE(std::all_of(owner.begin(), owner.end(), [](int n) { return n == 1; }));

    for (const MapCollisionTriangle& t : m.collisionTriangles) {
        for (int32_t i : {t.a, t.b, t.c}) ASSERT_TRUE(i >= 0 && static_cast<size_t>(i) < m.collisionVertices.size());
    }
    EXPECT_EQ(m.triangleValues.size(), m.collisionTriangles.size());

    // Object indices are 16-bit on the device.
    EXPECT_LT(m.objectVertices.size(), 65536u);
    EXPECT_EQ(m.objectIndices.size() % 3, 0u);
    for (const MapModelRecord& model : m.models) {
        ASSERT_FALSE(model.parts.empty());
        for (const MapModelPart& part : model.parts) {
            ASSERT_TRUE(part.material >= 0 && static_cast<size_t>(part.material) < m.objectMaterials.size());
            ASSERT_EQ(part.indexCount % 3, 0);
            ASSERT_GT(part.indexCount, 0);
            ASSERT_LE(static_cast<size_t>(part.startIndex + part.indexCount), m.objectIndices.size());
            ASSERT_LE(static_cast<size_t>(part.firstVertex + part.vertexCount), m.objectVertices.size());
            for (int32_t k = part.startIndex; k < part.startIndex + part.indexCount; ++k) {
                const int32_t v = m.objectIndices[static_cast<size_t>(k)];
                ASSERT_TRUE(v >= part.firstVertex && v < part.firstVertex + part.vertexCount);
            }
        }
        if (model.flags & 4) ASSERT_TRUE(model.box >= 0 && static_cast<size_t>(model.box) < m.boxes.size());
    }
    for (const MapPlacedObject& o : m.objects) {
        ASSERT_TRUE(o.model >= 0 && static_cast<size_t>(o.model) < m.models.size());
        for (int32_t p : o.patches) ASSERT_TRUE(p >= 0 && static_cast<size_t>(p) < m.patches.size());
    }
    std::printf("objects: %zu vertices, %zu triangles, %zu models, %zu placed\n", m.objectVertices.size(),
                m.objectIndices.size() / 3, m.models.size(), m.objects.size());
}

// Buildings are closed from outside: every face of an opaque part turns (p1 - p0) x (p2 - p0) the
// way its vertex normal points. Tree cards are drawn from both sides and lit from above.
TEST_F(WorldMapData, ObjectFacesPointOutwards)
{
    const WorldMapFile& m = Map();
    for (size_t mi = 0; mi < m.models.size(); ++mi) {
        for (const MapModelPart& part : m.models[mi].parts) {
            if (m.objectMaterials[static_cast<size_t>(part.material)].flags & 0x10) continue;
            for (int32_t k = part.startIndex; k < part.startIndex + part.indexCount; k += 3) {
                const MapObjectVertex& a = m.objectVertices[static_cast<size_t>(m.objectIndices[static_cast<size_t>(k)])];
                const MapObjectVertex& b = m.objectVertices[static_cast<size_t>(m.objectIndices[static_cast<size_t>(k + 1)])];
                const MapObjectVertex& c = m.objectVertices[static_cast<size_t>(m.objectIndices[static_cast<size_t>(k + 2)])];
                EXPECT_GT(Cross(b.position - a.position, c.position - a.position).Dot(a.normal), 0.0f)
                    << "model " << mi << " triangle " << (k - part.startIndex) / 3;
            }
        }
    }
}

// The sea is blended: its patches come after every other patch, lie flat at sea level and use a
// blended material whose texture has alpha. No other patch is blended.
TEST_F(WorldMapData, TheSeaIsFlatBlendedAndFiledLast)
{
    const WorldMapFile& m = Map();
    const auto firstWater = std::find_if(m.patches.begin(), m.patches.end(), IsWater);
    ASSERT_NE(firstWater, m.patches.end());
    EXPECT_TRUE(std::all_of(firstWater, m.patches.end(), IsWater));
    for (auto p = firstWater; p != m.patches.end(); ++p) {
        for (int32_t k = p->firstIndex; k < p->firstIndex + p->indexCount; ++k) {
            const MapGroundVertex& v = m.groundVertices[static_cast<size_t>(m.groundIndices[static_cast<size_t>(k)])];
            ASSERT_EQ(v.position.y, kSeaLevel);
            ASSERT_EQ(v.normal.y, 1.0f);
        }
        const MapMaterialRecord& mat = m.groundMaterials[static_cast<size_t>(p->material)];
        EXPECT_EQ(mat.flags & 8, 0) << "lit";
        const std::string name(m.textures[static_cast<size_t>(mat.firstTexture)].View());
        ImageRecord texture;
        texture.name = SharedString(std::string_view(Tree() + "/Textures/" + name));
        ASSERT_TRUE(ZktReader::ReadTexture(texture, 2048, 2048)) << name;
        EXPECT_EQ(texture.BytesPerPixel(), 4) << name;
    }
    // Some sea lies off the village's shore, and the village stands on dry land.
    float h = 0.0f;
    ASSERT_TRUE(CollisionHeight(kVillageX, kVillageZ - 1500.0f, h));
    EXPECT_LT(h, kSeaLevel);
    ASSERT_TRUE(CollisionHeight(kVillageX, kVillageZ, h));
    EXPECT_GT(AboveSea(h), 5.0f);
    float shore = kVillageZ;
    for (float g = h; shore > kVillageZ - 3000.0f && CollisionHeight(kVillageX, shore, g) && g > kSeaLevel;) shore -= 10.0f;
    std::printf("village square (%.0f, %.1f, %.0f); shore south of it at z = %.0f\n", kVillageX, AboveSea(h), kVillageZ, shore);
}

// Placed objects stand on the collision surface, turned about y only; buildings can be hit and
// leave scorched patches, trees are "TREE..." with an alpha-tested material.
TEST_F(WorldMapData, ObjectsStandOnTheGroundAndKnowWhatTheyAre)
{
    const WorldMapFile& m = Map();
    std::set<std::string> names;
    int trees = 0, buildings = 0;
    for (const MapPlacedObject& o : m.objects) {
        const std::string name(o.name.View());
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        float h = 0.0f;
        ASSERT_TRUE(CollisionHeight(o.position.x, o.position.z, h)) << name;
        EXPECT_NEAR(o.position.y, h, 0.01f) << name;
        EXPECT_GT(o.position.y, kSeaLevel) << name << " stands in the sea";
        EXPECT_EQ(o.orientation[0], 0.0f);
        EXPECT_EQ(o.orientation[2], 0.0f);
        EXPECT_NEAR(o.orientation[1] * o.orientation[1] + o.orientation[3] * o.orientation[3], 1.0f, 1e-5f);
        const MapModelRecord& model = m.models[static_cast<size_t>(o.model)];
        EXPECT_EQ(model.flags & 5, 4) << name << " can be hit";
        if (name.starts_with("TREE")) {
            ++trees;
            EXPECT_TRUE(o.patches.empty());
            for (const MapModelPart& part : model.parts)
                EXPECT_EQ(m.objectMaterials[static_cast<size_t>(part.material)].flags & 0x13, 0x10) << name;
        } else if (!name.starts_with("CRATE")) {
            ++buildings;
            ASSERT_EQ(o.patches.size(), 1u) << name;
            const MapPatchRecord& ruin = m.patches[static_cast<size_t>(o.patches[0])];
            EXPECT_FALSE(IsWater(ruin));
            EXPECT_NE(ruin.material, m.patches.front().material);
            // The ruin lies under the building.
            EXPECT_LT(std::hypot(ruin.centre.x - o.position.x, ruin.centre.z - o.position.z), 1.0f) << name;
            EXPECT_LT(ruin.radius, 40.0f) << name;
        }
    }
    EXPECT_GE(buildings, 30);
    EXPECT_GE(trees, 200);
    // Every ruin patch belongs to one building only.
    std::set<int32_t> ruins;
    for (const MapPlacedObject& o : m.objects)
        for (int32_t p : o.patches) EXPECT_TRUE(ruins.insert(p).second);
    std::printf("placed: %d buildings, %d trees, %zu objects\n", buildings, trees, m.objects.size());
}

// The frame's visible ground is copied into a ring of 65536 indices. The estimate of a view over
// the village, with every patch whose sphere reaches into the widest view (31250 units far, 100
// degrees across, wider than the game's 4:3 view at 75 degrees high), stays well inside it.
TEST_F(WorldMapData, AViewsGroundFitsTheIndexRing)
{
    const WorldMapFile& m = Map();
    const float far = 31250.0f;
    const float half = 50.0f * 3.14159265f / 180.0f;
    for (int k = 0; k < 8; ++k) {
        const float heading = static_cast<float>(k) * 3.14159265f / 4.0f;
        const Vector3 dir(std::sin(heading), 0.0f, std::cos(heading));
        const Vector3 right(dir.z, 0.0f, -dir.x);
        const Vector3 leftIn = right * std::cos(half) + dir * std::sin(half);
        const Vector3 rightIn = right * -std::cos(half) + dir * std::sin(half);
        const Vector3 eye(kVillageX, kSeaLevel + 300.0f, kVillageZ - 900.0f);
        int64_t indices = 0;
        for (const MapPatchRecord& p : m.patches) {
            Vector3 d = p.centre - eye;
            d.y = 0.0f;
            if (std::sqrt(d.Dot(d)) > far + p.radius) continue;
            if (d.Dot(leftIn) < -p.radius || d.Dot(rightIn) < -p.radius) continue;
            indices += p.indexCount;
        }
        EXPECT_LT(indices, 49152) << "heading " << k * 45;
        std::printf("heading %d: %lld indices\n", k * 45, static_cast<long long>(indices));
    }
}

TEST_F(WorldMapData, TexturesAreUniqueAndLoadThroughTheEngineReader)
{
    const WorldMapFile& m = Map();
    std::set<std::string> seen;
    for (const SharedString& name : m.textures) {
        const std::string n(name.View());
        EXPECT_TRUE(seen.insert(n).second) << n;
        EXPECT_TRUE(n.starts_with("Ground") || n.starts_with("Village")) << n;
        Complaints complaints;
        ImageRecord texture;
        texture.name = SharedString(std::string_view(Tree() + "/Textures/" + n));
        ASSERT_TRUE(ZktReader::ReadTexture(texture, 2048, 2048)) << n;
        EXPECT_GT(texture.levels.size(), 1u) << n << " has mip levels";
        EXPECT_TRUE(complaints.lines.empty()) << n << ": " << complaints.lines.front();
    }
}

TEST_F(WorldMapData, TurretsStandOnLandAtGroundHeight)
{
    const std::vector<TurretFileEntry> turrets = BuildTurretPlaces();
    EXPECT_GE(turrets.size(), 6u);
    EXPECT_LE(turrets.size(), 10u);
    for (const TurretFileEntry& t : turrets) {
        float h = 0.0f;
        // File order: x, world z, height.
        ASSERT_TRUE(CollisionHeight(t.x, t.y, h)) << t.name.View();
        EXPECT_NEAR(t.z, h, 0.01f);
        EXPECT_GT(AboveSea(t.z), 2.0f) << t.name.View() << " on land";
        const float dx = t.x - 13126.1f, dy = t.z + 6410.1f, dz = t.y + 24114.4f;
        EXPECT_GE(std::sqrt(dx * dx + dy * dy + dz * dz), 5000.0f);
    }
}

// The game's landing path: the arrow where the approach begins, the touchdown point and the
// point where the landed aircraft stops.
const Vector3 kLandingPath[3] = {{16045.0f, -5847.4f, -23861.5f}, {13126.1f, -6410.1f, -24114.4f}, {10610.0f, -6410.8f, -24260.8f}};

// The landing autopilot flies straight from the arrow to the stop point and back: all of that
// way lies in open air, over the sea and then over the runway, which runs through both runway
// points just below them, paved and flat; the landing view's camera (300 to the side of the
// stop point, 30 over it) stands in the air. The land missions start with open air between them
// and the arrow, which hangs well inside the far distance of the view.
TEST_F(WorldMapData, TheLandingPathFliesInOpenAirOntoTheRunway)
{
    const WorldMapFile& m = Map();
    const Vector3 arrow = kLandingPath[0], stop = kLandingPath[2];
    float lowest = 1e9f;
    for (int k = 0; k <= 400; ++k) {
        const Vector3 p = arrow + (stop - arrow) * (static_cast<float>(k) / 400.0f);
        float h = 0.0f;
        ASSERT_TRUE(CollisionHeight(p.x, p.z, h));
        const float clear = p.y - std::max(h, kSeaLevel);
        lowest = std::min(lowest, clear);
        // Down the last tenth onto the runway, some 60 over it where it begins.
        EXPECT_GT(clear, k < 360 ? 50.0f : 2.0f) << "the approach meets the ground " << k * 100 / 400 << "% of the way";
    }
    // The stop point: the runway a few units under the aircraft's centre.
    float h = 0.0f;
    ASSERT_TRUE(CollisionHeight(stop.x, stop.z, h));
    EXPECT_GT(stop.y - h, 2.0f);
    EXPECT_LT(stop.y - h, 10.0f);
    for (const Vector3& p : {kLandingPath[1], kLandingPath[2]}) {
        ASSERT_TRUE(CollisionHeight(p.x, p.z, h));
        EXPECT_NEAR(h, kRunwayY, 0.01f) << "the runway is flat";
        const RunwayCoordinates r = ToRunway(p.x, p.z);
        EXPECT_NEAR(r.across, 0.0f, 0.1f);
        EXPECT_GT(r.along, kRunwayStart + 200.0f);
        EXPECT_LT(r.along, kRunwayEnd - 200.0f);
    }
    // The runway's paving covers the stretch, just over the ground.
    const auto runway = std::find_if(m.patches.begin(), m.patches.end(),
                                     [](const MapPatchRecord& p) { return p.name.View() == "AIRFIELD_RUNWAY"; });
    ASSERT_NE(runway, m.patches.end());
    float paved = 0.0f;
    for (int32_t k = runway->firstIndex; k < runway->firstIndex + runway->indexCount; k += 3) {
        const Vector3 a = GroundPoint(m.groundIndices[static_cast<size_t>(k)]);
        EXPECT_NEAR(a.y, kRunwayY, 0.5f);
        paved = std::max(paved, ToRunway(a.x, a.z).along);
    }
    EXPECT_GE(paved, ToRunway(kLandingPath[1].x, kLandingPath[1].z).along);
    const Vector3 towards = kLandingPath[1] - stop;
    const Vector3 d = towards * (1.0f / std::sqrt(towards.Dot(towards)));
    const Vector3 camera = stop + Vector3(d.z, 0.0f, -d.x) * 300.0f + Vector3(0.0f, 30.0f, 0.0f);
    ASSERT_TRUE(CollisionHeight(camera.x, camera.z, h));
    EXPECT_GT(camera.y - h, 20.0f);
    // From the land missions' start (19000, 6000 over the sea, -6000) to the arrow.
    const Vector3 start(19000.0f, kSeaLevel + 6000.0f, -6000.0f);
    for (int k = 0; k <= 200; ++k) {
        const Vector3 p = start + (arrow - start) * (static_cast<float>(k) / 200.0f);
        ASSERT_TRUE(CollisionHeight(p.x, p.z, h));
        EXPECT_GT(p.y - std::max(h, kSeaLevel), 1000.0f) << k;
    }
    std::printf("the approach clears the ground by %.1f at least; the arrow %.0f from the start\n", lowest,
                std::sqrt((arrow - start).Dot(arrow - start)));
}

// --- Preview pictures -------------------------------------------------------------------------

struct Texel {
    float r = 0, g = 0, b = 0, a = 1;
};

// A texture read back from the tree, sampled at a mip level by wrapping coordinates.
struct LoadedTexture {
    ImageRecord record;
    Texel Sample(float u, float v, size_t level) const
    {
        const TextureLevel& l = record.levels[std::min(level, record.levels.size() - 1)];
        const int bpp = record.BytesPerPixel();
        const float fu = u - std::floor(u), fv = v - std::floor(v);
        const int x = std::min(static_cast<int>(fu * static_cast<float>(l.width)), l.width - 1);
        const int y = std::min(static_cast<int>(fv * static_cast<float>(l.height)), l.height - 1);
        const uint8_t* p = &l.pixels[(static_cast<size_t>(y) * static_cast<size_t>(l.width) + static_cast<size_t>(x)) * static_cast<size_t>(bpp)];
        return {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, bpp == 4 ? p[3] / 255.0f : 1.0f};
    }
};

// Views drawn by a small rasteriser: textured, lit by a sun from the south-west, the nearest
// surface winning. A parallel view looks north from the south, `pitch` below the horizon (pi / 2
// looks straight down, north up), with `centre` in the middle of the picture. A perspective
// view stands at an eye, looks along a heading (0 = north) and pitch, clips at a near plane and
// fades into a sky colour with distance as the game's fog would.
class TopView {
public:
    TopView(int size, const Vector3& centre, float span, float pitch) : TopView(size, size)
    {
        forward_ = Vector3(0.0f, -std::sin(pitch), std::cos(pitch));
        up_ = Vector3(0.0f, std::cos(pitch), std::sin(pitch));
        origin_ = centre;
        span_ = span;
    }
    static TopView Perspective(int width, int height, const Vector3& eye, float heading, float pitch, float fov)
    {
        TopView v(width, height);
        v.perspective_ = true;
        v.origin_ = eye;
        v.forward_ = Vector3(std::sin(heading) * std::cos(pitch), -std::sin(pitch), std::cos(heading) * std::cos(pitch));
        v.right_ = Vector3(std::cos(heading), 0.0f, -std::sin(heading));
        v.up_ = Cross(v.forward_, v.right_);
        v.span_ = 2.0f * std::tan(0.5f * fov);
        std::fill(v.colour_.begin(), v.colour_.end(), kSky);
        return v;
    }

    // Draws a triangle with a texture; alpha below 0.5 is cut out unless `blend` mixes it.
    void Triangle(const Vector3 p[3], const float uv[6], const Vector3& normal, const LoadedTexture& tex, size_t level,
                  bool blend)
    {
        Corner c[3];
        for (int k = 0; k < 3; ++k) {
            const Vector3 d = p[k] - origin_;
            c[k] = {d.Dot(right_), d.Dot(up_), d.Dot(forward_), uv[2 * k], uv[2 * k + 1]};
        }
        if (!perspective_) {
            Raster(c, normal, tex, level, blend);
            return;
        }
        // Clip against the near plane: keep the part in front of it, as one or two triangles.
        std::vector<Corner> kept;
        for (int k = 0; k < 3; ++k) {
            const Corner& a = c[k];
            const Corner& b = c[(k + 1) % 3];
            if (a.z >= kNear) kept.push_back(a);
            if ((a.z >= kNear) != (b.z >= kNear)) {
                const float t = (kNear - a.z) / (b.z - a.z);
                kept.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), kNear, a.u + t * (b.u - a.u), a.v + t * (b.v - a.v)});
            }
        }
        for (size_t k = 1; k + 1 < kept.size(); ++k) {
            const Corner tri[3] = {kept[0], kept[k], kept[k + 1]};
            Raster(tri, normal, tex, level, blend);
        }
    }

    bool Write(const std::string& name) const
    {
        return port::gfx::testing::WritePicture(PictureDir(), name, colour_.data(), width_, height_);
    }

private:
    static constexpr uint32_t kSky = 0xff9ab8d6u;
    static constexpr float kNear = 20.0f;

    struct Corner {
        float x, y, z, u, v;  // camera axes: right, up, forward
    };

    TopView(int width, int height)
        : width_(width), height_(height), colour_(static_cast<size_t>(width * height), 0xff000000u),
          depth_(static_cast<size_t>(width * height), 1e30f)
    {
    }

    void Raster(const Corner c[3], const Vector3& normal, const LoadedTexture& tex, size_t level, bool blend)
    {
        float sx[3], sy[3], w[3];
        const float scale = static_cast<float>(width_) / span_;
        for (int k = 0; k < 3; ++k) {
            w[k] = perspective_ ? 1.0f / c[k].z : 1.0f;
            sx[k] = 0.5f * static_cast<float>(width_) + c[k].x * w[k] * scale;
            sy[k] = 0.5f * static_cast<float>(height_) - c[k].y * w[k] * scale;
        }
        const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        if (std::fabs(area) < 1e-6f) return;
        const int xa = std::max(0, static_cast<int>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
        const int xb = std::min(width_ - 1, static_cast<int>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
        const int ya = std::max(0, static_cast<int>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
        const int yb = std::min(height_ - 1, static_cast<int>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
        const Vector3 sun = Vector3(-0.5f, 0.75f, -0.45f) * (1.0f / std::sqrt(0.25f + 0.5625f + 0.2025f));
        const float lambert = std::clamp(0.45f + 0.75f * normal.Dot(sun), 0.2f, 1.25f);
        for (int y = ya; y <= yb; ++y) {
            for (int x = xa; x <= xb; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                const float b1 = ((px - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (py - sy[0])) / area;
                const float b2 = ((sx[1] - sx[0]) * (py - sy[0]) - (px - sx[0]) * (sy[1] - sy[0])) / area;
                const float b0 = 1.0f - b1 - b2;
                if (b0 < 0 || b1 < 0 || b2 < 0) continue;
                // Perspective-correct: interpolate over 1 / z, then divide back.
                const float iw = b0 * w[0] + b1 * w[1] + b2 * w[2];
                const float k0 = b0 * w[0] / iw, k1 = b1 * w[1] / iw, k2 = b2 * w[2] / iw;
                const float z = k0 * c[0].z + k1 * c[1].z + k2 * c[2].z;
                const size_t i = static_cast<size_t>(y * width_ + x);
                if (z > depth_[i]) continue;
                const Texel t = tex.Sample(k0 * c[0].u + k1 * c[1].u + k2 * c[2].u, k0 * c[0].v + k1 * c[1].v + k2 * c[2].v,
                                           level);
                if (!blend && t.a < 0.5f) continue;
                const float a = blend ? t.a : 1.0f;
                const float fog = perspective_ ? std::clamp((z - 3000.0f) / 26000.0f, 0.0f, 1.0f) : 0.0f;
                auto channel = [&](float v, int shift) {
                    const float old = static_cast<float>((colour_[i] >> shift) & 0xff) / 255.0f;
                    const float sky = static_cast<float>((kSky >> shift) & 0xff) / 255.0f;
                    const float lit = std::clamp(v * lambert, 0.0f, 1.0f) * (1.0f - fog) + sky * fog;
                    return static_cast<uint32_t>(std::lround((old * (1.0f - a) + lit * a) * 255.0f)) << shift;
                };
                colour_[i] = 0xff000000u | channel(t.r, 16) | channel(t.g, 8) | channel(t.b, 0);
                if (!blend) depth_[i] = z;
            }
        }
    }

    int width_, height_;
    bool perspective_ = false;
    float span_ = 1.0f;  // parallel: world units across; perspective: 2 tan(fov / 2)
    Vector3 origin_, forward_, right_{1.0f, 0.0f, 0.0f}, up_;
    std::vector<uint32_t> colour_;
    std::vector<float> depth_;
};

std::vector<LoadedTexture> LoadTextures(const WorldMapFile& m, const std::string& tree)
{
    std::vector<LoadedTexture> out(m.textures.size());
    for (size_t k = 0; k < m.textures.size(); ++k) {
        out[k].record.name = SharedString(std::string_view(tree + "/Textures/" + std::string(m.textures[k].View())));
        EXPECT_TRUE(ZktReader::ReadTexture(out[k].record, 2048, 2048));
    }
    return out;
}

void DrawMap(TopView& view, const WorldMapFile& m, const std::vector<LoadedTexture>& textures, size_t groundLevel,
             size_t objectLevel, bool ruins)
{
    std::set<int32_t> ruinPatches;
    for (const MapPlacedObject& o : m.objects)
        for (int32_t p : o.patches) ruinPatches.insert(p);
    for (size_t pi = 0; pi < m.patches.size(); ++pi) {
        const MapPatchRecord& p = m.patches[pi];
        if (!ruins && ruinPatches.contains(static_cast<int32_t>(pi))) continue;
        const MapMaterialRecord& mat = m.groundMaterials[static_cast<size_t>(p.material)];
        for (int32_t k = p.firstIndex; k < p.firstIndex + p.indexCount; k += 3) {
            Vector3 pts[3];
            float uv[6];
            Vector3 n(0, 0, 0);
            for (int c = 0; c < 3; ++c) {
                const MapGroundVertex& v = m.groundVertices[static_cast<size_t>(m.groundIndices[static_cast<size_t>(k + c)])];
                pts[c] = v.position;
                uv[2 * c] = v.u;
                uv[2 * c + 1] = v.v;
                n = n + v.normal * (1.0f / 3.0f);
            }
            view.Triangle(pts, uv, n, textures[static_cast<size_t>(mat.firstTexture)], groundLevel, (mat.flags & 2) != 0);
        }
    }
    if (ruins) return;
    for (const MapPlacedObject& o : m.objects) {
        Matrix turn;
        Quaternion(o.orientation[0], o.orientation[1], o.orientation[2], o.orientation[3]).ToMatrix(turn);
        const MapModelRecord& model = m.models[static_cast<size_t>(o.model)];
        for (const MapModelPart& part : model.parts) {
            const MapMaterialRecord& mat = m.objectMaterials[static_cast<size_t>(part.material)];
            for (int32_t k = part.startIndex; k < part.startIndex + part.indexCount; k += 3) {
                Vector3 pts[3];
                float uv[6];
                Vector3 n;
                for (int c = 0; c < 3; ++c) {
                    const MapObjectVertex& v = m.objectVertices[static_cast<size_t>(m.objectIndices[static_cast<size_t>(k + c)])];
                    Vector3 local;
                    turn.TransformCoord(local, v.position);
                    pts[c] = local + o.position;
                    uv[2 * c] = v.u;
                    uv[2 * c + 1] = v.v;
                    turn.TransformNormal(n, v.normal);
                }
                view.Triangle(pts, uv, n, textures[static_cast<size_t>(mat.firstTexture)], objectLevel, false);
            }
        }
    }
}

// Pictures for a reviewer; they check nothing beyond being written.
TEST_F(WorldMapData, WritesPreviewPictures)
{
    const WorldMapFile& m = Map();
    const std::vector<LoadedTexture> textures = LoadTextures(m, Tree());
    {
        TopView whole(1024, Vector3(0.0f, kSeaLevel, 0.0f), 80000.0f, 0.5f * 3.14159265f);
        DrawMap(whole, m, textures, 6, 6, false);
        EXPECT_TRUE(whole.Write("world_top"));
    }
    {
        TopView village(1024, Vector3(kVillageX, kSeaLevel + 15.0f, kVillageZ - 60.0f), 420.0f, 0.9f);
        DrawMap(village, m, textures, 1, 0, false);
        EXPECT_TRUE(village.Write("world_village"));
        TopView coast(1024, Vector3(kVillageX, kSeaLevel + 15.0f, kVillageZ - 400.0f), 1400.0f, 0.5f * 3.14159265f);
        DrawMap(coast, m, textures, 2, 0, false);
        EXPECT_TRUE(coast.Write("world_village_top"));
    }
    {
        // From 300 units over the shore south of the village, looking north over it to the hills.
        TopView coast = TopView::Perspective(800, 600, Vector3(kVillageX + 150.0f, kSeaLevel + 300.0f, kVillageZ - 1300.0f), -0.15f,
                                             0.2f, 1.3f);
        DrawMap(coast, m, textures, 0, 0, false);
        EXPECT_TRUE(coast.Write("world_coast_view"));
        TopView street = TopView::Perspective(800, 600, Vector3(kVillageX + 60.0f, kSeaLevel + 60.0f, kVillageZ - 330.0f), -0.3f,
                                              0.25f, 1.3f);
        DrawMap(street, m, textures, 0, 0, false);
        EXPECT_TRUE(street.Write("world_village_view"));
    }
    {
        // The airfield from above, and from the approach: 2500 east of the runway's threshold and
        // 300 over it, looking west down the runway.
        const Site middle = FromRunway(1100.0f, 150.0f);
        TopView field(1024, Vector3(middle.x, kRunwayY, middle.z), 2600.0f, 0.5f * 3.14159265f);
        DrawMap(field, m, textures, 2, 0, false);
        EXPECT_TRUE(field.Write("world_airfield_top"));
        const Site out = FromRunway(kRunwayEnd + 2500.0f, 0.0f);
        TopView approach = TopView::Perspective(800, 600, Vector3(out.x, kRunwayY + 300.0f, out.z), -0.5f * 3.14159265f,
                                                0.12f, 1.3f);
        DrawMap(approach, m, textures, 0, 0, false);
        EXPECT_TRUE(approach.Write("world_airfield_approach"));
    }
    {
        // The same with every building's ruin patch shown instead of the buildings.
        TopView ruins(1024, Vector3(kVillageX, kSeaLevel + 15.0f, kVillageZ - 60.0f), 420.0f, 0.5f * 3.14159265f);
        DrawMap(ruins, m, textures, 2, 0, true);
        EXPECT_TRUE(ruins.Write("world_village_ruins"));
    }
    // Every texture on its own, and all of them on one sheet four across at 256 x 256.
    const int sheetRows = static_cast<int>((textures.size() + 3) / 4);
    std::vector<uint32_t> sheet(1024u * 256u * static_cast<size_t>(sheetRows), 0xff202020u);
    for (size_t k = 0; k < textures.size(); ++k) {
        const TextureLevel& l = textures[k].record.levels.front();
        std::vector<uint32_t> pixels;
        for (int y = 0; y < l.height; ++y) {
            for (int x = 0; x < l.width; ++x) {
                const Texel t = textures[k].Sample((static_cast<float>(x) + 0.5f) / static_cast<float>(l.width),
                                                   (static_cast<float>(y) + 0.5f) / static_cast<float>(l.height), 0);
                // Alpha shows over a checkerboard.
                const float back = ((x / 16 + y / 16) % 2) ? 0.85f : 0.55f;
                auto ch = [&](float v) { return static_cast<uint32_t>(std::lround((v * t.a + back * (1.0f - t.a)) * 255.0f)); };
                pixels.push_back(0xff000000u | ch(t.r) << 16 | ch(t.g) << 8 | ch(t.b));
            }
        }
        std::string name(m.textures[k].View());
        name = "texture_" + name.substr(0, name.find('.'));
        EXPECT_TRUE(port::gfx::testing::WritePicture(PictureDir(), name, pixels.data(), l.width, l.height));
        for (int y = 0; y < std::min(l.height, 256); ++y) {
            for (int x = 0; x < std::min(l.width, 256); ++x) {
                sheet[(k / 4 * 256 + static_cast<size_t>(y)) * 1024 + k % 4 * 256 + static_cast<size_t>(x)] =
                    pixels[static_cast<size_t>(y * l.width + x)];
            }
        }
    }
    EXPECT_TRUE(port::gfx::testing::WritePicture(PictureDir(), "world_textures", sheet.data(), 1024, 256 * sheetRows));
}

}  // namespace
}  // namespace zk
