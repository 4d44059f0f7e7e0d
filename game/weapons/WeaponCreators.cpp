/*
 * Puts factory functions for the weapon managers and the crosshair into the services record, so
 * that a caller holding only GameServices can create them without including their classes.
 */
#include "game/weapons/WeaponCreators.h"

#include "game/weapons/BombManager.h"
#include "game/weapons/Crosshair.h"
#include "game/weapons/RocketManager.h"
#include "game/weapons/SamRocketManager.h"
#include "game/weapons/TracerManager.h"
#include "game/world/GameServices.h"

namespace zk::weapons {

void InstallWeaponCreators(GameServices& services)
{
    // Nothing is built here; the lambdas capture nothing, so they outlive this call.
    services.tracerManager = [] { return std::make_unique<TracerManager>(); };
    services.rocketManager = [](int32_t poolSize) { return std::make_unique<RocketManager>(poolSize); };
    services.bombManager = [](int32_t poolSize) { return std::make_unique<BombManager>(poolSize); };
    services.samRocketManager = [](int32_t poolSize) { return std::make_unique<SamRocketManager>(poolSize); };
    services.crosshair = [] { return std::make_unique<Crosshair>(); };
}

} // namespace zk::weapons
