#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "tools/datagen/Areas.h"
#include "tools/datagen/VectorMath.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/World.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace zk::datagen {

namespace world {

namespace {

// Ground materials, in the order of the map's ground material list.
enum GroundMaterial : int32_t { GmGrass, GmField, GmRock, GmSand, GmSeabed, GmScorched, GmWater, GmRunway, GmApron, GmCount };

// Ground textures repeat twice per cell, so a field's rows line up with its cell.
constexpr float kGroundTile = kCell / 2.0f;
constexpr float kWaterTile = 400.0f;
// Ruin patches lie this far over the ground so that they win the depth test.
constexpr float kRuinLift = 0.35f;

constexpr uint32_t kFieldSeed = 311;
constexpr uint32_t kRockSeed = 312;



MapMaterialRecord GroundMaterialRecord(int32_t texture, int32_t flags)
{
    MapMaterialRecord m;
    m.firstTexture = texture;
    m.flags = flags;
    return m;
}

// The patches of the map's ground: terrain by block and material, then the ruins, then the sea.
class GroundBuilder {
public:
    GroundBuilder(WorldMapFile& map, const Terrain& terrain) : map_(map), terrain_(terrain) {}

    void Materials()
    {
        map_.groundMaterials.assign(GmCount, {});
        map_.groundMaterials[GmGrass] = GroundMaterialRecord(TexGrass, 0);
        map_.groundMaterials[GmField] = GroundMaterialRecord(TexField, 0);
        map_.groundMaterials[GmRock] = GroundMaterialRecord(TexRock, 0);
        map_.groundMaterials[GmSand] = GroundMaterialRecord(TexSand, 0);
        map_.groundMaterials[GmSeabed] = GroundMaterialRecord(TexSeabed, 0);
        // Ragged charred edges cut out by the alpha test.
        map_.groundMaterials[GmScorched] = GroundMaterialRecord(TexScorched, 0x10);
        // The sea is blended over the seabed.
        map_.groundMaterials[GmWater] = GroundMaterialRecord(TexWater, 0x02);
        // The airfield's paving lies just over the grass; alpha-tested like the ruins, so that it
        // stays out of the opaque ground that must be one height field.
        map_.groundMaterials[GmRunway] = GroundMaterialRecord(TexRunway, 0x10);
        map_.groundMaterials[GmApron] = GroundMaterialRecord(TexApron, 0x10);
    }

    // The grid's vertices, one per corner, smooth normals from the neighbouring heights.
    void TerrainVertices()
    {
        for (int j = 0; j <= kRows; ++j) {
            for (int i = 0; i <= kCells; ++i) {
                const float x = Terrain::CornerX(i);
                const float z = Terrain::CornerZ(j);
                const float dx = terrain_.Corner(std::min(i + 1, kCells), j) - terrain_.Corner(std::max(i - 1, 0), j);
                const float dz = terrain_.Corner(i, std::min(j + 1, kRows)) - terrain_.Corner(i, std::max(j - 1, 0));
                const float sx = static_cast<float>(std::min(i + 1, kCells) - std::max(i - 1, 0)) * kCell;
                const float sz = Terrain::CornerZ(std::min(j + 1, kRows)) - Terrain::CornerZ(std::max(j - 1, 0));
                MapGroundVertex v;
                v.position = Vector3(x, terrain_.Corner(i, j), z);
                v.normal = Normalised(Vector3(-dx / sx, 1.0f, -dz / sz));
                v.u = x / kGroundTile;
                v.v = z / kGroundTile;
                map_.groundVertices.push_back(v);
            }
        }
    }

    // Terrain patches: per block of cells, one patch for each material its triangles use.
    void TerrainPatches()
    {
        static const char* names[GmCount] = {"GRASS", "FIELD", "ROCK", "SAND", "SEABED", "RUIN", "WATER", "RUNWAY", "APRON"};
        for (int bj = 0; bj < kRows / kBlock; ++bj) {
            for (int bi = 0; bi < kCells / kBlock; ++bi) {
                std::array<std::vector<int32_t>, GmCount> byMaterial;
                for (int j = bj * kBlock; j < (bj + 1) * kBlock; ++j) {
                    for (int i = bi * kBlock; i < (bi + 1) * kBlock; ++i) {
                        const int32_t c00 = Vertex(i, j), c10 = Vertex(i + 1, j), c01 = Vertex(i, j + 1),
                                      c11 = Vertex(i + 1, j + 1);
                        const bool field = IsField(i, j);
                        const std::array<int32_t, 3> first{c00, c01, c10};
                        const std::array<int32_t, 3> second{c10, c01, c11};
                        for (const auto& tri : {first, second}) {
                            const int32_t m = Classify(tri, field, Hash(kRockSeed, i, j, tri[0] == c00 ? 0 : 1));
                            byMaterial[static_cast<size_t>(m)].insert(byMaterial[static_cast<size_t>(m)].end(), tri.begin(), tri.end());
                            collisionValues_.push_back(m);
                            collision_.push_back(tri);
                        }
                    }
                }
                for (int32_t m = 0; m < GmCount; ++m) {
                    if (byMaterial[static_cast<size_t>(m)].empty()) continue;
                    char name[32];
                    std::snprintf(name, sizeof name, "GROUND_%02d_%02d_%s", bi, bj, names[m]);
                    AddPatch(byMaterial[static_cast<size_t>(m)], m, name);
                }
            }
        }
    }

