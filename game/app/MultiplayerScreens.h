#pragma once

#include "game/app/Settings.h"

#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuScreen.h"

namespace zk::app {

// The network game's session list, "MPSelect": its rows, host button and address are laid out by
// the menu system; finding, hosting and joining come with network play.
class MPSelectScreen final : public MenuScreen {
public:
    MPSelectScreen();
};

// The lobby, "MPStart": player rows, session name, mode, map and limits, start and leave.
class MPStartScreen final : public MenuScreen {
public:
    MPStartScreen();
};

// The actions of the two screens' items. Those that need the network (joining, hosting,
// searching, publishing the lobby's record, starting and leaving a match) do nothing until
// network play exists; the lists keep the chosen value.

// Every session row of the select screen: joins the row's session.
class SessionRowButton final : public ButtonAction, public HandlerInstance<SessionRowButton> {
public:
    void Execute() override {}
};

// The select screen's host button: a hosted match replaces the single-player game, so nothing
// is left to resume.
class HostButton final : public ButtonAction, public HandlerInstance<HostButton> {
public:
    void Execute() override;
};

// The select screen's back item: nothing either way.
class MPSelectBackHandler final : public ItemHandler, public HandlerInstance<MPSelectBackHandler> {};

// The lobby's lists: the record's game mode, map kind, kill limit and time limit.
class GameModeSetting final : public ItemHandler, public HandlerInstance<GameModeSetting> {};
class LobbyMapSetting final : public ItemHandler, public HandlerInstance<LobbyMapSetting> {};
class KillLimitSetting final : public ItemHandler, public HandlerInstance<KillLimitSetting> {};
class TimeLimitSetting final : public ItemHandler, public HandlerInstance<TimeLimitSetting> {};

// The lobby's ">" button: starts the match.
class StartGameAction final : public ButtonAction, public HandlerInstance<StartGameAction> {
public:
    void Execute() override {}
};

// The lobby's back item: leaves the session before the pop.
class LeaveLobbyHandler final : public ItemHandler, public HandlerInstance<LeaveLobbyHandler> {};

}  // namespace zk::app
