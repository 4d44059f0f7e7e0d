// The single-player screen of the program's front end, driven by SDL events on the OpenGL device
// over the generated data tree, with the program's pilot roster: the profile keys and buttons,
// the name entry, the start, and its picture. The pictures are written under
// $ZK_TEST_BINARY_DIR/pictures:
// "single_player", "single_player_2", "single_player_3": the screen with profile 0, 1 and 2:
//     the pilot's portrait in the frame left of the centre, the description (title, then the
//     lines) on the board at the right, the player name at the bottom left between the profile
//     buttons "<<" and ">>", the back and start controls in the bottom corners.
#include "game/e2e/FrontEndRig.h"

#include "game/app/GameScreen.h"
#include "game/app/MissionLoadingScreen.h"
#include "game/app/Settings.h"

#include "engine/base/SpriteRenderer.h"
#include "engine/ui/ButtonItem.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/TextEditItem.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zk {
namespace {

using frontendtest::Height;
using frontendtest::Luma;
using frontendtest::Width;

constexpr const char* MissingDescription = "Fighter description not found in the language file!";

class SinglePlayer : public frontendtest::FrontEndRig {
protected:
    void SetUp() override {
        frontendtest::FrontEndRig::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(OnTheMainMenu());
        ASSERT_NO_FATAL_FAILURE(FromTheMainMenu(0));
    }

    // Return on the main menu's first item, the mission chosen on the selection, Return on it and
    // on its briefing: the single-player screen.
    void FromTheMainMenu(int32_t mission) {
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionSelection)) << "Return on the main menu: no mission selection";
        ASSERT_TRUE(FocusItem(menus_->missionSelection, mission));
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionBriefing)) << "Return on a mission: no briefing";
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(Screen())) << "Return on the briefing: no single-player screen";
    }
    // Escape until the main menu shows (the briefing's way back leaves the selection twice on the
    // stack, so it may take three).
    void BackToTheMainMenu() {
        for (int i = 0; i < 3 && engine_->current != &menus_->mainMenu; ++i) {
            Tap(Key::Escape);
            ASSERT_NE(engine_->current, nullptr);
            ASSERT_TRUE(FadeIn(*engine_->current));
        }
        ASSERT_EQ(engine_->current, &menus_->mainMenu) << "Escape did not lead back to the main menu";
    }

    app::SinglePlayerScreen& Screen() { return menus_->singlePlayer; }

    MenuItem* Labelled(const char* label) {
        for (auto& item : Screen().items)
            if (item->label == SharedString(label)) return item.get();
        return nullptr;
    }
    TextEditItem* NameItem() {
        for (auto& item : Screen().items) {
            auto* text = dynamic_cast<TextEditItem*>(item.get());
            if (text && text->handler == &PlayerNameSetting::Instance()) return text;
        }
        return nullptr;
    }
    // The cursor onto the item's label (which takes the focus), then a left click.
    void ClickOn(MenuItem& item) {
        MoveTo(item.hitRect.left + 2, (item.hitRect.top + item.hitRect.bottom) / 2);
        Click();
    }
    // The same on the text of a text item (its label is empty).
    void ClickOnText(TextEditItem& item) {
        MoveTo(item.widgetRect.left + item.textOffset.x + 8, item.widgetRect.top + item.textOffset.y + 6);
        Click();
    }
};

TEST_F(SinglePlayer, LeftAndRightAndTheButtonsCycleThroughTheThreeProfiles) {
    app::SinglePlayerScreen& screen = Screen();
    ASSERT_EQ(screen.profileIndex, 0);
    MenuItem* previous = Labelled("<<");
    MenuItem* next = Labelled(">>");
    ASSERT_NE(previous, nullptr) << "no \"<<\" button";
    ASSERT_NE(next, nullptr) << "no \">>\" button";
    EXPECT_EQ(previous->widgetRect.left, 235);
    EXPECT_EQ(next->widgetRect.left, 485);

    struct Step {
        const char* what;
        int key;             // tapped, or -1
        MenuItem* button;    // clicked, or null
        int32_t expected;
    };
    const Step steps[] = {
        {"Right", Key::Right, nullptr, 1}, {"Right", Key::Right, nullptr, 2}, {"Right", Key::Right, nullptr, 0},
        {"Left from 0", Key::Left, nullptr, 2}, {"Left", Key::Left, nullptr, 1}, {"Left", Key::Left, nullptr, 0},
        {">>", -1, next, 1},  {">>", -1, next, 2},  {">> from 2", -1, next, 0},
        {"<< from 0", -1, previous, 2}, {"<<", -1, previous, 1},
    };
    for (const Step& step : steps) {
        if (step.button) {
            ClickOn(*step.button);
        } else {
            Tap(step.key);
        }
        EXPECT_EQ(screen.profileIndex, step.expected) << step.what;
        EXPECT_EQ(engine_->current, &screen) << step.what;
    }
    EXPECT_EQ(app_->profile, nullptr) << "nothing started";
}

