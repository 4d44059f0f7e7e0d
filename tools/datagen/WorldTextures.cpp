#include "tools/datagen/Noise.h"
#include "tools/datagen/Style.h"
#include "tools/datagen/World.h"

#include <algorithm>
#include <cmath>

namespace zk::datagen::world {

namespace {

constexpr float kPi = 3.14159265f;

// Value noise that repeats every `period` lattice cells in both directions: the ground and
// wall textures tile without a seam.
float TileLattice(uint32_t seed, float x, float y, int period)
{
    auto wrap = [period](int v) { return ((v % period) + period) % period; };
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    auto smooth = [](float t) { return t * t * (3.0f - 2.0f * t); };
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const float a = HashSigned(seed, wrap(ix), wrap(iy));
    const float b = HashSigned(seed, wrap(ix + 1), wrap(iy));
    const float c = HashSigned(seed, wrap(ix), wrap(iy + 1));
    const float d = HashSigned(seed, wrap(ix + 1), wrap(iy + 1));
    const float top = a + (b - a) * tx;
    return top + (c + (d - c) * tx - top) * ty;
}

// Octaves of tiling noise over u, v in [0, 1), starting at `period` cells; about [-1, 1].
float TileNoise(uint32_t seed, float u, float v, int period, int octaves, float gain = 0.5f)
{
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
    for (int k = 0; k < octaves; ++k) {
        const int p = period << k;
        sum += amplitude * TileLattice(seed + static_cast<uint32_t>(k) * 977U, u * static_cast<float>(p), v * static_cast<float>(p), p);
        total += amplitude;
        amplitude *= gain;
    }
    return sum / total;
}

// Per-pixel grain in [-1, 1].
float Grain(uint32_t seed, float x, float y)
{
    return HashSigned(seed, static_cast<int32_t>(x), static_cast<int32_t>(y));
}

constexpr int kSize = 256;

float U(float x) { return x / static_cast<float>(kSize); }

Canvas Grass()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) {
        const float broad = TileNoise(401, U(x), U(y), 4, 4);
        const float dry = TileNoise(402, U(x), U(y), 3, 3);
        Rgba col = Mix(Hex(0x3f6b28), Hex(0x64893a), 0.5f + 0.6f * broad);
        col = Mix(col, Hex(0x8a8c48), Clamp01(dry * 1.4f - 0.25f));
        return Scale(col, 1.0f + 0.09f * Grain(403, x, y) + 0.06f * TileNoise(404, U(x), U(y), 64, 1));
    });
    return c;
}

Canvas Rock()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) {
        const float n = TileNoise(411, U(x), U(y), 4, 5);
        const float ridge = 1.0f - std::fabs(TileNoise(412, U(x), U(y), 6, 3));
        // Layered strata running across, bent by the noise.
        const float strata = 0.5f + 0.5f * std::sin((U(y) * 10.0f + 0.6f * n) * 2.0f * kPi);
        Rgba col = Mix(Hex(0x5d574f), Hex(0x8d857a), 0.5f + 0.5f * n);
        col = Mix(col, Hex(0x4a443d), SmoothStep(0.88f, 0.99f, ridge) * 0.55f);
        return Scale(col, 0.9f + 0.14f * strata + 0.07f * Grain(413, x, y));
    });
    return c;
}

Canvas Sand()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) {
        const float n = TileNoise(421, U(x), U(y), 4, 4);
        const float ripple = std::sin((U(x) * 3.0f + U(y) * 14.0f + 0.4f * n) * 2.0f * kPi);
        const Rgba col = Mix(Hex(0xc9b487), Hex(0xe3d3a6), 0.5f + 0.5f * n);
        return Scale(col, 1.0f + 0.035f * ripple + 0.06f * Grain(422, x, y));
    });
    return c;
}

Canvas Seabed()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) {
        const float n = TileNoise(431, U(x), U(y), 4, 4);
        const float weed = TileNoise(432, U(x), U(y), 8, 2);
        Rgba col = Mix(Hex(0x5d6a52), Hex(0x7d8463), 0.5f + 0.5f * n);
        col = Mix(col, Hex(0x2f4a31), Clamp01(weed * 1.8f - 0.4f));
        return Scale(col, 1.0f + 0.05f * Grain(433, x, y));
    });
    return c;
}