    // A scorched patch under a building: a small grid that follows the ground, in the model's
    // axes turned by its yaw. Returns the patch's index.
    int32_t RuinPatch(const Placement& p)
    {
        constexpr int n = 4;
        Matrix turn;
        Quaternion(Vector3(0.0f, 1.0f, 0.0f), p.yaw).ToMatrix(turn);
        const auto first = static_cast<int32_t>(map_.groundVertices.size());
        for (int b = 0; b <= n; ++b) {
            for (int a = 0; a <= n; ++a) {
                const float s = static_cast<float>(a) / n;
                const float t = static_cast<float>(b) / n;
                Vector3 offset;
                turn.TransformNormal(offset, Vector3((2.0f * s - 1.0f) * p.ruinHalfX, 0.0f, (2.0f * t - 1.0f) * p.ruinHalfZ));
                const float x = p.x + offset.x;
                const float z = p.z + offset.z;
                MapGroundVertex v;
                v.position = Vector3(x, terrain_.Surface(x, z) + kRuinLift, z);
                v.normal = Vector3(0.0f, 1.0f, 0.0f);
                v.u = s;
                v.v = t;
                map_.groundVertices.push_back(v);
            }
        }
        std::vector<int32_t> indices;
        for (int b = 0; b < n; ++b) {
            for (int a = 0; a < n; ++a) {
                const int32_t c00 = first + b * (n + 1) + a;
                QuadUp(indices, c00, c00 + 1, c00 + n + 1, c00 + n + 2);
            }
        }
        return AddPatch(indices, GmScorched, "RUIN_" + p.name);
    }

    // The airfield's paving: the runway in stretches, the two end ones as long as it is wide with
    // their threshold stripes facing out; the apron before the hangars and the taxiway to it.
    void AirfieldPatches()
    {
        std::vector<int32_t> runway;
        const float half = 0.5f * kRunwayWidth;
        for (float along = kRunwayStart; along < kRunwayEnd - 1.0f;) {
            const bool first = along == kRunwayStart;
            const bool last = along + kRunwayWidth >= kRunwayEnd - 1.0f;
            // The ends span the whole texture, threshold outwards; between them, the half with the
            // centre line over half the length.
            const float length = first || last ? kRunwayWidth : half;
            const float v0 = first ? 0.0f : last ? 1.0f : 0.5f;
            const float v1 = first ? 1.0f : last ? 0.0f : 1.0f;
            const float next = std::min(along + length, kRunwayEnd);
            Strip(runway, along, next, -half, half, 0.0f, 1.0f, v0, v1);
            along = next;
        }
        AddPatch(runway, GmRunway, "AIRFIELD_RUNWAY");
        std::vector<int32_t> apron;
        for (float along = kApronFirst; along < kApronLast - 1.0f; along += 40.0f)
            Strip(apron, along, std::min(along + 40.0f, kApronLast), kApronNear, kApronFar, 0.0f, 0.0f, 0.0f, 0.0f);
        // The taxiway from the runway's edge to the apron.
        const float taxi = 0.5f * (kApronFirst + kApronLast);
        for (float across = half; across < kApronNear - 1.0f; across += 25.0f)
            Strip(apron, taxi - 12.0f, taxi + 12.0f, across, std::min(across + 25.0f, kApronNear), 0.0f, 0.0f, 0.0f, 0.0f);
        AddPatch(apron, GmApron, "AIRFIELD_APRON");
    }

