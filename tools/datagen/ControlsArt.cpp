#include "tools/datagen/Areas.h"

namespace zk::datagen {

void ControlsArt(DataTree& tree)
{
    (void)tree;
}

void ControlsTexts(LanguageFile& file)
{
    (void)file;
}

}  // namespace zk::datagen
