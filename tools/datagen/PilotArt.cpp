#include "tools/datagen/Areas.h"
#include "tools/datagen/Style.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zk::datagen {

namespace {

// The single-player screen draws the pilot's picture centred 62 pixels left of and 8 above the
// screen's centre, the description from (530, 201), the name at (85, 430) and the two profile
// buttons at (235, 440) and (485, 440); its back and start zones are the circles of radius 32
// around the bottom corners' points 32 pixels in.
constexpr float kPictureX = 400.0f - 62.0f;
constexpr float kPictureY = 300.0f - 8.0f;
constexpr int kPortrait = 256;

// An approximate signed distance to an axis-aligned ellipse (exact on the axes).
float SdEllipse(float px, float py, float cx, float cy, float rx, float ry)
{
    const float nx = (px - cx) / rx;
    const float ny = (py - cy) / ry;
    return (std::sqrt(nx * nx + ny * ny) - 1.0f) * std::min(rx, ry);
}

void Chevron(Canvas& c, float x, float y, float size, float width, bool right, const Rgba& colour)
{
    const float dx = right ? size : -size;
    LineSegment(c, x, y - size, x + dx, y, width, colour);
    LineSegment(c, x + dx, y, x, y + size, width, colour);
}

// A round corner control: a ring with an arrow, left (back) or right (start).
void CornerControl(Canvas& c, float cx, float cy, bool start)
{
    using namespace palette;
    const Rgba ring = start ? Accent : Mist;
    c.Paint(static_cast<int>(cx) - 34, static_cast<int>(cy) - 34, static_cast<int>(cx) + 34, static_cast<int>(cy) + 34,
            [&](float x, float y) { return FillCoverage(SdCircle(x, y, cx, cy, 26.0f)); }, WithAlpha(Night, 0.75f));
    c.Paint(static_cast<int>(cx) - 34, static_cast<int>(cy) - 34, static_cast<int>(cx) + 34, static_cast<int>(cy) + 34,
            [&](float x, float y) { return StrokeCoverage(SdCircle(x, y, cx, cy, 26.0f), 2.0f); }, WithAlpha(ring, 0.9f));
    if (start) {
        const std::vector<Point2> play = {{cx - 7.0f, cy - 11.0f}, {cx + 11.0f, cy}, {cx - 7.0f, cy + 11.0f}};
        c.Paint(static_cast<int>(cx) - 20, static_cast<int>(cy) - 20, static_cast<int>(cx) + 20, static_cast<int>(cy) + 20,
                [&](float x, float y) { return FillCoverage(SdPolygon(x, y, play)); }, AccentHot);
    } else {
        Chevron(c, cx + 4.0f, cy, 9.0f, 3.0f, false, ring);
    }
}

// "Select.ZKT": 800 x 600, opaque, in the menus' look. A portrait frame where the pilot's
// picture goes, a description board on the right, the name slot and the profile buttons'
// plates under the frame, and the back and start controls in the bottom corners.
void SelectBackground(DataTree& tree)
{
    using namespace palette;
    Canvas c(800, 600);
    PaintBackdrop(c, 23, kPictureX, kPictureY, 32);

    // Header, as on the menus.
    c.Paint(0, 0, 800, 66, [](float, float) { return 1.0f; },
            [](float, float y) { return WithAlpha(Night, 0.6f - 0.2f * y / 66.0f); });
    Emblem(c, 62.0f, 33.0f, 44.0f, WithAlpha(Accent, 0.9f), WithAlpha(AccentHot, 0.9f));
    LineSegment(c, 96.0f, 22.0f, 96.0f, 44.0f, 1.0f, WithAlpha(Line, 0.9f));
    LineSegment(c, 0.0f, 66.0f, 800.0f, 66.0f, 1.0f, WithAlpha(Line, 0.9f));
    c.Paint(40, 64, 260, 69, [](float x, float) { return 1.0f - SmoothStep(180.0f, 260.0f, x); }, Accent);

    // The portrait frame: a little larger than the 256-pixel picture.
    const float half = kPortrait * 0.5f + 10.0f;
    const float fx0 = kPictureX - half, fy0 = kPictureY - half, fx1 = kPictureX + half, fy1 = kPictureY + half;
    Panel(c, fx0, fy0, fx1, fy1, 8.0f, WithAlpha(Night, 0.7f), WithAlpha(Line, 0.9f));
    CornerBrackets(c, fx0 - 5.0f, fy0 - 5.0f, fx1 + 5.0f, fy1 + 5.0f, 22.0f, 2.0f, Accent);
    // Range marks along the frame's sides.
    for (float y = fy0 + 24.0f; y < fy1 - 20.0f; y += 16.0f) {
        LineSegment(c, fx0 - 14.0f, y, fx0 - 9.0f, y, 1.0f, WithAlpha(Mist, 0.35f));
        LineSegment(c, fx1 + 9.0f, y, fx1 + 14.0f, y, 1.0f, WithAlpha(Mist, 0.35f));
    }

    // The description board: the title's rule under y 214, ruled lines every 12 pixels.
    Panel(c, 516.0f, 186.0f, 780.0f, 420.0f, 6.0f, WithAlpha(Deep, 0.75f), WithAlpha(Line, 0.9f));
    c.Paint(521, 203, 524, 214, [](float, float) { return 1.0f; }, Accent);
    LineSegment(c, 530.0f, 215.5f, 770.0f, 215.5f, 1.0f, WithAlpha(Accent, 0.6f));
    for (int i = 1; i < 17; ++i) {
        const float y = 215.5f + 12.0f * static_cast<float>(i);
        LineSegment(c, 530.0f, y, 770.0f, y, 1.0f, WithAlpha(Line, 0.18f));
    }

    // The name slot and the two profile buttons' plates.
    // The name slot sits left of the frame's range marks, clear of them.
    Panel(c, 29.0f, 424.0f, 178.0f, 452.0f, 4.0f, WithAlpha(Night, 0.7f), WithAlpha(Line, 0.9f));
    LineSegment(c, 37.0f, 448.0f, 170.0f, 448.0f, 1.5f, WithAlpha(Accent, 0.7f));
    for (float x : {229.0f, 479.0f}) {
        Panel(c, x, 434.0f, x + 34.0f, 462.0f, 4.0f, WithAlpha(Steel, 0.8f), WithAlpha(Line, 0.9f));
    }
    LineSegment(c, 270.0f, 448.0f, 472.0f, 448.0f, 1.0f, WithAlpha(Line, 0.5f));
    // The page dots' sockets, dim; the screen lights the shown profile's.
    for (int i = 0; i < 3; ++i) GlowDot(c, 371.0f + 15.0f * static_cast<float>(i - 1), 448.0f, 2.5f, 3.0f, WithAlpha(Mist, 0.35f));

    // Footer, with the back control bottom left and the start control bottom right.
    c.Paint(0, 530, 800, 600, [](float, float y) { return SmoothStep(530.0f, 545.0f, y); }, WithAlpha(Night, 0.55f));
    LineSegment(c, 70.0f, 545.0f, 730.0f, 545.0f, 1.0f, WithAlpha(Line, 0.9f));
    for (int x = 80; x <= 720; x += 10) {
        const float len = x % 50 == 0 ? 10.0f : 5.0f;
        LineSegment(c, static_cast<float>(x), 556.0f, static_cast<float>(x), 556.0f + len, 1.0f,
                    WithAlpha(Mist, x % 50 == 0 ? 0.5f : 0.25f));
    }
    CornerControl(c, 32.0f, 568.0f, false);
    CornerControl(c, 768.0f, 568.0f, true);
    tree.Image("Menu/Select.ZKT", c, false);
}

struct PilotLook {
    Rgba backdrop;
    Rgba helmet;
    Rgba stripe;
    Rgba stripe2;
    Rgba visorTop;
    Rgba visorBottom;
    Rgba suit;
    int rank;  // chevrons on the shoulder patch
};

// A head-and-shoulders portrait: flight suit and harness, oxygen mask and hose, helmet with its
// stripe and a tinted visor, on a framed plate tinted for the pilot. 256 x 256 with alpha.
void Portrait(DataTree& tree, const std::string& file, const PilotLook& look)
{
    using namespace palette;
    Canvas c(kPortrait, kPortrait);
    const float cx = 128.0f;
    // The plate.
    c.Paint(0, 0, kPortrait, kPortrait,
            [](float x, float y) { return FillCoverage(SdBox(x, y, 6.0f, 6.0f, 250.0f, 250.0f, 10.0f)); },
            [&](float x, float y) {
                const float d = std::hypot(x - cx, y - 100.0f) / 180.0f;
                return Mix(Mix(look.backdrop, Deep, 0.25f), Night, SmoothStep(0.0f, 1.0f, d));
            });
    for (int y = 14; y < 242; y += 4)
        LineSegment(c, 10.0f, static_cast<float>(y), 246.0f, static_cast<float>(y), 1.0f, WithAlpha(Night, 0.18f));

    // Shoulders and suit.
    c.Paint(0, 150, kPortrait, 251,
            [](float x, float y) { return FillCoverage(std::max(SdBox(x, y, 22.0f, 196.0f, 234.0f, 330.0f, 62.0f), y - 250.0f)); },
            [&](float x, float y) { return Scale(look.suit, 1.05f - 0.35f * Clamp01(std::fabs(x - cx) / 120.0f) - 0.1f * (y - 196.0f) / 60.0f); });
    // The collar and the harness straps.
    LineSegment(c, 96.0f, 200.0f, 128.0f, 238.0f, 5.0f, Scale(look.suit, 0.6f));
    LineSegment(c, 160.0f, 200.0f, 128.0f, 238.0f, 5.0f, Scale(look.suit, 0.6f));
    LineSegment(c, 78.0f, 206.0f, 92.0f, 250.0f, 9.0f, Hex(0x2a2a26));
    LineSegment(c, 178.0f, 206.0f, 164.0f, 250.0f, 9.0f, Hex(0x2a2a26));
    LineSegment(c, 80.0f, 214.0f, 84.0f, 228.0f, 3.0f, WithAlpha(Mist, 0.8f));
    LineSegment(c, 176.0f, 214.0f, 172.0f, 228.0f, 3.0f, WithAlpha(Mist, 0.8f));
    // The shoulder patch with the rank's chevrons.
    Panel(c, 190.0f, 210.0f, 222.0f, 240.0f, 4.0f, Scale(look.suit, 0.55f), WithAlpha(look.stripe, 0.9f));
    for (int i = 0; i < look.rank; ++i) {
        const float y = 218.0f + 7.0f * static_cast<float>(i);
        LineSegment(c, 198.0f, y, 206.0f, y + 4.0f, 2.0f, look.stripe);
        LineSegment(c, 206.0f, y + 4.0f, 214.0f, y, 2.0f, look.stripe);
    }
    // The neck.
    c.Paint(100, 160, 156, 210, [](float x, float y) { return FillCoverage(SdBox(x, y, 108.0f, 165.0f, 148.0f, 205.0f, 6.0f)); },
            Scale(look.suit, 0.45f));

    // The helmet: a shaded shell, the ear cups, the stripe over the crown.
    const float hx = cx, hy = 110.0f, rx = 72.0f, ry = 80.0f;
    auto shell = [&](float x, float y) { return SdEllipse(x, y, hx, hy, rx, ry); };
    c.Paint(40, 20, 216, 200, [&](float x, float y) { return FillCoverage(shell(x, y)); },
            [&](float x, float y) {
                const float light = Clamp01(1.0f - std::hypot(x - (hx - 28.0f), y - (hy - 40.0f)) / 120.0f);
                return Scale(look.helmet, 0.55f + 0.6f * light);
            });
    c.Paint(40, 20, 216, 200, [&](float x, float y) { return StrokeCoverage(shell(x, y), 1.5f); }, WithAlpha(Night, 0.8f));
    c.Paint(40, 20, 216, 200,
            [&](float x, float y) {
                return std::min(FillCoverage(shell(x, y) + 2.0f), FillCoverage(std::fabs(x - hx) - 9.0f)) *
                       (1.0f - SmoothStep(80.0f, 96.0f, y));
            },
            look.stripe);
    c.Paint(40, 20, 216, 200,
            [&](float x, float y) {
                return std::min(FillCoverage(shell(x, y) + 2.0f), FillCoverage(std::fabs(std::fabs(x - hx) - 14.0f) - 2.5f)) *
                       (1.0f - SmoothStep(80.0f, 96.0f, y));
            },
            look.stripe2);
    for (float side : {-1.0f, 1.0f}) {
        const float ex = hx + side * 66.0f;
        c.Paint(static_cast<int>(ex) - 20, 108, static_cast<int>(ex) + 20, 152,
                [&](float x, float y) { return FillCoverage(SdEllipse(x, y, ex, 130.0f, 13.0f, 19.0f)); },
                Scale(look.helmet, 0.5f));
    }

    // The visor, raised a little over the face, with a bright reflection across it.
    auto visor = [&](float x, float y) {
        return std::max(SdEllipse(x, y, hx, hy + 12.0f, 60.0f, 44.0f), 88.0f - y);
    };
    c.Paint(60, 80, 196, 160, [&](float x, float y) { return FillCoverage(visor(x, y)); },
            [&](float, float y) { return Mix(look.visorTop, look.visorBottom, Clamp01((y - 88.0f) / 68.0f)); });
    c.Paint(60, 80, 196, 160,
            [&](float x, float y) {
                const float band = std::fabs((x - hx) * 0.55f + (y - 112.0f)) - 5.0f;
                return std::min(FillCoverage(visor(x, y) + 3.0f), FillCoverage(band)) * 0.55f;
            },
            Hex(0xffffff));
    c.Paint(60, 80, 196, 160, [&](float x, float y) { return StrokeCoverage(visor(x, y), 2.0f); }, Scale(look.helmet, 0.35f));

    // The oxygen mask and its hose down to the harness.
    const std::vector<Point2> mask = {{104.0f, 146.0f}, {152.0f, 146.0f}, {144.0f, 184.0f}, {128.0f, 192.0f}, {112.0f, 184.0f}};
    c.Paint(96, 140, 160, 196, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, mask)); },
            [&](float, float y) { return Mix(Hex(0x5c6266), Hex(0x2e3235), Clamp01((y - 146.0f) / 46.0f)); });
    c.Paint(96, 140, 160, 196, [&](float x, float y) { return StrokeCoverage(SdPolygon(x, y, mask), 1.2f); }, Hex(0x1a1d20));
    GlowDot(c, 128.0f, 176.0f, 5.0f, 0.0f, Hex(0x1c1f22));
    for (int i = 0; i < 6; ++i) {
        const float t = static_cast<float>(i) / 5.0f;
        const float x = 124.0f - 42.0f * t;
        const float y = 190.0f + 50.0f * t - 18.0f * t * (1.0f - t);
        GlowDot(c, x, y, 6.0f, 0.0f, Hex(0x2b2f33));
        GlowDot(c, x, y - 1.5f, 3.0f, 0.0f, Hex(0x4a5055));
    }

    // The plate's frame.
    c.Paint(0, 0, kPortrait, kPortrait,
            [](float x, float y) { return StrokeCoverage(SdBox(x, y, 6.5f, 6.5f, 249.5f, 249.5f, 10.0f), 2.0f); },
            WithAlpha(Line, 1.0f));
    CornerBrackets(c, 3.0f, 3.0f, 253.0f, 253.0f, 20.0f, 2.0f, WithAlpha(Accent, 0.9f));
    tree.Image("Menu/" + file, c, true);
}

}  // namespace

