#pragma once

namespace zk {
struct GameServices;
}

namespace zk::weapons {

// Installs the creators the World's constructor uses for the tracer, rocket, bomb and SAM rocket
// managers and the crosshair.
void InstallWeaponCreators(GameServices& services);

} // namespace zk::weapons
