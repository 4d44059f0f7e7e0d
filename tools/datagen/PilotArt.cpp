#include "tools/datagen/Areas.h"

namespace zk::datagen {

void PilotArt(DataTree& tree)
{
    (void)tree;
}

void PilotTexts(LanguageFile& file)
{
    (void)file;
}

}  // namespace zk::datagen
