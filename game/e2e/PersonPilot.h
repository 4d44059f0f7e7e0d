#pragma once

// A test pilot with a person's limits. It flies fixed frames of 1/30 s, all of them, aiming or
// not, and acts only through the controls (the mouse for the stick, the buttons for the weapons,
// keys for the throttle, the weapon choice and the flares).
//
// What it may read is what the screen draws at that moment, and nothing else:
// - the cockpit's own flags and figures as the HUD draws them: the "Target locked" text (the
//   seeker's lock as the HUD shows it, not what is locked), the missile-lock warning, the
//   low-altitude warning, the altitude scale (in its steps of 12), the selected weapon and the
//   counts on the weapon panel;
// - the radar's blips as drawn: a fighter's or ship's colour and pixel inside the scope, beyond
//   it a grey dot on the rim that looks the same for friend, foe, ship and defence (the mission
//   markers keep their own images there); never a height;
// - a thing in the camera's view, in front, within the view's reach, big enough to cover a
//   pixel or two, and neither the ground nor a cloud between: where it lies, at the range its
//   size on the screen gives (whole pixels of it), remembered where it stood when it stands still;
// - the ground as the picture shows it: its height ahead along the heading, the sea where it
//   is sea;
// - its own presses.
// All of it is used as it was 0.2 s before (a person's tracking delay); anything new (a thing
// come into view, the lock text, a warning) is answered no sooner than half a second after it
// first showed, or as much more as the person the seed draws takes (up to 0.8 s).
#include "game/e2e/Relief.h"
#include "game/e2e/WeaponsPilot.h"

#include "game/defences/GunTurret.h"
#include "game/defences/SamSite.h"
#include "game/player/Player.h"
#include "game/units/UnitContext.h"
#include "game/world/CloudField.h"
#include "game/world/MapKind.h"
#include "game/world/Target.h"
#include "game/world/World.h"
#include "game/world/interfaces/ShipInterface.h"

#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <vector>

namespace zk::frontendtest {

class PersonPilot : public WeaponsPilot {
public:
    // The flare answers a lock only half a second on (see Fly), never at once.
    PersonPilot() { flaresOnLock_ = false; }

    static constexpr float FrameTime = ProgramFrame;
    static constexpr int PerSecond = 30;
    // The least time between something new on the screen and the hands' answer, in frames: a
    // person's, 0.5 to 0.8 s, drawn from the seed the test plays with, so that each seed is
    // another person and flies a flight of its own.
    int Reaction() const {
        const uint32_t mixed = (seed_ ^ (seed_ >> 16)) * 0x45d9f3bu;
        return PerSecond / 2 + int((mixed >> 8) % uint32_t(PerSecond * 3 / 10 + 1));
    }
    // A fifth of a second: what the eye tracks it tracks as it was this long before.
    static constexpr int Delay = PerSecond / 5;
    // The frames over which the eye judges a moving thing's pace.
    static constexpr int Lead = PerSecond / 10;
    // The radar scope: 50 pixels of radius, 300 world units a pixel.
    static constexpr float RadarPixel = player::Player::RadarScale;
    static constexpr float RadarReach = 50.0f * RadarPixel;

    // What the cockpit shows in one frame, as the HUD draws it, with the frame each shown flag
    // came up.
    struct Hud {
        int64_t frame = -1000;
        bool locked = false;  // the seeker's "Target locked" state
        int64_t lockedSince = 0;
        bool missileWarning = false;
        int64_t missileSince = 0;
        bool tooLow = false;
        float altitude = 0.0f;  // the scale's reading, as a world height
        int32_t count = 0;      // the selected weapon's count on the panel
        int32_t weapon = 0;
    };

    // How the pilot knows where a thing is this frame.
    enum class Known { Not, Radar, Seen };
    struct Sighting {
        Known how = Known::Not;
        // Seen: where the eye puts it. Radar: on the ground's plane where the blip puts it (the
        // height is the aircraft's own); beyond the scope's reach, a point at its rim's distance
        // in the blip's direction.
        Vector3 at;
        // The horizontal distance to it (the rim's for a thing beyond the scope).
        float flat = 0.0f;
    };

