// What a player changes in the menus is kept, and what the menus show can be read, on the
// program's own code over the generated data tree, headless, driven only by SDL events through
// the engine's frame: the control scheme chosen by a click and the pilot's name typed on the
// pilot screen are in the settings file as soon as their screen is left; the default pilot is
// nobody of the default highscore table; the chosen menu item never pulses down to a disabled
// item's grey; the quit question hides the menu behind it; the pilot screen's page dots follow
// the profile and its name field stays clear of the portrait's frame; a click on a locked
// mission says why nothing happens; in play the altitude tape's figures stand beside its ticks.
//
// The pictures are written under $ZK_TEST_BINARY_DIR/pictures:
// "mend_quit_question": the quit question over the darkened main menu, its plate whole;
// "mend_pilot_profile_0" .. "_2": the pilot screen with each profile, the lit page dot moving
//     from left to right, the name field left of the portrait's frame;
// "mend_mission_locked": the mission selection after a click on a locked mission, the notice
//     in amber at the foot of the screen;
// "mend_play_tape_and_counter": the first mission just after take-off, its opening message at
//     the top, the frame counter on at the left, the altitude tape's figures left of its plate.
#include "game/e2e/FrontEndRig.h"

#include "game/app/GameEntry.h"
#include "game/app/Settings.h"
#include "game/app/SettingsFile.h"

#include "engine/render/ZktReader.h"
#include "engine/ui/ExitItem.h"
#include "engine/ui/ListItem.h"
#include "engine/ui/TextEditItem.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zk {
namespace {

using frontendtest::Height;
using frontendtest::Luma;
using frontendtest::Width;
using Pixels = RenderFacility::PixelArray;

class WhatThePlayerKeepsAndSees : public frontendtest::FrontEndRig {
protected:
    void SetUp() override {
        frontendtest::FrontEndRig::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(OnTheMainMenu());
        MoveTo(Width - 5, 5);
    }

    void Picture(const std::string& name, const Pixels& pixels) {
        ASSERT_EQ(pixels.size(), size_t(Width) * Height);
        testing::SavePpm("pictures", name, pixels, Width, Height);
    }
    static SettingsRecord Saved() {
        std::vector<uint8_t> bytes;
        SettingsRecord saved;
        EXPECT_TRUE(ReadWholeFile(SettingsFilePath(), bytes)) << "no settings file";
        EXPECT_EQ(DecodeSettings(bytes, saved), SettingsCheck::Ok);
        return saved;
    }
    // The brightest pixel's brightness in a box.
    static int Peak(const Pixels& p, int x0, int y0, int x1, int y1) {
        int best = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, Height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, Width); ++x) best = std::max(best, Luma(p[size_t(y) * Width + size_t(x)]));
        return best;
    }
    // From the main menu to the pilot screen of the first mission.
    void ToThePilotScreen() {
        ASSERT_NO_FATAL_FAILURE(Follow(menus_->mainMenu, menus_->missionSelection, "mission selection"));
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionBriefing)) << "no briefing";
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->singlePlayer)) << "no pilot screen";
    }
    TextEditItem* NameItem() {
        for (auto& item : menus_->singlePlayer.items) {
            auto* text = dynamic_cast<TextEditItem*>(item.get());
            if (text && text->handler == &PlayerNameSetting::Instance()) return text;
        }
        return nullptr;
    }
};

