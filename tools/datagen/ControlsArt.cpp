/*
 * Draws the controls screen's pictures and supplies its texts. Base lays down the backdrop, header
 * and footer; on a page, Frame adds the tabs, back area and scheme strip, ItemPanel the ground for
 * the option rows, and DrawChart the table of controls. A page number from 0 to 2 selects the tab,
 * icon, row count and chart together, so those tables must keep the same order: mouse, keyboard,
 * joystick. The steps composite onto one canvas, so the backdrop must come first. Positions are
 * fixed pixels on an 800 x 600 picture, and the panels are fitted closely to one another.
 */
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

// The screen's fixed areas (the game tests its clicks against the same rectangles): three tabs,
// the back area, the scheme strip whose line the game writes at (120, 130), and the items'
// column from (135, 145), one item every 20 pixels.
constexpr float kTabX[3][2] = {{428.0f, 530.0f}, {533.0f, 630.0f}, {633.0f, 730.0f}};
// The tabs share one height; Frame insets each panel by 3 pixels, so the first spans 431 to 527
// across and 30 to 102 down.
constexpr float kTabY0 = 27.0f;
constexpr float kTabY1 = 105.0f;
constexpr float kBackX0 = 335.0f;
constexpr float kBackX1 = 428.0f;
constexpr float kBackY0 = 30.0f;
constexpr float kBackY1 = 100.0f;
// These bounds are the strip itself. Frame draws its panel slightly larger to the left, above and
// below, ending at y = 142, one pixel above the item panel.
constexpr float kStripX0 = 115.0f;
constexpr float kStripX1 = 400.0f;
constexpr float kStripY0 = 130.0f;
constexpr float kStripY1 = 140.0f;
// ItemPanel derives its height from these two values, so they have to match the rows the game lays
// over the picture.
constexpr float kItemY = 145.0f;
constexpr float kItemRow = 20.0f;

float TextWidth(const std::string& text, float scale) { return BlockTextWidth(text, scale); }

void Label(Canvas& c, float x, float y, float scale, const std::string& text, const Rgba& colour)
{
    BlockLabel(c, x, y, scale, text, colour);
}

// Only x is centred; y remains the top of the letters. "BACK" at scale 2 is 46 pixels wide, so
// around 381.5 it starts at 358.5.
void CentredLabel(Canvas& c, float cx, float y, float scale, const std::string& text, const Rgba& colour)
{
    Label(c, cx - TextWidth(text, scale) * 0.5f, y, scale, text, colour);
}

// The menus' backdrop with a header band for the tabs and a footer band, as "Menu.ZKT" has.
void Base(Canvas& c)
{
    using namespace palette;
    PaintBackdrop(c, 23, 560.0f, 320.0f, 32);
    // The darkening is strongest at the top, with alpha falling from 0.62 to 0.42 at the band's
    // lower edge.
    c.Paint(0, 0, 800, 114, [](float, float) { return 1.0f; },
            [](float, float y) { return WithAlpha(Night, 0.62f - 0.2f * y / 114.0f); });
    Emblem(c, 58.0f, 52.0f, 44.0f, WithAlpha(Accent, 0.9f), WithAlpha(AccentHot, 0.9f));
    LineSegment(c, 92.0f, 38.0f, 92.0f, 68.0f, 1.0f, WithAlpha(Line, 0.9f));
    Label(c, 104.0f, 36.0f, 3.0f, "CONTROLS", AccentHot);
    Label(c, 105.0f, 68.0f, 1.5f, "CHOOSE HOW YOU FLY", Mist);
    LineSegment(c, 0.0f, 114.0f, 800.0f, 114.0f, 1.0f, WithAlpha(Line, 0.9f));
    // The accent bar is painted after the dividing line so that it covers it. It is solid up to x
    // = 180 and fades out by 260.
    c.Paint(40, 112, 260, 117, [](float x, float) { return 1.0f - SmoothStep(180.0f, 260.0f, x); }, Accent);

    c.Paint(0, 566, 800, 600, [](float, float) { return 1.0f; }, WithAlpha(Night, 0.55f));
    LineSegment(c, 0.0f, 566.0f, 800.0f, 566.0f, 1.0f, WithAlpha(Line, 0.9f));
    // A ruler of ticks every 10 pixels, where multiples of 50 are longer and brighter.
    for (int x = 40; x <= 560; x += 10) {
        const float len = x % 50 == 0 ? 10.0f : 5.0f;
        LineSegment(c, static_cast<float>(x), 576.0f, static_cast<float>(x), 576.0f + len, 1.0f,
                    WithAlpha(Mist, x % 50 == 0 ? 0.5f : 0.25f));
    }
}