TEST_F(SinglePlayer, EditingTheNameBlocksEscapeUntilItIsCommitted) {
    app::SinglePlayerScreen& screen = Screen();
    TextEditItem* name = NameItem();
    ASSERT_NE(name, nullptr) << "no player-name item";
    EXPECT_EQ(name->widgetRect.left, app::SinglePlayerScreen::TextItemPosition.x);
    EXPECT_EQ(name->widgetRect.top, app::SinglePlayerScreen::TextItemPosition.y);
    const std::string before(PlayerNameSetting::Instance().Get().View());
    ASSERT_FALSE(before.empty());

    ClickOnText(*name);
    ASSERT_TRUE(name->IsEditing()) << "a click on the name edits it";
    EXPECT_FALSE(screen.cursorSwitch);
    Type("X");
    // Escape ends the edit (and keeps the text) but does not leave the screen; Return, keypad
    // Enter and Backspace do not start or leave either while the text is edited.
    Tap(Key::Escape);
    EXPECT_EQ(engine_->current, &screen) << "Escape left the screen while the name was edited";
    EXPECT_FALSE(name->IsEditing());
    EXPECT_EQ(std::string(PlayerNameSetting::Instance().Get().View()), before + "X");

    ClickOnText(*name);
    ASSERT_TRUE(name->IsEditing());
    Tap(Key::Backspace);
    EXPECT_EQ(engine_->current, &screen) << "Backspace left the screen while the name was edited";
    EXPECT_TRUE(name->IsEditing());
    Tap(Key::Right);
    EXPECT_EQ(screen.profileIndex, 1) << "Left and Right still choose the profile";
    Tap(Key::Return);
    EXPECT_EQ(engine_->current, &screen) << "Return started while the name was edited";
    EXPECT_FALSE(name->IsEditing()) << "Return commits the name";
    EXPECT_EQ(app_->profile, nullptr);

    // Not editing: Escape goes back.
    Tap(Key::Escape);
    EXPECT_EQ(engine_->current, &menus_->missionSelection);
}

// A returning player who has passed the first two missions.
class ReturningSinglePlayer : public SinglePlayer {
protected:
    void SetUp() override {
        ReturningPlayer(2);
        SinglePlayer::SetUp();
    }
};

TEST_F(ReturningSinglePlayer, ReturnStartsTheSelectedMissionWithTheChosenProfileOncePerPress) {
    app::SinglePlayerScreen& screen = Screen();
    // The third mission chosen on the selection instead of the first.
    ASSERT_NO_FATAL_FAILURE(BackToTheMainMenu());
    ASSERT_TRUE(MissionOpen(2));
    ASSERT_NO_FATAL_FAILURE(FromTheMainMenu(2));
    ASSERT_EQ(app_->selectedMission, 2);
    Tap(Key::Right);
    ASSERT_EQ(screen.profileIndex, 1);
    const size_t depth = engine_->stack.size();

    // Held for several frames: one start.
    Key(Key::Return, true);
    Frames(4);
    Key(Key::Return, false);
    Frame();
    EXPECT_EQ(engine_->current, &app_->missionLoadingScreen);
    EXPECT_EQ(engine_->stack.size(), depth + 1) << "one loading screen pushed";
    EXPECT_EQ(app_->runningMission, 2) << "the running mission is the selected one";
    EXPECT_EQ(app_->profile, player::Player::Profile(1));
    ASSERT_NE(player::Player::ProfileType(1), nullptr);
    EXPECT_EQ(player::Player::CurrentFighterType(), player::Player::ProfileType(1)) << "the Tornado is current";
    EXPECT_EQ(player::Player::CurrentFighterTypeName(), player::Player::ProfileTypeNames()[1]);
    EXPECT_EQ(menus_->mainMenu.fade, 1.0f) << "the menus fade in when the player returns";
    EXPECT_TRUE(menus_->resumeItem->IsEnabled());
}

// The Return that starts the mission on the single-player screen, still held (or its release
// missed) through the whole loading, past the bar's end: the prompt waits. Letting it go does not
// start play either; Space pressed afresh does.
TEST_F(SinglePlayer, AKeyHeldFromThePilotScreenDoesNotPassTheLoadingPrompt) {
    app::MissionLoadingScreen& loader = app_->missionLoadingScreen;
    app::GameScreen& game = *menus_->gameScreen;
    Key(Key::Return, true);
    for (int i = 0; i < 10 && engine_->current != &loader; ++i) Frame();
    ASSERT_EQ(engine_->current, &loader) << "Return on the single-player screen: no loading screen";
    for (int i = 0; i < 5000 && (!game.IsInitialised() || loader.shown < 1.0f) && !game.StartFailed(); ++i) Frame();
    ASSERT_TRUE(game.IsInitialised()) << "the mission did not start";
    ASSERT_GE(loader.shown, 1.0f);
    // The prompt shows: four seconds more of slow frames with Return still held.
    Frames(40);
    EXPECT_EQ(engine_->current, &loader) << "a key held since the pilot screen started play";
    Key(Key::Return, false);
    Frames(5);
    EXPECT_EQ(engine_->current, &loader) << "letting the held key go started play";
    Tap(Key::Space);
    EXPECT_EQ(engine_->current, &game) << "Space pressed at the prompt: no play";
}

