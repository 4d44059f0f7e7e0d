#pragma once

#include "tools/datagen/DataTree.h"

namespace zk::datagen {

// The parts of the effects area kept in files of their own.

// "models\<kind>_mesh*.zkm" for the four kinds of wreckage, and their textures.
void EffectsDebris(DataTree& tree);
// The ground explosion's boom.
void EffectsSounds(DataTree& tree);

}  // namespace zk::datagen
