#include "tools/datagen/Areas.h"

namespace zk::datagen {

void IntroArt(DataTree& tree)
{
    (void)tree;
}

}  // namespace zk::datagen
