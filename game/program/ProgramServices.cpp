#include "game/program/ProgramServices.h"

#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/HighscoresScreen.h"
#include "game/app/PilotRoster.h"
#include "game/app/PlayerDriver.h"
#include "game/defences/DefenceCreators.h"
#include "game/mission/MissionRunner.h"
#include "game/player/PilotRoster.h"
#include "game/units/FighterManager.h"
#include "game/weapons/WeaponCreators.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"

namespace zk {

namespace {

class AppServices final : public GameAppServices {
public:
    // The application installed last: a later one must not play into an earlier one's groups
    // or count its kills there.
    void Bind(GameApp& app) { app_ = &app; }
    zk::GameScreen* GetGameScreen() override { return app_->gameScreen; }
    zk::MissionLoadingScreen* GetMissionLoadingScreen() override { return &app_->missionLoadingScreen; }
    SoundGroup* GetEffectsGroup() override { return &app_->effectsGroup; }
    int32_t GetPlayerFighterSlot() override { return app_->playerFighterSlot; }
    void CountPlayerKill() override { ++app_->killCount; }
    int32_t GetMultiplayerMapKind() override { return app_->multiplayerMapKind; }
    // The message lines are spaced 15 pixels apart: the 12-point font fits them.
    Font* GetMessageFont() override { return app_->fonts[3]; }
    void RecordHighscore(const char* fighterTypeName) override {
        // Only a score enters the table; a death without one changes and saves nothing.
        if (app_->killCount == 0) return;
        app::RecordHighscore(*app_, SharedString(fighterTypeName ? fighterTypeName : ""));
    }
    int32_t* GetScoreTable() override { return &app_->scores[0].kills; }
    SharedString GetPlayerFighterType() override {
        return app_->profile ? app_->profile->GetFighterTypeName() : SharedString();
    }
    // The mission's end action ends the level through the in-game screen's own sequence.
    void EndLevel(bool passed) override {
        if (app_->gameScreen) app_->gameScreen->EndLevel(passed);
    }
    void SetPlayerViewMode(int32_t mode) override {
        app::GameScreen* screen = app_->gameScreen;
        if (screen && screen->player) screen->player->SetViewMode(mode);
    }

private:
    GameApp* app_ = nullptr;
};

}  // namespace

void InstallProgramServices(GameApp& app) {
    static AppServices services;
    services.Bind(app);
    GameServices installed;
    installed.app = &services;
    units::InstallFighterManagerCreator(installed);
    weapons::InstallWeaponCreators(installed);
    defences::InstallDefenceCreators(installed);
    mission::InstallMissionRunnerCreator(installed);
    InstallGameServices(std::move(installed));

    // Made on first use, after start-up, and kept for the process's life as the menus are.
    static player::ProfileRoster pilots;
    app::InstallPilotRoster(&pilots);
}

}  // namespace zk