    // The camera the screen is drawn with.
    Camera* ViewCamera() { return dynamic_cast<player::Player&>(*app_->profile).GetCamera(); }
    player::Player& Cockpit() { return dynamic_cast<player::Player&>(*app_->profile); }

    // ---- the screen as it was ------------------------------------------------------------

    // The cockpit as it showed `back` frames ago (at least the tracking delay).
    const Hud& Shown(int back = Delay) const {
        static const Hud none;
        if (hud_.empty()) return none;
        const size_t b = std::min(hud_.size() - 1, size_t(std::max(back, 0)));
        return hud_[hud_.size() - 1 - b];
    }
    // The altitude scale's reading.
    float Altitude() const { return Shown().altitude; }
    // How fast the scale runs down, a second, over the last half second it showed.
    float Sink() const { return (Shown(Delay + Reaction()).altitude - Shown().altitude) * float(PerSecond) / float(Reaction()); }
    // The "Target locked" text came up half a second ago or more and the lock still shows.
    // (The text shows for a second as the lock comes and "Target lost" as it goes: what it
    // said half a second ago is what the hands may answer now.)
    bool LockShown() const { return Shown(Reaction()).locked; }
    bool MissileWarningShown() const {
        const Hud& h = Shown();
        return h.missileWarning && frame_ - h.missileSince >= Reaction();
    }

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
        if (!(pixels >= 1.5f)) return false;
        if (Clear(At(), point)) return true;
        ++hidden_;
        return false;
    }
    // Frames in which a thing in the frame's bounds was hidden by the ground or a cloud.
    int hidden_ = 0;
    // Pixels of the picture a radian spans at its centre.
    float PixelsPerRadian() {
        Camera* camera = ViewCamera();
        const float t = camera != nullptr ? std::tan(0.5f * camera->fieldOfView) : 0.6f;
        return 0.5f * float(Height) / t;
    }
    // The range a thing of the radius seems at, by its width on the screen in whole pixels.
    float JudgedRange(float radius, float distance) {
        const float ppr = PixelsPerRadian();
        const float pixels = std::round(2.0f * radius / std::max(distance, 1.0f) * ppr);
        return pixels < 1.0f ? distance : 2.0f * radius * ppr / pixels;
    }

    // Neither the ground nor a cloud's puff lies on the line between the eye and the point (the
    // last 60 of it, where the thing itself stands on the ground, left out).
    bool Clear(const Vector3& eye, const Vector3& point) {
        const Vector3 d = point - eye;
        const float length = std::sqrt(d.Dot(d));
        if (length < 1.0f) return true;
        const Vector3 u = d * (1.0f / length);
        Relief& relief = Ground();
        if (!relief.heights.empty()) {
            for (float s = 40.0f; s < length - 60.0f; s += relief.cell) {
                const Vector3 p = eye + u * s;
                if (relief.At(p.x, p.z) > p.y) return false;
            }
        }
        if (const CloudField* clouds = Globals().cloudField.get()) {
            for (const CloudQuadrant& q : clouds->quadrants)
                for (const Cloud& c : q.clouds)
                    for (const CloudPuff& puff : c.puffs) {
                        const Vector3 w = puff.position - eye;
                        const float along = std::clamp(w.Dot(u), 0.0f, length);
                        const Vector3 off = w - u * along;
                        if (off.Dot(off) < PuffCore * PuffCore) return false;
                    }
        }
        return true;
    }
    // The dense middle of a cloud's puff, which nothing is seen through.
    static constexpr float PuffCore = 600.0f;

    // The ground as the picture shows it: the highest of it along the heading from under the
    // aircraft to 2500 ahead (seen as it came), or the sea.
    float GroundSeen() {
        units::Fighter* own = Own();
        const Vector3 from = At();
        const Vector3 ahead = AheadAt(*own, 1.0f, from.y) - from;
        Relief& relief = Ground();
        float high = relief.sea;
        if (!relief.heights.empty())
            for (float s = 0.0f; s <= 2500.0f; s += 100.0f)
                high = std::max(high, relief.At(from.x + ahead.x * s, from.z + ahead.z * s));
        return high;
    }

