#include "tools/datagen/Areas.h"
#include "tools/datagen/BlockFont.h"
#include "tools/datagen/Style.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zk::datagen {

namespace {

constexpr float kPi = 3.14159265f;

// ---------------------------------------------------------------- labels

void Label(Canvas& c, float x, float y, float scale, const std::string& text, const Rgba& colour)
{
    BlockLabel(c, x, y, scale, text, colour);
}

// ---------------------------------------------------------------- shared parts

// The menus' header band: dark band, emblem, amber rule, this screen's pictogram right of the
// emblem and three chevrons on the right.
template <typename Pictogram>
void Header(Canvas& c, Pictogram pictogram)
{
    using namespace palette;
    c.Paint(0, 0, 800, 66, [](float, float) { return 1.0f; },
            [](float, float y) { return WithAlpha(Night, 0.6f - 0.2f * y / 66.0f); });
    Emblem(c, 62.0f, 33.0f, 44.0f, WithAlpha(Accent, 0.9f), WithAlpha(AccentHot, 0.9f));
    LineSegment(c, 96.0f, 22.0f, 96.0f, 44.0f, 1.0f, WithAlpha(Line, 0.9f));
    pictogram(c);
    for (int i = 0; i < 3; ++i) {
        const float x = 712.0f + static_cast<float>(i) * 16.0f;
        const Rgba col = WithAlpha(Accent, 0.85f - 0.25f * static_cast<float>(i));
        LineSegment(c, x, 25.0f, x + 8.0f, 33.0f, 2.5f, col);
        LineSegment(c, x + 8.0f, 33.0f, x, 41.0f, 2.5f, col);
    }
    LineSegment(c, 0.0f, 66.0f, 800.0f, 66.0f, 1.0f, WithAlpha(Line, 0.9f));
    c.Paint(40, 64, 260, 69, [](float x, float) { return 1.0f - SmoothStep(180.0f, 260.0f, x); }, Accent);
}

// The menus' footer: a band with a scale and three status lights, the middle one lit (the
// network screens sit between the single-player and the options screens).
void Footer(Canvas& c)
{
    using namespace palette;
    c.Paint(0, 568, 800, 600, [](float, float) { return 1.0f; }, WithAlpha(Night, 0.55f));
    LineSegment(c, 0.0f, 568.0f, 800.0f, 568.0f, 1.0f, WithAlpha(Line, 0.9f));
    for (int x = 40; x <= 560; x += 10) {
        const float len = x % 50 == 0 ? 10.0f : 5.0f;
        LineSegment(c, static_cast<float>(x), 578.0f, static_cast<float>(x), 578.0f + len, 1.0f,
                    WithAlpha(Mist, x % 50 == 0 ? 0.5f : 0.25f));
    }
    for (int i = 0; i < 3; ++i) {
        const float x = 700.0f + static_cast<float>(i) * 22.0f;
        Panel(c, x, 578.0f, x + 14.0f, 590.0f, 2.0f, i == 1 ? Accent : WithAlpha(Slate, 0.9f), WithAlpha(Line, 1.0f));
    }
}

// A panel with amber corners and a fading accent strip down its left edge.
void FramedPanel(Canvas& c, float x0, float y0, float x1, float y1)
{
    using namespace palette;
    Panel(c, x0, y0, x1, y1, 6.0f, WithAlpha(Night, 0.64f), WithAlpha(Line, 0.85f));
    CornerBrackets(c, x0 - 4.0f, y0 - 4.0f, x1 + 4.0f, y1 + 4.0f, 16.0f, 2.0f, Accent);
    c.Paint(static_cast<int>(x0) + 5, static_cast<int>(y0) + 10, static_cast<int>(x0) + 8, static_cast<int>(y1) - 10,
            [](float, float) { return 1.0f; },
            [&](float, float y) {
                const float t = (y - y0) / (y1 - y0);
                return WithAlpha(Accent, 0.7f * (1.0f - SmoothStep(0.1f, 1.0f, t)) + 0.1f);
            });
}

// A round plate behind a one-character button ("<" or ">") whose text starts at (x, y).
void ButtonRing(Canvas& c, float x, float y, const Rgba& ring)
{
    using namespace palette;
    const float cx = x + 5.0f;
    const float cy = y + 9.0f;
    const int bx0 = static_cast<int>(cx) - 20;
    const int by0 = static_cast<int>(cy) - 20;
    c.Paint(bx0, by0, bx0 + 40, by0 + 40, [&](float px, float py) { return FillCoverage(SdCircle(px, py, cx, cy, 13.0f)); },
            WithAlpha(Night, 0.75f));
    c.Paint(bx0, by0, bx0 + 40, by0 + 40,
            [&](float px, float py) { return StrokeCoverage(SdCircle(px, py, cx, cy, 13.0f), 1.6f); }, WithAlpha(ring, 0.9f));
}

// Nodes joined by links: the network pictogram of the header, and, larger, the picture beside
// the session list. Node 0 is the host.
void NetworkFigure(Canvas& c, float cx, float cy, float size, float alpha)
{
    using namespace palette;
    const Point2 nodes[] = {{0.0f, 0.0f},    {-0.8f, -0.45f}, {0.75f, -0.55f}, {0.9f, 0.4f},
                            {-0.15f, 0.85f}, {-0.9f, 0.5f},   {0.2f, -0.95f}};
    auto at = [&](int i) { return Point2{cx + nodes[i].x * size, cy + nodes[i].y * size}; };
    const int links[][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {1, 5}, {2, 6}, {3, 4}};
    for (const auto& link : links) {
        const Point2 a = at(link[0]);
        const Point2 b = at(link[1]);
        const bool spoke = link[0] == 0;
        LineSegment(c, a.x, a.y, b.x, b.y, spoke ? 1.4f : 1.0f, WithAlpha(spoke ? Ice : Line, alpha * (spoke ? 0.7f : 0.6f)));
    }
    const float r = std::fmax(1.8f, size * 0.09f);
    for (int i = 1; i < 7; ++i) {
        const Point2 p = at(i);
        GlowDot(c, p.x, p.y, r, r * 1.5f, WithAlpha(Ice, alpha));
    }
    const Point2 host = at(0);
    GlowDot(c, host.x, host.y, r * 1.5f, r * 2.0f, WithAlpha(Accent, alpha));
    GlowDot(c, host.x, host.y, r * 0.7f, 0.0f, WithAlpha(AccentHot, alpha));
}

// ---------------------------------------------------------------- session list

// The select screen puts the header row at (190, 155) and session row i at (190, 180 + 16 i),
// each with four columns at x offsets 145, 225, 345 and 395, in the 10-point font; the host
// button at (190, 540), the address field (130 wide) at (400, 540) and "<" at (585, 540).
constexpr float kListX = 190.0f;
constexpr float kHeadY = 155.0f;
constexpr float kRowY = 180.0f;
constexpr float kRowStep = 16.0f;
constexpr int kSessionRows = 16;
constexpr float kColumns[4] = {145.0f, 225.0f, 345.0f, 395.0f};

void SelectBackground(DataTree& tree)
{
    using namespace palette;
    Canvas c(800, 600);
    PaintBackdrop(c, 37, 690.0f, 290.0f, 32);
    Header(c, [](Canvas& canvas) { NetworkFigure(canvas, 134.0f, 33.0f, 16.0f, 0.9f); });

    // The session table.
    const float tx0 = kListX - 24.0f;
    const float ty0 = kHeadY - 14.0f;
    const float tx1 = kListX + 470.0f;
    const float ty1 = kRowY + kRowStep * kSessionRows + 10.0f;
    FramedPanel(c, tx0, ty0, tx1, ty1);
    // The heads' band and its amber rule.
    c.Paint(static_cast<int>(tx0) + 12, static_cast<int>(kHeadY) - 5, static_cast<int>(tx1) - 4, static_cast<int>(kHeadY) + 16,
            [](float, float) { return 1.0f; }, WithAlpha(Slate, 0.55f));
    LineSegment(c, tx0 + 12.0f, kHeadY + 17.5f, tx1 - 8.0f, kHeadY + 17.5f, 1.5f, WithAlpha(Accent, 0.8f));
    // Every other row faintly lit, each with a dim row number in the margin.
    for (int i = 0; i < kSessionRows; ++i) {
        const float top = kRowY + kRowStep * static_cast<float>(i) - 2.0f;
        if (i % 2 == 1) {
            c.Paint(static_cast<int>(tx0) + 12, static_cast<int>(top), static_cast<int>(tx1) - 4,
                    static_cast<int>(top + kRowStep), [](float, float) { return 1.0f; }, WithAlpha(Steel, 0.5f));
        }
        GlowDot(c, kListX - 8.0f, top + kRowStep * 0.5f, 1.4f, 0.0f, WithAlpha(Mist, 0.45f));
    }
    // Column rules left of the host, status, players and ping columns.
    for (float column : kColumns) {
        const float x = kListX + column - 7.0f;
        LineSegment(c, x, kHeadY - 3.0f, x, ty1 - 8.0f, 1.0f, WithAlpha(Line, 0.45f));
    }

    // The bottom row: the host button's plate, the address field's slot with its caption, and
    // the back button's ring.
    Panel(c, kListX - 12.0f, 533.0f, kListX + 118.0f, 563.0f, 4.0f, WithAlpha(Steel, 0.8f), WithAlpha(Line, 0.9f));
    c.Paint(static_cast<int>(kListX) - 9, 538, static_cast<int>(kListX) - 6, 558, [](float, float) { return 1.0f; }, Accent);
    Label(c, 392.0f, 521.0f, 1.0f, "SERVER ADDRESS", WithAlpha(Mist, 0.9f));
    Panel(c, 392.0f, 533.0f, 542.0f, 563.0f, 3.0f, WithAlpha(Night, 0.8f), WithAlpha(Line, 0.9f));
    LineSegment(c, 398.0f, 560.5f, 536.0f, 560.5f, 1.0f, WithAlpha(Accent, 0.7f));
    ButtonRing(c, 585.0f, 540.0f, Mist);

    // Right of the table: the network of a session, a host with its players.
    NetworkFigure(c, 730.0f, 300.0f, 40.0f, 0.8f);
    for (float r : {56.0f, 64.0f}) {
        c.Paint(660, 200, 800, 400,
                [&](float x, float y) { return StrokeCoverage(SdCircle(x, y, 730.0f, 300.0f, r), 1.0f); },
                WithAlpha(Line, r < 60.0f ? 0.5f : 0.3f));
    }
    Footer(c);
    tree.Image("Menu/MPSelect.ZKT", c, false);
}

// ---------------------------------------------------------------- lobby

// The lobby puts player row i's name (140 wide) at (215, 180 + 16 i) and its fighter picture at
// (137, 173 + 16 i); the chat box covers 390 x 130 from (130, 365) with its input line at the
// bottom; the host's settings show their values only at x 458, y 170, 200, 230, 260 and 290
// (session name, game mode, map, kill limit, time limit); the ready light at (580, 400); "<" at
// (525, 485) and ">" at (665, 485).
constexpr float kNameX = 215.0f;
constexpr float kPictureX = 137.0f;
constexpr float kPictureY = 173.0f;
constexpr int kPlayerRows = 8;
constexpr float kSettingX = 458.0f;
constexpr float kSettingY = 170.0f;
constexpr float kSettingStep = 30.0f;
constexpr float kChatX = 130.0f;
constexpr float kChatY = 365.0f;
constexpr float kChatW = 390.0f;
constexpr float kChatH = 130.0f;
constexpr float kLightX = 580.0f;
constexpr float kLightY = 400.0f;
constexpr int kLightW = 32;
constexpr int kLightH = 64;

void LobbyBackground(DataTree& tree)
{
    using namespace palette;
    Canvas c(800, 600);
    PaintBackdrop(c, 43, 640.0f, 260.0f, 32);
    Header(c, [](Canvas& canvas) {
        // Two wings side by side: pilots flying together.
        Emblem(canvas, 124.0f, 35.0f, 22.0f, WithAlpha(Ice, 0.8f), WithAlpha(Mist, 0.8f));
        Emblem(canvas, 146.0f, 31.0f, 22.0f, WithAlpha(Ice, 0.8f), WithAlpha(Mist, 0.8f));
    });

    // The pilots: a panel over the eight rows, a slot for each fighter picture.
    const float px0 = kPictureX - 17.0f;
    const float py0 = 148.0f;
    const float px1 = kNameX + 150.0f;
    const float py1 = kPictureY + kRowStep * kPlayerRows + 12.0f;
    FramedPanel(c, px0, py0, px1, py1);
    Label(c, kPictureX, 156.0f, 1.2f, "PILOTS", WithAlpha(Mist, 0.95f));
    LineSegment(c, kPictureX + 46.0f, 160.5f, px1 - 10.0f, 160.5f, 1.0f, WithAlpha(Line, 0.6f));
    for (int i = 0; i < kPlayerRows; ++i) {
        const float top = kPictureY + kRowStep * static_cast<float>(i);
        if (i % 2 == 1) {
            c.Paint(static_cast<int>(px0) + 12, static_cast<int>(top), static_cast<int>(px1) - 4,
                    static_cast<int>(top + kRowStep), [](float, float) { return 1.0f; }, WithAlpha(Steel, 0.5f));
        }
        c.Paint(static_cast<int>(kPictureX) - 1, static_cast<int>(top), static_cast<int>(kPictureX) + 65,
                static_cast<int>(top + kRowStep),
                [&](float x, float y) {
                    return StrokeCoverage(SdBox(x, y, kPictureX - 0.5f, top + 0.5f, kPictureX + 64.5f, top + 15.5f, 2.0f), 1.0f);
                },
                WithAlpha(Line, 0.45f));
        LineSegment(c, kNameX - 6.0f, top + 8.0f, kNameX - 3.0f, top + 8.0f, 1.0f, WithAlpha(Mist, 0.45f));
    }

    // The host's settings: the label over each value, and a slot for the value.
    const float sx0 = kSettingX - 16.0f;
    const float sx1 = kSettingX + 170.0f;
    FramedPanel(c, sx0, py0, sx1, py1);
    const char* labels[5] = {"SESSION NAME", "GAME MODE", "MAP", "KILL LIMIT", "TIME LIMIT"};
    for (int i = 0; i < 5; ++i) {
        const float y = kSettingY + kSettingStep * static_cast<float>(i);
        Label(c, kSettingX, y - 12.0f, 1.0f, labels[i], WithAlpha(Mist, 0.95f));
        Panel(c, kSettingX - 5.0f, y - 3.0f, sx1 - 10.0f, y + 17.0f, 3.0f, WithAlpha(Deep, 0.6f), WithAlpha(Line, 0.5f));
    }

    // The chat: the history's lines (15 pixels apart, the newest 50 pixels above the area's foot)
    // over faint rules, and the input line's slot along the foot.
    const float cx0 = kChatX - 8.0f;
    const float cy0 = kChatY - 6.0f;
    const float cx1 = kChatX + kChatW - 14.0f;
    const float cy1 = kChatY + kChatH + 6.0f;
    FramedPanel(c, cx0, cy0, cx1, cy1);
    Label(c, kChatX + 10.0f, kChatY - 19.0f, 1.2f, "CHAT", WithAlpha(Mist, 0.95f));
    LineSegment(c, kChatX + 44.0f, kChatY - 15.5f, cx1 - 10.0f, kChatY - 15.5f, 1.0f, WithAlpha(Line, 0.6f));
    for (int i = 0; i < 5; ++i) {
        const float y = kChatY + kChatH - 37.5f - 15.0f * static_cast<float>(i);
        LineSegment(c, kChatX + 10.0f, y, cx1 - 14.0f, y, 1.0f, WithAlpha(Line, 0.18f));
    }
    Panel(c, kChatX + 4.0f, kChatY + kChatH - 16.0f, cx1 - 8.0f, kChatY + kChatH + 2.0f, 3.0f, WithAlpha(Deep, 0.75f),
          WithAlpha(Line, 0.7f));
    c.Paint(static_cast<int>(kChatX) + 5, static_cast<int>(kChatY + kChatH) - 12, static_cast<int>(kChatX) + 7,
            static_cast<int>(kChatY + kChatH) - 2, [](float, float) { return 1.0f; }, WithAlpha(Accent, 0.8f));

    // The ready light's recess with its caption, and the back and start rings.
    const float lx0 = kLightX - 6.0f;
    const float ly0 = kLightY - 6.0f;
    const float lx1 = kLightX + static_cast<float>(kLightW) + 6.0f;
    const float ly1 = kLightY + static_cast<float>(kLightH) + 6.0f;
    Panel(c, lx0, ly0, lx1, ly1, 5.0f, WithAlpha(Night, 0.7f), WithAlpha(Line, 0.9f));
    CornerBrackets(c, lx0 - 3.0f, ly0 - 3.0f, lx1 + 3.0f, ly1 + 3.0f, 8.0f, 1.5f, WithAlpha(Accent, 0.8f));
    Label(c, lx1 + 10.0f, kLightY + 4.0f, 1.2f, "READY", WithAlpha(Mist, 0.95f));
    LineSegment(c, lx1 + 10.0f, kLightY + 16.0f, lx1 + 44.0f, kLightY + 16.0f, 1.0f, WithAlpha(Line, 0.6f));
    ButtonRing(c, 525.0f, 485.0f, Mist);
    ButtonRing(c, 665.0f, 485.0f, Accent);
    LineSegment(c, 546.0f, 494.0f, 648.0f, 494.0f, 1.0f, WithAlpha(Line, 0.6f));
    for (int i = 0; i < 3; ++i) {
        const float x = 590.0f + 12.0f * static_cast<float>(i);
        LineSegment(c, x, 488.0f, x + 5.0f, 494.0f, 1.6f, WithAlpha(Accent, 0.35f + 0.2f * static_cast<float>(i)));
        LineSegment(c, x + 5.0f, 494.0f, x, 500.0f, 1.6f, WithAlpha(Accent, 0.35f + 0.2f * static_cast<float>(i)));
    }

    // Right of the settings: a flight of four in a diamond, on a plotting ring.
    const float fx = 712.0f;
    const float fy = 232.0f;
    c.Paint(630, 150, 795, 315, [&](float x, float y) { return StrokeCoverage(SdCircle(x, y, fx, fy, 62.0f), 1.0f); },
            WithAlpha(Line, 0.5f));
    for (int deg = 0; deg < 360; deg += 30) {
        const float a = static_cast<float>(deg) * kPi / 180.0f;
        LineSegment(c, fx + std::cos(a) * 66.0f, fy + std::sin(a) * 66.0f, fx + std::cos(a) * 72.0f,
                    fy + std::sin(a) * 72.0f, 1.0f, WithAlpha(Mist, 0.45f));
    }
    const Point2 flight[4] = {{0.0f, -28.0f}, {-24.0f, 0.0f}, {24.0f, 0.0f}, {0.0f, 28.0f}};
    for (int i = 0; i < 4; ++i) {
        const Rgba fill = i == 0 ? WithAlpha(Accent, 0.85f) : WithAlpha(Slate, 0.9f);
        Emblem(c, fx + flight[i].x, fy + flight[i].y, 30.0f, fill, WithAlpha(Mist, 0.8f));
    }
    Footer(c);
    tree.Image("Menu/MPStart.ZKT", c, false);
}

// The ready light: a housing with three lamps; the red one lit while not ready, the green one
// once ready. The lobby takes the click area from its size.
void TrafficLight(DataTree& tree, const std::string& file, bool ready)
{
    using namespace palette;
    Canvas c(kLightW, kLightH);
    const float w = static_cast<float>(kLightW);
    const float h = static_cast<float>(kLightH);
    c.Paint(0, 0, kLightW, kLightH, [&](float x, float y) { return FillCoverage(SdBox(x, y, 3.0f, 1.0f, w - 3.0f, h - 1.0f, 6.0f)); },
            [&](float x, float) { return Mix(Hex(0x1a232d), Hex(0x0a0f14), Clamp01((x - 4.0f) / (w - 8.0f))); });
    c.Paint(0, 0, kLightW, kLightH,
            [&](float x, float y) { return StrokeCoverage(SdBox(x, y, 3.5f, 1.5f, w - 3.5f, h - 1.5f, 6.0f), 1.0f); },
            Line);
    const Rgba lamps[3] = {Hex(0xff3b2f), Hex(0xffb02e), Hex(0x3cff6e)};
    const int lit = ready ? 2 : 0;
    for (int i = 0; i < 3; ++i) {
        const float cx = w * 0.5f;
        const float cy = 12.0f + 20.0f * static_cast<float>(i);
        if (i == lit) {
            GlowDot(c, cx, cy, 7.0f, 5.0f, lamps[i]);
            GlowDot(c, cx - 2.0f, cy - 2.0f, 2.2f, 1.5f, Mix(lamps[i], Hex(0xffffff), 0.7f));
        } else {
            GlowDot(c, cx, cy, 7.0f, 0.0f, Scale(lamps[i], 0.22f));
        }
        c.Paint(0, static_cast<int>(cy) - 10, kLightW, static_cast<int>(cy) + 10,
                [&](float x, float y) { return StrokeCoverage(SdCircle(x, y, cx, cy, 7.5f), 1.0f); }, WithAlpha(Night, 0.9f));
        // The hood over the lamp.
        c.Paint(0, static_cast<int>(cy) - 11, kLightW, static_cast<int>(cy),
                [&](float x, float y) {
                    if (y > cy - 3.0f) return 0.0f;
                    return StrokeCoverage(SdCircle(x, y, cx, cy, 9.0f), 1.6f);
                },
                Mist);
    }
    tree.Image("Menu/" + file, c, true);
}

// A profile's fighter seen from the side, nose right, for its 16-pixel row in the lobby.
struct Silhouette {
    std::string file;
    std::vector<Point2> body;   // fuselage with nose and intake
    std::vector<Point2> fin;    // the nearer tail fin
    std::vector<Point2> fin2;   // a second fin behind it (twin tails), or empty
    std::vector<Point2> wing;   // the wing's edge seen from the side
    Point2 canopyFrom;          // the canopy: a rounded bulge between these points
    Point2 canopyTo;
    Rgba accent;                // a band on the fin
};

void FighterPicture(DataTree& tree, const Silhouette& s)
{
    using namespace palette;
    Canvas c(64, 16);
    const Rgba skin = Hex(0xb4c2cf);
    const Rgba shade = Hex(0x6e7f8f);
    auto shaded = [&](float, float y) { return Mix(skin, shade, Clamp01((y - 6.0f) / 8.0f)); };
    if (!s.fin2.empty()) {
        c.Paint(0, 0, 64, 16, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, s.fin2)); }, Scale(shade, 0.8f));
    }
    c.Paint(0, 0, 64, 16, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, s.fin)); }, shaded);
    c.Paint(0, 0, 64, 16,
            [&](float x, float y) { return std::fmin(FillCoverage(SdPolygon(x, y, s.fin)), FillCoverage(std::fabs(y - 3.6f) - 1.0f)); },
            s.accent);
    c.Paint(0, 0, 64, 16, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, s.body)); }, shaded);
    const float cr = 2.2f;
    c.Paint(0, 0, 64, 16,
            [&](float x, float y) {
                return FillCoverage(SdSegment(x, y, s.canopyFrom.x, s.canopyFrom.y, s.canopyTo.x, s.canopyTo.y) - cr);
            },
            [&](float, float y) { return Mix(Hex(0xa8e0ff), Hex(0x2a5f88), Clamp01((y - 3.0f) / 4.0f)); });
    c.Paint(0, 0, 64, 16, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, s.wing)); }, Scale(shade, 0.75f));
    // A dark rim keeps the shape clear on the light and the dark rows alike.
    c.Paint(0, 0, 64, 16, [&](float x, float y) { return 0.7f * StrokeCoverage(SdPolygon(x, y, s.body), 0.8f); }, Night);
    c.Paint(0, 0, 64, 16, [&](float x, float y) { return 0.6f * StrokeCoverage(SdPolygon(x, y, s.fin), 0.8f); }, Night);
    // The exhaust glow.
    GlowDot(c, s.body[0].x + 0.5f, 10.2f, 1.0f, 1.6f, WithAlpha(Accent, 0.8f));
    tree.Image("Menu/" + s.file, c, true);
}

