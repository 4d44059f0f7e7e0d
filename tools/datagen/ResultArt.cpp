#include "tools/datagen/Areas.h"
#include "tools/datagen/Style.h"
#include "tools/datagen/Synth.h"

#include <cmath>
#include <string>
#include <vector>

namespace zk::datagen {

namespace {

constexpr float kPi = 3.14159265f;

// The result pictures are drawn centred on the 800 x 600 screen, large enough to hide the menu
// background's item panel. The screen writes the result text (35 points) with its top 128
// pixels above the centre and the next-step lines from 84 pixels below it, 20 pixels apart; the
// title band and the lower panel keep those places calm. Positions below are in screen pixels.
constexpr int kResultW = 620;
constexpr int kResultH = 460;
constexpr float kTop = (600.0f - kResultH) * 0.5f;
constexpr float kTitleTop = 158.0f - kTop;
constexpr float kTitleBottom = 224.0f - kTop;
constexpr float kMarkY = 300.0f - kTop;
constexpr float kLinesTop = 372.0f - kTop;
constexpr float kLinesBottom = 436.0f - kTop;

const Rgba kPass = Hex(0x5fcf8e);
const Rgba kPassDeep = Hex(0x2b7a55);
const Rgba kFail = Hex(0xe0503f);
const Rgba kFailDeep = Hex(0x7a2219);

// The frame every result picture shares: a dark rounded board with corner brackets, the title
// band and the lower panel for the next step, in the given accent.
void ResultFrame(Canvas& c, const Rgba& accent, const Rgba& deep)
{
    using namespace palette;
    const float w = static_cast<float>(kResultW);
    const float h = static_cast<float>(kResultH);
    Panel(c, 6.0f, 6.0f, w - 6.0f, h - 6.0f, 10.0f, Night, WithAlpha(Line, 0.95f));
    CornerBrackets(c, 2.0f, 2.0f, w - 2.0f, h - 2.0f, 26.0f, 2.5f, accent);
    // Above the title: the emblem between two rules.
    Emblem(c, w * 0.5f, 44.0f, 40.0f, WithAlpha(accent, 0.9f), WithAlpha(palette::Mist, 0.6f));
    LineSegment(c, 60.0f, 44.0f, w * 0.5f - 40.0f, 44.0f, 1.0f, WithAlpha(Line, 0.8f));
    LineSegment(c, w * 0.5f + 40.0f, 44.0f, w - 60.0f, 44.0f, 1.0f, WithAlpha(Line, 0.8f));
    // Under the lower panel: a scale as on the menus' footer.
    for (float x = 60.0f; x <= w - 60.0f; x += 10.0f) {
        const bool major = static_cast<int>(x - 60.0f) % 50 == 0;
        LineSegment(c, x, h - 40.0f, x, h - 40.0f + (major ? 10.0f : 5.0f), 1.0f, WithAlpha(Mist, major ? 0.5f : 0.25f));
    }
    // Title band with an accent rule under it, brightest in the middle.
    c.Paint(40, static_cast<int>(kTitleTop), kResultW - 40, static_cast<int>(kTitleBottom),
            [&](float x, float y) { return FillCoverage(SdBox(x, y, 44.0f, kTitleTop, w - 44.0f, kTitleBottom, 6.0f)); },
            [&](float, float y) { return WithAlpha(Mix(deep, Night, (y - kTitleTop) / (kTitleBottom - kTitleTop)), 0.55f); });
    c.Paint(40, static_cast<int>(kTitleBottom) - 2, kResultW - 40, static_cast<int>(kTitleBottom) + 1,
            [&](float x, float) { return 1.0f - SmoothStep(90.0f, 240.0f, std::fabs(x - w * 0.5f)); }, accent);
    // The lower panel.
    Panel(c, 50.0f, kLinesTop, w - 50.0f, kLinesBottom, 6.0f, WithAlpha(Deep, 0.8f), WithAlpha(Line, 0.8f));
    c.Paint(54, static_cast<int>(kLinesTop) + 8, 57, static_cast<int>(kLinesBottom) - 8, [](float, float) { return 1.0f; },
            WithAlpha(accent, 0.8f));
}

// A ring of radius r around the mark's centre with a soft inner glow.
void MarkRing(Canvas& c, float cx, float cy, float r, const Rgba& accent)
{
    const int x0 = static_cast<int>(cx - r - 20.0f);
    const int y0 = static_cast<int>(cy - r - 20.0f);
    const int x1 = static_cast<int>(cx + r + 20.0f);
    const int y1 = static_cast<int>(cy + r + 20.0f);
    c.Paint(x0, y0, x1, y1,
            [&](float x, float y) {
                const float d = std::hypot(x - cx, y - cy);
                return d < r ? 0.22f * (d / r) * (d / r) : 0.0f;
            },
            accent);
    c.Paint(x0, y0, x1, y1, [&](float x, float y) { return StrokeCoverage(SdCircle(x, y, cx, cy, r), 3.0f); }, accent);
    c.Paint(x0, y0, x1, y1,
            [&](float x, float y) { return 0.35f * StrokeCoverage(SdCircle(x, y, cx, cy, r + 9.0f), 1.0f); }, accent);
    // Ticks around the outer ring, like the menus' radar.
    for (int deg = 0; deg < 360; deg += 15) {
        const float a = static_cast<float>(deg) * kPi / 180.0f;
        const float len = deg % 45 == 0 ? 8.0f : 4.0f;
        LineSegment(c, cx + std::cos(a) * (r + 12.0f), cy + std::sin(a) * (r + 12.0f), cx + std::cos(a) * (r + 12.0f + len),
                    cy + std::sin(a) * (r + 12.0f + len), 1.2f, WithAlpha(palette::Mist, 0.5f));
    }
}

// Wings on both sides of the mark: three swept strokes each, fading outwards.
void Wings(Canvas& c, float cx, float cy, float inner, const Rgba& colour)
{
    for (float side : {-1.0f, 1.0f}) {
        for (int i = 0; i < 3; ++i) {
            const float fi = static_cast<float>(i);
            const float x0 = cx + side * (inner + 8.0f * fi);
            const float y0 = cy - 14.0f + 14.0f * fi;
            const float x1 = cx + side * (inner + 120.0f - 28.0f * fi);
            const float y1 = cy - 34.0f + 12.0f * fi;
            LineSegment(c, x0, y0, x1, y1, 4.0f - fi, WithAlpha(colour, 0.85f - 0.22f * fi));
        }
    }
}

// A mission passed: a green tick in a ring between wings.
void PassedPicture(DataTree& tree)
{
    Canvas c(kResultW, kResultH);
    ResultFrame(c, kPass, kPassDeep);
    const float cx = kResultW * 0.5f;
    Wings(c, cx, kMarkY, 74.0f, kPass);
    MarkRing(c, cx, kMarkY, 48.0f, kPass);
    const std::vector<Point2> tick = {{cx - 26.0f, kMarkY + 2.0f}, {cx - 8.0f, kMarkY + 22.0f}, {cx + 28.0f, kMarkY - 22.0f}};
    LineSegment(c, tick[0].x, tick[0].y, tick[1].x, tick[1].y, 10.0f, palette::Night);
    LineSegment(c, tick[1].x, tick[1].y, tick[2].x, tick[2].y, 10.0f, palette::Night);
    LineSegment(c, tick[0].x, tick[0].y, tick[1].x, tick[1].y, 7.0f, kPass);
    LineSegment(c, tick[1].x, tick[1].y, tick[2].x, tick[2].y, 7.0f, kPass);
    tree.Image("Menu/passed.ZKT", c, true);
}

// A mission failed: a red cross in a ring, broken diagonal warning stripes behind it.
void FailedPicture(DataTree& tree)
{
    Canvas c(kResultW, kResultH);
    ResultFrame(c, kFail, kFailDeep);
    const float cx = kResultW * 0.5f;
    // Hazard stripes in two short bands left and right of the mark.
    for (float side : {-1.0f, 1.0f}) {
        const float bx0 = side < 0.0f ? cx - 210.0f : cx + 90.0f;
        const float bx1 = bx0 + 120.0f;
        c.Paint(static_cast<int>(bx0), static_cast<int>(kMarkY) - 14, static_cast<int>(bx1), static_cast<int>(kMarkY) + 14,
                [&](float x, float y) {
                    const float edge = 1.0f - SmoothStep(40.0f, 60.0f, std::fabs(x - (bx0 + bx1) * 0.5f));
                    const float stripe = std::fmod(x + y + 1000.0f, 20.0f) < 10.0f ? 1.0f : 0.0f;
                    return 0.75f * stripe * edge;
                },
                kFailDeep);
        LineSegment(c, bx0, kMarkY - 15.0f, bx1, kMarkY - 15.0f, 1.0f, WithAlpha(kFail, 0.6f));
        LineSegment(c, bx0, kMarkY + 15.0f, bx1, kMarkY + 15.0f, 1.0f, WithAlpha(kFail, 0.6f));
    }
    MarkRing(c, cx, kMarkY, 48.0f, kFail);
    for (float s : {-1.0f, 1.0f}) {
        LineSegment(c, cx - 24.0f, kMarkY - 24.0f * s, cx + 24.0f, kMarkY + 24.0f * s, 10.0f, palette::Night);
        LineSegment(c, cx - 24.0f, kMarkY - 24.0f * s, cx + 24.0f, kMarkY + 24.0f * s, 7.0f, kFail);
    }
    tree.Image("Menu/failed.ZKT", c, true);
}

// A five-pointed star of outer radius r.
std::vector<Point2> Star(float cx, float cy, float r)
{
    std::vector<Point2> points;
    for (int i = 0; i < 10; ++i) {
        const float a = -kPi * 0.5f + static_cast<float>(i) * kPi / 5.0f;
        const float radius = i % 2 == 0 ? r : r * 0.42f;
        points.push_back({cx + std::cos(a) * radius, cy + std::sin(a) * radius});
    }
    return points;
}

// The last mission passed: the emblem in gold inside a sunburst, five stars over it.
void CampaignPicture(DataTree& tree)
{
    using namespace palette;
    Canvas c(kResultW, kResultH);
    ResultFrame(c, Accent, AccentDeep);
    const float cx = kResultW * 0.5f;
    // Sunburst rays behind the emblem.
    c.Paint(static_cast<int>(cx) - 150, static_cast<int>(kMarkY) - 70, static_cast<int>(cx) + 150,
            static_cast<int>(kMarkY) + 70,
            [&](float x, float y) {
                const float a = std::atan2(y - kMarkY, x - cx);
                const float ray = 0.5f + 0.5f * std::cos(a * 16.0f);
                const float d = std::hypot(x - cx, y - kMarkY);
                return 0.45f * ray * ray * (1.0f - SmoothStep(40.0f, 140.0f, d)) * SmoothStep(30.0f, 50.0f, d);
            },
            AccentHot);
    Wings(c, cx, kMarkY + 6.0f, 70.0f, Accent);
    MarkRing(c, cx, kMarkY, 48.0f, Accent);
    GlowDot(c, cx, kMarkY, 30.0f, 20.0f, WithAlpha(AccentDeep, 0.35f));
    Emblem(c, cx, kMarkY + 4.0f, 70.0f, AccentHot, AccentDeep);
    for (int i = 0; i < 5; ++i) {
        const float x = cx + (static_cast<float>(i) - 2.0f) * 34.0f;
        const float y = kMarkY - 64.0f + std::fabs(static_cast<float>(i) - 2.0f) * 5.0f;
        const std::vector<Point2> star = Star(x, y, i == 2 ? 11.0f : 8.5f);
        c.Paint(static_cast<int>(x) - 14, static_cast<int>(y) - 14, static_cast<int>(x) + 14, static_cast<int>(y) + 14,
                [&](float px, float py) { return FillCoverage(SdPolygon(px, py, star)); }, AccentHot);
    }
    tree.Image("Menu/Endscreen.ZKT", c, true);
}

// The highscore tables' background, 800 x 600 and opaque. The screens write the column heads at
// y 150 and the rows from y 180 (row 0) and 180 + 25 i + 10 below it, in columns from x 110 to
// 580 (the multiplayer table's last column reaches about 640); the back corner is the circle of
// 32 pixels around (32, 568).
void HighscoresBackground(DataTree& tree)
{
    using namespace palette;
    Canvas c(800, 600);
    PaintBackdrop(c, 53, 420.0f, 240.0f, 32);

    // Header band as on the menus.
    c.Paint(0, 0, 800, 66, [](float, float) { return 1.0f; },
            [](float, float y) { return WithAlpha(Night, 0.6f - 0.2f * y / 66.0f); });
    Emblem(c, 62.0f, 33.0f, 44.0f, WithAlpha(Accent, 0.9f), WithAlpha(AccentHot, 0.9f));
    LineSegment(c, 96.0f, 22.0f, 96.0f, 44.0f, 1.0f, WithAlpha(Line, 0.9f));
    LineSegment(c, 0.0f, 66.0f, 800.0f, 66.0f, 1.0f, WithAlpha(Line, 0.9f));
    c.Paint(40, 64, 260, 69, [](float x, float) { return 1.0f - SmoothStep(180.0f, 260.0f, x); }, Accent);

    // The table.
    const float tx0 = 88.0f, ty0 = 132.0f, tx1 = 664.0f, ty1 = 446.0f;
    Panel(c, tx0, ty0, tx1, ty1, 6.0f, WithAlpha(Night, 0.66f), WithAlpha(Line, 0.9f));
    CornerBrackets(c, tx0 - 4.0f, ty0 - 4.0f, tx1 + 4.0f, ty1 + 4.0f, 20.0f, 2.0f, Accent);
    // Heads band and its rule.
    c.Paint(static_cast<int>(tx0) + 4, 144, static_cast<int>(tx1) - 4, 170, [](float, float) { return 1.0f; },
            WithAlpha(Slate, 0.55f));
    LineSegment(c, tx0 + 8.0f, 172.5f, tx1 - 8.0f, 172.5f, 1.5f, WithAlpha(Accent, 0.8f));
    // Row 0 stands apart; the others alternate faintly.
    for (int i = 0; i < 10; ++i) {
        const float y = i == 0 ? 180.0f : 180.0f + 25.0f * static_cast<float>(i) + 10.0f;
        const float top = y - 4.0f;
        const float bottom = y + 19.0f;
        if (i == 0) {
            c.Paint(static_cast<int>(tx0) + 4, static_cast<int>(top), static_cast<int>(tx1) - 4, static_cast<int>(bottom),
                    [](float, float) { return 1.0f; }, WithAlpha(AccentDeep, 0.22f));
            LineSegment(c, tx0 + 8.0f, bottom + 6.0f, tx1 - 8.0f, bottom + 6.0f, 1.0f, WithAlpha(Accent, 0.45f));
        } else if (i % 2 == 1) {
            c.Paint(static_cast<int>(tx0) + 4, static_cast<int>(top), static_cast<int>(tx1) - 4, static_cast<int>(bottom),
                    [](float, float) { return 1.0f; }, WithAlpha(Steel, 0.45f));
        }
    }
    // Column rules left of the aircraft and score columns of both tables.
    for (float x : {400.0f, 540.0f}) LineSegment(c, x, 148.0f, x, 436.0f, 1.0f, WithAlpha(Line, 0.35f));

    // A trophy right of the table.
    const float cx = 728.0f, cy = 300.0f;
    c.Paint(680, 220, 780, 400,
            [&](float x, float y) {
                const float cup = SdCircle(x, y, cx, cy - 34.0f, 32.0f);
                const float cut = -(y - (cy - 40.0f));  // only the lower half of the circle
                const float bowl = std::max(cup, cut);
                const float stem = SdBox(x, y, cx - 5.0f, cy - 4.0f, cx + 5.0f, cy + 26.0f);
                const float base = SdBox(x, y, cx - 26.0f, cy + 26.0f, cx + 26.0f, cy + 38.0f, 3.0f);
                return FillCoverage(std::min(std::min(bowl, stem), base));
            },
            [&](float x, float) { return Mix(AccentHot, AccentDeep, Clamp01((x - cx + 30.0f) / 60.0f)); });
    for (float side : {-1.0f, 1.0f}) {
        c.Paint(680, 230, 780, 290,
                [&](float x, float y) { return StrokeCoverage(SdCircle(x, y, cx + side * 34.0f, cy - 48.0f, 12.0f), 3.0f); },
                Accent);
    }
    GlowDot(c, cx, cy - 60.0f, 3.0f, 10.0f, WithAlpha(AccentHot, 0.8f));

    // The back corner: a ring with an arrow pointing left.
    const float bx = 32.0f, by = 568.0f;
    c.Paint(0, 530, 72, 600, [&](float x, float y) { return FillCoverage(SdCircle(x, y, bx, by, 22.0f)); },
            WithAlpha(Night, 0.8f));
    c.Paint(0, 530, 72, 600, [&](float x, float y) { return StrokeCoverage(SdCircle(x, y, bx, by, 22.0f), 2.0f); }, Accent);
    LineSegment(c, bx - 10.0f, by, bx + 11.0f, by, 3.0f, AccentHot);
    LineSegment(c, bx - 10.0f, by, bx - 2.0f, by - 8.0f, 3.0f, AccentHot);
    LineSegment(c, bx - 10.0f, by, bx - 2.0f, by + 8.0f, 3.0f, AccentHot);
    tree.Image("Menu/Highscores.ZKT", c, false);
}

constexpr uint32_t kRate = 22050;

// A brass-like note: a bright harmonic stack with a quick attack and a slow fall.
void Brass(Signal& s, double start, double seconds, double hz, float gain)
{
    AddTone(s, {.start = start, .seconds = seconds, .fromHz = hz, .toHz = hz, .attack = 0.012, .decay = seconds * 0.45,
                .gain = gain, .harmonics = {1.0f, 0.6f, 0.42f, 0.3f, 0.18f, 0.1f, 0.06f}});
}

// The fanfare of a place: the notes (Hz, start, length) rise to a held chord. The better the
// place, the more notes, the longer the final chord and the brighter the timpani roll.
Pcm Fanfare(const std::vector<std::vector<double>>& notes, const std::vector<double>& chord, double chordStart,
            double chordSeconds, int rollHits)
{
    Signal s(kRate, chordStart + chordSeconds + 0.1);
    for (const auto& note : notes) Brass(s, note[1], note[2], note[0], 0.8f);
    for (double hz : chord) Brass(s, chordStart, chordSeconds, hz, 0.55f);
    for (int i = 0; i < rollHits; ++i) {
        const double t = chordStart - 0.05 * static_cast<double>(rollHits - i);
        AddTone(s, {.start = t < 0.0 ? 0.0 : t, .seconds = 0.25, .fromHz = 98.0, .toHz = 82.0, .attack = 0.002,
                    .decay = 0.06, .gain = 0.3f + 0.1f * static_cast<float>(i) / static_cast<float>(rollHits),
                    .harmonics = {1.0f, 0.5f, 0.25f}});
    }
    return s.ToPcm(0.8f);
}

}  // namespace

void ResultArt(DataTree& tree)
{
    PassedPicture(tree);
    FailedPicture(tree);
    CampaignPicture(tree);
    HighscoresBackground(tree);

    // C major: C4 262, E4 330, G4 392, C5 523, E5 659, G5 784.
    tree.Wav("Audio/High1.WAV", Fanfare({{392.0, 0.0, 0.16}, {392.0, 0.16, 0.16}, {523.3, 0.32, 0.2}, {659.3, 0.52, 0.2},
                                         {784.0, 0.72, 0.3}},
                                        {523.3, 659.3, 784.0, 1046.5}, 1.0, 1.6, 6));
    tree.Wav("Audio/High2.WAV", Fanfare({{392.0, 0.0, 0.16}, {523.3, 0.16, 0.18}, {659.3, 0.34, 0.26}},
                                        {523.3, 659.3, 784.0}, 0.6, 1.1, 3));
    tree.Wav("Audio/High3.WAV", Fanfare({{523.3, 0.0, 0.16}, {659.3, 0.16, 0.2}}, {523.3, 659.3}, 0.36, 0.8, 0));
    tree.Wav("Audio/High4.WAV", Fanfare({{392.0, 0.0, 0.14}}, {523.3}, 0.14, 0.55, 0));
}

void ResultTexts(LanguageFile& file)
{
    auto add = [&file](int32_t key, const std::string& text) { file.entries.emplace_back(key, text.c_str()); };
    add(16383, "Campaign complete!");
    add(16384, "Mission accomplished");
    add(16385, "Mission failed");

    // The next step under the result, by the highest unlocked mission index u: a line count at
    // 10110 + 100 u and the lines after it. They describe mission u + 1, the one a pass of the
    // newest open mission has just opened. The first two are also the network loading screen's
    // lines of maps 1 (land) and 2 (sea) (10010 + 100 m), so they name the place first and the
    // mission after it, and read as well before a match there.
    const std::vector<std::vector<std::string>> steps = {
        {"Ahead: the coastal village of Mission 2.", "Depots, a church, low hills and guns."},
        {"Ahead: the coast of Mission 3.", "Open water off the shore, nowhere to hide."},
        {"Ahead: Mission 4, Escort.", "Keep your wingman's Tornado alive."},
        {"Ahead: Mission 5, Reconnaissance.", "Photograph the church and fly home."},
        {"Ahead: Mission 6, Harbour raid.", "Destroy the two docks off the coast."},
        {"No mission lies beyond the Harbour raid.", "Any open mission can be flown again."},
        {"Every mission is open.", "Fly them again to raise your score."},
    };
    for (size_t u = 0; u < steps.size(); ++u) {
        const int32_t key = 10110 + 100 * static_cast<int32_t>(u);
        add(key, std::to_string(steps[u].size()));
        for (size_t i = 0; i < steps[u].size(); ++i) add(key + 1 + static_cast<int32_t>(i), steps[u][i]);
    }

    // Under a failed result: no mission has opened, so the lines offer the same one again.
    add(16390, "2");
    add(16391, "The mission stays open: try it again.");
    add(16392, "Pick it from the mission list when you are ready.");

    // The highscore tables' column heads.
    add(160, "Rank");
    add(161, "Pilot");
    add(163, "Aircraft");
    add(164, "Kills");
    add(167, "Score");
}

}  // namespace zk::datagen
