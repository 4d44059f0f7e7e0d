#pragma once

// A test pilot with a person's limits. It flies fixed frames of 1/30 s, all of them, aiming or
// not; it acts only through the controls (the mouse for the stick, the buttons for the weapons,
// keys for the throttle, the weapon choice and the flares); and it knows of the things around it
// only what the screen shows at that moment:
// - a thing in the camera's view (in front, within the view's reach and big enough to cover a
//   pixel or two) is seen where it is;
// - a thing the radar marks (fighters, ships, targets, the mission's areas and photographs) is
//   known across the ground by its blip: within the scope's reach as the blip's pixel places it,
//   beyond it only by its direction (the grey dot on the rim), and never its height;
// - a still thing once seen is remembered where it stood.
// What it sees anew, and a lock tone or warning, it acts on only half a second later: a thing
// steps from the radar's picture to the eye's once it has been in view that long, the selected
// rocket goes once the seeker's lock has held that long, and a flare answers a missile lock that
// has sounded that long.
#include "game/e2e/WeaponsPilot.h"

#include "game/player/Player.h"
#include "game/world/Target.h"

#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zk::frontendtest {

class PersonPilot : public WeaponsPilot {
public:
    // The flare answers a lock only half a second on (see Fly), never at once.
    PersonPilot() { flaresOnLock_ = false; }

    static constexpr float FrameTime = ProgramFrame;
    static constexpr int PerSecond = 30;
    // Half a second of frames: the least time between something new on the screen and the
    // hands' answer.
    static constexpr int Reaction = PerSecond / 2;
    // The radar scope: 50 pixels of radius, 300 world units a pixel.
    static constexpr float RadarPixel = player::Player::RadarScale;
    static constexpr float RadarReach = 50.0f * RadarPixel;

    // How the pilot knows where a thing is this frame.
    enum class Known { Not, Radar, Seen };
    struct Sighting {
        Known how = Known::Not;
        // Seen: where it is. Radar: on the ground's plane where the blip puts it (the height is
        // the aircraft's own); beyond the scope's reach, a point at its rim's distance in the
        // blip's direction.
        Vector3 at;
        // The horizontal distance the radar gives (the rim's for a thing beyond it).
        float flat = 0.0f;
    };

    // The camera the screen is drawn with.
    Camera* ViewCamera() { return dynamic_cast<player::Player&>(*app_->profile).GetCamera(); }

    // Whether the point lies in the last frame's picture, and a thing of that radius round it
    // covers more than a pixel and a half there.
    bool InView(const Vector3& point, float radius) {
        Camera* camera = ViewCamera();
        if (camera == nullptr) return false;
        Vector3 v;
        camera->view.TransformCoord(v, point);
        if (!(v.z > camera->nearDistance) || v.z > camera->farDistance) return false;
        const float t = std::tan(0.5f * camera->fieldOfView);
        const float aspect = float(Width) / float(Height);
        if (std::fabs(v.y) > t * v.z || std::fabs(v.x) > t * aspect * v.z) return false;
        const float pixels = radius / v.z * (0.5f * float(Height)) / t;
        return pixels >= 1.5f;
    }

    // Where the radar's blip puts a thing: its offset in whole pixels, on the rim beyond reach.
    Sighting RadarSpot(const Vector3& point) {
        const Vector3 from = BodyPosition(*Own()->target);
        float dx = (point.x - from.x) / RadarPixel;
        float dz = (point.z - from.z) / RadarPixel;
        dx = std::trunc(dx);
        dz = std::trunc(dz);
        float length = std::sqrt(dx * dx + dz * dz);
        if (length >= 50.0f) {
            dx *= 50.0f / length;
            dz *= 50.0f / length;
            length = 50.0f;
        }
        Sighting s;
        s.how = Known::Radar;
        s.at = Vector3(from.x + dx * RadarPixel, from.y, from.z + dz * RadarPixel);
        s.flat = length * RadarPixel;
        return s;
    }

