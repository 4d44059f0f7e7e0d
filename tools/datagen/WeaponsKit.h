#pragma once
// The parts of the weapons area: the meshes and their textures, and the sounds.

#include "tools/datagen/DataTree.h"

namespace zk::datagen {

// "Models\gunmouth.ZKM", "Models\Rocket.ZKM", "Models\bomb.ZKM", "Models\Explosion.ZKM", the
// tracer "gtrail.zkt" and the meshes' textures.
void WeaponsModels(DataTree& tree);
// The ricochets, the rocket launches, the rockets' and bombs' blast, the bomb release and the
// flare, in "Audio".
void WeaponsSounds(DataTree& tree);

}  // namespace zk::datagen
