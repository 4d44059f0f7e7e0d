/*
 * Rasterises antialiased shapes into a floating-point image and converts the result to a texture
 * record. The distance functions say how far a point is from a shape's edge, the coverage
 * functions turn that into a 0 to 1 weight, and Paint feeds weight and colour to Blend for each
 * pixel of a region. Pixels are stored premultiplied while colours come in and go out straight, so
 * writers multiply by alpha and Get divides it out again. Drawing order matters, as later shapes
 * composite over earlier ones.
 */
#include "tools/datagen/Canvas.h"

#include <algorithm>
#include <cmath>

namespace zk::datagen {

Rgba Hex(uint32_t rgb, float alpha)
{
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f, alpha};
}

// Alpha is blended too, and t is not clamped, so values outside 0 to 1 extrapolate.
Rgba Mix(const Rgba& from, const Rgba& to, float t)
{
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

Rgba WithAlpha(const Rgba& c, float alpha) { return {c.r, c.g, c.b, alpha}; }

Rgba Scale(const Rgba& c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The edges must differ, since their difference is the divisor. A quarter of the way between them
// gives 0.0625 * 2.5 = 0.156.
float SmoothStep(float edge0, float edge1, float x)
{
    const float t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

float SdCircle(float px, float py, float cx, float cy, float radius)
{
    return std::hypot(px - cx, py - cy) - radius;
}

// The box is shrunk by the radius and the distance then reduced by it, which rounds the corners;
// the radius should not exceed half the shorter side. For a square from 0 to 10 without rounding,
// (5, 5) gives -5 and (13, 14) gives hypot(3, 4) = 5.
float SdBox(float px, float py, float x0, float y0, float x1, float y1, float radius)
{
    const float cx = (x0 + x1) * 0.5f;
    const float cy = (y0 + y1) * 0.5f;
    const float hx = (x1 - x0) * 0.5f - radius;
    const float hy = (y1 - y0) * 0.5f - radius;
    const float qx = std::fabs(px - cx) - hx;
    const float qy = std::fabs(py - cy) - hy;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    const float inside = std::min(std::max(qx, qy), 0.0f);
    return outside + inside - radius;
}

// The point is projected onto the line and the position clamped to the ends. A segment of zero
// length is treated as a point, which avoids dividing by zero.
float SdSegment(float px, float py, float ax, float ay, float bx, float by)
{
    const float pax = px - ax;
    const float pay = py - ay;
    const float bax = bx - ax;
    const float bay = by - ay;
    const float len = bax * bax + bay * bay;
    const float h = len > 0.0f ? Clamp01((pax * bax + pay * bay) / len) : 0.0f;
    return std::hypot(pax - bax * h, pay - bay * h);
}

float SdPolygon(float px, float py, const std::vector<Point2>& points)
{
    const size_t n = points.size();
    // Too few points enclose nothing, and this large distance makes the fill coverage zero.
    if (n < 3) return 1e9f;
    float best = 1e30f;
    bool inside = false;
    // Starting j at the last point closes the outline. In the crossing test, the ends must lie on
    // different sides of py before the division is reached, so its divisor is not zero.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point2& a = points[i];
        const Point2& b = points[j];
        best = std::min(best, SdSegment(px, py, a.x, a.y, b.x, b.y));
        // Even-odd crossing test along +x.
        if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside ? -best : best;
}

// The ramp is one pixel wide and centred on the edge: half coverage at distance 0, full from half
// a pixel inside.
float FillCoverage(float distance) { return Clamp01(0.5f - distance); }

// The line straddles the edge, so a width of 2 reaches one pixel to either side, where coverage is
// down to one half.
float StrokeCoverage(float distance, float width) { return Clamp01(0.5f - (std::fabs(distance) - width * 0.5f)); }

// Sizes below 1 are raised to 1. The pixel count uses width_ and height_, so they must stay
// declared before pixels_. The image starts transparent.
Canvas::Canvas(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_))
{
}

void Canvas::Fill(const Rgba& colour)
{
    const Rgba p{colour.r * colour.a, colour.g * colour.a, colour.b * colour.a, colour.a};
    std::fill(pixels_.begin(), pixels_.end(), p);
}

void Canvas::Shade(const std::function<Rgba(float, float)>& colour)
{
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const Rgba c = colour(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = {
                c.r * c.a, c.g * c.a, c.b * c.a, c.a};
        }
    }
}

// Pixels outside the image are ignored. Half-transparent white over opaque black gives 1 * 0.5 + 0
// * 0.5 = 0.5, with alpha 0.5 + 0.5 = 1.
void Canvas::Blend(int x, int y, const Rgba& colour, float coverage)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const float a = Clamp01(colour.a * coverage);
    if (a <= 0.0f) return;
    Rgba& d = pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
    const float keep = 1.0f - a;
    d.r = colour.r * a + d.r * keep;
    d.g = colour.g * a + d.g * keep;
    d.b = colour.b * a + d.b * keep;
    d.a = a + d.a * keep;
}

void Canvas::Darken(int x, int y, float f)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Rgba& d = pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
    d.r *= f;
    d.g *= f;
    d.b *= f;
}

void Canvas::Paint(int x0, int y0, int x1, int y1, const std::function<float(float, float)>& coverage,
                   const std::function<Rgba(float, float)>& colour)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width_);
    y1 = std::min(y1, height_);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            const float c = coverage(px, py);
            // Uncovered pixels skip the colour function altogether.
            if (c <= 0.0f) continue;
            Blend(x, y, colour(px, py), c);
        }
    }
}

void Canvas::Paint(int x0, int y0, int x1, int y1, const std::function<float(float, float)>& coverage,
                   const Rgba& colour)
{
    Paint(x0, y0, x1, y1, coverage, [&colour](float, float) { return colour; });
}

// There is no bounds check, so x and y must lie inside the image. Fully transparent pixels return
// zeros instead of dividing by zero.
Rgba Canvas::Get(int x, int y) const
{
    const Rgba& p = pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
    if (p.a <= 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    return {p.r / p.a, p.g / p.a, p.b / p.a, p.a};
}

ImageRecord Canvas::ToRecord(bool withAlpha) const
{
    const int bpp = withAlpha ? 4 : 3;
    // Clamping comes before rounding because channels may have gone above 1, for instance through
    // Scale, and would not fit a byte.
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); };
    ImageRecord record;
    record.sourceFormat = withAlpha ? TextureModeArgb32 : TextureModeRgb24;
    record.allowCompression = 0;  // interface art stays sharp
    record.fullAlpha = withAlpha ? 1 : 0;
    TextureLevel level;
    level.width = width_;
    level.height = height_;
    level.pixels.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * static_cast<size_t>(bpp));
    size_t o = 0;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            Rgba c = Get(x, y);
            if (!withAlpha) {
                // Opaque art: whatever is not covered is black.
                c = {c.r * c.a, c.g * c.a, c.b * c.a, 1.0f};
            }
            level.pixels[o++] = byte(c.b);
            level.pixels[o++] = byte(c.g);
            level.pixels[o++] = byte(c.r);
            if (withAlpha) level.pixels[o++] = byte(c.a);
        }
    }
    record.levels.push_back(std::move(level));
    return record;
}

}  // namespace zk::datagen
