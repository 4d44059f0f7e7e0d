/*
 * Answers a fighter's questions about the mission clock, the map kind and the network game from
 * one shared set of hooks and the installed game services, with a neutral answer where one of them
 * is absent.
 */
#include "game/units/FighterHooks.h"

#include "game/world/GameAppServices.h"
#include "game/world/GameScreen.h"
#include "game/world/GameServices.h"
#include "game/world/MapKind.h"
#include "game/world/MissionRunner.h"

#include <utility>

namespace zk::units {

FighterHooks& Hooks()
{
    // Built at the first call, so it can be used at any point of start-up.
    static FighterHooks hooks;
    return hooks;
}

void InstallFighterHooks(FighterHooks hooks) { Hooks() = std::move(hooks); }

int32_t CurrentMapKind()
{
    MissionRunner* runner = Globals().missionRunner.get();
    return runner != nullptr ? runner->GetMapKind() : MapLand;
}

bool IsNetworkGame()
{
    GameAppServices* app = InstalledGameServices().app;
    GameScreen* screen = app != nullptr ? app->GetGameScreen() : nullptr;
    return screen != nullptr && screen->GetNetClient() != nullptr;
}

float MissionTime() { return Hooks().missionTime ? Hooks().missionTime() : 0.0f; }

uint8_t& DebugSwitch()
{
    static uint8_t on = 0;
    return on;
}

} // namespace zk::units
