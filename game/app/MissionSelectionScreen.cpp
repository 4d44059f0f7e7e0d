#include "game/app/MissionSelectionScreen.h"

namespace zk::app {

MissionSelectionScreen::MissionSelectionScreen()
    : MenuScreen(SharedString("Mission Selection"), SharedString("Mission.ZKT")) {}

MissionBriefingScreen::MissionBriefingScreen()
    : MenuScreen(SharedString("Mission Briefing"), SharedString("Loading.ZKT")) {}

}  // namespace zk::app
