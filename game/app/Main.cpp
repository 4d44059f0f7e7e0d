#include "game/app/CommandLine.h"
#include "game/app/GameEntry.h"

int main(int argc, char** argv) {
    return zk::RunGame(zk::ParseCommandLine(zk::JoinArguments(argc, argv)));
}
