#pragma once

#include "game/app/ControlsScreen.h"
#include "game/app/EndOfLevelScreen.h"
#include "game/app/HighscoresScreen.h"
#include "game/app/MissionSelectionScreen.h"
#include "game/app/MultiplayerScreens.h"
#include "game/app/Settings.h"
#include "game/app/SinglePlayerScreen.h"

#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuScreen.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class ExitItem;
class LinkItem;
class ListItem;
struct DisplayMode;

namespace app {
class GameScreen;
}

// The handler of an item without an action of its own; each such item has its own class.
class MenuItemHook : public ItemHandler {};
// The main menu's single-player item: a network match running beneath the menus is left at
// once (its host's guests are told; a guest leaves the host's session), so nothing of it is left
// to resume. A single-player mission stays to be resumed.
class MissionsItemHook final : public MenuItemHook, public HandlerInstance<MissionsItemHook> {
public:
    void OnChange(const ItemValue* newValue) override;
};
class OptionsItemHook final : public MenuItemHook, public HandlerInstance<OptionsItemHook> {};
class HighscoresItemHook final : public MenuItemHook, public HandlerInstance<HighscoresItemHook> {};
class MainExitHook final : public MenuItemHook, public HandlerInstance<MainExitHook> {};
class VideoItemHook final : public MenuItemHook, public HandlerInstance<VideoItemHook> {};
class AudioItemHook final : public MenuItemHook, public HandlerInstance<AudioItemHook> {};
class ControlsItemHook final : public MenuItemHook, public HandlerInstance<ControlsItemHook> {};
class OptionsBackHook final : public MenuItemHook, public HandlerInstance<OptionsBackHook> {};
class VideoBackHook final : public MenuItemHook, public HandlerInstance<VideoBackHook> {};
class AudioBackHook final : public MenuItemHook, public HandlerInstance<AudioBackHook> {};

// The main menu's resume item: back to play, on every call (a link calls it before and after).
class ResumeGameHandler final : public ItemHandler, public HandlerInstance<ResumeGameHandler> {
public:
    void OnChange(const ItemValue* newValue) override;
};

// The main menu's multiplayer item: a network game replaces the single-player one, so nothing
// is left to resume, and the in-game screen's network of an earlier match is closed.
class MultiplayerItemHandler final : public ItemHandler, public HandlerInstance<MultiplayerItemHandler> {
public:
    void OnChange(const ItemValue* newValue) override;
};

// The front end's owner: it builds every menu and front-end screen, fills them with their items,
// binds the settings and menu actions, creates the in-game screen, switches saving on and loads
// the settings file. One is built at start-up and kept until process exit; the program makes its
// main menu current.
class MenuSystem {
public:
    // Language keys of the labels.
    static constexpr int KeyMissions = 0;
    static constexpr int KeyResume = 1;
    static constexpr int KeyOptions = 2;
    static constexpr int KeyHighscores = 3;
    static constexpr int KeyExit = 5;
    static constexpr int KeyMultiplayer = 6;
    static constexpr int KeyVideo = 40;
    static constexpr int KeyAudio = 41;
    static constexpr int KeyControls = 43;
    static constexpr int KeyOptionsBack = 44;
    static constexpr int KeyAdapter = 80;
    static constexpr int KeyResolution = 81;
    static constexpr int KeyTextureDetail = 82;
    static constexpr int KeyViewDistance = 84;
    static constexpr int KeyVideoOption = 88;
    static constexpr int KeyTextureCompression = 90;
    static constexpr int KeyMipmap = 91;
    static constexpr int KeyVideoBack = 92;
    static constexpr int KeyEffectsVolume = 100;
    static constexpr int KeyAudioBack = 105;
    static constexpr int KeyDetailLow = 500;
    static constexpr int KeyOff = 520;
    static constexpr int KeyOn = 521;
    static constexpr int KeyVideoOptionFirst = 530;
    static constexpr int KeyUnlockCommand = 1014;
    // Notices at the foot of a screen: no mission started (the world map, or the mission file,
    // did not load), and a click on a mission not yet unlocked.
    static constexpr int KeyMapFailed = 1030;
    static constexpr int KeyMissionFailed = 1031;
    static constexpr int KeyMissionLocked = 1032;
    static constexpr float NoticeSeconds = 8.0f;
    static constexpr float LockedNoticeSeconds = 3.0f;
    static constexpr int KeyFirstMission = 31000;

    // Item layout of the video and audio menus, and of each controls page.
    static constexpr int MenuColumnX = 135;
    static constexpr int MenuColumnY = 162;
    static constexpr int MenuRow = 27;
    static constexpr int ControlsColumnX = 135;
    static constexpr int ControlsColumnY = 145;
    static constexpr int ControlsRow = 20;

    // The singleton, made on first use.
    static MenuSystem& Instance();
    // The singleton while one exists (also while it is being built), else null.
    static MenuSystem* Existing() { return instance_; }

    MenuSystem();
    // Tests only: the game's menu system is never destroyed. Unbinds the handlers it bound.
    ~MenuSystem();
    MenuSystem(const MenuSystem&) = delete;
    MenuSystem& operator=(const MenuSystem&) = delete;

    // The resolution list's entries: "%d*%d@%d" of each mode of at least 640x480, in the
    // facility's order, each text once (modes that differ only in refresh are one entry).
    static std::vector<SharedString> ResolutionEntries(const std::vector<DisplayMode>& modes);
    // Item i at (135, 162 + 27 i); Escape and Backspace go to the last item.
    static void LayoutMenu(MenuScreen& menu);
    // Item i of the page at (135, 145 + 20 i).
    static void LayoutControlsColumn(int32_t page, app::ControlsScreen& screen);
    // A game that cannot start: the main menu faded in over the popped stack, nothing to resume,
    // the menus' sound and display.
    static void AbandonToMainMenu();
    // Leaves whatever network session this program is in (a match beneath the menus, or the
    // lobby) at once, as the program ends: the others are told now, not after the network's
    // time-out.
    static void LeaveNetwork();

    // First: the program makes it current, and building it publishes the singleton before any
    // screen below is made (a screen's constructor may ask for the menu system).
    MenuScreen mainMenu;
    app::SinglePlayerScreen singlePlayer;
    app::MissionSelectionScreen missionSelection;
    app::MissionBriefingScreen missionBriefing;
    app::EndOfLevelScreen endOfLevel;
    std::unique_ptr<app::GameScreen> gameScreen;
    app::MPSelectScreen mpSelect;
    app::MPStartScreen mpStart;
    app::MPHighscoresScreen mpHighscores;
    MenuScreen optionsMenu;
    MenuScreen videoMenu;
    MenuScreen audioMenu;
    app::ControlsScreen controls;
    app::HighscoresScreen highscores;
    LinkItem* resumeItem = nullptr;
    ExitItem* exitItem = nullptr;
    ListItem* adapterList = nullptr;
    ListItem* resolutionList = nullptr;
    // Registered on the mission selection screen only.
    std::unique_ptr<app::UnlockAllMissionsCommand> unlockCommand;

private:
    // Publishes the menu system and answers the main menu's title.
    static SharedString Publish(MenuSystem* menus);
    void BuildMainMenu();
    void BuildOptionsMenu();
    void BuildVideoMenu();
    void BuildAudioMenu();
    void BuildControls();
    void BuildSinglePlayer();
    void BuildMissionItems();
    void BuildMultiplayerSelect();
    void BuildLobby();

    inline static MenuSystem* instance_ = nullptr;
};

}  // namespace zk
