#include "tools/datagen/Areas.h"

namespace zk::datagen {

void EffectsArt(DataTree&) {}

}  // namespace zk::datagen
