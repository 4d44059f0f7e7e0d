#include "game/app/CommandLine.h"
#include "game/app/GameEntry.h"
#include "game/app/MenuSystem.h"
#include "game/player/Player.h"

int main(int argc, char** argv) {
    // The pilot profiles need the audio device and the factories, so they are made when the
    // first mission starts, after start-up.
    zk::MenuSystem::pilotProvider = []() -> zk::PlayerDriver* {
        static const bool made = [] {
            zk::player::Player::CreateProfiles();
            zk::player::Player::SetCurrentFighterType(zk::player::Player::ProfileType(0));
            return true;
        }();
        (void)made;
        return zk::player::Player::Profile(0);
    };
    return zk::RunGame(zk::ParseCommandLine(zk::JoinArguments(argc, argv)));
}
