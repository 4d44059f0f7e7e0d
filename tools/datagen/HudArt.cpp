// The cockpit display: thin green lines and amber warnings on transparent, the radar's frame,
// blips and the three zones' radar maps, and the landing arrow hung over the approach.
//
// Where each image lands is fixed by the display: the panel's bottom-left corner sits 46 pixels
// below the screen's, the bars are clipped to their top 12 rows and placed by their bottom-left
// corner, the radar map fills the 128 x 128 square under the radar frame, and the horizon is drawn
// turned half round in level flight (its transform is the negated roll), so it is painted upside
// down.
#include "tools/datagen/Areas.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/SkyKit.h"
#include "tools/datagen/Style.h"
#include "tools/datagen/VectorMath.h"
#include "tools/datagen/World.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zk::datagen {

namespace {

constexpr float kPi = 3.14159265f;

namespace hud {
inline const Rgba Green = Hex(0x6dff8e);
inline const Rgba GreenDim = Hex(0x3fbf62);
inline const Rgba Amber = Hex(0xffb23e);
inline const Rgba Red = Hex(0xff4a3d);
inline const Rgba Plate = Hex(0x07110c);
}  // namespace hud

// ---- Stroke lettering -------------------------------------------------------------------------

// Capitals as polylines on a 4 x 6 grid (y down); a negative x starts a new line.
const std::vector<Point2>& Glyph(char c)
{
    static const std::vector<Point2> none;
    static const struct {
        char c;
        std::vector<Point2> p;
    } glyphs[] = {
        {'A', {{0, 6}, {0, 2}, {2, 0}, {4, 2}, {4, 6}, {-1, 0}, {0, 3.5f}, {4, 3.5f}}},
        {'B', {{0, 3}, {3, 3}, {4, 4}, {4, 5}, {3, 6}, {0, 6}, {0, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}}},
        {'C', {{4, 1}, {3, 0}, {1, 0}, {0, 1}, {0, 5}, {1, 6}, {3, 6}, {4, 5}}},
        {'D', {{0, 0}, {0, 6}, {2.5f, 6}, {4, 4.5f}, {4, 1.5f}, {2.5f, 0}, {0, 0}}},
        {'E', {{4, 0}, {0, 0}, {0, 6}, {4, 6}, {-1, 0}, {0, 3}, {3, 3}}},
        {'F', {{4, 0}, {0, 0}, {0, 6}, {-1, 0}, {0, 3}, {3, 3}}},
        {'G', {{4, 1}, {3, 0}, {1, 0}, {0, 1}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 3.5f}, {2.5f, 3.5f}}},
        {'H', {{0, 0}, {0, 6}, {-1, 0}, {4, 0}, {4, 6}, {-1, 0}, {0, 3}, {4, 3}}},
        {'I', {{1, 0}, {3, 0}, {-1, 0}, {2, 0}, {2, 6}, {-1, 0}, {1, 6}, {3, 6}}},
        {'K', {{0, 0}, {0, 6}, {-1, 0}, {4, 0}, {0, 4}, {-1, 0}, {1.2f, 2.8f}, {4, 6}}},
        {'L', {{0, 0}, {0, 6}, {4, 6}}},
        {'M', {{0, 6}, {0, 0}, {2, 3}, {4, 0}, {4, 6}}},
        {'N', {{0, 6}, {0, 0}, {4, 6}, {4, 0}}},
        {'O', {{1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}}},
        {'P', {{0, 6}, {0, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {0, 3}}},
        {'R', {{0, 6}, {0, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {0, 3}, {-1, 0}, {2, 3}, {4, 6}}},
        {'S', {{4, 1}, {3, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 3}, {3, 3}, {4, 4}, {4, 5}, {3, 6}, {1, 6}, {0, 5}}},
        {'T', {{0, 0}, {4, 0}, {-1, 0}, {2, 0}, {2, 6}}},
        {'U', {{0, 0}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 0}}},
        {'V', {{0, 0}, {2, 6}, {4, 0}}},
        {'W', {{0, 0}, {1, 6}, {2, 3}, {3, 6}, {4, 0}}},
        {'X', {{0, 0}, {4, 6}, {-1, 0}, {4, 0}, {0, 6}}},
        {'Y', {{0, 0}, {2, 3}, {4, 0}, {-1, 0}, {2, 3}, {2, 6}}},
    };
    for (const auto& g : glyphs)
        if (g.c == c) return g.p;
    return none;
}

constexpr float kAdvance = 5.6f;  // grid units from one letter to the next
constexpr float kSpace = 4.0f;

float TextWidth(const std::string& text, float scale)
{
    float w = 0.0f;
    for (char ch : text) w += ch == ' ' ? kSpace : kAdvance;
    return (w - (kAdvance - 4.0f)) * scale;
}

// The text with its top-left corner at (x, y), letters 6 x scale pixels high.
void Letters(Canvas& c, const std::string& text, float x, float y, float scale, float width, const Rgba& colour)
{
    for (char ch : text) {
        const std::vector<Point2>& g = Glyph(ch);
        for (size_t i = 1; i < g.size(); ++i) {
            if (g[i].x < 0.0f || g[i - 1].x < 0.0f) continue;
            LineSegment(c, x + g[i - 1].x * scale, y + g[i - 1].y * scale, x + g[i].x * scale, y + g[i].y * scale, width,
                        colour);
        }
        x += (ch == ' ' ? kSpace : kAdvance) * scale;
    }
}

// A one-pixel outline of the box.
void Outline(Canvas& c, float x0, float y0, float x1, float y1, float width, const Rgba& colour)
{
    c.Paint(static_cast<int>(x0) - 2, static_cast<int>(y0) - 2, static_cast<int>(x1) + 3, static_cast<int>(y1) + 3,
            [&](float x, float y) { return StrokeCoverage(SdBox(x, y, x0, y0, x1, y1), width); }, colour);
}

void FillBox(Canvas& c, float x0, float y0, float x1, float y1, const Rgba& colour)
{
    c.Paint(static_cast<int>(x0) - 1, static_cast<int>(y0) - 1, static_cast<int>(x1) + 2, static_cast<int>(y1) + 2,
            [&](float x, float y) { return FillCoverage(SdBox(x, y, x0, y0, x1, y1)); }, colour);
}

// ---- Messages -----------------------------------------------------------------------------------

// A warning strip: the text between two bracket marks on a faint dark plate, left-aligned at
// `left` or centred when `left` is negative, in the image's top 28 rows (an image placed by its
// bottom edge and taller than that shows the strip higher up).
void Message(DataTree& tree, const std::string& file, int w, int h, const std::string& text, const Rgba& colour,
             float left)
{
    Canvas c(w, h);
    const float scale = 2.2f;
    const float tw = TextWidth(text, scale);
    const float x0 = left < 0.0f ? (static_cast<float>(w) - tw) * 0.5f : left + 10.0f;
    const float y0 = (28.0f - 6.0f * scale) * 0.5f;
    const float bx0 = x0 - 9.0f, bx1 = x0 + tw + 9.0f, by0 = y0 - 6.0f, by1 = y0 + 6.0f * scale + 6.0f;
    FillBox(c, bx0, by0, bx1, by1, WithAlpha(hud::Plate, 0.45f));
    for (const float side : {-1.0f, 1.0f}) {
        const float x = side < 0.0f ? bx0 : bx1;
        LineSegment(c, x, by0, x, by1, 1.6f, colour);
        LineSegment(c, x, by0, x - side * 6.0f, by0, 1.6f, colour);
        LineSegment(c, x, by1, x - side * 6.0f, by1, 1.6f, colour);
    }
    Letters(c, text, x0, y0, scale, 1.9f, colour);
    tree.Image("Textures/" + file, c, true);
}

// Leaving the field: drawn centred on the screen, so the words sit in the image's upper part
// and leave the crosshair clear.
void LeavingField(DataTree& tree)
{
    Canvas c(512, 128);
    const float big = 3.4f;
    const std::string first = "LEAVING COMBAT AREA";
    const float w1 = TextWidth(first, big);
    FillBox(c, 256.0f - w1 * 0.5f - 16.0f, 4.0f, 256.0f + w1 * 0.5f + 16.0f, 56.0f, WithAlpha(hud::Plate, 0.5f));
    Outline(c, 256.0f - w1 * 0.5f - 16.0f, 4.0f, 256.0f + w1 * 0.5f + 16.0f, 56.0f, 1.4f, hud::Amber);
    Letters(c, first, 256.0f - w1 * 0.5f, 10.0f, big, 2.3f, hud::Amber);
    const std::string second = "TURN BACK";
    const float w2 = TextWidth(second, 2.2f);
    Letters(c, second, 256.0f - w2 * 0.5f, 36.0f, 2.2f, 1.6f, hud::Amber);
    tree.Image("Textures/LeavingField.ZKT", c, true);
}

// ---- Panel, bars and scales ---------------------------------------------------------------------

// 512 x 128; only the top 82 rows are on screen (the rest lies below its bottom edge). Rows
// from the top: the speed bar at 20, health at 44, fuel at 62; the weapon icons at 28 to 64.
void Panel(DataTree& tree)
{
    Canvas c(512, 128);
    const std::vector<Point2> plate = {{0, 8}, {440, 8}, {462, 30}, {462, 128}, {0, 128}};
    c.Paint(0, 0, 512, 128, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, plate)); },
            [](float, float y) { return WithAlpha(hud::Plate, 0.62f - 0.2f * Clamp01((82.0f - y) / 80.0f)); });
    LineSegment(c, 0.0f, 8.5f, 440.0f, 8.5f, 1.2f, WithAlpha(hud::Green, 0.8f));
    LineSegment(c, 440.0f, 8.5f, 462.0f, 30.5f, 1.2f, WithAlpha(hud::Green, 0.8f));
    LineSegment(c, 462.0f, 30.5f, 462.0f, 128.0f, 1.2f, WithAlpha(hud::Green, 0.6f));
    // Wells behind the two weapon icons and the troughs of the three bars.
    for (const float x : {7.0f, 67.0f})
        Outline(c, x, 25.0f, x + 57.0f, 66.0f, 1.0f, WithAlpha(hud::GreenDim, 0.55f));
    LineSegment(c, 136.0f, 14.0f, 136.0f, 78.0f, 1.0f, WithAlpha(hud::GreenDim, 0.5f));
    for (const float y : {20.0f, 44.0f, 62.0f}) {
        FillBox(c, 189.0f, y - 1.0f, 447.0f, y + 13.0f, WithAlpha(Hex(0x000000), 0.35f));
        Outline(c, 189.0f, y - 1.0f, 447.0f, y + 13.0f, 0.9f, WithAlpha(hud::GreenDim, 0.6f));
        for (int k = 1; k < 4; ++k) {
            const float x = 190.0f + 64.0f * static_cast<float>(k);
            LineSegment(c, x, y + 13.0f, x, y + 16.0f, 1.0f, WithAlpha(hud::GreenDim, 0.7f));
        }
    }
    tree.Image("Textures/FunctionalHud.ZKT", c, true);
}