// The profiles' fighter types' second names: "F16", "TORNADO" and "F14" (the aircraft area).
void FighterPictures(DataTree& tree)
{
    // F16: one fin, the bubble canopy well forward, the intake's lip under the cockpit.
    FighterPicture(tree, {"F16.ZKT",
                          {{3, 8.8f}, {7, 7.8f}, {26, 7.4f}, {40, 7.0f}, {47, 7.2f}, {55, 8.4f}, {63, 10.2f}, {55, 11.4f},
                           {47, 12.0f}, {45, 13.8f}, {34, 13.8f}, {32, 12.4f}, {8, 12.4f}, {3, 11.6f}},
                          {{3, 8.4f}, {5, 1.2f}, {10, 1.2f}, {21, 8.0f}},
                          {},
                          {{18, 10.4f}, {34, 10.0f}, {37, 11.0f}, {18, 11.2f}},
                          {44.5f, 6.6f},
                          {51, 7.4f},
                          palette::Accent});
    // Tornado: the tall swept fin, a long nose, the tandem canopy of its two seats.
    FighterPicture(tree, {"TORNADO.ZKT",
                          {{2, 8.6f}, {8, 7.6f}, {30, 7.4f}, {42, 7.0f}, {50, 7.6f}, {63, 10.2f}, {50, 11.6f}, {40, 12.0f},
                           {38, 13.8f}, {25, 13.8f}, {23, 12.4f}, {8, 12.2f}, {2, 11.4f}},
                          {{2, 8.2f}, {4, 0.4f}, {10, 0.4f}, {25, 7.8f}},
                          {},
                          {{14, 10.2f}, {34, 9.8f}, {37, 10.8f}, {14, 11.2f}},
                          {37.5f, 6.6f},
                          {47, 7.0f},
                          Hex(0xd8dccc)});
    // F14: twin fins, a long body over the boxy intakes, a tandem canopy.
    FighterPicture(tree, {"F14.ZKT",
                          {{2, 8.8f}, {8, 7.8f}, {34, 7.4f}, {44, 7.0f}, {51, 7.8f}, {63, 10.2f}, {51, 11.4f}, {43, 11.8f},
                           {41, 14.2f}, {21, 14.2f}, {19, 12.6f}, {6, 12.4f}, {2, 11.6f}},
                          {{3, 8.2f}, {5, 1.6f}, {9, 1.6f}, {18, 8.0f}},
                          {{8, 8.0f}, {10, 2.8f}, {14, 2.8f}, {23, 7.8f}},
                          {{17, 10.2f}, {40, 9.8f}, {42, 10.8f}, {17, 11.2f}},
                          {39.5f, 6.6f},
                          {48, 7.2f},
                          Hex(0xb8322c)});
}

