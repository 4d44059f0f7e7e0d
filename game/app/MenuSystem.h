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

#include <functional>
#include <memory>
#include <vector>

namespace zk {

class ButtonItem;
class ExitItem;
class LinkItem;
class ListItem;
class PlayerDriver;
struct DisplayMode;

namespace app {
class GameScreen;
}

// The handler of an item without an action of its own.
class MenuItemHook : public ItemHandler {};
class MainExitHook final : public MenuItemHook, public HandlerInstance<MainExitHook> {};

// The main menu's resume item: back to play, on every call (a link calls it before and after).
class ResumeGameHandler final : public ItemHandler, public HandlerInstance<ResumeGameHandler> {
public:
    void OnChange(const ItemValue* newValue) override;
};

// The main menu's single-player item, until the mission selection exists: the first mission with
// the program's pilot.
class StartFirstMissionAction final : public ButtonAction, public HandlerInstance<StartFirstMissionAction> {
public:
    void Execute() override;
};

// The front end's owner: it builds the menus, binds the settings to their items, switches
// saving on and loads the settings file. One is built at start-up and kept until process exit;
// the program makes its main menu current. So far it holds the main menu with its single-player,
// resume and exit items, the end-of-level screen, the in-game screen (with the World) and the
// video menu's adapter and resolution lists, which the settings file reads and writes; the other
// screens join it with the front end.
class MenuSystem {
public:
    static constexpr int KeySinglePlayer = 0;
    static constexpr int KeyResume = 1;
    static constexpr int KeyExit = 5;
    static constexpr int KeyAdapter = 80;
    static constexpr int KeyResolution = 81;

    // The singleton, made on first use.
    static MenuSystem& Instance();
    static MenuSystem* Existing() { return instance_; }

    MenuSystem();
    // Tests only: the game's menu system is never destroyed. Unbinds the handlers it bound.
    ~MenuSystem();
    MenuSystem(const MenuSystem&) = delete;
    MenuSystem& operator=(const MenuSystem&) = delete;

    // The resolution list's entries: "%d*%d@%d" of each mode of at least 640x480, in the
    // facility's order, each text once (modes that differ only in refresh are one entry).
    static std::vector<SharedString> ResolutionEntries(const std::vector<DisplayMode>& modes);

    MenuScreen mainMenu;  // first: the program makes it current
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
    // The pilot the single-player item flies with: the provider's (the program's pilot profile)
    // when one is installed, else a stand-in with a fixed view.
    std::unique_ptr<PlayerDriver> pilot;
    inline static std::function<PlayerDriver*()> pilotProvider;
    ButtonItem* singlePlayerItem = nullptr;
    LinkItem* resumeItem = nullptr;
    ExitItem* exitItem = nullptr;
    ListItem* adapterList = nullptr;
    ListItem* resolutionList = nullptr;

private:
    inline static MenuSystem* instance_ = nullptr;
};

}  // namespace zk
