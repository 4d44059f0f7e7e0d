#pragma once

#include "engine/render/ImageRecord.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zk::datagen {

// A colour with straight (not premultiplied) channels from 0 to 1.
struct Rgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// 0xRRGGBB with the given alpha.
Rgba Hex(uint32_t rgb, float alpha = 1.0f);
Rgba Mix(const Rgba& from, const Rgba& to, float t);
Rgba WithAlpha(const Rgba& c, float alpha);
// Multiplies the colour channels (not alpha) by f.
Rgba Scale(const Rgba& c, float f);

float Clamp01(float v);
float SmoothStep(float edge0, float edge1, float x);

// Signed distances in pixels (negative inside) of the shapes the art is made of.
float SdCircle(float px, float py, float cx, float cy, float radius);
// Axis-aligned box from (x0, y0) to (x1, y1) with corners rounded by `radius`.
float SdBox(float px, float py, float x0, float y0, float x1, float y1, float radius = 0.0f);
float SdSegment(float px, float py, float ax, float ay, float bx, float by);
struct Point2 {
    float x = 0.0f;
    float y = 0.0f;
};
float SdPolygon(float px, float py, const std::vector<Point2>& points);

// Antialiased coverage of a filled shape and of its outline of the given width.
float FillCoverage(float distance);
float StrokeCoverage(float distance, float width);

// An image under construction: premultiplied colour per pixel, y down, pixel centres at +0.5.
class Canvas {
public:
    Canvas(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Replaces every pixel.
    void Fill(const Rgba& colour);
    // Replaces every pixel with colour(x, y) evaluated at the pixel centre.
    void Shade(const std::function<Rgba(float x, float y)>& colour);

    // Composites colour over the pixel, scaled by coverage (0..1).
    void Blend(int x, int y, const Rgba& colour, float coverage);
    // Multiplies the pixel's colour channels by f (keeps alpha).
    void Darken(int x, int y, float f);

    // Composites over the pixels of the region [x0, x1) x [y0, y1) (clipped to the image):
    // coverage(x, y) of colour(x, y), both at the pixel centre.
    void Paint(int x0, int y0, int x1, int y1, const std::function<float(float x, float y)>& coverage,
               const std::function<Rgba(float x, float y)>& colour);
    void Paint(int x0, int y0, int x1, int y1, const std::function<float(float x, float y)>& coverage,
               const Rgba& colour);

    // Straight colour of a pixel.
    Rgba Get(int x, int y) const;

    // One ZKT level: 32-bit BGRA with alpha, or 24-bit BGR for opaque art.
    ImageRecord ToRecord(bool withAlpha) const;

private:
    int width_;
    int height_;
    std::vector<Rgba> pixels_;  // premultiplied
};

}  // namespace zk::datagen
