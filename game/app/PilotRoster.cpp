/*
 * Keeps one borrowed roster pointer, shared by the functions below.
 */
#include "game/app/PilotRoster.h"

namespace zk::app {

namespace {

PilotRoster*& Installed() {
    // Starts null, whatever the static initialisation order.
    static PilotRoster* roster = nullptr;
    return roster;
}

}  // namespace

PilotRoster* InstalledPilots() { return Installed(); }

PilotRoster& Pilots() { return *Installed(); }

void InstallPilotRoster(PilotRoster* roster) { Installed() = roster; }

}  // namespace zk::app
