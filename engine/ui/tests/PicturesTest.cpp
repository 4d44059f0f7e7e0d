// The engine's menus and console drawn from the generated demo data on the OpenGL device,
// headless, driven through the engine frame with injected SDL input as a player would drive
// them. Each picture is written under $ZK_TEST_BINARY_DIR/pictures/ (PPM and PNG) and checked
// pixel by pixel where the result is known exactly: the opaque background and slider bar texel
// for pixel, the cursor on top, the labels where they are laid out.
#include "engine/ui/ButtonItem.h"
#include "engine/ui/ExitItem.h"
#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuScreen.h"
#include "engine/ui/SliderItem.h"
#include "engine/ui/UiServices.h"
#include "engine/ui/tests/PictureTestSupport.h"

#include <cmath>

namespace zk {
namespace {

using pictures::Height;
using pictures::Image;
using pictures::Ink;
using pictures::MeasureInk;
using pictures::PictureRig;
using pictures::Width;

class CountingAction final : public ButtonAction {
public:
    void Execute() override { ++runs; }
    int runs = 0;
};

// A menu laid out as the game lays out its menus: item i at (135, 162 + 27 i), Escape and
// Backspace to the last item.
struct DemoMenu {
    static constexpr int X = 135;
    static constexpr int Y = 162;
    static constexpr int Row = 27;
    static constexpr int SliderIndex = 3;
    static constexpr int ExitIndex = 5;

    DemoMenu() : screen("Main", "") {
        volume.value = ItemValue(0.3f);  // the setting's start value
        const char* buttons[] = {"Single Player", "Multiplayer", "Options"};
        for (int i = 0; i < 3; ++i) Add(new ButtonItem(buttons[i], &actions[i], nullptr));
        Add(new SliderItem("Music Volume", &volume));
        Add(new ButtonItem("Credits", &actions[3], nullptr));
        Add(new ExitItem("Quit", &exit));
        screen.AddShortcut(Key::Escape, screen.ItemCount() - 1);
        screen.AddShortcut(Key::Backspace, screen.ItemCount() - 1);
    }
    void Add(MenuItem* item) {
        item->SetPosition(Point{X, Y + Row * screen.ItemCount()}, false);
        screen.AddItem(item);
    }
    MenuItem& Item(int i) { return *screen.Item(i); }
    SliderItem& Slider() { return static_cast<SliderItem&>(Item(SliderIndex)); }
    ExitItem& Exit() { return static_cast<ExitItem&>(Item(ExitIndex)); }
    // Where item i's label is drawn while it is not focused, as wide as its text.
    Rect LabelBox(int i) {
        MenuItem& item = Item(i);
        const int w = ui::TextWidth(item.font, item.label);
        return Rect{X, Y + Row * i, X + w, Y + Row * i + ui::LineHeight(item.font)};
    }

