#include "game/player/PlayerController.h"

#include "game/app/Settings.h"
#include "game/player/PlayerMath.h"
#include "game/units/Fighter.h"

#include "engine/physics/RigidBody.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zk::player {

void PlayerController::SetEnabled(bool on)
{
    enabled = on ? 1 : 0;
    Reset();
}

void PlayerController::SetInvert(bool on)
{
    invert = on ? 1 : 0;
    stickX = 0.0f;
    stickY = 0.0f;
    carriedX = 0.0f;
    carriedY = 0.0f;
    spareAxis = 0.0f;
}

void PlayerController::Reset()
{
    stickX = 0.0f;
    stickY = 0.0f;
    carriedX = 0.0f;
    carriedY = 0.0f;
    ctrlRollSpeed = 0.0f;
    spareAxis = 0.0f;
    bank = 0.0f;
}

void PlayerController::AddMouseInput(const float mouse[3], float seconds)
{
    // A change on the Controls screen recentres the stick.
    const int32_t setting = InvertPitchSetting::Instance().Get();
    if ((setting != 0) != (invert != 0))
        SetInvert(setting != 0);
    const float t = std::max(seconds, 0.0f);
    // Sideways motion moves the stick and the bank: what neither can take any more is dropped,
    // so that a hand pushing against the end does not leave motion owed when it turns back.
    carriedX += MouseSensitivityXSetting::Instance().Get() * mouse[0] / MouseScale;
    carriedX = std::clamp(carriedX, std::min(-1.0f - stickX, -1.0f - bank), std::max(1.0f - stickX, 1.0f - bank));
    const float sx = std::clamp(carriedX, -MaxRateX * t, MaxRateX * t);
    carriedX -= sx;
    stickX = std::clamp(stickX + sx, -1.0f, 1.0f);
    bank = std::clamp(bank + sx, -1.0f, 1.0f);
    carriedY += MouseSensitivityYSetting::Instance().Get() * mouse[1] / MouseScale;
    carriedY = std::clamp(carriedY, -1.0f - stickY, 1.0f - stickY);
    const float sy = std::clamp(carriedY, -MaxRateY * t, MaxRateY * t);
    carriedY -= sy;
    stickY = std::clamp(stickY + sy, -1.0f, 1.0f);
    // The centre steers nothing at all: the same counts summed in other frames' shares land a
    // rounding error off it, which would steer (and level the wings) at one frame rate and not
    // at another. A count moves the stick far more than this.
    constexpr float Centre = 1e-6f;
    for (float* axis : {&stickX, &stickY, &carriedX, &carriedY})
        if (std::fabs(*axis) < Centre)
            *axis = 0.0f;
}

float PlayerController::CtrlRoll(float dx, float seconds)
{
    if (!(seconds > 0.0f))
        return 0.0f;
    // A turn of the hand starts afresh: the roll the other way is not flown first.
    if (dx * ctrlRollSpeed < 0.0f)
        ctrlRollSpeed = 0.0f;
    ctrlRollSpeed += dx / CtrlRollFade;
    const float fade = std::exp(-seconds / CtrlRollFade);
    const float mean = ctrlRollSpeed * CtrlRollFade * (1.0f - fade) / seconds;
    ctrlRollSpeed *= fade;
    const float roll = std::clamp(mean * CtrlRollSecondsPerCount, -1.0f, 1.0f);
    if (std::fabs(roll) >= CtrlRollLeast)
        return roll;
    ctrlRollSpeed = 0.0f;
    return 0.0f;
}

void PlayerController::Update(float)
{
    if (!enabled)
        return;
    stickX = std::clamp(stickX, -1.0f, 1.0f);
    stickY = std::clamp(stickY, -1.0f, 1.0f);
    bank = std::clamp(bank, -1.0f, 1.0f);
    if (fighter == nullptr)
        return;

    if (std::fabs(stickX) > deadZone) {
        const float amount = 3.0f * stickX * stickX;
        if (stickX > 0.0f)
            fighter->YawRight(amount);
        else
            fighter->YawLeft(amount);

        if (autoLevel) {
            Quaternion q;
            fighter->GetTargetBody()->GetOrientation(q);
            Matrix r;
            q.ToMatrix(r);
            Vector3 up;
            r.TransformNormal(up, Vector3(0.0f, 1.0f, 0.0f));
            Vector3 nose;
            r.TransformNormal(nose, Vector3(0.0f, 0.0f, -1.0f));
            const Vector3 side = Cross(nose, Vector3(0.0f, 1.0f, 0.0f));
            const Vector3 levelUp = Cross(side, nose);
            const Vector3 across = Cross(nose, levelUp);
            float angle = std::acos(std::clamp(up.Dot(levelUp), -1.0f, 1.0f));
            if (up.Dot(across) < 0.0f)
                angle = -angle;
            ApplyRoll(angle + std::numbers::pi_v<float> / 4.0f * bank);
        }
    }

    if (std::fabs(stickY) > deadZone) {
        const float amount = stickY * stickY;
        const bool noseDown = invert ? stickY <= 0.0f : stickY > 0.0f;
        if (noseDown)
            fighter->PitchDown(amount);
        else
            fighter->PitchUp(amount);
    }
}

void PlayerController::ApplyRoll(float error)
{
    const float r = error / std::numbers::pi_v<float>;
    if (fighter == nullptr)
        return;
    if (error > 0.001f)
        fighter->RollRight(r);
    else if (error < -0.001f)
        fighter->RollLeft(-r);
}

}  // namespace zk::player
