#pragma once

// The network game's front-end screens: the session list, the lobby and the match loading screen.
#include "game/app/MPLoadingScreen.h"
#include "game/app/MPSelectScreen.h"
#include "game/app/MPStartScreen.h"
