/*
 * Draws the backdrop and the recurring motifs of the interface onto a Canvas. The backdrop
 * computes each pixel from its position alone, without regard to what was drawn earlier, so the
 * motifs go on after it. Each motif turns a signed distance, negative inside the shape, into a
 * coverage and paints it within a padded pixel box. CornerBrackets builds its marks from
 * LineSegment.
 */
#include "tools/datagen/Style.h"

#include "tools/datagen/Noise.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zk::datagen {

namespace {

// A bare cast truncates toward zero, so -0.5 would become 0; flooring gives -1 and keeps the box
// wide enough.
int Floor(float v) { return static_cast<int>(std::floor(v)); }
int Ceil(float v) { return static_cast<int>(std::ceil(v)); }

}  // namespace

void PaintBackdrop(Canvas& c, uint32_t seed, float lightX, float lightY, int cell)
{
    const auto w = static_cast<float>(c.Width());
    const auto h = static_cast<float>(c.Height());
    const Rgba top = Hex(0x1b2734);
    const Rgba bottom = Hex(0x090e14);
    c.Shade([&](float x, float y) {
        Rgba col = Mix(top, bottom, SmoothStep(0.0f, h, y));
        // Soft light, as if from a screen behind glass.
        const float d = std::hypot(x - lightX, y - lightY) / (w * 0.75f);
        // The distance is in units of three quarters of the width: on a canvas 1000 pixels wide
        // the light fades out 750 pixels from its centre.
        col = Mix(col, palette::Slate, 0.35f * (1.0f - SmoothStep(0.0f, 1.0f, d)));
        // Brushed texture: long streaks of noise, plus a little grain.
        const float streak = FractalNoise(seed, x / 160.0f, y / 9.0f, 4);
        const float grain = HashSigned(seed + 7, static_cast<int32_t>(x), static_cast<int32_t>(y));
        col = Scale(col, 1.0f + 0.06f * streak + 0.018f * grain);
        // Vignette.
        const float nx = (x / w - 0.5f) * 2.0f;
        const float ny = (y / h - 0.5f) * 2.0f;
        // nx and ny run from -1 to 1, so a corner gives about 1.18 and darkens by roughly 40
        // percent, while the middle stays untouched below 0.55.
        const float v = std::sqrt(nx * nx * 0.6f + ny * ny * 0.8f);
        col = Scale(col, 1.0f - 0.45f * SmoothStep(0.55f, 1.35f, v));
        return WithAlpha(col, 1.0f);
    });
    // Leaving here also keeps the modulo below from dividing by zero.
    if (cell <= 0) return;
    // Grid lines on pixel columns and rows: minor ones faint, every fourth one stronger.
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) {
            const bool col = x % cell == 0;
            const bool row = y % cell == 0;
            if (!col && !row) continue;
            // With cell 20, column 80 is major and column 20 minor. A crossing is blended once, at
            // the stronger level if either of its lines is major.
            const bool major = (col && x % (cell * 4) == 0) || (row && y % (cell * 4) == 0);
            c.Blend(x, y, palette::Line, major ? 0.16f : 0.07f);
        }
    }
}

void CornerBrackets(Canvas& c, float x0, float y0, float x1, float y1, float length, float width, const Rgba& colour)
{
    const float half = width * 0.5f;
    const float xs[2] = {x0, x1};
    const float ys[2] = {y0, y1};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            const float x = xs[i];
            const float y = ys[j];
            // Both arms run from the corner toward the inside of the box, hence the sign change on
            // the far sides.
            const float dx = i == 0 ? length : -length;
            const float dy = j == 0 ? length : -length;
            // Shifting the centre line inward by half the width puts the arm's outer edge on the
            // box: with y0 = 10 and width 2 it is centred on 11 and covers 10 to 12.
            LineSegment(c, x, y + (j == 0 ? half : -half), x + dx, y + (j == 0 ? half : -half), width, colour);
            LineSegment(c, x + (i == 0 ? half : -half), y, x + (i == 0 ? half : -half), y + dy, width, colour);
        }
    }
}

