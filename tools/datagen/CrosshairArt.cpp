#include "tools/datagen/Areas.h"
#include "tools/datagen/Style.h"

#include <algorithm>
#include <cmath>

namespace zk::datagen {

namespace {

// The aim marks share the cockpit display's green; a dark rim keeps them legible over cloud.
const Rgba HudGreen = Hex(0x5cf07a);
const Rgba Rim = Hex(0x06200e, 0.55f);
constexpr int Size = 64;
constexpr float Centre = Size / 2.0f;

// Strokes a shape given by its signed distance: the dark rim first, then the green line.
void Stroke(Canvas& c, const std::function<float(float, float)>& distance, float width)
{
    c.Paint(0, 0, Size, Size, [&](float x, float y) { return StrokeCoverage(distance(x, y), width + 2.0f); }, Rim);
    c.Paint(0, 0, Size, Size, [&](float x, float y) { return StrokeCoverage(distance(x, y), width); }, HudGreen);
}

// The gun sight: a ring with four ticks pointing at a centre dot, open in the middle.
void GunSight(DataTree& tree)
{
    Canvas c(Size, Size);
    Stroke(c, [](float x, float y) { return std::fabs(SdCircle(x, y, Centre, Centre, 14.0f)); }, 1.6f);
    Stroke(
        c,
        [](float x, float y) {
            float d = SdSegment(x, y, Centre, 6.0f, Centre, 20.0f);
            d = std::min(d, SdSegment(x, y, Centre, Size - 6.0f, Centre, Size - 20.0f));
            d = std::min(d, SdSegment(x, y, 6.0f, Centre, 20.0f, Centre));
            return std::min(d, SdSegment(x, y, Size - 6.0f, Centre, Size - 20.0f, Centre));
        },
        1.6f);
    c.Paint(0, 0, Size, Size, [](float x, float y) { return FillCoverage(SdCircle(x, y, Centre, Centre, 2.6f)); }, Rim);
    c.Paint(0, 0, Size, Size, [](float x, float y) { return FillCoverage(SdCircle(x, y, Centre, Centre, 1.6f)); },
            HudGreen);
    tree.Image("Textures/CrossHair.ZKT", c, true);
}

// The lock mark: a diamond with corner brackets around it, the target held in the middle.
void LockMark(DataTree& tree)
{
    Canvas c(Size, Size);
    Stroke(
        c,
        [](float x, float y) {
            return std::fabs((std::fabs(x - Centre) + std::fabs(y - Centre) - 16.0f) * 0.70710678f);
        },
        1.8f);
    Stroke(
        c,
        [](float x, float y) {
            // An L on each corner: two short segments from the corner point.
            float d = 1e9f;
            for (const float sx : {-1.0f, 1.0f})
                for (const float sy : {-1.0f, 1.0f}) {
                    const float cx = Centre + sx * 27.0f;
                    const float cy = Centre + sy * 27.0f;
                    d = std::min(d, SdSegment(x, y, cx, cy, cx - sx * 9.0f, cy));
                    d = std::min(d, SdSegment(x, y, cx, cy, cx, cy - sy * 9.0f));
                }
            return d;
        },
        1.8f);
    c.Paint(0, 0, Size, Size, [](float x, float y) { return FillCoverage(SdCircle(x, y, Centre, Centre, 2.6f)); }, Rim);
    c.Paint(0, 0, Size, Size, [](float x, float y) { return FillCoverage(SdCircle(x, y, Centre, Centre, 1.6f)); },
            HudGreen);
    tree.Image("Textures/CrossLock.ZKT", c, true);
}

}  // namespace

void CrosshairArt(DataTree& tree)
{
    GunSight(tree);
    LockMark(tree);
}

}  // namespace zk::datagen
