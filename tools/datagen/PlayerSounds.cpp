#include "tools/datagen/Areas.h"

namespace zk::datagen {

void PlayerSounds(DataTree&) {}

}  // namespace zk::datagen
