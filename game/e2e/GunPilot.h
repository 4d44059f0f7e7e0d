#pragma once

// A test gunner: it reads where its own aircraft and another one fly, as a player reads the
// screen, and says what the hands do about it: how far to move the mouse (the mouse scheme's
// virtual stick), which throttle digit to press and whether to hold the gun button. The rig
// turns that into SDL events; nothing here touches the game.
//
// The guns hit along the nose (a long ray from the aircraft's reference point), so a shot hits
// when the nose points at the other aircraft's box. Until it is in the other aircraft's tail, the
// gunner makes for a point behind it along its heading, so that it arrives there rather than
// across its path; from the tail, it points the nose at the aircraft itself. The throttle keeps a
// closing speed from which the aircraft can still slow down before a short trailing distance.
#include "game/player/PlayerController.h"
#include "game/units/Fighter.h"

#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

#include <algorithm>
#include <cmath>

namespace zk::gunpilot {

inline Vector3 PositionOf(units::Fighter& f) {
    Vector3 p;
    f.GetTargetBody()->GetPosition(p);
    return p;
}

// The aircraft's axes in the world: right, up and the nose.
struct Axes {
    Vector3 right, up, nose;
};
inline Axes AxesOf(units::Fighter& f) {
    Quaternion q;
    f.GetTargetBody()->GetOrientation(q);
    Matrix m;
    q.ToMatrix(m);
    return Axes{Vector3(m.m[0][0], m.m[0][1], m.m[0][2]), Vector3(m.m[1][0], m.m[1][1], m.m[1][2]),
                Vector3(-m.m[2][0], -m.m[2][1], -m.m[2][2])};
}

// Where the point lies from the aircraft's nose: the angles right and up (radians), and the
// distance.
struct Bearing {
    float right = 0.0f;
    float up = 0.0f;
    float distance = 0.0f;
};
inline Bearing BearingOf(units::Fighter& f, const Vector3& point) {
    const Axes a = AxesOf(f);
    const Vector3 d = point - PositionOf(f);
    Bearing b;
    b.distance = std::sqrt(d.Dot(d));
    b.right = std::atan2(d.Dot(a.right), d.Dot(a.nose));
    b.up = std::atan2(d.Dot(a.up), d.Dot(a.nose));
    return b;
}

// What the hands do in one frame.
struct Hands {
    int dx = 0;  // mouse motion
    int dy = 0;
    int throttle = 0;      // the throttle digit to press (1-9), 0: none
    bool trigger = false;  // the gun button held
};

class Gunner {
public:
    // Ranges: within Close the stick is damped more and the floor no longer counts; within
    // Firing the trigger is held while the nose is on the other aircraft; Trail is the distance
    // kept behind it.
    static constexpr float Close = 4000.0f;
    static constexpr float Firing = 1500.0f;
    static constexpr float Trail = 900.0f;
    // The nose is on the other aircraft when it points within this of its reference point,
    // well inside its box seen from behind.
    static constexpr float HalfWidth = 5.0f;
    // The slowing down counted on (a little less than the flight's own).
    static constexpr float Braking = 35.0f;

    // One frame of the chase: `step` is the frame's seconds; `stick` the virtual stick the
    // mouse moves; far off, the point made for stays at least `floor` high.
    Hands Pursue(units::Fighter& own, const player::PlayerController& stick, units::Fighter& other, float step,
                 float floor) {
        Hands hands;
        const float elapsed = Elapsed(step);
        const Vector3 there = PositionOf(other);
        const float distance = BearingOf(own, there).distance;
        const Vector3 heading = AxesOf(other).nose;
        // Until in its tail: a point behind the other aircraft, the farther the farther it is
        // (close by, never the aircraft itself: the two would collide).
        Vector3 aimAt = there;
        const Vector3 back = PositionOf(own) - there;
        const bool behind = back.Dot(heading) < -0.97f * distance;
        if (!behind) {
            aimAt = there - heading * std::clamp(0.5f * distance, Trail, 6000.0f);
            if (distance > Close) aimAt.y = std::max(aimAt.y, floor);
        }
        const Bearing b = BearingOf(own, aimAt);
        Steer(b, stick, elapsed, distance <= Close, &hands);

        // The throttle sets the speed the aircraft comes to, slowly (it loses some 50 a second).
        // It keeps a closing speed, read from how the distance changes, from which the aircraft
        // can still slow down before the trailing distance (each notch of the throttle is a
        // tenth of the top speed less 100).
        const float wanted = distance > Trail ? std::sqrt(2.0f * Braking * (distance - Trail)) : -0.5f * (Trail - distance);
        if (lastDistance_ > 0.0f && elapsed > 0.0f) closing_ += 0.5f * ((lastDistance_ - distance) / elapsed - closing_);
        lastDistance_ = distance;
        const float notch = std::max(0.1f * (own.maxSpeed - 100.0f), 1.0f);
        const float want = std::clamp(std::round((own.speed + wanted - closing_) / notch), 1.0f, 9.0f);
        if (own.throttle != want) hands.throttle = static_cast<int>(want);

        // The trigger: the nose on the box, in range, the box in front.
        const float tolerance = std::atan2(HalfWidth, std::max(distance, 1.0f));
        hands.trigger = distance < Firing && distance > 0.5f * Trail && std::fabs(b.right) < tolerance &&
                        std::fabs(b.up) < tolerance;
        return hands;
    }

