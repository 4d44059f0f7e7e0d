#pragma once

namespace zk {

// The loading screen of a mission, as the map loading tasks reach it.
class MissionLoadingScreen {
public:
    virtual ~MissionLoadingScreen() = default;
    // Adds to the progress of the bar, full at 1.0.
    virtual void AddProgress(float amount) = 0;
};

} // namespace zk
