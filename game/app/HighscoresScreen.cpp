/*
 * Draws the two result tables of the menus, takes the player back out of them and keeps the
 * single-player list in order. Both screens share the helpers below: the table start fades in the
 * background and returns the alpha that headings, rows and cursor then use, and the table end
 * draws the items on top. RecordHighscore ranks the application's kill count, inserts the row and
 * leaves its rank in the menu system's highscore screen, so it has to run before that screen is
 * entered for the fanfare and highlight to match. The multiplayer screen instead shows vectors
 * that must be filled before it is entered, and leaving it also closes the network session.
 */
#include "game/app/HighscoresScreen.h"

#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/Settings.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/SoundGroup.h"
#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <initializer_list>
#include <cstdlib>
#include <utility>

namespace zk::app {

namespace {

constexpr int AlignTopLeft = 9;
constexpr float BackCornerRadius = 32.0f;

SharedString Text(int32_t key) {
    Engine* engine = ui::TheEngine();
    return engine ? engine->language.GetText(key) : SharedString();
}

// Silent without audio. The application's own menu sound group sets the volume when there is one,
// otherwise the shared group does.
void PlayFanfare(int32_t place) {
    AudioFacility* audio = ui::Audio();
    if (!audio) return;
    GameApp* app = GameApp::Existing();
    const SoundGroup* group = app && app->menuSoundGroup ? app->menuSoundGroup : &MenuSoundGroup;
    audio->PlaySound(HighscoresScreen::Fanfare(place), group->GetVolume());
}

// Mouse button 0 pressed within 32 pixels of the back corner (32, screen height - 32): the
// squared distance below 32 x 32, as on the other screens.
bool BackCornerClicked(InputFacility& input) {
    if (!input.MouseButtonPressed(0)) return false;
    RenderFacility* render = ui::Render();
    // At height 600 the corner is (32, 568): a cursor at (50, 590) gives 18² + 22² = 808, below
    // 1024, and hits. Without a renderer the height is 0 and the centre lies at y = -32, so no
    // cursor with y of 0 or more can hit.
    const float height = render ? static_cast<float>(render->currentMode.height) : 0.0f;
    const CursorData& cursor = *input.CursorPosition();
    const float dx = static_cast<float>(cursor.x) - BackCornerRadius;
    const float dy = static_cast<float>(cursor.y) - (height - BackCornerRadius);
    return dx * dx + dy * dy < BackCornerRadius * BackCornerRadius;
}

bool LeaveKeyPressed(InputFacility& input) {
    return input.KeyPressed(Key::Escape) || input.KeyPressed(Key::Backspace) || input.KeyPressed(Key::Return) ||
           input.KeyPressed(Key::NumpadEnter);
}

void FadeIn(MLP& screen) {
    // The clamp ends the fade at exactly 0, which matters because HighscoresScreen::HandleInput
    // compares the fade with 0 exactly. A frame of 0.02 s takes off 0.01.
    if (screen.fade > 0.0f) screen.SetFade(std::max(screen.fade - HighscoresScreen::FadeRate * ui::FrameTime(), 0.0f));
}

// The common frame of both tables up to the rows: the screen it was entered from under it while
// fading in, then the background at the screen's alpha, which it answers.
uint8_t BeginTable(MenuScreen& screen) {
    Engine* engine = ui::TheEngine();
    MLP* previous = engine ? engine->previous : nullptr;
    // The previous screen's own fade is set to 0 so that it is drawn in full as the backdrop. A
    // screen that is its own predecessor is skipped, since it would end its own fade and be drawn
    // inside its own Render.
    if (screen.fade > 0.0f && previous && previous != &screen) {
        previous->SetFade(0.0f);
        previous->Render();
    }
    if (RenderFacility* render = ui::Render()) render->Clear(ClearDepth);
    // Fade is the inverse of opacity: a fade of 0.25 draws the table at 0.75.
    const uint8_t alpha = ui::AlphaByte(1.0f - screen.fade);
    if (SpriteRenderer* sprites = ui::Sprites()) {
        const uint8_t colour[4] = {alpha, 255, 255, 255};
        const float origin[2] = {0.0f, 0.0f};
        sprites->DrawSprite(screen.background, nullptr, origin, colour, BlendAlpha);
    }
    return alpha;
}

void DrawCell(SpriteRenderer& sprites, const SharedString& text, float x, float y, const uint8_t colour[4]) {
    const float at[2] = {x, y};
    sprites.DrawText(text, at, AlignTopLeft, colour, nullptr, true);
}

void DrawHeads(SpriteRenderer& sprites, std::initializer_list<std::pair<int32_t, float>> heads, uint8_t alpha) {
    const uint8_t white[4] = {alpha, 255, 255, 255};
    for (const auto& [key, x] : heads) DrawCell(sprites, Text(key), x, HighscoresScreen::HeadY, white);
}

// The items, then the menus' cursor at the mouse position.
void EndTable(MenuScreen& screen, uint8_t alpha) {
    screen.DrawItems();
    SpriteRenderer* sprites = ui::Sprites();
    InputFacility* input = ui::Input();
    if (!screen.mouseSwitch || !sprites || !input) return;
    const CursorData& cursor = *input->CursorPosition();
    const float position[2] = {static_cast<float>(cursor.x), static_cast<float>(cursor.y)};
    const uint8_t colour[4] = {alpha, 255, 255, 255};
    sprites->DrawTexture(Menus().cursor, nullptr, position, colour, BlendAlpha);
}

int32_t ScoreOf(const HighscoreRow& row) {
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise be taken for this row's.
    errno = 0;
    const long value = std::strtol(row.score.CStr(), nullptr, 10);
    // Both tests are needed because the width of long differs by platform: where it is 32 bits
    // only ERANGE reveals an overflow, where it is 64 bits the comparisons do. The result
    // saturates by sign, so an oversized score still ranks highest.
    if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN) return value < 0 ? INT32_MIN : INT32_MAX;
    return static_cast<int32_t>(value);
}

}  // namespace

