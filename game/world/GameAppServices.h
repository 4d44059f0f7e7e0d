#pragma once

#include <cstdint>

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
    // The saved index of this machine's fighter in side 0's list; the fighter manager copies it
    // when it is made.
    virtual int32_t GetPlayerFighterSlot() { return 0; }
};

} // namespace zk
