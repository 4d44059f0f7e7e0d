#include "game/app/HighscoresScreen.h"

#include "game/app/GameApp.h"

namespace zk::app {

HighscoresScreen::HighscoresScreen() : MenuScreen(SharedString("Highscores"), SharedString("Highscores.ZKT")) {}

MPHighscoresScreen::MPHighscoresScreen() : MenuScreen(SharedString("MPHighScores"), SharedString("Highscores.ZKT")) {}

int32_t RecordHighscore(GameApp& app, const SharedString& fighterTypeName) {
    (void)fighterTypeName;
    app.killCount = 0;
    return 10;
}

}  // namespace zk::app
