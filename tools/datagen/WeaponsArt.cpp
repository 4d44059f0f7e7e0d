#include "tools/datagen/Areas.h"

namespace zk::datagen {

void WeaponsArt(DataTree&) {}

}  // namespace zk::datagen
