#pragma once

#include "engine/core/Vector3.h"

namespace zk {

class SoundGroup;

// A playable voice. Made by an audio device; its owner hands it back to the device to destroy.
class Sound {
public:
    // Stores the own volume and applies own x group x master as the device defines.
    virtual void SetVolume(float volume) = 0;
    // Leaves its group; releases its buffers.
    virtual ~Sound() = default;
    // A new voice playing the same data.
    virtual Sound* Clone() = 0;
    // Starts or resumes, looped when loop is true.
    virtual void Play(bool loop) = 0;
    // Stops where it is.
    virtual void Stop() = 0;
    virtual void Rewind() = 0;
    virtual void StopAndRewind() = 0;
    // Playback rate as a factor of the data's own rate.
    virtual void SetPitch(float pitch) = 0;
    // 0 to 1, used when the sound is started.
    virtual void SetPriority(float priority) = 0;
    // -1 left to +1 right (2D sounds).
    virtual void SetPan(float pan) = 0;
    virtual void SetDistances(float minDistance, float maxDistance) = 0;
    virtual void SetPosition(const Vector3* position) = 0;
    virtual void SetVelocity(const Vector3* velocity) = 0;

    SoundGroup* group = nullptr;
    float volume = 1.0f;
};

} // namespace zk
