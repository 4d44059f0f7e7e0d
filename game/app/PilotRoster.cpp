#include "game/app/PilotRoster.h"

#include "game/app/FixedViewPlayer.h"

#include <utility>

namespace zk::app {

namespace {

PilotRoster StandIn() {
    PilotRoster roster;
    roster.profile = [](int) -> PlayerDriver* {
        static FixedViewPlayer pilot;
        return &pilot;
    };
    return roster;
}

PilotRoster& Installed() {
    static PilotRoster roster = StandIn();
    return roster;
}

}  // namespace

void PilotRoster::Make() {
    if (made) return;
    made = true;
    if (create) create();
}

PlayerDriver* PilotRoster::Profile(int index) {
    Make();
    return profile ? profile(index) : nullptr;
}

Sprite* PilotRoster::Picture(int index) {
    Make();
    return picture ? picture(index) : nullptr;
}

std::vector<SharedString> PilotRoster::Description(int index) {
    Make();
    return description ? description(index) : std::vector<SharedString>{};
}

void PilotRoster::MakeCurrent(int index) {
    Make();
    if (makeCurrent) makeCurrent(index);
}

SharedString PilotRoster::FighterTypeName(int index) {
    Make();
    return fighterTypeName ? fighterTypeName(index) : SharedString();
}

PilotRoster& Pilots() { return Installed(); }

void InstallPilotRoster(PilotRoster roster) {
    roster.made = false;
    Installed() = std::move(roster);
}

void ForgetPilotRoster() { InstallPilotRoster(StandIn()); }

}  // namespace zk::app
