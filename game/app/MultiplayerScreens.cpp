#include "game/app/MultiplayerScreens.h"

namespace zk::app {

MPSelectScreen::MPSelectScreen() : MenuScreen(SharedString("MP Select"), SharedString("MPSelect.ZKT")) {}

MPStartScreen::MPStartScreen() : MenuScreen(SharedString("MPStart"), SharedString("MPStart.ZKT")) {}

}  // namespace zk::app
