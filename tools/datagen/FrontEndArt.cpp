#include "tools/datagen/Areas.h"
#include "tools/datagen/Style.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace zk::datagen {

namespace {

// The video and audio menus put item i at (135, 162 + 27 i); sliders and list values start
// 250 pixels right of the label, a slider bar is 200 wide.
constexpr float kItemX = 135.0f;
constexpr float kItemY = 162.0f;
constexpr float kRow = 27.0f;
constexpr float kValueX = kItemX + 250.0f;

// The header band of the menus: a dark band, the emblem, an amber rule, and the screen's own
// pictogram drawn by `heading` in the band's right half.
void Header(Canvas& c, const std::function<void(Canvas&)>& heading)
{
    using namespace palette;
    c.Paint(0, 0, 800, 66, [](float, float) { return 1.0f; },
            [](float, float y) { return WithAlpha(Night, 0.6f - 0.2f * y / 66.0f); });
    Emblem(c, 62.0f, 33.0f, 44.0f, WithAlpha(Accent, 0.9f), WithAlpha(AccentHot, 0.9f));
    LineSegment(c, 96.0f, 22.0f, 96.0f, 44.0f, 1.0f, WithAlpha(Line, 0.9f));
    heading(c);
    LineSegment(c, 0.0f, 66.0f, 800.0f, 66.0f, 1.0f, WithAlpha(Line, 0.9f));
    c.Paint(40, 64, 260, 69, [](float x, float) { return 1.0f - SmoothStep(180.0f, 260.0f, x); }, Accent);
}

// The item panel for `rows` items: a rounded panel with amber corners, a fading accent strip on
// its left, a faint rule under each row and, right of the rows that hold a value, a dark slot
// where the value or the slider bar is drawn.
void ItemPanel(Canvas& c, int rows, const std::vector<bool>& valueRows)
{
    using namespace palette;
    const float px0 = kItemX - 31.0f;
    const float py0 = kItemY - 18.0f;
    const float px1 = 600.0f;
    const float py1 = kItemY + kRow * static_cast<float>(rows) + 6.0f;
    Panel(c, px0, py0, px1, py1, 6.0f, WithAlpha(Night, 0.62f), WithAlpha(Line, 0.85f));
    CornerBrackets(c, px0 - 4.0f, py0 - 4.0f, px1 + 4.0f, py1 + 4.0f, 18.0f, 2.0f, Accent);
    c.Paint(static_cast<int>(px0) + 9, static_cast<int>(py0) + 12, static_cast<int>(px0) + 12,
            static_cast<int>(py1) - 12, [](float, float) { return 1.0f; },
            [&](float, float y) {
                const float t = (y - py0) / (py1 - py0);
                return WithAlpha(Accent, 0.75f * (1.0f - SmoothStep(0.1f, 1.0f, t)) + 0.1f);
            });
    for (int i = 0; i < rows; ++i) {
        const float top = kItemY + kRow * static_cast<float>(i);
        const float y = top + 23.0f;
        c.Paint(static_cast<int>(kItemX) - 8, static_cast<int>(y), 586, static_cast<int>(y) + 1,
                [](float x, float) { return 1.0f - SmoothStep(400.0f, 586.0f, x); }, WithAlpha(Line, 0.35f));
        if (i < static_cast<int>(valueRows.size()) && valueRows[static_cast<size_t>(i)]) {
            Panel(c, kValueX - 5.0f, top - 2.0f, kValueX + 203.0f, top + 19.0f, 3.0f, WithAlpha(Deep, 0.55f),
                  WithAlpha(Line, 0.5f));
        }
    }
}

// Footer: a band with a scale and three status lights, the lit one at `lit`.
void Footer(Canvas& c, int lit)
{
    using namespace palette;
    c.Paint(0, 566, 800, 600, [](float, float) { return 1.0f; }, WithAlpha(Night, 0.55f));
    LineSegment(c, 0.0f, 566.0f, 800.0f, 566.0f, 1.0f, WithAlpha(Line, 0.9f));
    for (int x = 40; x <= 560; x += 10) {
        const float len = x % 50 == 0 ? 10.0f : 5.0f;
        LineSegment(c, static_cast<float>(x), 576.0f, static_cast<float>(x), 576.0f + len, 1.0f,
                    WithAlpha(Mist, x % 50 == 0 ? 0.5f : 0.25f));
    }
    for (int i = 0; i < 3; ++i) {
        const float x = 700.0f + static_cast<float>(i) * 22.0f;
        Panel(c, x, 576.0f, x + 14.0f, 588.0f, 2.0f, i == lit ? Accent : WithAlpha(Slate, 0.9f), WithAlpha(Line, 1.0f));
    }
}

// A monitor: a rounded screen with a stand, scan lines and the corner marks of a picture frame.
void Monitor(Canvas& c, float cx, float cy, float w, float h, float alpha)
{
    using namespace palette;
    const float x0 = cx - w / 2.0f;
    const float y0 = cy - h / 2.0f;
    const float x1 = cx + w / 2.0f;
    const float y1 = cy + h / 2.0f;
    const int bx0 = static_cast<int>(x0) - 4;
    const int by0 = static_cast<int>(y0) - 4;
    const int bx1 = static_cast<int>(x1) + 4;
    const int by1 = static_cast<int>(y1 + h * 0.35f) + 4;
    c.Paint(bx0, by0, bx1, by1, [&](float x, float y) { return FillCoverage(SdBox(x, y, x0, y0, x1, y1, 5.0f)); },
            [&](float, float y) { return WithAlpha(Mix(Hex(0x163040), Night, (y - y0) / h), 0.8f * alpha); });
    c.Paint(bx0, by0, bx1, by1,
            [&](float x, float y) { return StrokeCoverage(SdBox(x, y, x0, y0, x1, y1, 5.0f), 2.0f); },
            WithAlpha(Ice, alpha));
    for (float y = y0 + 6.0f; y < y1 - 4.0f; y += 5.0f)
        LineSegment(c, x0 + 6.0f, y, x1 - 6.0f, y, 1.0f, WithAlpha(Ice, 0.12f * alpha));
    const float m = std::fmin(w, h) * 0.18f;
    const float ix0 = x0 + 8.0f;
    const float iy0 = y0 + 8.0f;
    const float ix1 = x1 - 8.0f;
    const float iy1 = y1 - 8.0f;
    CornerBrackets(c, ix0, iy0, ix1, iy1, m, 1.6f, WithAlpha(Accent, alpha));
    // The stand.
    LineSegment(c, cx, y1 + 1.0f, cx, y1 + h * 0.22f, 3.0f, WithAlpha(Line, alpha));
    LineSegment(c, cx - w * 0.22f, y1 + h * 0.25f, cx + w * 0.22f, y1 + h * 0.25f, 3.0f, WithAlpha(Line, alpha));
}

// A speaker: the box and cone, then `waves` arcs of sound spreading to the right.
void Speaker(Canvas& c, float cx, float cy, float size, int waves, float alpha)
{
    using namespace palette;
    const std::vector<Point2> cone = {{cx - size * 0.55f, cy - size * 0.2f}, {cx - size * 0.3f, cy - size * 0.2f},
                                      {cx + size * 0.05f, cy - size * 0.5f}, {cx + size * 0.05f, cy + size * 0.5f},
                                      {cx - size * 0.3f, cy + size * 0.2f}, {cx - size * 0.55f, cy + size * 0.2f}};
    const int x0 = static_cast<int>(cx - size) - 4;
    const int y0 = static_cast<int>(cy - size) - 4;
    const int x1 = static_cast<int>(cx + size * 1.6f) + 4;
    const int y1 = static_cast<int>(cy + size) + 4;
    c.Paint(x0, y0, x1, y1, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, cone)); },
            WithAlpha(Hex(0x163040), 0.85f * alpha));
    c.Paint(x0, y0, x1, y1, [&](float x, float y) { return StrokeCoverage(SdPolygon(x, y, cone), 2.0f); },
            WithAlpha(Ice, alpha));
    for (int k = 0; k < waves; ++k) {
        const float r = size * (0.35f + 0.28f * static_cast<float>(k));
        const float spread = 0.75f;
        const float wa = alpha * (1.0f - 0.22f * static_cast<float>(k));
        c.Paint(x0, y0, x1, y1,
                [&](float x, float y) {
                    const float a = std::atan2(y - cy, x - (cx + size * 0.05f));
                    if (std::fabs(a) > spread) return 0.0f;
                    const float d = std::hypot(x - (cx + size * 0.05f), y - cy) - r;
                    return StrokeCoverage(d, 2.2f) * (1.0f - SmoothStep(spread - 0.2f, spread, std::fabs(a)));
                },
                WithAlpha(k == 0 ? AccentHot : Accent, wa));
    }
}

