#include "tools/datagen/Areas.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/Style.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace zk::datagen {

namespace {

constexpr float kPi = 3.14159265f;


// A radar scope: rings, cross hairs, bearing ticks, a fading sweep and a few contacts.
void Radar(Canvas& c, float cx, float cy, float r)
{
    using namespace palette;
    const int x0 = static_cast<int>(cx - r - 16);
    const int y0 = static_cast<int>(cy - r - 16);
    const int x1 = static_cast<int>(cx + r + 16);
    const int y1 = static_cast<int>(cy + r + 16);
    c.Paint(x0, y0, x1, y1, [&](float x, float y) { return FillCoverage(SdCircle(x, y, cx, cy, r)); },
            [&](float x, float y) {
                const float d = std::hypot(x - cx, y - cy) / r;
                return WithAlpha(Mix(Hex(0x0f1d26), Night, d), 0.55f);
            });
    // The sweep trails 70 degrees behind its leading edge at -35 degrees.
    const float lead = -35.0f * kPi / 180.0f;
    const float trail = 70.0f * kPi / 180.0f;
    c.Paint(x0, y0, x1, y1,
            [&](float x, float y) {
                if (SdCircle(x, y, cx, cy, r - 1.0f) > 0.0f) return 0.0f;
                float behind = lead - std::atan2(y - cy, x - cx);
                while (behind < 0.0f) behind += 2.0f * kPi;
                while (behind >= 2.0f * kPi) behind -= 2.0f * kPi;
                if (behind > trail) return 0.0f;
                const float t = 1.0f - behind / trail;
                return 0.28f * t * t;
            },
            Ice);
    LineSegment(c, cx, cy, cx + r * std::cos(lead), cy + r * std::sin(lead), 1.5f, WithAlpha(Ice, 0.7f));
    for (int i = 1; i <= 4; ++i) {
        const float ri = r * static_cast<float>(i) / 4.0f;
        const float width = i == 4 ? 2.0f : 1.0f;
        const float alpha = i == 4 ? 0.9f : 0.45f;
        c.Paint(x0, y0, x1, y1, [&](float x, float y) { return StrokeCoverage(SdCircle(x, y, cx, cy, ri), width); },
                WithAlpha(Line, alpha));
    }
    LineSegment(c, cx - r, cy, cx + r, cy, 1.0f, WithAlpha(Line, 0.35f));
    LineSegment(c, cx, cy - r, cx, cy + r, 1.0f, WithAlpha(Line, 0.35f));
    for (int deg = 0; deg < 360; deg += 10) {
        const float a = static_cast<float>(deg) * kPi / 180.0f;
        const float len = deg % 30 == 0 ? 12.0f : 6.0f;
        const float ca = std::cos(a);
        const float sa = std::sin(a);
        LineSegment(c, cx + ca * (r + 3.0f), cy + sa * (r + 3.0f), cx + ca * (r + 3.0f + len),
                    cy + sa * (r + 3.0f + len), deg % 30 == 0 ? 1.6f : 1.0f, WithAlpha(Mist, deg % 90 == 0 ? 0.8f : 0.4f));
    }
    // Contacts: the freshest ones, just behind the sweep, glow brightest.
    const float contacts[][2] = {{-0.3f, 0.35f}, {0.22f, 0.46f}, {0.55f, 0.18f}, {0.38f, 0.72f}, {0.75f, 0.4f}};
    for (const auto& contact : contacts) {
        const float a = lead - contact[0];
        const float d = contact[1] * r;
        const float fresh = 1.0f - std::fmod(contact[0] + 2.0f * kPi, 2.0f * kPi) / (2.0f * kPi);
        GlowDot(c, cx + d * std::cos(a), cy + d * std::sin(a), 2.2f, 7.0f, WithAlpha(Accent, 0.35f + 0.65f * fresh));
    }
}

void MenuBackground(DataTree& tree)
{
    using namespace palette;
    Canvas c(800, 600);
    PaintBackdrop(c, 11, 600.0f, 300.0f, 32);
    // The main and options menus put their items on a curve right of centre; the scope fills the
    // left half.
    Radar(c, 250.0f, 335.0f, 130.0f);

    // Header: a dark band, the emblem and an amber rule.
    c.Paint(0, 0, 800, 66, [](float, float) { return 1.0f; },
            [](float, float y) { return WithAlpha(Night, 0.6f - 0.2f * y / 66.0f); });
    Emblem(c, 62.0f, 33.0f, 44.0f, WithAlpha(Accent, 0.9f), WithAlpha(AccentHot, 0.9f));
    LineSegment(c, 96.0f, 22.0f, 96.0f, 44.0f, 1.0f, WithAlpha(Line, 0.9f));
    for (int i = 0; i < 3; ++i) {
        // Three chevrons on the right, dimmer towards the edge.
        const float x = 712.0f + static_cast<float>(i) * 16.0f;
        const Rgba col = WithAlpha(Accent, 0.85f - 0.25f * static_cast<float>(i));
        LineSegment(c, x, 25.0f, x + 8.0f, 33.0f, 2.5f, col);
        LineSegment(c, x + 8.0f, 33.0f, x, 41.0f, 2.5f, col);
    }
    LineSegment(c, 0.0f, 66.0f, 800.0f, 66.0f, 1.0f, WithAlpha(Line, 0.9f));
    c.Paint(40, 64, 260, 69, [](float x, float) { return 1.0f - SmoothStep(180.0f, 260.0f, x); }, Accent);

    // The panel behind the main menu's curve of items (their labels' top-left corners), with a
    // guide line threading the points and a faint rule under each label.
    const float curve[][2] = {{460, 215}, {510, 265}, {535, 315}, {550, 365}, {545, 415}, {520, 465}};
    const float px0 = 428.0f, py0 = 192.0f, px1 = 712.0f, py1 = 505.0f;
    Panel(c, px0, py0, px1, py1, 6.0f, WithAlpha(Night, 0.62f), WithAlpha(Line, 0.85f));
    CornerBrackets(c, px0 - 4.0f, py0 - 4.0f, px1 + 4.0f, py1 + 4.0f, 18.0f, 2.0f, Accent);
    for (size_t i = 0; i + 1 < std::size(curve); ++i) {
        LineSegment(c, curve[i][0] - 16.0f, curve[i][1] + 11.0f, curve[i + 1][0] - 16.0f, curve[i + 1][1] + 11.0f, 1.5f,
                    WithAlpha(Accent, 0.55f));
    }
    for (const auto& point : curve) {
        GlowDot(c, point[0] - 16.0f, point[1] + 11.0f, 2.5f, 5.0f, WithAlpha(AccentHot, 0.9f));
        c.Paint(static_cast<int>(point[0]) - 4, static_cast<int>(point[1]) + 25, static_cast<int>(px1) - 14,
                static_cast<int>(point[1]) + 26, [&](float x, float) { return 1.0f - SmoothStep(point[0] + 60.0f, px1 - 14.0f, x); },
                WithAlpha(Line, 0.45f));
    }

    // Footer: a band with a scale and three status lights.
    c.Paint(0, 566, 800, 600, [](float, float) { return 1.0f; }, WithAlpha(Night, 0.55f));
    LineSegment(c, 0.0f, 566.0f, 800.0f, 566.0f, 1.0f, WithAlpha(Line, 0.9f));
    for (int x = 40; x <= 560; x += 10) {
        const float len = x % 50 == 0 ? 10.0f : 5.0f;
        LineSegment(c, static_cast<float>(x), 576.0f, static_cast<float>(x), 576.0f + len, 1.0f,
                    WithAlpha(Mist, x % 50 == 0 ? 0.5f : 0.25f));
    }
    for (int i = 0; i < 3; ++i) {
        const float x = 700.0f + static_cast<float>(i) * 22.0f;
        Panel(c, x, 576.0f, x + 14.0f, 588.0f, 2.0f, i == 0 ? Accent : WithAlpha(Slate, 0.9f), WithAlpha(Line, 1.0f));
    }
    tree.Image("Menu/Menu.ZKT", c, false);
}

// The mouse pointer: an amber arrow with a dark rim and a soft shadow; its tip is the
// top-left pixel, where the menus put the cursor position.
void MouseCursor(DataTree& tree)
{
    using namespace palette;
    Canvas c(32, 32);
    const std::vector<Point2> arrow = {{1.0f, 1.0f},   {1.0f, 21.0f},  {6.0f, 16.5f}, {10.0f, 25.0f},
                                       {13.5f, 23.5f}, {9.8f, 15.2f}, {16.5f, 15.2f}};
    std::vector<Point2> shadow;
    for (const Point2& p : arrow) shadow.push_back({p.x + 2.0f, p.y + 2.0f});
    c.Paint(0, 0, 32, 32,
            [&](float x, float y) {
                const float d = SdPolygon(x, y, shadow);
                return 0.45f * (1.0f - SmoothStep(-1.0f, 2.5f, d));
            },
            Hex(0x000000));
    c.Paint(0, 0, 32, 32, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, arrow) - 1.0f); }, Night);
    c.Paint(0, 0, 32, 32, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, arrow) + 0.6f); },
            [](float x, float y) { return Mix(AccentHot, Accent, Clamp01((x + y) / 30.0f)); });
    tree.Image("Menu/Mouse.ZKT", c, true);
}

