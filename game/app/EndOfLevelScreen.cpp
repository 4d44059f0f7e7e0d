#include "game/app/EndOfLevelScreen.h"

namespace zk::app {

EndOfLevelScreen::EndOfLevelScreen() : MenuScreen(SharedString("EndLevel"), SharedString()) {}

}  // namespace zk::app