    // One frame of straight and level flight at the height: the nose onto a point far ahead
    // along the present heading.
    Hands Level(units::Fighter& own, const player::PlayerController& stick, float height, float step) {
        Hands hands;
        const float elapsed = Elapsed(step);
        Vector3 nose = AxesOf(own).nose;
        nose.y = 0.0f;
        const float length = std::sqrt(nose.Dot(nose));
        nose = length > 1e-3f ? nose * (1.0f / length) : Vector3(0.0f, 0.0f, -1.0f);
        Vector3 ahead = PositionOf(own) + nose * 3000.0f;
        ahead.y = height;
        Steer(BearingOf(own, ahead), stick, elapsed, false, &hands);
        return hands;
    }

private:
    // What is read now changed over the frame that ran since the last call, whose length was the
    // step given then, not the coming frame's: the chase's frames are longer far off than close
    // by, and rates taken over the wrong length at that border (a distance of 3500) misjudged
    // the closing speed threefold each way, so that the chaser hung there, throttling up and
    // down, for the rest of its frames.
    float Elapsed(float step) {
        const float elapsed = lastStep_;
        lastStep_ = step;
        return elapsed;
    }

    // The mouse moves the stick towards the deflections that turn the nose onto the bearing,
    // damped by how fast the bearing changed over the last frame (`elapsed` long). Mouse motion
    // to the right yaws and banks the nose towards the world's -x.
    void Steer(const Bearing& b, const player::PlayerController& stick, float elapsed, bool fine, Hands* hands) {
        const auto rate = [elapsed](float now, float before) {
            const float change = now - before;
            return std::fabs(change) < 1.0f && elapsed > 0.0f ? change / elapsed : 0.0f;
        };
        const float damping = fine ? 0.5f : 0.3f;
        const float right = b.right + damping * rate(b.right, last_.right);
        float up = b.up + damping * rate(b.up, last_.up);
        // A point behind is turned towards level, not dived at.
        if (std::fabs(b.right) > 1.2f) up = std::max(0.0f, up);
        last_ = b;
        const auto shaped = [](float angle, float k) {
            const float v = std::clamp(angle * k, -1.0f, 1.0f);
            return std::copysign(std::min(0.9f, std::sqrt(std::fabs(v))), v);
        };
        const float gain = 2.0f;
        const float wantX = -shaped(right, gain);
        // The aircraft answers the stick alike in frames of any length: the same stick serves
        // every frame, the share of the pitch's full gain it was given in the program's frames.
        constexpr float share = PitchFrame / (1.0f / 30.0f);
        const float wantY = shaped(up, 2.5f * gain * share * share) * (stick.invert ? 1.0f : -1.0f);
        // The motion pushed before the last frame reaches the stick in the next one.
        const float scale = player::PlayerController::MouseScale;
        hands->dx = int(std::lround(std::clamp((wantX - stick.stickX - pendingX_) * scale, -89.0f, 89.0f)));
        hands->dy = int(std::lround(std::clamp((wantY - stick.stickY - pendingY_) * scale, -59.0f, 59.0f)));
        pendingX_ = float(hands->dx) / scale;
        pendingY_ = float(hands->dy) / scale;
    }

    // The pitch's gain is the full one's share for frames of this length against the program's.
    static constexpr float PitchFrame = 0.025f;

    Bearing last_;
    float lastStep_ = 0.0f;
    float lastDistance_ = -1.0f;
    float closing_ = 0.0f;
    float pendingX_ = 0.0f;
    float pendingY_ = 0.0f;
};

}  // namespace zk::gunpilot
