#include "game/world/GameServices.h"

#include "game/world/CloudField.h"
#include "game/world/Crosshair.h"
#include "game/world/Debris.h"
#include "game/world/FighterManager.h"
#include "game/world/FireEmitter.h"
#include "game/world/FlareEmitter.h"
#include "game/world/GroundExplosion.h"
#include "game/world/GroundHitEmitter.h"
#include "game/world/LensFlare.h"
#include "game/world/SmokeEmitter.h"
#include "game/world/SmokeTrail.h"
#include "game/world/SpriteExplosionEmitter.h"
#include "game/world/WorldSmokeEmitter.h"
#include "game/world/Mission.h"
#include "game/world/MissionRunner.h"
#include "game/world/ObjectHitTrigger.h"
#include "game/world/Ship.h"
#include "game/world/StaticTarget.h"
#include "game/world/WeaponManagers.h"
#include "game/world/WorldObject.h"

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

GameGlobals::GameGlobals() = default;
GameGlobals::~GameGlobals() = default;
GameGlobals::GameGlobals(GameGlobals&&) noexcept = default;
GameGlobals& GameGlobals::operator=(GameGlobals&&) noexcept = default;

void ResetGameGlobals()
{
    // The class-wide pointers the World set must not outlive the managers they point at.
    GameGlobals& g = Globals();
    WorldObjectEffects& effects = WorldObject::effects;
    if (effects.smokeTrail == g.smokeTrail.get())
        effects.smokeTrail = nullptr;
    if (effects.groundExplosion == g.groundExplosion.get())
        effects.groundExplosion = nullptr;
    if (effects.debris == g.debris.get())
        effects.debris = nullptr;
    if (effects.spriteExplosion == g.spriteExplosionEmitter.get())
        effects.spriteExplosion = nullptr;
    if (StaticTarget::explosions == g.groundExplosion.get())
        StaticTarget::explosions = nullptr;
    // Moved out first so that they go in reverse order of construction.
    GameGlobals gone(std::move(g));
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