// 256 x 32; the bar is the top 12 rows (the display clips to them), segmented every 8 pixels
// and brightening toward its end.
void Bar(DataTree& tree, const std::string& file, const Rgba& low, const Rgba& high)
{
    Canvas c(256, 32);
    c.Paint(0, 0, 256, 12, [](float x, float y) {
                const float inSegment = std::fmod(x, 8.0f) < 6.5f ? 1.0f : 0.25f;
                return inSegment * (y > 1.0f && y < 11.0f ? 1.0f : 0.35f);
            },
            [&](float x, float y) {
                const Rgba col = Mix(low, high, x / 256.0f);
                return WithAlpha(Scale(col, y < 4.0f ? 1.15f : 1.0f), 0.9f);
            });
    tree.Image("Textures/" + file, c, true);
}

// 64 x 256, centred 60 pixels from the right edge: the edge of the altitude tape (its ticks run
// up to 32 pixels from the left) and the caret at the top, where the tape reads the altitude.
void AltitudeScale(DataTree& tree)
{
    Canvas c(64, 256);
    FillBox(c, 0.0f, 6.0f, 33.0f, 250.0f, WithAlpha(hud::Plate, 0.3f));
    LineSegment(c, 33.5f, 6.0f, 33.5f, 250.0f, 1.3f, WithAlpha(hud::Green, 0.85f));
    const std::vector<Point2> caret = {{35, 6.5f}, {47, 0.5f}, {47, 12.5f}};
    c.Paint(30, 0, 50, 14, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, caret)); }, hud::Green);
    LineSegment(c, 47.0f, 6.5f, 60.0f, 6.5f, 1.3f, hud::Green);
    for (const float y : {6.0f, 250.0f}) LineSegment(c, 26.0f, y, 33.5f, y, 1.3f, WithAlpha(hud::Green, 0.85f));
    tree.Image("Textures/AltitudeHUD.ZKT", c, true);
}