    // The sea: flat cells at sea level over every cell that reaches below the water line, one patch
    // per block, filed after every other patch so that it is blended over what it covers.
    void WaterPatches()
    {
        for (int bj = 0; bj < kRows / kBlock; ++bj) {
            for (int bi = 0; bi < kCells / kBlock; ++bi) {
                std::vector<int32_t> cornerVertex(static_cast<size_t>((kBlock + 1) * (kBlock + 1)), -1);
                auto corner = [&](int i, int j) {
                    int32_t& slot = cornerVertex[static_cast<size_t>((j - bj * kBlock) * (kBlock + 1) + (i - bi * kBlock))];
                    if (slot < 0) {
                        slot = static_cast<int32_t>(map_.groundVertices.size());
                        MapGroundVertex v;
                        v.position = Vector3(Terrain::CornerX(i), kSeaLevel, Terrain::CornerZ(j));
                        v.normal = Vector3(0.0f, 1.0f, 0.0f);
                        v.u = v.position.x / kWaterTile;
                        v.v = v.position.z / kWaterTile;
                        map_.groundVertices.push_back(v);
                    }
                    return slot;
                };
                std::vector<int32_t> indices;
                for (int j = bj * kBlock; j < (bj + 1) * kBlock; ++j) {
                    for (int i = bi * kBlock; i < (bi + 1) * kBlock; ++i) {
                        const float low = std::min({terrain_.Corner(i, j), terrain_.Corner(i + 1, j),
                                                    terrain_.Corner(i, j + 1), terrain_.Corner(i + 1, j + 1)});
                        if (low >= kSeaLevel) continue;
                        QuadUp(indices, corner(i, j), corner(i + 1, j), corner(i, j + 1), corner(i + 1, j + 1));
                    }
                }
                if (indices.empty()) continue;
                char name[32];
                std::snprintf(name, sizeof name, "WATER_%02d_%02d", bi, bj);
                AddPatch(indices, GmWater, name);
            }
        }
    }

    // The collision mesh is the terrain grid itself (ruins and sea are not solid).
    void CollisionMesh()
    {
        const size_t corners = static_cast<size_t>(kCells + 1) * static_cast<size_t>(kRows + 1);
        for (size_t k = 0; k < corners; ++k) map_.collisionVertices.push_back(map_.groundVertices[k].position);
        for (const auto& tri : collision_) {
            MapCollisionTriangle t;
            t.a = tri[0];
            t.b = tri[1];
            t.c = tri[2];
            map_.collisionTriangles.push_back(t);
        }
        map_.triangleValues = collisionValues_;
    }

private:
    // A quad over the ground from along a0 to a1 and across c0 to c1 of the runway, lifted like
    // the ruins, with its corners' texture coordinates: u from u0 to u1 across, v from v0 to v1
    // along (a plain quad repeats its texture by its size when u0 equals u1).
    void Strip(std::vector<int32_t>& out, float a0, float a1, float c0, float c1, float u0, float u1, float v0, float v1)
    {
        const bool plain = u0 == u1;
        int32_t corner[4];
        for (int k = 0; k < 4; ++k) {
            const float along = k % 2 == 0 ? a0 : a1;
            const float across = k / 2 == 0 ? c0 : c1;
            const Site at = FromRunway(along, across);
            MapGroundVertex v;
            v.position = Vector3(at.x, terrain_.Surface(at.x, at.z) + kRuinLift, at.z);
            v.normal = Vector3(0.0f, 1.0f, 0.0f);
            v.u = plain ? across / 40.0f : (k / 2 == 0 ? u0 : u1);
            v.v = plain ? along / 40.0f : (k % 2 == 0 ? v0 : v1);
            corner[k] = static_cast<int32_t>(map_.groundVertices.size());
            map_.groundVertices.push_back(v);
        }
        // Along the runway runs towards +x and across towards +z, near enough: wound as the
        // terrain's cells so that the faces point up.
        QuadUp(out, corner[0], corner[1], corner[2], corner[3]);
    }

    static int32_t Vertex(int i, int j) { return j * (kCells + 1) + i; }

    // A quad of corners (x, z) -> c00, (x + 1, z) -> c10, (x, z + 1) -> c01, (x + 1, z + 1) -> c11,
    // split like the terrain's cells so that both triangles face up.
    static void QuadUp(std::vector<int32_t>& out, int32_t c00, int32_t c10, int32_t c01, int32_t c11)
    {
        out.insert(out.end(), {c00, c01, c10, c10, c01, c11});
    }