HighscoresScreen::HighscoresScreen() : MenuScreen(SharedString("Highscores"), SharedString("Highscores.ZKT")) {}

SharedString HighscoresScreen::Fanfare(int32_t rank) {
    switch (rank) {
    case 0:
        return SharedString("High1.WAV");
    case 1:
        return SharedString("High2.WAV");
    case 2:
        return SharedString("High3.WAV");
    default:
        return SharedString("High4.WAV");
    }
}

void HighscoresScreen::OnEnter() {
    MenuScreen::OnEnter();
    // -1 means no score has entered yet. The rank is not cleared here, because Render still needs
    // it for the highlight.
    if (newEntryRank != -1) PlayFanfare(newEntryRank);
}

void HighscoresScreen::Render() {
    const uint8_t alpha = BeginTable(*this);
    GameApp* app = GameApp::Existing();
    if (SpriteRenderer* sprites = ui::Sprites(); sprites && app) {
        DrawHeads(*sprites, {{TextPlace, 139.0f}, {TextName, 209.0f}, {TextScore, 549.0f}}, alpha);
        const uint8_t white[4] = {alpha, 255, 255, 255};
        const uint8_t highlight[4] = {alpha, HighlightRgb[0], HighlightRgb[1], HighlightRgb[2]};
        for (int32_t i = 0; i < static_cast<int32_t>(app->highscores.size()); ++i) {
            const HighscoreRow& row = app->highscores[static_cast<size_t>(i)];
            // A rank of -1 matches no row, so all are white then.
            const uint8_t* colour = i == newEntryRank ? highlight : white;
            const float y = RowY(i);
            SharedString place;
            SharedString::Format(place, "%d.", i + 1);
            DrawCell(*sprites, place, 139.0f, y, colour);
            DrawCell(*sprites, row.name, 209.0f, y, colour);
            DrawCell(*sprites, row.score, 549.0f, y, colour);
        }
    }
    EndTable(*this, alpha);
}

void HighscoresScreen::HandleInput() {
    // Input waits for the end of the fade-in, so a key still being pressed for the earlier screen
    // cannot dismiss the table at once.
    if (fade != 0.0f) return;
    InputFacility* input = ui::Input();
    if (!input) return;
    if (mouseSwitch && BackCornerClicked(*input)) {
        Leave();
        return;
    }
    // Tested ahead of the keyboard switch, so Escape leaves even with the keyboard off; the other
    // leave keys work only with it on.
    if (input->KeyPressed(Key::Escape)) {
        Leave();
        return;
    }
    if (!keyboardSwitch) {
        // With the keyboard on, the menu's own input below feeds the motion sound.
        MenuShared& shared = Menus();
        const float dt = ui::FrameTime();
        const MouseData& mouse = *input->MouseState();
        // Squared mouse travel per millisecond; a zero frame time is skipped as it would divide by
        // zero. A move of (3, 4) in 0.01 s adds 25 / 10 = 2.5, and the decay below then removes a
        // quarter, leaving 1.875. From 0.04 s upwards the decay factor is clamped to 1, so the
        // energy drops to 0 and not below.
        if (cursorSwitch && dt != 0.0f) shared.motionEnergy += (mouse.dx * mouse.dx + mouse.dy * mouse.dy) / (dt * 1000.0f);
        if (shared.motionEnergy > 0.0f) shared.motionEnergy -= shared.motionEnergy * std::clamp(dt * 25.0f, 0.0f, 1.0f);
        return;
    }
    MenuScreen::HandleInput();
    if (LeaveKeyPressed(*input)) Leave();
}

void HighscoresScreen::UpdateFade() { FadeIn(*this); }

void HighscoresScreen::Leave() {
    MenuSystem* menus = MenuSystem::Existing();
    Engine* engine = ui::TheEngine();
    if (!menus || !engine) return;
    engine->PopTo(&menus->mainMenu);
    menus->mainMenu.OnEnter();
    // Set after OnEnter so that the main menu appears without a fade, whatever OnEnter leaves
    // there.
    menus->mainMenu.SetFade(0.0f);
}

