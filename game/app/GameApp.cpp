/*
 * Keeps the state that outlives a single screen (fonts, music, chosen mission, highscores,
 * settings) and switches the program between menus and play. EnterGame() and ReturnToMenus() are
 * opposites that change priority, volumes, display mode, music and time scalar together. Settings
 * go out through CurrentSettings() and WriteSettings(), and come back through LoadSettings() and
 * ApplySettings(). The flag savingEnabled governs both ways: while it is off nothing is written,
 * and a load looks no further than the file's header. A changed setting is not written at once but
 * by a queued task, after it has rested or the screen has changed.
 */
#include "game/app/GameApp.h"

#include "game/app/GameScreen.h"
#include "game/app/MPLoadingScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/PlayerDriver.h"
#include "game/app/Settings.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/Sound.h"
#include "engine/base/Engine.h"
#include "engine/base/Font.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"
#include "engine/core/Random.h"
#include "engine/core/Thread.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/services/EngineServices.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/MenuShared.h"
#include "game/world/SceneLights.h"

#include <algorithm>

#include <sys/resource.h>

namespace zk {

namespace {

constexpr int KeyLobbyPlayerName = 1000;
constexpr int KeySessionName = 1020;
constexpr int KeyFirstHighscore = 2000;
// A mission's text lines: the count at 10010 + 100 m, the lines from 10011 + 100 m on.
constexpr int KeyMissionLineCount = 10010;
constexpr int KeyFirstMissionLine = 10011;
constexpr int MissionKeyStep = 100;
constexpr const char* MenuMusic = "Intro.OGG";
constexpr float PlayTimeScalar = 1.45f;
constexpr DisplayMode MenuMode{800, 600, 32, 0};
constexpr DisplayMode DefaultPlayMode{800, 600, 16, 0};

SharedString Text(int key) { return Engine::Get().language.GetText(key); }

}  // namespace

GameApp& GameApp::Instance() {
    if (!instance_) new GameApp();  // publishes itself; kept until process exit
    return *instance_;
}

GameApp::GameApp() : musicGroup(&MusicGroup), menuSoundGroup(&MenuSoundGroup), musicSound(&MusicSound) {
    // Published before the rest of the constructor runs, so code reached from here that asks for
    // Instance() gets this object instead of starting a second construction.
    instance_ = this;

    // The fifth slot is the engine's default font (15 points).
    constexpr int Sizes[FontCount] = {9, 10, 11, 12, 0, 25, 30, 35};
    for (size_t i = 0; i < fonts.size(); ++i) {
        // Size 0 marks the slot that borrows the engine's font. It stays out of ownedFonts_,
        // because the engine owns it and this object must not delete it.
        if (Sizes[i] == 0) {
            fonts[i] = Engine::Get().defaultFont.get();
            continue;
        }
        ownedFonts_.emplace_back(CreateFont(CharsAll, SharedString("Arial"), Sizes[i], true, false));
        fonts[i] = ownedFonts_.back().get();
    }

    controlScheme = 0;
    selectedMission = 0;
    CreateLights();

    // With saving off the file is only looked at; the menu system loads it for real once every
    // item exists.
    savingEnabled = false;
    LoadSettings(SettingsFilePath());
    gameScreen = nullptr;

    // Saving is still off here, so SettingChanged() ignores these assignments and the defaults
    // cannot replace the player's file before it has been loaded.
    GiveDefaults();
    FillDefaultHighscores();
    highestUnlockedMission = 0;
    runningMission = 1;
    playerFighterSlot = 0;
    lobbyPlayerName = Text(KeyLobbyPlayerName);

    if (AudioFacility* audio = Audio()) {
        *musicSound = audio->CreateSound(SharedString(MenuMusic), false, true, false);
        musicGroup->Add(*musicSound);
    }
    playlist = ListPlaylist();
    currentTrack = 0;
    // Set here and not in GiveDefaults(), so calling that function does not touch the pitch
    // choice.
    InvertPitchSetting::Instance().Set(1);
}

GameApp::~GameApp() {
    // Clears the pointer only if it still names this object; a newer application that has
    // published itself stays reachable.
    if (instance_ == this) instance_ = nullptr;
}

void GameApp::CreateLights() {
    D3D8RenderFacility* render = Render();
    lights = CreateSceneLights(render ? render->lightManager : nullptr);
}

void GameApp::GiveDefaults() {
    D3D8RenderFacility* render = Render();
    DisplayAdapterSetting::Instance().Set(render ? render->selectedAdapter : 0);
    StoredIntSettingA::Instance().Set(0);
    TextureDetailSetting::Instance().Set(0);
    GroundSetting::Instance().Set(1);
    ViewDistanceSetting::Instance().Set(0.9f);
    StoredFloatSetting::Instance().Set(0.66f);
    StoredIntSettingB::Instance().Set(1);
    StoredIntSettingC::Instance().Set(1);
    VideoOptionSetting::Instance().Set(3);
    TextureCompressionSetting::Instance().Set(1);
    MipmapSetting::Instance().Set(0);
    EffectsVolumeSetting::Instance().Set(0.5f);
    CockpitVolumeSetting::Instance().Set(1.0f);
    ThirdVolumeSetting::Instance().Set(1.0f);
    MusicVolumeSetting::Instance().Set(0.5f);
    ListenerUpdateSetting::Instance().Set(1.0f);
    MouseSensitivityXSetting::Instance().Set(1.0f);
    MouseSensitivityYSetting::Instance().Set(1.0f);
    PlayerNameSetting::Instance().Set(SharedString(DefaultPilotName));
    // Off until the settings file says otherwise (a game application made again in the same
    // process must not keep the last one's).
    PlayerOptionSetting::Instance().Set(0);
    // Assigned without their change operations: those reach the multiplayer screens.
    ServerAddressSetting::Instance().value = ItemValue(SharedString("127.0.0.1"));
    SessionNameSetting::Instance().value = ItemValue(Text(KeySessionName));
}

void GameApp::FillDefaultHighscores() {
    for (int i = 0; i < SettingsRecord::HighscoreCount; ++i) {
        HighscoreRow& row = highscores[static_cast<size_t>(i)];
        // Each row takes four keys in a row. Row 2 starts at 2000 + 4 * 2 = 2008: name 2008, score
        // 2009, aircraft 2010, spare 2011.
        const int key = KeyFirstHighscore + 4 * i;
        row.name = Text(key);
        row.score = Text(key + 1);
        row.aircraft = Text(key + 2);
        row.spare = Text(key + 3);
    }
}

// The result may be empty; EnterGame() and PlayRandomTrack() then fall back to the menu music.
std::vector<SharedString> ListPlaylist() {
    std::vector<SharedString> tracks;
    for (const SharedString& name : ListFiles(SharedString("Audio\\*.ogg"), true)) {
        // Case-sensitive on purpose: "intro.ogg" is the menu music, "Intro2.ogg" a track.
        if (!name.StartsWith(SharedString("intr"))) tracks.push_back(name);
    }
    return tracks;
}

void SetGamePriority(int level) {
    Thread::SetProcessPriority(level);
    // A lower nice value means a larger share of the processor. Level 3, used in play, asks for
    // -10; level 2, used in the menus, falls through to the normal 0, as does any level not named
    // here.
    const int nice = level == 0 ? 19 : level == 3 ? -10 : level == 4 ? -20 : 0;
    (void)setpriority(PRIO_PROCESS, 0, nice);  // refused without the privilege: stays as it is
}

// ---------------------------------------------------------------- menus and play

void GameApp::ChangeMusic(const SharedString& file) {
    // Without audio the function leaves the slot as it is. Otherwise the slot holds one sound at a
    // time: the old one is destroyed and the slot cleared before the new one is created, and
    // PlayMusic() and StopMusic() act on whatever the slot holds.
    AudioFacility* audio = Audio();
    if (!audio) return;
    if (*musicSound) {
        audio->DestroySound(*musicSound);
        *musicSound = nullptr;
    }
    Sound* sound = audio->CreateSound(file, false, true, false);
    *musicSound = sound;
    musicGroup->Add(sound);
    sound->Play(true);
    PlayMusic();
}

void GameApp::EnterGame() {
    SetGamePriority(3);
    effectsGroup.SetVolume(EffectsVolumeSetting::Instance().Get());
    cockpitGroup.SetVolume(CockpitVolumeSetting::Instance().Get());
    thirdGroup.SetVolume(ThirdVolumeSetting::Instance().Get());
    // Menu sounds are muted by their group's volume during play, and ReturnToMenus() mutes the
    // three play groups in the same way. A sound group added to one function needs its counterpart
    // in the other.
    menuSoundGroup->SetVolume(0.0f);
    if (RenderFacility* render = Engine::Get().renderFacility.get()) render->SetMode(GetDisplayMode());

    if (playlist.empty()) {
        ChangeMusic(SharedString(MenuMusic));
    } else {
        const auto count = static_cast<int32_t>(playlist.size());
        // Brings any value into 0 to count - 1. The second step is needed because % keeps the sign
        // in C++: with 5 tracks, -1 gives -1, then 4, while 7 gives 2, then 7, then 2 again.
        currentTrack = ((currentTrack % count) + count) % count;
        ChangeMusic(playlist[static_cast<size_t>(currentTrack)]);
    }
    Engine::Get().timeScalar = PlayTimeScalar;
}

void GameApp::ReturnToMenus() {
    SetGamePriority(2);
    effectsGroup.SetVolume(0.0f);
    cockpitGroup.SetVolume(0.0f);
    thirdGroup.SetVolume(0.0f);
    // The menu sounds have no volume setting of their own here; they follow the effects volume.
    menuSoundGroup->SetVolume(EffectsVolumeSetting::Instance().Get());
    if (RenderFacility* render = Engine::Get().renderFacility.get()) render->SetMode(MenuMode);
    ChangeMusic(SharedString(MenuMusic));
    Engine::Get().timeScalar = 1.0f;
}

// Prepares the in-game screen and the pilot, saves the settings, then pushes the loading screen,
// which has been told which screen to lead to. The music is taken away last. The second parameter
// is not used.
void GameApp::StartSinglePlayerGame(PlayerDriver* player, int32_t) {
    if (gameScreen) gameScreen->Reset();
    profile = player;
    if (profile) profile->ClearLockTones();
    SaveSettings();

    D3D8RenderFacility* render = Render();
    D3D8TextureManager* textures = render ? render->textureManager : nullptr;
    // The flag belongs to the shared texture manager, so its value is remembered, switched off
    // only while the loading screen is set up, and then put back. Returning early between these
    // steps would leave it off for later textures.
    const bool fullMipChain = textures && textures->fullMipChain;
    if (textures) textures->fullMipChain = false;
    missionLoadingScreen.SetTarget(gameScreen);
    missionLoadingScreen.SetCaption(profile);
    if (textures) textures->fullMipChain = fullMipChain;

    if (gameScreen) gameScreen->Reset();
    Engine::Get().Push(&missionLoadingScreen);
    if (MenuSystem* menus = MenuSystem::Existing()) {
        // From now on the main menu can resume this mission; the end-of-level screen disables the
        // item again when the mission is over.
        if (menus->resumeItem) menus->resumeItem->SetEnabled(true);
    }
    // Unlike ChangeMusic(), this puts no new sound in place of the old one. The slot must be null
    // afterwards, because PlayMusic() and StopMusic() test it before they use the sound.
    if (AudioFacility* audio = Audio(); audio && *musicSound) audio->DestroySound(*musicSound);
    *musicSound = nullptr;
    Engine::Get().timeScalar = PlayTimeScalar;
}

// Only records the choice and saves; nothing is loaded yet. It belongs before
// StartMultiplayerGame(), which uses selectedMission to find the mission's text.
void GameApp::SetupNetworkGame(PlayerDriver* player, int32_t missionIndex, int32_t) {
    if (gameScreen) gameScreen->Reset();
    selectedMission = missionIndex;
    profile = player;
    SaveSettings();
}

void GameApp::StartMultiplayerGame() {
    // The client is needed to build the loading screen. Without one the function leaves before it
    // changes anything, so an earlier loader and the texture flag stay as they were.
    if (!gameScreen || !gameScreen->netClient) {
        Debugger::Get().Log(1, "No network client on the in-game screen: no multiplayer game to load");
        return;
    }
    D3D8RenderFacility* render = Render();
    D3D8TextureManager* textures = render ? render->textureManager : nullptr;
    const bool fullMipChain = textures && textures->fullMipChain;
    if (textures) textures->fullMipChain = false;
    // The new screen registers before the old one lets go, so no start message falls between.
    auto loader = std::make_unique<app::MPLoadingScreen>(gameScreen, gameScreen->netClient, gameScreen->netServer,
                                                         SharedString("MPLoad.zkt"));
    multiplayerLoader = std::move(loader);
    // The assignment above has destroyed the previous loader, so this plain pointer must be
    // renewed at once or it would still name the old one.
    currentLoader = multiplayerLoader.get();
    if (textures) textures->fullMipChain = fullMipChain;
    multiplayerLoader->SetBackground(loaderBackground);

    // The pilot as the lobby showed it: its name there and the fighter chosen there (the
    // profile's own pilot and type belong to single player).
    SharedString caption;
    SharedString::Format(caption, "%s (%s)", lobbyPlayerName.CStr(), lobbyFighterName.CStr());
    multiplayerLoader->SetCaption(caption);
    // Mission 3 gives base 300: the count is read at key 10310 and the lines start at 10311. A
    // count of zero or less leaves the list empty.
    const int32_t base = selectedMission * MissionKeyStep;
    const int32_t count = Text(base + KeyMissionLineCount).ToInt(0);
    std::vector<SharedString> lines;
    for (int32_t i = 0; i < count; ++i) lines.push_back(Text(base + KeyFirstMissionLine + i));
    multiplayerLoader->SetFileList(lines);
    multiplayerLoader->SetBackground(loaderBackground);

    Engine::Get().Push(multiplayerLoader.get());
    if (MenuSystem* menus = MenuSystem::Existing()) {
        if (menus->resumeItem) menus->resumeItem->SetEnabled(true);
    }
}

void GameApp::PlayRandomTrack() {
    if (playlist.empty()) {
        ChangeMusic(SharedString(MenuMusic));
        return;
    }
    // The draw may pick the track that is already playing. The choice is kept in currentTrack, so
    // a later EnterGame() starts with it.
    currentTrack = Random::Next() % static_cast<int32_t>(playlist.size());
    ChangeMusic(playlist[static_cast<size_t>(currentTrack)]);
}

void GameApp::ResetFighters() {
    if (gameScreen) gameScreen->ResetFighters();
}

void GameApp::PlayMusic() {
    // Starts the music only when the group's volume reaches the threshold. The test reads the
    // group and not the music setting, so the group must have its volume before this call.
    if (*musicSound && musicGroup->volume >= MusicThreshold) (*musicSound)->Play(true);
}

void GameApp::StopMusic() {
    // The sound stays in the slot, so PlayMusic() can start it again.
    if (*musicSound) (*musicSound)->Stop();
}

void GameApp::ClearScores(int32_t count) {
    // Keeps the loop inside the array: a negative count clears nothing, and one above ScoreSlots
    // clears all the slots.
    const int32_t n = std::clamp(count, 0, ScoreSlots);
    for (int32_t i = 0; i < n; ++i) scores[static_cast<size_t>(i)] = Score{};
}

void GameApp::GetResolution(int32_t* width, int32_t* height, int32_t* bitsPerPixel) const {
    // The selected entry is text in the form ApplySettings() builds. For "1024*768@32" the width
    // is read from index 0, the height from index 5, just after the '*', and the depth from index
    // 9, just after the '@'. With no entry selected the result is 800 by 600 at 16 bits. The three
    // pointers are written without a check and must not be null.
    const SharedString entry = ResolutionSetting::Instance().SelectedEntry();
    if (entry.IsEmpty()) {
        *width = DefaultPlayMode.width;
        *height = DefaultPlayMode.height;
        *bitsPerPixel = DefaultPlayMode.bitsPerPixel;
        return;
    }
    // "%d*%d@%d"
    *width = entry.ToInt(0);
    *height = entry.ToInt(entry.Find('*') + 1);
    *bitsPerPixel = entry.ToInt(entry.Find('@') + 1);
}

DisplayMode GameApp::GetDisplayMode() const {
    DisplayMode mode;
    GetResolution(&mode.width, &mode.height, &mode.bitsPerPixel);
    // The resolution entry carries no refresh rate, so the mode is returned with 0, as in the two
    // fixed modes above.
    mode.refresh = 0;
    return mode;
}

// ---------------------------------------------------------------- settings file

SettingsRecord GameApp::CurrentSettings() const {
    // Gathers a copy of the present values and changes nothing itself. A value added here also has
    // to be taken over in ApplySettings(), or it is written and never comes back.
    SettingsRecord r;
    r.adapterName = DisplayAdapterSetting::Instance().SelectedEntry();
    GetResolution(&r.width, &r.height, &r.bitsPerPixel);
    r.textureDetail = TextureDetailSetting::Instance().Get();
    r.storedIntA = StoredIntSettingA::Instance().Get();
    r.viewDistance = ViewDistanceSetting::Instance().Get();
    r.storedFloat = StoredFloatSetting::Instance().Get();
    r.storedIntB = StoredIntSettingB::Instance().Get();
    r.storedIntC = StoredIntSettingC::Instance().Get();
    r.videoOption = VideoOptionSetting::Instance().Get();
    r.ground = GroundSetting::Instance().Get();
    r.textureCompression = TextureCompressionSetting::Instance().Get();
    r.mipmap = MipmapSetting::Instance().Get();
    r.effectsVolume = EffectsVolumeSetting::Instance().Get();
    r.cockpitVolume = CockpitVolumeSetting::Instance().Get();
    r.thirdVolume = ThirdVolumeSetting::Instance().Get();
    r.musicVolume = MusicVolumeSetting::Instance().Get();
    r.listenerUpdate = ListenerUpdateSetting::Instance().Get();
    r.mouseSensitivityX = MouseSensitivityXSetting::Instance().Get();
    r.mouseSensitivityY = MouseSensitivityYSetting::Instance().Get();
    r.invertPitch = InvertPitchSetting::Instance().Get();
    r.controlScheme = controlScheme;
    r.highestUnlockedMission = highestUnlockedMission;
    r.runningMission = runningMission;
    r.fighterSlot = playerFighterSlot;
    r.playerName = PlayerNameSetting::Instance().Get();
    r.highscores = highscores;
    // The spare column is blanked in the copy only. ApplySettings() does not read it either, so
    // the table keeps the text it got from the language file.
    for (HighscoreRow& row : r.highscores) row.spare = SharedString();
    r.playerOption = PlayerOptionSetting::Instance().Get();
    return r;
}

bool GameApp::WriteSettings(const std::string& path) {
    Debugger& log = Debugger::Get();
    log.Log(3, "Saving %s", path.c_str());
    // The bytes are complete before the file is touched. On failure the reason is logged, false is
    // returned and the values in memory stay as they are.
    const std::vector<uint8_t> bytes = EncodeSettings(CurrentSettings());
    std::string why;
    if (!ReplaceFile(path, bytes, &why)) {
        log.Log(1, "Could not save the settings: %s", why.c_str());
        return false;
    }
    log.Log(3, "%s saved", path.c_str());
    return true;
}

void GameApp::SaveSettings() {
    // Cleared even when saving is off. A settle task still in the queue then finds nothing pending
    // and ends without writing a second time.
    settingsPending_ = false;
    if (savingEnabled) WriteSettings(SettingsFilePath());
}

// Delays the write so that a run of changes, such as a slider being dragged, costs one save. Each
// call sets the waiting time back to zero and notes the current screen; SettleTask() does the
// saving. While saving is off, changes are not even remembered.
void GameApp::SettingChanged() {
    if (!savingEnabled) return;
    settingsPending_ = true;
    unchangedFor_ = 0.0f;
    changedOn_ = Engine::Get().current;
    // At most one task may be queued. Two would each add the frame time, and the wait would end
    // after half the intended time.
    if (!settleTaskPosted_) {
        settleTaskPosted_ = true;
        Engine::Get().taskQueue.Post(&GameApp::SettleTask, this);
    }
}

void GameApp::SettleTask() {
    // The application is looked up afresh because it may have been destroyed between the posting
    // of the task and its run.
    GameApp* app = Existing();
    if (!app) return;
    // Cleared before the early returns below, so that the next SettingChanged() can post a task
    // again. Left set, it would stop all later delayed saves.
    app->settleTaskPosted_ = false;
    if (!app->settingsPending_) return;
    Engine& engine = Engine::Get();
    app->unchangedFor_ += engine.frameTime;
    // Leaving the screen on which the change was made saves without waiting; otherwise the values
    // must have rested for SettleSeconds.
    if (engine.current != app->changedOn_ || app->unchangedFor_ >= SettleSeconds) {
        app->SaveSettings();
        return;
    }
    // A posted task runs once, so it queues itself again, with the flag set, for as long as it has
    // to wait.
    app->settleTaskPosted_ = true;
    engine.taskQueue.Post(&GameApp::SettleTask, app);
}

// Works in two ways. With saving off it reads the file, checks the header and logs what it finds,
// but takes no value. With saving on it is the real load, and each of its ways out starts the
// music, whether the file was used or the defaults stay.
void GameApp::LoadSettings(const std::string& path) {
    Debugger& log = Debugger::Get();
    log.Log(3, "Loading %s", path.c_str());
    const char* name = path.c_str();

    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        // The first start has no file yet; the one line says so once, at the real load.
        if (savingEnabled) {
            log.Printf("No settings in %s yet: using the defaults", name);
            PlayMusic();
        }
        return;
    }
    log.Printf("  ");

