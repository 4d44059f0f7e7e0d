/*
 * Fills in the creator callbacks of GameServices, so that code holding only that struct can make
 * ships and ground defences without including their classes.
 */
#include "game/defences/DefenceCreators.h"

#include "game/defences/GunTurret.h"
#include "game/defences/SamSite.h"
#include "game/defences/Ship.h"
#include "game/world/GameServices.h"

namespace zk::defences {

void InstallDefenceCreators(GameServices& services)
{
    // A plain pointer, since Ship keeps ownership; null when the type is not valid.
    services.ship = [](const SharedString& typeName, const SharedString& name, int32_t side) -> zk::Ship* {
        return Ship::Create(typeName, name, side);
    };
    services.gunTurret = [](const SharedString& name, const Vector3& at) -> std::unique_ptr<zk::GunTurret> {
        return std::make_unique<GunTurret>(name, at.x, at.y, at.z);
    };
    services.samSite = [](const SharedString& name, const Vector3& at) -> std::unique_ptr<zk::SamSite> {
        return std::make_unique<SamSite>(name, at.x, at.y, at.z);
    };
}

} // namespace zk::defences