    // What the screen tells of the thing `key` at `point` (its true place, which the pilot may
    // use only as the screen shows it) with the radius: seen once in view for half a second,
    // else remembered when `still` and seen before, else the radar's blip when `onRadar`.
    Sighting Look(const void* key, const Vector3& point, float radius, bool onRadar, bool still = false) {
        Eye& eye = eyes_[key];
        if (InView(point, radius)) {
            if (eye.last != frame_ - 1 && eye.last != frame_) eye.first = frame_;
            eye.last = frame_;
        }
        const bool seen = eye.last == frame_ && frame_ - eye.first >= Reaction;
        if (seen) {
            eye.remembered = true;
            eye.where = point;
        }
        Sighting s;
        if (seen) {
            s.how = Known::Seen;
            s.at = point;
        } else if (still && eye.remembered) {
            s.how = Known::Seen;
            s.at = eye.where;
        } else if (onRadar) {
            return RadarSpot(point);
        } else {
            return s;
        }
        const Vector3 from = BodyPosition(*Own()->target);
        s.flat = Flat(from, s.at);
        return s;
    }
    // Seen this frame and for the last half second (not just remembered).
    bool SeenNow(const void* key) {
        const auto it = eyes_.find(key);
        return it != eyes_.end() && it->second.last == frame_ && frame_ - it->second.first >= Reaction;
    }

    // The first ten seconds, hands off the controls.
    void HandsOff(int frames = 10 * PerSecond) {
        step_ = FrameTime;
        for (int i = 0; i < frames; ++i) {
            Frame();
            ++frame_;
        }
    }

    // One frame towards the point, the flare answering a missile lock that has sounded half a
    // second, and the trigger (the left button) held when `guns`.
    void Fly(const Vector3& aim, bool guns = false) {
        step_ = FrameTime;
        units::Fighter* own = Own();
        if (guns != gunsHeld_) {
            Button(SDL_BUTTON_LEFT, guns);
            gunsHeld_ = guns;
        }
        lockFrames_ = own->IsMissileLocked() ? lockFrames_ + 1 : 0;
        const bool flare = lockFrames_ >= Reaction && !flareDown_ && own->flareTimer <= 0.0f;
        if (flare) {
            Key(Key::Space, true);
            ++flares_;
        }
        if (flareDown_) Key(Key::Space, false);
        flareDown_ = flare;
        Steer(aim);
        ++frame_;
        // The lock tone starts with a lock after none; it counts while the seeker remembers the
        // target the rockets would be launched at.
        const bool locked = own->seeker != nullptr && own->seeker->IsLocked();
        if (own->seeker == nullptr || own->seeker->GetTarget() == nullptr) lockTone_ = -1;
        if (locked && !wasLocked_ && lockTone_ < 0) lockTone_ = frame_;
        wasLocked_ = locked;
    }
    // The selected weapon (the right button) for one frame, steering on.
    void FireAt(const Vector3& aim) {
        LockAnswered();
        Button(SDL_BUTTON_RIGHT, true);
        Fly(aim, gunsHeld_);
        Button(SDL_BUTTON_RIGHT, false);
        Fly(aim, gunsHeld_);
    }
    // Whether the seeker's lock tone started half a second ago or more, and it still holds a
    // target. Once the pilot fires on it, the next lock counts anew.
    bool LockHeld() const { return lockTone_ >= 0 && frame_ - lockTone_ >= Reaction; }
    void LockAnswered() { lockTone_ = -1; }

    // A tap of a key (throttle, weapon choice, camera) in two frames of flight.
    void Press(int engineKey, const Vector3& aim) {
        Key(engineKey, true);
        Fly(aim, gunsHeld_);
        Key(engineKey, false);
        Fly(aim, gunsHeld_);
    }

