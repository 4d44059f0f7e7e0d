#pragma once

#include "engine/core/SharedString.h"
#include "engine/ui/MenuScreen.h"

#include <cstdint>
#include <vector>

namespace zk {
class GameApp;
}

namespace zk::app {

// The single-player highscore table, "Highscores".
class HighscoresScreen final : public MenuScreen {
public:
    HighscoresScreen();

    // The rank of the last score that entered the table; -1 before any.
    int32_t newEntryRank = -1;
};

// The result of the network match that has just ended, "MPHighScores".
class MPHighscoresScreen final : public MenuScreen {
public:
    struct Row {
        int32_t kills = 0;
        int32_t deaths = 0;
    };

    MPHighscoresScreen();

    std::vector<Row> scores;
    std::vector<SharedString> names;
    std::vector<SharedString> fighterTypes;
    int32_t highlighted = 0;
};

// The application's single-player score (its kill count) enters the highscore table when it
// ranks, then is reset to 0 and the settings saved. Returns the rank, 10 when it did not enter.
int32_t RecordHighscore(GameApp& app, const SharedString& fighterTypeName);

}  // namespace zk::app
