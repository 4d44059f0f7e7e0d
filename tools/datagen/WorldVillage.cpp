#include "tools/datagen/Noise.h"
#include "tools/datagen/VectorMath.h"
#include "tools/datagen/World.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace zk::datagen::world {

namespace {

constexpr float kPi = 3.14159265f;

// Object materials, in the order of the map's object material list.
enum ObjectMaterial : int32_t { OmWall, OmRoof, OmWood, OmStone, OmMetal, OmCrate, OmBroadleaf, OmPine, OmCount };

// One storey of a wall texture is this high; roofs and planks repeat every few units.
constexpr float kStorey = 4.0f;
constexpr float kRoofTile = 4.0f;

constexpr uint32_t kLayoutSeed = 321;
constexpr uint32_t kTreeSeed = 322;



// Adds one model's parts to the map's object vertices and indices. Faces are wound so that
// (p1 - p0) x (p2 - p0) points out of the model, like the ground's.
class ModelBuilder {
public:
    explicit ModelBuilder(WorldMapFile& map) : map_(map) {}

    void Part(int32_t material)
    {
        EndPart();
        MapModelPart part;
        part.material = material;
        part.startIndex = static_cast<int32_t>(map_.objectIndices.size());
        part.firstVertex = static_cast<int32_t>(map_.objectVertices.size());
        model_.parts.push_back(part);
    }

    // A quad with corners a, b, c, d in order around it and their texture coordinates.
    void Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, const Vector3& outward,
              const std::array<float, 8>& uv)
    {
        const auto first = static_cast<int32_t>(map_.objectVertices.size());
        const Vector3 n = Normalised(outward);
        const Vector3 p[4] = {a, b, c, d};
        for (int k = 0; k < 4; ++k) Vertex(p[k], n, uv[static_cast<size_t>(2 * k)], uv[static_cast<size_t>(2 * k + 1)]);
        const bool flip = Cross(b - a, c - a).Dot(outward) < 0.0f;
        const int32_t order[6] = {0, 1, 2, 0, 2, 3};
        const int32_t flipped[6] = {0, 2, 1, 0, 3, 2};
        for (int32_t k : flip ? flipped : order) map_.objectIndices.push_back(first + k);
    }

