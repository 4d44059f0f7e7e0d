// The menu tree the menu system builds: where the items sit and what they open, the keys that
// go back, the resume item's life, the mission items and the unlock command.
#include "game/app/tests/PlayTestSupport.h"

#include "game/app/ChatBox.h"
#include "game/app/MultiplayerScreens.h"

#include "engine/platform/EngineKeys.h"
#include "engine/ui/BackItem.h"
#include "engine/ui/ButtonItem.h"
#include "engine/ui/ExitItem.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/ListItem.h"
#include "engine/ui/SliderItem.h"
#include "engine/ui/TextEditItem.h"
#include "tools/writers/MissionWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zk {
namespace {

using apptest::AppRig;
using apptest::RigOptions;
using playtest::PlayRig;

SharedString Text(Engine& engine, int key) { return engine.language.GetText(key); }

// Where the item's label is drawn.
using XY = std::pair<int32_t, int32_t>;
XY At(const MenuItem* item) { return XY{item->widgetRect.left, item->widgetRect.top}; }

// Mission files under Misc whose settings name the label keys 31000, 32000, ...
void WriteMissions(int count) {
    for (int i = 0; i < count; ++i) {
        MissionWriter writer;
        MissionSettingsFields fields;
        fields.briefingKey = MenuSystem::KeyFirstMission + 1000 * i;
        fields.mapKind = i % 3;
        fields.skyName = SharedString("Clear");
        MissionRecord* settings = writer.Settings(fields);
        MissionRecord* root = writer.Root(settings, {});
        const std::string path = "Misc/Mission0" + std::to_string(i + 1) + ".YPM";
        ASSERT_TRUE(writer.Write(SharedString(path.c_str()), {settings, root}));
    }
}

// One frame of a menu's input with the key pressed, its fade run out.
void Press(PlayRig& play, MenuScreen& menu, int key) {
    menu.fade = 0.0f;
    play.keys.pressed = {key};
    menu.HandleInput();
    play.keys.pressed.clear();
}

// Escape on the main menu resumes the game left with Escape while there is one to resume; before
// any game, and once the multiplayer menu was opened (a network game replaces it), it asks
// whether to quit.
TEST(MenuTree, EscapeOnTheMainMenuResumesOnlyAGameThatCanBeResumed) {
    struct Case {
        const char* what;
        bool playFirst;
        bool openMultiplayer;
        bool resumes;
    };
    const Case cases[] = {
        {"before any game", false, false, false},
        {"after a game left with Escape", true, false, true},
        {"after the multiplayer menu was opened", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayRig play;
        play.QuickTasks();
        Engine& engine = *play.rig.engine;
        MenuSystem& menus = play.Menus();
        app::GameScreen& screen = play.Screen();
        engine.Switch(&menus.mainMenu);
        EXPECT_FALSE(menus.resumeItem->IsEnabled());
        if (c.playFirst) {
            play.App().StartSinglePlayerGame(&play.player, 0);
            while (!screen.IsInitialised()) play.Loader().Update();
            play.Loader().shown = 1.0f;
            play.keys.down = {app::MissionLoadingScreen::KeySpace};
            play.keys.pressed = {app::MissionLoadingScreen::KeySpace};
            play.Loader().HandleInput();
            play.keys.down.clear();
            ASSERT_EQ(engine.current, &screen);
            play.keys.pressed = {Key::Escape};
            screen.HandleInput();
            ASSERT_EQ(engine.current, &menus.mainMenu);
            EXPECT_TRUE(menus.resumeItem->IsEnabled());
        }
        if (c.openMultiplayer) {
            menus.mainMenu.Item(1)->Activate(ActivateKeyboard);
            ASSERT_EQ(engine.current, &menus.mpSelect);
            EXPECT_FALSE(menus.resumeItem->IsEnabled());
            // Escape on the select screen goes back to the main menu.
            Press(play, menus.mpSelect, Key::Escape);
            ASSERT_EQ(engine.current, &menus.mainMenu);
        }

        Press(play, menus.mainMenu, Key::Escape);
        if (c.resumes) {
            EXPECT_EQ(engine.current, &screen);
            EXPECT_FALSE(menus.exitItem->IsOpen());
        } else {
            EXPECT_EQ(engine.current, &menus.mainMenu);
            EXPECT_EQ(menus.mainMenu.focus, 5);
            EXPECT_TRUE(menus.exitItem->IsOpen()) << "the quit question";
        }
    }
}

// The main and options menus: each item's label, fixed point and target screen.
TEST(MenuTree, MainAndOptionsItemsSitOnTheirCurveAndOpenTheirScreens) {
    PlayRig play;
    Engine& engine = *play.rig.engine;
    MenuSystem& menus = play.Menus();
    struct Case {
        MenuScreen* menu;
        int32_t index;
        int key;
        XY at;
        MLP* opens;  // null: a back or exit item
    };
    const Case cases[] = {
        {&menus.mainMenu, 0, 0, {460, 215}, &menus.missionSelection},
        {&menus.mainMenu, 1, 6, {510, 265}, &menus.mpSelect},
        {&menus.mainMenu, 2, 1, {535, 315}, menus.gameScreen.get()},
        {&menus.mainMenu, 3, 2, {550, 365}, &menus.optionsMenu},
        {&menus.mainMenu, 4, 3, {545, 415}, &menus.highscores},
        {&menus.mainMenu, 5, 5, {520, 465}, nullptr},
        {&menus.optionsMenu, 0, 40, {460, 215}, &menus.videoMenu},
        {&menus.optionsMenu, 1, 41, {510, 265}, &menus.audioMenu},
        {&menus.optionsMenu, 2, 43, {535, 315}, &menus.controls},
        {&menus.optionsMenu, 3, 44, {550, 365}, nullptr},
    };
    EXPECT_EQ(menus.mainMenu.ItemCount(), 6);
    EXPECT_EQ(menus.optionsMenu.ItemCount(), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        MenuItem* item = c.menu->Item(c.index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->label, Text(engine, c.key));
        EXPECT_EQ(At(item), c.at);
        auto* link = dynamic_cast<LinkItem*>(item);
        EXPECT_EQ(link ? link->target : nullptr, c.opens);
    }
    EXPECT_EQ(menus.exitItem, menus.mainMenu.Item(5));
    EXPECT_NE(dynamic_cast<BackItem*>(menus.optionsMenu.Item(3)), nullptr);
    // Main menu shortcuts: Escape and Backspace to the resume item, then to the exit item.
    ASSERT_EQ(menus.mainMenu.shortcuts.size(), 4u);
    const int keys[] = {Key::Escape, Key::Backspace, Key::Escape, Key::Backspace};
    const MenuItem* targets[] = {menus.resumeItem, menus.resumeItem, menus.exitItem, menus.exitItem};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(menus.mainMenu.shortcuts[i].key, keys[i]);
        EXPECT_EQ(menus.mainMenu.shortcuts[i].item, targets[i]);
    }
}

// The video and audio menus are laid out in a column from (135, 162), 27 pixels a row; Escape
// and Backspace activate their back item, which returns to the options menu. The resolution
// list holds a mode once however many refresh rates it has.
TEST(MenuTree, ColumnMenusLineUpAndGoBackToTheOptions) {
    RigOptions options;
    options.modes = {{800, 600, 16, 60}, {800, 600, 16, 75}, {1024, 768, 32, 60}};
    PlayRig play(4, options);
    Engine& engine = *play.rig.engine;
    MenuSystem& menus = play.Menus();
    struct Case {
        MenuScreen* menu;
        std::vector<int> keys;
        int backKey;
    };
    const Case cases[] = {
        {&menus.videoMenu, {80, 81, 82, 84, 88, 90, 91, 92}, Key::Escape},
        {&menus.audioMenu, {100, 101, 102, 103, 104, 105}, Key::Backspace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.front());
        ASSERT_EQ(c.menu->ItemCount(), static_cast<int32_t>(c.keys.size()));
        for (int32_t i = 0; i < c.menu->ItemCount(); ++i) {
            EXPECT_EQ(c.menu->Item(i)->label, Text(engine, c.keys[static_cast<size_t>(i)]));
            EXPECT_EQ(At(c.menu->Item(i)), (XY{135, 162 + 27 * i}));
        }
        MenuItem* back = c.menu->Item(c.menu->ItemCount() - 1);
        EXPECT_NE(dynamic_cast<BackItem*>(back), nullptr);
        ASSERT_EQ(c.menu->shortcuts.size(), 2u);
        engine.Switch(&menus.mainMenu);
        engine.Push(&menus.optionsMenu);
        engine.Push(c.menu);
        Press(play, *c.menu, c.backKey);
        EXPECT_EQ(engine.current, &menus.optionsMenu);
    }
    EXPECT_EQ(At(menus.videoMenu.Item(7)).second, 351);

    // Entries of the video lists; the adapter list is shown, never changed.
    EXPECT_FALSE(menus.adapterList->IsEnabled());
    EXPECT_EQ(menus.resolutionList->values, (std::vector<SharedString>{"800*600@16", "1024*768@32"}));
    EXPECT_EQ(menus.resolutionList->Selected(), 0) << "800*600@16 by default";
    const auto* detail = dynamic_cast<ListItem*>(menus.videoMenu.Item(2));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->values, (std::vector<SharedString>{Text(engine, 500), Text(engine, 501), Text(engine, 502)}));
    const std::vector<SharedString> offOn = {Text(engine, 520), Text(engine, 521)};
    for (int32_t i : {5, 6}) {
        const auto* list = dynamic_cast<ListItem*>(menus.videoMenu.Item(i));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->values, offOn);
    }
    EXPECT_NE(dynamic_cast<SliderItem*>(menus.videoMenu.Item(3)), nullptr);
}

