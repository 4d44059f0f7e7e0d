#include "game/app/GameScreen.h"

#include "game/app/EndOfLevelScreen.h"
#include "game/app/GameApp.h"
#include "game/app/MPLoadingScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/MissionLoadingScreen.h"
#include "game/app/PlayerDriver.h"
#include "game/app/Settings.h"
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/units/FighterNetwork.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameServices.h"
#include "game/world/LensFlare.h"
#include "game/world/MapKind.h"
#include "game/world/interfaces/MissionRunnerInterface.h"
#include "game/world/ReflectionPass.h"
#include "game/world/SkyBox.h"
#include "game/world/WorldObject.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/InputFacility.h"
#include "engine/render/Camera.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/UiServices.h"

#include <array>

namespace zk::app {

namespace {

constexpr int KeyEscape = 48;
constexpr float ReplicationPeriod = 0.05f;

SharedString Text(int32_t key) {
    Engine* engine = Engine::Instance();
    return engine ? engine->language.GetText(key) : SharedString();
}

class WinGameCommand final : public ConsoleCommand {
public:
    explicit WinGameCommand(GameScreen* screen) : screen_(screen) { name = "WINGAME"; }
    void Execute(const SharedString&) override { screen_->EndLevel(true); }

private:
    GameScreen* screen_;
};

class LoseGameCommand final : public ConsoleCommand {
public:
    explicit LoseGameCommand(GameScreen* screen) : screen_(screen) { name = "LOSEGAME"; }
    void Execute(const SharedString&) override { screen_->EndLevel(false); }

private:
    GameScreen* screen_;
};

// The mission indices whose start selects the sky dome layers 0 to 3.
constexpr std::array<int32_t, SkyDome::LevelCount> DomeMissions = {0, 2, 8, 19};

struct ZoneAltitude {
    float displayOffset;
    float ceiling;
};
// The cockpit's altitude read-out and ceiling of each map kind.
constexpr std::array<ZoneAltitude, 3> ZoneAltitudes = {{{95000.0f, 15000.0f}, {9150.0f, 9000.0f}, {1000.0f, 11000.0f}}};

}  // namespace

int32_t RunningMapKind() {
    MissionRunner* runner = Globals().missionRunner.get();
    return runner ? runner->GetMapKind() : MapAir;
}

GameScreen::GameScreen()
    : positionToggle(std::make_unique<ToggleCommand>("POS")),
      debugToggle(std::make_unique<ToggleCommand>("DEBUG")),
      winCommand_(std::make_unique<WinGameCommand>(this)),
      loseCommand_(std::make_unique<LoseGameCommand>(this)) {
    name = "Game";
    // The flight's physics takes at most so many steps a frame: the game's clocks (the mission
    // clock, reloads, locks, fire timers, warnings, flares, fuel) take no more time than it, so
    // that a stall slows the whole world alike.
    longestFrame = float(units::MaxFlightStepsPerFrame) * units::FlightStepSeconds;
    stateRelay = std::make_unique<units::StateRelay>(world.replication);
    AddCommand(winCommand_.get());
    AddCommand(loseCommand_.get());
    for (World::LoadTask task : World::LoadTasks()) tasks.emplace_back(task);
}

GameScreen::~GameScreen() {
    // The console may still hold the map; the commands go with the screen.
    commands.clear();
    CloseNetwork();
}

void GameScreen::LoadStep(PlayerDriver* profile) {
    player = profile;
    if (!MapLoaded()) {
        if (tasks[nextTask](&world)) ++nextTask;
        return;
    }
    if (ready || startFailed) return;
    // Without its map a mission would be flown over an empty world: none starts.
    if (world.MapFailed()) {
        Debugger::Get().Printf("No mission starts: the world map %s did not load", World::MapFile);
        startFailed = true;
        return;
    }
    if (!StartMission()) {
        startFailed = true;
        return;
    }
    ready = true;
    WorldObject::sharedVisibilityMargin = 4.0f * (player && player->GetCamera() ? player->GetCamera()->farDistance : 0.0f);
    if (GameApp* app = GameApp::Existing()) app->missionLoadingScreen.AddProgress(1.0f);
}

bool GameScreen::StartMission() {
    RebuildGround();
    world.ResetForMission();
    if (netClient) {
        netClient->UnregisterHandler(&world.replication.clientHandler);
        netClient->RegisterHandler(&world.replication.clientHandler);
    }
    if (netServer) {
        netServer->UnregisterHandler(stateRelay.get());
        netServer->RegisterHandler(stateRelay.get());
    }

    GameApp* app = GameApp::Existing();
    const int32_t selected = app ? app->selectedMission : 0;
    const std::vector<SharedString> files = ListFiles(SharedString("Misc\\*.YPM"), true);
    if (selected < 0 || static_cast<size_t>(selected) >= files.size()) {
        Debugger::Get().Printf("No mission file at position %d of Misc\\*.YPM (%d found)", selected,
                               static_cast<int>(files.size()));
        return false;
    }
    SharedString path;
    SharedString::Format(path, "Misc\\%s", files[static_cast<size_t>(selected)].CStr());
    MissionRunner* runner = Globals().missionRunner.get();
    if (!runner) {
        Debugger::Get().Printf("No mission runner to load %s", path.CStr());
        return false;
    }
    // The runner names the file in its own line.
    if (!runner->Load(path)) return false;

    for (size_t level = 0; level < DomeMissions.size(); ++level)
        if (DomeMissions[level] == selected) world.skyDome.SetLevel(static_cast<int32_t>(level));

    world.skyBox.reset();
    Globals().lensFlare.reset();

    if (player) player->BeginMission(&world);

    const SharedString sky = runner->GetSkyName();
    world.skyBox = std::make_unique<SkyBox>(sky.CStr());
    if (player && player->GetCamera()) player->GetCamera()->SetBackgroundColour(world.skyBox->colour);
    if (world.skyBox->flare != 0) {
        const Vector3 sun = world.skyBox->sunDirection;
        Globals().lensFlare = std::make_unique<LensFlare>(&sun);
    }

    const int32_t kind = RunningMapKind();
    zk::Fighter* fighter = Globals().fighterManager ? Globals().fighterManager->GetPlayerFighter() : nullptr;
    if (kind >= MapAir && kind <= MapSea) {
        if (auto* own = dynamic_cast<units::Fighter*>(fighter)) {
            own->altitudeDisplayOffset = ZoneAltitudes[static_cast<size_t>(kind)].displayOffset;
            own->ceiling = ZoneAltitudes[static_cast<size_t>(kind)].ceiling;
        }
    }
    if (kind == MapLand && !world.placedObjectsAdded) {
        world.AddPlacedObjects();
        world.placedObjectsAdded = true;
    }
    if (kind == MapSea && fighter && world.reflection) world.reflection->AddObject(fighter);

    units::SetUpFlightPhysics(*world.physicsWorld);
    BindPlayerFighter();
    return true;
}

void GameScreen::HandleInput() {
    if (player) player->HandleKeys();
    if (!ui::KeyPressed(KeyEscape)) return;
    MenuSystem* menus = MenuSystem::Existing();
    if (!menus) return;
    SetFade(1.0f);
    menus->mainMenu.SetFade(1.0f);
    menus->mainMenu.OnEnter();
    if (Engine* engine = Engine::Instance()) engine->PopTo(&menus->mainMenu);
    if (GameApp* app = GameApp::Existing()) app->ReturnToMenus();
}

void GameScreen::Update() {
    const float dt = ui::FrameTime();
    // What is being updated stays until its update is over, whatever its messages do.
    const std::shared_ptr<NetServer> updatedServer = netServer;
    const std::shared_ptr<NetClient> updatedClient = netClient;
    if (netServer) {
        netServer->Update();
        // The counts of drop lines held back in a flood are told once their second is over.
        if (auto* part = dynamic_cast<units::FighterServerPart*>(boundServerPart_)) part->dropLines.TellOverdue();
        if (stateRelay) stateRelay->dropLines.TellOverdue();
    }
    if (netClient) netClient->Update(dt);
    // A member's session is lost when the host is gone (it left, or fell silent for the
    // network's time-out): nobody relays the match any more, so the pilot goes back to the
    // session list and is told why. The host's own client is connected to its own server.
    if (netClient && !netServer && netClient->sessionLost) {
        ReturnAfterLostHost();
        return;
    }
    replicationTimer += dt;
    if (replicationTimer > ReplicationPeriod) {
        world.replication.Update(replicationTimer);
        replicationTimer = 0.0f;
    }
    if (player) {
        player->Update();
        if (Camera* camera = player->GetCamera())
            camera->SetFarDistance((ViewDistanceSetting::Instance().Get() + 0.25f) * 25000.0f);
    }
}

void GameScreen::Render() {
    RenderFacility* render = ui::Render();
    Camera* camera = player ? player->GetCamera() : nullptr;
    // Without a pilot there is no view of the world (the screen is current only once one began
    // the mission).
    if (render && camera) {
        render->PushCamera(camera);
        render->Clear(7);
        world.Render(camera);
        render->PopCamera();
    }
    if (world.crosshairEnabled) {
        if (MissionRunner* runner = Globals().missionRunner.get()) runner->RenderMessages();
        const int mode = player ? player->GetViewMode() : -1;
        world.crosshairView = mode >= 0 && mode <= 2;
        if (player) player->RenderHud();
        if (world.renderStepDone != nullptr) world.renderStepDone("hud");
    }
    if (positionToggle->on && camera) {
        SpriteRenderer* sprites = ui::Sprites();
        if (!sprites) return;
        const float values[3] = {camera->position.x, camera->position.y, camera->position.z};
        const char* formats[3] = {"x = %f", "y = %f", "z = %f"};
        for (int i = 0; i < 3; ++i) {
            SharedString line;
            SharedString::Format(line, formats[i], static_cast<double>(values[i]));
            const float at[2] = {600.0f, 10.0f + 20.0f * static_cast<float>(i)};
            sprites->DrawText(line, at, 9, nullptr, nullptr, true);
        }
    }
}

void GameScreen::OnEnter() {
    // In flight the mouse is the stick's, in a window too; the menus give it back.
    if (InputFacility* input = ui::Input()) input->TakeMouse(true);
    if (player) player->ResumeLockTones();
    AddCommand(positionToggle.get());
    AddCommand(debugToggle.get());
}

void GameScreen::OnLeave() {
    if (InputFacility* input = ui::Input()) input->TakeMouse(false);
    if (GameApp* app = GameApp::Existing()) app->StopMusic();
    if (player) player->StopLockTones();
    RemoveCommand(positionToggle.get());
    RemoveCommand(debugToggle.get());
}

void GameScreen::BindPlayerFighter() {
    UnbindPlayerFighter();
    zk::Fighter* fighter = Globals().fighterManager ? Globals().fighterManager->GetPlayerFighter() : nullptr;
    auto* own = dynamic_cast<units::Fighter*>(fighter);
    if (!own) return;
    if (netServer) {
        // The fighter's handler judges senders by the match's roster, as the state relay does.
        if (auto* part = dynamic_cast<units::FighterServerPart*>(&own->ServerHandler()); part && stateRelay)
            part->roster = &stateRelay->roster;
        netServer->RegisterHandler(&own->ServerHandler());
        boundServerPart_ = &own->ServerHandler();
    }
    if (netClient) {
        netClient->RegisterHandler(&own->ClientHandler());
        boundClientPart_ = &own->ClientHandler();
    }
}

void GameScreen::UnbindPlayerFighter() {
    if (boundServerPart_ && netServer) netServer->UnregisterHandler(boundServerPart_);
    if (auto* part = dynamic_cast<units::FighterServerPart*>(boundServerPart_)) part->roster = nullptr;
    if (boundClientPart_ && netClient) netClient->UnregisterHandler(boundClientPart_);
    boundServerPart_ = nullptr;
    boundClientPart_ = nullptr;
}

void GameScreen::ReleaseHandlers() {
    UnbindPlayerFighter();
    if (netClient) netClient->UnregisterHandler(&world.replication.clientHandler);
    if (netServer) netServer->UnregisterHandler(stateRelay.get());
    // The next session's players are not this match's.
    if (stateRelay) stateRelay->roster = units::MatchRoster{};
    // The match's loading screen stays registered for the go message after the one that
    // entered the game; with the network gone it must not take the next session's messages.
    if (GameApp* app = GameApp::Existing(); app && app->multiplayerLoader) app->multiplayerLoader->Detach();
}

void GameScreen::ReturnAfterLostHost() {
    Debugger::Get().Log(1, "The connection to the host was lost: back to the session list");
    CloseNetwork();
    MenuSystem* menus = MenuSystem::Existing();
    Engine* engine = Engine::Instance();
    if (!menus || !engine) return;
    // The screen left (play or the match's loading) is not drawn beneath the list's fade.
    if (engine->current) engine->current->SetFade(1.0f);
    if (menus->resumeItem) menus->resumeItem->SetEnabled(false);
    engine->PopTo(&menus->mpSelect);
    if (engine->current == &menus->mpSelect) {
        menus->mpSelect.SetFade(1.0f);
        menus->mpSelect.OnEnter();
        menus->mpSelect.notice = Text(MPSelectScreen::HostLostText);
    } else {
        // A match not entered through the session list: the main menu then.
        MenuSystem::AbandonToMainMenu();
        return;
    }
    if (GameApp* app = GameApp::Existing()) app->ReturnToMenus();
}

void GameScreen::CloseNetwork() {
    ReleaseHandlers();
    world.replication.objects.clear();
    if (netClient) netClient->Disconnect();
    netClient.reset();
    netServer.reset();
}

void GameScreen::Reset() {
    ReleaseHandlers();
    if (netClient) netClient->Disconnect();
    netClient.reset();
    netServer.reset();
    ready = false;
    startFailed = false;
}

void GameScreen::ResetFighters() {
    auto* fighters = dynamic_cast<units::FighterManager*>(Globals().fighterManager.get());
    if (!fighters) return;
    for (units::Fighter* f : fighters->sides.side[0]) f->StartLoopSounds();
    for (units::Fighter* f : fighters->sides.side[1]) f->StartLoopSounds();
}

void GameScreen::RebuildGround() {
    if (MapLoaded()) world.RebuildGround();
}

void GameScreen::EndLevel(bool passed) {
    // A network game ends in its highscore list, not here.
    if (netClient) return;
    MenuSystem* menus = MenuSystem::Existing();
    if (!menus) return;
    EndOfLevelScreen& end = menus->endOfLevel;
    end.SetPassed(passed);
    end.SetFade(1.0f);
    end.OnEnter();
    if (Engine* engine = Engine::Instance()) engine->Switch(&end);
    if (GameApp* app = GameApp::Existing()) app->ReturnToMenus();
}

}  // namespace zk::app
