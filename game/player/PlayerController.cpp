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
    spareAxis = 0.0f;
}

void PlayerController::Reset()
{
    stickX = 0.0f;
    stickY = 0.0f;
    spareAxis = 0.0f;
    bank = 0.0f;
}

void PlayerController::AddMouseInput(const float mouse[3])
{
    // A change on the Controls screen recentres the stick.
    const int32_t setting = InvertPitchSetting::Instance().Get();
    if ((setting != 0) != (invert != 0))
        SetInvert(setting != 0);
    const float sx = std::clamp(MouseSensitivityXSetting::Instance().Get() * mouse[0] / MouseScale, -MaxStepX, MaxStepX);
    stickX += sx;
    const float sy = std::clamp(MouseSensitivityYSetting::Instance().Get() * mouse[1] / MouseScale, -MaxStepY, MaxStepY);
    stickY += sy;
    bank += sx;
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
