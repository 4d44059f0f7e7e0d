#pragma once

namespace zk {

class GameApp;

// The program's wiring: installs every service through which a lower game area reaches a higher
// one, once, before the menu system builds the World. The application answers the world, the
// units and the missions (its in-game and loading screens, the effects group, the player's
// fighter slot and chosen fighter type, the score, the end of the level, the player's camera);
// the creators make the fighter manager, the weapon managers, the crosshair, the ships, turrets
// and SAM sites and the mission runner; the reporters reach the mission's triggers; the pilot
// roster gives the front end the player's profiles. Installing again binds the services to the
// application given last.
void InstallProgramServices(GameApp& app);

}  // namespace zk
