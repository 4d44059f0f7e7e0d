/*
 * Keeps the resources the pilot profiles share and sets up the local player's cockpit for a
 * mission. CreateProfiles builds the profiles and the table of their fighter types; BeginMission
 * then resets the chosen profile, ties the ground probe, camera and controller to the player's
 * fighter, and makes the mission sounds anew. The lock sounds belong to the shared Module and the
 * profiles hold plain pointers to them, while the mission sounds belong to each Player. The
 * application, audio facility, mesh factory and fighter may each be absent, so their users check
 * for null.
 */
#include "game/player/Player.h"

#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/Settings.h"
#include "game/player/CockpitHud.h"
#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/units/FighterType.h"
#include "game/units/GroundProbe.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"
#include "game/world/MapKind.h"
#include "game/world/Target.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundGroup.h"
#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/core/Debugger.h"
#include "engine/ui/UiServices.h"

#include <cstdio>

namespace zk::player {

namespace {

// What the three profiles share, made on first need and kept until process exit.
struct Module {
    // Owns the profiles, and through each profile's ownType the fighter types that profileTypes
    // and currentType point to. Those pointers last only as long as the profile does.
    std::array<std::unique_ptr<Player>, Player::ProfileCount> profiles;
    std::array<FighterType*, Player::ProfileCount> profileTypes{};
    std::vector<SharedString> profileNames;
    std::vector<SharedString> profileTypeNames;
    FighterType* currentType = nullptr;
    std::array<TextureHandle*, 20> cloudFrames{};
    // A flag rather than a null check on the frames, so textures that failed to load are not
    // requested again for each profile.
    bool cloudFramesMade = false;
    float frameClock = 0.0f;
    std::array<TextureHandle*, 3> radarMaps{};
    bool radarMapsMade = false;
    Sound* highAltitudeWind = nullptr;
    std::unique_ptr<units::GroundProbe> probe;
    Mesh* landingArrow = nullptr;
    // The factory that gave the arrow (tests swap factories).
    MeshFactory* landingArrowFactory = nullptr;
    // The four lock sounds every profile holds.
    Sound* missileLockTone = nullptr;
    Sound* radarLockTone = nullptr;
    Sound* missileLockVoice = nullptr;
    Sound* radarLockVoice = nullptr;
    // Set by the first failed lookup and cleared by the next successful one, so each spell without
    // a fighter logs one line.
    bool missingFighterLogged = false;
};

// Allocated and never deleted, so no static destructor frees the profiles and sounds at exit, when
// the facilities they return to may already be gone.
Module& TheModule()
{
    static Module* module = new Module();  // kept until process exit
    return *module;
}

GameApp* App() { return GameApp::Existing(); }

// A 2D, not streamed, effect-less sound in the group (or in none).
Sound* MakeSound(const char* file, SoundGroup* group)
{
    AudioFacility* audio = ui::Audio();
    if (audio == nullptr)
        return nullptr;
    Sound* sound = audio->CreateSound(SharedString(file), false, false, false);
    // The group is optional, and a failed creation comes back as null for the caller to store and
    // test before use.
    if (sound != nullptr && group != nullptr)
        group->Add(sound);
    return sound;
}

// Out of its group, then back to the device that made it.
void FreeSound(Sound*& sound)
{
    if (sound == nullptr)
        return;
    // Which group holds the sound is not recorded, so it is taken out of both.
    for (SoundGroup* group : {App() ? &App()->cockpitGroup : nullptr, App() ? &App()->effectsGroup : nullptr}) {
        if (group != nullptr)
            group->Remove(sound);
    }
    if (AudioFacility* audio = ui::Audio())
        audio->DestroySound(sound);
    // Clears the caller's own pointer through the reference, so freeing twice does nothing. Other
    // copies of the pointer are not cleared.
    sound = nullptr;
}

SoundGroup* CockpitGroup() { return App() ? &App()->cockpitGroup : nullptr; }
SoundGroup* EffectsGroup() { return App() ? &App()->effectsGroup : nullptr; }

SharedString Text(int32_t key)
{
    Engine* engine = Engine::Instance();
    return engine != nullptr ? engine->language.GetText(key) : SharedString("");
}

// The text at descriptionKey is the number of description lines, and the lines themselves sit
// under the keys after it. With 8020 reading "3", the lines are 8021 to 8023.
struct ProfileInfo {
    const char* typeFile;
    int32_t nameKey;
    const char* picture;
    int32_t descriptionKey;
};
// The description keys lie 20 apart and the names start at 8060, so a profile has room for 19
// lines before the next block.
constexpr ProfileInfo Profiles[Player::ProfileCount] = {
    {"F16.YPF", 8060, "pilot1.zkt", 8000},
    {"TORNADO.YPF", 8061, "pilot2.zkt", 8020},
    {"F14.YPF", 8062, "pilot3.zkt", 8040},
};

}  // namespace

// Besides reading its type, the first profile made loads the cloud frames and radar maps for all
// of them.
Player::Player(const SharedString& fighterTypeFile) : controller(std::make_unique<PlayerController>())
{
    Module& m = TheModule();
    ownType = std::make_unique<FighterType>(fighterTypeFile);
    m.currentType = ownType.get();
    if (!m.cloudFramesMade) {
        m.cloudFramesMade = true;
        for (int n = 1; n <= 20; ++n) {
            char file[32];
            std::snprintf(file, sizeof file, "CFrame%d.ZKT", n);
            // Files count from 1 and slots from 0: CFrame1.ZKT goes to slot 0, CFrame20.ZKT to
            // slot 19.
            m.cloudFrames[static_cast<size_t>(n - 1)] = ui::LoadTexture(SharedString(file));
        }
    }
    m.frameClock = 0.0f;
    if (!m.radarMapsMade) {
        m.radarMapsMade = true;
        // The map-kind constants are the slots, which is how RadarMap finds them again; its bounds
        // check relies on them being 0 to 2.
        m.radarMaps[MapLand] = ui::LoadTexture(SharedString("MapLand.ZKT"));
        m.radarMaps[MapSea] = ui::LoadTexture(SharedString("MapSea.ZKT"));
        m.radarMaps[MapAir] = ui::LoadTexture(SharedString("MapAir.ZKT"));
    }
}

Player::~Player()
{
    FreeMissionSounds();
}

void Player::CreateProfiles()
{
    Module& m = TheModule();
    // The first tone stands for all four: while it is null, as when there was no audio facility, a
    // later call tries again.
    if (m.missileLockTone == nullptr) {
        m.missileLockTone = MakeSound("MissileLock.wav", CockpitGroup());
        m.radarLockTone = MakeSound("RadarLock.wav", CockpitGroup());
        m.missileLockVoice = MakeSound("MissileLockVoice.wav", CockpitGroup());
        m.radarLockVoice = MakeSound("RadarLockVoice.wav", CockpitGroup());
    }
    // Emptied because the loop appends, so a repeated call does not double the names.
    m.profileNames.clear();
    m.profileTypeNames.clear();
    for (int i = 0; i < ProfileCount; ++i) {
        const ProfileInfo& info = Profiles[i];
        auto profile = std::make_unique<Player>(SharedString(info.typeFile));
        // The constructor has just made its own type current, so this must be read before the next
        // profile replaces it. After the loop the last profile's type stays current until someone
        // selects another.
        m.profileTypes[static_cast<size_t>(i)] = m.currentType;
        profile->name = Text(info.nameKey);
        profile->pilotPicture = ui::LoadSprite(SharedString(info.picture));
        m.profileTypeNames.push_back(m.currentType->requestName);
        m.profileNames.push_back(profile->name);
        const int32_t lines = Text(info.descriptionKey).ToInt();
        for (int32_t k = 1; k <= lines; ++k)
            profile->description.push_back(Text(info.descriptionKey + k));
        profile->missileLockTone = m.missileLockTone;
        profile->radarLockTone = m.radarLockTone;
        profile->missileLockVoice = m.missileLockVoice;
        profile->radarLockVoice = m.radarLockVoice;
        // On a repeated call this destroys the earlier profile and its fighter type, so pointers
        // taken from Profile or ProfileType before must be fetched again.
        m.profiles[static_cast<size_t>(i)] = std::move(profile);
    }
}

Player* Player::Profile(int index)
{
    // Null also comes back for a valid index before CreateProfiles has run, as the slot is still
    // empty.
    if (index < 0 || index >= ProfileCount)
        return nullptr;
    return TheModule().profiles[static_cast<size_t>(index)].get();
}

FighterType* Player::CurrentFighterType() { return TheModule().currentType; }
void Player::SetCurrentFighterType(FighterType* type) { TheModule().currentType = type; }

SharedString Player::CurrentFighterTypeName()
{
    FighterType* type = TheModule().currentType;
    // Falls back to "F16" for a type with an empty request name too, so the result always names a
    // type.
    return type != nullptr && type->requestName.Length() > 0 ? type->requestName : SharedString("F16");
}

const std::vector<SharedString>& Player::ProfileNames() { return TheModule().profileNames; }
const std::vector<SharedString>& Player::ProfileTypeNames() { return TheModule().profileTypeNames; }

FighterType* Player::ProfileType(int index)
{
    if (index < 0 || index >= ProfileCount)
        return nullptr;
    return TheModule().profileTypes[static_cast<size_t>(index)];
}

units::GroundProbe* Player::Probe() { return TheModule().probe.get(); }
Sound* Player::HighAltitudeWind() { return TheModule().highAltitudeWind; }

TextureHandle* Player::RadarMap(int mapKind)
{
    if (mapKind < 0 || mapKind > 2)
        return nullptr;
    return TheModule().radarMaps[static_cast<size_t>(mapKind)];
}

TextureHandle* Player::CloudFrame(int index)
{
    if (index < 0 || index >= 20)
        return nullptr;
    return TheModule().cloudFrames[static_cast<size_t>(index)];
}

// Returned by reference, so the caller can advance the shared clock in place.
float& Player::FrameClock() { return TheModule().frameClock; }
Mesh* Player::LandingArrow() { return TheModule().landingArrow; }

void Player::ForgetModule()
{
    Module& m = TheModule();
    // Profiles go first: they hold copies of the lock sounds freed below, and their destructors
    // free the mission sounds.
    for (auto& p : m.profiles)
        p.reset();
    // The fighters' pointer to the probe is cleared before the probe itself is freed, so it never
    // dangles.
    units::Fighter::shadowProbe = nullptr;
    m.probe.reset();
    FreeSound(m.highAltitudeWind);
    FreeSound(m.missileLockTone);
    FreeSound(m.radarLockTone);
    FreeSound(m.missileLockVoice);
    FreeSound(m.radarLockVoice);
    // Also resets the "made" flags, so the next profile loads the shared textures again.
    m = Module();
}

units::Fighter* Player::PlayerFighter()
{
    FighterManager* manager = Globals().fighterManager.get();
    // A manager object that is not a units::Fighter counts as no fighter, because the cast then
    // gives null.
    auto* fighter = manager != nullptr ? dynamic_cast<units::Fighter*>(manager->GetPlayerFighter()) : nullptr;
    Module& m = TheModule();
    if (fighter == nullptr && !m.missingFighterLogged) {
        m.missingFighterLogged = true;
        Debugger::Get().Log(1, "Player: no fighter at the player index");
    } else if (fighter != nullptr) {
        m.missingFighterLogged = false;
    }
    return fighter;
}

void Player::LoadImages()
{
    // Sprites are the caller's own copies: a profile loads its set once and keeps it.
    if (imagesLoaded_)
        return;
    // Set before loading, so an image that fails stays null and is not tried again.
    imagesLoaded_ = true;
    gunIcons = {ui::LoadSprite(SharedString("Textures\\weapon5.ZKT")), ui::LoadSprite(SharedString("Textures\\weapon4.ZKT"))};
    // The file numbers do not follow the slots: slots 0 to 3 take weapon3, weapon2, weapon6 and
    // weapon1.
    weaponIcons = {ui::LoadSprite(SharedString("Textures\\weapon3.ZKT")), ui::LoadSprite(SharedString("Textures\\weapon2.ZKT")),
                   ui::LoadSprite(SharedString("Textures\\weapon6.ZKT")), ui::LoadSprite(SharedString("Textures\\weapon1.ZKT"))};
    horizon = ui::LoadTexture(SharedString("Textures\\Horizonroll.ZKT"));
    static const char* const Blips[7] = {"Textures\\reddot.ZKT", "Textures\\greendot.ZKT", "Textures\\graydot.ZKT",
                                         "Textures\\arrow.ZKT", "Textures\\yellowdot.ZKT", "Textures\\grnShip.ZKT",
                                         "Textures\\redShip.ZKT"};
    for (size_t i = 0; i < radarBlips.size(); ++i)
        radarBlips[i] = ui::LoadTexture(SharedString(Blips[i]));
    altitudeScale = ui::LoadTexture(SharedString("Textures\\AltitudeHUD.ZKT"));
    panel = ui::LoadTexture(SharedString("Textures\\FunctionalHud.ZKT"));
    fuelBar = ui::LoadSprite(SharedString("Textures\\fuelbar.ZKT"));
    bar = ui::LoadSprite(SharedString("Textures\\healthbar.ZKT"));
    radarFrame = ui::LoadTexture(SharedString("Textures\\radarhud.ZKT"));
    // In the order of the Warning constants, which index the warnings: WarningFuel is 2 and takes
    // MSGFuel. A new warning needs its place in both.
    static const char* const Messages[WarningCount] = {"Textures\\MSGAltitude.ZKT", "Textures\\MSGMAXAltitude.ZKT",
                                                       "Textures\\MSGFuel.ZKT", "Textures\\MSGDamage.ZKT",
                                                       "Textures\\LeavingField.ZKT"};
    warnings.resize(WarningCount);
    for (int i = 0; i < WarningCount; ++i)
        warnings[static_cast<size_t>(i)].image = ui::LoadSprite(SharedString(Messages[i]));
    missileLockMessage = ui::LoadSprite(SharedString("Textures\\MSGMissile.ZKT"));
    radarLockMessage = ui::LoadSprite(SharedString("Textures\\MSGRadarLock.ZKT"));
}

// Covers only the sounds BeginMission makes for this profile. The lock sounds and the wind stay,
// since the other profiles use them too. Before the first mission the pointers are null and
// nothing happens.
void Player::FreeMissionSounds()
{
    FreeSound(altitudeClick);
    FreeSound(damageVoice);
    FreeSound(damageBeep);
    FreeSound(flyBySound);
}

void Player::AttachFighter(units::Fighter* fighter)
{
    // There is no camera before the first BeginMission, whereas the controller exists from
    // construction.
    if (camera)
        camera->Attach(fighter);
    controller->SetFighter(fighter);
}

// Runs at the start of each mission on a profile that may have flown before, so it must reset
// whatever the last one left behind. It also works without a fighter: the probe set-up and health
// are then skipped, and camera and controller are given null.
void Player::BeginMission(World* missionWorld)
{
    Module& m = TheModule();
    seekerLocked = 0;
    seekerStateTime = 5.0f;
    matchTime = 0.0f;
    networkDeadTime = 0.0f;
    radarVoiceTimer = 0.0f;
    missileVoiceTimer = 0.0f;
    lowFlightTime = 0.0f;
    controlScheme = App() ? App()->controlScheme : 0;

    // The profiles share these sounds, so this also silences one left playing by another profile's
    // mission.
    for (Sound* s : {missileLockTone, radarLockTone, missileLockVoice, radarLockVoice})
        if (s != nullptr)
            s->StopAndRewind();
    // Cleared along with the sounds, or ResumeLockTones would start last mission's tones again.
    radarTonePlaying = 0;
    missileTonePlaying = 0;

    units::Fighter* fighter = PlayerFighter();
    if (fighter != nullptr) {
        Vector3 at;
        fighter->GetTargetBody()->GetPosition(at);
        // One probe serves all profiles and is moved to the one that starts. It is given only the
        // address of tooHigh for the flag pair, so tooHigh and tooLow must stay neighbours, in
        // that order, in Player.
        if (!m.probe)
            m.probe = std::make_unique<units::GroundProbe>(&tooHigh, fighter->collisionBox, at);
        else
            m.probe->Attach(&tooHigh, fighter->collisionBox, at);
        // The fighters draw the player's shadow where this probe finds the ground.
        units::Fighter::shadowProbe = m.probe.get();
        // Over land the probe uses a ground ray; the air and sea maps get a fixed altitude band
        // instead.
        switch (units::CurrentMapKind()) {
        case MapAir:
            m.probe->SetAltitudeBand(200.0f, 15000.0f);
            break;
        case MapLand:
            m.probe->UseGroundRay();
            break;
        case MapSea:
            // The warning starts 900 above the band's floor: 300 above the water, where the
            // aircraft ditches, rather than 930.
            m.probe->SetAltitudeBand(-600.0f, 9000.0f);
            break;
        default:
            break;
        }
    }

    world = missionWorld;
    if (m.highAltitudeWind == nullptr)
        m.highAltitudeWind = MakeSound("HighZ.WAV", EffectsGroup());

    // On later missions the size is already right, so this keeps the images LoadImages stored on
    // the first one; the loop below resets only timers and flags.
    warnings.resize(WarningCount);
    LoadImages();
    for (Warning& w : warnings) {
        w.timer = 0.0f;
        w.active = 0;
    }
    lockBlinkTimer = 1.0f;
    radarScale = RadarScale;

    // The old camera goes once the new one is in place; the world keeps no camera of its own.
    auto newCamera = std::make_unique<PlayerCamera>(missionWorld);
    newCamera->Attach(fighter);
    newCamera->SetMode(PlayerCamera::Nose);
    if (fighter != nullptr)
        fighter->hitFlashEnabled = 1;
    // Destroys the previous mission's camera, so a pointer taken from GetCamera earlier must be
    // fetched again.
    camera = std::move(newCamera);

    if (GameApp* app = App()) {
        scoreFont = app->fonts[1];
        hudFont = app->fonts[0];
    }

    if (m.highAltitudeWind != nullptr) {
        // Starts at zero volume, so the wind runs unheard until its volume is raised.
        m.highAltitudeWind->SetVolume(0.0f);
        m.highAltitudeWind->Play(true);
    }

    // The last mission's cockpit sounds are freed here, out of their groups, and made anew.
    FreeMissionSounds();
    altitudeClick = MakeSound("click.WAV", CockpitGroup());
    gunSelector = 0;
    selectedWeapon = 0;
    highestWeapon = 3;
    deathTime = 0.0f;

    damageVoiceArmed = 1;
    damageVoiceTimer = 5.0f;
    damageVoice = MakeSound("HighDamageVoice.wav", CockpitGroup());
    damageBeep = MakeSound("HighDamageWarning.wav", CockpitGroup());
    damageBeepTimer = 1.0f;

    controller->SetFighter(fighter);
    controller->Reset();
    // A network fighter starts with a fifth of the single-player health, 1000 against 5000.
    if (fighter != nullptr)
        fighter->target->SetHealth(units::IsNetworkGame() ? NetworkFullHealth : FullHealth, nullptr, false);

    // Read at each mission start, so a changed setting applies from the next mission. Any nonzero
    // value counts as inverted.
    invertPitch = InvertPitchSetting::Instance().Get() != 0 ? 1 : 0;
    controller->SetInvert(invertPitch != 0);

    flyBySound = MakeSound("FlyBy.wav", EffectsGroup());
    tooHigh = 0;
    tooLow = 0;
    // Taken once: after the first, each Get hands out a new copy that nothing would free.
    MeshFactory* meshes = MeshFactory::instance;
    // Asks again only when no arrow is held or the factory has changed. A failed Get leaves null,
    // so the next mission retries.
    if (meshes != nullptr && (m.landingArrow == nullptr || m.landingArrowFactory != meshes)) {
        m.landingArrow = meshes->Get(SharedString("Models\\LandingArrow.ZKM"), true);
        m.landingArrowFactory = meshes;
    }
}

// Ignored before the first mission, when there is no camera; GetViewMode then reports 0.
void Player::SetViewMode(int mode)
{
    if (camera)
        camera->SetMode(static_cast<uint32_t>(mode));
}

// Repeats BeginMission's starting values for the damage warnings, so the two must change together.
// Camera, sounds and weapon selection carry on as they are, and the timers reset even without a
// fighter.
void Player::Restart()
{
    if (units::Fighter* fighter = PlayerFighter())
        fighter->Respawn();
    damageVoiceTimer = 5.0f;
    damageBeepTimer = 1.0f;
    damageVoiceArmed = 1;
    controller->Reset();
}

void Player::RenderHud()
{
    // Keeps the drawing from running without an aircraft to read.
    if (PlayerFighter() == nullptr)
        return;
    DrawCockpitHud(*this);
}

// Only forgets which tones were on, and does not silence a sound that is playing; StopLockTones
// does that.
void Player::ClearLockTones()
{
    radarTonePlaying = 0;
    missileTonePlaying = 0;
}

// Restarts just the tones whose flags are set. As StopLockTones leaves the flags alone, stopping
// and then resuming brings back what was sounding, unless ClearLockTones came in between.
void Player::ResumeLockTones()
{
    if (radarTonePlaying && radarLockTone != nullptr)
        radarLockTone->Play(true);
    if (missileTonePlaying && missileLockTone != nullptr)
        missileLockTone->Play(true);
}

// Rewinds as well, so a resumed tone begins from its start.
void Player::StopLockTones()
{
    if (missileLockTone != nullptr)
        missileLockTone->StopAndRewind();
    if (radarLockTone != nullptr)
        radarLockTone->StopAndRewind();
}

void Player::ReturnToMenu(bool passed)
{
    // One end-of-level sequence for the whole game, the mission's end action's: the in-game
    // screen's.
    if (GameAppServices* app = InstalledGameServices().app)
        app->EndLevel(passed);
}

}  // namespace zk::player
