#include "game/app/MPLoadingScreen.h"

#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/LobbyRecord.h"
#include "game/app/MPStartScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/PlayerDriver.h"
#include "game/app/Settings.h"
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/units/FighterNetwork.h"
#include "game/world/GameServices.h"
#include "game/world/MapKind.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/core/Debugger.h"
#include "engine/core/Random.h"
#include "engine/core/Thread.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/render/Sprite.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"

#include <algorithm>
#include <array>

namespace zk::app {

namespace {

constexpr int AlignTopLeft = 9;
constexpr int AlignBottomLeft = 12;
constexpr int AlignCentred = AlignCenterX | AlignCenterY;     // 18
constexpr int AlignBottomCentre = AlignCenterX | AlignBottom;  // 20
constexpr int AlignBottomRight = AlignRight | AlignBottom;     // 36
// "Arial" of 25 points.
constexpr size_t LoadingFont = 5;
// The step runs only once the bar has all but caught up with the progress.
constexpr float StepGap = 0.01f;
constexpr float MessageWait = 1.0f;
// Where a network fighter may start: within 25000 of the zone's centre on both axes, 2500 up
// (up to 3000 more on the air map).
constexpr int SpawnSpread = 25000;
constexpr float SpawnHeight = 2500.0f;
constexpr int AirHeightSpread = 3000;

const uint8_t ControlMessage[1] = {MPLoadingScreen::ControlType};

SharedString Text(int key) {
    Engine* engine = ui::TheEngine();
    return engine ? engine->language.GetText(key) : SharedString();
}

Vector3 DrawSpawnPosition(int32_t mapKind) {
    int x = Random::Next() % SpawnSpread;
    (void)Random::Next();
    int z = Random::Next() % SpawnSpread;
    if (Random::Next() % 2 != 0) x = -x;
    (void)Random::Next();
    if (Random::Next() % 2 != 0) z = -z;
    float y = SpawnHeight;
    if (mapKind == MapAir) y += static_cast<float>(Random::Next() % AirHeightSpread);
    return Vector3(static_cast<float>(x), y, static_cast<float>(z));
}

}  // namespace

std::function<void(float)> MPLoadingScreen::sleep = [](float seconds) { Thread::Sleep(seconds); };

MPLoadingScreen::MPLoadingScreen(GameScreen* screen, std::shared_ptr<NetClient> netClient,
                                 std::shared_ptr<NetServer> netServer, const SharedString& imageName)
    : LoadingScreen(nullptr, SharedString()), game(screen), client(std::move(netClient)), server(std::move(netServer)) {
    SharedString::Format(name, "Loader for %s", game ? game->name.CStr() : "");
    if (client) client->RegisterHandler(&startPart);
    if (server) {
        server->RegisterHandler(&loadedPart);
        MutexLock lock(server->mutex);
        loaded.assign(server->players.size(), 0);
    }
    if (!imageName.IsEmpty()) image.reset(ui::LoadSprite(imageName));
}

MPLoadingScreen::~MPLoadingScreen() { Detach(); }

void MPLoadingScreen::Detach() {
    if (client) client->UnregisterHandler(&startPart);
    if (server) server->UnregisterHandler(&loadedPart);
    // The in-game screen owns the session and closes it: no hold here may keep it open.
    client.reset();
    server.reset();
}

void MPLoadingScreen::Update() {
    GameApp* app = GameApp::Existing();
    if (app) progress = app->missionLoadingScreen.progressMirror;

    // The host's queued messages (the loaded ones) go before the client's. A message may end
    // the match's network (a member left out goes back to the menus): what is being updated
    // stays until its update is over.
    const std::shared_ptr<NetServer> updatedServer = server;
    const std::shared_ptr<NetClient> updatedClient = client;
    if (updatedServer) updatedServer->Update();
    if (updatedClient) updatedClient->Update(ui::FrameTime());
    if (!game) return;
    // A member whose host is gone would wait for its go message for ever.
    if (client && !server && client->sessionLost) {
        game->ReturnAfterLostHost();
        return;
    }

    const float dt = ui::FrameTime();
    const bool ready = game->IsInitialised();
    if (ready) {
        progress = std::max(progress, 1.0f);
        // The bar runs on quickly past its end once the mission has started.
        if (shown < 1.0f) progress = 1.5f;
    }
    const float delta = progress - shown;
    speed = std::min(speed + delta * dt, delta);
    shown += speed * dt;
    if (!ready && delta < StepGap) {
        game->LoadStep(app ? app->profile : nullptr);
        // A mission that cannot start would keep this screen stepping for ever.
        if (game->StartFailed()) {
            Debugger::Get().Log(1, "MPLOAD: The match's mission could not start; leaving the session");
            GiveUp();
            return;
        }
    }

    if (game->IsInitialised()) {
        sleep(MessageWait);
        if (client) client->Send(ControlMessage, sizeof ControlMessage, 0.0f, false, true, false);
        if (server) {
            const bool everyone = std::all_of(loaded.begin(), loaded.end(), [](uint8_t flag) { return flag != 0; });
            if (!everyone) return;
            sleep(MessageWait);
            SendGo();
        }
    }

    if (started) {
        // The set-up (the next go message) clears the scores a frame or more after play is
        // entered; until then the table would show the last match's. A member that was set up
        // while it still loaded may already hold this match's.
        if (!matchSetUp && app) app->ClearScores(GameApp::ScoreSlots);
        // No push, no switch and no OnLeave: the front end stays beneath play, as after the
        // mission loading screen.
        game->OnEnter();
        if (Engine* engine = ui::TheEngine()) engine->SetCurrent(game);
    }
}

void MPLoadingScreen::SendGo() {
    if (server) server->Send(ControlMessage, sizeof ControlMessage, -1, 0.0f, false, true, false);
}

void MPLoadingScreen::HandleInput() {
    // The host's start key: a member that never loads cannot hold the match back.
    if (!server || !game || !game->IsInitialised() || shown < 1.0f) return;
    if (ui::KeyDown(KeySpace) || ui::KeyDown(KeyPadEnter) || ui::KeyDown(KeyReturn)) SendGo();
}

void MPLoadingScreen::HandleLoadedMessage(int playerIndex, const uint8_t*, uint32_t size) {
    if (size > 0) {
        Debugger::Get().Log(1, "MPLOAD: Dropped a loaded message with %u payload bytes from player %d", size, playerIndex);
        return;
    }
    // A player who joined after the screen was made has no flag.
    if (playerIndex < 0 || static_cast<size_t>(playerIndex) >= loaded.size()) return;
    loaded[static_cast<size_t>(playerIndex)] = 1;
}

void MPLoadingScreen::HandleStartMessage(const uint8_t*, uint32_t size) {
    if (size > 0) {
        Debugger::Get().Log(1, "MPLOAD: Dropped a go message with %u payload bytes from the host", size);
        return;
    }
    if (game && game->IsInitialised() && !started) {
        started = 1;
        return;
    }
    SetUpMatch();
}

void MPLoadingScreen::GiveUp() {
    Detach();
    if (game) game->CloseNetwork();
    MenuSystem::AbandonToMainMenu();
}

void MPLoadingScreen::SetUpMatch() {
    if (!client || !game) return;
    GameApp* app = GameApp::Existing();

    // The table as it stands now; the network thread may replace it at any time.
    std::vector<NetPlayerRecord> table;
    int32_t own = -1;
    {
        MutexLock lock(client->mutex);
        table = client->players;
        own = client->localIndex;
        if (own >= 0 && static_cast<size_t>(own) < table.size() && table[static_cast<size_t>(own)].id != client->localId)
            own = -1;
    }
    const int32_t n = std::min(static_cast<int32_t>(table.size()), MaxPlayers);
    if (own < 0 || own >= n) {
        Debugger::Get().Log(1, "MPLOAD: This member (index %d) is not among the %d players: back to the menus", own, n);
        GiveUp();
        return;
    }

    World& world = game->world;
    world.replication.Reset();
    zk::FighterManager* manager = Globals().fighterManager.get();
    auto* fighters = dynamic_cast<units::FighterManager*>(manager);
    // The fighter handlers belong to the aircraft the mission start made, which goes back now.
    game->UnbindPlayerFighter();
    if (manager) manager->ReleaseAllFighters();
    if (app) app->ClearScores(n);
    matchSetUp = 1;
    if (fighters) fighters->SetLocalPlayerIndex(own);

    if (app) {
        app->multiplayerGameMode = GameModeSetting::Instance().value.AsInt();
        const int32_t kills = KillLimitSetting::Instance().value.AsInt();
        app->multiplayerKillLimit = kills == 0 ? NoKillLimit : kills;
        const int32_t minutes = TimeLimitSetting::Instance().value.AsInt();
        app->multiplayerTimeLimit = minutes == 0 ? NoTimeLimit : static_cast<float>(minutes);
        app->multiplayerMapKind = LobbyMapSetting::Instance().value.AsInt();
    }
    const int32_t mapKind = app ? app->multiplayerMapKind : MapAir;

    for (int32_t i = 0; i < n; ++i) {
        LobbyPlayerData data;
        // Every member reads the same table the same way: a profile the data does not give
        // flies the first type, so that the ids stay aligned.
        const char* type = LobbyPlayerData::FighterNames[0];
        if (ParseLobbyPlayerData(table[static_cast<size_t>(i)].data, &data)) type = LobbyPlayerData::FighterNames[data.profile];
        const Vector3 at = DrawSpawnPosition(mapKind);
        if (fighters) fighters->SpawnNetworkFighter(SharedString(type), at, mapKind);
    }
    if (fighters)
        for (units::Fighter* f : fighters->sides.side[0]) f->JoinReplication(world.replication);
    // Player i flies aircraft i for the whole match, also when others leave the session and its
    // table closes up: the host checks each sender against this, and the score rows keep their
    // pilots' names from it.
    if (game->stateRelay) {
        units::MatchRoster& roster = game->stateRelay->roster;
        roster.playerIds.clear();
        roster.pilots.assign(table.begin(), table.begin() + n);
        for (int32_t i = 0; i < n; ++i) roster.playerIds.push_back(table[static_cast<size_t>(i)].id);
        roster.down.assign(static_cast<size_t>(n), 0);
    }

    for (int32_t i = 0; i < n; ++i)
        Debugger::Get().Log(3, "CLIENT %d  HAS ID  %d", i, static_cast<int>(table[static_cast<size_t>(i)].id));

    auto* mine = fighters ? dynamic_cast<units::Fighter*>(fighters->GetPlayerFighter()) : nullptr;
    PlayerDriver* pilot = app ? app->profile : nullptr;
    if (pilot) {
        pilot->AttachFighter(mine);
        pilot->SetControllerEnabled(app->controlScheme == 0);
    }
    game->BindPlayerFighter();

    if (app) {
        app->PlayRandomTrack();
        app->ResetFighters();
        app->effectsGroup.SetVolume(EffectsVolumeSetting::Instance().Get());
        app->cockpitGroup.SetVolume(CockpitVolumeSetting::Instance().Get());
        app->thirdGroup.SetVolume(ThirdVolumeSetting::Instance().Get());
    }
}

void MPLoadingScreen::Render() {
    RenderFacility* render = ui::Render();
    if (!render) return;
    render->Clear(ClearColor | ClearDepth);
    const Rect area{-400, -300, 400, 300};
    render->SetViewportAligned(&area, AlignCentred);

    SpriteRenderer* sprites = render->spriteRenderer;
    const bool ready = game && game->IsInitialised();
    const MenuShared& shared = Menus();
    Sprite* bar = shared.loadingBar;
    const int32_t barWidth = bar ? bar->width : 0;
    const int32_t barHeight = bar ? bar->height : 0;
    if (sprites) {
        const float origin[2] = {0.0f, 0.0f};
        sprites->DrawSpriteAligned(shared.loadingFrame, nullptr, AlignCentred, origin, AlignCentred, nullptr, BlendAlpha);
        if (!ready || shown < 1.0f) {
            const float x = static_cast<float>(barWidth) * shown - static_cast<float>(barWidth / 2);
            const float barAt[2] = {x, 0.0f};
            sprites->DrawSpriteAligned(bar, nullptr, AlignBottomCentre, barAt, AlignBottomCentre, nullptr, BlendAlpha);
            const float dotAt[2] = {x, static_cast<float>(-barHeight)};
            sprites->DrawSpriteAligned(shared.loadingDot, nullptr, AlignBottomRight, dotAt, AlignBottomCentre, nullptr,
                                       BlendAlpha);
        } else {
            Font* font = ui::DefaultFont();
            // Guests wait for the host; the host is told that the start is its own.
            const SharedString loadedText = Text(server ? TextHostLoaded : TextLoaded);
            const float at[2] = {static_cast<float>(-ui::TextWidth(font, loadedText) / 2),
                                 static_cast<float>(-10 - ui::LineHeight(font))};
            sprites->DrawText(loadedText, at, AlignBottomCentre, nullptr, font, true);
        }
        if (image) sprites->DrawSpriteAligned(image.get(), nullptr, AlignCentred, origin, AlignCentred, nullptr, BlendOpaque);
        const float captionAt[2] = {10.0f, 10.0f};
        sprites->DrawText(caption, captionAt, AlignTopLeft, nullptr, ui::DefaultFont(), true);
    }
    render->SetViewport(nullptr);

    if (sprites && !ready) {
        const Rect clip{0, 0, static_cast<int32_t>(static_cast<float>(barWidth) * shown), barHeight};
        const float barAt[2] = {42.0f, -15.0f};
        sprites->DrawSpriteAligned(bar, &clip, AlignBottomLeft, barAt, AlignBottomLeft, nullptr, BlendAlpha);
        GameApp* app = GameApp::Existing();
        Font* font = app && app->fonts[LoadingFont] ? app->fonts[LoadingFont] : ui::DefaultFont();
        const float textAt[2] = {120.0f, 35.0f};
        sprites->DrawText(Text(TextLoading), textAt, AlignTopLeft, nullptr, font, true);
    }
}

void MPLoadingScreen::StartPart::HandleMessage(const uint8_t* payload, uint32_t size) {
    screen.HandleStartMessage(payload, size);
}

void MPLoadingScreen::LoadedPart::HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size) {
    screen.HandleLoadedMessage(playerIndex, payload, size);
}

}  // namespace zk::app