// 512 x 64 centred on the screen: the horizon bars either side of the crosshair, with the tips
// that mark which side is the ground. Painted turned half round (see the top of the file): the
// tips point up here and down on the screen.
void Horizon(DataTree& tree)
{
    Canvas c(512, 64);
    const float y = 32.0f;
    for (const float side : {-1.0f, 1.0f}) {
        const float inner = 256.0f + side * 56.0f, outer = 256.0f + side * 200.0f;
        LineSegment(c, inner, y, outer, y, 2.0f, WithAlpha(hud::Green, 0.9f));
        LineSegment(c, inner, y, inner, y - 9.0f, 2.0f, WithAlpha(hud::Green, 0.9f));
        for (int k = 1; k <= 3; ++k) {
            const float x = inner + side * 36.0f * static_cast<float>(k);
            LineSegment(c, x, y, x, y + 4.0f, 1.2f, WithAlpha(hud::Green, 0.6f));
        }
    }
    tree.Image("Textures/Horizonroll.ZKT", c, true);
}

// ---- Radar ------------------------------------------------------------------------------------

// 128 x 128 over the map square: the scope's rim at radius 50 round (64, 64), range ring and
// cross, and a dark bezel that masks the square map to the circle.
void RadarFrame(DataTree& tree)
{
    Canvas c(128, 128);
    const float cx = 64.0f, cy = 64.0f;
    c.Paint(0, 0, 128, 128, [&](float x, float y) { return FillCoverage(-SdCircle(x, y, cx, cy, 51.5f)); },
            [&](float x, float y) {
                const float d = std::hypot(x - cx, y - cy);
                return WithAlpha(hud::Plate, std::min(0.9f, 0.55f + 0.01f * (d - 51.0f)));
            });
    c.Paint(0, 0, 128, 128, [&](float x, float y) { return StrokeCoverage(SdCircle(x, y, cx, cy, 51.0f), 1.6f); },
            hud::Green);
    c.Paint(0, 0, 128, 128, [&](float x, float y) { return StrokeCoverage(SdCircle(x, y, cx, cy, 25.0f), 0.8f); },
            WithAlpha(hud::GreenDim, 0.5f));
    LineSegment(c, cx - 50.0f, cy, cx + 50.0f, cy, 0.7f, WithAlpha(hud::GreenDim, 0.35f));
    LineSegment(c, cx, cy - 50.0f, cx, cy + 50.0f, 0.7f, WithAlpha(hud::GreenDim, 0.35f));
    for (int k = 0; k < 12; ++k) {
        const float a = static_cast<float>(k) * kPi / 6.0f;
        const float len = k % 3 == 0 ? 6.0f : 3.0f;
        LineSegment(c, cx + std::cos(a) * 51.5f, cy + std::sin(a) * 51.5f, cx + std::cos(a) * (51.5f + len),
                    cy + std::sin(a) * (51.5f + len), 1.2f, hud::Green);
    }
    tree.Image("Textures/radarhud.ZKT", c, true);
}