void PilotArt(DataTree& tree)
{
    SelectBackground(tree);
    // The F16 pilot: grey helmet, amber stripe, gold visor. The Tornado pilot: olive helmet,
    // pale stripes, smoked visor. The F14 pilot: white helmet, red and blue stripes, blue visor.
    Portrait(tree, "pilot1.zkt",
             {Hex(0x3a4a5a), Hex(0xaeb8c0), palette::Accent, palette::AccentDeep, Hex(0xf0c060), Hex(0x6a4a18),
              Hex(0x55604f), 1});
    Portrait(tree, "pilot2.zkt",
             {Hex(0x3c4a34), Hex(0x6b7845), Hex(0xd8dccc), Hex(0x2c3322), Hex(0x4a5662), Hex(0x101418), Hex(0x3f4d36), 2});
    Portrait(tree, "pilot3.zkt",
             {Hex(0x2c3f60), Hex(0xe4e6e8), Hex(0xb8322c), Hex(0x2f5a9e), Hex(0x8cc4f0), Hex(0x1c3f78), Hex(0x4f5a6e), 3});
}

// The three profiles: name keys 8060 to 8062, and at 8000, 8020 and 8040 the number of
// description lines, then the lines (the first is the title).
void PilotTexts(LanguageFile& file)
{
    auto add = [&file](int32_t key, const std::string& text) { file.entries.emplace_back(key, text); };
    struct Profile {
        const char* name;
        std::vector<const char*> description;
    };
    // The board is 240 pixels wide: lines of at most 34 characters.
    const Profile profiles[3] = {
        {"Lt. Mara Kessler",
         {"F16 - Lt. Mara Kessler", "A light, agile fighter with a", "quick roll and a tight turn.",
          "Kessler flies it close and fast:", "the best choice for a dogfight", "and for a first sortie.", "",
          "Speed:  high", "Turn:   very good", "Armour: light"}},
        {"Capt. Jonas Reyes",
         {"Tornado - Capt. Jonas Reyes", "A heavy strike aircraft, built", "to fly low with a big load.",
          "Reyes knows the ground war:", "depots, ships and guns are his", "trade. Slower in a turn.", "",
          "Speed:  high", "Turn:   fair", "Armour: heavy"}},
        {"Cdr. Ilse Ostrova",
         {"F14 - Cdr. Ilse Ostrova", "A two-engined interceptor with", "long legs and a strong radar.",
          "Ostrova hunts from altitude", "and strikes first, far out.", "", "Speed:  very high", "Turn:   good",
          "Armour: medium"}},
    };
    for (int32_t i = 0; i < 3; ++i) {
        const Profile& p = profiles[i];
        add(8060 + i, p.name);
        const int32_t key = 8000 + 20 * i;
        add(key, std::to_string(p.description.size()));
        for (size_t k = 0; k < p.description.size(); ++k) add(key + 1 + static_cast<int32_t>(k), p.description[k]);
    }
}

}  // namespace zk::datagen