    // Where the radar's blip of a thing at `point` puts it, as the aircraft at `from` sees it:
    // its offset in whole pixels, on the rim beyond reach.
    Sighting RadarSpot(const Vector3& point, const Vector3& from) {
        float dx = std::trunc((point.x - from.x) / RadarPixel);
        float dz = std::trunc((point.z - from.z) / RadarPixel);
        float length = std::sqrt(dx * dx + dz * dz);
        if (length >= 50.0f) {
            dx *= 50.0f / length;
            dz *= 50.0f / length;
            length = 50.0f;
        }
        Sighting s;
        s.how = Known::Radar;
        s.at = Vector3(from.x + dx * RadarPixel, At().y, from.z + dz * RadarPixel);
        s.flat = length * RadarPixel;
        return s;
    }

    // What the screen told of the thing `key` at `point` (its true place now, which the pilot
    // uses only as the screen showed it) with the radius, 0.2 s ago: seen once in view half a
    // second, else remembered when `still` and seen before, else its blip when `onRadar`.
    Sighting Look(const void* key, const Vector3& point, float radius, bool onRadar, bool still = false) {
        Eye& eye = eyes_[key];
        if (eye.track.empty() || eye.track.back().first != frame_) {
            eye.track.emplace_back(frame_, Place{point, OwnAt()});
            if (eye.track.size() > 64) eye.track.pop_front();
            if (InView(point, radius)) {
                if (eye.last != frame_ - 1) eye.first = frame_;
                eye.last = frame_;
            }
        }
        // The tracking delay: as it was at least 0.2 s ago; nothing of it before that.
        const Place* was = nullptr;
        const Place* earlier = nullptr;
        for (auto it = eye.track.rbegin(); it != eye.track.rend(); ++it) {
            if (was == nullptr && it->first <= frame_ - Delay) was = &it->second;
            if (it->first <= frame_ - Delay - Lead) {
                earlier = &it->second;
                break;
            }
        }
        // In view half a second; or again, a fifth of one, after less than a second out of it.
        const bool back = eye.lastSeen >= eye.first - PerSecond && eye.lastSeen > 0;
        const bool seen = was != nullptr && eye.last == frame_ && frame_ - eye.first >= (back ? Delay : Reaction());
        Sighting s;
        if (!seen && !still && was != nullptr && eye.lastSeen > 0 && frame_ - eye.lastSeen <= PerSecond) {
            // Just out of view (behind a cloud, past the frame's edge): where its pace was
            // taking it.
            s.how = Known::Seen;
            s.at = eye.where + eye.pace * float(frame_ - eye.lastSeen);
            s.flat = Flat(At(), s.at);
            return s;
        }
        if (seen) {
            // Along the line it was seen on, at the range its size gave.
            const Vector3 d = was->point - was->own;
            const float distance = std::sqrt(d.Dot(d));
            const float range = JudgedRange(radius, distance);
            s.how = Known::Seen;
            s.at = was->own + (distance > 1.0f ? d * (range / distance) : d);
            // A moving thing is led as the eye follows it: on by the time since, at the pace it
            // went the last few frames it was seen.
            eye.pace = earlier != nullptr ? (was->point - earlier->point) * (1.0f / float(Lead)) : Vector3(0, 0, 0);
            s.at = s.at + eye.pace * float(Delay);
            eye.remembered = true;
            eye.where = s.at;
            eye.lastSeen = frame_;
            eye.height = s.at.y;
        } else if (still && eye.remembered) {
            s.how = Known::Seen;
            s.at = eye.where;
        } else if (onRadar && was != nullptr) {
            return RadarSpot(was->point, was->own);
        } else {
            return s;
        }
        s.flat = Flat(At(), s.at);
        return s;
    }
    // Seen this frame and for the last half second (not just remembered).
    bool SeenNow(const void* key) {
        const auto it = eyes_.find(key);
        return it != eyes_.end() && it->second.last == frame_ && frame_ - it->second.first >= Reaction();
    }
    // The height a thing was last seen at; `otherwise` when it never was.
    float LastSeenHeight(const void* key, float otherwise) {
        const auto it = eyes_.find(key);
        return it != eyes_.end() && it->second.lastSeen > 0 ? it->second.height : otherwise;
    }
    // The nose lies on the point: within the thing's size at its range, and at least `least`.
    bool UnderCrosshair(const Bearing& b, float size, float least = 0.012f) {
        const float cone = std::max(least, size / std::max(b.distance, 1.0f));
        return std::fabs(b.right) < cone && std::fabs(b.up) < cone;
    }