    // Half a second straight on, as before, between seeing something happen and acting on it.
    void Notice() {
        for (int i = 0; i < Reaction && InPlay(); ++i) Fly(Level(At().y), gunsHeld_);
    }

    // Straight on at the height.
    Vector3 Level(float height) { return AheadAt(*Own(), 3000.0f, height); }

    // ---- what the pilot does with it ------------------------------------------------------

    // The live fighter of the side whose blip lies nearest on the radar; of those on the rim,
    // the one nearest the nose's heading. Null when the radar shows none.
    units::Fighter* NearestBlip(int32_t side) {
        units::Fighter* own = Own();
        units::Fighter* best = nullptr;
        float bestFlat = 1e30f, bestTurn = 1e30f;
        for (units::Fighter* f : Fighters().sides.side[size_t(side)]) {
            if (f == own || !Alive(f)) continue;
            const Sighting s = RadarSpot(BodyPosition(*f->target));
            const float turn = std::fabs(BearingOf(*own, s.at).right);
            if (s.flat < bestFlat - 1.0f || (s.flat < bestFlat + 1.0f && turn < bestTurn)) {
                best = f;
                bestFlat = s.flat;
                bestTurn = turn;
            }
        }
        return best;
    }

    // After an enemy fighter until it is down or the frames run out: towards its blip at the
    // height `cruise` until it has been in view half a second, then the nose on it. The rocket
    // that homes on aircraft (when selected and left) goes once the seeker's lock has held half
    // a second, and while it flies the pilot turns off the fighter's course; with none left,
    // the guns, the trigger held while the fighter lies within a few of its lengths of the nose.
    // Below `floor` the pilot climbs first. True when the fighter is down.
    bool AirFight(units::Fighter* prey, int frames, float cruise, float floor) {
        units::Fighter* own = Own();
        for (int i = 0; i < frames && InPlay() && Alive(prey) && Alive(own); ++i) {
            const Vector3 at = BodyPosition(*prey->target);
            const Sighting s = Look(prey, at, 8.0f, true);
            const Vector3 from = BodyPosition(*own->target);
            if (from.y < floor) {
                Fly(AheadAt(*own, 3000.0f, floor + 1500.0f));
                continue;
            }
            if (RocketOfKindInFlight(2)) {
                Fly(AheadAt(*own, 3000.0f, from.y + 300.0f) + Vector3(1500.0f, 0.0f, 0.0f));
                continue;
            }
            if (s.how != Known::Seen) {
                Fly(Toward(s.at, cruise));
                continue;
            }
            const bool rocket = SelectedWeapon() == 2 && own->rockets[2] > 0;
            if (rocket && LockHeld() && own->rocketLauncher->IsReady() &&
                Target::FromObject(own->seeker->GetTarget()) == prey->target.get()) {
                FireAt(at);
                continue;
            }
            const Bearing b = BearingOf(*own, at);
            const float size = b.distance < 2500.0f ? 40.0f : 10.0f;
            const float cone = size / std::max(b.distance, 1.0f);
            Fly(at, !rocket && std::fabs(b.right) < cone && std::fabs(b.up) < cone);
        }
        Fly(AheadAt(*own, 3000.0f, BodyPosition(*own->target).y), false);
        return !Alive(prey);
    }

