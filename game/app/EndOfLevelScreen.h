#pragma once

#include "engine/ui/MenuScreen.h"

namespace zk::app {

// The screen a single-player level ends on, "EndLevel": the result picture and text; a key or
// click leads on (to the mission selection after a pass, to the highscores after a failure).
class EndOfLevelScreen final : public MenuScreen {
public:
    EndOfLevelScreen();
    void SetPassed(bool value) { passed = value; }

    bool passed = false;
};

}  // namespace zk::app