// The three schemes' symbols, centred on (cx, cy), `size` pixels tall.
void MouseIcon(Canvas& c, float cx, float cy, float size, const Rgba& colour)
{
    // All proportions hang on the size. At 30 the body is 18.6 by 30 pixels, and its corner radius
    // of 0.48 of the width stays just under the half that SdBox can take, giving nearly round
    // ends.
    const float w = size * 0.62f;
    const float h = size;
    const float x0 = cx - w * 0.5f;
    const float y0 = cy - h * 0.5f;
    // The painted square reaches a full size each way from the centre, about twice the body's half
    // height, so the outline is not clipped.
    const auto reach = static_cast<int>(size);
    const int bx = static_cast<int>(cx);
    const int by = static_cast<int>(cy);
    c.Paint(bx - reach, by - reach, bx + reach, by + reach,
            [&](float x, float y) {
                return StrokeCoverage(SdBox(x, y, x0, y0, x0 + w, y0 + h, w * 0.48f), size * 0.07f);
            },
            colour);
    // The cross line parts the buttons from the body, the upright splits left from right, and the
    // short stroke of double width on it is the wheel.
    LineSegment(c, x0 + w * 0.08f, y0 + h * 0.4f, x0 + w * 0.92f, y0 + h * 0.4f, size * 0.06f, colour);
    LineSegment(c, cx, y0 + h * 0.04f, cx, y0 + h * 0.4f, size * 0.06f, colour);
    LineSegment(c, cx, y0 + h * 0.14f, cx, y0 + h * 0.26f, size * 0.12f, colour);
}

// The outline is wider than it is tall, 45 by 24 pixels at size 30, so `size` is the nominal scale
// here and not the drawn height.
void KeyboardIcon(Canvas& c, float cx, float cy, float size, const Rgba& colour)
{
    const float w = size * 1.5f;
    const float h = size * 0.8f;
    const float x0 = cx - w * 0.5f;
    const float y0 = cy - h * 0.5f;
    c.Paint(static_cast<int>(x0) - 2, static_cast<int>(y0) - 2, static_cast<int>(x0 + w) + 2,
            static_cast<int>(y0 + h) + 2,
            [&](float x, float y) {
                return StrokeCoverage(SdBox(x, y, x0, y0, x0 + w, y0 + h, size * 0.08f), size * 0.06f);
            },
            colour);
    // Nine units span the case. The first row's keys run from 0.9 to 7.6 units and the staggered
    // second row's from 1.3 to 8.0, so both stay inside the outline.
    const float key = w / 9.0f;
    for (int row = 0; row < 3; ++row) {
        const int count = row == 2 ? 1 : 7;
        for (int k = 0; k < count; ++k) {
            // Two staggered rows of seven keys over a space bar.
            const float stagger = row == 1 ? 0.4f : 0.0f;
            const float kx0 = row == 2 ? x0 + key * 2.2f : x0 + key * (0.9f + static_cast<float>(k) + stagger);
            // The bar is inset by 2.2 units on either side, while a key fills 0.7 of its unit and
            // leaves the rest as a gap.
            const float kx1 = row == 2 ? x0 + w - key * 2.2f : kx0 + key * 0.7f;
            const float ky0 = y0 + h * (0.16f + 0.26f * static_cast<float>(row));
            const float ky1 = ky0 + h * 0.17f;
            // The casts drop fractions, so the region gets a margin to keep the soft edges of
            // these tiny keys.
            c.Paint(static_cast<int>(kx0) - 1, static_cast<int>(ky0) - 1, static_cast<int>(kx1) + 2,
                    static_cast<int>(ky1) + 2,
                    [&](float x, float y) { return FillCoverage(SdBox(x, y, kx0, ky0, kx1, ky1, 1.0f)); }, colour);
        }
    }
}

