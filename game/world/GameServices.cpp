#include "game/world/GameServices.h"

#include "game/world/Crosshair.h"
#include "game/world/FighterManager.h"
#include "game/world/Mission.h"
#include "game/world/MissionRunner.h"
#include "game/world/ObjectHitTrigger.h"
#include "game/world/Ship.h"
#include "game/world/WeaponManagers.h"

#include <utility>

namespace zk {

namespace {

GameServices& Installed()
{
    static GameServices services;
    return services;
}

} // namespace

Mission* Mission::running = nullptr;

void InstallGameServices(GameServices services)
{
    Installed() = std::move(services);
}

const GameServices& InstalledGameServices()
{
    return Installed();
}

GameGlobals& Globals()
{
    static GameGlobals globals;
    return globals;
}

void ResetGameGlobals()
{
    Globals() = GameGlobals{};
}

Ship* Ship::Create(const SharedString& typeName, const SharedString& name, int32_t side)
{
    const auto& create = Installed().ship;
    return create ? create(typeName, name, side) : nullptr;
}

void Mission::ReportKill(int32_t side, const SharedString& name, int32_t kind)
{
    if (const auto& report = Installed().reportKill)
        report(side, name, kind);
}

void ObjectHitTrigger::ReportObjectHit(const SharedString& name)
{
    if (const auto& report = Installed().reportObjectHit)
        report(name);
}

} // namespace zk