// Right of the panel: a test card of the display, its resolution ladder and colour bars.
void DisplayCard(Canvas& c, float cx, float cy)
{
    using namespace palette;
    Monitor(c, cx, cy - 20.0f, 150.0f, 110.0f, 0.95f);
    // Colour bars inside the screen, from steel to amber.
    for (int i = 0; i < 6; ++i) {
        const float t = static_cast<float>(i) / 5.0f;
        const float x0 = cx - 58.0f + static_cast<float>(i) * 19.5f;
        c.Paint(static_cast<int>(x0), static_cast<int>(cy - 55.0f), static_cast<int>(x0 + 17.0f),
                static_cast<int>(cy - 20.0f), [](float, float) { return 1.0f; },
                WithAlpha(Mix(Hex(0x4f7894), Accent, t), 0.65f));
    }
    // A resolution ladder: nested frames growing down and right.
    for (int i = 0; i < 4; ++i) {
        const float s = 10.0f + 9.0f * static_cast<float>(i);
        const float x0 = cx - 58.0f;
        const float y0 = cy - 15.0f;
        c.Paint(static_cast<int>(x0) - 2, static_cast<int>(y0) - 2, static_cast<int>(x0 + s * 1.4f) + 3,
                static_cast<int>(y0 + s) + 3,
                [&](float x, float y) { return StrokeCoverage(SdBox(x, y, x0, y0, x0 + s * 1.4f, y0 + s, 1.0f), 1.0f); },
                WithAlpha(Mist, 0.3f + 0.15f * static_cast<float>(i)));
    }
    // The mip chain: squares halving in size.
    float s = 26.0f;
    float x = cx + 10.0f;
    for (int i = 0; i < 4; ++i) {
        const float y0 = cy + 14.0f - s;
        c.Paint(static_cast<int>(x) - 1, static_cast<int>(y0) - 1, static_cast<int>(x + s) + 2, static_cast<int>(cy + 15.0f),
                [&](float px, float py) { return FillCoverage(SdBox(px, py, x, y0, x + s, cy + 14.0f, 1.5f)); },
                WithAlpha(i % 2 == 0 ? Ice : Accent, 0.55f));
        x += s + 4.0f;
        s *= 0.5f;
    }
}

