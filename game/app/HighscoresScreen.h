#pragma once

#include "game/app/HighscoreRow.h"

#include "engine/core/SharedString.h"
#include "engine/ui/MenuScreen.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zk {
class GameApp;
}

namespace zk::app {

// The single-player highscore table, "Highscores": ten rows with the last new entry's row
// highlighted, a fanfare by its rank on entry, a fade-in over the screen it was entered from.
class HighscoresScreen final : public MenuScreen {
public:
    static constexpr int32_t TextPlace = 160;
    static constexpr int32_t TextName = 161;
    static constexpr int32_t TextFighter = 163;
    static constexpr int32_t TextScore = 164;
    static constexpr int32_t TextScoreMultiplayer = 167;
    static constexpr float HeadY = 150.0f;
    static constexpr float FadeRate = 0.5f;  // per second: a two-second fade-in
    // The new entry's row: (A, R, G, B) with A the screen's alpha.
    static constexpr uint8_t HighlightRgb[3] = {64, 128, 160};

    HighscoresScreen();

    void OnEnter() override;
    void Render() override;
    void HandleInput() override;
    void UpdateFade() override;
    // Back to the main menu.
    void Leave();

    // The y of table row i.
    static float RowY(int32_t i) { return i == 0 ? 180.0f : 180.0f + 25.0f * static_cast<float>(i) + 10.0f; }
    // The fanfare of a place reached: 0 "High1.WAV", 1 "High2.WAV", 2 "High3.WAV", any other
    // "High4.WAV".
    static SharedString Fanfare(int32_t rank);

    // The rank of the last score that entered the table; -1 before any.
    int32_t newEntryRank = -1;
};

// The result of the network match that has just ended, "MPHighScores": one row per player,
// kills minus deaths, the local player's row red; leaving it ends the match.
class MPHighscoresScreen final : public MenuScreen {
public:
    struct Row {
        int32_t kills = 0;
        int32_t deaths = 0;
    };

    MPHighscoresScreen();

    void OnEnter() override;
    void Render() override;
    void HandleInput() override;
    void UpdateFade() override;
    // Closes the network session and returns to the main menu.
    void LeaveMatch();

    std::vector<Row> scores;
    std::vector<SharedString> names;
    std::vector<SharedString> fighterTypes;
    int32_t highlighted = 0;
};

// The first row whose score (its text read as an integer, 0 when not a number) is strictly
// below the score; 10 when none is (an equal score goes below).
int32_t FindHighscoreRank(const std::array<HighscoreRow, 10>& rows, int32_t score);

// The application's single-player score (its kill count) enters the highscore table when it
// ranks, then is reset to 0 and the settings saved. Returns the rank, 10 when it did not enter.
int32_t RecordHighscore(GameApp& app, const SharedString& fighterTypeName);

}  // namespace zk::app
