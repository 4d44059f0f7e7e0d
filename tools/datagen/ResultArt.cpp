#include "tools/datagen/Areas.h"

namespace zk::datagen {

void ResultArt(DataTree& tree)
{
    (void)tree;
}

void ResultTexts(LanguageFile& file)
{
    (void)file;
}

}  // namespace zk::datagen
