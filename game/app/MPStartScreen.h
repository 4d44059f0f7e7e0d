#pragma once

#include "game/app/LobbyRecord.h"
#include "game/app/Settings.h"

#include "engine/core/SharedString.h"
#include "engine/net/ClientMessageHandler.h"
#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuScreen.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {
class NetClient;
class NetServer;
class Sprite;
class Texture;
}

namespace zk::app {

class ChatBox;

// The lobby, "MPStart": the members of one session gather here; each picks a fighter, may edit
// its name, chats and switches its ready light; the host sets name, mode, map and limits and
// starts the match once everybody is ready. Its client handler (type 255) starts loading.
class MPStartScreen final : public MenuScreen, public ClientMessageHandler {
public:
    static constexpr uint8_t ControlType = 255;
    static constexpr int32_t PlayerRows = 8;
    static constexpr int32_t ChatItem = 8;
    static constexpr int32_t SessionNameItem = 9;
    static constexpr int32_t GameModeItem = 10;
    static constexpr int32_t MapItem = 11;
    static constexpr int32_t KillLimitItem = 12;
    static constexpr int32_t TimeLimitItem = 13;
    static constexpr int32_t StartItem = 14;
    static constexpr int32_t BackItemIndex = 15;

    MPStartScreen();
    ~MPStartScreen() override;

    void HandleInput() override;
    void Update() override;
    void DrawItems() override;
    void OnEnter() override;

    // The start message (any type-255 message while registered): loading begins.
    void HandleMessage(const uint8_t* payload, uint32_t size) override;

    void SendPlayerInfo();
    void PublishRecord();
    void PublishSession();
    void PreviousFighter();
    void NextFighter();
    void StartGame();
    void Leave();

    ChatBox* Chat();
    // The picture of a profile's fighter, or null.
    Sprite* FighterImage(uint32_t profile) const;
    // The ready light as this member's ready flag shows it.
    Sprite* Light() const;

    // Handed over by the select screen before the push; the lobby owns them until it is left
    // (and closes them) or a match starts (the in-game screen takes them). The server only on
    // the host.
    std::shared_ptr<NetClient> netClient;
    std::shared_ptr<NetServer> netServer;
    // One picture per profile, "<second name of its fighter type>.ZKT". The names come with the
    // profiles, which are made after the menus: loaded on the first entry.
    std::vector<std::unique_ptr<Sprite>> fighterImages;
    std::unique_ptr<Sprite> notReadyLight;  // "Traffic1.ZKT"
    std::unique_ptr<Sprite> readyLight;     // "Traffic2.ZKT"
    LobbyRecord record;
    LobbyPlayerData member;
    SharedString name;
    // The last host record refused (a client) and the players' data refused: refused again
    // without another line.
    struct DroppedData {
        uint32_t id = 0;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> droppedServerData;
    std::vector<DroppedData> droppedPlayerData;

private:
    // Off the client and the server: the lobby's handlers and its chat box's.
    void ReleaseHandlers();
    void LoadFighterImages();
    // A client takes the host's record when it is a valid one.
    void TakeServerRecord();
    void NoteDroppedPlayers(const NetClient& client);
};

// The four lists: each stores its value into the lobby's record and publishes it.
class GameModeSetting final : public ItemHandler, public HandlerInstance<GameModeSetting> {
public:
    void OnChange(const ItemValue* newValue) override;
};
class LobbyMapSetting final : public ItemHandler, public HandlerInstance<LobbyMapSetting> {
public:
    void OnChange(const ItemValue* newValue) override;
};
class KillLimitSetting final : public ItemHandler, public HandlerInstance<KillLimitSetting> {
public:
    void OnChange(const ItemValue* newValue) override;
};
class TimeLimitSetting final : public ItemHandler, public HandlerInstance<TimeLimitSetting> {
public:
    void OnChange(const ItemValue* newValue) override;
};

// The ">" button: starts the match.
class StartGameAction final : public ButtonAction, public HandlerInstance<StartGameAction> {
public:
    void Execute() override;
};

// The back item: leaves the session on the call before the pop (value 0).
class LeaveLobbyHandler final : public ItemHandler, public HandlerInstance<LeaveLobbyHandler> {
public:
    void OnChange(const ItemValue* newValue) override;
};

}  // namespace zk::app