// Right of the panel: a level meter of five bars (one per volume) under a speaker.
void LevelMeter(Canvas& c, float cx, float cy)
{
    using namespace palette;
    Speaker(c, cx - 30.0f, cy - 70.0f, 46.0f, 3, 0.95f);
    const float levels[5] = {0.82f, 0.64f, 0.5f, 0.7f, 0.36f};
    for (int i = 0; i < 5; ++i) {
        const float x0 = cx - 62.0f + static_cast<float>(i) * 26.0f;
        const float bottom = cy + 90.0f;
        const float top = bottom - 110.0f;
        Panel(c, x0, top, x0 + 18.0f, bottom, 3.0f, WithAlpha(Night, 0.7f), WithAlpha(Line, 0.9f));
        const int segments = 11;
        const int lit = static_cast<int>(std::lround(levels[i] * segments));
        for (int k = 0; k < segments; ++k) {
            const float y1 = bottom - 4.0f - static_cast<float>(k) * 9.6f;
            const float y0 = y1 - 6.5f;
            const float t = static_cast<float>(k) / static_cast<float>(segments - 1);
            const Rgba on = Mix(Hex(0x4f7894), Accent, t * t);
            c.Paint(static_cast<int>(x0) + 2, static_cast<int>(y0) - 1, static_cast<int>(x0) + 17, static_cast<int>(y1) + 1,
                    [&](float px, float py) { return FillCoverage(SdBox(px, py, x0 + 4.0f, y0, x0 + 14.0f, y1, 1.0f)); },
                    k < lit ? on : WithAlpha(Slate, 0.6f));
        }
    }
}

