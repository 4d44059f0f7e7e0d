#pragma once

namespace zk {

class GameApp;

// Installs what the World's constructor and the mission start reach of the game: the application
// (its in-game and loading screens, the effects group, the player's fighter slot), the fighter
// manager's and the mission runner's creators, the runner's operations for the in-game screen,
// and the chosen fighter type and the end of the level for the runner. Runs once, before the
// menu system builds the World.
void InstallProgramServices(GameApp& app);

}  // namespace zk