// Blips are placed by their top-left corner, so they are kept small.
void Dot(DataTree& tree, const std::string& file, const Rgba& colour)
{
    Canvas c(4, 4);
    GlowDot(c, 2.0f, 2.0f, 1.3f, 0.9f, colour);
    tree.Image("Textures/" + file, c, true);
}

void ShipBlip(DataTree& tree, const std::string& file, const Rgba& colour)
{
    Canvas c(8, 8);
    const std::vector<Point2> hull = {{4, 0.3f}, {6.3f, 3}, {6.3f, 7.6f}, {1.7f, 7.6f}, {1.7f, 3}};
    c.Paint(0, 0, 8, 8, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, hull)); }, colour);
    tree.Image("Textures/" + file, c, true);
}

// Drawn centred on the radar and turned with the heading: points up when the nose points
// the way the radar's top shows.
void HeadingArrow(DataTree& tree)
{
    Canvas c(16, 16);
    const std::vector<Point2> arrow = {{8, 1}, {13.5f, 13}, {8, 10}, {2.5f, 13}};
    c.Paint(0, 0, 16, 16, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, arrow)); },
            WithAlpha(Hex(0xeaffef), 0.95f));
    tree.Image("Textures/arrow.ZKT", c, true);
}

// Radar map texel (u, v) of a zone shows the point x = origin - (u - 128) / k, z = (v - 128) / k.
constexpr float kMapScale = 0.0021875f;
constexpr int kMapSize = 256;

