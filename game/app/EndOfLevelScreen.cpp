#include "game/app/EndOfLevelScreen.h"

#include "game/app/GameApp.h"
#include "game/app/MenuSystem.h"

#include "engine/base/Engine.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/platform/EngineKeys.h"
#include "engine/render/Sprite.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/UiServices.h"

#include <cstdlib>

namespace zk::app {

namespace {

constexpr int AlignCentre = AlignCenterX | AlignCenterY;
constexpr size_t ResultFontIndex = 7;  // Arial 35
constexpr size_t LineFontIndex = 4;    // the engine's default font

Font* AppFont(size_t index) {
    GameApp* app = GameApp::Existing();
    Font* font = app ? app->fonts[index] : nullptr;
    return font ? font : ui::DefaultFont();
}

SharedString Text(int32_t key) {
    Engine* engine = ui::TheEngine();
    return engine ? engine->language.GetText(key) : SharedString();
}

// Centred on the screen's centre line, its top at y from the centre.
void DrawCentred(SpriteRenderer& sprites, const SharedString& text, float y, Font* font) {
    const int32_t width = ui::TextWidth(font, text);
    const float at[2] = {static_cast<float>(-(width / 2)), y};
    sprites.DrawText(text, at, AlignCentre, nullptr, font, true);
}

}  // namespace

EndOfLevelScreen::EndOfLevelScreen() : MenuScreen(SharedString("EndLevel"), SharedString()) {
    passedPicture.reset(ui::LoadSprite(SharedString("passed.ZKT")));
    failedPicture.reset(ui::LoadSprite(SharedString("failed.ZKT")));
    lastPicture.reset(ui::LoadSprite(SharedString("Endscreen.ZKT")));
}

EndOfLevelScreen::~EndOfLevelScreen() = default;

bool EndOfLevelScreen::LastMissionPassed() const {
    if (!passed) return false;
    MenuSystem* menus = MenuSystem::Existing();
    GameApp* app = GameApp::Existing();
    if (!menus || !app) return false;
    return app->runningMission >= menus->missionSelection.MissionCount() - 1;
}

Sprite* EndOfLevelScreen::ResultPicture() const {
    if (!passed) return failedPicture.get();
    return LastMissionPassed() ? lastPicture.get() : passedPicture.get();
}

int32_t EndOfLevelScreen::ResultTextKey() const {
    if (!passed) return TextFailed;
    return LastMissionPassed() ? TextLastPassed : TextPassed;
}

namespace {

// The count at countKey, then that many lines after it; none when the count is missing or not
// positive.
std::vector<SharedString> CountedLines(int32_t countKey) {
    std::vector<SharedString> lines;
    const int32_t count = std::atoi(Text(countKey).CStr());
    for (int32_t i = 0; i < count; ++i) lines.push_back(Text(countKey + 1 + i));
    return lines;
}

}  // namespace

std::vector<SharedString> EndOfLevelScreen::NextStepLines(int32_t u) {
    return CountedLines(NextStepKey + NextStepStride * u);
}

std::vector<SharedString> EndOfLevelScreen::TryAgainLines() { return CountedLines(TryAgainKey); }

std::vector<SharedString> EndOfLevelScreen::StepLines() const {
    // A failed mission has opened nothing: what lies ahead is the same mission again.
    if (!passed) return TryAgainLines();
    GameApp* app = GameApp::Existing();
    return app ? NextStepLines(app->highestUnlockedMission) : std::vector<SharedString>();
}

void EndOfLevelScreen::DrawItems() {
    MenuScreen::DrawItems();
    SpriteRenderer* sprites = ui::Sprites();
    if (!sprites) return;
    const float centre[2] = {0.0f, 0.0f};
    sprites->DrawSpriteAligned(ResultPicture(), nullptr, AlignCentre, centre, AlignCentre, nullptr, BlendAlpha);
    DrawCentred(*sprites, Text(ResultTextKey()), TextY, AppFont(ResultFontIndex));

    Font* lineFont = AppFont(LineFontIndex);
    float y = NextStepY;
    for (const SharedString& line : StepLines()) {
        DrawCentred(*sprites, line, y, lineFont);
        y += NextStepSpacing;
    }
}

void EndOfLevelScreen::HandleInput() {
    MenuScreen::HandleInput();
    // Only once the result shows in full: a flare or a shot pressed as the mission ended would
    // otherwise pass the screen in its first frame, before the player saw how it went.
    if (fade != 0.0f) return;
    if (!ui::KeyPressed(Key::Space) && !ui::KeyPressed(Key::Return) && !ui::KeyPressed(Key::NumpadEnter) &&
        !ui::MouseButtonPressed(0))
        return;
    MenuSystem* menus = MenuSystem::Existing();
    GameApp* app = GameApp::Existing();
    Engine* engine = ui::TheEngine();
    if (!menus || !app || !engine) return;

    SetFade(0.0f);
    menus->singlePlayer.SetFade(0.0f);
    menus->missionSelection.SetFade(1.0f);
    if (passed) {
        if (app->runningMission + 1 > app->highestUnlockedMission) app->highestUnlockedMission = app->runningMission + 1;
        app->SaveSettings();
    }
    // The finished mission cannot be resumed from the main menu.
    if (menus->resumeItem) menus->resumeItem->SetEnabled(false);
    engine->PopTo(&menus->mainMenu);
    if (passed) {
        engine->Push(&menus->missionSelection);
    } else {
        engine->Push(&menus->highscores);
    }
}

}  // namespace zk::app
