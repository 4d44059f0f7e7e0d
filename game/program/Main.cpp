/*
 * Runs the game from its command line.
 */
#include "game/app/CommandLine.h"
#include "game/app/GameEntry.h"
#include "game/program/ProgramServices.h"

int main(int argc, char** argv) {
    // The wiring is passed uncalled; RunGame's result becomes the exit code.
    return zk::RunGame(zk::ParseCommandLine(zk::JoinArguments(argc, argv)), zk::InstallProgramServices);
}