    CountingAction actions[4];
    uitest::RecordingHandler volume;
    uitest::RecordingHandler exit;
    MenuScreen screen;
};

// Enters the menu through the engine, lets its initialisation finish and the fade-in run out.
void EnterMenu(PictureRig& rig, DemoMenu& menu) {
    rig.engine->Switch(&menu.screen);
    ASSERT_TRUE(rig.WaitInitialised(menu.screen));
    for (int i = 0; i < 6; ++i) rig.Frame();
    ASSERT_EQ(menu.screen.fade, 0.0f);
    ASSERT_EQ(menu.screen.focus, 0);
}

// A box around a label: room for the focus offset and the shadow; the row above ends its
// descenders three pixels above the label's top.
Rect AroundLabel(const Rect& label) { return Rect{label.left - 6, label.top - 1, label.right + 10, label.bottom + 12}; }

// Pixels of the picture that show the texture's opaque texels at (x, y), and those that do not.
struct Overlay {
    int matching = 0;
    int wrong = 0;
};
Overlay CompareOpaque(const Image& shot, const Image& texture, int x, int y, int tolerance = 6) {
    Overlay result;
    for (int j = 0; j < texture.height; ++j) {
        for (int i = 0; i < texture.width; ++i) {
            const uint32_t t = texture.At(i, j);
            if ((t >> 24) != 0xFF || x + i >= shot.width || y + j >= shot.height) continue;
            if (pictures::ChannelDistance(shot.At(x + i, y + j), t) <= tolerance)
                ++result.matching;
            else
                ++result.wrong;
        }
    }
    return result;
}

// Light text over a dark picture: the extent of the pixels whose channels all reach the minimum.
Ink BrightInk(const Image& shot, const Rect& box, int minimum) {
    Ink ink;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            const uint32_t p = shot.At(x, y);
            if (pictures::Red(p) < minimum || pictures::Green(p) < minimum || pictures::Blue(p) < minimum) continue;
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = ink.top < 0 ? y : std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

TEST(Pictures, MenuWithAFocusedItemASliderAndTheCursor) {
    PictureRig rig;
    ASSERT_TRUE(rig.ready);
    const Image background = pictures::ReadZkt("Menu\\Menu.ZKT");
    const Image bar = pictures::ReadZkt("Menu\\Slider.ZKT");
    const Image cursor = pictures::ReadZkt("Menu\\Mouse.ZKT");
    ASSERT_EQ(background.width, Width);
    ASSERT_EQ(background.height, Height);
    ASSERT_FALSE(bar.Empty());
    ASSERT_FALSE(cursor.Empty());

    DemoMenu menu;
    EnterMenu(rig, menu);
    const Image before = rig.Capture();
    ASSERT_FALSE(before.Empty());

    // The player drags the slider to 65 %, then goes up to "Multiplayer" with the keyboard.
    const Point barAt = menu.Slider().BarPosition();
    rig.MoveMouse(barAt.x + 130, barAt.y + bar.height / 2);
    rig.MouseButton(true);
    rig.Frame();
    rig.MouseButton(false);
    rig.Frame();
    EXPECT_NEAR(menu.volume.value.AsFloat(), 0.65f, 1e-6f);
    EXPECT_EQ(menu.screen.focus, DemoMenu::SliderIndex);
    for (int i = 0; i < 2; ++i) {
        rig.Tap(Key::Up);
        rig.Frame();
    }
    rig.Frame();
    rig.Frame();
    ASSERT_EQ(menu.screen.focus, 1);
    const float highlight = menu.Item(1).highlight;
    EXPECT_LT(highlight, 0.8f);  // caught while the focused label pulses
    const Image keyed = rig.Capture();
    ASSERT_FALSE(keyed.Empty());

    // Every label is there, where the layout puts it (the cursor is on the slider bar, away
    // from them).
    for (int i : {0, 1, 2, 3, 4, 5}) {
        const Rect label = menu.LabelBox(i);
        const int dx = i == 1 ? -2 : 0;
        const Ink ink = MeasureInk(keyed, background, AroundLabel(label));
        ASSERT_TRUE(ink.Found()) << "label " << i;
        EXPECT_GE(ink.left, label.left + dx) << "label " << i;
        EXPECT_LE(ink.left, label.left + dx + 3) << "label " << i;
        EXPECT_LE(ink.right, label.right + dx) << "label " << i;
        EXPECT_GE(ink.right, label.right + dx - 4) << "label " << i;
    }
    // The focused label moved by (-2, +2) and dimmed with its highlight; the one that lost the
    // focus moved back; an item that kept its state did not move.
    const Ink focusedBefore = MeasureInk(before, background, AroundLabel(menu.LabelBox(1)));
    const Ink focusedNow = MeasureInk(keyed, background, AroundLabel(menu.LabelBox(1)));
    EXPECT_NEAR(focusedNow.cx - focusedBefore.cx, -2.0, 0.6);
    EXPECT_NEAR(focusedNow.cy - focusedBefore.cy, 2.0, 0.6);
    EXPECT_NEAR(focusedNow.weight / focusedBefore.weight, highlight, 0.12);
    const Ink firstBefore = MeasureInk(before, background, AroundLabel(menu.LabelBox(0)));
    const Ink firstNow = MeasureInk(keyed, background, AroundLabel(menu.LabelBox(0)));
    EXPECT_NEAR(firstNow.cx - firstBefore.cx, 2.0, 0.6);
    EXPECT_NEAR(firstNow.cy - firstBefore.cy, -2.0, 0.6);
    const Ink creditsBefore = MeasureInk(before, background, AroundLabel(menu.LabelBox(4)));
    const Ink creditsNow = MeasureInk(keyed, background, AroundLabel(menu.LabelBox(4)));
    EXPECT_NEAR(creditsNow.cx, creditsBefore.cx, 0.05);
    EXPECT_NEAR(creditsNow.weight, creditsBefore.weight, creditsBefore.weight * 0.01);

    // The player points at the focused item: the focus stays, the cursor is drawn there.
    const Rect multiplayer = menu.LabelBox(1);
    const Point pointer{multiplayer.left + 30, multiplayer.top + 9};
    rig.MoveMouse(pointer.x, pointer.y);
    rig.Frame();
    ASSERT_EQ(menu.screen.focus, 1);
    const Image shot = rig.Capture();
    ASSERT_FALSE(shot.Empty());
    EXPECT_TRUE(pictures::SavePicture("menu_focused_slider", shot));

    // The bar shows its own texels up to 65 % of its width, the background after that.
    int wrong = 0;
    const int fill = int(float(bar.width) * 0.65f);
    for (int j = 0; j < bar.height; ++j) {
        for (int i = 0; i < bar.width; ++i) {
            const uint32_t want = i < fill ? bar.At(i, j) : background.At(barAt.x + i, barAt.y + j);
            if (pictures::ChannelDistance(shot.At(barAt.x + i, barAt.y + j), want) > 6 && ++wrong <= 5)
                ADD_FAILURE() << "slider pixel (" << i << ", " << j << ")";
        }
    }
    EXPECT_EQ(wrong, 0);

    // The cursor is drawn last, at the pointer.
    const Overlay arrow = CompareOpaque(shot, cursor, pointer.x, pointer.y);
    EXPECT_GT(arrow.matching, 60);
    EXPECT_EQ(arrow.wrong, 0);
    for (const CountingAction& action : menu.actions) EXPECT_EQ(action.runs, 0);

    // Everything else is the background, untouched.
    int changed = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if ((x < DemoMenu::X - 8 || y < DemoMenu::Y - 6 || y > DemoMenu::Y + 6 * DemoMenu::Row + 10) &&
                pictures::ChannelDistance(shot.At(x, y), background.At(x, y)) > 6)
                ++changed;
    EXPECT_EQ(changed, 0);
}

TEST(Pictures, ExitQuestionOverTheMenu) {
    PictureRig rig;
    ASSERT_TRUE(rig.ready);
    const Image background = pictures::ReadZkt("Menu\\Menu.ZKT");
    const Image cursor = pictures::ReadZkt("Menu\\Mouse.ZKT");
    ASSERT_EQ(background.width, Width);
    ASSERT_FALSE(cursor.Empty());

    DemoMenu menu;
    EnterMenu(rig, menu);
    // Up from the first item wraps to "Quit"; Return opens the question.
    rig.Tap(Key::Up);
    rig.Frame();
    ASSERT_EQ(menu.screen.focus, DemoMenu::ExitIndex);
    rig.Tap(Key::Return);
    rig.Frame();
    ASSERT_TRUE(menu.Exit().IsOpen());
    for (int i = 0; i < 8; ++i) rig.Frame();
    EXPECT_EQ(menu.Exit().dim, 0.75f);

    // The player points at "Yes".
    Font* font = menu.Exit().font;
    const int h = ui::LineHeight(font);
    const Point pointer{Width / 2 - 90 + 4, Height / 2 + 24 + h - 3};
    rig.MoveMouse(pointer.x, pointer.y);
    rig.Frame();
    rig.Frame();
    EXPECT_TRUE(menu.Exit().IsOpen());
    EXPECT_EQ(menu.Exit().Selection(), ExitItem::AnswerYes);
    EXPECT_EQ(menu.exit.ints, (std::vector<int>{0, 1}));
    EXPECT_TRUE(rig.engine->IsRunning());
    const Image shot = rig.Capture();
    ASSERT_FALSE(shot.Empty());
    EXPECT_TRUE(pictures::SavePicture("exit_dialog", shot));

    // The texts are the generated English ones.
    const SharedString question = rig.engine->language.GetText(165);
    const SharedString yes = rig.engine->language.GetText(560);
    const SharedString no = rig.engine->language.GetText(561);
    EXPECT_EQ(question, "Do you really want to quit?");
    EXPECT_EQ(yes, "Yes");
    EXPECT_EQ(no, "No");

    // Outside the picture the menu lies under black at alpha 191.
    int wrong = 0;
    for (const Point p : {Point{20, 20}, Point{60, 300}, Point{700, 120}, Point{400, 560}, Point{780, 590},
                          Point{640, 450}}) {
        const uint32_t b = background.At(p.x, p.y);
        const int want[3] = {pictures::Red(b) * 64 / 255, pictures::Green(b) * 64 / 255, pictures::Blue(b) * 64 / 255};
        const uint32_t got = shot.At(p.x, p.y);
        if (std::abs(pictures::Red(got) - want[0]) > 2 || std::abs(pictures::Green(got) - want[1]) > 2 ||
            std::abs(pictures::Blue(got) - want[2]) > 2) {
            ++wrong;
            ADD_FAILURE() << "overlay at (" << p.x << ", " << p.y << ")";
        }
    }
    EXPECT_EQ(wrong, 0);

    // The question centred 32 pixels above the centre in the overlay colour (white at alpha
    // 0.87), the answers centred 73 pixels either side 22 pixels below it, inside the picture's
    // two answer panels. The selected "Yes" pulses, so it may be much dimmer; the cursor's rows
    // are left out of it.
    const int qw = ui::TextWidth(font, question);
    const Ink questionInk = BrightInk(shot, Rect{260, Height / 2 - 36, 540, Height / 2 - 32 + h + 6}, 150);
    ASSERT_TRUE(questionInk.Found());
    EXPECT_NEAR((questionInk.left + questionInk.right + 1) / 2.0, Width / 2, 3.0);
    EXPECT_NEAR(questionInk.right - questionInk.left + 1, qw, 6);
    const Ink yesInk = BrightInk(shot, Rect{Width / 2 - 73 - 44, Height / 2 + 20, Width / 2 - 73 + 44, pointer.y}, 90);
    const Ink noInk = BrightInk(shot, Rect{Width / 2 + 73 - 44, Height / 2 + 20, Width / 2 + 73 + 44, Height / 2 + 44}, 150);
    ASSERT_TRUE(yesInk.Found());
    ASSERT_TRUE(noInk.Found());
    EXPECT_NEAR((yesInk.left + yesInk.right + 1) / 2.0, Width / 2 - 73, 3.0);
    EXPECT_NEAR((noInk.left + noInk.right + 1) / 2.0, Width / 2 + 73, 3.0);

    const Overlay arrow = CompareOpaque(shot, cursor, pointer.x, pointer.y);
    EXPECT_GT(arrow.matching, 60);
    EXPECT_EQ(arrow.wrong, 0);
}

TEST(Pictures, ConsoleOpenOverTheMenu) {
    PictureRig rig;
    ASSERT_TRUE(rig.ready);
    DemoMenu menu;
    EnterMenu(rig, menu);
    auto& console = *static_cast<GraphicalConsole*>(rig.engine->console.get());
    rig.MoveMouse(600, 470);  // away from the items
    rig.Frame();
    ASSERT_EQ(menu.screen.focus, 0);
    const Image before = rig.Capture();
    ASSERT_FALSE(before.Empty());

    // The grave key opens the console (its character is not typed); a few commands are run.
    rig.Key(Key::Grave, true);
    rig.Type("`");
    rig.Key(Key::Grave, false);
    rig.Frame();
    ASSERT_TRUE(console.IsOpen());
    for (const char* line : {"printmlpstack", "getTimeScalar", "setbuffer 300", "hello"}) {
        rig.Type(line);
        rig.Tap(Key::Return);
        rig.Frame();
    }
    rig.Type("setbuffer 256");
    for (int i = 0; i < 20; ++i) rig.Frame();
    ASSERT_EQ(console.Slide(), 1.0f);
    EXPECT_EQ(console.InputLine(), "setbuffer 256");
    EXPECT_EQ(console.OutputSize(), 300);
    const std::vector<SharedString> lines = console.OutputLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Command not recognized");
    EXPECT_EQ(lines[1], "hello");
    const Image shot = rig.Capture();
    ASSERT_FALSE(shot.Empty());
    EXPECT_TRUE(pictures::SavePicture("console_over_menu", shot));

    // The console covers the screen, mostly opaque: what was bright on the menu (the header,
    // the radar, the labels of the unfocused items) shows through faintly, above the text.
    double menuLight = 0.0;
    double consoleLight = 0.0;
    int bright = 0;
    for (const Rect box : {Rect{0, 0, 800, 70}, Rect{100, 186, 480, 240}, Rect{480, 140, 800, 240}}) {
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                const int menuLuma = pictures::Luma(before.At(x, y));
                if (menuLuma < 60) continue;
                ++bright;
                menuLight += menuLuma;
                consoleLight += pictures::Luma(shot.At(x, y));
            }
        }
    }
    EXPECT_GT(bright, 500);
    EXPECT_LT(consoleLight, 0.3 * menuLight);

    // The prompt two lines above the bottom at x = 10, the newest line above it.
    Font* font = rig.engine->defaultFont.get();
    const int h = ui::LineHeight(font);
    const int promptY = Height - 2 * h;
    const int promptWidth = ui::TextWidth(font, SharedString("> setbuffer 256"));
    const Ink prompt = BrightInk(shot, Rect{0, promptY, 400, promptY + h + 6}, 200);
    ASSERT_TRUE(prompt.Found());
    EXPECT_GE(prompt.left, 10);
    EXPECT_LE(prompt.left, 13);
    EXPECT_GE(prompt.right, 10 + promptWidth - 6);
    const int newestY = promptY - 2 * h - (h + 2);
    const Ink newest = BrightInk(shot, Rect{0, newestY, 400, newestY + h + 2}, 200);
    ASSERT_TRUE(newest.Found());
    EXPECT_GE(newest.left, 10);
    EXPECT_LE(newest.left, 13);
    EXPECT_NEAR(newest.right, 10 + ui::TextWidth(font, SharedString("Command not recognized")), 6);
}

}  // namespace
}  // namespace zk
