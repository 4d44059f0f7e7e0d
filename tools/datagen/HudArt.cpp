#include "tools/datagen/Areas.h"

namespace zk::datagen {

void HudArt(DataTree& tree)
{
    (void)tree;
}

void HudTexts(LanguageFile& file)
{
    (void)file;
}

}  // namespace zk::datagen
