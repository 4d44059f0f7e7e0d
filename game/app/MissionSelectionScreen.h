#pragma once

#include "game/app/Settings.h"

#include "engine/core/MLP.h"
#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuScreen.h"

#include <cstdint>

namespace zk::app {

// The list of mission files, which are unlocked and the selected one's map kind, "Mission
// Selection".
class MissionSelectionScreen final : public MenuScreen {
public:
    MissionSelectionScreen();

    // The number of missions listed (mission files found when the screen was built).
    int32_t MissionCount() const { return 0; }
    void SelectMission() {}
    void LoadBriefing() {}
};

// The selected mission's picture and briefing lines, "Mission Briefing".
class MissionBriefingScreen final : public MenuScreen {
public:
    MissionBriefingScreen();
};

// Every mission item's handler: select, then hand the briefing to the loading screen.
class MissionItemHandler final : public ItemHandler, public HandlerInstance<MissionItemHandler> {};

// The console command that unlocks every mission (its name is a language text); registered on
// the selection screen only.
class UnlockAllMissionsCommand final : public ConsoleCommand {
public:
    explicit UnlockAllMissionsCommand(const SharedString& commandName) { name = commandName; }
    void Execute(const SharedString&) override {}
};

}  // namespace zk::app