// The controls items in the 10-point font, one column per page from (135, 145), 20 pixels a
// row; the single-player screen's buttons and name item.
TEST(MenuTree, ControlsPagesAndTheSinglePlayerItems) {
    PlayRig play;
    MenuSystem& menus = play.Menus();
    Font* small = play.App().fonts[1];
    EXPECT_EQ(play.App().listFont, small);
    ASSERT_EQ(menus.controls.Page(0).size(), 3u);
    EXPECT_TRUE(menus.controls.Page(1).empty());
    ASSERT_EQ(menus.controls.Page(2).size(), 1u);
    for (int32_t page : {0, 2}) {
        const auto& items = menus.controls.Page(page);
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(At(items[i].get()), (XY{135, 145 + 20 * static_cast<int32_t>(i)})) << page << " " << i;
            EXPECT_EQ(items[i]->font, small);
        }
    }
    EXPECT_EQ(dynamic_cast<ListItem*>(menus.controls.Page(0)[0].get())->handler, &InvertPitchSetting::Instance());
    EXPECT_EQ(dynamic_cast<ListItem*>(menus.controls.Page(2)[0].get())->handler, &PlayerOptionSetting::Instance());

    // The screen's own text item comes first; the menu system adds "<<", ">>" and the name.
    const int32_t n = menus.singlePlayer.ItemCount();
    ASSERT_GE(n, 3);
    auto* previous = dynamic_cast<ButtonItem*>(menus.singlePlayer.Item(n - 3));
    auto* next = dynamic_cast<ButtonItem*>(menus.singlePlayer.Item(n - 2));
    auto* name = dynamic_cast<TextEditItem*>(menus.singlePlayer.Item(n - 1));
    ASSERT_TRUE(previous && next && name);
    EXPECT_EQ(previous->label, "<<");
    EXPECT_EQ(At(previous), (XY{235, 440}));
    EXPECT_EQ(previous->action, &app::PreviousProfileButton::Instance());
    EXPECT_EQ(next->label, ">>");
    EXPECT_EQ(At(next), (XY{485, 440}));
    EXPECT_EQ(next->action, &app::NextProfileButton::Instance());
    EXPECT_EQ(At(name), (XY{38, 430}));
    EXPECT_EQ(name->handler, &PlayerNameSetting::Instance());
    EXPECT_EQ(name->textWidthLimit, 115);
}