    const SettingsCheck header = CheckSettingsHeader(bytes);
    if (header == SettingsCheck::NotQms) {
        log.Printf("%s is NOT a QMS file", name);
        if (savingEnabled) PlayMusic();
        return;
    }
    log.Printf("  ");
    if (header == SettingsCheck::WrongVersion) {
        log.Printf("Warning: %s is not a valid QMS file", name);
        if (savingEnabled) PlayMusic();
        return;
    }
    if (!savingEnabled) return;

    // The whole file is checked before anything of it is used: a damaged one changes nothing.
    SettingsRecord record;
    if (DecodeSettings(bytes, record) != SettingsCheck::Ok) {
        log.Printf("%s is NOT a QMS file", name);
        PlayMusic();
        return;
    }

    const bool saving = savingEnabled;
    savingEnabled = false;  // the change operations below must not rewrite the file
    ApplySettings(record);
    log.Log(3, "%s loaded", name);
    PlayMusic();
    // Switched back only after the values are in place. Until then SettingChanged() returns at
    // once, so loading leaves no save pending.
    savingEnabled = saving;
}

// Most values go through Set(), so that their change operations run and the rest of the program
// follows them. The caller keeps saving off meanwhile, as a save halfway through would mix loaded
// values with old ones.
void GameApp::ApplySettings(const SettingsRecord& r) {
    Debugger& log = Debugger::Get();
    log.Printf("  ");
    SharedString resolution;
    SharedString::Format(resolution, "%d*%d@%d", r.width, r.height, r.bitsPerPixel);
    // A mode the adapter does not list leaves the menu builder's choice.
    const int32_t index = ResolutionSetting::Instance().FindEntry(resolution);
    if (index >= 0) ResolutionSetting::Instance().Set(index);

    log.Printf("  ");
    TextureDetailSetting::Instance().Set(r.textureDetail);
    StoredIntSettingA::Instance().Set(r.storedIntA);
    ViewDistanceSetting::Instance().Set(r.viewDistance);
    StoredFloatSetting::Instance().Set(r.storedFloat);
    StoredIntSettingB::Instance().Set(r.storedIntB);
    StoredIntSettingC::Instance().Set(r.storedIntC);
    VideoOptionSetting::Instance().Set(r.videoOption);
    GroundSetting::Instance().Set(r.ground);
    TextureCompressionSetting::Instance().Set(r.textureCompression);
    MipmapSetting::Instance().Set(r.mipmap);

    log.Printf("  ");
    EffectsVolumeSetting::Instance().Set(r.effectsVolume);
    CockpitVolumeSetting::Instance().Set(r.cockpitVolume);
    ThirdVolumeSetting::Instance().Set(r.thirdVolume);
    MusicVolumeSetting::Instance().Set(r.musicVolume);
    ListenerUpdateSetting::Instance().Set(r.listenerUpdate);
    MouseSensitivityXSetting::Instance().Set(r.mouseSensitivityX);
    MouseSensitivityYSetting::Instance().Set(r.mouseSensitivityY);

    log.Printf("  ");
    InvertPitchSetting::Instance().Set(r.invertPitch);
    // These four are plain members without a change operation; whoever uses them reads them when
    // needed.
    controlScheme = r.controlScheme;
    highestUnlockedMission = r.highestUnlockedMission;
    runningMission = r.runningMission;
    playerFighterSlot = r.fighterSlot;
    PlayerNameSetting::Instance().Set(r.playerName);

    log.Printf("  ");
    log.Printf("  ");
    // Copied field by field and not as a whole array, because the record's spare text is blank and
    // would wipe the one in the table.
    for (size_t i = 0; i < highscores.size(); ++i) {
        highscores[i].name = r.highscores[i].name;
        highscores[i].aircraft = r.highscores[i].aircraft;
        highscores[i].score = r.highscores[i].score;
    }
    PlayerOptionSetting::Instance().Set(r.playerOption);
    log.Printf("  ");
    log.Printf("  ");
}

}  // namespace zk