MPHighscoresScreen::MPHighscoresScreen() : MenuScreen(SharedString("MPHighScores"), SharedString("Highscores.ZKT")) {}

void MPHighscoresScreen::OnEnter() {
    MenuScreen::OnEnter();
    // The local player's row index doubles as the place, so the rows have to be in ranking order
    // for the fanfare to fit.
    PlayFanfare(highlighted);
}

void MPHighscoresScreen::Render() {
    const uint8_t alpha = BeginTable(*this);
    if (SpriteRenderer* sprites = ui::Sprites()) {
        DrawHeads(*sprites,
                  {{HighscoresScreen::TextPlace, 110.0f},
                   {HighscoresScreen::TextName, 180.0f},
                   {HighscoresScreen::TextFighter, 410.0f},
                   {HighscoresScreen::TextScoreMultiplayer, 580.0f}},
                  alpha);
        const uint8_t white[4] = {alpha, 255, 255, 255};
        const uint8_t red[4] = {alpha, 255, 0, 0};
        // The three vectors are parallel but filled separately; the shortest sets the row count,
        // so 4 scores with 3 names draw 3 rows and nothing is read past an end.
        const size_t rows = std::min({scores.size(), names.size(), fighterTypes.size()});
        for (size_t i = 0; i < rows; ++i) {
            const auto index = static_cast<int32_t>(i);
            const uint8_t* colour = index == highlighted ? red : white;
            const float y = HighscoresScreen::RowY(index);
            SharedString place;
            SharedString::Format(place, "%d.", index + 1);
            SharedString result;
            // The result can be negative: 2 kills and 5 deaths show as -3.
            SharedString::Format(result, "%d", scores[i].kills - scores[i].deaths);
            DrawCell(*sprites, place, 110.0f, y, colour);
            DrawCell(*sprites, names[i], 180.0f, y, colour);
            DrawCell(*sprites, fighterTypes[i], 410.0f, y, colour);
            DrawCell(*sprites, result, 580.0f, y, colour);
        }
    }
    EndTable(*this, alpha);
}

void MPHighscoresScreen::HandleInput() {
    MenuScreen::HandleInput();
    InputFacility* input = ui::Input();
    if (!input) return;
    // Unlike the single-player table, this test depends on neither the fade nor the mouse and
    // keyboard switches.
    if (LeaveKeyPressed(*input) || BackCornerClicked(*input)) LeaveMatch();
}

void MPHighscoresScreen::UpdateFade() { FadeIn(*this); }

void MPHighscoresScreen::LeaveMatch() {
    MenuSystem* menus = MenuSystem::Existing();
    Engine* engine = ui::TheEngine();
    if (!menus || !engine) return;
    // The match cannot be resumed once its session is closed, so the menu's resume item is
    // disabled first.
    if (menus->resumeItem) menus->resumeItem->SetEnabled(false);
    if (menus->gameScreen) menus->gameScreen->CloseNetwork();
    engine->PopTo(&menus->mainMenu);
    if (GameApp* app = GameApp::Existing()) app->ReturnToMenus();
}

// Relies on the rows being in descending order, which RecordHighscore preserves. With 50, 30, 30,
// 10 a score of 30 passes both equal rows and gets rank 3.
int32_t FindHighscoreRank(const std::array<HighscoreRow, 10>& rows, int32_t score) {
    for (int32_t r = 0; r < static_cast<int32_t>(rows.size()); ++r) {
        if (ScoreOf(rows[static_cast<size_t>(r)]) < score) return r;
    }
    return static_cast<int32_t>(rows.size());
}

// Shifting runs from the bottom up so that no row is overwritten before it is copied: for rank 3,
// row 8 goes to 9 first and row 3 to 4 last. For rank 9 nothing moves and the last row is simply
// replaced; for rank 10 the table stays as it is.
int32_t RecordHighscore(GameApp& app, const SharedString& fighterTypeName) {
    auto& rows = app.highscores;
    const int32_t score = app.killCount;
    const int32_t rank = FindHighscoreRank(rows, score);
    // The rows from the rank move one place down; the last one drops out.
    for (int32_t r = static_cast<int32_t>(rows.size()) - 2; r >= rank; --r)
        rows[static_cast<size_t>(r) + 1] = rows[static_cast<size_t>(r)];
    if (rank < static_cast<int32_t>(rows.size())) {
        // Set only when the score ranks, so after a score that does not, the screen keeps the rank
        // of the earlier entry.
        if (MenuSystem* menus = MenuSystem::Existing()) menus->highscores.newEntryRank = rank;
        HighscoreRow& row = rows[static_cast<size_t>(rank)];
        row.name = PlayerNameSetting::Instance().Get();
        SharedString::Format(row.score, "%d", score);
        row.aircraft = fighterTypeName;
        row.spare = SharedString();
    }
    // Reset even when the score did not rank, so the same kills cannot be recorded twice. Saving
    // comes last, once the table and the count are both up to date.
    app.killCount = 0;
    app.SaveSettings();
    return rank;
}

}  // namespace zk::app
