#pragma once

namespace zk {

class GameScreen;
class MissionLoadingScreen;
class SoundGroup;

// What the world reads of the game application; the application installs itself through
// InstallGameServices.
class GameAppServices {
public:
    virtual ~GameAppServices() = default;
    virtual GameScreen* GetGameScreen() = 0;
    virtual MissionLoadingScreen* GetMissionLoadingScreen() = 0;
    // The in-game effects group: the map's ground sounds join it, explosions play at its volume.
    virtual SoundGroup* GetEffectsGroup() = 0;
};

} // namespace zk
