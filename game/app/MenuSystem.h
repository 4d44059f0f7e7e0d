#pragma once

#include "game/app/Settings.h"

#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuScreen.h"

#include <vector>

namespace zk {

class ExitItem;
class ListItem;
struct DisplayMode;

// The handler of an item without an action of its own.
class MenuItemHook : public ItemHandler {};
class MainExitHook final : public MenuItemHook, public HandlerInstance<MainExitHook> {};

// The front end's owner: it builds the menus, binds the settings to their items, switches
// saving on and loads the settings file. One is built at start-up and kept until process exit;
// the program makes its main menu current. So far it holds the main menu with its exit item and
// the video menu's adapter and resolution lists, which the settings file reads and writes; the
// other screens join it with the front end.
class MenuSystem {
public:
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
    MenuScreen videoMenu;
    ExitItem* exitItem = nullptr;
    ListItem* adapterList = nullptr;
    ListItem* resolutionList = nullptr;

private:
    inline static MenuSystem* instance_ = nullptr;
};

}  // namespace zk
