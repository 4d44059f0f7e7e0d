#pragma once

#include "game/app/Settings.h"

#include "engine/core/MLP.h"
#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuScreen.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zk {
class Font;
class Sprite;
namespace mission {
class MissionSettings;
}
}  // namespace zk

namespace zk::app {

// The list of mission files, which are unlocked and the selected one's map kind, "Mission
// Selection". The menu system adds one link item per listed mission, item i for mission i.
class MissionSelectionScreen final : public MenuScreen {
public:
    static constexpr int MapKindCount = 3;

    // Loads the map-kind pictures, then the mission list.
    MissionSelectionScreen();
    ~MissionSelectionScreen() override;
    MissionSelectionScreen(const MissionSelectionScreen&) = delete;
    MissionSelectionScreen& operator=(const MissionSelectionScreen&) = delete;

    // The settings (the first object) of every "Misc\*.YPM" file in sorted order; an entry stays
    // empty when its file does not start with readable settings.
    void LoadMissionList();

    // Items up to the highest unlocked mission enabled (a mission that cannot be played stays
    // disabled); the focus on the highest unlocked one that exists.
    void OnEnter() override;
    // The menu's input, the back zone and keys, then the focused mission becomes the selected one.
    void HandleInput() override;
    // The items, then the selected mission's map-kind picture.
    void DrawItems() override;

    // The number of missions listed (mission files found when the screen was built).
    int32_t MissionCount() const { return static_cast<int32_t>(missions.size()); }
    // Mission i's settings; null outside the list or when its file could not be read.
    mission::MissionSettings* Settings(int32_t i) const;
    // Whether mission i can be offered: its settings were read and name one of the map kinds.
    bool IsPlayable(int32_t i) const;

    // The focused item becomes the game's selected mission.
    void SelectMission();
    // Hands the selected mission's briefing lines and loading picture to the loading screen. A
    // link calls its handler before and after the push: every second call does nothing.
    void LoadBriefing();

    // Index = map kind: air, land, sea.
    std::array<std::unique_ptr<Sprite>, MapKindCount> mapPictures;
    // One reference on each; null for a file whose settings could not be read.
    std::vector<mission::MissionSettings*> missions;
    // Set when the last LoadBriefing call handed the briefing over; one for the whole program.
    inline static bool briefingHandedOver = false;

private:
    void ReleaseMissions();
};

// The selected mission's picture and briefing lines, "Mission Briefing"; leads on to the
// single-player screen or back to the selection.
class MissionBriefingScreen final : public MenuScreen {
public:
    static constexpr int PictureCount = 20;
    static constexpr int LineCount = 20;

    MissionBriefingScreen();
    ~MissionBriefingScreen() override;
    MissionBriefingScreen(const MissionBriefingScreen&) = delete;
    MissionBriefingScreen& operator=(const MissionBriefingScreen&) = delete;

    // Takes the game's selected mission.
    void OnEnter() override;
    // Back and continue zones at the bottom corners, Return / pad Enter on, Escape / Backspace back.
    void HandleInput() override;
    // The items, twenty briefing lines and the mission's picture.
    void DrawItems() override;

    std::unique_ptr<Font> font;
    // Entry k is "Menu\Mission<k + 1>.ZKT": mission m shows entry m + 1.
    std::array<std::unique_ptr<Sprite>, PictureCount> pictures;
    int32_t mission = 0;
};

// Every mission item's handler: select, then hand the briefing to the loading screen.
class MissionItemHandler final : public ItemHandler, public HandlerInstance<MissionItemHandler> {
public:
    void OnChange(const ItemValue* newValue) override;
};

// The console command that unlocks every mission (its name is a language text); registered on
// the selection screen only.
class UnlockAllMissionsCommand final : public ConsoleCommand {
public:
    explicit UnlockAllMissionsCommand(const SharedString& commandName) { name = commandName; }
    void Execute(const SharedString&) override;
};

}  // namespace zk::app
