#include "tools/datagen/Areas.h"

namespace zk::datagen {

void SkyArt(DataTree&) {}

}  // namespace zk::datagen