// The multiplayer select screen and the lobby as laid out; the host button leaves nothing to resume.
TEST(MenuTree, MultiplayerScreensAreLaidOut) {
    PlayRig play;
    Engine& engine = *play.rig.engine;
    MenuSystem& menus = play.Menus();
    Font* small = play.App().fonts[1];

    app::MPSelectScreen& select = menus.mpSelect;
    ASSERT_EQ(select.ItemCount(), 20);
    for (int32_t i = 0; i < 16; ++i) {
        MenuItem* row = select.Item(i);
        EXPECT_EQ(At(row), (XY{190, 180 + 16 * i}));
        EXPECT_FALSE(row->IsEnabled());
        EXPECT_EQ(row->font, small);
        ASSERT_EQ(row->textLines.size(), 4u);
        EXPECT_EQ(row->textLines[3].x, 395);
    }
    MenuItem* header = select.Item(16);
    EXPECT_EQ(At(header), (XY{190, 155}));
    ASSERT_EQ(header->textLines.size(), 4u);
    const int32_t columns[] = {145, 225, 345, 395};
    for (size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(header->textLines[c].text, Text(engine, 201 + static_cast<int>(c)));
        EXPECT_EQ(header->textLines[c].x, columns[c]);
    }
    EXPECT_EQ(At(select.Item(17)), (XY{190, 540}));
    EXPECT_EQ(At(select.Item(18)), (XY{400, 540}));
    EXPECT_EQ(dynamic_cast<TextEditItem*>(select.Item(18))->textWidthLimit, 130);
    EXPECT_EQ(At(select.Item(19)), (XY{585, 540}));
    EXPECT_NE(dynamic_cast<BackItem*>(select.Item(19)), nullptr);

    app::MPStartScreen& lobby = menus.mpStart;
    ASSERT_EQ(lobby.ItemCount(), 16);
    for (int32_t i = 0; i < 8; ++i) {
        auto* row = dynamic_cast<TextEditItem*>(lobby.Item(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(At(row), (XY{215, 180 + 16 * i}));
        EXPECT_EQ(row->handler, &play.App().lobbyNameHandlers[static_cast<size_t>(i)]);
        EXPECT_FALSE(row->IsEnabled());
        EXPECT_TRUE(row->IsBright());
    }
    auto* chat = dynamic_cast<app::ChatBox*>(lobby.Item(8));
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(At(chat), (XY{130, 365}));
    EXPECT_TRUE(chat->label.IsEmpty());
    EXPECT_EQ(chat->chatFont, small);
    EXPECT_EQ(At(lobby.Item(9)), (XY{458, 170}));
    struct ListCase {
        int32_t index;
        int32_t y;
        size_t entries;
        int32_t entry;
        std::string text;
    };
    const std::string kills(Text(engine, 605).View());
    const std::string minutes(Text(engine, 608).View());
    const ListCase lists[] = {
        {10, 200, 1, 0, std::string(Text(engine, 3000).View())},
        {11, 230, 3, 2, std::string(Text(engine, 602).View())},
        {12, 260, 51, 2, "2 " + kills},
        {13, 290, 31, 30, "30 " + minutes},
    };
    for (const ListCase& c : lists) {
        auto* list = dynamic_cast<ListItem*>(lobby.Item(c.index));
        ASSERT_NE(list, nullptr) << c.index;
        EXPECT_EQ(At(list), (XY{458, c.y}));
        EXPECT_EQ((XY{list->valueOffset.x, list->valueOffset.y}), (XY{0, 0}));
        EXPECT_EQ(list->font, small);
        ASSERT_EQ(list->values.size(), c.entries);
        EXPECT_EQ(std::string(list->values[static_cast<size_t>(c.entry)].View()), c.text);
    }
    EXPECT_EQ(At(lobby.Item(14)), (XY{665, 485}));
    EXPECT_EQ(At(lobby.Item(15)), (XY{525, 485}));
    EXPECT_EQ(lobby.shortcuts.back().item, lobby.Item(15));

    menus.resumeItem->SetEnabled(true);
    dynamic_cast<ButtonItem*>(select.Item(17))->Activate(ActivateKeyboard);
    EXPECT_FALSE(menus.resumeItem->IsEnabled());
}

// One link per listed mission in the 10-point font, 16 pixels a row from (200, 164), labelled
// with the mission's first key and leading to the briefing.
TEST(MenuTree, MissionItemsFollowTheListedMissions) {
    AppRig rig;
    WriteMissions(3);
    rig.MakeApp();
    MenuSystem& menus = rig.MakeMenus();
    ASSERT_EQ(menus.missionSelection.MissionCount(), 3);
    ASSERT_EQ(menus.missionSelection.ItemCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        auto* item = dynamic_cast<LinkItem*>(menus.missionSelection.Item(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(At(item), (XY{200, 164 + 16 * i}));
        EXPECT_EQ(item->label, Text(*rig.engine, 31000 + 1000 * i));
        EXPECT_EQ(item->font, rig.app->fonts[1]);
        EXPECT_EQ(item->target, &menus.missionBriefing);
        EXPECT_EQ(item->handler, &app::MissionItemHandler::Instance());
    }
}

// The unlock command, named by key 1014, is found on the mission selection screen only. It opens
// every mission with one line and a save; with every mission open, or none listed, it does
// nothing at all.
TEST(MenuTree, UnlockCommandOnlyOnTheSelectionScreen) {
    struct Case {
        int missions;
        int32_t highestBefore;
        int32_t highestAfter;
        bool announcedAndSaved;
    };
    const Case cases[] = {
        {3, 0, 2, true},
        {3, 2, 2, false},
        {0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.missions) + " missions, " + std::to_string(c.highestBefore));
        AppRig rig;
        WriteMissions(c.missions);
        GameApp& app = rig.MakeApp();
        MenuSystem& menus = rig.MakeMenus();
        const SharedString name = Text(*rig.engine, MenuSystem::KeyUnlockCommand);
        EXPECT_EQ(menus.unlockCommand->name, name);
        EXPECT_FALSE(menus.mainMenu.ExecuteCommand(name, SharedString()));
        EXPECT_FALSE(menus.gameScreen->ExecuteCommand(name, SharedString()));

        app.highestUnlockedMission = c.highestBefore;
        for (int32_t i = 0; i < menus.missionSelection.ItemCount(); ++i) menus.missionSelection.Item(i)->SetEnabled(i == 0);
        std::filesystem::remove(rig.tree.SettingsFile());
        // The rig's language has no line 1001: its placeholder is made (and the miss logged) here.
        const std::string announcement(Text(*rig.engine, 1001).View());
        rig.view.Clear();
        EXPECT_TRUE(menus.missionSelection.ExecuteCommand(name, SharedString()));

        EXPECT_EQ(app.highestUnlockedMission, c.highestAfter);
        EXPECT_EQ(std::filesystem::exists(rig.tree.SettingsFile()), c.announcedAndSaved);
        const std::vector<std::string> lines = rig.view.Texts();
        if (c.announcedAndSaved) {
            EXPECT_EQ(lines, std::vector<std::string>{announcement});
            for (int32_t i = 0; i < menus.missionSelection.ItemCount(); ++i)
                EXPECT_TRUE(menus.missionSelection.Item(i)->IsEnabled()) << i;
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// The test builds several menu systems: each one's handlers point at its own items while it
// lives and at nothing after.
TEST(MenuTree, AMenuSystemUnbindsItsHandlersWhenItGoes) {
    PlayRig play;
    MenuSystem& menus = play.Menus();
    EXPECT_EQ(MenuSystem::Existing(), &menus);
    EXPECT_EQ(&MenuSystem::Instance(), &menus);
    EXPECT_EQ(ResumeGameHandler::Instance().item, menus.resumeItem);
    EXPECT_EQ(app::HostButton::Instance().item, menus.mpSelect.Item(17));
    play.rig.menus.reset();
    EXPECT_EQ(MenuSystem::Existing(), nullptr);
    EXPECT_EQ(ResumeGameHandler::Instance().item, nullptr);
    EXPECT_EQ(app::HostButton::Instance().item, nullptr);
    EXPECT_EQ(MultiplayerItemHandler::Instance().item, nullptr);
    EXPECT_EQ(ResolutionSetting::Instance().list, nullptr);
    EXPECT_EQ(play.App().lobbyNameHandlers[0].item, nullptr);
    EXPECT_EQ(play.App().gameScreen, nullptr);
    // Nothing to resume: the host button finds no item.
    app::HostButton::Instance().Execute();
}

}  // namespace
}  // namespace zk
