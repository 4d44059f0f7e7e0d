#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>

namespace zk {

class Font;
class GameScreen;
class MissionLoadingScreen;
class SoundGroup;

// What the world, the units and the missions reach of the game application and the player above
// them. The program's wiring installs its one implementation through InstallGameServices; every
// operation is pure, so an implementation cannot leave one out.
class GameAppServices {
public:
    virtual ~GameAppServices() = default;
    virtual GameScreen* GetGameScreen() = 0;
    virtual MissionLoadingScreen* GetMissionLoadingScreen() = 0;
    // The in-game effects group: the map's ground sounds join it, explosions play at its volume.
    virtual SoundGroup* GetEffectsGroup() = 0;
    // The saved index of this machine's fighter in side 0's list; the fighter manager copies it
    // when it is made.
    virtual int32_t GetPlayerFighterSlot() = 0;
    // A fighter downed by the player's guns or rockets: the single-player score's kill count.
    virtual void CountPlayerKill() = 0;
    // The map kind of a network game (0 Air, 1 Land, 2 Sea); anything else leaves the mission's
    // own.
    virtual int32_t GetMultiplayerMapKind() = 0;
    // The font of the mission's message lines; null draws them in the engine's default font.
    virtual Font* GetMessageFont() = 0;
    // The local player's fighter went down with a single-player score above 0: the score enters
    // the highscore table (or not) and is reset, and the settings are saved. The type's first name
    // goes in the row.
    virtual void RecordHighscore(const char* fighterTypeName) = 0;
    // The network game's score table: eight rows {kills, deaths} by player index, 16 values.
    virtual int32_t* GetScoreTable() = 0;
    // The request name of the fighter type the player chose ("F16" when none is chosen); the
    // mission spawns the player's fighter of that type.
    virtual SharedString GetPlayerFighterType() = 0;
    // The mission's end action: the level ends on the end-of-level screen as passed or failed,
    // through the in-game screen's own sequence.
    virtual void EndLevel(bool passed) = 0;
    // The local player's camera switches to a view mode (the fighter's death and ditching views).
    virtual void SetPlayerViewMode(int32_t mode) = 0;
};

} // namespace zk
