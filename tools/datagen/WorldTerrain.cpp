#include "tools/datagen/Noise.h"
#include "tools/datagen/World.h"

#include <algorithm>
#include <cmath>

namespace zk::datagen::world {

namespace {

constexpr uint32_t kCoastSeed = 301;
constexpr uint32_t kPlainSeed = 302;
constexpr uint32_t kHillSeed = 303;

// The shore line's z at x before it is shifted to pass south of the village.
float RawCoast(float x)
{
    return 4000.0f * FractalNoise(kCoastSeed, x / 16000.0f, 0.5f, 3) + 500.0f * FractalNoise(kCoastSeed + 7, x / 3000.0f, 0.5f, 2);
}

// The shore passes 900 units south of the village square.
float CoastZ(float x) { return RawCoast(x) - RawCoast(kVillageX) + kVillageZ - 900.0f; }

float Smooth01(float edge0, float edge1, float v) { return SmoothStep(edge0, edge1, v); }

// The ground before any site is levelled.
float NaturalHeight(float x, float z)
{
    const float d = InlandDistance(x, z);
    if (d < 0.0f) {
        // A shelf that falls off to a seabed of about -280 some kilometres out.
        return -280.0f * (1.0f - std::exp(d / 3000.0f));
    }
    // A low coastal plain with gentle swells, then hills growing to mountains in the north.
    const float plain = 40.0f * (1.0f - std::exp(-d / 1500.0f)) +
                        14.0f * FractalNoise(kPlainSeed, x / 2500.0f, z / 2500.0f, 3) * Smooth01(0.0f, 1500.0f, d);
    // Rolling hills with sharper ridges on top, whose flanks turn to rock.
    const float n = 0.5f + 0.5f * FractalNoise(kHillSeed, x / 9000.0f, z / 9000.0f, 6, 0.55f);
    const float ridge = 1.0f - std::fabs(FractalNoise(kHillSeed + 5, x / 7000.0f, z / 7000.0f, 4, 0.5f));
    const float hills = 0.65f * std::pow(std::clamp(n, 0.0f, 1.0f), 1.5f) + 0.35f * ridge * ridge * ridge;
    const float amplitude = 1750.0f * Smooth01(800.0f, 7500.0f, d);
    return plain + amplitude * hills;
}

// The table mountain's flat top, in runway coordinates, and how far its flanks reach.
constexpr float kTopFirst = -1700.0f;
constexpr float kTopLast = 3500.0f;
constexpr float kTopHalfWidth = 1300.0f;
constexpr float kFlank = 2400.0f;
constexpr uint32_t kMountainSeed = 304;

// How far (x, z) lies outside the flat top (0 on it).
float OutsideTop(float x, float z)
{
    const RunwayCoordinates r = ToRunway(x, z);
    const float along = std::max({kTopFirst - r.along, r.along - kTopLast, 0.0f});
    const float across = std::max(std::fabs(r.across) - kTopHalfWidth, 0.0f);
    return std::hypot(along, across);
}

// The table mountain and its ridge to the hills, as a height above the sea: cliffs all round
// the flat top, ragged by noise, and a rocky ridge running north to the coast.
float Mountain(float x, float z)
{
    const float top = AboveSea(kRunwayY);
    const float out = OutsideTop(x, z);
    const float rag = 1.0f + 0.35f * FractalNoise(kMountainSeed, x / 2500.0f, z / 2500.0f, 4);
    float h = top * (1.0f - Smooth01(0.0f, kFlank * rag, out)) - 300.0f * Smooth01(kFlank * 0.5f, kFlank * 1.5f, out);
    // The ridge: from the top's north side to the hills behind the coast, falling as it goes,
    // east of the farms and their defences.
    const Site a = FromRunway(2400.0f, kTopHalfWidth);
    const Site b{16000.0f, -15000.0f};
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float t = std::clamp(((x - a.x) * dx + (z - a.z) * dz) / (dx * dx + dz * dz), 0.0f, 1.0f);
    const float off = std::hypot(x - (a.x + t * dx), z - (a.z + t * dz));
    const float crest = top * 0.8f + (450.0f - top * 0.8f) * Smooth01(0.0f, 1.0f, t);
    const float side = Smooth01(0.0f, 1800.0f * rag, off);
    const float ridge = crest * (1.0f - side) - 300.0f * side;
    return std::max(h, ridge);
}

// Levels the ground to `height` within `inner` of a site, easing back to nature by `outer`.
float Level(float h, float x, float z, Site site, float height, float inner, float outer)
{
    const float dist = std::hypot(x - site.x, z - site.z);
    const float w = 1.0f - Smooth01(inner, outer, dist);
    return h + (height - h) * w;
}

}  // namespace

Site FarmSite(int farm)
{
    // Along the coastal plain, a few kilometres inland, east and west of the village.
    static const float xs[kFarmCount] = {-11000.0f, -6000.0f, 3500.0f, 9500.0f};
    static const float inland[kFarmCount] = {2300.0f, 3000.0f, 2000.0f, 2700.0f};
    const float x = xs[farm];
    return {x, CoastZ(x) + inland[farm]};
}

float InlandDistance(float x, float z) { return z - CoastZ(x); }

namespace {
// The runway's axis, from the stop point towards the touchdown point, level.
struct Axis {
    float x, z;
};
Axis RunwayAxis()
{
    const float dx = kTouchdownX - kRunwayStopX, dz = kTouchdownZ - kRunwayStopZ;
    const float l = std::hypot(dx, dz);
    return {dx / l, dz / l};
}
}  // namespace

RunwayCoordinates ToRunway(float x, float z)
{
    const Axis a = RunwayAxis();
    const float dx = x - kRunwayStopX, dz = z - kRunwayStopZ;
    return {dx * a.x + dz * a.z, -dx * a.z + dz * a.x};
}

Site FromRunway(float along, float across)
{
    const Axis a = RunwayAxis();
    return {kRunwayStopX + along * a.x - across * a.z, kRunwayStopZ + along * a.z + across * a.x};
}

bool OnAirfield(float x, float z) { return OutsideTop(x, z) <= 0.0f; }

float DesignHeight(float x, float z)
{
    // Above the sea until the end.
    float h = std::max(NaturalHeight(x, z), Mountain(x, z));
    // The village lies on the gentle coastal plain as it is; the farms get level yards.
    for (int f = 0; f < kFarmCount; ++f) {
        const Site s = FarmSite(f);
        h = Level(h, x, z, s, NaturalHeight(s.x, s.z), 900.0f, 1800.0f);
    }
    return kSeaLevel + h;
}

namespace {
constexpr float kFineStart = -kHalfSize + kCell * static_cast<float>(kFineFirstRow);
constexpr float kFineEnd = kFineStart + kFineCell * static_cast<float>(kFineRowCount);
}  // namespace

float Terrain::CornerZ(int j)
{
    if (j <= kFineFirstRow) return -kHalfSize + kCell * static_cast<float>(j);
    if (j <= kFineFirstRow + kFineRowCount) return kFineStart + kFineCell * static_cast<float>(j - kFineFirstRow);
    return kFineEnd + kCell * static_cast<float>(j - kFineFirstRow - kFineRowCount);
}

float Terrain::Row(float z)
{
    float row = 0.0f;
    if (z < kFineStart) {
        row = (z + kHalfSize) / kCell;
    } else if (z < kFineEnd) {
        row = static_cast<float>(kFineFirstRow) + (z - kFineStart) / kFineCell;
    } else {
        row = static_cast<float>(kFineFirstRow + kFineRowCount) + (z - kFineEnd) / kCell;
    }
    return std::clamp(row, 0.0f, static_cast<float>(kRows));
}

Terrain::Terrain() : heights_(static_cast<size_t>(kCells + 1) * static_cast<size_t>(kRows + 1))
{
    for (int j = 0; j <= kRows; ++j) {
        for (int i = 0; i <= kCells; ++i) {
            heights_[static_cast<size_t>(j) * (kCells + 1) + static_cast<size_t>(i)] = DesignHeight(CornerX(i), CornerZ(j));
        }
    }
}

float Terrain::Surface(float x, float z) const
{
    const float gx = std::clamp((x + kHalfSize) / kCell, 0.0f, static_cast<float>(kCells));
    const float gz = Row(z);
    const int i = std::min(static_cast<int>(gx), kCells - 1);
    const int j = std::min(static_cast<int>(gz), kRows - 1);
    const float fx = gx - static_cast<float>(i);
    const float fz = gz - static_cast<float>(j);
    const float h00 = Corner(i, j);
    const float h10 = Corner(i + 1, j);
    const float h01 = Corner(i, j + 1);
    const float h11 = Corner(i + 1, j + 1);
    if (fx + fz <= 1.0f) return h00 + fx * (h10 - h00) + fz * (h01 - h00);
    return h11 + (1.0f - fx) * (h01 - h11) + (1.0f - fz) * (h10 - h11);
}

}  // namespace zk::datagen::world
