#pragma once

#include "game/app/HighscoreRow.h"
#include "game/app/MissionLoadingScreen.h"
#include "game/app/SettingsFile.h"

#include "engine/audio/SoundGroup.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/SharedString.h"
#include "engine/ui/ItemHandler.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zk {

class DirectionalLight;
class Font;
class MLP;
class PlayerDriver;
class Sound;

namespace app {
class MPLoadingScreen;
}

// The value handler of one of the lobby's player-name text items; its value is the name. A change
// becomes the lobby member's name and is sent to the session.
class LobbyNameHandler final : public ItemHandler {
public:
    void OnChange(const ItemValue* newValue) override;
};

// The game's application object: what outlives a screen or a mission (the sound groups of play,
// the fonts, the scene lights, the single-player progress and highscores, the multiplayer score
// table and rules, the settings file) and the switches between the menus and play. One lives
// until process exit; it is made on first use, after the engine, its facilities, the language
// and the default font exist. Main thread only.
class GameApp {
public:
    static constexpr int ScoreSlots = 8;
    static constexpr int FontCount = 8;
    static constexpr float MusicThreshold = 0.01f;
    // The pilot's name until the player gives one; none of the default highscore table's, so
    // a first score of the player's is not taken for a row that was there already. A settings
    // file keeps the name it holds.
    static constexpr const char* DefaultPilotName = "Tamsin";

    struct Score {
        int32_t kills = 0;
        int32_t deaths = 0;
    };

    // The singleton, made on first use.
    static GameApp& Instance();
    // The singleton when one exists, else null.
    static GameApp* Existing() { return instance_; }

    // Publishes itself as the singleton first, so that what it calls while it builds itself
    // finds it. Tests make their own; the game's lives until process exit.
    GameApp();
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // Play: high priority, the play sound groups at their settings, the display mode of the
    // resolution setting, the current playlist track as music, time scalar 1.45.
    void EnterGame();
    // The menus: normal priority, the play groups silent, 800x600x32, the menu music, time
    // scalar 1.0.
    void ReturnToMenus();
    // The selected mission with this profile: the in-game screen reset, the mission loading
    // screen pushed over the menus, the resume item enabled. The second argument is not used.
    void StartSinglePlayerGame(PlayerDriver* player, int32_t runningMission);
    // The lobby's start, before the network objects are handed to the in-game screen: the
    // in-game screen reset, the mission file at the map kind's index chosen, the profile kept.
    // The third argument is not used.
    void SetupNetworkGame(PlayerDriver* player, int32_t missionIndex, int32_t unused);
    // A new multiplayer loading screen for the in-game screen's network objects, with the chosen
    // mission's text lines, pushed over the lobby. Without a client on the in-game screen there
    // is no match to load: one line, nothing pushed.
    void StartMultiplayerGame();
    // A track of the playlist drawn from the engine's generator as the music (the menu music
    // when the playlist is empty).
    void PlayRandomTrack();
    // The looping sounds of every fighter started again (play begins).
    void ResetFighters();

    // Plays the music looped while the music group's own volume is at least 0.01.
    void PlayMusic();
    void StopMusic();
    // Clears kills and deaths of the first count players (count kept within 0..8).
    void ClearScores(int32_t count);

    // The resolution setting's display mode; 800x600 at 16 bits when its list is empty or
    // selects nothing.
    void GetResolution(int32_t* width, int32_t* height, int32_t* bitsPerPixel) const;
    DisplayMode GetDisplayMode() const;

    // Reads the settings file and applies it; with saving off only its header is looked at.
    void LoadSettings(const std::string& path);
    // Writes the whole file; false (the old file kept) when it cannot be written.
    bool WriteSettings(const std::string& path);
    // WriteSettings on the per-user file, while saving is on; a settling change goes with it.
    void SaveSettings();
    // A setting was changed, maybe one step of a slider or an arrow key held down: the file is
    // written once the value has settled (SettleSeconds of frames without a further change) or
    // the screen it was changed on is left, whichever comes first, not at every step. Each write
    // replaces the file whole, so a crash in between leaves the last good one. Nothing while
    // saving is off.
    void SettingChanged();
    // A change waits to be written.
    bool SettingsPending() const { return settingsPending_; }
    static constexpr float SettleSeconds = 0.5f;
    // What the settings file would hold now.
    SettingsRecord CurrentSettings() const;

    // The player names and rows of the default highscore list from the loaded language.
    void FillDefaultHighscores();

    std::array<LobbyNameHandler, ScoreSlots> lobbyNameHandlers;
    SharedString lobbyPlayerName;
    // The fighter type this member chose in the lobby for the match it loads.
    SharedString lobbyFighterName;
    int32_t killCount = 0;
    app::GameScreen* gameScreen = nullptr;
    PlayerDriver* profile = nullptr;
    SoundGroup* musicGroup;
    SoundGroup effectsGroup;
    SoundGroup cockpitGroup;
    SoundGroup thirdGroup;
    SoundGroup* menuSoundGroup;
    // Read as 16 int32 values by the fighters' score messages.
    std::array<Score, ScoreSlots> scores{};
    int32_t controlScheme = 0;  // 0 mouse, 1 keyboard, 2 joystick
    std::vector<SharedString> playlist;
    int32_t currentTrack = 0;
    Sound** musicSound;  // the menus' music cell
    bool savingEnabled = false;
    int32_t multiplayerGameMode = 0;
    int32_t multiplayerKillLimit = 0;
    float multiplayerTimeLimit = 0.0f;
    int32_t multiplayerMapKind = 0;
    std::array<DirectionalLight*, 3> lights{};
    app::MissionLoadingScreen missionLoadingScreen;
    MLP* currentLoader = nullptr;
    // The loading screen of the last network match; the next match replaces it.
    std::unique_ptr<app::MPLoadingScreen> multiplayerLoader;
    SharedString loaderBackground;
    int32_t selectedMission = 0;
    std::array<HighscoreRow, SettingsRecord::HighscoreCount> highscores;
    int32_t highestUnlockedMission = 0;
    int32_t runningMission = 1;
    int32_t playerFighterSlot = 0;
    Font* listFont = nullptr;
    // Arial 9, 10, 11, 12, the engine's default font (15), 25, 30 and 35 points.
    std::array<Font*, FontCount> fonts{};

private:
    void CreateLights();
    void GiveDefaults();
    void BuildPlaylist();
    // Replaces the music with a new streamed sound of the file, in the music group, playing.
    void ChangeMusic(const SharedString& file);
    void ApplySettings(const SettingsRecord& record);
    // Runs on the engine's task queue each frame while a change waits, posting itself again.
    static void SettleTask();

    std::vector<std::unique_ptr<Font>> ownedFonts_;
    bool settingsPending_ = false;
    bool settleTaskPosted_ = false;
    float unchangedFor_ = 0.0f;   // seconds of frames since the last change
    MLP* changedOn_ = nullptr;    // the engine's current state at the last change
    inline static GameApp* instance_ = nullptr;
};

// The file names of the in-play music: the "Audio" folder's OGG files in sorted order, without
// those whose names begin with the exact bytes "intr" (the menu music).
std::vector<SharedString> ListPlaylist();

static_assert(sizeof(GameApp::Score) == 8, "the score table is read as eight {kills, deaths} pairs");

// The process priority of the menus (2, normal) and of play (3, high), through setpriority; a
// refusal (raising the priority needs a privilege) leaves it as it was.
void SetGamePriority(int level);

}  // namespace zk