    // The first ten seconds, hands off the controls.
    void HandsOff(int frames = 10 * PerSecond) {
        step_ = FrameTime;
        for (int i = 0; i < frames; ++i) {
            Frame();
            ++frame_;
            Record();
        }
    }

    // One frame towards the point, the trigger (the left button) held when `guns`; Space tapped
    // half a second after the missile-lock warning shows, and each half second while it shows.
    void Fly(const Vector3& aim, bool guns = false, float gain = 2.0f) {
        step_ = FrameTime;
        if (guns != gunsHeld_) {
            Button(SDL_BUTTON_LEFT, guns);
            gunsHeld_ = guns;
        }
        const bool flare = MissileWarningShown() && frame_ - lastFlare_ >= Reaction();
        if (flare) {
            Key(Key::Space, true);
            lastFlare_ = frame_;
            ++flares_;
            std::printf("%.1f s: Space for a flare, %.1f s after the missile-lock warning showed\n",
                        double(frame_) / PerSecond, double(frame_ - Shown().missileSince) / PerSecond);
        }
        Steer(aim, gain);
        if (flare) Key(Key::Space, false);
        ++frame_;
        Record();
    }
    // The selected weapon (the right button) for one frame, the nose kept on the point while
    // the panel is watched: true when its count went down (the shot went).
    bool FireAt(const Vector3& aim) {
        const int32_t before = Shown(0).count;
        Button(SDL_BUTTON_RIGHT, true);
        Fly(aim, gunsHeld_);
        Button(SDL_BUTTON_RIGHT, false);
        for (int i = 0; i < Delay + 1 && InPlay(); ++i) Fly(aim, gunsHeld_);
        const bool went = Shown().count < before;
        std::printf("%.1f s: fired at %.0f, %s\n", double(frame_) / PerSecond,
                    double(BearingOf(*Own(), aim).distance), went ? "it went" : "nothing went");
        return went;
    }

    // A tap of a key (throttle, weapon choice, camera) in two frames of flight.
    void Press(int engineKey, const Vector3& aim) {
        Key(engineKey, true);
        Fly(aim, gunsHeld_);
        Key(engineKey, false);
        Fly(aim, gunsHeld_);
    }

    // Half a second straight on, as before, between seeing something happen and acting on it.
    void Notice() {
        for (int i = 0; i < Reaction() && InPlay(); ++i) Fly(Level(Altitude()), gunsHeld_);
    }

    // Straight on at the height.
    Vector3 Level(float height) { return AheadAt(*Own(), 3000.0f, height); }

    // ---- the radar as drawn ----------------------------------------------------------------

