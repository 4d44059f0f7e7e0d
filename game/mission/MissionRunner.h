#pragma once

#include "game/world/interfaces/MissionRunnerInterface.h"

#include "engine/core/SharedString.h"

#include <cstdint>
#include <vector>

namespace zk {
class World;
struct GameServices;
}

namespace zk::mission {

class Mission;

// Loads the chosen mission file, makes the player's fighter at its start, starts its objects, steps
// the mission clock and shows the mission's messages. One per World.
class MissionRunner : public zk::MissionRunner {
public:
    explicit MissionRunner(World* world);
    ~MissionRunner() override;
    MissionRunner(const MissionRunner&) = delete;
    MissionRunner& operator=(const MissionRunner&) = delete;

    // Clears the messages and drops the previous mission, reads the settings and the root from
    // the file, spawns the player's fighter "Player" at the start and starts the root's objects;
    // in single player the fighter manager's player index becomes the fighter's place. False
    // (one line naming the file, after the archive's own line when the archive failed) when the
    // file is missing or its top objects are not a MissionSettings and then a Mission; nothing is
    // spawned or started then.
    bool Load(const SharedString& path) override;
    // Starts the root's running objects, last first.
    void Start();
    // The mission clock advances by the frame time, then the timers are checked.
    void Update() override;
    // In a network game the application's map kind when it is 0, 1 or 2; else the mission's own;
    // the land map without a mission.
    int32_t GetMapKind() override;
    // The loaded mission's clock; 0 without one.
    float GetTime() override;
    // The loaded mission's player start, relative to its zone origin; false without one.
    bool GetPlayerStart(Vector3* start) override;
    // The message lines fading out over their duration; drawn while the HUD is shown.
    void RenderMessages() override;
    SharedString GetSkyName() override;
    static void ShowMessages(const std::vector<SharedString>& lines, float duration);
    // The message lines held now: empty once their time is over.
    static std::vector<SharedString> ShownMessages();

    // The loaded mission's root; null before a load and after a failed one.
    Mission* Root() const;
    // The runner made last and still alive (the World's), through which the mission objects
    // reach the world; null without one.
    static MissionRunner* Active();

    World* world;

private:
    // A counted reference; null before the first load and after a failed one.
    Mission* root_ = nullptr;
};

// Installs the creator the World's constructor uses for the program's mission runner, and the
// mission's kill and object-hit reporters.
void InstallMissionRunnerCreator(GameServices& services);
// The reporters alone: kills and destroyed map objects reach the running triggers.
void InstallMissionReporters(GameServices& services);

} // namespace zk::mission
