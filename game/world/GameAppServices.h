#pragma once

#include <cstdint>

namespace zk {

class Font;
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
    // A fighter downed by the player's guns or rockets: the single-player score's kill count.
    virtual void CountPlayerKill() {}
    // The map kind of a network game (0 Air, 1 Land, 2 Sea); anything else leaves the mission's
    // own.
    virtual int32_t GetMultiplayerMapKind() { return -1; }
    // The font of the mission's message lines; null draws them in the engine's default font.
    virtual Font* GetMessageFont() { return nullptr; }
    // The local player's fighter went down with a single-player score above 0: the score enters
    // the highscore table (or not) and is reset, and the settings are saved. The type's first name
    // goes in the row.
    virtual void RecordHighscore(const char* fighterTypeName) { (void)fighterTypeName; }
    // The network game's score table: eight rows {kills, deaths} by player index, 16 values; null
    // without a game application.
    virtual int32_t* GetScoreTable() { return nullptr; }
};

} // namespace zk