TEST_F(SinglePlayer, TheBackAndStartZonesInTheBottomCorners) {
    app::SinglePlayerScreen& screen = Screen();
    // The back zone leaves the screen for the one it was reached from.
    MoveTo(32 + 10, Height - 32 + 10);
    Click();
    EXPECT_EQ(engine_->current, &menus_->missionSelection) << "the back zone";
    ASSERT_NO_FATAL_FAILURE(BackToTheMainMenu());
    ASSERT_NO_FATAL_FAILURE(FromTheMainMenu(0));

    // Just outside the start zone (32 pixels from its centre): nothing.
    MoveTo(Width - 32 - 32, Height - 32);
    Click();
    EXPECT_EQ(engine_->current, &screen);
    // Inside it: the game starts.
    MoveTo(Width - 32 - 20, Height - 20);
    Click();
    EXPECT_EQ(engine_->current, &app_->missionLoadingScreen);
    EXPECT_EQ(app_->profile, player::Player::Profile(0));
}

TEST_F(SinglePlayer, PicturesOfTheThreePilots) {
    app::SinglePlayerScreen& screen = Screen();
    std::vector<std::string> printed;
    Debugger::SetRecorder([&printed](int level, std::string_view line) {
        if (level == 0) printed.emplace_back(line);
    });
    // The cursor out of the way.
    MoveTo(Width - 5, 5);
    std::vector<RenderFacility::PixelArray> shots;
    for (int profile = 0; profile < 3; ++profile) {
        if (profile > 0) Tap(Key::Right);
        ASSERT_EQ(screen.profileIndex, profile);
        Frames(2);
        shots.push_back(Capture());
        ASSERT_EQ(shots.back().size(), size_t(Width) * Height);
        testing::SavePpm("pictures", profile == 0 ? "single_player" : "single_player_" + std::to_string(profile + 1),
                         shots.back(), Width, Height);
    }
    Debugger::SetRecorder(nullptr);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), MissingDescription), 0);

    auto at = [](const RenderFacility::PixelArray& p, int x, int y) { return p[size_t(y) * Width + size_t(x)]; };
    auto bright = [&](const RenderFacility::PixelArray& p, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Luma(at(p, x, y)) > 170 ? 1 : 0;
        return n;
    };
    // The portrait fills the frame centred on (338, 292); the three differ there.
    const int cx = Width / 2 - 62, cy = Height / 2 - 8;
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            int differ = 0;
            for (int y = cy - 100; y < cy + 100; y += 2)
                for (int x = cx - 100; x < cx + 100; x += 2)
                    differ += std::abs(Luma(at(shots[a], x, y)) - Luma(at(shots[b], x, y))) > 24 ? 1 : 0;
            EXPECT_GT(differ, 2000) << "pilots " << a << " and " << b << " look alike";
        }
    }
    for (int profile = 0; profile < 3; ++profile) {
        const auto& p = shots[size_t(profile)];
        // The title line at y 201 and the description below it, from x 530.
        EXPECT_GT(bright(p, 530, 201, 780, 214), 60) << "no title, profile " << profile;
        EXPECT_GT(bright(p, 530, 214, 780, 300), 200) << "no description, profile " << profile;
        // The description's lines step by their glyphs' height: the longest ends above y 380.
        EXPECT_EQ(bright(p, 530, 385, 780, 420), 0) << "lines past the description, profile " << profile;
    }
}

// The program's roster, but every profile's description is a title without text.
class TitleOnlyPilots final : public app::PilotRoster {
public:
    explicit TitleOnlyPilots(app::PilotRoster& program) : program_(program) {}
    PlayerDriver* Profile(int index) override { return program_.Profile(index); }
    Sprite* Picture(int index) override { return program_.Picture(index); }
    std::vector<SharedString> Description(int) override { return {SharedString("Title only")}; }
    void MakeCurrent(int index) override { program_.MakeCurrent(index); }
    SharedString FighterTypeName(int index) override { return program_.FighterTypeName(index); }

private:
    app::PilotRoster& program_;
};

TEST_F(SinglePlayer, AProfileWithoutDescriptionSaysSoEachFrame) {
    // Data whose profile has a title but no text.
    app::PilotRoster& program = app::Pilots();
    TitleOnlyPilots roster(program);
    app::InstallPilotRoster(&roster);
    std::vector<std::string> printed;
    Debugger::SetRecorder([&printed](int level, std::string_view line) {
        if (level == 0) printed.emplace_back(line);
    });
    Frames(3);
    Debugger::SetRecorder(nullptr);
    app::InstallPilotRoster(&program);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), MissingDescription), 3);
}

}  // namespace
}  // namespace zk
