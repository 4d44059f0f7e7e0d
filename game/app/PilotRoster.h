#pragma once

#include "engine/core/SharedString.h"

#include <functional>
#include <vector>

namespace zk {

class PlayerDriver;
class Sprite;

namespace app {

// The front end's view of the three pilot profiles. The player module builds them, above this
// layer, so the program installs functions that reach them (player::InstallPilotRoster). The
// profiles need the audio device and the resource factories, so they are made on first use,
// after start-up, never while the menus are built. Main thread only.
struct PilotRoster {
    static constexpr int Count = 3;

    // Makes the profiles; the roster calls it once, before the first use of the others.
    std::function<void()> create;
    // The i-th profile (0..2), as the in-game screen drives it.
    std::function<PlayerDriver*(int index)> profile;
    std::function<Sprite*(int index)> picture;
    // Its description lines: a title, then the text.
    std::function<std::vector<SharedString>(int index)> description;
    // Its fighter type becomes the one the mission loader spawns for the player.
    std::function<void(int index)> makeCurrent;
    // The second name of its fighter type (what the mission loader spawns; the lobby's picture).
    std::function<SharedString(int index)> fighterTypeName;

    // Each makes the profiles first; an empty function answers null, nothing or an empty name, or does nothing.
    PlayerDriver* Profile(int index);
    Sprite* Picture(int index);
    std::vector<SharedString> Description(int index);
    void MakeCurrent(int index);
    SharedString FighterTypeName(int index);

    bool made = false;

private:
    void Make();
};

// The installed roster. Until one is installed every profile is one stand-in pilot with a fixed
// view behind the player's fighter, without picture or description (the game application alone).
PilotRoster& Pilots();
// Replaces the installed roster; its profiles are made again on first use.
void InstallPilotRoster(PilotRoster roster);
// Back to the stand-in.
void ForgetPilotRoster();

}  // namespace app
}  // namespace zk