float MapX(float u, float origin) { return origin - (u - 128.0f) / kMapScale; }
float MapZ(float v) { return (v - 128.0f) / kMapScale; }

// A faint grid every 10000 units, fixed to the world, so that the map's motion shows.
float GridLine(float x, float z)
{
    const float step = 10000.0f, half = 0.5f / kMapScale;
    const float gx = std::fabs(std::remainder(x, step)), gz = std::fabs(std::remainder(z, step));
    return std::min(gx, gz) < half ? 1.0f : 0.0f;
}

void LandMap(DataTree& tree)
{
    const world::Terrain terrain;
    Canvas c(kMapSize, kMapSize);
    const float texel = 1.0f / kMapScale;
    c.Shade([&](float u, float v) {
        const float x = MapX(u, 0.0f), z = MapZ(v);
        if (std::fabs(x) > world::kHalfSize || std::fabs(z) > world::kHalfSize) {
            return Mix(Hex(0x0a1620), Hex(0x0f2030), GridLine(x, z) * 0.6f);
        }
        const float h = world::AboveSea(terrain.Surface(x, z));
        if (h < 0.0f) {
            const float depth = Clamp01(-h / 280.0f);
            return Mix(Mix(Hex(0x2f6f8f), Hex(0x123550), depth), Hex(0x3f7f9f), GridLine(x, z) * 0.35f);
        }
        // Heights from the green plain through brown hills to grey rock, lit from the upper left.
        const float dx = terrain.Surface(x - texel, z) - terrain.Surface(x + texel, z);
        const float dz = terrain.Surface(x, z - texel) - terrain.Surface(x, z + texel);
        const float shade = Clamp01(0.8f + 0.0025f * (dx - dz));
        Rgba col = h < 60.0f ? Mix(Hex(0x8d9a5a), Hex(0x5d8c48), SmoothStep(0.0f, 60.0f, h))
                             : Mix(Hex(0x5d8c48), Hex(0x8a7350), SmoothStep(60.0f, 900.0f, h));
        col = Mix(col, Hex(0xb9b4aa), SmoothStep(900.0f, 1700.0f, h));
        col = Scale(col, 0.55f + 0.6f * shade);
        // The airfield's runway, a pale stroke a texel wide.
        const world::RunwayCoordinates r = world::ToRunway(x, z);
        if (r.along > world::kRunwayStart && r.along < world::kRunwayEnd && std::fabs(r.across) < 0.6f * texel)
            col = Hex(0xf0f0e8);
        return Mix(col, Hex(0xd8ffe0), GridLine(x, z) * 0.2f);
    });
    // The village and the farms: every building as a warm dot.
    for (const world::Placement& p : world::LayOutPlacements(terrain)) {
        if (p.model == world::ModelBroadleaf || p.model == world::ModelPine || p.model == world::ModelCrate) continue;
        const float u = 128.0f - p.x * kMapScale, v = 128.0f + p.z * kMapScale;
        GlowDot(c, u, v, 0.5f, 0.8f, WithAlpha(Hex(0xffd27a), 0.9f));
    }
    tree.Image("Textures/MapLand.ZKT", c, false);
}

