#include "tools/datagen/Areas.h"

namespace zk::datagen {

void MissionLoadArt(DataTree&) {}

}  // namespace zk::datagen
