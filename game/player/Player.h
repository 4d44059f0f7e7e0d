#pragma once

#include "game/app/PlayerDriver.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerController.h"

#include "engine/core/SharedString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zk {
class FighterType;
class Font;
class Mesh;
class Sound;
class SoundGroup;
class Sprite;
class TextureHandle;
class World;
}

namespace zk::units {
class Fighter;
class GroundProbe;
}

namespace zk::player {

// One cockpit warning: its message image, the blink timer the HUD turns into opacity, and
// whether it shows.
struct Warning {
    Sprite* image = nullptr;
    float timer = 0.0f;
    uint8_t active = 0;
};

// One selectable pilot profile and, while a mission runs, the local player's cockpit: the
// fighter type it flies, its controller and camera, the warnings, voices and tones. The aircraft
// itself is the fighter manager's player fighter, fetched at each use and never kept. Three
// profiles live from the single-player screen's construction to process exit. Main thread only.
class Player final : public PlayerDriver {
public:
    static constexpr int ProfileCount = 3;
    static constexpr float FullHealth = 5000.0f;
    static constexpr float NetworkFullHealth = 1000.0f;
    static constexpr float RadarScale = 300.0f;
    static constexpr int WarningTooLow = 0, WarningTooHigh = 1, WarningFuel = 2, WarningDamage = 3,
                         WarningLeaving = 4, WarningCount = 5;

    // Reads the fighter type "Fighters\<file>" and makes it the current type.
    explicit Player(const SharedString& fighterTypeFile);
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The three profiles, their type names and names, and the four shared lock sounds.
    static void CreateProfiles();
    static Player* Profile(int index);
    static FighterType* CurrentFighterType();
    static void SetCurrentFighterType(FighterType* type);
    // The request name of the current type (what the mission loader spawns), "F16" without one.
    static SharedString CurrentFighterTypeName();
    static const std::vector<SharedString>& ProfileNames();
    static const std::vector<SharedString>& ProfileTypeNames();
    static FighterType* ProfileType(int index);
    static units::GroundProbe* Probe();
    static Sound* HighAltitudeWind();
    static TextureHandle* RadarMap(int mapKind);
    // The cockpit display's cloud frames (0..19), the clock that steps through them, and the
    // landing arrow's mesh.
    static TextureHandle* CloudFrame(int index);
    static float& FrameClock();
    static Mesh* LandingArrow();
    // Frees the module's profiles, sounds and probe (tests start over; the program never does).
    static void ForgetModule();
    // The player's fighter, or null (logged once) when the manager has none at the player index.
    static units::Fighter* PlayerFighter();

    // PlayerDriver.
    void BeginMission(World* world) override;
    void HandleKeys() override;
    void Update() override;
    void RenderHud() override;
    Camera* GetCamera() override { return camera.get(); }
    int GetViewMode() override { return camera ? static_cast<int>(camera->GetMode()) : 0; }
    void SetViewMode(int mode) override;
    void SetControllerEnabled(bool enabled) override { controller->SetEnabled(enabled); }
    void AttachFighter(units::Fighter* fighter) override;
    void ClearLockTones() override;
    void ResumeLockTones() override;
    void StopLockTones() override;
    SharedString GetName() override { return name; }
    SharedString GetFighterTypeName() override { return CurrentFighterTypeName(); }

    // The debug restart: a fresh life, the voices re-armed, the stick centred.
    void Restart();
    // Ends a single-player mission on the end-of-level screen.
    static void ReturnToMenu(bool passed);

    // Weapon selection (the rocket kinds 0..2, the bomb 3), with its sound and seeker mode.
    void SelectNextWeapon();
    void SelectPreviousWeapon();

    uint8_t tooHigh = 0;  // the ground probe's flag pair, in this order
    uint8_t tooLow = 0;
    float lowFlightTime = 0.0f;
    uint8_t seekerLocked = 0;
    float seekerStateTime = 5.0f;
    float damageVoiceTimer = 5.0f;
    Sound* damageVoice = nullptr;
    uint8_t damageVoiceArmed = 1;
    Sound* damageBeep = nullptr;
    float damageBeepTimer = 1.0f;
    int32_t controlScheme = 0;
    uint8_t invertPitch = 0;
    float radarVoiceTimer = 0.0f;
    float missileVoiceTimer = 0.0f;
    std::unique_ptr<PlayerController> controller;
    Sound* missileLockTone = nullptr;
    Sound* radarLockTone = nullptr;
    Sound* missileLockVoice = nullptr;
    Sound* radarLockVoice = nullptr;
    Sprite* missileLockMessage = nullptr;
    Sprite* radarLockMessage = nullptr;
    float lockBlinkTimer = 1.0f;
    float previousFuel = 0.0f;
    uint8_t radarTonePlaying = 0;
    uint8_t missileTonePlaying = 0;
    std::vector<SharedString> description;
    SharedString name;
    Sprite* pilotPicture = nullptr;
    std::unique_ptr<PlayerCamera> camera;
    std::array<Sprite*, 2> gunIcons{};
    std::array<Sprite*, 4> weaponIcons{};
    float deathTime = 0.0f;
    int32_t gunSelector = 0;
    int32_t selectedWeapon = 0;
    int32_t highestWeapon = 3;
    World* world = nullptr;
    Font* scoreFont = nullptr;
    Font* hudFont = nullptr;
    // Red, green, gray, arrow, yellow, green ship, red ship.
    std::array<TextureHandle*, 7> radarBlips{};
    TextureHandle* horizon = nullptr;
    TextureHandle* radarFrame = nullptr;
    TextureHandle* altitudeScale = nullptr;
    TextureHandle* panel = nullptr;
    Sprite* fuelBar = nullptr;
    Sprite* bar = nullptr;
    std::vector<Warning> warnings;
    float matchTime = 0.0f;
    float networkDeadTime = 0.0f;
    Sound* flyBySound = nullptr;
    Sound* altitudeClick = nullptr;
    float radarScale = RadarScale;

    // The fighter type this profile read; it belongs to the profile for the rest of the run.
    std::unique_ptr<FighterType> ownType;

private:
    void LoadImages();
    void FreeMissionSounds();
    void Warn(int index, bool on);
    void FireSelectedWeapon(units::Fighter& fighter);
    void DropFlare(units::Fighter& fighter);
    void FireGuns(units::Fighter& fighter);
    void TakePhoto(units::Fighter& fighter);
    void NextMusicTrack();
    void FreeCameraKeys(units::Fighter& fighter);
    void MouseScheme(units::Fighter& fighter);
    void KeyboardScheme(units::Fighter& fighter);
    void JoystickScheme(units::Fighter& fighter);
    void MatchBookkeeping(units::Fighter* fighter);
    void LockTones(units::Fighter& fighter, const Vector3& at);

    bool imagesLoaded_ = false;
};

}  // namespace zk::player