// The sea zone is open water: swells and the grid.
void SeaMap(DataTree& tree)
{
    Canvas c(kMapSize, kMapSize);
    c.Shade([&](float u, float v) {
        const float x = MapX(u, -90000.0f), z = MapZ(v);
        const float n = FractalNoise(1411, x / 9000.0f, z / 9000.0f, 4);
        const Rgba sea = Mix(Hex(0x123e5c), Hex(0x1f5a7c), Clamp01(0.5f + 0.5f * n));
        return Mix(sea, Hex(0x4f8fae), GridLine(x, z) * 0.5f);
    });
    tree.Image("Textures/MapSea.ZKT", c, false);
}

// The air zone: the cloud deck seen from above, broken here and there.
void AirMap(DataTree& tree)
{
    Canvas c(kMapSize, kMapSize);
    c.Shade([&](float u, float v) {
        const float x = MapX(u, 90000.0f), z = MapZ(v);
        const float n = FractalNoise(1421, x / 14000.0f, z / 14000.0f, 5, 0.55f);
        const float cover = SmoothStep(-0.35f, 0.25f, n);
        const Rgba cloud = Mix(Hex(0x8ea0b4), Hex(0xe8edf3), SmoothStep(0.0f, 0.6f, n));
        const Rgba col = Mix(Hex(0x3a5068), cloud, cover);
        return Mix(col, Hex(0xcfe6ff), GridLine(x, z) * 0.3f);
    });
    tree.Image("Textures/MapAir.ZKT", c, false);
}

// ---- Weapon icons -------------------------------------------------------------------------------

// 52 x 36 line drawings, left to right nose last.
Canvas IconCanvas() { return Canvas(52, 36); }

void GunIcon(DataTree& tree, const std::string& file, int rounds, bool tracer)
{
    Canvas c = IconCanvas();
    for (int k = 0; k < rounds; ++k) {
        const float y = 18.0f + (static_cast<float>(k) - (static_cast<float>(rounds) - 1.0f) * 0.5f) * 8.0f;
        const std::vector<Point2> round = {{8, y - 2.5f}, {34, y - 2.5f}, {44, y}, {34, y + 2.5f}, {8, y + 2.5f}};
        c.Paint(0, 0, 52, 36, [&](float x, float yy) { return StrokeCoverage(SdPolygon(x, yy, round), 1.3f); },
                hud::Green);
        LineSegment(c, 30.0f, y - 2.5f, 30.0f, y + 2.5f, 1.0f, hud::GreenDim);
        if (tracer) FillBox(c, 35.0f, y - 1.0f, 41.0f, y + 1.0f, hud::Amber);
    }
    tree.Image("Textures/" + file, c, true);
}

