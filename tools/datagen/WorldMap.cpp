#include "tools/datagen/Areas.h"

namespace zk::datagen {

void WorldMap(DataTree&) {}

}  // namespace zk::datagen
