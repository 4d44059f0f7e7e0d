#include "tools/datagen/Areas.h"

namespace zk::datagen {

void Missions(DataTree&) {}

}  // namespace zk::datagen
