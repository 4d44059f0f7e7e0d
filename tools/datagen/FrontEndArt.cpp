#include "tools/datagen/Areas.h"

namespace zk::datagen {

void FrontEndArt(DataTree& tree)
{
    (void)tree;
}

void FrontEndTexts(LanguageFile& file)
{
    (void)file;
}

}  // namespace zk::datagen
