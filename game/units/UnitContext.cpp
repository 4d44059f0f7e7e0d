/*
 * Gives units a view of the running game by looking up the installed services on every call, with
 * a fixed answer where one is absent. Only the debug switch is state kept here.
 */
#include "game/units/UnitContext.h"

#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"
#include "game/world/MapKind.h"
#include "game/world/interfaces/GameScreenInterface.h"
#include "game/world/interfaces/MissionRunnerInterface.h"

namespace zk::units {

int32_t CurrentMapKind()
{
    MissionRunner* runner = Globals().missionRunner.get();
    return runner != nullptr ? runner->GetMapKind() : MapLand;
}

bool IsNetworkGame()
{
    return InstalledNetClient() != nullptr;
}

float MissionTime()
{
    MissionRunner* runner = Globals().missionRunner.get();
    return runner != nullptr ? runner->GetTime() : 0.0f;
}

void SetPlayerViewMode(int32_t mode)
{
    // Without an installed application the request is dropped.
    if (GameAppServices* app = InstalledGameServices().app)
        app->SetPlayerViewMode(mode);
}

uint8_t& DebugSwitch()
{
    // One value for the whole process, handed out by reference so that a caller's write is seen by
    // every later reader.
    static uint8_t on = 0;
    return on;
}

} // namespace zk::units