// The base sits below the centre and the stick leans right from it, which keeps the whole symbol
// roughly centred on cy.
void JoystickIcon(Canvas& c, float cx, float cy, float size, const Rgba& colour)
{
    const float baseY = cy + size * 0.32f;
    const auto reach = static_cast<int>(size);
    const int bx = static_cast<int>(cx);
    const int by = static_cast<int>(cy);
    c.Paint(bx - reach, by - reach, bx + reach, by + reach,
            [&](float x, float y) {
                return StrokeCoverage(SdBox(x, y, cx - size * 0.55f, baseY - size * 0.12f, cx + size * 0.55f,
                                            baseY + size * 0.14f, size * 0.1f),
                                      size * 0.06f);
            },
            colour);
    LineSegment(c, cx, baseY - size * 0.12f, cx + size * 0.12f, cy - size * 0.28f, size * 0.09f, colour);
    // The knob is drawn after the stick and over its upper end; the smaller dot on the left stands
    // on the base as a button.
    GlowDot(c, cx + size * 0.14f, cy - size * 0.34f, size * 0.14f, 0.0f, colour);
    GlowDot(c, cx - size * 0.34f, baseY - size * 0.2f, size * 0.06f, 0.0f, colour);
}

// Page numbers outside 0 to 2 draw nothing here, although the page tables elsewhere are indexed
// without a check.
void Icon(Canvas& c, int page, float cx, float cy, float size, const Rgba& colour)
{
    if (page == 0) MouseIcon(c, cx, cy, size, colour);
    if (page == 1) KeyboardIcon(c, cx, cy, size, colour);
    if (page == 2) JoystickIcon(c, cx, cy, size, colour);
}

const char* const kTabNames[3] = {"MOUSE", "KEYBOARD", "JOYSTICK"};

// The tabs (the shown one lit), the back area and the scheme strip.
void Frame(Canvas& c, int shown)
{
    using namespace palette;
    // Back: a left chevron over its word.
    Panel(c, kBackX0 + 3.0f, kBackY0 + 3.0f, kBackX1 - 3.0f, kBackY1 - 3.0f, 5.0f, WithAlpha(Night, 0.7f),
          WithAlpha(Line, 0.95f));
    // The chevron and its word share this centre line, 381.5, so they move together if the back
    // area changes.
    const float bcx = (kBackX0 + kBackX1) * 0.5f;
    LineSegment(c, bcx + 6.0f, 42.0f, bcx - 8.0f, 54.0f, 3.0f, Ice);
    LineSegment(c, bcx - 8.0f, 54.0f, bcx + 6.0f, 66.0f, 3.0f, Ice);
    CentredLabel(c, bcx, 75.0f, 2.0f, "BACK", Ice);

    for (int p = 0; p < 3; ++p) {
        // The inset leaves room for the lit tab's brackets, which stand 2 pixels outside the panel
        // and still fall within the tab's own rectangle.
        const float x0 = kTabX[p][0] + 3.0f;
        const float x1 = kTabX[p][1] - 3.0f;
        const float y0 = kTabY0 + 3.0f;
        const float y1 = kTabY1 - 3.0f;
        const bool lit = p == shown;
        Panel(c, x0, y0, x1, y1, 5.0f, lit ? WithAlpha(Slate, 0.95f) : WithAlpha(Night, 0.7f),
              lit ? Accent : WithAlpha(Line, 0.95f));
        // The underline and brackets come after the panel because they are drawn on top of it.
        if (lit) {
            c.Paint(static_cast<int>(x0) + 6, static_cast<int>(y1) - 5, static_cast<int>(x1) - 6, static_cast<int>(y1) - 2,
                    [](float, float) { return 1.0f; }, Accent);
            CornerBrackets(c, x0 - 2.0f, y0 - 2.0f, x1 + 2.0f, y1 + 2.0f, 10.0f, 2.0f, AccentHot);
        }
        const Rgba ink = lit ? AccentHot : Mist;
        const float cx = (x0 + x1) * 0.5f;
        Icon(c, p, cx, 56.0f, 30.0f, ink);
        CentredLabel(c, cx, 80.0f, 1.5f, kTabNames[p], ink);
    }

    // The strip: a dark bar with an amber pointer; the game writes the scheme line on it.
    Panel(c, kStripX0 - 3.0f, kStripY0 - 3.0f, kStripX1, kStripY1 + 2.0f, 3.0f, WithAlpha(Night, 0.6f),
          WithAlpha(Line, 0.9f));
    // The triangle points right, with corners at (103, 129), (110, 135) and (103, 141), just left
    // of the strip's panel, which starts at 112.
    const std::vector<Point2> pointer = {{kStripX0 - 12.0f, kStripY0 - 1.0f},
                                         {kStripX0 - 5.0f, (kStripY0 + kStripY1) * 0.5f},
                                         {kStripX0 - 12.0f, kStripY1 + 1.0f}};
    c.Paint(static_cast<int>(kStripX0) - 16, static_cast<int>(kStripY0) - 4, static_cast<int>(kStripX0) - 2,
            static_cast<int>(kStripY1) + 4, [&](float x, float y) { return FillCoverage(SdPolygon(x, y, pointer)); },
            Accent);
}

