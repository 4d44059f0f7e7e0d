#pragma once

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>

namespace zk {

// Runs the missions; one global instance, made by the World's constructor.
class MissionRunner {
public:
    virtual ~MissionRunner() = default;
    // Advances the running mission's clock by the frame time and fires due timers.
    virtual void Update() = 0;
    // The running mission's map kind (MapKind).
    virtual int32_t GetMapKind() = 0;
    // The running mission's clock in seconds; 0 before a mission is loaded.
    virtual float GetTime() = 0;
    // The running mission's player start, relative to its zone origin; false without a mission.
    virtual bool GetPlayerStart(Vector3* start) = 0;
    // Reads a mission file, makes the player's fighter and starts the mission's objects; false
    // (with one line naming the file) when the file is not a mission.
    virtual bool Load(const SharedString& path) = 0;
    // The mission's message lines, drawn while the cockpit display is shown.
    virtual void RenderMessages() = 0;
    // The sky named by the loaded mission's settings; empty without a mission.
    virtual SharedString GetSkyName() = 0;
};

} // namespace zk
