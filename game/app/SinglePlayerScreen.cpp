#include "game/app/SinglePlayerScreen.h"

namespace zk::app {

SinglePlayerScreen::SinglePlayerScreen() : MenuScreen(SharedString("Single player"), SharedString("Select.ZKT")) {}

}  // namespace zk::app
