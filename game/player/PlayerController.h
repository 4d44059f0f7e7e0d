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
    // The stick was tuned in frames of this much game time, moving at most 0.3 sideways and 0.2
    // in pitch in each. The limits hold per second of game time, and motion beyond them is
    // carried to the next frames: the same hand moves the stick alike at any frame rate.
    static constexpr float TunedFrameSeconds = 1.0f / 30.0f;
    static constexpr float MaxRateX = 0.3f / TunedFrameSeconds;
    static constexpr float MaxRateY = 0.2f / TunedFrameSeconds;
    static constexpr float MouseScale = 300.0f;
    // Left Ctrl with the mouse: each count of sideways motion gives as much roll as a tuned frame
    // of full roll, so that a hand moving a count a tuned frame rolls at full rate. The counts
    // feed a speed of the hand that dies away over game time (by e in a tuned frame); a frame
    // rolls by that speed's mean over the frame, at most fully, and not below a twentieth. The
    // roll so neither stops and starts with the frames in which a slow hand's counts come, nor
    // goes on long after a fast hand stops.
    static constexpr float CtrlRollSecondsPerCount = TunedFrameSeconds;
    static constexpr float CtrlRollFade = TunedFrameSeconds;
    static constexpr float CtrlRollLeast = 0.05f;

    void SetEnabled(bool on);
    // Recentres the stick but keeps the bank.
    void SetInvert(bool on);
    void SetAutoLevel(bool on) { autoLevel = on ? 1 : 0; }
    void SetFighter(units::Fighter* f) { fighter = f; }
    void Reset();
    // dx, dy and wheel as the input facility gives them (the wheel is not used), added to the
    // motion carried from earlier frames; the stick then moves by as much of it as `seconds` of
    // game time allow. Motion that would take an axis past its end is dropped.
    void AddMouseInput(const float mouse[3], float seconds);
    // Left Ctrl with the mouse: the frame's sideways motion in counts and the frame's game time
    // give the frame's roll, -1 (full left) to 1 (full right), by how far the mouse moved.
    float CtrlRoll(float dx, float seconds);
    // Steers the fighter by the stick; the frame time is not used: the fighter replays the
    // steering for each physics step.
    void Update(float frameTime);
    // Rolls towards a bank error (radians); 1.0 for an error of pi.
    void ApplyRoll(float error);

    float deadZone = 0.0f;
    uint8_t autoLevel = 1;
    uint8_t enabled = 0;
    uint8_t invert = 1;
    float stickX = 0.0f;
    float stickY = 0.0f;
    // Mouse motion, in stick units, still to reach the stick.
    float carriedX = 0.0f;
    float carriedY = 0.0f;
    // The hand's sideways speed for Left Ctrl's roll, in counts a game second.
    float ctrlRollSpeed = 0.0f;
    float spareAxis = 0.0f;
    units::Fighter* fighter = nullptr;
    float bank = 0.0f;
};

}  // namespace zk::player
