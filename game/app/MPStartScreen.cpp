/*
 * Runs the lobby between joining a session and playing it. On the host, the match settings go into
 * a record that is published through the server; a member copies that record from its client into
 * its own settings. Each player sends a name, a fighter profile and a ready flag, and the host may
 * start once the players with valid data are ready. The start message then moves client and server
 * to the in-game screen. Reads of the client's player table and server data happen under the
 * client's mutex, and handlers are unregistered before the session is given away or dropped.
 */
#include "game/app/MPStartScreen.h"

#include "game/app/ChatBox.h"
#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/MPSelectScreen.h"
#include "game/app/PilotRoster.h"
#include "game/app/Settings.h"

#include "engine/base/Engine.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/core/Debugger.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/render/Sprite.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/TextEditItem.h"
#include "engine/ui/UiServices.h"

#include <algorithm>

namespace zk::app {

namespace {

constexpr int AlignTopLeft = 9;
// Player i's image sits at y = ImageY + 16 * i, so player 3's is at 173 + 48 = 221. Drawing and
// the mouse test both compute this and have to stay in step.
constexpr int32_t RowStep = 16;
constexpr int32_t ImageX = 137;
constexpr int32_t ImageY = 173;
constexpr Point LightAt{580, 400};
// The host's record carries at most this many players: one per row.
constexpr int SessionPlayers = 8;
// What a client compares of the host's record: everything before the state byte.
constexpr size_t SettingsBytes = 14;

constexpr Color NotReadyColour{255, 255, 55, 55};
constexpr Color ReadyColour{255, 140, 255, 75};

// The lobby the menu system built: the one the lobby's items and handlers act on.
MPStartScreen* Lobby() {
    // Null when no menu system exists, so the setting handlers below check the result before they
    // touch the lobby.
    MenuSystem* menus = MenuSystem::Existing();
    return menus ? &menus->mpStart : nullptr;
}

// The left and top edges count as inside, the right and bottom ones do not: a sprite 32 wide at x
// = 580 is hit from 580 to 611. Without a sprite there is nothing to hit.
bool Inside(const Point& p, Point at, const Sprite* sprite) {
    if (!sprite) return false;
    return p.x >= at.x && p.x < at.x + sprite->width && p.y >= at.y && p.y < at.y + sprite->height;
}

Point Cursor() {
    InputFacility* input = ui::Input();
    // Without input the point lies left of and above the images, so no hit test succeeds.
    if (!input) return Point{-1, -1};
    const CursorData& at = *input->CursorPosition();
    return Point{at.x, at.y};
}

// A player's 8 bytes, or nothing when they are not a member's valid data.
bool ReadPlayer(const NetPlayerRecord& player, LobbyPlayerData* out) {
    return ParseLobbyPlayerData(player.data, out);
}

// Both id and bytes must match: the same bad bytes from another player count as new and are logged
// again.
bool SameDropped(const MPStartScreen::DroppedData& d, const NetPlayerRecord& player) {
    return d.id == player.id && d.data == player.data;
}

}  // namespace

MPStartScreen::MPStartScreen() : MenuScreen(SharedString("MPStart"), SharedString("MPStart.ZKT")) {
    // StartGame sends this same type byte, which is how the host's start message finds
    // HandleMessage.
    type = ControlType;
    notReadyLight.reset(ui::LoadSprite(SharedString("Traffic1.ZKT")));
    readyLight.reset(ui::LoadSprite(SharedString("Traffic2.ZKT")));
}

// The client and server are shared and can outlive the lobby, so they must not keep pointers to it
// or to its chat box.
MPStartScreen::~MPStartScreen() { ReleaseHandlers(); }

// Needs netClient and netServer still set, so callers run it before they move or reset them.
// Either may be null, as on a member, which has no server.
void MPStartScreen::ReleaseHandlers() {
    ChatBox* chat = Chat();
    if (netClient) {
        netClient->UnregisterHandler(this);
        if (chat) netClient->UnregisterHandler(&chat->chat);
    }
    if (netServer && chat) netServer->UnregisterHandler(&chat->relay);
}

void MPStartScreen::LoadFighterImages() {
    // The images are loaded on the first entry and kept for later ones.
    if (!fighterImages.empty()) return;
    for (int i = 0; i < static_cast<int>(LobbyPlayerData::Profiles); ++i) {
        const SharedString typeName = Pilots().FighterTypeName(i);
        Sprite* image = nullptr;
        if (!typeName.IsEmpty()) {
            SharedString file;
            SharedString::Format(file, "%s.ZKT", typeName.CStr());
            image = ui::LoadSprite(file);
        }
        // A profile without a type name still gets an empty slot, so that the index into the list
        // stays equal to the profile number.
        fighterImages.emplace_back(image);
    }
}

Sprite* MPStartScreen::FighterImage(uint32_t profile) const {
    return profile < fighterImages.size() ? fighterImages[profile].get() : nullptr;
}

Sprite* MPStartScreen::Light() const { return member.ready ? readyLight.get() : notReadyLight.get(); }

void MPStartScreen::OnEnter() {
    MenuScreen::OnEnter();
    LoadFighterImages();
    GameApp& app = GameApp::Instance();
    app.missionLoadingScreen.progressMirror = 0.0f;
    ChatBox* chat = Chat();
    if (chat) chat->ClearHistory();
    // Forgetting what was already reported lets bad data in a new session be logged again.
    droppedServerData.clear();
    droppedPlayerData.clear();

    // Only the host fills the record from its settings. A member's record is replaced in
    // TakeServerRecord once valid data arrives.
    if (netServer) {
        record.kind = LobbyRecord::LobbyKind;
        record.gameMode = GameModeSetting::Instance().value.AsInt();
        record.mapKind = LobbyMapSetting::Instance().value.AsInt();
        // The record holds each limit in one byte, so the settings have to stay within 0 to 255.
        record.timeLimit = static_cast<uint8_t>(TimeLimitSetting::Instance().value.AsInt());
        record.killLimit = static_cast<uint8_t>(KillLimitSetting::Instance().value.AsInt());
        // The record may still say Started or Closed from an earlier session; it has to be open
        // again before it is published.
        record.state = LobbyState::Open;
        PublishSession();
        if (chat) {
            // A lobby entered again must not be called twice per message.
            netServer->UnregisterHandler(&chat->relay);
            chat->RegisterServer(*netServer);
        }
    }
    if (netClient) {
        if (chat) {
            netClient->UnregisterHandler(&chat->chat);
            chat->RegisterClient(*netClient);
        }
        // Registering without this would leave the lobby registered twice after a second entry
        // with the same client.
        netClient->UnregisterHandler(this);
        netClient->RegisterHandler(this);
    }

    // The pilot's own name, as the settings keep it; the language's stand-in only without one.
    const SharedString pilot = PlayerNameSetting::Instance().Get();
    name = pilot.IsEmpty() ? app.lobbyPlayerName : pilot;
    // The fighter and ready flag of an earlier lobby are dropped before anything is sent to this
    // session.
    member = LobbyPlayerData{};
    SendPlayerInfo();
    PublishRecord();

    const bool host = netServer != nullptr;
    // Only the host may edit the match; a member sees the same items filled from the host's
    // record.
    for (int32_t i : {SessionNameItem, GameModeItem, MapItem, KillLimitItem, TimeLimitItem}) {
        if (MenuItem* item = Item(i)) item->SetEnabled(host);
    }
    if (MenuItem* back = Item(BackItemIndex)) back->SetEnabled(true);
    // Start stays off until Update has looked at the player table.
    if (MenuItem* start = Item(StartItem)) start->SetEnabled(false);
}

void MPStartScreen::HandleInput() {
    NetClient* client = netClient.get();
    if (client && !client->connected) {
        // The session is gone (the host left): back to the session list, where a member is told
        // why, as it is when the host goes during play.
        if (MenuItem* back = Item(BackItemIndex)) {
            // Read before the back item is activated, because Leave empties netServer and a host
            // would then look like a member.
            const bool member = netServer == nullptr;
            back->Activate(ActivateKeyboard);
            MenuSystem* menus = MenuSystem::Existing();
            Engine* engine = ui::TheEngine();
            // The notice is set after the activation, since entering the session list empties it.
            // The check on the current screen skips it if the back item led elsewhere.
            if (member && menus && engine && engine->current == &menus->mpSelect)
                menus->mpSelect.notice = engine->language.GetText(MPSelectScreen::HostLostText);
            return;
        }
    }

    // The arrow keys change the fighter only while the focus is on the player's own row and the
    // player is not ready.
    if (client && !member.ready) {
        MutexLock lock(client->mutex);
        if (client->localIndex >= 0 && focus == client->localIndex) {
            if (ui::KeyRepeat(Key::Left, RepeatDelay, RepeatRate)) NextFighter();
            if (ui::KeyRepeat(Key::Right, RepeatDelay, RepeatRate)) PreviousFighter();
        }
    }

    const Point cursor = Cursor();
    if (ui::MouseButtonPressed(0) && Inside(cursor, LightAt, Light())) {
        member.ready = member.ready ? 0 : 1;
        // A ready player has to take the ready flag back before leaving by the back item.
        if (MenuItem* back = Item(BackItemIndex)) back->SetEnabled(!member.ready);
        // Update disables the player's own name row once ready, so the focus moves to an item that
        // stays usable.
        SetFocus(ChatItem);
        SendPlayerInfo();
        if (netServer) {
            // The state byte lies behind the bytes that members compare, so publishing this change
            // does not make them confirm again.
            record.state = member.ready ? LobbyState::HostReady : LobbyState::Open;
            PublishRecord();
        }
    }

    if (client) {
        MutexLock lock(client->mutex);
        const int32_t own = client->localIndex;
        // The index is -1 or otherwise negative until the client knows its place in the table, and
        // a place past the last row has no image to click.
        if (own >= 0 && own < PlayerRows) {
            const Point at{ImageX, ImageY + RowStep * own};
            if (Inside(cursor, at, FighterImage(member.profile))) {
                if (ui::MouseButtonPressed(0)) {
                    PreviousFighter();
                } else if (ui::MouseButtonPressed(1)) {
                    NextFighter();
                }
            }
        }
    }

    MenuScreen::HandleInput();
}

// The caller holds the client's mutex and has checked netClient. The received bytes are compared
// with the record taken last, so the record may be replaced only at the end.
void MPStartScreen::TakeServerRecord() {
    NetClient& client = *netClient;
    // Nothing has arrived from the host yet, which is not worth a log line.
    if (client.serverData.empty()) return;
    LobbyRecord received;
    if (!ParseLobbyRecord(client.serverData, &received)) {
        // Said once per record the host sent; nothing of it is taken.
        if (client.serverData != droppedServerData) {
            droppedServerData = client.serverData;
            Debugger::Get().Log(1, "LOBBY: Dropped the host's lobby record (%zu bytes)", client.serverData.size());
        }
        return;
    }
    // After a valid record, the same bad bytes would be a new event and are logged once more.
    droppedServerData.clear();
    SessionNameSetting::Instance().value = ItemValue(client.serverName);
    const std::vector<uint8_t> stored = record.Bytes();
    // Compares the first 14 bytes only. A new kill limit differs here and clears the ready flag,
    // while a switch from Open to HostReady does not.
    if (!std::equal(stored.begin(), stored.begin() + SettingsBytes, client.serverData.begin())) {
        // The host changed the match: every member confirms again.
        if (member.ready) {
            member.ready = 0;
            if (MenuItem* back = Item(BackItemIndex)) back->SetEnabled(true);
        }
        // Sent even if the player was not ready, so the host has this member's current data after
        // each change.
        SendPlayerInfo();
    }
    // The values are assigned directly, not through OnChange, which would treat the host's
    // settings as edits made here. HandleMessage later reads the map from this setting.
    GameModeSetting::Instance().value = ItemValue(received.gameMode);
    LobbyMapSetting::Instance().value = ItemValue(received.mapKind);
    KillLimitSetting::Instance().value = ItemValue(static_cast<int32_t>(received.killLimit));
    TimeLimitSetting::Instance().value = ItemValue(static_cast<int32_t>(received.timeLimit));
    record = received;
}

// Runs under the client's mutex on each update. The list is rebuilt from the players whose data is
// bad now, so one who left or sent valid data falls out, and bad data from them later is logged
// again.
void MPStartScreen::NoteDroppedPlayers(const NetClient& client) {
    std::vector<DroppedData> still;
    for (size_t i = 0; i < client.players.size(); ++i) {
        const NetPlayerRecord& player = client.players[i];
        if (ReadPlayer(player, nullptr)) continue;
        const bool known = std::any_of(droppedPlayerData.begin(), droppedPlayerData.end(),
                                       [&](const DroppedData& d) { return SameDropped(d, player); });
        // Said once per data a player sent.
        if (!known)
            Debugger::Get().Log(1, "LOBBY: Dropped the lobby data of player %zu (%zu bytes)", i, player.data.size());
        still.push_back(DroppedData{player.id, player.data});
    }
    droppedPlayerData = std::move(still);
}

void MPStartScreen::Update() {
    MenuScreen::Update();
    NetClient* client = netClient.get();
    // The host skips this, since its own record is the source of what the server publishes.
    if (client && !netServer) {
        MutexLock lock(client->mutex);
        TakeServerRecord();
    }
    // The host's messages (the chat relay's among them) are dispatched here, with the client's.
    if (netServer) netServer->Update();
    // The mutex is released before this call. A start message handled in it runs HandleMessage,
    // which empties netClient and netServer.
    if (client) client->Update(ui::FrameTime());

    bool allReady = false;
    if (client) {
        MutexLock lock(client->mutex);
        const size_t count = client->players.size();
        // The host's own client is a player too: before the table holds it, nobody can start.
        allReady = count > 0;
        NoteDroppedPlayers(*client);
        for (size_t i = 0; i < count; ++i) {
            LobbyPlayerData data;
            const bool valid = ReadPlayer(client->players[i], &data);
            // A member whose data is not a member's counts as one who sent none, and only
            // players with data are waited for: a peer cannot hold the start with bad bytes.
            if (valid && !data.ready) allReady = false;
            // Players beyond the last row have already counted towards allReady; they only lack a
            // row to show.
            if (i >= static_cast<size_t>(PlayerRows)) continue;
            auto* row = dynamic_cast<TextEditItem*>(Item(static_cast<int32_t>(i)));
            if (!row) continue;
            // Setting the value directly shows the name without running the handler's OnChange,
            // which is meant for names typed here.
            if (row->handler) row->handler->value = ItemValue(client->players[i].name);
            row->colour = valid && data.ready ? ReadyColour : NotReadyColour;
            // Only the player's own name can be edited, and only until ready.
            row->SetEnabled(valid && static_cast<int32_t>(i) == client->localIndex && !data.ready);
        }
        // Rows past the table are emptied, so a player who left does not stay listed: with 3
        // players, clearing begins at row 3.
        for (size_t i = count; i < static_cast<size_t>(PlayerRows); ++i) {
            auto* row = dynamic_cast<TextEditItem*>(Item(static_cast<int32_t>(i)));
            if (!row) continue;
            if (row->handler) row->handler->value = ItemValue(SharedString());
            row->SetEnabled(false);
        }
    }
    if (MenuItem* start = Item(StartItem)) start->SetEnabled(netServer != nullptr && allReady);
}

void MPStartScreen::DrawItems() {
    MenuScreen::DrawItems();
    SpriteRenderer* sprites = ui::Sprites();
    if (!sprites) return;
    if (NetClient* client = netClient.get()) {
        MutexLock lock(client->mutex);
        const size_t rows = std::min(client->players.size(), static_cast<size_t>(PlayerRows));
        for (size_t i = 0; i < rows; ++i) {
            LobbyPlayerData data;
            // A player with invalid data has a name row but no fighter image.
            if (!ReadPlayer(client->players[i], &data)) continue;
            Sprite* image = FighterImage(data.profile);
            if (!image) continue;
            const int32_t y = ImageY + RowStep * static_cast<int32_t>(i);
            const float at[2] = {static_cast<float>(ImageX), static_cast<float>(y)};
            sprites->DrawSpriteAligned(image, nullptr, AlignTopLeft, at, AlignTopLeft, nullptr, BlendAlpha);
        }
    }
    if (Sprite* light = Light()) {
        const float at[2] = {static_cast<float>(LightAt.x), static_cast<float>(LightAt.y)};
        sprites->DrawSpriteAligned(light, nullptr, AlignTopLeft, at, AlignTopLeft, nullptr, BlendAlpha);
    }
}

// StartGame sends the type byte alone, so a genuine start has no payload. The host gets here
// through its own client too, and the match is set up the same way on host and member.
void MPStartScreen::HandleMessage(const uint8_t*, uint32_t size) {
    if (size > 0) {
        Debugger::Get().Log(1, "LOBBY: Dropped a control message from the host with %u payload bytes", size);
        return;
    }
    GameApp& app = GameApp::Instance();
    app.StopMusic();
    // Fighters of an earlier match must not carry over into this one.
    if (app.gameScreen) app.gameScreen->world.ClearFighterList();
    app.SetupNetworkGame(Pilots().Profile(static_cast<int>(member.profile)), LobbyMapSetting::Instance().value.AsInt(),
                         record.gameMode);
    app.lobbyPlayerName = name;
    // The remainder keeps the index inside the name table.
    app.lobbyFighterName = SharedString(LobbyPlayerData::FighterNames[member.profile % LobbyPlayerData::Profiles]);
    // The in-game screen takes the session over and is from now on the one that closes it: the
    // lobby keeps no hold on it (a server kept here would keep its port and its session).
    // The loading screen's handler takes the next control messages, and the lobby's chat is
    // not in play.
    ReleaseHandlers();
    if (app.gameScreen) {
        app.gameScreen->netClient = std::move(netClient);
        app.gameScreen->netServer = std::move(netServer);
    }
    // The moves above already left both pointers empty; the resets matter when there is no in-game
    // screen to take them.
    netClient.reset();
    netServer.reset();
    // Comes last, when the in-game screen already holds the client and server.
    app.StartMultiplayerGame();
}

void MPStartScreen::SendPlayerInfo() {
    if (!netClient) return;
    GameApp& app = GameApp::Instance();
    app.lobbyPlayerName = name;
    // A name changed here is the pilot's name from now on, kept with the settings.
    if (!name.IsEmpty()) PlayerNameSetting::Instance().value = ItemValue(name);
    const std::vector<uint8_t> data = member.Bytes();
    netClient->SetPlayerInfo(name, data.data(), static_cast<uint32_t>(data.size()));
    app.SaveSettings();
}

// Does nothing on a member, so the setting handlers can call it without asking who hosts.
void MPStartScreen::PublishRecord() {
    if (!netServer) return;
    const std::vector<uint8_t> bytes = record.Bytes();
    netServer->SetServerInfo(SessionNameSetting::Instance().Get(), bytes.data(), static_cast<uint32_t>(bytes.size()));
    GameApp::Instance().SaveSettings();
}

// Sets the session's name and player limit as well as the record; a change of match settings alone
// needs only PublishRecord.
void MPStartScreen::PublishSession() {
    if (!netServer) return;
    netServer->SetSession(SessionNameSetting::Instance().Get(), SessionPlayers);
    PublishRecord();
}

void MPStartScreen::PreviousFighter() {
    // Profile 0 is handled apart, because one less would fall outside the range; it wraps to the
    // last profile.
    member.profile = member.profile == 0 ? LobbyPlayerData::Profiles - 1 : member.profile - 1;
    if (netClient) SendPlayerInfo();
}

void MPStartScreen::NextFighter() {
    member.profile = (member.profile + 1) % LobbyPlayerData::Profiles;
    if (netClient) SendPlayerInfo();
}

void MPStartScreen::StartGame() {
    if (!netServer) return;
    // The Started state is published before the message goes out, so the session no longer reads
    // as open when the match begins.
    record.state = LobbyState::Started;
    PublishRecord();
    const uint8_t message = ControlType;
    // The host's own lobby does not begin the match here; that happens in HandleMessage when its
    // client receives this.
    netServer->Send(&message, 1, -1, 0.0f, false, true, false);
}

void MPStartScreen::Leave() {
    // Published while the server still exists; after the reset below nothing could be sent.
    record.state = LobbyState::Closed;
    PublishRecord();
    // The lobby owns the session until a match takes it: leaving closes it.
    ReleaseHandlers();
    if (netClient) netClient->Disconnect();
    netClient.reset();
    netServer.reset();
}

// Null if the item is absent or is not a chat box, which callers check.
ChatBox* MPStartScreen::Chat() { return dynamic_cast<ChatBox*>(Item(ChatItem)); }

void GameModeSetting::OnChange(const ItemValue* newValue) {
    if (MPStartScreen* lobby = Lobby()) {
        // The new value goes into the record at once, and members then find a difference in the
        // bytes they compare and have to confirm again.
        lobby->record.gameMode = newValue->AsInt();
        lobby->PublishRecord();
    }
}

void LobbyMapSetting::OnChange(const ItemValue* newValue) {
    if (MPStartScreen* lobby = Lobby()) {
        lobby->record.mapKind = newValue->AsInt();
        lobby->PublishRecord();
    }
}

void KillLimitSetting::OnChange(const ItemValue* newValue) {
    if (MPStartScreen* lobby = Lobby()) {
        // Cut to one byte, as on entry to the lobby.
        lobby->record.killLimit = static_cast<uint8_t>(newValue->AsInt());
        lobby->PublishRecord();
    }
}

void TimeLimitSetting::OnChange(const ItemValue* newValue) {
    if (MPStartScreen* lobby = Lobby()) {
        lobby->record.timeLimit = static_cast<uint8_t>(newValue->AsInt());
        lobby->PublishRecord();
    }
}

void StartGameAction::Execute() {
    if (MPStartScreen* lobby = Lobby()) lobby->StartGame();
}

void LeaveLobbyHandler::OnChange(const ItemValue* newValue) {
    // Only the value 0 leaves the lobby; with another value the session stays open.
    if (newValue->AsInt() != 0) return;
    if (MPStartScreen* lobby = Lobby()) lobby->Leave();
}

}  // namespace zk::app

namespace zk {

void SessionNameSetting::OnChange(const ItemValue* newValue) {
    // The base handler runs first because PublishSession reads the name back through Get().
    StringSetting::OnChange(newValue);
    if (app::MPStartScreen* lobby = app::Lobby()) lobby->PublishSession();
}

void LobbyNameHandler::OnChange(const ItemValue* newValue) {
    app::MPStartScreen* lobby = app::Lobby();
    if (!lobby) return;
    lobby->name = newValue->AsString();
    // Sends the name with the current fighter and ready flag, and also stores it in the settings
    // unless it is empty.
    lobby->SendPlayerInfo();
}

}  // namespace zk