// Both strings end up in BlockLabel, so a lower case letter or a sign without a glyph stops the
// tool with an exception.
struct Binding {
    const char* control;
    const char* action;
};

struct Chart {
    const char* title;
    // Eight rows are the limit of DrawChart's layout; see the sums there.
    std::vector<Binding> flight;
};

// The same in every scheme.
const std::vector<Binding> kCommon = {
    {"1 ... 9, 0", "THROTTLE, LOW TO FULL"},
    {"F1 ... F12", "CAMERA VIEWS"},
    {"SCROLL LOCK", "COCKPIT DISPLAY ON / OFF"},
    {"BACKSPACE", "NEXT MUSIC TRACK"},
    {"ESCAPE", "MENU (RESUME TO GO ON)"},
};

const Chart kCharts[3] = {
    {"MOUSE CONTROLS",
     {{"MOUSE", "MOVES THE STICK; IT STAYS PUT"},
      {"LEFT CTRL + MOUSE", "ROLL LEFT / RIGHT"},
      {"LEFT BUTTON (HOLD)", "GUNS"},
      {"RIGHT BUTTON", "FIRE SELECTED WEAPON"},
      {"WHEEL, TAB", "CHANGE WEAPON"},
      {"SPACE", "FLARE (HELD: EVERY 4 S)"},
      {"T", "PHOTOGRAPH"}}},
    {"KEYBOARD CONTROLS",
     {{"LEFT / RIGHT ARROW", "ROLL LEFT / RIGHT"},
      {"SHIFT + LEFT / RIGHT", "YAW LEFT / RIGHT"},
      {"UP / DOWN ARROW", "NOSE DOWN / NOSE UP"},
      {"LEFT CTRL OR N (HOLD)", "GUNS"},
      {"LEFT ALT OR M", "FIRE SELECTED WEAPON"},
      {"TAB", "NEXT WEAPON"},
      {"SPACE", "FLARE (HELD: EVERY 4 S)"},
      {"T (HOLD)", "PHOTOGRAPH"}}},
    {"JOYSTICK CONTROLS",
     {{"STICK LEFT / RIGHT", "ROLL LEFT / RIGHT"},
      {"STICK FORWARD / BACK", "NOSE DOWN / UP (INVERTIBLE)"},
      {"BUTTON 3 + STICK", "YAW LEFT / RIGHT"},
      {"BUTTON 1 (HOLD)", "GUNS"},
      {"BUTTON 2 (HOLD)", "FIRE SELECTED WEAPON"},
      {"BUTTON 4", "FLARE"},
      {"WHEEL, TAB", "CHANGE WEAPON"},
      {"T (HOLD)", "PHOTOGRAPH"}}},
};

// What each control of the scheme does, in a panel under the items.
void DrawChart(Canvas& c, int page)
{
    using namespace palette;
    // Eight flight rows start at 280 and end at 424, the second section's heading goes to 434 and
    // its five rows end at 542, inside the panel's bottom at 554. A ninth flight row would push
    // the last shaded band to 556, over the border.
    const float x0 = 104.0f;
    const float x1 = 696.0f;
    const float y0 = 222.0f;
    const float y1 = 554.0f;
    Panel(c, x0, y0, x1, y1, 6.0f, WithAlpha(Night, 0.66f), WithAlpha(Line, 0.85f));
    CornerBrackets(c, x0 - 4.0f, y0 - 4.0f, x1 + 4.0f, y1 + 4.0f, 18.0f, 2.0f, Accent);
    const Chart& chart = kCharts[page];
    Label(c, 124.0f, 234.0f, 2.0f, chart.title, AccentHot);
    Icon(c, page, 660.0f, 244.0f, 26.0f, WithAlpha(Accent, 0.9f));

    const float keyX = 124.0f;
    // At scale 1.5 a character advances 9 pixels, so the 248 pixels between the columns hold 27
    // characters; a longer control name would run into its action.
    const float actionX = 372.0f;
    const float row = 18.0f;
    // Draws a heading with a rule beside it and then the rows, and returns the y below the last
    // row so that the next section can follow a list of any length.
    auto section = [&](float y, const char* heading, const std::vector<Binding>& rows) {
        Label(c, keyX, y, 1.5f, heading, Ice);
        LineSegment(c, keyX + TextWidth(heading, 1.5f) + 10.0f, y + 5.0f, x1 - 20.0f, y + 5.0f, 1.0f,
                    WithAlpha(Line, 0.9f));
        float ry = y + row;
        for (size_t i = 0; i < rows.size(); ++i) {
            // Shading alternate rows helps the eye across the wide gap. The band starts 4 pixels
            // above the text and is one row tall, so it surrounds the 10.5 pixel letters.
            if (i % 2 == 0) {
                c.Paint(static_cast<int>(keyX) - 8, static_cast<int>(ry) - 4, static_cast<int>(x1) - 14,
                        static_cast<int>(ry + row) - 4, [](float, float) { return 1.0f; }, WithAlpha(Steel, 0.45f));
            }
            Label(c, keyX, ry, 1.5f, rows[i].control, Accent);
            Label(c, actionX, ry, 1.5f, rows[i].action, Hex(0xdfe8ef));
            ry += row;
        }
        return ry;
    };
    const float end = section(262.0f, "FLIGHT", chart.flight);
    // The start depends on the first list: the mouse page's seven rows put this heading at 416,
    // the other pages' eight at 434.
    section(end + 10.0f, "EVERY SCHEME", kCommon);
}

