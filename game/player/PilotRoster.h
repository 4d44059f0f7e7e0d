#pragma once

namespace zk::player {

// Installs the front end's pilot roster on this module's three profiles (made on first use).
void InstallPilotRoster();

}  // namespace zk::player