// A missile side on: body, nose and fins; `mark` 0 none (the unguided rocket, drawn as a pod of
// three), 1 a ground target's square, 2 an aircraft's delta.
void MissileIcon(DataTree& tree, const std::string& file, int mark)
{
    Canvas c = IconCanvas();
    auto missile = [&](float y, float x0, float x1, float r) {
        const std::vector<Point2> body = {{x0, y - r}, {x1 - 6.0f, y - r}, {x1, y}, {x1 - 6.0f, y + r}, {x0, y + r}};
        c.Paint(0, 0, 52, 36, [&](float x, float yy) { return StrokeCoverage(SdPolygon(x, yy, body), 1.2f); },
                hud::Green);
        LineSegment(c, x0, y - r, x0 - 3.0f, y - r - 4.0f, 1.2f, hud::Green);
        LineSegment(c, x0, y + r, x0 - 3.0f, y + r + 4.0f, 1.2f, hud::Green);
        LineSegment(c, x0 - 3.0f, y - r - 4.0f, x0 + 5.0f, y - r, 1.2f, hud::Green);
        LineSegment(c, x0 - 3.0f, y + r + 4.0f, x0 + 5.0f, y + r, 1.2f, hud::Green);
    };
    if (mark == 0) {
        for (const float y : {9.0f, 18.0f, 27.0f}) missile(y, 10.0f, 40.0f, 2.0f);
    } else {
        missile(24.0f, 6.0f, 46.0f, 3.0f);
        if (mark == 1) {
            Outline(c, 21.0f, 4.0f, 31.0f, 14.0f, 1.2f, hud::Amber);
            LineSegment(c, 26.0f, 1.0f, 26.0f, 17.0f, 1.0f, hud::Amber);
            LineSegment(c, 18.0f, 9.0f, 34.0f, 9.0f, 1.0f, hud::Amber);
        } else {
            const std::vector<Point2> jet = {{26, 2}, {33, 14}, {26, 11}, {19, 14}};
            c.Paint(0, 0, 52, 36, [&](float x, float y) { return StrokeCoverage(SdPolygon(x, y, jet), 1.2f); },
                    hud::Amber);
        }
    }
    tree.Image("Textures/" + file, c, true);
}

void BombIcon(DataTree& tree)
{
    Canvas c = IconCanvas();
    const float y = 16.0f;
    c.Paint(0, 0, 52, 36,
            [&](float x, float yy) { return StrokeCoverage(SdBox(x, yy, 14.0f, y - 6.0f, 38.0f, y + 6.0f, 6.0f), 1.3f); },
            hud::Green);
    for (const float s : {-1.0f, 1.0f}) {
        LineSegment(c, 14.0f, y + s * 3.0f, 6.0f, y + s * 8.0f, 1.2f, hud::Green);
        LineSegment(c, 6.0f, y + s * 8.0f, 6.0f, y, 1.2f, hud::Green);
    }
    LineSegment(c, 26.0f, 26.0f, 26.0f, 33.0f, 1.2f, hud::GreenDim);
    LineSegment(c, 22.0f, 29.0f, 26.0f, 33.0f, 1.2f, hud::GreenDim);
    LineSegment(c, 30.0f, 29.0f, 26.0f, 33.0f, 1.2f, hud::GreenDim);
    tree.Image("Textures/weapon1.ZKT", c, true);
}

// ---- Landing arrow ------------------------------------------------------------------------------