// ---------------------------------------------------------------- match loading

// The network loading picture, 800 x 512 and opaque, drawn centred over the loading frame. The
// frame's top and bottom 44 pixels stay in sight: the caption at (10, 10) and the line that says
// the match is loading (25 points at (120, 35), reaching into the picture's top) above, the
// bar, its dot and the prompt once loaded below. So the picture's top strip stays dark and calm,
// and the middle carries a plotting board: eight fighters around the host, each joined to it.
void LoadingPicture(DataTree& tree)
{
    using namespace palette;
    constexpr int kW = 800;
    constexpr int kH = 512;
    Canvas c(kW, kH);
    PaintBackdrop(c, 47, 400.0f, 260.0f, 40);
    // The strip under the loading line.
    c.Paint(0, 0, kW, 40, [](float, float) { return 1.0f; },
            [](float, float y) { return WithAlpha(Night, 0.85f - 0.35f * SmoothStep(24.0f, 40.0f, y)); });
    LineSegment(c, 0.0f, 40.5f, 800.0f, 40.5f, 1.0f, WithAlpha(Line, 0.8f));
    c.Paint(100, 39, 420, 43, [](float x, float) { return 1.0f - SmoothStep(300.0f, 420.0f, x); }, Accent);

    // The plotting board.
    const float bx0 = 40.0f, by0 = 62.0f, bx1 = 760.0f, by1 = 486.0f;
    Panel(c, bx0, by0, bx1, by1, 8.0f, WithAlpha(Deep, 0.7f), WithAlpha(Line, 0.9f));
    CornerBrackets(c, bx0 - 4.0f, by0 - 4.0f, bx1 + 4.0f, by1 + 4.0f, 24.0f, 2.0f, WithAlpha(Accent, 0.9f));
    for (int x = 64; x < 760; x += 32)
        LineSegment(c, static_cast<float>(x), by0 + 6.0f, static_cast<float>(x), by1 - 6.0f, 1.0f, WithAlpha(Line, 0.22f));
    for (int y = 78; y < 486; y += 32)
        LineSegment(c, bx0 + 6.0f, static_cast<float>(y), bx1 - 6.0f, static_cast<float>(y), 1.0f, WithAlpha(Line, 0.22f));

    // Range rings around the host.
    const float hx = 400.0f, hy = 274.0f;
    for (float r : {70.0f, 130.0f, 190.0f}) {
        c.Paint(static_cast<int>(hx - r) - 3, static_cast<int>(hy - r) - 3, static_cast<int>(hx + r) + 3,
                static_cast<int>(hy + r) + 3,
                [&](float x, float y) {
                    if (y < by0 + 4.0f || y > by1 - 4.0f) return 0.0f;
                    return StrokeCoverage(SdCircle(x, y, hx, hy, r), r > 150.0f ? 1.6f : 1.0f);
                },
                WithAlpha(r > 150.0f ? Mist : Line, r > 150.0f ? 0.45f : 0.6f));
    }
    for (int deg = 0; deg < 360; deg += 10) {
        const float a = static_cast<float>(deg) * kPi / 180.0f;
        const float len = deg % 30 == 0 ? 10.0f : 5.0f;
        LineSegment(c, hx + std::cos(a) * 193.0f, hy + std::sin(a) * 193.0f, hx + std::cos(a) * (193.0f + len),
                    hy + std::sin(a) * (193.0f + len), 1.0f, WithAlpha(Mist, deg % 90 == 0 ? 0.7f : 0.35f));
    }
    // Eight members at their places, each linked to the host by a dashed line.
    for (int i = 0; i < 8; ++i) {
        const float a = (static_cast<float>(i) + 0.5f) * kPi / 4.0f;
        const float r = i % 2 == 0 ? 160.0f : 112.0f;
        const float x = hx + std::cos(a) * r;
        const float y = hy + std::sin(a) * r;
        const float steps = 14.0f;
        for (int k = 1; k < static_cast<int>(steps) - 1; k += 2) {
            const float t0 = static_cast<float>(k) / steps;
            const float t1 = static_cast<float>(k + 1) / steps;
            LineSegment(c, hx + (x - hx) * t0, hy + (y - hy) * t0, hx + (x - hx) * t1, hy + (y - hy) * t1, 1.4f,
                        WithAlpha(Ice, 0.55f));
        }
        GlowDot(c, x, y, 13.0f, 6.0f, WithAlpha(Night, 0.6f));
        Emblem(c, x, y, 22.0f, WithAlpha(Ice, 0.85f), WithAlpha(Mist, 0.9f));
        c.Paint(static_cast<int>(x) - 20, static_cast<int>(y) - 20, static_cast<int>(x) + 20, static_cast<int>(y) + 20,
                [&](float px, float py) { return StrokeCoverage(SdCircle(px, py, x, y, 15.0f), 1.0f); },
                WithAlpha(Line, 0.9f));
    }
    GlowDot(c, hx, hy, 26.0f, 14.0f, WithAlpha(AccentDeep, 0.35f));
    Emblem(c, hx, hy + 4.0f, 52.0f, AccentHot, AccentDeep);
    c.Paint(static_cast<int>(hx) - 40, static_cast<int>(hy) - 40, static_cast<int>(hx) + 40, static_cast<int>(hy) + 40,
            [&](float x, float y) { return StrokeCoverage(SdCircle(x, y, hx, hy, 34.0f), 2.0f); }, Accent);

    // A strip along the board's foot, calm, with a scale as on the menus' footer.
    for (int x = 60; x <= 740; x += 10) {
        const bool major = (x - 60) % 50 == 0;
        LineSegment(c, static_cast<float>(x), 494.0f, static_cast<float>(x), major ? 504.0f : 499.0f, 1.0f,
                    WithAlpha(Mist, major ? 0.5f : 0.25f));
    }
    tree.Image("Menu/MPLoad.zkt", c, false);
}

}  // namespace

