#include "tools/datagen/Areas.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/Style.h"

#include <cmath>
#include <string>
#include <vector>

namespace zk::datagen {

namespace {

// The selection screen puts mission item i at (200, 164 + 16 i) and the map-kind picture's
// top-left corner at (569, 219); the briefing centres the mission picture on (655, 302).
constexpr float kListX = 200.0f;
constexpr float kListY = 164.0f;
constexpr float kRow = 16.0f;
constexpr int kListRows = 14;
constexpr float kMapX = 569.0f;
constexpr float kMapY = 219.0f;
constexpr int kMapW = 160;
constexpr int kMapH = 120;
constexpr int kMissionW = 176;
constexpr int kMissionH = 132;

// Colours of the scenes: daylight over the plains, the valley and the coast.
const Rgba SkyHigh = Hex(0x3d6f9e);
const Rgba SkyLow = Hex(0xa9c6dc);
const Rgba Haze = Hex(0xd9e4ea);
const Rgba Cloud = Hex(0xf4f7f9);
const Rgba Grass = Hex(0x5f8a47);
const Rgba GrassFar = Hex(0x87a676);
const Rgba Field = Hex(0xa79b5c);
const Rgba Wall = Hex(0xd8cdb6);
const Rgba Roof = Hex(0xa4472f);
const Rgba SeaDeep = Hex(0x1d4e6e);
const Rgba SeaNear = Hex(0x2f6f8f);
const Rgba Sand = Hex(0xd7c48f);
const Rgba Grey = Hex(0x59636b);
const Rgba Enemy = Hex(0xb8342c);
const Rgba Friend = Hex(0x2d3f57);

int Lo(float v) { return static_cast<int>(std::floor(v)); }
int Hi(float v) { return static_cast<int>(std::ceil(v)); }

void Box(Canvas& c, float x0, float y0, float x1, float y1, const Rgba& colour)
{
    c.Paint(Lo(x0), Lo(y0), Hi(x1), Hi(y1), [&](float x, float y) { return FillCoverage(SdBox(x, y, x0, y0, x1, y1)); },
            colour);
}

void Polygon(Canvas& c, const std::vector<Point2>& points, const Rgba& colour)
{
    float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (const Point2& p : points) {
        x0 = std::fmin(x0, p.x);
        y0 = std::fmin(y0, p.y);
        x1 = std::fmax(x1, p.x);
        y1 = std::fmax(y1, p.y);
    }
    c.Paint(Lo(x0) - 1, Lo(y0) - 1, Hi(x1) + 1, Hi(y1) + 1,
            [&](float x, float y) { return FillCoverage(SdPolygon(x, y, points)); }, colour);
}

// Sky from SkyHigh at the top of the box to the haze at the horizon, haze below it down to the
// bottom so that no unpainted gap is left under a ridge.
void Sky(Canvas& c, int x0, int y0, int x1, float horizon)
{
    c.Paint(x0, y0, x1, c.Height(), [](float, float) { return 1.0f; },
            [&](float, float y) {
                const float t = Clamp01((y - static_cast<float>(y0)) / (horizon - static_cast<float>(y0)));
                return t < 0.75f ? Mix(SkyHigh, SkyLow, t / 0.75f) : Mix(SkyLow, Haze, (t - 0.75f) / 0.25f);
            });
}

// A heap of soft puffs around (cx, cy), flatter at the bottom.
void CloudBank(Canvas& c, float cx, float cy, float width, uint32_t seed, float alpha = 0.95f)
{
    const int puffs = 5 + static_cast<int>(width / 14.0f);
    for (int i = 0; i < puffs; ++i) {
        const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(puffs);
        const float x = cx + (t - 0.5f) * width;
        const float lift = std::sin(t * 3.14159265f);
        const float r = width * (0.08f + 0.07f * lift) * (0.8f + 0.4f * HashUnit(seed, i));
        const float y = cy - lift * r * 0.7f;
        GlowDot(c, x, y, r * 0.75f, r * 0.4f, WithAlpha(Cloud, alpha));
        // Shade under each puff.
        GlowDot(c, x, y + r * 0.55f, r * 0.35f, r * 0.3f, WithAlpha(Hex(0xb9c8d4), 0.35f * alpha));
    }
}

// Rolling ground from `top` down to the box's bottom, its ridge a sum of sines.
void Hills(Canvas& c, int x0, int x1, int y1, float top, float amplitude, float phase, const Rgba& near,
           const Rgba& far)
{
    c.Paint(x0, Lo(top - amplitude) - 1, x1, y1,
            [&](float x, float y) {
                const float ridge = top + amplitude * (0.6f * std::sin(x * 0.045f + phase) + 0.4f * std::sin(x * 0.11f + phase * 2.0f));
                return Clamp01(y - ridge + 0.5f);
            },
            [&](float x, float y) {
                const float t = Clamp01((y - top) / (static_cast<float>(y1) - top));
                const float grain = 0.04f * FractalNoise(7, x * 0.08f, y * 0.08f, 3);
                return Scale(Mix(far, near, t), 1.0f + grain);
            });
}

// A house facing us: walls, a pitched roof, a door.
void House(Canvas& c, float x, float ground, float w, float h, const Rgba& roof)
{
    Box(c, x, ground - h, x + w, ground, Wall);
    Polygon(c, {{x - 1.5f, ground - h}, {x + w * 0.5f, ground - h - w * 0.45f}, {x + w + 1.5f, ground - h}}, roof);
    Box(c, x + w * 0.4f, ground - h * 0.55f, x + w * 0.6f, ground, Scale(Wall, 0.55f));
}

// The village church: nave, tower, spire and cross.
void Church(Canvas& c, float x, float ground, float scale)
{
    House(c, x, ground, 16.0f * scale, 9.0f * scale, Scale(Roof, 0.8f));
    const float tx = x + 16.0f * scale;
    Box(c, tx, ground - 20.0f * scale, tx + 6.0f * scale, ground, Scale(Wall, 0.92f));
    Polygon(c, {{tx - 0.5f, ground - 20.0f * scale}, {tx + 3.0f * scale, ground - 31.0f * scale}, {tx + 6.0f * scale + 0.5f, ground - 20.0f * scale}},
            Hex(0x4a5560));
    LineSegment(c, tx + 3.0f * scale, ground - 31.0f * scale, tx + 3.0f * scale, ground - 35.0f * scale, 1.0f, Hex(0x30363c));
    LineSegment(c, tx + 1.6f * scale, ground - 33.5f * scale, tx + 4.4f * scale, ground - 33.5f * scale, 1.0f, Hex(0x30363c));
}

// Water from the horizon down, darker and brighter in bands, with a few glints.
void Sea(Canvas& c, int x0, int x1, float horizon, int y1, uint32_t seed)
{
    c.Paint(x0, Lo(horizon), x1, y1, [](float, float) { return 1.0f; },
            [&](float x, float y) {
                const float t = Clamp01((y - horizon) / (static_cast<float>(y1) - horizon));
                const float swell = 0.06f * std::sin(y * 0.9f + 0.6f * std::sin(x * 0.07f));
                return Scale(Mix(Mix(SeaNear, Haze, 0.35f), SeaDeep, std::sqrt(t)), 1.0f + swell);
            });
    for (int i = 0; i < 26; ++i) {
        const float y = horizon + 3.0f + (static_cast<float>(y1) - horizon - 4.0f) * HashUnit(seed, i, 1);
        const float x = static_cast<float>(x0) + static_cast<float>(x1 - x0) * HashUnit(seed, i, 2);
        const float len = 3.0f + 6.0f * (y - horizon) / (static_cast<float>(y1) - horizon);
        LineSegment(c, x, y, x + len, y, 0.8f, WithAlpha(Cloud, 0.45f));
    }
}

// A fighter seen from the side, nose towards `dir` (+1 right, -1 left).
void Jet(Canvas& c, float x, float y, float size, float dir, const Rgba& colour)
{
    auto P = [&](float u, float v) { return Point2{x + dir * u * size, y + v * size}; };
    Polygon(c, {P(0.5f, 0.0f), P(0.3f, -0.06f), P(-0.35f, -0.07f), P(-0.5f, -0.3f), P(-0.58f, -0.3f), P(-0.52f, 0.05f), P(0.3f, 0.06f)},
            colour);
    Polygon(c, {P(0.05f, 0.02f), P(-0.3f, 0.18f), P(-0.38f, 0.18f), P(-0.2f, 0.02f)}, Scale(colour, 0.8f));
    Polygon(c, {P(0.33f, -0.05f), P(0.22f, -0.12f), P(0.1f, -0.07f)}, WithAlpha(Hex(0x9fc4dc), colour.a));
}

// A warship, bow towards `dir`: hull, superstructure, mast, gun, and its wake behind.
void Frigate(Canvas& c, float x, float waterline, float length, float dir, const Rgba& hull)
{
    auto P = [&](float u, float v) { return Point2{x + dir * u * length, waterline + v * length}; };
    for (int i = 0; i < 3; ++i) {
        const float u = -0.55f - 0.2f * static_cast<float>(i);
        LineSegment(c, P(u, 0.01f).x, P(u, 0.01f).y, P(u - 0.18f, 0.015f).x, P(u - 0.18f, 0.015f).y, 1.2f,
                    WithAlpha(Cloud, 0.6f - 0.18f * static_cast<float>(i)));
    }
    Polygon(c, {P(0.5f, -0.06f), P(0.42f, 0.03f), P(-0.5f, 0.03f), P(-0.5f, -0.05f)}, hull);
    Polygon(c, {P(0.15f, -0.06f), P(0.1f, -0.13f), P(-0.2f, -0.13f), P(-0.25f, -0.06f)}, Scale(hull, 1.25f));
    Polygon(c, {P(0.02f, -0.13f), P(-0.02f, -0.19f), P(-0.12f, -0.19f), P(-0.14f, -0.13f)}, Scale(hull, 1.4f));
    const Point2 mastFoot = P(-0.06f, -0.19f);
    const Point2 mastTop = P(-0.06f, -0.3f);
    LineSegment(c, mastFoot.x, mastFoot.y, mastTop.x, mastTop.y, 1.0f, Scale(hull, 0.8f));
    const Point2 gun = P(0.28f, -0.08f);
    const Point2 barrel = P(0.4f, -0.1f);
    Box(c, std::fmin(gun.x, gun.x - dir * 3.0f), gun.y - 2.0f, std::fmax(gun.x, gun.x - dir * 3.0f) + 1.0f, gun.y + 1.0f,
        Scale(hull, 1.3f));
    LineSegment(c, gun.x, gun.y - 0.5f, barrel.x, barrel.y, 1.0f, Scale(hull, 0.8f));
}

// Amber target marks around the box.
void Target(Canvas& c, float x0, float y0, float x1, float y1)
{
    CornerBrackets(c, x0, y0, x1, y1, std::fmin(x1 - x0, y1 - y0) * 0.3f, 1.4f, palette::Accent);
}

// The thin steel frame round every small picture, with amber corners.
void Frame(Canvas& c)
{
    const float w = static_cast<float>(c.Width());
    const float h = static_cast<float>(c.Height());
    c.Paint(0, 0, c.Width(), c.Height(),
            [&](float x, float y) { return StrokeCoverage(SdBox(x, y, 1.0f, 1.0f, w - 1.0f, h - 1.0f), 1.4f); },
            palette::Line);
    CornerBrackets(c, 1.0f, 1.0f, w - 1.0f, h - 1.0f, 12.0f, 2.0f, palette::Accent);
}

// ---------------------------------------------------------------------------------------------
// The map-kind pictures, 160 x 120: sky, land, sea.

void SkyPicture(DataTree& tree)
{
    Canvas c(kMapW, kMapH);
    Sky(c, 0, 0, kMapW, 120.0f);
    CloudBank(c, 40.0f, 92.0f, 90.0f, 3);
    CloudBank(c, 125.0f, 70.0f, 70.0f, 4, 0.85f);
    CloudBank(c, 100.0f, 112.0f, 120.0f, 5);
    CloudBank(c, 30.0f, 34.0f, 40.0f, 6, 0.6f);
    Jet(c, 82.0f, 44.0f, 34.0f, 1.0f, Friend);
    Frame(c);
    tree.Image("Menu/SkyMission.ZKT", c, false);
}

void LandPicture(DataTree& tree)
{
    Canvas c(kMapW, kMapH);
    Sky(c, 0, 0, kMapW, 62.0f);
    CloudBank(c, 120.0f, 26.0f, 50.0f, 8, 0.8f);
    Hills(c, 0, kMapW, kMapH, 50.0f, 8.0f, 0.4f, GrassFar, Mix(GrassFar, Haze, 0.4f));
    Hills(c, 0, kMapW, kMapH, 74.0f, 6.0f, 2.1f, Grass, GrassFar);
    // Fields and a road into the village.
    Polygon(c, {{10.0f, 104.0f}, {52.0f, 96.0f}, {64.0f, 116.0f}, {14.0f, 120.0f}}, WithAlpha(Field, 0.8f));
    Polygon(c, {{74.0f, 120.0f}, {84.0f, 120.0f}, {92.0f, 92.0f}, {89.0f, 92.0f}}, Hex(0xb7ab8a));
    House(c, 58.0f, 92.0f, 12.0f, 8.0f, Roof);
    House(c, 97.0f, 94.0f, 13.0f, 8.0f, Roof);
    House(c, 113.0f, 98.0f, 11.0f, 7.0f, Scale(Roof, 0.85f));
    Church(c, 72.0f, 90.0f, 0.9f);
    for (int i = 0; i < 7; ++i) {
        const float x = 8.0f + 21.0f * static_cast<float>(i) + 6.0f * HashUnit(12, i);
        const float y = 88.0f + 10.0f * HashUnit(13, i);
        GlowDot(c, x, y, 3.5f, 1.0f, Scale(Grass, 0.6f));
    }
    Frame(c);
    tree.Image("Menu/LandMission.ZKT", c, false);
}

void SeaPicture(DataTree& tree)
{
    Canvas c(kMapW, kMapH);
    Sky(c, 0, 0, kMapW, 56.0f);
    CloudBank(c, 40.0f, 30.0f, 60.0f, 9, 0.85f);
    Sea(c, 0, kMapW, 56.0f, kMapH, 10);
    // The coast on the right: cliffs, a beach, a lighthouse.
    Polygon(c, {{100.0f, 56.5f}, {112.0f, 44.0f}, {132.0f, 40.0f}, {160.0f, 42.0f}, {160.0f, 92.0f}, {138.0f, 84.0f}, {118.0f, 66.0f}},
            Mix(Grass, Haze, 0.15f));
    Polygon(c, {{104.0f, 57.0f}, {118.0f, 66.0f}, {138.0f, 84.0f}, {160.0f, 92.0f}, {160.0f, 98.0f}, {134.0f, 88.0f}, {100.0f, 58.0f}}, Sand);
    Box(c, 140.0f, 24.0f, 145.0f, 42.0f, Cloud);
    Box(c, 140.0f, 29.0f, 145.0f, 32.0f, Enemy);
    Polygon(c, {{139.0f, 24.0f}, {142.5f, 19.0f}, {146.0f, 24.0f}}, Hex(0x30363c));
    Frigate(c, 52.0f, 84.0f, 70.0f, -1.0f, Grey);
    Frame(c);
    tree.Image("Menu/SeaMission.ZKT", c, false);
}

// ---------------------------------------------------------------------------------------------
// One picture per shipped mission, 176 x 132; mission m is "Menu/Mission<m + 2>.ZKT".

// Air patrol: two bandits coming out of the clouds over the plains.
Canvas AirPatrolPicture()
{
    Canvas c(kMissionW, kMissionH);
    Sky(c, 0, 0, kMissionW, 104.0f);
    Hills(c, 0, kMissionW, kMissionH, 108.0f, 3.0f, 1.0f, GrassFar, Mix(GrassFar, Haze, 0.6f));
    CloudBank(c, 44.0f, 96.0f, 90.0f, 21);
    CloudBank(c, 140.0f, 80.0f, 70.0f, 22, 0.9f);
    CloudBank(c, 120.0f, 30.0f, 44.0f, 23, 0.6f);
    Jet(c, 118.0f, 52.0f, 36.0f, -1.0f, Enemy);
    Target(c, 98.0f, 40.0f, 138.0f, 64.0f);
    Jet(c, 62.0f, 38.0f, 26.0f, -1.0f, Enemy);
    Target(c, 48.0f, 29.0f, 76.0f, 47.0f);
    return c;
}

// Village strike: two depots by the valley's village; the church must not be hit.
Canvas VillageStrikePicture()
{
    Canvas c(kMissionW, kMissionH);
    Sky(c, 0, 0, kMissionW, 58.0f);
    CloudBank(c, 30.0f, 24.0f, 50.0f, 31, 0.8f);
    Hills(c, 0, kMissionW, kMissionH, 46.0f, 9.0f, 1.2f, GrassFar, Mix(GrassFar, Haze, 0.45f));
    Hills(c, 0, kMissionW, kMissionH, 70.0f, 5.0f, 3.0f, Grass, GrassFar);
    House(c, 22.0f, 96.0f, 14.0f, 9.0f, Roof);
    House(c, 40.0f, 100.0f, 12.0f, 8.0f, Scale(Roof, 0.85f));
    Church(c, 64.0f, 96.0f, 1.1f);
    House(c, 98.0f, 98.0f, 13.0f, 8.0f, Roof);
    // The depots: long grey sheds with stacked crates, marked as targets.
    for (const float x : {122.0f, 146.0f}) {
        Box(c, x, 103.0f, x + 20.0f, 112.0f, Hex(0x6b6f62));
        Polygon(c, {{x - 1.0f, 103.5f}, {x + 10.0f, 98.0f}, {x + 21.0f, 103.5f}}, Hex(0x4f544a));
        Box(c, x + 3.0f, 113.0f, x + 9.0f, 118.0f, Hex(0x8a6d3f));
        Box(c, x + 11.0f, 113.0f, x + 17.0f, 118.0f, Hex(0x7a5f37));
        Target(c, x - 4.0f, 94.0f, x + 24.0f, 121.0f);
    }
    // A thin white ring round the church: spare it.
    c.Paint(56, 56, 104, 106, [](float x, float y) { return StrokeCoverage(SdCircle(x, y, 78.0f, 82.0f, 20.0f), 1.2f); },
            WithAlpha(Cloud, 0.8f));
    return c;
}

// Coastal watch: the frigate sailing west along the coast, a fighter above it.
Canvas CoastalWatchPicture()
{
    Canvas c(kMissionW, kMissionH);
    Sky(c, 0, 0, kMissionW, 60.0f);
    CloudBank(c, 130.0f, 24.0f, 60.0f, 41, 0.8f);
    Sea(c, 0, kMissionW, 60.0f, kMissionH, 42);
    Polygon(c, {{0.0f, 48.0f}, {30.0f, 44.0f}, {62.0f, 52.0f}, {80.0f, 60.5f}, {0.0f, 60.5f}}, Mix(Grass, Haze, 0.35f));
    Polygon(c, {{0.0f, 60.0f}, {80.0f, 60.0f}, {70.0f, 63.0f}, {0.0f, 64.0f}}, Sand);
    Frigate(c, 96.0f, 96.0f, 90.0f, -1.0f, Grey);
    Target(c, 46.0f, 64.0f, 146.0f, 102.0f);
    Jet(c, 122.0f, 40.0f, 20.0f, -1.0f, Enemy);
    return c;
}

// Escort: the player's wingman in his strike aircraft, three raiders closing.
Canvas EscortPicture()
{
    Canvas c(kMissionW, kMissionH);
    Sky(c, 0, 0, kMissionW, 112.0f);
    Hills(c, 0, kMissionW, kMissionH, 114.0f, 3.0f, 0.2f, GrassFar, Mix(GrassFar, Haze, 0.6f));
    CloudBank(c, 60.0f, 108.0f, 120.0f, 51);
    CloudBank(c, 150.0f, 44.0f, 40.0f, 52, 0.6f);
    Jet(c, 58.0f, 70.0f, 56.0f, 1.0f, Friend);
    // A blue ring: the wingman to keep alive.
    c.Paint(20, 40, 100, 100, [](float x, float y) { return StrokeCoverage(SdCircle(x, y, 58.0f, 68.0f, 30.0f), 1.4f); },
            WithAlpha(palette::Ice, 0.9f));
    const float raiders[3][2] = {{132.0f, 34.0f}, {152.0f, 50.0f}, {140.0f, 72.0f}};
    for (const auto& r : raiders) {
        Jet(c, r[0], r[1], 18.0f, -1.0f, Enemy);
        Target(c, r[0] - 12.0f, r[1] - 9.0f, r[0] + 12.0f, r[1] + 7.0f);
    }
    return c;
}

// Reconnaissance: the camera's view down on the village church, with the way home.
Canvas ReconPicture()
{
    Canvas c(kMissionW, kMissionH);
    // Seen from above: fields in a patchwork, a road, roofs.
    c.Shade([](float x, float y) {
        const int fx = static_cast<int>(std::floor((x + 0.4f * y) / 34.0f));
        const int fy = static_cast<int>(std::floor((y - 0.2f * x) / 28.0f));
        const float pick = HashUnit(61, fx, fy);
        const Rgba base = pick < 0.4f ? Grass : pick < 0.75f ? GrassFar : Field;
        return Scale(base, 0.95f + 0.08f * FractalNoise(62, x * 0.1f, y * 0.1f, 3));
    });
    c.Paint(0, 0, kMissionW, kMissionH, [](float x, float y) { return StrokeCoverage(SdSegment(x, y, 0.0f, 104.0f, 176.0f, 52.0f), 4.0f); },
            Hex(0xb7ab8a));
    const float roofs[5][3] = {{52.0f, 60.0f, 0.0f}, {70.0f, 88.0f, 1.0f}, {116.0f, 54.0f, 0.0f}, {128.0f, 86.0f, 1.0f}, {40.0f, 86.0f, 1.0f}};
    for (const auto& r : roofs) {
        Box(c, r[0], r[1], r[0] + 12.0f, r[1] + 9.0f, Roof);
        LineSegment(c, r[0], r[1] + 4.5f, r[0] + 12.0f, r[1] + 4.5f, 1.0f, Scale(Roof, 0.7f));
    }
    // The church from above: a cross-shaped roof with its tower.
    Box(c, 78.0f, 58.0f, 104.0f, 68.0f, Hex(0x5b646d));
    Box(c, 90.0f, 50.0f, 98.0f, 76.0f, Hex(0x5b646d));
    Box(c, 102.0f, 59.0f, 110.0f, 67.0f, Hex(0x3f464d));
    // The viewfinder: dimmed edges, frame, cross and the route home.
    c.Paint(0, 0, kMissionW, kMissionH,
            [](float x, float y) { return SdBox(x, y, 48.0f, 30.0f, 136.0f, 100.0f) > 0.0f ? 1.0f : 0.0f; },
            WithAlpha(palette::Night, 0.35f));
    CornerBrackets(c, 48.0f, 30.0f, 136.0f, 100.0f, 14.0f, 1.6f, Cloud);
    LineSegment(c, 86.0f, 63.0f, 98.0f, 63.0f, 1.0f, WithAlpha(Cloud, 0.8f));
    LineSegment(c, 92.0f, 57.0f, 92.0f, 69.0f, 1.0f, WithAlpha(Cloud, 0.8f));
    for (int i = 0; i < 6; ++i) {
        const float t0 = static_cast<float>(i) / 6.0f;
        const float t1 = t0 + 0.09f;
        LineSegment(c, 36.0f - 30.0f * t0, 110.0f + 18.0f * t0, 36.0f - 30.0f * t1, 110.0f + 18.0f * t1, 1.6f, palette::Accent);
    }
    GlowDot(c, 8.0f, 126.0f, 2.5f, 3.0f, palette::AccentHot);
    return c;
}

// Harbour raid: two floating docks off the coast, a patrol fighter over them.
Canvas HarbourRaidPicture()
{
    Canvas c(kMissionW, kMissionH);
    Sky(c, 0, 0, kMissionW, 54.0f);
    CloudBank(c, 50.0f, 22.0f, 60.0f, 71, 0.7f);
    Sea(c, 0, kMissionW, 54.0f, kMissionH, 72);
    Polygon(c, {{120.0f, 54.5f}, {140.0f, 44.0f}, {176.0f, 42.0f}, {176.0f, 54.5f}}, Mix(Grass, Haze, 0.4f));
    // The docks: pontoons with cranes and containers.
    const float docks[2][3] = {{34.0f, 96.0f, 1.0f}, {102.0f, 80.0f, 0.75f}};
    for (const auto& d : docks) {
        const float x = d[0], y = d[1], s = d[2];
        Box(c, x, y, x + 46.0f * s, y + 7.0f * s, Hex(0x4d5358));
        Box(c, x + 4.0f * s, y - 6.0f * s, x + 14.0f * s, y, Hex(0x9a5b34));
        Box(c, x + 15.0f * s, y - 6.0f * s, x + 25.0f * s, y, Hex(0x3f6a7a));
        Box(c, x + 15.0f * s, y - 11.0f * s, x + 25.0f * s, y - 6.0f * s, Hex(0x8a7a3a));
        LineSegment(c, x + 34.0f * s, y, x + 34.0f * s, y - 22.0f * s, 1.4f, palette::Accent);
        LineSegment(c, x + 34.0f * s, y - 22.0f * s, x + 22.0f * s, y - 18.0f * s, 1.2f, palette::Accent);
        LineSegment(c, x + 26.0f * s, y - 19.0f * s, x + 26.0f * s, y - 12.0f * s, 0.8f, Hex(0x30363c));
        LineSegment(c, x - 4.0f, y + 8.0f * s, x + 50.0f * s, y + 8.0f * s, 1.0f, WithAlpha(Cloud, 0.5f));
        Target(c, x - 5.0f, y - 26.0f * s, x + 51.0f * s, y + 11.0f * s);
    }
    Jet(c, 140.0f, 30.0f, 22.0f, -1.0f, Enemy);
    return c;
}

// ---------------------------------------------------------------------------------------------

// The selection screen, 800 x 600 and opaque, in the main menu's look: the header band, a
// panel for the mission list at (200, 164), a framed window for the map-kind picture at
// (569, 219), and the back zone's mark around (32, 568).
void SelectionBackground(DataTree& tree)
{
    using namespace palette;
    Canvas c(800, 600);
    PaintBackdrop(c, 17, 660.0f, 260.0f, 32);

    // Header: a dark band, the emblem and an amber rule, as on the main menu.
    c.Paint(0, 0, 800, 66, [](float, float) { return 1.0f; },
            [](float, float y) { return WithAlpha(Night, 0.6f - 0.2f * y / 66.0f); });
    Emblem(c, 62.0f, 33.0f, 44.0f, WithAlpha(Accent, 0.9f), WithAlpha(AccentHot, 0.9f));
    LineSegment(c, 96.0f, 22.0f, 96.0f, 44.0f, 1.0f, WithAlpha(Line, 0.9f));
    LineSegment(c, 0.0f, 66.0f, 800.0f, 66.0f, 1.0f, WithAlpha(Line, 0.9f));
    c.Paint(40, 64, 260, 69, [](float x, float) { return 1.0f - SmoothStep(180.0f, 260.0f, x); }, Accent);

    // The mission list: a panel with a ruled row per mission and a marker strip on its left.
    const float px0 = kListX - 34.0f;
    const float py0 = kListY - 22.0f;
    const float px1 = 520.0f;
    const float py1 = kListY + kRow * static_cast<float>(kListRows) + 12.0f;
    Panel(c, px0, py0, px1, py1, 6.0f, WithAlpha(Night, 0.62f), WithAlpha(Line, 0.85f));
    CornerBrackets(c, px0 - 4.0f, py0 - 4.0f, px1 + 4.0f, py1 + 4.0f, 18.0f, 2.0f, Accent);
    LineSegment(c, px0 + 12.0f, kListY - 9.0f, px1 - 12.0f, kListY - 9.0f, 1.0f, WithAlpha(Accent, 0.6f));
    for (int i = 0; i < kListRows; ++i) {
        const float y = kListY + kRow * static_cast<float>(i);
        // A small diamond ahead of each row; the rule beneath it fades to the right.
        const float cx = kListX - 14.0f;
        const float cy = y + 7.0f;
        Polygon(c, {{cx, cy - 3.0f}, {cx + 3.0f, cy}, {cx, cy + 3.0f}, {cx - 3.0f, cy}}, WithAlpha(Mist, 0.45f));
        c.Paint(static_cast<int>(kListX) - 6, static_cast<int>(y + kRow) - 1, static_cast<int>(px1) - 14,
                static_cast<int>(y + kRow), [](float x, float) { return 1.0f - SmoothStep(380.0f, 505.0f, x); },
                WithAlpha(Line, 0.3f));
    }

    // The map-kind window: a frame just outside the 160 x 120 picture, a caption rule above and
    // a compass rose below.
    const float mx0 = kMapX - 8.0f;
    const float my0 = kMapY - 8.0f;
    const float mx1 = kMapX + static_cast<float>(kMapW) + 8.0f;
    const float my1 = kMapY + static_cast<float>(kMapH) + 8.0f;
    Panel(c, mx0, my0, mx1, my1, 5.0f, WithAlpha(Night, 0.7f), WithAlpha(Line, 0.9f));
    CornerBrackets(c, mx0 - 4.0f, my0 - 4.0f, mx1 + 4.0f, my1 + 4.0f, 16.0f, 2.0f, Accent);
    LineSegment(c, mx0, my0 - 18.0f, mx1, my0 - 18.0f, 1.0f, WithAlpha(Line, 0.8f));
    c.Paint(static_cast<int>(mx0), static_cast<int>(my0) - 20, static_cast<int>(mx0) + 60, static_cast<int>(my0) - 17,
            [](float, float) { return 1.0f; }, WithAlpha(Accent, 0.85f));
    const float rx = (mx0 + mx1) * 0.5f;
    const float ry = my1 + 70.0f;
    c.Paint(static_cast<int>(rx) - 60, static_cast<int>(ry) - 60, static_cast<int>(rx) + 60, static_cast<int>(ry) + 60,
            [&](float x, float y) { return StrokeCoverage(SdCircle(x, y, rx, ry, 44.0f), 1.2f); }, WithAlpha(Mist, 0.45f));
    for (int q = 0; q < 8; ++q) {
        const float a = static_cast<float>(q) * 0.785398f;
        const float r0 = q % 2 == 0 ? 16.0f : 30.0f;
        LineSegment(c, rx + std::cos(a) * r0, ry + std::sin(a) * r0, rx + std::cos(a) * 52.0f, ry + std::sin(a) * 52.0f,
                    q % 2 == 0 ? 1.6f : 1.0f, WithAlpha(q == 6 ? Accent : Mist, 0.55f));
    }

    // Footer band with the back zone: a ring and a chevron pointing left around (32, 568).
    c.Paint(0, 536, 800, 600, [](float, float) { return 1.0f; }, WithAlpha(Night, 0.55f));
    LineSegment(c, 0.0f, 536.0f, 800.0f, 536.0f, 1.0f, WithAlpha(Line, 0.9f));
    c.Paint(0, 536, 70, 600, [](float x, float y) { return StrokeCoverage(SdCircle(x, y, 32.0f, 568.0f, 22.0f), 1.6f); },
            WithAlpha(Accent, 0.85f));
    LineSegment(c, 37.0f, 558.0f, 27.0f, 568.0f, 2.6f, AccentHot);
    LineSegment(c, 27.0f, 568.0f, 37.0f, 578.0f, 2.6f, AccentHot);
    for (int x = 80; x <= 560; x += 10) {
        const float len = x % 50 == 0 ? 10.0f : 5.0f;
        LineSegment(c, static_cast<float>(x), 560.0f, static_cast<float>(x), 560.0f + len, 1.0f,
                    WithAlpha(Mist, x % 50 == 0 ? 0.5f : 0.25f));
    }
    tree.Image("Menu/Mission.ZKT", c, false);
}

// The briefing screen fetches twenty pictures, "Menu/Mission1.ZKT" to "Menu/Mission20.ZKT", when
// it is built, though it shows only those of missions that exist (mission m: file m + 2). The
// numbers no shipped mission uses get this one: the plains under a clear sky with an empty
// target bracket, for a mission that brings no picture of its own.
Canvas SparePicture()
{
    Canvas c(kMissionW, kMissionH);
    Sky(c, 0, 0, kMissionW, 100.0f);
    Hills(c, 0, kMissionW, kMissionH, 100.0f, 4.0f, 0.4f, GrassFar, Mix(GrassFar, Haze, 0.6f));
    CloudBank(c, 60.0f, 70.0f, 80.0f, 31, 0.8f);
    Target(c, 64.0f, 40.0f, 112.0f, 76.0f);
    return c;
}

constexpr int kBriefingPictures = 20;

void MissionPictures(DataTree& tree)
{
    Canvas (*const pictures[])() = {AirPatrolPicture, VillageStrikePicture, CoastalWatchPicture,
                                    EscortPicture,    ReconPicture,         HarbourRaidPicture};
    int m = 0;
    for (auto* paint : pictures) {
        Canvas c = paint();
        Frame(c);
        tree.Image("Menu/Mission" + std::to_string(m + 2) + ".ZKT", c, false);
        ++m;
    }
    Canvas spare = SparePicture();
    Frame(spare);
    for (int file = 1; file <= kBriefingPictures; ++file) {
        if (file >= 2 && file < m + 2) continue;
        tree.Image("Menu/Mission" + std::to_string(file) + ".ZKT", spare, false);
    }
}

}  // namespace

void MissionMenuArt(DataTree& tree)
{
    SelectionBackground(tree);
    SkyPicture(tree);
    LandPicture(tree);
    SeaPicture(tree);
    MissionPictures(tree);
}

void MissionMenuTexts(LanguageFile& file)
{
    (void)file;
}

}  // namespace zk::datagen
