#include "game/app/CommandLine.h"
#include "game/app/GameEntry.h"
#include "game/player/CockpitHud.h"
#include "game/player/NetworkSeams.h"
#include "game/player/PilotRoster.h"

int main(int argc, char** argv) {
    // The front end's pilots are the player module's profiles, made when first shown.
    zk::player::InstallPilotRoster();
    zk::player::InstallCockpitHud();
    zk::player::InstallNetworkSeams();
    return zk::RunGame(zk::ParseCommandLine(zk::JoinArguments(argc, argv)));
}
