#pragma once

#include "game/app/Settings.h"

#include "engine/core/SharedString.h"
#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuScreen.h"

#include <cstdint>
#include <memory>

namespace zk {
class NetClient;
}

namespace zk::app {

// The network game's session list, "MPSelect": it keeps a client searching for sessions of this
// game, shows up to sixteen with their state, players and latency, and joins one or hosts one,
// handing the client (and the hosted server) over to the lobby.
class MPSelectScreen final : public MenuScreen {
public:
    static constexpr int32_t Rows = 16;
    static constexpr int32_t HeaderItem = 16;
    static constexpr int32_t HostItem = 17;
    static constexpr int32_t AddressItem = 18;
    static constexpr int32_t BackItemIndex = 19;
    // The session port value every search and hosted session uses (its low 16 bits are the UDP
    // port). Tests that run side by side give each their own.
    inline static uint32_t sessionPort = 764899;
    inline static const char* const SearchName = "Corvane II";
    // Hosting searches this machine only.
    inline static const char* const LocalHost = "127.0.0.1";
    // Hosting gives up when its own client has not joined after this many tries, one sleep
    // after each (about 10 s). Tests lower it.
    inline static int32_t hostTries = 100;
    static constexpr float HostRetrySeconds = 0.1f;
    // The line told when a match's host was lost, and where it is drawn (below the rows).
    static constexpr int32_t HostLostText = 206;
    // The line told when this machine could not host a session.
    static constexpr int32_t HostFailedText = 207;
    static constexpr float NoticeX = 190.0f;
    static constexpr float NoticeY = 505.0f;

    MPSelectScreen();

    void HandleInput() override;
    void Update() override;
    void OnEnter() override;
    void DrawItems() override;

    // Joins the focused row's session.
    void Join();
    // Hosts a session on this machine and joins it with the screen's client.
    void Host();
    // Searches for sessions at an address (empty: this machine).
    void Refresh(const SharedString& address);

    // The newest client, made on every entry; joining or hosting hands it to the lobby.
    std::shared_ptr<NetClient> client;
    // Why the player is back here, if not by choice; emptied on every entry and by joining or
    // hosting.
    SharedString notice;
};

// Every session row: joins the row's session.
class SessionRowButton final : public ButtonAction, public HandlerInstance<SessionRowButton> {
public:
    void Execute() override;
};

// The host button: a hosted match replaces the single-player game, so nothing is left to resume.
class HostButton final : public ButtonAction, public HandlerInstance<HostButton> {
public:
    void Execute() override;
};

// The back item: nothing either way.
class MPSelectBackHandler final : public ItemHandler, public HandlerInstance<MPSelectBackHandler> {};

}  // namespace zk::app
