#pragma once

#include "engine/core/SharedString.h"
#include "engine/net/ClientMessageHandler.h"
#include "engine/net/ServerMessageHandler.h"
#include "engine/ui/LoadingScreen.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zk {
class NetClient;
class NetServer;
class Sprite;
}

namespace zk::app {

class GameScreen;

// The loading screen of a network match: it drives the in-game screen's load steps, tells the
// host once a second that this member is loaded, and on the host lets everybody in at once with
// the go message. The first go message after loading enters the game; a later one sets the match
// up: one fighter per player in table order, so that every member gives player i's fighter
// replication id i.
class MPLoadingScreen final : public LoadingScreen {
public:
    static constexpr uint8_t ControlType = 255;
    static constexpr int TextLoaded = 65534;
    // The host's line instead: it starts the match.
    static constexpr int TextHostLoaded = 65533;
    static constexpr int TextLoading = 777;
    static constexpr int KeySpace = 63;
    static constexpr int KeyReturn = 55;
    static constexpr int KeyPadEnter = 89;
    // A network match never gives a member more players than a session holds.
    static constexpr int32_t MaxPlayers = 8;
    // Kill and time limits of 0 mean no limit: one that a match never reaches.
    static constexpr int32_t NoKillLimit = 666666;
    static constexpr float NoTimeLimit = 666666.0f;

    // The main thread's wait before each loaded and go message; tests count the waits instead.
    static std::function<void(float seconds)> sleep;

    // The client handler: go messages.
    class StartPart : public ClientMessageHandler {
    public:
        explicit StartPart(MPLoadingScreen& s) : screen(s) { type = ControlType; }
        void HandleMessage(const uint8_t* payload, uint32_t size) override;
        MPLoadingScreen& screen;
    };
    // The server handler (host only): loaded messages.
    class LoadedPart : public ServerMessageHandler {
    public:
        explicit LoadedPart(MPLoadingScreen& s) : screen(s) { type = ControlType; }
        void HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size) override;
        MPLoadingScreen& screen;
    };

    MPLoadingScreen(GameScreen* game, std::shared_ptr<NetClient> client, std::shared_ptr<NetServer> server,
                    const SharedString& image);
    ~MPLoadingScreen() override;

    void HandleInput() override;
    void Update() override;
    void Render() override;
    void OnEnter() override {}
    void OnLeave() override {}
    void Init() override {}
    bool IsInitialised() override { return true; }

    void HandleStartMessage(const uint8_t* payload, uint32_t size);
    void HandleLoadedMessage(int playerIndex, const uint8_t* payload, uint32_t size);
    // The match set-up of a go message that does not enter the game.
    void SetUpMatch();
    // Off the client and the server, and lets go of them (a match is over or another one
    // starts); the screen keeps them otherwise, since the go message after the one that enters
    // the game sets the match up.
    void Detach();

    GameScreen* game = nullptr;
    std::shared_ptr<NetClient> client;
    std::shared_ptr<NetServer> server;
    StartPart startPart{*this};
    LoadedPart loadedPart{*this};
    std::vector<uint8_t> loaded;  // host only: one flag per player at construction
    uint8_t started = 0;
    uint8_t matchSetUp = 0;  // the set-up has run for this match
    std::unique_ptr<Sprite> image;  // "MPLoad.zkt"

private:
    // The control message to every player (the go message).
    void SendGo();
    // The own index is not in the player table: no match for this member.
    void GiveUp();
};

}  // namespace zk::app