    // A fighter's blip as the scope drew it 0.2 s ago: red for a foe inside the reach, a grey
    // rim dot (like any other) beyond it.
    struct Blip {
        units::Fighter* fighter = nullptr;  // null: a ship or a defence
        bool red = false;                   // a foe's colour, inside the scope
        Sighting spot;
    };
    std::vector<Blip> FighterAndRimBlips() {
        std::vector<Blip> out;
        const Vector3 own = OwnAt(Delay);
        units::Fighter* me = Own();
        for (int32_t side = 0; side < 2; ++side)
            for (units::Fighter* f : Fighters().sides.side[size_t(side)]) {
                if (f == me || !Alive(f)) continue;
                Blip b;
                b.fighter = f;
                b.spot = Look(f, BodyPosition(*f->target), 8.0f, true);
                if (b.spot.how == Known::Not) continue;
                if (b.spot.how != Known::Radar) b.spot = RadarSpot(WasAt(f), own);
                b.red = side == 1 && b.spot.flat < RadarReach - 1.0f;
                out.push_back(b);
            }
        // The ships' and defences' rim dots look the same as a fighter's.
        World& world = menus_->gameScreen->world;
        const auto rim = [&](const Vector3& p) {
            Blip b;
            b.spot = RadarSpot(p, own);
            if (b.spot.flat >= RadarReach - 1.0f) out.push_back(b);
        };
        for (zk::Ship* ship : world.ships) {
            if (ship == nullptr || !(Target::FromBody(ship->GetTargetBody())->GetHealth(nullptr) > 0.0f)) continue;
            Vector3 p;
            ship->GetTargetBody()->GetPosition(p);
            rim(p);
        }
        if (units::CurrentMapKind() != MapLand) return out;
        for (const auto& unit : world.samSites)
            if (auto* site = dynamic_cast<defences::SamSite*>(unit.get()))
                if (site->target->GetHealth(nullptr) > 0.0f) rim(site->position);
        for (const auto& unit : world.gunTurrets)
            if (auto* gun = dynamic_cast<defences::GunTurret*>(unit.get()))
                if (gun->target->GetHealth(nullptr) > 0.0f) rim(gun->position);
        return out;
    }
    // The foe whose red blip lies nearest inside the scope; null when there is none.
    units::Fighter* NearestRed() {
        units::Fighter* best = nullptr;
        float bestFlat = 1e30f;
        for (const Blip& b : FighterAndRimBlips())
            if (b.red && b.spot.flat < bestFlat) {
                best = b.fighter;
                bestFlat = b.spot.flat;
            }
        return best;
    }
    // The foe whose red blip lies nearest the friend's blip; the nearest red blip when the friend
    // shows none of its own; null when there is no red blip.
    units::Fighter* NearestRedTo(units::Fighter* friendly) {
        const Sighting f = friendly != nullptr && Alive(friendly)
                               ? Look(friendly, BodyPosition(*friendly->target), FighterRadius, true)
                               : Sighting();
        if (f.how == Known::Not || f.flat >= RadarReach - 1.0f) return NearestRed();
        units::Fighter* best = nullptr;
        float bestFlat = 1e30f;
        for (const Blip& b : FighterAndRimBlips())
            if (b.red && Flat(b.spot.at, f.at) < bestFlat) {
                best = b.fighter;
                bestFlat = Flat(b.spot.at, f.at);
            }
        return best;
    }
    // Where the rim dot nearest the nose's heading puts a thing; Known::Not when the rim has
    // none (whose it is the pilot cannot tell).
    Sighting RimDotAhead() {
        Sighting best;
        float bestTurn = 1e30f;
        for (const Blip& b : FighterAndRimBlips()) {
            if (b.spot.flat < RadarReach - 1.0f) continue;
            const float turn = std::fabs(BearingOf(*Own(), b.spot.at).right);
            if (turn < bestTurn) {
                best = b.spot;
                bestTurn = turn;
            }
        }
        return best;
    }

    // ---- what the pilot does with it ------------------------------------------------------

