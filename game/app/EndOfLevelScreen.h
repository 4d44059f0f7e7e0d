#pragma once

#include "engine/core/MLP.h"

namespace zk::app {

// The screen a level ends on. So far it only keeps whether the level was passed; its texts,
// score and continue come with the front end.
class EndOfLevelScreen final : public MLP {
public:
    EndOfLevelScreen() { name = "End of level"; }
    void SetPassed(bool value) { passed = value; }
    bool IsInitialised() override { return true; }

    bool passed = false;
};

}  // namespace zk::app
