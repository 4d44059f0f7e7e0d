#pragma once

// The test pilot's attacks on the ground: it reads where its quarry is and how high it flies
// over the ground (the altimeter), as a player reads the screen, and acts only through SDL
// input: the mouse to put the nose on the target, the left button for the guns, the right button
// for the selected weapon.
#include "game/e2e/PilotRig.h"

#include "game/defences/SamSite.h"
#include "game/units/GroundProbe.h"
#include "game/world/World.h"

#include <cmath>

namespace zk::frontendtest {

class WeaponsPilot : public PilotRig {
public:
    // The ground under the aircraft as its altimeter finds it.
    static float GroundBelow() {
        units::GroundProbe* probe = player::Player::Probe();
        return probe ? probe->groundPoint.y : 0.0f;
    }

    // A point far on along the line from the aircraft over `over`, at the height.
    static Vector3 Beyond(units::Fighter& f, const Vector3& over, float height) {
        return OnAtHeight(over, Across(BodyPosition(*f.target), over), height);
    }

    // A point 3000 on from the aircraft towards the point's ground position, at the height:
    // to fly there level.
    static Vector3 Toward(const Vector3& point, float height) {
        const Vector3 from = At();
        return OnAtHeight(from, Across(from, point), height);
    }

    // The SAM site of the running mission's world nearest the aircraft; null when it has none.
    defences::SamSite* NearestSamSite() {
        defences::SamSite* site = nullptr;
        float best = 1e30f;
        for (const auto& unit : menus_->gameScreen->world.samSites) {
            auto* candidate = dynamic_cast<defences::SamSite*>(unit.get());
            if (!candidate) continue;
            const float d = BearingOf(*Own(), BodyPosition(*candidate->target)).distance;
            if (d < best) {
                best = d;
                site = candidate;
            }
        }
        return site;
    }

    // The point to steer at for a circle of `radius` round `centre`, `above` over it, flown
    // anticlockwise seen from above.
    static Vector3 Circling(units::Fighter& f, const Vector3& centre, float radius, float above) {
        const Vector3 from = BodyPosition(*f.target);
        Vector3 out(from.x - centre.x, 0.0f, from.z - centre.z);
        const float r = std::sqrt(out.Dot(out));
        out = r > 1.0f ? out * (1.0f / r) : Vector3(1, 0, 0);
        const Vector3 along(-out.z, 0.0f, out.x);
        Vector3 at = centre + out * radius + along * 1500.0f;
        at.y = centre.y + above;
        return at;
    }

    // An attack on a unit on the ground: over to it at `above`, then a dive straight at it once
    // it lies some 30 degrees below (in a dive of 20 the aircraft came within 3000 of a turret in
    // the hills already low over the slopes before it, and broke off before it could fire), in
    // the aiming frames (Dt) all through it (longer ones on the way, to keep the test short).
    // Each diving frame `attack` is given the nose's bearing to the unit and says whether the run
    // is done; a dive that comes within 600 of the ground, and a little more for each unit of its
    // sink a second, breaks off and goes round again. Then a pull-up in the same frames, in which
    // the weapon still flies. `watch` sees every frame. False when the frames ran out first.
    template <typename Attack, typename Watch>
    bool DiveRun(const Vector3& unit, float above, int frames, Attack&& attack, Watch&& watch) {
        units::Fighter* own = Own();
        bool done = false;
        bool diving = false;
        for (int i = 0; i < frames && !done; ++i) {
            const Vector3 from = BodyPosition(*own->target);
            const float flat = Flat(from, unit);
            if (!diving && flat > 1500.0f && (from.y - unit.y) > 0.6f * flat && from.y - GroundBelow() > 1200.0f)
                diving = true;
            // Out of the dive while the ground is still far enough below for the sink.
            const float sink = std::max(0.0f, -own->target->body.GetLinearVelocity().y);
            if (diving && from.y - GroundBelow() < 600.0f + 0.6f * sink) diving = false;
            const Vector3 aim = diving ? unit : Beyond(*own, unit, unit.y + above);
            const Bearing b = BearingOf(*own, aim);
            // The dive, and the way out of one while low or sinking, in the program's frames: in
            // 0.1 s frames the nose came round too late to pull out of a fast dive.
            step_ = diving || from.y - GroundBelow() < 1500.0f || sink > 300.0f ? Dt : 0.1f;
            if (diving) done = attack(b, aim);
            if (!done) Steer(aim);
            watch();
        }
        step_ = Dt;
        for (int i = 0; i < 60; ++i) {
            Steer(AheadAt(*own, 3000.0f, unit.y + above));
            watch();
        }
        step_ = 0.1f;
        return done;
    }

