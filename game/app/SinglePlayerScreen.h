#pragma once

#include "game/app/Settings.h"

#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuScreen.h"

#include <cstdint>

namespace zk::app {

// The pilot choice before a single-player mission, "Single player": one of the three profiles,
// the player name, and the start of the mission chosen on the selection screen.
class SinglePlayerScreen final : public MenuScreen {
public:
    SinglePlayerScreen();

    void NextProfile() { profileIndex = (profileIndex + 1) % 3; }
    void PreviousProfile() { profileIndex = profileIndex == 0 ? 2 : profileIndex - 1; }
    void StartGame() {}

    int32_t profileIndex = 0;
};

class NextProfileButton final : public ButtonAction, public HandlerInstance<NextProfileButton> {
public:
    void Execute() override {}
};

class PreviousProfileButton final : public ButtonAction, public HandlerInstance<PreviousProfileButton> {
public:
    void Execute() override {}
};

}  // namespace zk::app