    void Triangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& outward,
                  const std::array<float, 6>& uv)
    {
        const auto first = static_cast<int32_t>(map_.objectVertices.size());
        const Vector3 n = Normalised(outward);
        Vertex(a, n, uv[0], uv[1]);
        Vertex(b, n, uv[2], uv[3]);
        Vertex(c, n, uv[4], uv[5]);
        const bool flip = Cross(b - a, c - a).Dot(outward) < 0.0f;
        for (int32_t k : flip ? std::array<int32_t, 3>{0, 2, 1} : std::array<int32_t, 3>{0, 1, 2})
            map_.objectIndices.push_back(first + k);
    }

    // A wall from (x0, z0) to (x1, z1) between heights y0 and y1 facing `outward`, textured in
    // storeys whose bottom lies at the ground (y = 0) and bays `bay` units wide.
    void Wall(float x0, float z0, float x1, float z1, float y0, float y1, const Vector3& outward, float bay)
    {
        const float length = std::hypot(x1 - x0, z1 - z0);
        const float u = length / bay;
        Quad(Vector3(x0, y0, z0), Vector3(x1, y0, z1), Vector3(x1, y1, z1), Vector3(x0, y1, z0), outward,
             {0.0f, 1.0f - y0 / kStorey, u, 1.0f - y0 / kStorey, u, 1.0f - y1 / kStorey, 0.0f, 1.0f - y1 / kStorey});
    }

    // Four walls of a w x d footprint centred on the origin, from y0 to y1.
    void Walls(float w, float d, float y0, float y1, float bay)
    {
        const float hx = 0.5f * w, hz = 0.5f * d;
        Wall(-hx, -hz, hx, -hz, y0, y1, Vector3(0, 0, -1), bay);
        Wall(hx, -hz, hx, hz, y0, y1, Vector3(1, 0, 0), bay);
        Wall(hx, hz, -hx, hz, y0, y1, Vector3(0, 0, 1), bay);
        Wall(-hx, hz, -hx, -hz, y0, y1, Vector3(-1, 0, 0), bay);
    }

    // The gable triangles on the two ends (x = +-w/2) of a roof whose ridge runs along x.
    void Gables(float w, float d, float eave, float ridge)
    {
        const float hx = 0.5f * w, hz = 0.5f * d;
        for (float side : {-1.0f, 1.0f}) {
            const float x = side * hx;
            Triangle(Vector3(x, eave, -hz), Vector3(x, eave, hz), Vector3(x, ridge, 0.0f), Vector3(side, 0, 0),
                     {0.0f, 1.0f - eave / kStorey, d / kStorey, 1.0f - eave / kStorey, 0.5f * d / kStorey,
                      1.0f - ridge / kStorey});
        }
    }

    // A pitched roof over a w x d footprint, ridge along x at height ridge, eaves at eave,
    // overhanging by o.
    void PitchedRoof(float w, float d, float eave, float ridge, float o)
    {
        const float hx = 0.5f * w + o, hz = 0.5f * d;
        const float drop = (ridge - eave) / hz * o;
        const float slope = std::hypot(hz + o, ridge - eave + drop);
        const float u = 2.0f * hx / kRoofTile;
        const float v = slope / kRoofTile;
        for (float side : {-1.0f, 1.0f}) {
            const Vector3 lowA(-hx, eave - drop, side * (hz + o)), lowB(hx, eave - drop, side * (hz + o));
            const Vector3 topA(-hx, ridge, 0.0f), topB(hx, ridge, 0.0f);
            const Vector3 outward(0.0f, hz + o, side * (ridge - eave + drop));
            Quad(topA, topB, lowB, lowA, outward, {0.0f, 0.0f, u, 0.0f, u, v, 0.0f, v});
        }
    }

    // A pyramid roof over a square of side s from height eave to apex.
    void Pyramid(float s, float eave, float apex, float o)
    {
        const float h = 0.5f * s + o;
        const Vector3 top(0.0f, apex, 0.0f);
        const Vector3 corners[4] = {{-h, eave, -h}, {h, eave, -h}, {h, eave, h}, {-h, eave, h}};
        const float slope = std::hypot(h, apex - eave) / kRoofTile;
        for (int k = 0; k < 4; ++k) {
            const Vector3& a = corners[k];
            const Vector3& b = corners[(k + 1) % 4];
            const Vector3 mid = (a + b) * 0.5f;
            const Vector3 outward = Vector3(mid.x, 0.0f, mid.z) * (1.0f / h) + Vector3(0.0f, 0.6f, 0.0f);
            Triangle(a, b, top, outward, {0.0f, slope, 2.0f * h / kRoofTile, slope, h / kRoofTile, 0.0f});
        }
    }

    // An axis-aligned box from lo to hi, every face textured once over `tile` units.
    void Box(const Vector3& lo, const Vector3& hi, float tile, bool bottom)
    {
        const float w = (hi.x - lo.x) / tile, h = (hi.y - lo.y) / tile, d = (hi.z - lo.z) / tile;
        auto face = [&](const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& e, const Vector3& n, float su,
                        float sv) { Quad(a, b, c, e, n, {0.0f, sv, su, sv, su, 0.0f, 0.0f, 0.0f}); };
        face({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, {0, 0, -1}, w, h);
        face({hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {1, 0, 0}, d, h);
        face({hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {0, 0, 1}, w, h);
        face({lo.x, lo.y, hi.z}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {-1, 0, 0}, d, h);
        face({lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, 1, 0}, w, d);
        if (bottom) face({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}, {0, -1, 0}, w, d);
    }

    // A flat, double-sided card standing on the ground through the model's axis, turned by
    // `angle` about y: the crossed cards of a tree. Normals point up so that the foliage is lit
    // like the ground around it.
    void Card(float width, float height, float angle)
    {
        const float c = std::cos(angle) * 0.5f * width, s = std::sin(angle) * 0.5f * width;
        const Vector3 a(-c, 0.0f, -s), b(c, 0.0f, s), top_b(c, height, s), top_a(-c, height, -s);
        const Vector3 facing(-s, 0.0f, c);
        for (float side : {1.0f, -1.0f}) {
            const auto first = static_cast<int32_t>(map_.objectVertices.size());
            Vertex(a, Vector3(0, 1, 0), 0.0f, 1.0f);
            Vertex(b, Vector3(0, 1, 0), 1.0f, 1.0f);
            Vertex(top_b, Vector3(0, 1, 0), 1.0f, 0.0f);
            Vertex(top_a, Vector3(0, 1, 0), 0.0f, 0.0f);
            const bool flip = Cross(b - a, top_b - a).Dot(facing * side) < 0.0f;
            const int32_t order[6] = {0, 1, 2, 0, 2, 3};
            const int32_t flipped[6] = {0, 2, 1, 0, 3, 2};
            for (int32_t k : flip ? flipped : order) map_.objectIndices.push_back(first + k);
        }
    }

    // Closes the model: its bounding sphere from its vertices, and with a half-size box (centre
    // and half extents) a collision box.
    void Finish(const MapBoxRecord* box)
    {
        EndPart();
        Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        for (const MapModelPart& part : model_.parts) {
            for (int32_t k = part.firstVertex; k < part.firstVertex + part.vertexCount; ++k) {
                const Vector3& p = map_.objectVertices[static_cast<size_t>(k)].position;
                lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
        }
        model_.centre = (lo + hi) * 0.5f;
        const Vector3 half = (hi - lo) * 0.5f;
        model_.radius = std::sqrt(half.Dot(half));
        if (box != nullptr) {
            model_.flags = 4;
            model_.box = static_cast<int32_t>(map_.boxes.size());
            model_.boxValue = 100.0f;
            map_.boxes.push_back(*box);
        }
        map_.models.push_back(model_);
        model_ = MapModelRecord{};
    }

private:
    void Vertex(const Vector3& p, const Vector3& n, float u, float v)
    {
        MapObjectVertex vertex;
        vertex.position = p;
        vertex.normal = n;
        vertex.u = u;
        vertex.v = v;
        map_.objectVertices.push_back(vertex);
    }

    void EndPart()
    {
        if (model_.parts.empty()) return;
        MapModelPart& part = model_.parts.back();
        part.indexCount = static_cast<int32_t>(map_.objectIndices.size()) - part.startIndex;
        part.vertexCount = static_cast<int32_t>(map_.objectVertices.size()) - part.firstVertex;
    }

    WorldMapFile& map_;
    MapModelRecord model_;
};

// Walls reach below the ground so that a house on a slight slope shows no gap under it.
constexpr float kFooting = -1.5f;

// A house: plastered walls with windows, a tiled pitched roof with its ridge along x, a door on
// the -z side.
void House(ModelBuilder& b, float w, float d, float eave, float ridge)
{
    b.Part(OmWall);
    b.Walls(w, d, kFooting, eave, kStorey);
    b.Gables(w, d, eave, ridge);
    b.Part(OmRoof);
    b.PitchedRoof(w, d, eave, ridge, 0.6f);
    b.Part(OmWood);
    const float z = -0.5f * d - 0.04f;
    b.Quad(Vector3(-0.7f, 0.0f, z), Vector3(0.7f, 0.0f, z), Vector3(0.7f, 2.3f, z), Vector3(-0.7f, 2.3f, z),
           Vector3(0, 0, -1), {0.0f, 1.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f});
    const MapBoxRecord box{Vector3(0.0f, 0.5f * ridge, 0.0f), Vector3(0.5f * w, 0.5f * ridge, 0.5f * d)};
    b.Finish(&box);
}

// A hall (barn or hangar): walls of one material, a low roof of another, a wide gate on -z.
void Hall(ModelBuilder& b, float w, float d, float eave, float ridge, int32_t walls, int32_t roof, float gate, int32_t door)
{
    b.Part(walls);
    b.Walls(w, d, kFooting, eave, 6.0f);
    b.Gables(w, d, eave, ridge);
    b.Part(roof);
    b.PitchedRoof(w, d, eave, ridge, 0.5f);
    b.Part(door);
    // The gate: two braced leaves drawn as a panel just in front of the wall.
    const float z = -0.5f * d - 0.05f;
    const float gh = std::min(eave - 0.6f, 5.5f);
    b.Quad(Vector3(-0.5f * gate, 0.0f, z), Vector3(0.5f * gate, 0.0f, z), Vector3(0.5f * gate, gh, z),
           Vector3(-0.5f * gate, gh, z), Vector3(0, 0, -1), {0.0f, 1.0f, 2.0f, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f});
    const MapBoxRecord box{Vector3(0.0f, 0.5f * ridge, 0.0f), Vector3(0.5f * w, 0.5f * ridge, 0.5f * d)};
    b.Finish(&box);
}

void BuildModels(WorldMapFile& map)
{
    ModelBuilder b(map);
    // ModelCottage, ModelHouse.
    House(b, 8.0f, 6.0f, 4.0f, 7.0f);
    House(b, 10.0f, 8.0f, 8.0f, 12.0f);
    // ModelBarn: red planks under tiles; ModelHangar: corrugated metal all over.
    Hall(b, 18.0f, 10.0f, 6.0f, 10.5f, OmWood, OmRoof, 5.0f, OmCrate);
    Hall(b, 30.0f, 22.0f, 8.0f, 11.0f, OmMetal, OmMetal, 16.0f, OmWood);
    // ModelChurch: a stone nave under tiles.
    {
        b.Part(OmStone);
        b.Walls(16.0f, 9.0f, kFooting, 7.0f, 4.0f);
        b.Gables(16.0f, 9.0f, 7.0f, 12.0f);
        b.Part(OmRoof);
        b.PitchedRoof(16.0f, 9.0f, 7.0f, 12.0f, 0.5f);
        const MapBoxRecord box{Vector3(0.0f, 6.0f, 0.0f), Vector3(8.0f, 6.0f, 4.5f)};
        b.Finish(&box);
    }
    // ModelTower: the church tower, a stone shaft with a tall pointed roof.
    {
        b.Part(OmStone);
        b.Walls(5.0f, 5.0f, kFooting, 18.0f, 4.0f);
        b.Part(OmRoof);
        b.Pyramid(5.0f, 18.0f, 27.0f, 0.3f);
        const MapBoxRecord box{Vector3(0.0f, 13.5f, 0.0f), Vector3(2.5f, 13.5f, 2.5f)};
        b.Finish(&box);
    }
    // ModelWaterTower: four legs and a metal tank with a pointed lid.
    {
        b.Part(OmWood);
        for (float sx : {-1.0f, 1.0f}) {
            for (float sz : {-1.0f, 1.0f}) {
                b.Box(Vector3(sx * 2.2f - 0.25f, kFooting, sz * 2.2f - 0.25f), Vector3(sx * 2.2f + 0.25f, 10.0f, sz * 2.2f + 0.25f),
                      2.0f, false);
            }
        }
        b.Part(OmMetal);
        b.Box(Vector3(-3.0f, 10.0f, -3.0f), Vector3(3.0f, 14.0f, 3.0f), 4.0f, true);
        b.Pyramid(6.0f, 14.0f, 16.0f, 0.2f);
        const MapBoxRecord box{Vector3(0.0f, 8.0f, 0.0f), Vector3(3.0f, 8.0f, 3.0f)};
        b.Finish(&box);
    }
    // ModelCrate.
    {
        b.Part(OmCrate);
        b.Box(Vector3(-0.8f, 0.0f, -0.8f), Vector3(0.8f, 1.6f, 0.8f), 1.6f, false);
        const MapBoxRecord box{Vector3(0.0f, 0.8f, 0.0f), Vector3(0.8f, 0.8f, 0.8f)};
        b.Finish(&box);
    }
    // ModelBroadleaf, ModelPine: three crossed cards each.
    {
        b.Part(OmBroadleaf);
        for (int k = 0; k < 3; ++k) b.Card(10.0f, 11.0f, static_cast<float>(k) * kPi / 3.0f);
        const MapBoxRecord box{Vector3(0.0f, 5.5f, 0.0f), Vector3(3.5f, 5.5f, 3.5f)};
        b.Finish(&box);
    }
    {
        b.Part(OmPine);
        for (int k = 0; k < 3; ++k) b.Card(7.0f, 15.0f, static_cast<float>(k) * kPi / 3.0f + 0.3f);
        const MapBoxRecord box{Vector3(0.0f, 7.5f, 0.0f), Vector3(2.5f, 7.5f, 2.5f)};
        b.Finish(&box);
    }
    // ModelControlTower: a plastered shaft, the glazed cab on top under a flat roof.
    {
        b.Part(OmWall);
        b.Walls(6.0f, 6.0f, kFooting, 18.0f, kStorey);
        b.Part(OmMetal);
        b.Box(Vector3(-4.5f, 18.0f, -4.5f), Vector3(4.5f, 19.0f, 4.5f), 4.0f, true);
        b.Box(Vector3(-4.5f, 22.0f, -4.5f), Vector3(4.5f, 23.0f, 4.5f), 4.0f, false);
        b.Part(OmStone);
        b.Box(Vector3(-4.0f, 19.0f, -4.0f), Vector3(4.0f, 22.0f, 4.0f), 3.0f, false);
        const MapBoxRecord box{Vector3(0.0f, 11.5f, 0.0f), Vector3(4.5f, 11.5f, 4.5f)};
        b.Finish(&box);
    }
}

MapMaterialRecord ObjectMaterialRecord(int32_t texture, int32_t flags)
{
    MapMaterialRecord m;
    m.firstTexture = texture;
    m.flags = flags;
    // The game's lights come down at 45 degrees from three sides and a wall facing none of them
    // would show only the faint blue one: a little glow of their own keeps walls and roofs readable.
    m.emissive = {64, 62, 58, 255};
    return m;
}

// The footprint half sizes of the ruin patch left by each model, a little larger than the
// building; zero for props that leave none.
std::array<float, 2> RuinSize(int32_t model)
{
    switch (model) {
    case ModelCottage: return {6.0f, 5.0f};
    case ModelHouse: return {7.5f, 6.5f};
    case ModelBarn: return {11.5f, 7.5f};
    case ModelHangar: return {17.5f, 13.5f};
    case ModelChurch: return {10.0f, 6.5f};
    case ModelTower: return {4.5f, 4.5f};
    case ModelWaterTower: return {4.5f, 4.5f};
    case ModelControlTower: return {6.0f, 6.0f};
    default: return {0.0f, 0.0f};
    }
}

class Layout {
public:
    explicit Layout(const Terrain& terrain) : terrain_(terrain) {}

    void Building(int32_t model, float x, float z, float yaw, const std::string& name)
    {
        Placement p;
        p.model = model;
        p.x = x;
        p.z = z;
        p.yaw = yaw;
        p.name = name;
        const auto size = RuinSize(model);
        p.ruin = size[0] > 0.0f;
        p.ruinHalfX = size[0];
        p.ruinHalfZ = size[1];
        out_.push_back(p);
    }

    void Crate(float x, float z, float yaw)
    {
        char name[24];
        std::snprintf(name, sizeof name, "CRATE%02d", crates_++);
        Building(ModelCrate, x, z, yaw, name);
    }

    // A tree unless the spot is at the water's edge or too near a building.
    void Tree(float x, float z, uint32_t variant)
    {
        if (std::fabs(x) > kHalfSize - 100.0f || std::fabs(z) > kHalfSize - 100.0f) return;
        if (AboveSea(terrain_.Surface(x, z)) < 6.0f) return;
        for (const Placement& p : out_) {
            if (p.name.starts_with("TREE")) continue;
            const float clearance = std::max(RuinSize(p.model)[0], RuinSize(p.model)[1]) + 6.0f;
            if (std::hypot(x - p.x, z - p.z) < clearance) return;
        }
        Placement p;
        // Pines on high ground, broadleaves below, mixed in between.
        const float h = AboveSea(terrain_.Surface(x, z));
        p.model = (h > 250.0f || (h > 80.0f && variant % 3 == 0) || variant % 5 == 0) ? ModelPine : ModelBroadleaf;
        p.x = x;
        p.z = z;
        p.yaw = static_cast<float>(variant % 360u) * kPi / 180.0f;
        char name[24];
        std::snprintf(name, sizeof name, "TREE%04d", trees_++);
        p.name = name;
        out_.push_back(p);
    }

    // A loose clump of n trees within radius r of (x, z).
    void Grove(float x, float z, float r, int n, uint32_t seed)
    {
        for (int k = 0; k < n; ++k) {
            const float a = HashUnit(seed, k, 0) * 2.0f * kPi;
            const float d = r * std::sqrt(HashUnit(seed, k, 1));
            Tree(x + d * std::cos(a), z + d * std::sin(a), Hash(seed, k, 2));
        }
    }

    std::vector<Placement> Take() { return std::move(out_); }

private:
    const Terrain& terrain_;
    std::vector<Placement> out_;
    int crates_ = 0;
    int trees_ = 0;
};

// Houses face the street they stand on: their door side (-z in the model) turned toward it.
float FacingYaw(float dx, float dz)
{
    // The model's -z axis turned by yaw about y points along (-sin yaw, -cos yaw) with the
    // engine's row-vector rotation; solve for the direction (dx, dz).
    return std::atan2(-dx, -dz);
}

void Village(Layout& l)
{
    const float vx = kVillageX, vz = kVillageZ;
    // The main street runs north from the harbour to the square; houses on both sides.
    int n = 0;
    char name[24];
    for (int k = 0; k < 13; ++k) {
        const float z = vz - 230.0f + 22.0f * static_cast<float>(k);
        if (std::fabs(z - vz) < 34.0f) continue;  // the square
        for (float side : {-1.0f, 1.0f}) {
            const float x = vx + side * (18.0f + 4.0f * HashSigned(kLayoutSeed, k, side > 0 ? 1 : 0));
            const int32_t model = Hash(kLayoutSeed, k, side > 0 ? 3 : 2) % 3 == 0 ? ModelHouse : ModelCottage;
            std::snprintf(name, sizeof name, "HOUSE%02d", ++n);
            l.Building(model, x, z, FacingYaw(-side, 0.0f), name);
        }
    }
    // A cross street along the square, east and west.
    for (int k = 0; k < 7; ++k) {
        for (float side : {-1.0f, 1.0f}) {
            const float x = vx + side * (70.0f + 24.0f * static_cast<float>(k));
            for (float row : {-1.0f, 1.0f}) {
                if (Hash(kLayoutSeed, k, static_cast<int32_t>(side + 2.0f * row + 10.0f)) % 4 == 0) continue;
                const float z = vz + row * (18.0f + 3.0f * HashSigned(kLayoutSeed, k, static_cast<int32_t>(side * 3 + row)));
                const int32_t model = Hash(kLayoutSeed, k + 20, static_cast<int32_t>(side + 2.0f * row)) % 3 == 0 ? ModelHouse
                                                                                                               : ModelCottage;
                std::snprintf(name, sizeof name, "HOUSE%02d", ++n);
                l.Building(model, x, z, FacingYaw(0.0f, -row), name);
            }
        }
    }
    // The church on the square's north-east corner, its tower at the west end of the nave.
    l.Building(ModelChurch, vx + 45.0f, vz + 48.0f, 0.0f, "CHURCH");
    l.Building(ModelTower, vx + 45.0f - 10.5f, vz + 48.0f, 0.0f, "CHURCHTOWER");
    // The harbour: a boat shed and stacked crates on the quay by the beach.
    l.Building(ModelHangar, vx + 60.0f, vz - 700.0f, kPi, "BOATSHED");
    l.Building(ModelBarn, vx - 55.0f, vz - 680.0f, kPi + 0.3f, "NETSHED");
    for (int k = 0; k < 10; ++k) {
        const float x = vx + 10.0f + 2.0f * static_cast<float>(k % 5) + 0.2f * HashSigned(kLayoutSeed, k, 40);
        const float z = vz - 720.0f + 2.2f * static_cast<float>(k / 5);
        l.Crate(x, z, 0.2f * HashSigned(kLayoutSeed, k, 41));
    }
    for (int k = 0; k < 4; ++k) {
        l.Crate(vx - 20.0f + 2.5f * static_cast<float>(k), vz - 695.0f + 0.3f * HashSigned(kLayoutSeed, k, 42),
                0.5f * HashSigned(kLayoutSeed, k, 43));
    }
    // Gardens and a copse behind the village.
    l.Grove(vx, vz, 380.0f, 160, kTreeSeed);
    l.Grove(vx + 120.0f, vz + 420.0f, 160.0f, 40, kTreeSeed + 1);
    l.Grove(vx - 320.0f, vz + 250.0f, 150.0f, 35, kTreeSeed + 2);
}

void Farms(Layout& l)
{
    char name[24];
    for (int f = 0; f < kFarmCount; ++f) {
        const Site s = FarmSite(f);
        const float yaw = 0.4f * HashSigned(kLayoutSeed, f, 50);
        const float c = std::cos(yaw), sn = std::sin(yaw);
        // The yard's pieces in its own axes, turned by the yard's yaw.
        auto at = [&](float ax, float az, int32_t model, float turn, const char* what) {
            std::snprintf(name, sizeof name, "FARM%d_%s", f + 1, what);
            l.Building(model, s.x + ax * c + az * sn, s.z - ax * sn + az * c, yaw + turn, name);
        };
        at(0.0f, 0.0f, ModelHouse, 0.0f, "HOUSE");
        at(28.0f, 22.0f, ModelBarn, kPi * 0.5f, "BARN");
        at(-26.0f, 26.0f, f % 2 == 0 ? ModelWaterTower : ModelBarn, 0.0f, f % 2 == 0 ? "WATERTOWER" : "SHED");
        if (f == 2) at(-60.0f, -40.0f, ModelHangar, 0.0f, "HANGAR");
        for (int k = 0; k < 3; ++k) {
            const float ax = 14.0f + 1.8f * static_cast<float>(k);
            l.Crate(s.x + ax * c + 8.0f * sn, s.z - ax * sn + 8.0f * c, yaw);
        }
        // A windbreak of trees along the north side and a few around the yard.
        for (int k = 0; k < 14; ++k) {
            const float ax = -90.0f + 14.0f * static_cast<float>(k);
            const float az = 70.0f + 4.0f * HashSigned(kTreeSeed, f, k);
            l.Tree(s.x + ax * c + az * sn, s.z - ax * sn + az * c, Hash(kTreeSeed, f, k) * 5u + 1u);
        }
        l.Grove(s.x, s.z, 120.0f, 12, kTreeSeed + 10u + static_cast<uint32_t>(f));
    }
}

// The airfield's buildings: a row of hangars behind the apron, their gates towards the runway,
// the control tower at the apron's west end with a view down the runway, fuel tanks and stores
// at its east end.
void Airfield(Layout& l)
{
    // The runway's heading: the models' gates (-z) turned to face south across it.
    const Site east = FromRunway(1.0f, 0.0f), origin = FromRunway(0.0f, 0.0f);
    const float yaw = FacingYaw(east.z - origin.z, -(east.x - origin.x));
    auto at = [&](float along, float across, int32_t model, float turn, const char* name) {
        const Site s = FromRunway(along, across);
        l.Building(model, s.x, s.z, yaw + turn, name);
    };
    char name[24];
    for (int k = 0; k < 4; ++k) {
        std::snprintf(name, sizeof name, "AIRFIELD_HANGAR%d", k + 1);
        at(kApronFirst + 130.0f + 180.0f * static_cast<float>(k), kApronFar + 30.0f, ModelHangar, 0.0f, name);
    }
    at(kApronFirst - 60.0f, kApronNear + 40.0f, ModelControlTower, 0.0f, "AIRFIELD_TOWER");
    at(kApronFirst - 70.0f, kApronFar + 10.0f, ModelHouse, 0.0f, "AIRFIELD_OFFICE");
    at(kApronLast + 60.0f, kApronNear + 30.0f, ModelWaterTower, 0.0f, "AIRFIELD_FUEL1");
    at(kApronLast + 75.0f, kApronNear + 50.0f, ModelWaterTower, 0.0f, "AIRFIELD_FUEL2");
    at(kApronLast + 70.0f, kApronFar, ModelBarn, kPi * 0.5f, "AIRFIELD_STORE");
    for (int k = 0; k < 8; ++k) {
        const Site s = FromRunway(kApronLast - 40.0f + 2.0f * static_cast<float>(k % 4), kApronFar - 20.0f + 2.2f * static_cast<float>(k / 4));
        l.Crate(s.x, s.z, yaw);
    }
}

// Woods on the lower hills.
void Woods(Layout& l, const Terrain& terrain)
{
    int placed = 0;
    for (int k = 0; k < 400 && placed < 16; ++k) {
        const float x = -30000.0f + 60000.0f * HashUnit(kTreeSeed + 100, k, 0);
        const float z = -16000.0f + 40000.0f * HashUnit(kTreeSeed + 100, k, 1);
        const float h = AboveSea(terrain.Surface(x, z));
        if (h < 40.0f || h > 700.0f) continue;
        l.Grove(x, z, 350.0f, 28, kTreeSeed + 200u + static_cast<uint32_t>(k));
        ++placed;
    }
}

}  // namespace

void BuildObjectModels(WorldMapFile& map)
{
    map.objectMaterials.assign(OmCount, {});
    map.objectMaterials[OmWall] = ObjectMaterialRecord(TexWall, 0);
    map.objectMaterials[OmRoof] = ObjectMaterialRecord(TexRoof, 0);
    map.objectMaterials[OmWood] = ObjectMaterialRecord(TexWood, 0);
    map.objectMaterials[OmStone] = ObjectMaterialRecord(TexStone, 0);
    map.objectMaterials[OmMetal] = ObjectMaterialRecord(TexMetal, 0);
    map.objectMaterials[OmCrate] = ObjectMaterialRecord(TexCrate, 0);
    // Leaves are cut out by the alpha test, so trees stay in the opaque pass.
    map.objectMaterials[OmBroadleaf] = ObjectMaterialRecord(TexBroadleaf, 0x10);
    map.objectMaterials[OmPine] = ObjectMaterialRecord(TexPine, 0x10);
    BuildModels(map);
}

std::vector<Placement> LayOutPlacements(const Terrain& terrain)
{
    Layout l(terrain);
    Village(l);
    Farms(l);
    Airfield(l);
    Woods(l, terrain);
    return l.Take();
}

std::vector<TurretFileEntry> BuildTurretPlaces()
{
    const Terrain terrain;
    // Two guard the village, two the farms, four the hills behind, west of the village: east of
    // them the missions fly in from the hills without passing one.
    std::vector<std::array<float, 2>> spots = {{kVillageX - 260.0f, kVillageZ + 380.0f},
                                               {kVillageX + 300.0f, kVillageZ - 150.0f}};
    for (int f : {1, 3}) {
        const Site s = FarmSite(f);
        spots.push_back({s.x + 150.0f, s.z - 120.0f});
    }
    for (int k = 0; k < 4; ++k) {
        spots.push_back({-9000.0f - 4000.0f * static_cast<float>(k), kVillageZ + 9000.0f + 2500.0f * static_cast<float>(k % 2)});
    }
    std::vector<TurretFileEntry> entries;
    for (size_t k = 0; k < spots.size(); ++k) {
        TurretFileEntry e;
        char name[16];
        std::snprintf(name, sizeof name, "DEFENCE%02d", static_cast<int>(k + 1));
        e.name = SharedString(std::string_view(name));
        e.x = spots[k][0];
        e.y = spots[k][1];
        e.z = terrain.Surface(spots[k][0], spots[k][1]);
        entries.push_back(e);
    }
    return entries;
}

}  // namespace zk::datagen::world
