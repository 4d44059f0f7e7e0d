#include "tools/datagen/Areas.h"

namespace zk::datagen {

void MultiplayerArt(DataTree&) {}

void MultiplayerTexts(LanguageFile&) {}

}  // namespace zk::datagen
