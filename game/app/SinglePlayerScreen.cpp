/*
 * Lets the player page through the pilot profiles and start the selected mission. Keys, corner
 * clicks and the two page buttons all end in the same few methods, and profileIndex is the state
 * they share: input changes it, DrawItems shows that profile's picture, dot and description, and
 * StartGame hands the profile to the game. The pilot data stays in the roster and is fetched again
 * at every draw, so a new index shows at the next frame.
 */
#include "game/app/SinglePlayerScreen.h"

#include "game/app/GameApp.h"
#include "game/app/MenuSystem.h"
#include "game/app/PilotRoster.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/core/Debugger.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/ui/TextEditItem.h"
#include "engine/ui/UiServices.h"

#include <algorithm>
#include <vector>

namespace zk::app {

namespace {

constexpr int AlignTopLeft = 9;
constexpr int AlignCentre = AlignCenterX | AlignCenterY;

// Within the zone's radius of (x, y), squared.
bool InZone(const Point& cursor, int32_t x, int32_t y) {
    const int32_t dx = cursor.x - x;
    const int32_t dy = cursor.y - y;
    // Comparing squares avoids a root. With radius 32 the limit is 1024: an offset of (20, 20)
    // gives 800 and is inside, (24, 24) gives 1152 and is outside.
    return dx * dx + dy * dy < SinglePlayerScreen::ZoneRadius * SinglePlayerScreen::ZoneRadius;
}

}  // namespace

SinglePlayerScreen::SinglePlayerScreen() : MenuScreen(SharedString("Single player"), SharedString("Select.ZKT")) {
    textHolder.value = ItemValue(SharedString(""));
    // The profiles themselves are the pilot roster's, made when first shown.
    GameApp& app = GameApp::Instance();
    descriptionFont = app.fonts[2];
    titleFont = app.fonts[3];
    profileIndex = 0;

    // The item is given the address of textHolder, a member, so the two must live equally long.
    auto* text = new TextEditItem(SharedString(""), &textHolder, titleFont, titleFont);
    text->SetPosition(TextItemPosition, false);
    text->flags |= RectWidget::FlagBright;
    text->textWidthLimit = TextWidthLimit;
    text->labelWidthLimit = TextWidthLimit;
    text->SetEnabled(true);
    AddItem(text);
}

void SinglePlayerScreen::HandleInput() {
    InputFacility* input = ui::Input();
    // Off while a text item is edited: its keys are the editor's then.
    if (cursorSwitch && input) {
        const CursorData& at = *input->CursorPosition();
        const Point cursor{at.x, at.y};
        const RenderFacility* render = ui::Render();
        const int32_t width = render ? render->currentMode.width : 0;
        const int32_t height = render ? render->currentMode.height : 0;
        const bool click = input->MouseButtonPressed(0);
        // In an 800 x 600 mode the back zone is centred at (32, 568) and the start zone at (768,
        // 568).
        if (click && InZone(cursor, ZoneRadius, height - ZoneRadius)) Engine::Get().Pop();
        if (input->KeyPressed(Key::Escape) || input->KeyPressed(Key::Backspace)) Engine::Get().Pop();
        if (click && InZone(cursor, width - ZoneRadius, height - ZoneRadius)) StartGame();
        if (input->KeyPressed(Key::NumpadEnter) || input->KeyPressed(Key::Return)) {
            StartGame();
            // Leaves at once, so the menu's own input does not also act on the key that started
            // the game.
            return;
        }
    }
    MenuScreen::HandleInput();
    if (!input) return;
    if (input->KeyPressed(Key::Left)) {
        PreviousProfile();
    } else if (input->KeyPressed(Key::Right)) {
        NextProfile();
    }
}

void SinglePlayerScreen::DrawItems() {
    MenuScreen::DrawItems();
    SpriteRenderer* sprites = ui::Sprites();
    if (!sprites) return;
    PilotRoster& pilots = Pilots();
    const float pictureAt[2] = {PictureOffsetX, PictureOffsetY};
    sprites->DrawSpriteAligned(pilots.Picture(profileIndex), nullptr, AlignCentre, pictureAt, AlignCentre, nullptr,
                               BlendAlpha);

    // The page dots: the shown profile's lit over the picture's dim ones.
    const float dotX = PageDotsX + PageDotStep * static_cast<float>(profileIndex - PilotRoster::Count / 2);
    const uint8_t lit[4] = {255, 255, 214, 120};
    // Two overlapping bars, 7 x 5 and 5 x 7 pixels, make a dot with its corners cut. Profile 0 of
    // three lies one step left of the middle, at 371 - 15 = 356.
    const FloatRect across{dotX - 3.5f, PageDotsY - 2.5f, dotX + 3.5f, PageDotsY + 2.5f};
    const FloatRect down{dotX - 2.5f, PageDotsY - 3.5f, dotX + 2.5f, PageDotsY + 3.5f};
    sprites->FillRect(&across, lit);
    sprites->FillRect(&down, lit);

    const std::vector<SharedString> lines = pilots.Description(profileIndex);
    const int32_t count = static_cast<int32_t>(lines.size());
    // At least a title and one line are needed. The signed count makes an empty description give
    // -1 and stop here too, before lines[0] is touched; the picture and the dot are already drawn.
    if (count - 1 < 1) {
        Debugger::Get().Printf("Fighter description not found in the language file!");
        return;
    }
    const float titleAt[2] = {DescriptionX, TitleY};
    sprites->DrawText(lines[0], titleAt, AlignTopLeft, nullptr, titleFont, true);
    for (int32_t k = 1; k < count; ++k) {
        const float at[2] = {DescriptionX, DescriptionLineY(k)};
        sprites->DrawText(lines[static_cast<size_t>(k)], at, AlignTopLeft, nullptr, descriptionFont, true);
    }
}

float SinglePlayerScreen::DescriptionLineY(int32_t k) const {
    // The fonts are taller than the 12-pixel steps: each line goes below the one before it.
    const float titleHeight = static_cast<float>(ui::GlyphHeight(titleFont));
    const float lineHeight = static_cast<float>(ui::GlyphHeight(descriptionFont));
    const float first = std::max(FirstLineY, TitleY + titleHeight);
    return first + std::max(LineStep, lineHeight) * static_cast<float>(k - 1);
}

// The chosen profile is made current and the selected mission copied to runningMission before the
// game starts, so both are settled when StartSinglePlayerGame runs. The main menu's fade is set
// last, and skipped if there is no menu system.
void SinglePlayerScreen::StartGame() {
    GameApp& app = GameApp::Instance();
    app.StopMusic();
    PilotRoster& pilots = Pilots();
    pilots.MakeCurrent(profileIndex);
    app.runningMission = app.selectedMission;
    app.StartSinglePlayerGame(pilots.Profile(profileIndex), app.runningMission);
    if (MenuSystem* menus = MenuSystem::Existing()) menus->mainMenu.SetFade(1.0f);
}

// The button holds no screen of its own: it finds the menu system's one at each press, and does
// nothing while there is none.
void NextProfileButton::Execute() {
    if (MenuSystem* menus = MenuSystem::Existing()) menus->singlePlayer.NextProfile();
}

void PreviousProfileButton::Execute() {
    if (MenuSystem* menus = MenuSystem::Existing()) menus->singlePlayer.PreviousProfile();
}

}  // namespace zk::app