void Panel(Canvas& c, float x0, float y0, float x1, float y1, float radius, const Rgba& fill, const Rgba& outline)
{
    const int bx0 = Floor(x0) - 2;
    const int by0 = Floor(y0) - 2;
    const int bx1 = Ceil(x1) + 2;
    const int by1 = Ceil(y1) + 2;
    c.Paint(bx0, by0, bx1, by1, [&](float x, float y) { return FillCoverage(SdBox(x, y, x0, y0, x1, y1, radius)); },
            fill);
    c.Paint(bx0, by0, bx1, by1,
            [&](float x, float y) { return StrokeCoverage(SdBox(x, y, x0 + 0.5f, y0 + 0.5f, x1 - 0.5f, y1 - 0.5f, radius), 1.0f); },
            outline);
}

void LineSegment(Canvas& c, float ax, float ay, float bx, float by, float width, const Rgba& colour)
{
    const float pad = width + 2.0f;
    c.Paint(Floor(std::min(ax, bx) - pad), Floor(std::min(ay, by) - pad), Ceil(std::max(ax, bx) + pad),
            Ceil(std::max(ay, by) + pad),
            [&](float x, float y) { return FillCoverage(SdSegment(x, y, ax, ay, bx, by) - width * 0.5f); }, colour);
}

void GlowDot(Canvas& c, float cx, float cy, float radius, float glow, const Rgba& colour)
{
    const float reach = radius + glow + 1.0f;
    c.Paint(Floor(cx - reach), Floor(cy - reach), Ceil(cx + reach), Ceil(cy + reach),
            [&](float x, float y) {
                const float d = SdCircle(x, y, cx, cy, radius);
                const float core = FillCoverage(d);
                // The halo starts at 0.55 on the rim and falls quadratically, to about 0.14
                // halfway through the glow. Inside the circle the negative distance clamps to 0. A
                // glow of 0 skips the division.
                const float halo = glow > 0.0f ? 0.55f * std::pow(1.0f - Clamp01(d / glow), 2.0f) : 0.0f;
                // Taking the larger value rather than the sum keeps the halo from adding to the
                // solid core.
                return std::max(core, halo);
            },
            colour);
}

void Emblem(Canvas& c, float cx, float cy, float span, const Rgba& fill, const Rgba& outline)
{
    // Unit outline, nose up, span from -0.5 to 0.5.
    static const Point2 shape[] = {
        {0.0f, -0.62f},  {0.05f, -0.42f}, {0.07f, -0.12f}, {0.5f, 0.22f},   {0.5f, 0.3f},
        {0.09f, 0.18f},  {0.08f, 0.36f},  {0.22f, 0.48f},  {0.22f, 0.54f},  {0.02f, 0.5f},
        {-0.02f, 0.5f},  {-0.22f, 0.54f}, {-0.22f, 0.48f}, {-0.08f, 0.36f}, {-0.09f, 0.18f},
        {-0.5f, 0.3f},   {-0.5f, 0.22f},  {-0.07f, -0.12f}, {-0.05f, -0.42f}};
    std::vector<Point2> points;
    for (const Point2& p : shape) points.push_back({cx + p.x * span, cy + p.y * span});
    // The box has to contain the nose: at span 100 that lies 62 pixels from the centre, and the
    // reach is 70.
    const float reach = span * 0.7f;
    const int x0 = Floor(cx - reach);
    const int y0 = Floor(cy - reach);
    const int x1 = Ceil(cx + reach);
    const int y1 = Ceil(cy + reach);
    c.Paint(x0, y0, x1, y1, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, points)); }, fill);
    // Painted after the fill so that it stays visible on top; this stroke follows the edge itself,
    // without the inset Panel uses.
    c.Paint(x0, y0, x1, y1, [&](float x, float y) { return StrokeCoverage(SdPolygon(x, y, points), 1.2f); }, outline);
}

}  // namespace zk::datagen
