#include "tools/datagen/Areas.h"
#include "tools/datagen/Style.h"

#include <cmath>

namespace zk::datagen {

namespace {

constexpr float kPi = 3.14159265f;

// The loading frame, 800 x 600 and opaque (it is drawn twice over itself). The names being
// loaded are listed from the top centre, the prompt to continue and the bar run along the
// bottom edge, so the middle carries the picture: the emblem inside a targeting reticle.
void LoadingFrame(DataTree& tree)
{
    using namespace palette;
    Canvas c(800, 600);
    PaintBackdrop(c, 23, 400.0f, 290.0f, 40);

    const float cx = 400.0f;
    const float cy = 300.0f;
    // Everything round lies within this box around the centre.
    const int bx0 = 160;
    const int by0 = 60;
    const int bx1 = 640;
    const int by1 = 540;
    c.Paint(bx0, by0, bx1, by1, [&](float x, float y) { return FillCoverage(SdCircle(x, y, cx, cy, 190.0f)); },
            [&](float x, float y) {
                const float d = std::hypot(x - cx, y - cy) / 190.0f;
                return WithAlpha(Night, 0.45f * (1.0f - d * d));
            });
    for (float r : {190.0f, 140.0f}) {
        c.Paint(bx0, by0, bx1, by1, [&](float x, float y) { return StrokeCoverage(SdCircle(x, y, cx, cy, r), 1.2f); },
                WithAlpha(Line, r > 150.0f ? 0.8f : 0.4f));
    }
    // Reticle arcs in the four diagonals, with gaps on the axes.
    c.Paint(bx0, by0, bx1, by1,
            [&](float x, float y) {
                const float a = std::atan2(y - cy, x - cx);
                const float offAxis = std::fabs(std::sin(2.0f * a));
                if (offAxis < 0.5f) return 0.0f;
                return StrokeCoverage(SdCircle(x, y, cx, cy, 206.0f), 2.5f);
            },
            WithAlpha(Accent, 0.7f));
    for (int q = 0; q < 4; ++q) {
        const float a = static_cast<float>(q) * kPi * 0.5f;
        const float ca = std::cos(a);
        const float sa = std::sin(a);
        LineSegment(c, cx + ca * 150.0f, cy + sa * 150.0f, cx + ca * 226.0f, cy + sa * 226.0f, 1.2f, WithAlpha(Mist, 0.55f));
    }
    Emblem(c, cx, cy + 10.0f, 230.0f, WithAlpha(Slate, 0.55f), WithAlpha(Mist, 0.6f));

    CornerBrackets(c, 48.0f, 56.0f, 752.0f, 540.0f, 26.0f, 2.0f, WithAlpha(Accent, 0.9f));
    LineSegment(c, 90.0f, 56.0f, 710.0f, 56.0f, 1.0f, WithAlpha(Line, 0.7f));
    LineSegment(c, 90.0f, 540.0f, 710.0f, 540.0f, 1.0f, WithAlpha(Line, 0.7f));

    // The track the bar runs along, with a scale.
    c.Paint(0, 584, 800, 600, [](float, float) { return 1.0f; }, WithAlpha(Night, 0.8f));
    LineSegment(c, 0.0f, 583.5f, 800.0f, 583.5f, 1.0f, WithAlpha(Line, 0.9f));
    for (int x = 0; x <= 800; x += 20) {
        const bool major = x % 100 == 0;
        LineSegment(c, static_cast<float>(x), major ? 588.0f : 592.0f, static_cast<float>(x), 598.0f, 1.0f,
                    WithAlpha(Mist, major ? 0.45f : 0.2f));
    }
    tree.Image("Menu/Loading.ZKT", c, false);
}

// The bar is drawn centred on the point of progress: its left half is a trail that brightens
// towards that point, its right half stays clear, so the trail follows the dot across the screen.
void LoadingBar(DataTree& tree)
{
    using namespace palette;
    Canvas c(800, 16);
    const Rgba cool = Hex(0x4f7894);
    c.Paint(0, 0, 400, 16, [](float, float) { return 1.0f; },
            [&](float x, float y) {
                const float t = x / 400.0f;
                const float dy = (y - 9.0f) / 3.2f;
                const float core = std::fabs(y - 9.0f) < 2.5f ? 1.0f : 0.0f;
                const float glow = std::exp(-dy * dy);
                const float head = SmoothStep(380.0f, 398.0f, x);
                Rgba col = Mix(Mix(cool, Accent, t * t), AccentHot, head * core);
                const float alpha = std::pow(t, 1.6f) * (0.35f * glow + 0.65f * core);
                return WithAlpha(col, alpha);
            });
    tree.Image("Menu/LoadingBar.ZKT", c, true);
}

// The dot rides on the bar's upper edge at the point of progress (its bottom-right corner).
void LoadingDot(DataTree& tree)
{
    using namespace palette;
    Canvas c(16, 16);
    GlowDot(c, 8.0f, 9.0f, 3.0f, 5.0f, Accent);
    GlowDot(c, 8.0f, 9.0f, 1.6f, 0.0f, AccentHot);
    tree.Image("Menu/LoadingDot.ZKT", c, true);
}

}  // namespace

void LoadingArt(DataTree& tree)
{
    LoadingFrame(tree);
    LoadingBar(tree);
    LoadingDot(tree);
}

}  // namespace zk::datagen