    // After an enemy fighter until it is down or the frames run out: towards its blip at the
    // height `cruise` until it has been in view half a second, then the nose on it, throttle 4
    // while it is near for a tighter turn. The rocket that homes on aircraft (when selected and
    // the panel shows some left) goes half a second after the lock mark came up with the fighter
    // seen under the crosshair, within four seconds of that (the seeker holds what it locked
    // some five); once it went the pilot turns off the fighter's course for two seconds. Round
    // and round twelve seconds with the fighter out of view (only its blip near the scope's
    // centre), the pilot flies straight on at full throttle for eight, then back at it nose to
    // nose. The guns meanwhile, the trigger held while the fighter is in view within a few of
    // its lengths of the nose. Below `floor` the pilot climbs first. True when the fighter is
    // down.
    bool AirFight(units::Fighter* prey, int frames, float cruise, float floor, units::Fighter* friendly = nullptr) {
        units::Fighter* own = Own();
        int64_t awayUntil = -1;
        // The frame the lock mark came up with the fighter seen under the crosshair; the seeker
        // holds what it locked some five seconds (the README says so).
        int64_t lockOnPrey = -1000;
        int64_t lockSince = -1;
        int32_t throttle = 6;
        int64_t lastSeen = frame_;
        int64_t extendUntil = -1000;
        for (int i = 0; i < frames && InPlay() && Alive(prey) && Alive(own); ++i) {
            const Sighting s = Look(prey, BodyPosition(*prey->target), FighterRadius, true);
            if (i % (3 * PerSecond) == 0) {
                const Bearing t = BearingOf(*own, BodyPosition(*prey->target));
                std::printf("%.1f s: the foe %s at %.0f (truly %.0f, %.2f right %.2f up), lock %s, height %.0f\n",
                            double(frame_) / PerSecond,
                            s.how == Known::Seen ? "seen" : s.how == Known::Radar ? "on the radar" : "unknown",
                            double(BearingOf(*own, s.at).distance), double(t.distance), double(t.right), double(t.up),
                            Shown().locked ? "shown" : "none", double(Altitude()));
                if (Alive(reported_))
                    std::printf("   (for the report only) the wingman's health %.0f, %.0f off\n",
                                double(reported_->target->GetHealth(nullptr)),
                                double(Flat(At(), BodyPosition(*reported_->target))));
            }
            // A friend's blip drawn far off and the fighter's blip not near it: back to the friend.
            if (friendly != nullptr && Alive(friendly) && i % PerSecond == 0) {
                const Sighting f = Look(friendly, BodyPosition(*friendly->target), FighterRadius, true);
                if (f.how != Known::Not && f.flat > 8000.0f && Flat(f.at, s.at) > 4000.0f) {
                    std::printf("%.1f s: the wingman's blip %.0f off, the foe's far from it: back to the wingman\n",
                                double(frame_) / PerSecond, double(f.flat));
                    break;
                }
            }
            // The lock mark as the screen showed it: new, with the fighter seen under the
            // crosshair or with something else there.
            const Hud& h = Shown();
            if (h.locked && h.lockedSince != lockSince) {
                lockSince = h.lockedSince;
                const bool on = s.how == Known::Seen && SeenNow(prey) && UnderCrosshair(BearingOf(*own, s.at), 60.0f, 0.02f);
                lockOnPrey = on ? lockSince : -1000;
                std::printf("%.1f s: the lock mark came up, %s\n", double(frame_) / PerSecond,
                            on ? "the fighter under the crosshair" : "the fighter not under the crosshair");
            }
            // Round and round with it out of view (only its blip beside the scope's centre):
            // straight on at full throttle for a while, then back at it nose to nose.
            if (s.how == Known::Seen) lastSeen = frame_;
            if (frame_ >= extendUntil + 4 * PerSecond && frame_ - lastSeen > CircleSeconds * PerSecond &&
                s.how == Known::Radar && s.flat < 3000.0f) {
                extendUntil = frame_ + ExtendSeconds * PerSecond;
                std::printf("%.1f s: out of view %.0f s, straight on for %d s\n", double(frame_) / PerSecond,
                            double(frame_ - lastSeen) / PerSecond, ExtendSeconds);
            }
            const bool extending = frame_ < extendUntil;
            // Slower in a close fight, for a tighter turn; faster to close in.
            const int32_t want = extending ? 9 : s.how != Known::Not && s.flat < 3000.0f ? CloseThrottle : 6;
            if (want != throttle) {
                throttle = want;
                Press(Key::Digit0 + want, Level(Altitude()));
                continue;
            }
            if (Altitude() < floor) {
                Fly(AheadAt(*own, 3000.0f, floor + 1500.0f));
                continue;
            }
            if (frame_ < awayUntil) {
                Fly(AheadAt(*own, 3000.0f, Altitude() + 300.0f) + Vector3(1500.0f, 0.0f, 0.0f));
                continue;
            }
            if (extending && s.how != Known::Seen) {
                Fly(Level(std::max(Altitude(), floor + 500.0f)));
                if (frame_ - lastSeen <= 1) extendUntil = frame_;
                continue;
            }
            const bool rocket = Shown().weapon == 2 && Shown().count > 0;
            if (rocket && frame_ - lockOnPrey >= Reaction() && frame_ - lockOnPrey < 4 * PerSecond &&
                frame_ - lastShot_ >= 3 * PerSecond) {
                lastShot_ = frame_;
                lockOnPrey = -1000;
                if (FireAt(s.how == Known::Seen ? s.at : Level(Altitude()))) awayUntil = frame_ + 2 * PerSecond;
                continue;
            }
            if (s.how != Known::Seen) {
                Fly(Toward(s.at, std::max(floor + 500.0f, LastSeenHeight(prey, cruise))), false, TurnGain);
                continue;
            }
            const Bearing b = BearingOf(*own, s.at);
            const float size = b.distance < 1500.0f ? 60.0f : b.distance < 2500.0f ? 40.0f : 10.0f;
            const float cone = size / std::max(b.distance, 1.0f);
            Fly(s.at, SeenNow(prey) && std::fabs(b.right) < cone && std::fabs(b.up) < cone, TurnGain);
        }
        if (throttle != 6) Press(Key::Digit6, Level(Altitude()));
        // The trigger let go only once the fall was seen.
        Notice();
        Fly(AheadAt(*own, 3000.0f, Altitude()), false);
        return !Alive(prey);
    }
    // A fighter as drawn: what shows of it end on, less than half its span or length.
    static constexpr float FighterRadius = 25.0f;
    // The throttle in a close fight: slower, for a tighter turn.
    static constexpr int32_t CloseThrottle = 4;
    // Out of view this long in a close fight: straight on this long, then back nose to nose.
    static constexpr int32_t CircleSeconds = 12;
    static constexpr int32_t ExtendSeconds = 8;
    // The stick's gain in a fight, and on a thing on the ground near enough to lock.
    static constexpr float TurnGain = 4.0f;
    static constexpr float AimGain = 6.0f;