// The slider bar: twenty segments from steel blue to amber on a dark track. The menus show it
// clipped from the left to the slider's value, opaque.
void SliderBar(DataTree& tree)
{
    using namespace palette;
    Canvas c(200, 16);
    c.Fill(Hex(0x0d141c));
    c.Paint(0, 0, 200, 16, [](float x, float y) { return StrokeCoverage(SdBox(x, y, 0.5f, 0.5f, 199.5f, 15.5f, 2.0f), 1.0f); },
            Line);
    for (int i = 0; i < 20; ++i) {
        const float x0 = 3.0f + static_cast<float>(i) * 9.8f;
        const float x1 = x0 + 7.6f;
        const float t = static_cast<float>(i) / 19.0f;
        const Rgba base = Mix(Hex(0x4f7894), Accent, t * t);
        c.Paint(static_cast<int>(x0) - 1, 2, static_cast<int>(x1) + 2, 14,
                [&](float x, float y) { return FillCoverage(SdBox(x, y, x0, 4.0f, x1, 12.0f, 1.5f)); },
                [&](float, float y) { return y < 7.0f ? Mix(base, AccentHot, 0.25f) : base; });
    }
    tree.Image("Menu/Slider.ZKT", c, false);
}

// A warning sign: a rounded triangle outline with an exclamation mark.
void WarningSign(Canvas& c, float cx, float cy, float size, const Rgba& colour)
{
    const std::vector<Point2> tri = {{cx, cy - size * 0.55f}, {cx + size * 0.55f, cy + size * 0.42f},
                                     {cx - size * 0.55f, cy + size * 0.42f}};
    const int x0 = static_cast<int>(cx - size);
    const int y0 = static_cast<int>(cy - size);
    const int x1 = static_cast<int>(cx + size);
    const int y1 = static_cast<int>(cy + size);
    c.Paint(x0, y0, x1, y1, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, tri) - 1.5f); },
            WithAlpha(colour, 0.16f));
    c.Paint(x0, y0, x1, y1, [&](float x, float y) { return StrokeCoverage(SdPolygon(x, y, tri) - 1.5f, 2.5f); }, colour);
    LineSegment(c, cx, cy - size * 0.18f, cx, cy + size * 0.12f, 3.2f, colour);
    GlowDot(c, cx, cy + size * 0.27f, 1.9f, 0.0f, colour);
}