TEST_F(WhatThePlayerKeepsAndSees, TheSchemeAndTheNameChosenOnTheirScreensAreInTheSettingsFile) {
    ASSERT_EQ(app_->controlScheme, 0) << "the mouse, by default";
    // The controls: the keyboard tab, then a click on "Click here to fly with ..." under it.
    ASSERT_NO_FATAL_FAILURE(Follow(menus_->mainMenu, menus_->optionsMenu, "options menu"));
    ASSERT_NO_FATAL_FAILURE(Follow(menus_->optionsMenu, menus_->controls, "controls screen"));
    const auto& tab = app::ControlsScreen::Tabs[app::ControlsScreen::KeyboardPage];
    MoveTo((tab.x0 + tab.x1) / 2, (tab.y0 + tab.y1) / 2);
    Click();
    const auto& strip = app::ControlsScreen::SchemeStrip;
    MoveTo((strip.x0 + strip.x1) / 2, (strip.y0 + strip.y1) / 2);
    Click();
    ASSERT_EQ(app_->controlScheme, app::ControlsScreen::KeyboardPage);
    // Leaving the screen writes what was changed on it; nothing else has written the file.
    ASSERT_NO_FATAL_FAILURE(EscapeTo(menus_->optionsMenu, "the options menu"));
    EXPECT_EQ(Saved().controlScheme, app::ControlsScreen::KeyboardPage) << "the scheme chosen is not in the file";

    // The joystick page: a click on its pitch swap turns it on.
    ASSERT_NO_FATAL_FAILURE(Follow(menus_->optionsMenu, menus_->controls, "controls screen"));
    const auto& joystickTab = app::ControlsScreen::Tabs[2];
    MoveTo((joystickTab.x0 + joystickTab.x1) / 2, (joystickTab.y0 + joystickTab.y1) / 2);
    Click();
    ASSERT_EQ(menus_->controls.currentPage, 2);
    ListItem* swap = nullptr;
    for (const auto& item : menus_->controls.Page(2))
        if (auto* list = dynamic_cast<ListItem*>(item.get()); list && list->handler == &PlayerOptionSetting::Instance())
            swap = list;
    ASSERT_NE(swap, nullptr) << "no pitch swap on the joystick page";
    ASSERT_EQ(PlayerOptionSetting::Instance().Get(), 0);
    MoveTo(swap->hitRect.left + 3, (swap->hitRect.top + swap->hitRect.bottom) / 2);
    Click();
    ASSERT_EQ(PlayerOptionSetting::Instance().Get(), 1) << "the click did not swap the pitch";
    ASSERT_NO_FATAL_FAILURE(EscapeTo(menus_->optionsMenu, "the options menu"));
    EXPECT_EQ(Saved().playerOption, 1) << "the pitch swap is not in the file";
    ASSERT_NO_FATAL_FAILURE(EscapeTo(menus_->mainMenu, "the main menu"));

    // The pilot screen: a click on the name, the old one rubbed out, a new one typed, Return.
    ASSERT_NO_FATAL_FAILURE(ToThePilotScreen());
    TextEditItem* name = NameItem();
    ASSERT_NE(name, nullptr);
    MoveTo(name->widgetRect.left + name->textOffset.x + 8, name->widgetRect.top + name->textOffset.y + 6);
    Click();
    ASSERT_TRUE(name->IsEditing()) << "a click on the name edits it";
    for (size_t i = 0; i < PlayerNameSetting::Instance().Get().View().size() + 2; ++i) Tap(Key::Backspace);
    Type("Vesna");
    Tap(Key::Return);
    ASSERT_FALSE(name->IsEditing());
    ASSERT_EQ(std::string(PlayerNameSetting::Instance().Get().View()), "Vesna");
    ASSERT_NO_FATAL_FAILURE(EscapeTo(menus_->missionSelection, "the mission selection"));
    const SettingsRecord saved = Saved();
    EXPECT_EQ(std::string(saved.playerName.View()), "Vesna") << "the name typed is not in the file";
    EXPECT_EQ(saved.controlScheme, app::ControlsScreen::KeyboardPage);

    // The next start has them all.
    Restart();
    ASSERT_TRUE(FadeIn(menus_->mainMenu));
    EXPECT_EQ(app_->controlScheme, app::ControlsScreen::KeyboardPage);
    EXPECT_EQ(PlayerOptionSetting::Instance().Get(), 1);
    EXPECT_EQ(std::string(PlayerNameSetting::Instance().Get().View()), "Vesna");
}

TEST_F(WhatThePlayerKeepsAndSees, AChangeNotSettledWhenTheWindowIsClosedIsInTheSettingsFile) {
    // The effects volume held to the left on the audio menu, and the window closed at once,
    // before the slider's change has settled and without leaving the menu.
    ASSERT_NO_FATAL_FAILURE(Follow(menus_->mainMenu, menus_->optionsMenu, "options menu"));
    ASSERT_NO_FATAL_FAILURE(Follow(menus_->optionsMenu, menus_->audioMenu, "audio menu"));
    ASSERT_TRUE(FocusItem(menus_->audioMenu, 0));
    step_ = frontendtest::Dt;
    Key(Key::Left, true);
    Frames(3);
    Key(Key::Left, false);
    Frame();
    const float lowered = EffectsVolumeSetting::Instance().Get();
    ASSERT_LT(lowered, 0.5f);
    ASSERT_TRUE(app_->SettingsPending()) << "the change settled before the window was closed";
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = SDL_GetWindowID(window_->Handle());
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    Push(close);
    // The program's game loop: it runs while the engine does, then the program's own last step.
    for (int i = 0; i < 10 && engine_->IsRunning(); ++i) Frame();
    ASSERT_FALSE(engine_->IsRunning()) << "closing the window did not end the game loop";
    AfterGameLoop();
    EXPECT_EQ(Saved().effectsVolume, lowered) << "the volume set just before the window was closed is lost";
}