// Three chevrons along -z (the approach's direction once the display turns it a quarter round),
// stepping down like the glide path. Each stands tilted back towards the approaching pilot, its
// point up and forward, seen from both sides; unlit, blended and pale cyan, so it stands out
// against ground and sky in any light.
void LandingArrow(DataTree& tree)
{
    Canvas skin(16, 16);
    skin.Fill(Keep(Hex(0x9ff6ff), 0.85f));
    tree.Texture("Textures/LandingArrow.zkt", skin, true);

    MeshMaker m("LandingArrow.zkt", UnlitShader(false, true), GreyMaterial(255, 255));
    const float slope = 0.19f;                    // the glide path's drop per unit forward
    const Vector3 up = Normalised(Vector3(0.0f, 0.8f, -0.6f));  // the chevrons' plane: lateral x and this
    const Vector3 facing = Normalised(Vector3(0.0f, 0.6f, 0.8f));
    for (int k = 0; k < 3; ++k) {
        const float z = 250.0f - 250.0f * static_cast<float>(k);
        const Vector3 centre(0.0f, z * slope, z);
        const float span = 150.0f, rise = 110.0f, depth = 55.0f;
        auto at = [&](float x, float v) { return centre + Vector3(x, 0.0f, 0.0f) + up * v; };
        for (const float side : {-1.0f, 1.0f}) {
            const Vector3 a = at(side * span, -rise * 0.5f), b = at(0.0f, rise * 0.5f), cpt = at(0.0f, rise * 0.5f + depth),
                          d = at(side * span, depth - rise * 0.5f);
            for (const float face : {1.0f, -1.0f}) {
                const Vector3 n = facing * face;
                const int32_t ia = m.Vertex(a, n, 0.0f, 0.0f), ib = m.Vertex(b, n, 1.0f, 0.0f),
                              ic = m.Vertex(cpt, n, 1.0f, 1.0f), id = m.Vertex(d, n, 0.0f, 1.0f);
                // One winding for each face, so that whichever way the faces are culled one shows.
                if (face > 0.0f)
                    m.Quad(ia, ib, ic, id);
                else
                    m.Quad(ia, id, ic, ib);
            }
        }
    }
    tree.Mesh("Models/LandingArrow.ZKM", m.Finish());
}

}  // namespace

void HudArt(DataTree& tree)
{
    Message(tree, "MSGAltitude.ZKT", 180, 28, "ALTITUDE LOW", hud::Amber, -1.0f);
    Message(tree, "MSGMAXAltitude.ZKT", 180, 28, "MAX ALTITUDE", hud::Amber, -1.0f);
    Message(tree, "MSGFuel.ZKT", 200, 28, "LOW FUEL", hud::Amber, 0.0f);
    Message(tree, "MSGDamage.ZKT", 200, 28, "HEAVY DAMAGE", hud::Red, 0.0f);
    // The lock messages share the fuel warning's place 100 pixels over the bottom edge: their
    // strips sit 60 pixels higher, above the damage warning, so that all three read at once.
    Message(tree, "MSGMissile.ZKT", 200, 88, "MISSILE LOCK", hud::Red, 0.0f);
    Message(tree, "MSGRadarLock.ZKT", 200, 88, "RADAR LOCK", hud::Amber, 0.0f);
    LeavingField(tree);

    Panel(tree);
    Bar(tree, "healthbar.ZKT", hud::GreenDim, hud::Green);
    Bar(tree, "fuelbar.ZKT", Hex(0xc4661f), hud::Amber);
    AltitudeScale(tree);
    Horizon(tree);

    RadarFrame(tree);
    Dot(tree, "reddot.ZKT", hud::Red);
    Dot(tree, "greendot.ZKT", hud::Green);
    Dot(tree, "graydot.ZKT", Hex(0xaab4bc));
    Dot(tree, "yellowdot.ZKT", Hex(0xffe04a));
    ShipBlip(tree, "grnShip.ZKT", hud::Green);
    ShipBlip(tree, "redShip.ZKT", hud::Red);
    HeadingArrow(tree);
    LandMap(tree);
    SeaMap(tree);
    AirMap(tree);

    GunIcon(tree, "weapon5.ZKT", 2, false);
    GunIcon(tree, "weapon4.ZKT", 3, true);
    MissileIcon(tree, "weapon3.ZKT", 0);
    MissileIcon(tree, "weapon2.ZKT", 1);
    MissileIcon(tree, "weapon6.ZKT", 2);
    BombIcon(tree);

    LandingArrow(tree);
}

void HudTexts(LanguageFile& file)
{
    auto add = [&file](int32_t key, const char* text) { file.entries.emplace_back(key, text); };
    // The network score table's column heads.
    add(700, "Player");
    add(701, "Kills");
    add(702, "Deaths");
    add(703, "Score");
    // The seeker message: a target held, a target lost.
    add(16386, "Target locked");
    add(16387, "Target lost");
}

}  // namespace zk::datagen