    // Gun runs at a thing on the ground or the sea until `done`, each from the north as the
    // screen shows it: out to a point `out` north of its blip (or where it was seen) at `above`
    // over it, round onto it level, a dive at it once it lies 20 degrees below with the trigger
    // held while the nose lies within `size` of it, a pull-up while the ground seen is still
    // far enough below for the sink the altitude scale shows, and round again. Before the thing
    // has been seen its height is taken for the ground's as seen. `fire` is called each diving
    // frame in which the thing is seen, with the bearing, for another weapon; `watch` every
    // frame. False when it was not done within `passes`.
    template <typename Where, typename Done, typename Fire, typename Watch>
    bool GunRuns(const void* key, Where&& where, float radius, float size, Done&& done, int passes, Fire&& fire,
                 Watch&& watch, bool still, float above = 2500.0f, float out = 9000.0f,
                 const Vector3& away = Vector3(0.0f, 0.0f, 0.0f), float slope = 0.36f, float clear = 400.0f) {
        units::Fighter* own = Own();
        float height = GroundSeen();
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
                if (Flat(At(), start) < 1000.0f) break;
                Fly(Toward(start, std::max(start.y, GroundSeen() + 500.0f)));
                watch();
            }
            // Round onto it level until it lies 20 degrees below the horizon, ahead.
            for (int i = 0; i < 2400 && flying(); ++i) {
                const Sighting s = sight();
                const Bearing b = BearingOf(*own, s.at);
                if (std::fabs(b.right) < 0.15f && Altitude() - s.at.y > slope * Flat(At(), s.at)) break;
                Fly(Toward(s.at, std::max(height + above, GroundSeen() + 500.0f)));
                watch();
            }
            // The dive: at it, the trigger held while the nose lies on it.
            for (int i = 0; i < 1200 && flying(); ++i) {
                const Sighting s = sight();
                const float sink = std::max(0.0f, Sink());
                if (Altitude() - std::max(GroundSeen(), s.at.y) < clear + 0.8f * sink || Flat(At(), s.at) < 300.0f) break;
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
                    if (Flat(At(), s.at) > 2500.0f) break;
                    const Vector3 off = s.at + away;
                    Fly(Toward(off, std::max(height + above, GroundSeen() + 500.0f)), gunsHeld_ && !done());
                    watch();
                }
            }
            // The pull-up, straight on, until the scale shows a climb well over the ground seen.
            for (int i = 0; i < 600 && InPlay() && Alive(own); ++i) {
                if (Sink() < -50.0f && Altitude() > GroundSeen() + 600.0f) break;
                Fly(AheadAt(*own, 3000.0f, height + above), gunsHeld_ && !done() && i < Reaction());
                watch();
            }
        }
        // The trigger let go only once the wreck was seen.
        if (gunsHeld_) Notice();
        Fly(AheadAt(*own, 3000.0f, height + above), false);
        return done();
    }

    // A friend whose state the fight's report prints (never read by the pilot).
    units::Fighter* reported_ = nullptr;
    bool gunsHeld_ = false;
    int flares_ = 0;
    int64_t frame_ = 0;
    int64_t lastShot_ = -1000;