// The exit question's picture, drawn centred on the screen: the question sits 32 pixels above
// the centre, the two answers 22 pixels below it, centred 73 pixels left and right. Its plate is
// opaque, so the menu items behind it do not show through the question.
void ExitPicture(DataTree& tree)
{
    using namespace palette;
    Canvas c(512, 128);
    const float cx = 256.0f;
    const float cy = 64.0f;
    c.Paint(20, 0, 492, 128, [](float x, float y) { return FillCoverage(SdBox(x, y, 36.0f, 8.0f, 476.0f, 120.0f, 10.0f)); },
            [](float, float y) { return Mix(Steel, Night, y / 128.0f); });
    c.Paint(20, 0, 492, 128,
            [](float x, float y) { return StrokeCoverage(SdBox(x, y, 36.5f, 8.5f, 475.5f, 119.5f, 10.0f), 1.5f); }, Line);
    c.Paint(60, 13, 452, 16, [](float x, float) { return 1.0f - SmoothStep(120.0f, 196.0f, std::fabs(x - 256.0f)); },
            Accent);
    LineSegment(c, cx - 130.0f, cy + 6.0f, cx + 130.0f, cy + 6.0f, 1.0f, WithAlpha(Line, 0.6f));
    for (float side : {-73.0f, 73.0f}) {
        Panel(c, cx + side - 48.0f, cy + 17.0f, cx + side + 48.0f, cy + 45.0f, 4.0f, WithAlpha(Night, 0.7f),
              WithAlpha(Line, 0.9f));
    }
    WarningSign(c, 82.0f, cy, 40.0f, Accent);
    WarningSign(c, 430.0f, cy, 40.0f, Accent);
    tree.Image("Menu/Exit.ZKT", c, true);
}

}  // namespace

void MenuArt(DataTree& tree)
{
    MenuBackground(tree);
    MouseCursor(tree);
    SliderBar(tree);
    ExitPicture(tree);
}

}  // namespace zk::datagen