TEST_F(WhatThePlayerKeepsAndSees, TheDefaultPilotIsNobodyOfTheDefaultHighscoreTable) {
    const std::string pilot(PlayerNameSetting::Instance().Get().View());
    ASSERT_FALSE(pilot.empty());
    for (const HighscoreRow& row : app_->highscores) {
        ASSERT_FALSE(row.name.IsEmpty()) << "the table comes from the language file";
        EXPECT_NE(std::string(row.name.View()), pilot) << "a first score of the player's reads as a row already there";
    }
}

TEST_F(WhatThePlayerKeepsAndSees, TheChosenItemNeverPulsesDownToADisabledItemsGrey) {
    // With no game to resume, "Resume" is disabled; the first item holds the focus and pulses.
    MenuItem* resume = menus_->resumeItem;
    ASSERT_FALSE(resume->IsEnabled());
    MenuItem* first = menus_->mainMenu.Item(0);
    ASSERT_TRUE(first->IsFocused());
    const Rect off = resume->hitRect;
    const Rect on = first->hitRect;
    // A little more than a whole pulse, in short frames so its low point is caught.
    step_ = frontendtest::Dt;
    int dimmest = 255, disabled = 0;
    for (int i = 0; i < 40; ++i) {
        Frame();
        const Pixels p = Capture();
        dimmest = std::min(dimmest, Peak(p, on.left - 4, on.top - 2, on.right + 2, on.bottom + 4));
        disabled = std::max(disabled, Peak(p, off.left, off.top, off.right, off.bottom));
    }
    EXPECT_GT(dimmest, disabled + 25) << "at its dimmest the chosen item is as grey as the disabled one";
}

TEST_F(WhatThePlayerKeepsAndSees, TheQuitQuestionHidesTheMenuBehindIt) {
    const Pixels menu = Capture();
    Tap(Key::Escape);
    ASSERT_TRUE(menus_->exitItem->IsOpen()) << "Escape on the main menu: no question";
    Frames(10);
    const Pixels asked = Capture();
    ASSERT_NO_FATAL_FAILURE(Picture("mend_quit_question", asked));

    // The question's picture, centred on the screen. Inside its plate (less a margin for the
    // rim) the screen shows the picture itself and the question's words, nothing of the menu:
    // where the menu has its labels the screen is no brighter against the picture than where
    // it has its dark background.
    SpriteImage plate;
    ASSERT_TRUE(ZktReader::ReadSprite(SharedString("Menu\\Exit.ZKT"), plate));
    const int bpp = plate.BytesPerPixel();
    const int left = (Width - plate.width) / 2, top = (Height - plate.height) / 2;
    long overLabels = 0, overBackground = 0, labels = 0, backgrounds = 0;
    for (int y = 16; y < plate.height - 16; ++y) {
        for (int x = 46; x < plate.width - 46; ++x) {
            const uint8_t* t = &plate.pixels[(size_t(y) * size_t(plate.width) + size_t(x)) * size_t(bpp)];
            const int want = Luma(uint32_t(t[2]) << 16 | uint32_t(t[1]) << 8 | t[0]);
            const size_t at = size_t(top + y) * Width + size_t(left + x);
            const int got = Luma(asked[at]);
            // The words drawn over the picture are brighter than it.
            if (got > want + 30) continue;
            const int behind = Luma(menu[at]);
            if (behind > 120) {
                overLabels += got - want;
                ++labels;
            } else if (behind < 50) {
                overBackground += got - want;
                ++backgrounds;
            }
        }
    }
    ASSERT_GT(labels, 150) << "no menu label lies under the plate";
    ASSERT_GT(backgrounds, 10000);
    const double lift = double(overLabels) / double(labels) - double(overBackground) / double(backgrounds);
    EXPECT_LT(std::abs(lift), 2.5) << "the menu's labels show through the quit question";
    Tap(Key::N);
    EXPECT_FALSE(menus_->exitItem->IsOpen());
}

TEST_F(WhatThePlayerKeepsAndSees, ThePilotScreensDotsFollowTheProfileAndItsNameFieldClearsTheFrame) {
    ASSERT_NO_FATAL_FAILURE(ToThePilotScreen());
    app::SinglePlayerScreen& screen = menus_->singlePlayer;
    using S = app::SinglePlayerScreen;
    for (int profile = 0; profile < app::PilotRoster::Count; ++profile) {
        SCOPED_TRACE(profile);
        ASSERT_EQ(screen.profileIndex, profile);
        Frames(2);
        const Pixels p = Capture();
        ASSERT_NO_FATAL_FAILURE(Picture("mend_pilot_profile_" + std::to_string(profile), p));
        int brightest = -1, best = -1, second = -1;
        for (int dot = 0; dot < app::PilotRoster::Count; ++dot) {
            const int cx = int(S::PageDotsX + S::PageDotStep * float(dot - 1));
            const int cy = int(S::PageDotsY);
            const int lit = Peak(p, cx - 3, cy - 3, cx + 4, cy + 4);
            if (lit > best) {
                second = best;
                best = lit;
                brightest = dot;
            } else {
                second = std::max(second, lit);
            }
        }
        EXPECT_EQ(brightest, profile) << "the lit page dot is not the shown profile's";
        EXPECT_GT(best, second + 40) << "no page dot stands out";
        Tap(Key::Right);
    }

    // The name field ends before the portrait's frame and its range marks begin: the portrait
    // (256 pixels) centred at the picture's offset, its frame 10 pixels out, the marks 14 more.
    TextEditItem* name = NameItem();
    ASSERT_NE(name, nullptr);
    const int frameLeft = Width / 2 + int(S::PictureOffsetX) - 128 - 10 - 14;
    EXPECT_LE(name->widgetRect.left + name->textWidthLimit, frameLeft) << "the name field runs into the frame";
    // On the screen: nothing of the name field's text reaches into the frame's column.
    EXPECT_LT(name->widgetRect.left + name->textOffset.x, frameLeft);
}