protected:
    // Where the aircraft was `back` frames ago (it feels its own flight; the radar draws the
    // others round it).
    Vector3 OwnAt(int back = 0) const {
        if (own_.empty() || back == 0) return At();
        const size_t b = std::min(own_.size() - 1, size_t(back));
        return own_[own_.size() - 1 - b];
    }
    // Where a watched thing was 0.2 s ago (now, when it has not been watched that long).
    Vector3 WasAt(const void* key) {
        const auto it = eyes_.find(key);
        if (it != eyes_.end())
            for (auto t = it->second.track.rbegin(); t != it->second.track.rend(); ++t)
                if (t->first <= frame_ - Delay) return t->second.point;
        return At();
    }

private:
    // After each frame: the cockpit as drawn, and where the aircraft flew.
    void Record() {
        units::Fighter* own = Own();
        player::Player& p = Cockpit();
        Hud h;
        h.frame = frame_;
        const Hud& before = hud_.empty() ? h : hud_.back();
        h.locked = p.seekerLocked != 0;
        h.lockedSince = h.locked && !(before.locked && before.frame >= 0) ? frame_ : before.lockedSince;
        h.missileWarning = p.missileTonePlaying != 0;
        h.missileSince = h.missileWarning && !(before.missileWarning && before.frame >= 0) ? frame_ : before.missileSince;
        h.tooLow = p.warnings.size() > size_t(player::Player::WarningTooLow) &&
                   p.warnings[size_t(player::Player::WarningTooLow)].active != 0;
        if (own != nullptr) {
            const float offset = own->altitudeDisplayOffset;
            h.altitude = std::floor((At().y + offset) / 12.0f) * 12.0f - offset;
            h.weapon = p.selectedWeapon;
            const int32_t w = std::clamp(p.selectedWeapon, 0, 3);
            h.count = w == 3 ? own->bombs : own->rockets[size_t(w)];
            own_.push_back(At());
            if (own_.size() > 64) own_.pop_front();
        }
        hud_.push_back(h);
        if (hud_.size() > 64) hud_.pop_front();
    }

    Relief& Ground() {
        if (reliefBuilt_) return relief_;
        reliefBuilt_ = true;
        World& world = menus_->gameScreen->world;
        const int32_t kind = units::CurrentMapKind();
        // The sea's surface: the altitude scale reads 0 there. The air zone's floor is its
        // cloud deck, lower than any fight.
        const float sea = kind == MapAir ? 0.0f : -Own()->altitudeDisplayOffset;
        relief_ = kind == MapLand ? Relief::Of(world.groundCollision.Vertices(), world.groundCollision.Indices(), sea)
                                  : Relief::Of({}, {}, sea);
        return relief_;
    }

    struct Place {
        Vector3 point;  // the thing
        Vector3 own;    // the aircraft, that frame
    };
    struct Eye {
        int64_t first = -100;
        int64_t last = -100;
        bool remembered = false;
        Vector3 where;
        Vector3 pace;          // a frame's way, as last seen
        int64_t lastSeen = 0;  // the last frame it was seen in
        float height = 0.0f;   // where it was last seen
        std::deque<std::pair<int64_t, Place>> track;
    };
    std::map<const void*, Eye> eyes_;
    std::deque<Hud> hud_;
    std::deque<Vector3> own_;
    int64_t lastFlare_ = -1000;
    Relief relief_;
    bool reliefBuilt_ = false;
};

}  // namespace zk::frontendtest
