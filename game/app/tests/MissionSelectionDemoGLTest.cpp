// The mission selection and briefing screens over the generated data tree on the OpenGL device,
// headless, with the menu system's own items for the shipped missions. The pictures are written
// under $ZK_TEST_BINARY_DIR/pictures:
// "mission_selection": three of six missions unlocked (the other three dimmed), the second one
//     focused, the land picture in the window at (569, 219);
// "mission_briefing": that mission's briefing lines from (65, 220) and its picture centred on
//     (655, 302) over the loading frame.
#include "game/app/MissionSelectionScreen.h"
#include "game/app/SinglePlayerScreen.h"
#include "game/app/tests/ScreenPictureRig.h"

#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/UiServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace zk {
namespace {

// The rig, its picture size and its pixel helpers.
using namespace apptest;

class PressedKeys final : public InputFacility {
public:
    bool KeyPressed(int key) override { return pressed.count(key) != 0; }
    bool KeyDown(int key) override { return pressed.count(key) != 0; }
    const CursorData* CursorPosition() const override { return &cursor; }
    std::set<int> pressed;
    CursorData cursor{400, 520};
};

class MissionMenuPictures : public ScreenPictureRig {
protected:
    MissionMenuPictures()
        : ScreenPictureRig({.marker = "Menu/Mission.ZKT", .configName = "zkmissionmenu_", .input = &keys_}) {}

    // One frame of the current state with these keys pressed; a newly entered screen is shown
    // without its fade, the screen it replaced no longer drawn.
    void Press(std::set<int> keys) {
        keys_.pressed = std::move(keys);
        MLP* state = engine_->current;
        state->HandleInput();
        state->Update();
        keys_.pressed.clear();
        engine_->current->SetFade(0.0f);
        if (engine_->previous && engine_->previous != engine_->current) engine_->previous->SetFade(1.0f);
    }

    RenderFacility::PixelArray Draw() { return Capture(engine_->current); }
    // Mean of one channel over the box.
    static int Mean(const RenderFacility::PixelArray& p, int x0, int y0, int x1, int y1, int shift) {
        long sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) sum += Channel(At(p, x, y), shift);
        return int(sum / (long(x1 - x0) * long(y1 - y0)));
    }

    PressedKeys keys_;
};

TEST_F(MissionMenuPictures, SelectionWithLockedMissionsAndTheBriefing) {
    app::MissionSelectionScreen& selection = menus_->missionSelection;
    ASSERT_EQ(selection.MissionCount(), 6);
    ASSERT_EQ(selection.ItemCount(), 6);
    for (int32_t i = 0; i < 6; ++i) ASSERT_TRUE(selection.IsPlayable(i)) << "shipped mission " << i;

    app_->highestUnlockedMission = 2;
    engine_->Switch(&menus_->mainMenu);
    engine_->Push(&selection);
    Press({});
    EXPECT_EQ(selection.focus, 2);
    // The coastal watch: the sea picture, blue below its horizon.
    const RenderFacility::PixelArray sea = Draw();
    EXPECT_GT(Mean(sea, 580, 300, 720, 335, 0), Mean(sea, 580, 300, 720, 335, 8)) << "sea: blue over green";

    // One up: the village strike, the land picture at once.
    Press({Key::Up});
    ASSERT_EQ(selection.focus, 1);
    EXPECT_EQ(app_->selectedMission, 1);
    const RenderFacility::PixelArray land = Draw();
    testing::SavePpm("pictures", "mission_selection", land, Width, Height);
    EXPECT_GT(Mean(land, 580, 300, 720, 335, 8), Mean(land, 580, 300, 720, 335, 0)) << "land: green over blue";
    // Locked missions are dimmer than open ones: the brightest pixel of each row's label.
    auto rowPeak = [&](int32_t i) {
        int peak = 0;
        for (int y = 164 + 16 * i; y < 164 + 16 * i + 14; ++y)
            for (int x = 200; x < 400; ++x) peak = std::max(peak, Luma(At(land, x, y)));
        return peak;
    };
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(selection.Item(i)->IsEnabled(), i <= 2) << i;
    EXPECT_GT(rowPeak(0), rowPeak(4) + 40) << "open row 0 against locked row 4";

    // Return: the briefing of the village strike.
    Press({Key::Return});
    ASSERT_EQ(engine_->current, &menus_->missionBriefing);
    EXPECT_EQ(menus_->missionBriefing.mission, 1);
    const RenderFacility::PixelArray briefing = Draw();
    testing::SavePpm("pictures", "mission_briefing", briefing, Width, Height);
    EXPECT_GT(Bright(briefing, 65, 220, 400, 290, 200), 150) << "the briefing lines";
    // The village strike's fifteen lines end at y 428.
    EXPECT_EQ(Bright(briefing, 65, 440, 400, 500, 200), 0) << "the unused lines are empty";
    // The lines end left of the aircraft drawing, whose wing reaches out to x 285.
    EXPECT_EQ(Bright(briefing, 285, 220, 400, 420, 200), 0) << "the briefing runs over the aircraft";
    // The picture's frame: its amber corner at the top left of the 176 x 132 box round (655, 302).
    const uint32_t corner = At(briefing, 655 - 88 + 4, 302 - 66 + 1);
    EXPECT_GT(Channel(corner, 16), Channel(corner, 0) + 60) << "amber corner mark";

    // Return again: the pilot screen. Its description lines lie one under the other, each below
    // the full glyph height of the line before (the title's too).
    Press({Key::Return});
    ASSERT_EQ(engine_->current, &menus_->singlePlayer);
    app::SinglePlayerScreen& pilot = menus_->singlePlayer;
    const RenderFacility::PixelArray pilotScreen = Draw();
    testing::SavePpm("pictures", "pilot_screen", pilotScreen, Width, Height);
    EXPECT_GE(pilot.DescriptionLineY(1), app::SinglePlayerScreen::TitleY + float(ui::GlyphHeight(pilot.titleFont)));
    for (int32_t k = 1; k < 6; ++k)
        EXPECT_GE(pilot.DescriptionLineY(k + 1) - pilot.DescriptionLineY(k), float(ui::GlyphHeight(pilot.descriptionFont)))
            << "line " << k;
    EXPECT_GT(ui::GlyphHeight(pilot.descriptionFont), app::SinglePlayerScreen::LineStep) << "the fonts are the real ones";
}

}  // namespace
}  // namespace zk
