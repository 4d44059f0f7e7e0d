#include "tools/datagen/Areas.h"

namespace zk::datagen {

void CrosshairArt(DataTree& tree)
{
    (void)tree;
}

}  // namespace zk::datagen
