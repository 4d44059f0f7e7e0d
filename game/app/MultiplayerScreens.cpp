/*
 * Builds two network menu screens from fixed strings and lets the host button disable the resume
 * item.
 */
#include "game/app/MultiplayerScreens.h"

#include "game/app/MenuSystem.h"

#include "engine/ui/MenuItem.h"

namespace zk::app {

MPSelectScreen::MPSelectScreen() : MenuScreen(SharedString("MP Select"), SharedString("MPSelect.ZKT")) {}

MPStartScreen::MPStartScreen() : MenuScreen(SharedString("MPStart"), SharedString("MPStart.ZKT")) {}

void HostButton::Execute() {
    // The handler may have no item.
    if (MenuItem* resume = ResumeGameHandler::Instance().item) resume->SetEnabled(false);
}

}  // namespace zk::app