void VideoBackground(DataTree& tree)
{
    using namespace palette;
    Canvas c(800, 600);
    PaintBackdrop(c, 23, 620.0f, 300.0f, 32);
    Header(c, [](Canvas& canvas) {
        // A small monitor beside the emblem: this is the video menu.
        Monitor(canvas, 132.0f, 30.0f, 40.0f, 26.0f, 0.9f);
        for (int i = 0; i < 3; ++i) {
            const float x = 712.0f + static_cast<float>(i) * 16.0f;
            const Rgba col = WithAlpha(Accent, 0.85f - 0.25f * static_cast<float>(i));
            LineSegment(canvas, x, 25.0f, x + 8.0f, 33.0f, 2.5f, col);
            LineSegment(canvas, x + 8.0f, 33.0f, x, 41.0f, 2.5f, col);
        }
    });
    // Adapter, resolution, texture detail, view distance (a slider), option, compression and
    // mipmaps hold values; the back item does not.
    ItemPanel(c, 8, {true, true, true, true, true, true, true, false});
    DisplayCard(c, 703.0f, 330.0f);
    Footer(c, 1);
    tree.Image("Menu/Video.ZKT", c, false);
}

void AudioBackground(DataTree& tree)
{
    using namespace palette;
    Canvas c(800, 600);
    PaintBackdrop(c, 29, 620.0f, 300.0f, 32);
    Header(c, [](Canvas& canvas) {
        Speaker(canvas, 132.0f, 33.0f, 17.0f, 2, 0.9f);
        for (int i = 0; i < 3; ++i) {
            const float x = 712.0f + static_cast<float>(i) * 16.0f;
            const Rgba col = WithAlpha(Accent, 0.85f - 0.25f * static_cast<float>(i));
            LineSegment(canvas, x, 25.0f, x + 8.0f, 33.0f, 2.5f, col);
            LineSegment(canvas, x + 8.0f, 33.0f, x, 41.0f, 2.5f, col);
        }
    });
    // Five sliders, then the back item.
    ItemPanel(c, 6, {true, true, true, true, true, false});
    LevelMeter(c, 703.0f, 330.0f);
    Footer(c, 2);
    tree.Image("Menu/Audio.ZKT", c, false);
}

}  // namespace

void FrontEndArt(DataTree& tree)
{
    VideoBackground(tree);
    AudioBackground(tree);
}

// The labels of the main, options, video and audio menus, the lists' entries and the mission
// unlock command.
void FrontEndTexts(LanguageFile& file)
{
    auto add = [&file](int32_t key, const char* text) { file.entries.emplace_back(key, text); };
    // Main menu (keys 0, 1 and 5 are with the game's texts).
    add(2, "Options");
    add(3, "Highscores");
    add(6, "Multiplayer");
    // Options menu.
    add(40, "Video");
    add(41, "Audio");
    add(43, "Controls");
    add(44, "Back");
    // Video menu (80 and 81 are with the game's texts).
    add(82, "Texture detail");
    add(84, "View distance");
    add(88, "Effects detail");
    add(90, "Texture compression");
    add(91, "Mipmaps");
    add(92, "Back");
    // Texture detail: the entry's index is the number of largest mip levels skipped.
    add(500, "High");
    add(501, "Medium");
    add(502, "Low");
    add(520, "Off");
    add(521, "On");
    add(530, "Off");
    add(531, "Low");
    add(532, "Medium");
    add(533, "High");
    // Audio menu.
    add(100, "Effects volume");
    add(101, "Cockpit volume");
    add(102, "Outside volume");
    add(103, "Music volume");
    add(104, "3D sound updates");
    add(105, "Back");
    // The console command that unlocks every mission: one upper-case word, as the console
    // upper-cases what is typed.
    add(1001, "All missions unlocked");
    add(1014, "UNLOCKALL");
}

}  // namespace zk::datagen