    // Fields lie around the farms on gentle ground, a patchwork of some cells but not all.
    bool IsField(int i, int j) const
    {
        const float cx = Terrain::CornerX(i) + 0.5f * kCell;
        const float cz = 0.5f * (Terrain::CornerZ(j) + Terrain::CornerZ(j + 1));
        for (int f = 0; f < kFarmCount; ++f) {
            const Site s = FarmSite(f);
            const float d = std::hypot(cx - s.x, cz - s.z);
            if (d < 700.0f || d > 2600.0f) continue;
            const float low = std::min({terrain_.Corner(i, j), terrain_.Corner(i + 1, j), terrain_.Corner(i, j + 1),
                                        terrain_.Corner(i + 1, j + 1)});
            const float high = std::max({terrain_.Corner(i, j), terrain_.Corner(i + 1, j), terrain_.Corner(i, j + 1),
                                         terrain_.Corner(i + 1, j + 1)});
            if (AboveSea(low) > 8.0f && high - low < 60.0f && Hash(kFieldSeed, i, j) % 5 < 3) return true;
        }
        return false;
    }

    int32_t Classify(const std::array<int32_t, 3>& tri, bool field, uint32_t hash) const
    {
        const Vector3& p0 = map_.groundVertices[static_cast<size_t>(tri[0])].position;
        const Vector3& p1 = map_.groundVertices[static_cast<size_t>(tri[1])].position;
        const Vector3& p2 = map_.groundVertices[static_cast<size_t>(tri[2])].position;
        const float low = AboveSea(std::min({p0.y, p1.y, p2.y}));
        const float high = AboveSea(std::max({p0.y, p1.y, p2.y}));
        const float up = Normalised(Cross(p1 - p0, p2 - p0)).y;
        if (OnAirfield(p0.x, p0.z) && OnAirfield(p1.x, p1.z) && OnAirfield(p2.x, p2.z)) return GmGrass;
        if (high < -25.0f) return GmSeabed;
        if (low < 2.0f && high < 24.0f) return GmSand;
        // Rock where it is steep (the limit varies a little so the edge is not a contour) and
        // on the bare tops.
        const float jitter = static_cast<float>(hash % 1000u) / 1000.0f;
        if (up < 0.93f + 0.03f * jitter || low > 1150.0f + 200.0f * jitter) return GmRock;
        if (field) return GmField;
        return GmGrass;
    }

    int32_t AddPatch(const std::vector<int32_t>& indices, int32_t material, const std::string& name)
    {
        Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        for (int32_t k : indices) {
            const Vector3& p = map_.groundVertices[static_cast<size_t>(k)].position;
            lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        MapPatchRecord patch;
        patch.centre = (lo + hi) * 0.5f;
        float radius = 0.0f;
        for (int32_t k : indices) {
            const Vector3 d = map_.groundVertices[static_cast<size_t>(k)].position - patch.centre;
            radius = std::max(radius, std::sqrt(d.Dot(d)));
        }
        patch.radius = radius;
        patch.firstIndex = static_cast<int32_t>(map_.groundIndices.size());
        patch.indexCount = static_cast<int32_t>(indices.size());
        patch.material = material;
        patch.name = SharedString(std::string_view(name));
        map_.groundIndices.insert(map_.groundIndices.end(), indices.begin(), indices.end());
        map_.patches.push_back(patch);
        return static_cast<int32_t>(map_.patches.size()) - 1;
    }

    WorldMapFile& map_;
    const Terrain& terrain_;
    std::vector<std::array<int32_t, 3>> collision_;
    std::vector<int32_t> collisionValues_;
};

}  // namespace

WorldMapFile BuildWorldMap()
{
    WorldMapFile map;
    for (const std::string& name : WorldTextureNames()) map.textures.emplace_back(std::string_view(name));

    const Terrain terrain;
    GroundBuilder ground(map, terrain);
    ground.Materials();
    ground.TerrainVertices();
    ground.TerrainPatches();
    ground.CollisionMesh();
    ground.AirfieldPatches();

    BuildObjectModels(map);
    for (const Placement& p : LayOutPlacements(terrain)) {
        MapPlacedObject object;
        object.model = p.model;
        object.position = Vector3(p.x, terrain.Surface(p.x, p.z), p.z);
        object.orientation[1] = std::sin(0.5f * p.yaw);
        object.orientation[3] = std::cos(0.5f * p.yaw);
        if (p.ruin) object.patches.push_back(ground.RuinPatch(p));
        object.name = SharedString(std::string_view(p.name));
        map.objects.push_back(object);
    }
    ground.WaterPatches();
    return map;
}

}  // namespace world

void WorldMap(DataTree& tree)
{
    for (const world::WorldTexture& t : world::PaintWorldTextures()) {
        tree.Texture("Textures/" + t.name, t.canvas, t.withAlpha);
    }
    tree.Bytes("Maps/World.NQW", EncodeWorldMap(world::BuildWorldMap()));
    tree.Bytes("Misc/turrets.gtf", EncodeTurretFile(world::BuildTurretPlaces()));
}

}  // namespace zk::datagen
