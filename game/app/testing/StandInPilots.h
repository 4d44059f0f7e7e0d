#pragma once
// A test's pilot roster for the application's own tests, which run without the player module:
// the profiles and fighter-type names the case gives, else one stand-in pilot with a fixed view
// for every profile, without picture, description or type name.

#include "game/app/PilotRoster.h"
#include "game/app/testing/FixedViewPlayer.h"

#include <vector>

namespace zk::app::testing {

class StandInPilots final : public PilotRoster {
public:
    PlayerDriver* Profile(int index) override {
        if (profiles.empty()) return index >= 0 && index < Count ? &fixedView : nullptr;
        return index >= 0 && static_cast<size_t>(index) < profiles.size() ? profiles[static_cast<size_t>(index)] : nullptr;
    }
    Sprite* Picture(int) override { return nullptr; }
    std::vector<SharedString> Description(int) override { return {}; }
    void MakeCurrent(int index) override { current = index; }
    SharedString FighterTypeName(int index) override {
        return index >= 0 && static_cast<size_t>(index) < typeNames.size() ? typeNames[static_cast<size_t>(index)]
                                                                           : SharedString();
    }

    std::vector<PlayerDriver*> profiles;
    std::vector<SharedString> typeNames;
    int current = -1;
    FixedViewPlayer fixedView;
};

// Installs a roster while it lives and puts back the one installed before.
class ScopedPilots {
public:
    explicit ScopedPilots(PilotRoster* roster) : previous_(InstalledPilots()) { InstallPilotRoster(roster); }
    ~ScopedPilots() { InstallPilotRoster(previous_); }
    ScopedPilots(const ScopedPilots&) = delete;
    ScopedPilots& operator=(const ScopedPilots&) = delete;

private:
    PilotRoster* previous_;
};

}  // namespace zk::app::testing
