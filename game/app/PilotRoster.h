#pragma once

#include "engine/core/SharedString.h"

#include <vector>

namespace zk {

class PlayerDriver;
class Sprite;

namespace app {

// The front end's view of the three pilot profiles. The player module builds them, above this
// layer, and the program's wiring installs its roster once; the program does not start without
// one. The profiles need the audio device and the resource factories, so a roster makes them on
// its first use, after start-up, never while the menus are built. Main thread only.
class PilotRoster {
public:
    static constexpr int Count = 3;

    virtual ~PilotRoster() = default;
    // The i-th profile (0..2), as the in-game screen drives it; null outside 0..2.
    virtual PlayerDriver* Profile(int index) = 0;
    virtual Sprite* Picture(int index) = 0;
    // Its description lines: a title, then the text.
    virtual std::vector<SharedString> Description(int index) = 0;
    // Its fighter type becomes the one the mission loader spawns for the player.
    virtual void MakeCurrent(int index) = 0;
    // The second name of its fighter type (what the mission loader spawns; the lobby's picture).
    virtual SharedString FighterTypeName(int index) = 0;
};

// The installed roster; null until the program's wiring installs one.
PilotRoster* InstalledPilots();
// The installed roster, for the screens that run only once the program has started (which
// checks that there is one).
PilotRoster& Pilots();
// Replaces the installed roster (the program's wiring once; tests around each case). The caller
// keeps it.
void InstallPilotRoster(PilotRoster* roster);

}  // namespace app
}  // namespace zk