// Crop rows: a field covers two tiles of its cell, six rows per tile.
Canvas Field()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) {
        const float n = TileNoise(441, U(x), U(y), 4, 3);
        const float row = 0.5f + 0.5f * std::cos(U(x) * 6.0f * 2.0f * kPi);
        Rgba crop = Mix(Hex(0xb59a45), Hex(0xd1b45c), 0.5f + 0.5f * n);
        crop = Mix(crop, Hex(0x6f4f30), SmoothStep(0.75f, 0.98f, row) * 0.75f);
        return Scale(crop, 1.0f + 0.07f * Grain(442, x, y));
    });
    return c;
}

// Charred ground: soot in the middle, burnt brown towards a ragged edge beyond which nothing
// is drawn (alpha 0 for the alpha test).
Canvas Scorched()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) {
        const float dx = U(x) * 2.0f - 1.0f, dy = U(y) * 2.0f - 1.0f;
        const float r = std::max(std::fabs(dx), std::fabs(dy)) * 0.55f + std::hypot(dx, dy) * 0.45f;
        const float n = TileNoise(451, U(x), U(y), 6, 4);
        const float edge = 0.92f + 0.1f * n;
        if (r > edge) return Rgba{};
        const float t = Clamp01(r / edge);
        Rgba col = Mix(Hex(0x141210), Hex(0x3a2a1c), SmoothStep(0.35f, 1.0f, t + 0.25f * n));
        // A few grey ash flecks and timber stubs.
        col = Mix(col, Hex(0x6a6660), SmoothStep(0.55f, 0.8f, TileNoise(452, U(x), U(y), 16, 2)) * 0.6f);
        return Scale(col, 1.0f + 0.15f * Grain(453, x, y));
    });
    return c;
}

// The sea: blue-green, see-through, with soft wave streaks.
Canvas Water()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) {
        const float n = TileNoise(461, U(x), U(y), 4, 4);
        const float waves = TileNoise(462, U(x) * 1.0f, U(y), 8, 3);
        const float crest = SmoothStep(0.35f, 0.7f, waves);
        Rgba col = Mix(Hex(0x1d4f66), Hex(0x2e6f82), 0.5f + 0.5f * n);
        col = Mix(col, Hex(0x9fc3cc), crest * 0.45f);
        return WithAlpha(col, 0.8f + 0.1f * crest);
    });
    return c;
}

// One storey of plastered wall four units wide: a window with a frame and shutters, and a
// darker footing band.
Canvas Wall()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) {
        const float n = TileNoise(471, U(x), U(y), 4, 4);
        Rgba col = Mix(Hex(0xd9ccb0), Hex(0xece2c8), 0.5f + 0.5f * n);
        col = Scale(col, 1.0f + 0.05f * Grain(472, x, y));
        if (y > 238.0f) col = Mix(Hex(0x8c8170), Hex(0x9e927f), 0.5f + 0.5f * n);
        return col;
    });
    const float x0 = 92.0f, x1 = 164.0f, y0 = 64.0f, y1 = 168.0f;
    // Shutters, frame, glass with a pale reflection and the cross bars.
    for (float side : {-1.0f, 1.0f}) {
        const float sx0 = side < 0 ? x0 - 30.0f : x1 + 4.0f;
        c.Paint(static_cast<int>(sx0), static_cast<int>(y0), static_cast<int>(sx0 + 26.0f), static_cast<int>(y1),
                [&](float px, float py) { return FillCoverage(SdBox(px, py, sx0, y0, sx0 + 26.0f, y1)); },
                [](float, float py) { return std::fmod(py, 12.0f) < 2.0f ? Hex(0x2f4d36) : Hex(0x3f6a48); });
    }
    c.Paint(static_cast<int>(x0) - 6, static_cast<int>(y0) - 6, static_cast<int>(x1) + 6, static_cast<int>(y1) + 12,
            [&](float px, float py) { return FillCoverage(SdBox(px, py, x0 - 5.0f, y0 - 5.0f, x1 + 5.0f, y1 + 10.0f)); },
            Hex(0xf2eee6));
    c.Paint(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1),
            [&](float px, float py) { return FillCoverage(SdBox(px, py, x0, y0, x1, y1)); },
            [&](float px, float py) {
                const float t = (px - x0 + (y1 - py) * 0.6f) / (x1 - x0);
                const Rgba glass = Mix(Hex(0x1c2a36), Hex(0x4f6a7c), SmoothStep(0.3f, 0.7f, t) * (1.0f - SmoothStep(0.7f, 0.95f, t)));
                return glass;
            });
    LineSegment(c, 128.0f, y0, 128.0f, y1, 4.0f, Hex(0xf2eee6));
    LineSegment(c, x0, 112.0f, x1, 112.0f, 4.0f, Hex(0xf2eee6));
    return c;
}

