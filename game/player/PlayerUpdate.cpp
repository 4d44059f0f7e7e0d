/*
 * Runs the player's part of each frame: match clock, fuel calls, fly-by and lock sounds, world and
 * camera, then the cockpit warnings and the controller. Update drives it all; in a network game
 * MatchBookkeeping comes first, as it may respawn the fighter or end the match. Most sounds hang
 * on a change of state, so the player keeps flags, timers and last frame's values to compare with.
 * The fighter can be missing at the start and again after the world's update, and either way the
 * rest of the frame is dropped.
 */
#include "game/player/Player.h"

#include "game/app/GameApp.h"
#include "game/app/Settings.h"
#include "game/mission/MissionObjects.h"
#include "game/player/MatchScores.h"
#include "game/player/PlayerMath.h"
#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/units/FighterManager.h"
#include "game/units/GroundProbe.h"
#include "game/world/GameAppServices.h"
#include "game/world/interfaces/GameScreenInterface.h"
#include "game/world/GameServices.h"
#include "game/world/MapKind.h"
#include "game/world/Target.h"
#include "game/world/World.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundGroup.h"
#include "engine/base/Engine.h"
#include "engine/net/NetClient.h"
#include "engine/ui/UiServices.h"

#include <algorithm>

namespace zk::player {

namespace {

constexpr float FlyByRadius = 300.0f;
constexpr float FocusRadius = 5000.0f;
constexpr float SinglePlayerDeathSeconds = 15.0f;
constexpr float RespawnSeconds = 5.0f;
constexpr float MatchGraceSeconds = 10.0f;
constexpr float LandingReach = 800.0f;
const Vector3 LandingPathStart(16045.0f, -5847.4f, -23861.5f);

GameApp* App() { return GameApp::Existing(); }

// Full volume stands in when there is no application to ask, so callers need no check of their
// own.
float EffectsVolume() { return App() != nullptr ? App()->effectsGroup.GetVolume() : 1.0f; }
float CockpitVolume() { return App() != nullptr ? App()->cockpitGroup.GetVolume() : 1.0f; }

void PlayOnce(const char* file, float volume)
{
    if (AudioFacility* audio = ui::Audio())
        audio->PlaySound(SharedString(file), volume);
}

// The in-game screen's network client, as the world sees it.
NetClient* Client()
{
    return InstalledNetClient();
}

// The engine's frame time before its one-second limit; the raw frame time is already scaled.
float UnclampedFrameTime()
{
    Engine* engine = Engine::Instance();
    return engine != nullptr ? engine->rawFrameTime : 0.0f;
}

}  // namespace

// Runs a warning's one-second cycle: the timer climbs from 0 and drops back to 0 on reaching 1,
// for as long as the condition holds. The index is not checked, so warnings must already have its
// full size, which Update sees to.
void Player::Warn(int index, bool on)
{
    Warning& w = warnings[static_cast<size_t>(index)];
    const float dt = ui::FrameTime();
    if (on) {
        if (!w.active) {
            w.active = 1;
            w.timer = 0.0f;
        }
        w.timer += dt;
        if (w.timer >= 1.0f)
            w.timer = 0.0f;
    } else {
        w.active = 0;
        w.timer = 0.0f;
    }
}

void Player::MatchBookkeeping(units::Fighter* fighter)
{
    // The match clock takes the unlimited frame time, so a frame of 3 s counts as 3 s; the respawn
    // wait below uses the ordinary one.
    matchTime += UnclampedFrameTime();
    const float dt = ui::FrameTime();
    if (fighter != nullptr) {
        // Time adds up only while the fighter is dead. Past 5 s it is respawned here, the respawn
        // is sent, and the count starts again for the next death.
        if (fighter->target->GetHealth(nullptr) <= 0.0f)
            networkDeadTime += dt;
        if (networkDeadTime > RespawnSeconds) {
            fighter->Respawn();
            fighter->SendRespawn();
            networkDeadTime = 0.0f;
        }
    }
    // No end of match is looked for in the first 10 s. The respawn above stands before this return
    // so that it works from the start.
    if (!(matchTime > MatchGraceSeconds))
        return;
    GameApp* app = App();
    NetClient* client = Client();
    if (app == nullptr || client == nullptr)
        return;
    // The match's rows, also those of pilots who have left: their kills still end the match.
    int32_t highlighted = -1;
    std::vector<MatchRow> rows = RunningMatchRows(*app, *client, &highlighted);
    int32_t most = -1;
    for (const MatchRow& row : rows)
        most = std::max(most, row.kills);
    // Either limit ends the match. The time limit is in minutes and matchTime in seconds: a limit
    // of 10 ends it once matchTime is past 600.
    const bool ended = most >= app->multiplayerKillLimit || app->multiplayerTimeLimit * 60.0f < matchTime;
    if (!ended)
        return;
    SortMatchRows(rows, &highlighted);
    ShowMatchEnd(rows, highlighted);
}

void Player::LockTones(units::Fighter& fighter, const Vector3& at)
{
    // The tones are 2D: their position is kept for the listener's sake only.
    for (Sound* tone : {radarLockTone, missileLockTone})
        if (tone != nullptr)
            tone->SetPosition(&at);
    const float dt = ui::FrameTime();
    radarVoiceTimer += dt;
    missileVoiceTimer += dt;

    struct Lock {
        uint8_t& playing;
        float& voiceTimer;
        bool locked;
        Sound* tone;
        const char* voice;
    };
    // The entries refer to the player's own flags and timers, so what the loop writes lasts into
    // the next frame. Each lock state is asked for once, and both tests in the loop see the same
    // answer.
    Lock locks[2] = {
        {radarTonePlaying, radarVoiceTimer, fighter.IsRadarLocked(), radarLockTone, "RadarLockVoice.wav"},
        {missileTonePlaying, missileVoiceTimer, fighter.IsMissileLocked(), missileLockTone, "MissileLockVoice.wav"},
    };
    for (Lock& lock : locks) {
        // Every lock starts its tone and its message, however soon after the last one: a second
        // rocket within seconds of the first must be seen coming. Only the voice waits 3 s, so
        // that quick locks do not talk over each other.
        if (!lock.playing && lock.locked) {
            if (lock.tone != nullptr)
                lock.tone->Play(true);
            if (lock.voiceTimer > 3.0f) {
                lock.voiceTimer = 0.0f;
                PlayOnce(lock.voice, CockpitVolume());
            }
            lock.playing = 1;
        }
        if (lock.playing && !lock.locked) {
            if (lock.tone != nullptr)
                lock.tone->StopAndRewind();
            lock.playing = 0;
        }
    }
}

void Player::Update()
{
    const float dt = ui::FrameTime();
    const bool network = units::IsNetworkGame();
    units::Fighter* fighter = PlayerFighter();
    if (network)
        MatchBookkeeping(fighter);
    // Must come before the warnings are used below: Warn and the references taken there index
    // without a check, and a later resize could leave those references dangling.
    if (warnings.size() < WarningCount)
        warnings.resize(WarningCount);

    if (fighter == nullptr) {
        // Without the player's fighter only the world goes on.
        if (world != nullptr && camera) {
            FocusSphere focus;
            focus.radius = FocusRadius;
            world->Update(camera.get(), &focus);
        }
        return;
    }

    // Fuel calls: the first threshold crossed this frame.
    const float fuel = fighter->fuel;
    if (fighter->target->GetHealth(nullptr) > 0.0f) {
        struct Call {
            float level;
            const char* file;
        };
        // Lowest level first, since the loop stops at the first match: a drop from 1600 to 400 in
        // one frame passes 1500, 1000 and 500, and only F25.WAV is played.
        static constexpr Call Calls[4] = {{0.0f, "F0.Wav"}, {500.0f, "F25.WAV"}, {1000.0f, "F50.WAV"}, {1500.0f, "F75.WAV"}};
        for (const Call& call : Calls) {
            if (fuel <= call.level && previousFuel > call.level) {
                PlayOnce(call.file, 2.0f * EffectsVolume());
                break;
            }
        }
    }
    // Kept up to date for a dead fighter too. A refill raises it above the levels again, so their
    // calls can sound once more on the way down.
    previousFuel = fuel;

    const bool locked = fighter->seeker != nullptr && fighter->seeker->IsLocked();
    // Seconds since the seeker last gained or lost its lock; the frame of the change itself counts
    // as 0.
    if ((locked ? 1 : 0) == seekerLocked)
        seekerStateTime += dt;
    else
        seekerStateTime = 0.0f;
    seekerLocked = locked ? 1 : 0;

    Vector3 p;
    // Read before the world's update and used for the rest of the frame, so the wind, landing and
    // lock tone code below works with the position from before that update.
    fighter->GetTargetBody()->GetPosition(p);
    if (auto* manager = dynamic_cast<units::FighterManager*>(Globals().fighterManager.get())) {
        for (int side = 0; side < 2; ++side) {
            const auto& list = manager->sides.side[static_cast<size_t>(side)];
            for (size_t i = 0; i < list.size(); ++i) {
                units::Fighter* other = list[i];
                // Side 0 holds the player's own fighter, which would otherwise be at distance 0
                // and set off its own fly-by.
                if (other == nullptr || (side == 0 && static_cast<int32_t>(i) == manager->localPlayerIndex))
                    continue;
                Vector3 q;
                other->GetTargetBody()->GetPosition(q);
                const float d = Length(q - p);
                const uint8_t old = other->flyByLatch;
                if (d > FlyByRadius)
                    other->flyByLatch = 0;
                // The latch gives one sound per pass: it is set on coming within 300 and cleared
                // only beyond 300. A dead fighter sets it as well, but silently.
                if (d < FlyByRadius && old == 0) {
                    other->flyByLatch = 1;
                    if (other->target->GetHealth(nullptr) > 0.0f && flyBySound != nullptr)
                        flyBySound->Play(false);
                }
            }
        }
    }

    if (units::GroundProbe* probe = Probe())
        probe->Update(p);
    mission::AreaTrigger::CheckPlayer(p);
    if (world != nullptr && camera) {
        FocusSphere focus{p, FocusRadius};
        world->Update(camera.get(), &focus);
    }
    // The world's update may have taken the fighter out of play.
    fighter = PlayerFighter();
    if (fighter == nullptr)
        return;
    if (camera)
        camera->Update(dt, controller->enabled != 0);

    // Read after the world's update, so damage taken in this frame already counts for the warnings
    // below.
    const float health = fighter->target->GetHealth(nullptr);
    if (fighter->IsDown())
        deathTime += dt;

    // The factor turns the clamped height into a volume: 0.04 at 200 and below, 0.5 at 2500, 1 at
    // 5000 and above.
    if (Sound* wind = HighAltitudeWind())
        wind->SetVolume(std::clamp(p.y, 200.0f, 5000.0f) * 0.0002f);

    // Too low: the click repeats each second while the flag holds.
    Warning& low = warnings[WarningTooLow];
    if (tooLow) {
        // The first frame only starts the timer, so the first click comes a full second after the
        // flag is raised, and a shorter dip stays silent.
        if (!low.active) {
            low.active = 1;
            low.timer = 0.0f;
        } else {
            low.timer += dt;
            if (low.timer >= 1.0f) {
                if (altitudeClick != nullptr)
                    altitudeClick->Play(false);
                low.timer = 0.0f;
            }
        }
    } else if (low.active) {
        low.active = 0;
        low.timer = 0.0f;
        if (altitudeClick != nullptr)
            altitudeClick->StopAndRewind();
    }
    Warning& high = warnings[WarningTooHigh];
    if (tooHigh) {
        if (!high.active) {
            high.active = 1;
            high.timer = 0.0f;
        } else {
            high.timer += dt;
            if (high.timer >= 1.0f) {
                PlayOnce("click.WAV", EffectsVolume());
                high.timer = 0.0f;
            }
        }
    } else if (high.active) {
        high.active = 0;
        high.timer = 0.0f;
    }

    // With a full tank of 2100, the warning comes on below 300.
    Warn(WarningFuel, fighter->fuel < fighter->fullFuel / 7.0f);

    const float full = network ? NetworkFullHealth : FullHealth;
    Warning& damage = warnings[WarningDamage];
    if (health < 0.4f * full) {
        damageVoiceTimer += dt;
        damageBeepTimer += dt;
        // The voice speaks once for each spell of heavy damage. It is armed again only when health
        // is back at 40 percent or more, and needs 5 s gathered on its timer.
        if (damageVoiceTimer >= 5.0f && damageVoiceArmed) {
            if (damageVoice != nullptr)
                damageVoice->Play(false);
            damageVoiceTimer = 0.0f;
            damageVoiceArmed = 0;
        }
        if (damageBeepTimer >= 1.0f) {
            damageBeepTimer = 0.0f;
            if (damageBeep != nullptr)
                damageBeep->Play(false);
            damage.active = 1;
            // Unlike the other warnings, this timer counts down: each beep sets it to 1 and it
            // falls towards 0 until the next beep.
            damage.timer = 1.0f;
        } else {
            damage.active = 1;
            damage.timer = std::max(damage.timer - dt, 0.0f);
        }
    } else {
        if (damage.active) {
            damage.active = 0;
            damage.timer = 0.0f;
        }
        damageVoiceArmed = 1;
    }

    if (!network) {
        // deathTime grows while the fighter is down. It is cleared before leaving, so that the
        // next frame does not ask for the menu again.
        if (deathTime > SinglePlayerDeathSeconds) {
            deathTime = 0.0f;
            ReturnToMenu(false);
        }
        if (Length(p - LandingPathStart) < LandingReach && camera)
            fighter->TryStartLanding(static_cast<int32_t>(camera->GetMode()));
    }

    LockTones(*fighter, p);
    controller->Update(dt);

    const int32_t scheme = App() != nullptr ? App()->controlScheme : 0;
    // Compared with the last value seen, so the controller is told only of changes. Scheme 0 is
    // the one that enables it, and as its update has already run, a change takes effect from the
    // next frame's update.
    if (scheme != controlScheme) {
        controller->SetEnabled(scheme == 0);
        controlScheme = scheme;
    }
    const uint8_t invert = InvertPitchSetting::Instance().Get() != 0 ? 1 : 0;
    if (invert != invertPitch) {
        invertPitch = invert;
        controller->SetInvert(invert != 0);
    }
}

}  // namespace zk::player
