/*
 * Holds two program-wide sets behind accessor functions: the services the wiring installs and the
 * objects made for the World. Functions of Ship, Mission and ObjectHitTrigger forward to whatever
 * service is installed at the moment of the call, and an empty entry turns that call into null or
 * nothing. ResetGameGlobals drops the objects and clears the class-wide pointers to them, but
 * leaves the services installed.
 */
#include "game/world/GameServices.h"

#include "game/world/CloudField.h"
#include "game/world/interfaces/CrosshairInterface.h"
#include "game/world/Debris.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/FireEmitter.h"
#include "game/world/FlareEmitter.h"
#include "game/world/GroundExplosion.h"
#include "game/world/GameAppServices.h"
#include "game/world/GroundHitEmitter.h"
#include "game/world/interfaces/GameScreenInterface.h"
#include "game/world/LensFlare.h"
#include "game/world/SmokeEmitter.h"
#include "game/world/SmokeTrail.h"
#include "game/world/SpriteExplosionEmitter.h"
#include "game/world/WorldSmokeEmitter.h"
#include "game/world/interfaces/MissionInterface.h"
#include "game/world/interfaces/MissionRunnerInterface.h"
#include "game/world/ObjectHitTrigger.h"
#include "game/world/interfaces/ShipInterface.h"
#include "game/world/StaticTarget.h"
#include "game/world/WeaponManagers.h"
#include "game/world/WorldObject.h"

#include <utility>

namespace zk {

namespace {

// Built on first use, so it can be called while other statics are still being initialised.
GameServices& Installed()
{
    static GameServices services;
    return services;
}

} // namespace

Mission* Mission::running = nullptr;

void InstallGameServices(GameServices services)
{
    // The whole set is replaced, so entries empty in the new one end up empty here rather than
    // keeping their old value.
    Installed() = std::move(services);
}

const GameServices& InstalledGameServices()
{
    return Installed();
}

NetClient* InstalledNetClient()
{
    GameAppServices* app = Installed().app;
    GameScreen* screen = app != nullptr ? app->GetGameScreen() : nullptr;
    return screen != nullptr ? screen->GetNetClient() : nullptr;
}

const char* MissingService(const GameServices& services)
{
    // The order here decides which name comes back when several are empty; a new entry in
    // GameServices needs a row, or its absence goes unnoticed.
    const std::pair<bool, const char*> entries[] = {
        {bool(services.missionRunner), "missionRunner"},
        {bool(services.fighterManager), "fighterManager"},
        {bool(services.tracerManager), "tracerManager"},
        {bool(services.rocketManager), "rocketManager"},
        {bool(services.bombManager), "bombManager"},
        {bool(services.samRocketManager), "samRocketManager"},
        {bool(services.crosshair), "crosshair"},
        {bool(services.ship), "ship"},
        {bool(services.gunTurret), "gunTurret"},
        {bool(services.samSite), "samSite"},
        {bool(services.reportKill), "reportKill"},
        {bool(services.reportObjectHit), "reportObjectHit"},
        {services.app != nullptr, "app"},
    };
    for (const auto& [present, name] : entries)
        if (!present)
            return name;
    return nullptr;
}

GameGlobals& Globals()
{
    static GameGlobals globals;
    return globals;
}

// Defaulted here rather than in the header because unique_ptr can delete only complete types, and
// the header just forward-declares them.
GameGlobals::GameGlobals() = default;
GameGlobals::~GameGlobals() = default;
GameGlobals::GameGlobals(GameGlobals&&) noexcept = default;
GameGlobals& GameGlobals::operator=(GameGlobals&&) noexcept = default;

// The move at the end leaves the pointers in Globals() null before the first destructor runs, so
// code reached from a destructor finds nothing there.
void ResetGameGlobals()
{
    // The class-wide pointers the World set must not outlive the managers they point at.
    GameGlobals& g = Globals();
    WorldObjectEffects& effects = WorldObject::effects;
    // Cleared only when it points at the object about to go, so an effect set from elsewhere
    // survives.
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
    // Calling an empty std::function would throw bad_function_call, hence the test.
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