// Clay roof tiles in staggered rows, a few darker or weathered.
Canvas Roof()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) {
        const int row = static_cast<int>(y / 32.0f);
        const float shift = (row % 2) * 16.0f;
        const int col = static_cast<int>(std::fmod(x + shift, 256.0f) / 32.0f);
        const float fy = std::fmod(y, 32.0f) / 32.0f;
        const float fx = std::fmod(x + shift, 32.0f) / 32.0f;
        const float tone = HashSigned(481, col, row % 8);
        Rgba base = Mix(Hex(0x8f3b23), Hex(0xb5553a), 0.5f + 0.5f * tone);
        base = Mix(base, Hex(0x5c4a3a), Clamp01(TileNoise(482, U(x), U(y), 4, 3) * 1.5f - 0.3f) * 0.5f);
        // Each tile is rounded across and shadowed under the row above.
        const float round = 0.8f + 0.25f * std::sin(fx * kPi);
        const float shade = fy < 0.14f ? 0.55f + 3.0f * fy : 1.0f;
        return Scale(base, round * shade * (1.0f + 0.05f * Grain(483, x, y)));
    });
    return c;
}

// Painted barn planks running up, with dark seams and a little weathering.
Canvas Wood()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) {
        const int plank = static_cast<int>(x / 32.0f);
        const float fx = std::fmod(x, 32.0f);
        const float grain = TileLattice(491, U(x) * 64.0f, U(y) * 4.0f, 64);
        Rgba col = Mix(Hex(0x7a2e22), Hex(0x9a3d2b), 0.5f + 0.4f * HashSigned(492, plank) + 0.2f * grain);
        col = Mix(col, Hex(0x8a7b6a), Clamp01(TileNoise(493, U(x), U(y), 4, 3) - 0.2f) * 0.5f);
        if (fx < 2.5f) col = Scale(col, 0.45f);
        return Scale(col, 1.0f + 0.05f * Grain(494, x, y));
    });
    return c;
}

// Grey stone blocks in courses with mortar joints, and a narrow arched window in the middle.
Canvas Stone()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) {
        const int course = static_cast<int>(y / 32.0f);
        const float shift = (course % 2) * 24.0f;
        const float bx = std::fmod(x + shift, 64.0f);
        const float by = std::fmod(y, 32.0f);
        const int block = static_cast<int>(std::fmod(x + shift, 256.0f) / 64.0f);
        const float tone = HashSigned(501, block, course);
        Rgba col = Mix(Hex(0x7f7a70), Hex(0xa29c90), 0.5f + 0.5f * tone);
        col = Scale(col, 1.0f + 0.1f * TileNoise(502, U(x), U(y), 8, 3) + 0.05f * Grain(503, x, y));
        if (bx < 3.0f || by < 3.0f) col = Hex(0x58544c);
        return col;
    });
    c.Paint(108, 40, 148, 190,
            [](float px, float py) {
                const float box = SdBox(px, py, 114.0f, 70.0f, 142.0f, 180.0f);
                const float arch = SdCircle(px, py, 128.0f, 70.0f, 14.0f);
                return FillCoverage(std::min(box, arch));
            },
            Hex(0x1b1e24));
    return c;
}

// Corrugated metal sheets: vertical ribs, panel seams, rust streaks.
Canvas Metal()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) {
        const float rib = 0.5f + 0.5f * std::sin(x / 256.0f * 16.0f * 2.0f * kPi);
        Rgba col = Mix(Hex(0x7b8288), Hex(0xa4abb0), rib);
        const float rust = Clamp01(TileNoise(511, U(x) * 1.0f, U(y), 8, 3) * 1.6f - 0.5f);
        col = Mix(col, Hex(0x7a5438), rust * (0.3f + 0.4f * U(y)));
        if (std::fmod(y, 128.0f) < 3.0f) col = Scale(col, 0.6f);
        return Scale(col, 1.0f + 0.04f * Grain(512, x, y));
    });
    return c;
}