    // The selected weapon (the right button) once the nose is on the unit within 3000.
    bool FireWhenOn(const Bearing& b, const Vector3& aim) {
        if (b.distance > 3000.0f || std::fabs(b.right) > 0.012f || std::fabs(b.up) > 0.012f) return false;
        FireSelected(aim);
        return true;
    }

    // The guns (the left button) held while the nose is on the unit within 3000 (a cone of
    // `size` at its distance), let go otherwise; done once `down` says so.
    template <typename Down>
    bool GunsWhileOn(const Bearing& b, float size, bool& held, Down&& down) {
        const bool over = down();
        const float cone = size / std::max(b.distance, 1.0f);
        const bool on = !over && b.distance < 3000.0f && std::fabs(b.right) < cone && std::fabs(b.up) < cone;
        if (on != held) {
            Button(SDL_BUTTON_LEFT, on);
            held = on;
        }
        return over;
    }

    // Where a bomb let go now would come down on ground at the height: the aircraft's velocity
    // and the world's gravity of 275 a second squared.
    static Vector3 BombFall(units::Fighter& f, float groundHeight) {
        const Vector3 from = BodyPosition(*f.target);
        const Vector3 v = f.target->body.GetLinearVelocity();
        const float h = from.y - groundHeight;
        const float g = 275.0f;
        const float t = (v.y + std::sqrt(std::max(0.0f, v.y * v.y + 2.0f * g * h))) / g;
        return Vector3(from.x + v.x * t, groundHeight, from.z + v.z * t);
    }

    // A bomb (the selected weapon) from level flight at `above` over the point: straight over
    // it, the right button once the rack is ready and the bomb would come down on it. False
    // when it never would within the frames.
    bool BombRun(const Vector3& point, float above, int frames) {
        units::Fighter* own = Own();
        float lastAlong = 1e30f;
        for (int i = 0; i < frames; ++i) {
            const Vector3 aim = Beyond(*own, point, point.y + above);
            const Vector3 from = BodyPosition(*own->target);
            const Vector3 fall = BombFall(*own, point.y);
            // How far the fall point still lies short of the point along the track, and off it.
            Vector3 track(aim.x - from.x, 0.0f, aim.z - from.z);
            track = track * (1.0f / std::max(1.0f, std::sqrt(track.Dot(track))));
            const Vector3 gap = point - fall;
            const float along = gap.x * track.x + gap.z * track.z;
            const float across = std::fabs(gap.x * track.z - gap.z * track.x);
            const Bearing b = BearingOf(*own, aim);
            const bool level = std::fabs(b.up) < 0.1f && std::fabs(b.right) < 0.1f;
            if (level && across < 150.0f && along <= 0.0f && lastAlong > 0.0f && lastAlong < 1000.0f &&
                own->bombLauncher->reloadTimer > own->bombLauncher->reloadInterval) {
                FireSelected(aim);
                return true;
            }
            lastAlong = along;
            step_ = Flat(fall, point) < 2000.0f ? Dt : 0.1f;
            Steer(aim);
        }
        return false;
    }

    static float Flat(const Vector3& a, const Vector3& b) {
        const float x = a.x - b.x, z = a.z - b.z;
        return std::sqrt(x * x + z * z);
    }

private:
    // The level unit direction from `from` to over `to` (south when they stand one over the other).
    static Vector3 Across(const Vector3& from, const Vector3& to) {
        const Vector3 d(to.x - from.x, 0.0f, to.z - from.z);
        const float length = std::sqrt(d.Dot(d));
        return length > 1.0f ? d * (1.0f / length) : Vector3(0, 0, -1);
    }
    // 3000 on from `start` along the level direction, at the height.
    static Vector3 OnAtHeight(const Vector3& start, const Vector3& direction, float height) {
        Vector3 at = start + direction * 3000.0f;
        at.y = height;
        return at;
    }
};

}  // namespace zk::frontendtest