// Behind the page's items: a panel for `count` rows (the keyboard page has none).
void ItemPanel(Canvas& c, int count, int page)
{
    using namespace palette;
    // Without rows the panel would be an empty sliver, so a line of text takes its place and the
    // icon is left out too.
    if (count == 0) {
        Label(c, 135.0f, 160.0f, 1.5f, "NO OPTIONS: THE KEYS ARE FIXED", Mist);
        return;
    }
    const float y0 = kItemY - 2.0f;
    // Three rows end at 145 + 60 + 2 = 207, above the chart panel at 222. A fourth would reach 227
    // and overlap it.
    const float y1 = kItemY + kItemRow * static_cast<float>(count) + 2.0f;
    Panel(c, 104.0f, y0, 600.0f, y1, 4.0f, WithAlpha(Night, 0.55f), WithAlpha(Line, 0.7f));
    c.Paint(113, static_cast<int>(y0) + 5, 116, static_cast<int>(y1) - 5, [](float, float) { return 1.0f; },
            WithAlpha(Accent, 0.7f));
    Icon(c, page, 655.0f, (y0 + y1) * 0.5f, 34.0f, WithAlpha(Mist, 0.55f));
}

// The page number must be 0 to 2, as it indexes the tables directly. Each call starts from a fresh
// canvas, so nothing carries over between pages.
void ControlsPage(DataTree& tree, int page, const char* file)
{
    Canvas c(800, 600);
    Base(c);
    Frame(c, page);
    // The counts agree with the option labels in ControlsTexts: three for the mouse, none for the
    // keyboard and one for the joystick. Change both together.
    constexpr int kItems[3] = {3, 0, 1};
    ItemPanel(c, kItems[page], page);
    DrawChart(c, page);
    tree.Image(std::string("Menu/") + file, c, false);
}

}  // namespace

void ControlsArt(DataTree& tree)
{
    // This picture holds only the shared backdrop, without tabs, strip or chart.
    Canvas background(800, 600);
    Base(background);
    tree.Image("Menu/Controls.ZKT", background, false);
    ControlsPage(tree, 0, "controlsMOUSE.zkt");
    ControlsPage(tree, 1, "controlsKEYB.zkt");
    ControlsPage(tree, 2, "controlsUSER.zkt");
}

// Entries are appended without checking whether a key is already in the file, so the numbers must
// not clash with those other areas add.
void ControlsTexts(LanguageFile& file)
{
    // The lambda holds the file by reference, so each call appends straight to the caller's
    // object.
    auto add = [&file](int32_t key, const char* text) { file.entries.emplace_back(key, text); };
    // The mouse page's options and the joystick page's invert toggle.
    add(153, "Horizontal sensitivity");
    add(154, "Vertical sensitivity");
    add(155, "Invert pitch");
    add(156, "Invert joystick pitch");
    // The scheme line of each page: the active scheme's, then the offer to switch to it.
    add(250, "Mouse control active");
    // The keys go in pairs by page, 250 + 2 * page for the active line and the next number for the
    // offer, so the joystick, page 2, has 254 and 255.
    add(251, "Click here to fly with the mouse");
    add(252, "Keyboard control active");
    add(253, "Click here to fly with the keyboard");
    add(254, "Joystick control active");
    add(255, "Click here to fly with the joystick");
}

}  // namespace zk::datagen