// A crate face: light planks inside a frame with a diagonal brace.
Canvas Crate()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) {
        const int plank = static_cast<int>(y / 43.0f);
        const float grain = TileLattice(521, U(x) * 4.0f, U(y) * 48.0f, 48);
        Rgba col = Mix(Hex(0xa47a46), Hex(0xc39a5e), 0.5f + 0.35f * HashSigned(522, plank) + 0.2f * grain);
        if (std::fmod(y, 43.0f) < 2.0f) col = Scale(col, 0.5f);
        return Scale(col, 1.0f + 0.05f * Grain(523, x, y));
    });
    const Rgba frame = Hex(0x7c5a32);
    c.Paint(0, 0, kSize, kSize,
            [](float px, float py) { return FillCoverage(-SdBox(px, py, 22.0f, 22.0f, 234.0f, 234.0f)); }, frame);
    c.Paint(0, 0, kSize, kSize, [](float px, float py) { return FillCoverage(SdSegment(px, py, 22.0f, 234.0f, 234.0f, 22.0f) - 13.0f); },
            frame);
    c.Paint(0, 0, kSize, kSize, [](float px, float py) { return StrokeCoverage(SdBox(px, py, 22.0f, 22.0f, 234.0f, 234.0f), 2.0f); },
            Hex(0x4a3520));
    for (float px : {11.0f, 245.0f}) {
        for (float py : {11.0f, 245.0f}) GlowDot(c, px, py, 3.0f, 1.0f, Hex(0x3a3a3a));
    }
    return c;
}

// A broadleaf tree: a trunk with branches under a round, lumpy crown of leaves, cut out by
// alpha. Leaf colour goes to the crown's shaded underside and lit top.
Canvas Broadleaf()
{
    Canvas c(kSize, kSize);
    c.Paint(0, 0, kSize, kSize,
            [](float px, float py) { return FillCoverage(SdBox(px, py, 120.0f, 120.0f, 136.0f, 256.0f, 3.0f)); },
            [](float px, float) { return Scale(Hex(0x5a4330), 0.8f + 0.3f * std::sin(px * 0.7f)); });
    LineSegment(c, 128.0f, 170.0f, 92.0f, 120.0f, 6.0f, Hex(0x4f3a2a));
    LineSegment(c, 128.0f, 160.0f, 170.0f, 110.0f, 6.0f, Hex(0x4f3a2a));
    c.Paint(0, 0, kSize, 200,
            [](float px, float py) {
                const float lumps = 14.0f * TileNoise(531, U(px), U(py), 4, 3) + 6.0f * Grain(532, px, py);
                const float d = std::min(SdCircle(px, py, 128.0f, 92.0f, 82.0f), std::min(SdCircle(px, py, 84.0f, 118.0f, 46.0f),
                                                                                          SdCircle(px, py, 172.0f, 116.0f, 46.0f)));
                return d + lumps < 0.0f ? 1.0f : 0.0f;
            },
            [](float px, float py) {
                const float light = Clamp01(1.0f - (py - 20.0f) / 170.0f + 0.2f * (px - 128.0f) / 128.0f);
                const float clump = TileNoise(533, U(px), U(py), 16, 2);
                Rgba col = Mix(Hex(0x1f3d19), Hex(0x5d8a35), Clamp01(0.2f + 0.8f * light + 0.35f * clump));
                return Scale(col, 1.0f + 0.12f * Grain(534, px, py));
            });
    return c;
}

