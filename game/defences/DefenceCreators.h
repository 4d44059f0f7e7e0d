#pragma once

namespace zk {
struct GameServices;
}

namespace zk::defences {

// Installs the creators the World uses for ships (Ship::Create), gun turrets and SAM sites.
void InstallDefenceCreators(GameServices& services);

} // namespace zk::defences