void MultiplayerArt(DataTree& tree)
{
    SelectBackground(tree);
    LobbyBackground(tree);
    TrafficLight(tree, "Traffic1.ZKT", false);
    TrafficLight(tree, "Traffic2.ZKT", true);
    FighterPictures(tree);
    LoadingPicture(tree);
}

// The select screen's and the lobby's texts, the session states, and the network loading
// screen's lines.
void MultiplayerTexts(LanguageFile& file)
{
    auto add = [&file](int32_t key, const char* text) { file.entries.emplace_back(key, text); };
    // The select screen: the header of the session rows and the host button.
    add(200, "Session");
    add(201, "Host");
    add(202, "Status");
    // The players column is only 50 pixels wide before the ping's rule: its head is kept short.
    add(203, "Pilots");
    add(204, "Ping");
    add(205, "Host game");
    // The chat box's line while nobody types.
    add(220, "Press Enter to chat");
    // The lobby: maps, kill and time limits ("%d %s" of n and the unit).
    add(600, "Air");
    add(601, "Land");
    add(602, "Sea");
    add(603, "No kill limit");
    add(604, "1 kill");
    add(605, "kills");
    add(606, "No time limit");
    add(607, "1 minute");
    add(608, "minutes");
    // A session's status: 3000 + the game mode while it is open (one mode; the spare mode keys
    // still read sensibly), then host ready, started, closed, and anything that is not a lobby.
    add(3000, "Dogfight");
    add(3001, "Open");
    add(3002, "Open");
    add(3003, "Open");
    add(3004, "Host ready");
    add(3005, "Started");
    add(3006, "Closed");
    add(3007, "Unknown");
    // The network loading screen: while the match loads, and once this member has loaded.
    add(777, "Loading the network match...");
    add(65534, "Loaded - waiting for the host to start the match");
    // The host's own line once it has loaded: the match starts at its key.
    add(65533, "Loaded - press Space or Return to start the match");
    // The lines of map 0 (air): a line count, then the lines. Those of maps 1 (land) and 2 (sea)
    // are the end-of-level screen's next-step lines 10110 and 10210 (result art), worded to serve
    // both.
    add(10010, "2");
    add(10011, "Air combat high over the eastern plains.");
    add(10012, "Nothing below but fields: the sky is the arena.");
    // The session list, after a match whose host was lost.
    add(206, "The connection to the host was lost.");
    // The session list, when this machine could not host a session.
    add(207, "Could not host a session on this machine: its network port may be in use.");
}

}  // namespace zk::datagen
