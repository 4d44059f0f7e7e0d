// zkdata: writes the game's data tree (textures, sprites, sounds, music, language texts) from
// code. The same build gives the same bytes: nothing depends on the time, the machine or the
// order of the file system.

#include "tools/datagen/Areas.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zkdata <output folder>\n");
        return 2;
    }
    zk::datagen::DataTree tree(argv[1]);
    const bool ok = zk::datagen::GenerateAll(tree);
    for (const std::string& failed : tree.Failed()) std::fprintf(stderr, "zkdata: could not write %s\n", failed.c_str());
    if (!ok) {
        std::fprintf(stderr, "zkdata: the data tree in %s is incomplete\n", argv[1]);
        return 1;
    }
    std::printf("zkdata: %zu files written to %s\n", tree.Written().size(), argv[1]);
    return 0;
}
