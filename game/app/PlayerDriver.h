#pragma once

#include "engine/core/SharedString.h"

namespace zk {

class Camera;
class World;

namespace units {
class Fighter;
}

// What the in-game screen and the mission loading screen drive of the pilot profile: its mission
// start, its keys, its frame (which runs the World's update, its camera and its controller), its
// cockpit display, its camera and controller and its lock tones. The player module implements it,
// above this layer; the front end reaches its profiles through the installed pilot roster.
class PlayerDriver {
public:
    virtual ~PlayerDriver() = default;

    // The pilot's share of a mission start, once the mission's objects exist.
    virtual void BeginMission(World* world) = 0;
    virtual void HandleKeys() = 0;
    // Runs the World's update, then the camera and the controller.
    virtual void Update() = 0;
    // The cockpit display, drawn after the mission messages.
    virtual void RenderHud() = 0;

    // The mission camera; the screen pushes it around the world's render.
    virtual Camera* GetCamera() = 0;
    // The camera's view mode (0, 1 and 2 show the crosshair).
    virtual int GetViewMode() = 0;
    // The camera switches to a view mode (the fighter's death, ditching and landing views).
    virtual void SetViewMode(int mode) = 0;
    virtual void SetControllerEnabled(bool enabled) = 0;
    // The camera and the controller follow this fighter from now on (a network match gives the
    // player its aircraft after the mission start). Pilots without either ignore it.
    virtual void AttachFighter(units::Fighter* fighter) = 0;

    // Clears both lock-tone flags (a new game starts without tones).
    virtual void ClearLockTones() = 0;
    virtual void ResumeLockTones() = 0;
    virtual void StopLockTones() = 0;

    // The loading screen's caption: the pilot's name and the chosen fighter type's name.
    virtual SharedString GetName() = 0;
    virtual SharedString GetFighterTypeName() = 0;
};

}  // namespace zk