    // Gun runs at a thing on the ground or the sea until `done`, each from the north as the
    // screen shows it: out to a point `out` north of its blip (or where it was seen) at `above`
    // over it, round onto it level, a dive at it once it lies 20 degrees below with the trigger
    // held while the nose lies within `size` of it, a pull-up while the ground is still far
    // enough below for the sink, and round again. Before the thing has been seen its height is
    // taken for the ground's under the aircraft. `fire` is called each diving frame in which
    // the thing is seen, with the bearing, for another weapon; `watch` every frame. False when
    // it was not done within `passes`.
    template <typename Where, typename Done, typename Fire, typename Watch>
    bool GunRuns(const void* key, Where&& where, float radius, float size, Done&& done, int passes, Fire&& fire,
                 Watch&& watch, bool still, float above = 2500.0f, float out = 9000.0f,
                 const Vector3& away = Vector3(0.0f, 0.0f, 0.0f), float slope = 0.36f, float clear = 400.0f) {
        units::Fighter* own = Own();
        float height = GroundBelow();
        const auto sight = [&] {
            Sighting s = Look(key, where(), radius, true, still);
            if (s.how == Known::Seen)
                height = s.at.y;
            else
                s.at.y = height;
            return s;
        };
        const auto flying = [&] { return InPlay() && Alive(own) && !done(); };
        for (int pass = 0; pass < passes && flying(); ++pass) {
            // Out and up.
            for (int i = 0; i < 2700 && flying(); ++i) {
                const Sighting s = sight();
                const Vector3 start(s.at.x, height + above, s.at.z + out);
                if (Flat(BodyPosition(*own->target), start) < 1000.0f) break;
                Fly(Toward(start, std::max(start.y, GroundBelow() + 500.0f)));
                watch();
            }
            // Round onto it level until it lies 20 degrees below the horizon, ahead.
            for (int i = 0; i < 2400 && flying(); ++i) {
                const Sighting s = sight();
                const Vector3 from = BodyPosition(*own->target);
                const Bearing b = BearingOf(*own, s.at);
                if (std::fabs(b.right) < 0.15f && from.y - s.at.y > slope * Flat(from, s.at)) break;
                Fly(Toward(s.at, std::max(height + above, GroundBelow() + 500.0f)));
                watch();
            }
            // The dive: at it, the trigger held while the nose lies on it.
            for (int i = 0; i < 1200 && flying(); ++i) {
                const Sighting s = sight();
                const Vector3 from = BodyPosition(*own->target);
                const float sink = std::max(0.0f, -own->target->body.GetLinearVelocity().y);
                if (from.y - std::max(GroundBelow(), s.at.y) < clear + 0.8f * sink || Flat(from, s.at) < 300.0f) break;
                const Bearing b = BearingOf(*own, s.at);
                const bool seen = SeenNow(key);
                const float cone = std::max(0.003f, size / std::max(b.distance, 1.0f));
                if (seen) fire(b, s.at);
                Fly(s.at, seen && b.distance < 3000.0f && std::fabs(b.right) < cone && std::fabs(b.up) < cone);
                watch();
            }
            // Away across the ground first when asked: towards a point off the thing, as low
            // as is safe, until 2500 from it.
            if (away.x != 0.0f || away.z != 0.0f) {
                for (int i = 0; i < 600 && InPlay() && Alive(own); ++i) {
                    const Sighting s = sight();
                    const Vector3 from = BodyPosition(*own->target);
                    if (Flat(from, s.at) > 2500.0f) break;
                    const Vector3 off = s.at + away;
                    Fly(Toward(off, std::max(height + above, GroundBelow() + 500.0f)));
                    watch();
                }
            }
            // The pull-up, straight on, until climbing well over the ground.
            for (int i = 0; i < 600 && InPlay() && Alive(own); ++i) {
                if (own->target->body.GetLinearVelocity().y > 50.0f && BodyPosition(*own->target).y > GroundBelow() + 600.0f)
                    break;
                Fly(AheadAt(*own, 3000.0f, height + above));
                watch();
            }
        }
        Fly(AheadAt(*own, 3000.0f, height + above), false);
        return done();
    }

    bool gunsHeld_ = false;
    int flares_ = 0;
    int64_t frame_ = 0;

private:
    struct Eye {
        int64_t first = -100;
        int64_t last = -100;
        bool remembered = false;
        Vector3 where;
    };
    std::map<const void*, Eye> eyes_;
    int lockFrames_ = 0;
    int64_t lockTone_ = -1;
    bool wasLocked_ = false;
    bool flareDown_ = false;
};

}  // namespace zk::frontendtest
