#pragma once

#include <cstdint>

namespace zk::units {
class Fighter;
}

namespace zk::player {

// The mouse scheme's virtual stick: mouse motion moves two axes that stay where the mouse left
// them; each update steers the fighter by the square of the deflection and an auto-level loop
// rolls it towards a bank set by the accumulated sideways motion. One per pilot profile.
class PlayerController {
public:
    // One frame's step of each axis, whatever the mouse did: the axes themselves are clamped by
    // the update.
    static constexpr float MaxStepX = 0.3f;
    static constexpr float MaxStepY = 0.2f;
    static constexpr float MouseScale = 300.0f;

    void SetEnabled(bool on);
    // Recentres the stick but keeps the bank.
    void SetInvert(bool on);
    void SetAutoLevel(bool on) { autoLevel = on ? 1 : 0; }
    void SetFighter(units::Fighter* f) { fighter = f; }
    void Reset();
    // dx, dy and wheel as the input facility gives them; the wheel is not used.
    void AddMouseInput(const float mouse[3]);
    // The frame time is not used.
    void Update(float frameTime);
    // Rolls towards a bank error (radians); 1.0 for an error of pi.
    void ApplyRoll(float error);

    float deadZone = 0.0f;
    uint8_t autoLevel = 1;
    uint8_t enabled = 0;
    uint8_t invert = 1;
    float stickX = 0.0f;
    float stickY = 0.0f;
    float spareAxis = 0.0f;
    units::Fighter* fighter = nullptr;
    float bank = 0.0f;
};

}  // namespace zk::player