// A pine: a thin trunk under tiers of drooping dark needles narrowing to the top.
Canvas Pine()
{
    Canvas c(kSize, kSize);
    c.Paint(0, 0, kSize, kSize,
            [](float px, float py) { return FillCoverage(SdBox(px, py, 123.0f, 60.0f, 133.0f, 256.0f, 2.0f)); }, Hex(0x4a3626));
    c.Paint(0, 0, kSize, 236,
            [](float px, float py) {
                if (py < 6.0f) return 0.0f;
                const float t = (py - 6.0f) / 224.0f;  // 0 at the tip, 1 at the lowest tier
                const float tier = std::fmod(t * 7.0f, 1.0f);
                const float half = 8.0f + 104.0f * t * (0.75f + 0.25f * tier);
                const float ragged = 7.0f * Grain(541, px * 0.5f, py * 0.5f) + 5.0f * TileNoise(542, U(px), U(py), 16, 2);
                return std::fabs(px - 128.0f) + ragged < half ? 1.0f : 0.0f;
            },
            [](float px, float py) {
                const float t = py / 236.0f;
                const float tier = std::fmod(t * 7.0f, 1.0f);
                Rgba col = Mix(Hex(0x2c4a2a), Hex(0x14271a), tier * 0.8f + 0.2f * t);
                col = Mix(col, Hex(0x3f6236), Clamp01((128.0f - px) / 160.0f) * 0.5f);
                return Scale(col, 1.0f + 0.15f * Grain(543, px, py));
            });
    return c;
}

// Asphalt: dark grey with a fine grain and patches of wear.
Rgba Asphalt(float x, float y, uint32_t seed)
{
    const float n = TileNoise(seed, U(x), U(y), 4, 4);
    const Rgba col = Mix(Hex(0x3b3d3f), Hex(0x4d4f50), 0.5f + 0.5f * n);
    return Scale(col, 1.0f + 0.12f * Grain(seed + 1, x, y));
}

// One stretch of the runway, as wide as the runway (u across it) and as long: white edge lines,
// a dashed centre line and, along the upper half, the wide threshold stripes ("piano keys") that
// only the runway's two end stretches show (v in 0 to 0.5 of the end texture rows, see the map).
// Opaque, drawn with the alpha test so that it stays out of the ground's cover.
Canvas Runway()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) {
        Rgba col = Asphalt(x, y, 551);
        const float u = U(x), v = U(y);
        const bool edge = (u > 0.03f && u < 0.06f) || (u > 0.94f && u < 0.97f);
        const bool centre = std::fabs(u - 0.5f) < 0.012f && std::fmod(v * 2.0f, 1.0f) < 0.55f && v >= 0.5f;
        const float key = std::fmod((u - 0.1f) / 0.8f * 8.0f, 1.0f);
        const bool threshold = v < 0.42f && v > 0.06f && u > 0.1f && u < 0.9f && key > 0.2f && key < 0.8f;
        if (edge || centre || threshold) col = Scale(Hex(0xe8e8e0), 0.95f + 0.05f * Grain(552, x, y));
        return col;
    });
    return c;
}

// The apron and taxiway: plain asphalt.
Canvas Apron()
{
    Canvas c(kSize, kSize);
    c.Shade([](float x, float y) { return Asphalt(x, y, 561); });
    return c;
}

struct Entry {
    const char* name;
    Canvas (*paint)();
    bool withAlpha;
};

// In TextureId order.
const Entry kEntries[TexCount] = {
    {"GroundGrass.ZKT", Grass, false},     {"GroundRock.ZKT", Rock, false},         {"GroundSand.ZKT", Sand, false},
    {"GroundSeabed.ZKT", Seabed, false},   {"GroundField.ZKT", Field, false},       {"GroundScorched.ZKT", Scorched, true},
    {"GroundWater.ZKT", Water, true},      {"VillageWall.ZKT", Wall, false},        {"VillageRoof.ZKT", Roof, false},
    {"VillageWood.ZKT", Wood, false},      {"VillageStone.ZKT", Stone, false},      {"VillageMetal.ZKT", Metal, false},
    {"VillageCrate.ZKT", Crate, false},    {"VillageBroadleaf.ZKT", Broadleaf, true}, {"VillagePine.ZKT", Pine, true},
    {"GroundRunway.ZKT", Runway, true},    {"GroundApron.ZKT", Apron, true},
};

}  // namespace

std::vector<std::string> WorldTextureNames()
{
    std::vector<std::string> names;
    for (const Entry& e : kEntries) names.emplace_back(e.name);
    return names;
}

std::vector<WorldTexture> PaintWorldTextures()
{
    std::vector<WorldTexture> textures;
    for (const Entry& e : kEntries) textures.push_back(WorldTexture{e.name, e.paint(), e.withAlpha});
    return textures;
}

}  // namespace zk::datagen::world
