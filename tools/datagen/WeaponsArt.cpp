/*
 * Fills the one tree with the weapons' models and textures, then their sounds.
 */
#include "tools/datagen/Areas.h"
#include "tools/datagen/WeaponsKit.h"

namespace zk::datagen {

void WeaponsArt(DataTree& tree)
{
    WeaponsModels(tree);
    WeaponsSounds(tree);
}

}  // namespace zk::datagen
