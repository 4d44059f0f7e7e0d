#pragma once

#include "game/world/interfaces/GameScreenInterface.h"
#include "game/world/World.h"

#include "engine/core/MLP.h"
#include "engine/core/SharedString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zk {
class ClientMessageHandler;
class NetClient;
class NetServer;
class PlayerDriver;
class ServerMessageHandler;
}

namespace zk::units {
class StateRelay;
}

namespace zk::app {

// A console command that flips one flag and ignores its argument.
class ToggleCommand final : public ConsoleCommand {
public:
    explicit ToggleCommand(const char* commandName) { name = commandName; }
    void Execute(const SharedString&) override { on = !on; }
    bool on = false;
};

// The in-game state "Game": it owns the World, the network objects of a network game and the map
// loading tasks; it loads the map once, one task per load step, starts each mission and, once
// current, runs the game's frame. One for the program's life, made by the menu system.
class GameScreen final : public MLP, public zk::GameScreen {
public:
    using Task = std::function<bool(World* world)>;

    GameScreen();
    ~GameScreen() override;

    // One step of loading and starting a mission: one map task while the map is not loaded,
    // then the mission start. The loading screens call it until the screen is ready or failed.
    void LoadStep(PlayerDriver* player);
    bool IsInitialised() override { return ready; }
    // True once a mission start stopped (the world map did not load, no file at the selected
    // position, or a file that is not a mission); the loading screen then goes back to the menus.
    // Reset clears it.
    bool StartFailed() const { return startFailed; }

    void HandleInput() override;
    void Update() override;
    void Render() override;
    void OnEnter() override;
    void OnLeave() override;

    NetClient* GetNetClient() override { return netClient.get(); }
    // Off the network: what the screen registered is taken back first, since the select screen
    // may keep the client for the next session.
    void CloseNetwork();
    // The network objects go and the next loading screen loads and starts a mission again.
    void Reset();
    void ResetFighters();
    // Nothing before the map is loaded (the ground setting applies while the menus are built).
    void RebuildGround();
    // The player's fighter's network handlers: its client part with the client and, on the host,
    // its server part with the server. Bound again when a network match gives the player another
    // aircraft; Unbind takes back what the last Bind registered.
    void BindPlayerFighter();
    void UnbindPlayerFighter();
    // A member whose host is gone (in play or while the match loads): off the network, back to
    // the session list, which tells the reason.
    void ReturnAfterLostHost();
    // The end-of-level sequence of the two console commands, the mission's end action and the
    // player's end of mission: the end-of-level screen told the result, switched to, menus back.
    void EndLevel(bool passed);

    // The replication timer of the whole program.
    inline static float replicationTimer = 0.0f;

    bool ready = false;
    bool startFailed = false;
    std::unique_ptr<ToggleCommand> positionToggle;
    std::unique_ptr<ToggleCommand> debugToggle;
    World world;
    std::vector<Task> tasks;
    size_t nextTask = 0;
    // Shared with the lobby and the select screen that made them.
    std::shared_ptr<NetClient> netClient;
    std::shared_ptr<NetServer> netServer;
    PlayerDriver* player = nullptr;
    // The host's relay of replicated states, registered in place of the replication manager's
    // own server part: it checks each state before passing it on.
    std::unique_ptr<units::StateRelay> stateRelay;

private:
    // Takes back the handlers the mission start and the match set-up registered.
    void ReleaseHandlers();

    bool StartMission();
    bool MapLoaded() const { return nextTask >= tasks.size(); }

    std::unique_ptr<ConsoleCommand> winCommand_;
    std::unique_ptr<ConsoleCommand> loseCommand_;
    ClientMessageHandler* boundClientPart_ = nullptr;
    ServerMessageHandler* boundServerPart_ = nullptr;
};

// The running mission's map kind, 0 without a mission runner.
int32_t RunningMapKind();

}  // namespace zk::app