TEST_F(WhatThePlayerKeepsAndSees, AClickOnALockedMissionSaysWhyNothingHappens) {
    ASSERT_NO_FATAL_FAILURE(Follow(menus_->mainMenu, menus_->missionSelection, "mission selection"));
    app::MissionSelectionScreen& selection = menus_->missionSelection;
    ASSERT_GE(selection.ItemCount(), 2);
    MenuItem* locked = selection.Item(1);
    ASSERT_FALSE(locked->IsEnabled()) << "a first start has only the first mission open";
    const Pixels before = Capture();
    MoveTo((locked->hitRect.left + locked->hitRect.right) / 2, (locked->hitRect.top + locked->hitRect.bottom) / 2);
    Click();
    EXPECT_EQ(engine_->current, &selection) << "a locked mission opened";
    const Pixels after = Capture();
    ASSERT_NO_FATAL_FAILURE(Picture("mend_mission_locked", after));
    // Amber text at the foot of the screen, where nothing was.
    int amber = 0;
    for (int y = Height - 90; y < Height - 40; ++y)
        for (int x = 150; x < Width - 150; ++x) {
            const uint32_t c = after[size_t(y) * Width + size_t(x)];
            const int r = frontendtest::Channel(c, 16), g = frontendtest::Channel(c, 8), b = frontendtest::Channel(c, 0);
            const uint32_t was = before[size_t(y) * Width + size_t(x)];
            if (r > 180 && g > 120 && b < 120 && Luma(c) > Luma(was) + 40) ++amber;
        }
    EXPECT_GT(amber, 60) << "no word of why the mission does not open";
    EXPECT_EQ(std::string(selection.Notice().View()),
              std::string(engine_->language.GetText(MenuSystem::KeyMissionLocked).View()));
    // It goes again after a while.
    Frames(40);
    EXPECT_FALSE(selection.NoticeShown());
}

TEST_F(WhatThePlayerKeepsAndSees, InPlayTheAltitudeFiguresStandClearOfTheTapesTicks) {
    ASSERT_NO_FATAL_FAILURE(ToThePilotScreen());
    ASSERT_NO_FATAL_FAILURE(LoadAndTakeOff());
    // The frame counter on, as a player turns it on at the console, over the mission's opening
    // message.
    UseConsole();
    ASSERT_NO_FATAL_FAILURE(Console("FPS"));
    step_ = frontendtest::Dt;
    Frames(3);
    const Pixels p = Capture();
    ASSERT_NO_FATAL_FAILURE(Picture("mend_play_tape_and_counter", p));

    // The tape's plate: 33 pixels wide, its right edge 60 - 32 + 1 pixels in from the screen's.
    // Left of it, each figure stands whole as light text on a dark backing of its own, the
    // backing ending before the plate. (Inside the plate, over the sky, the ticks ran through
    // the figures and its edge cut their last digits; the picture shows them apart now.)
    const int plateLeft = Width - 60 - 32;
    auto luma = [&](int x, int y) { return Luma(p[size_t(y) * Width + size_t(x)]); };
    int figureRows = 0, inkBeside = 0;
    for (int y = Height / 2 - 130; y < Height / 2 + 130; ++y) {
        // A row of a backing: dark just left of the plate.
        if (luma(plateLeft - 6, y) > 110) continue;
        int ink = 0;
        for (int x = plateLeft - 40; x < plateLeft - 6; ++x) ink += luma(x, y) > 140;
        if (ink > 0) {
            ++figureRows;
            inkBeside += ink;
        }
    }
    EXPECT_GE(figureRows, 30) << "no figures on dark backings beside the tape";
    EXPECT_GT(inkBeside, 100) << "no figures beside the tape";
}

}  // namespace
}  // namespace zk
