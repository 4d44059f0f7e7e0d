#include "tools/datagen/Areas.h"

namespace zk::datagen {

void MissionMenuArt(DataTree& tree)
{
    (void)tree;
}

void MissionMenuTexts(LanguageFile& file)
{
    (void)file;
}

}  // namespace zk::datagen
