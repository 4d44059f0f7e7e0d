/*
 * A silent sound for tests: playback, pitch and position calls do nothing, and only the volume is
 * stored.
 */
#pragma once

#include "engine/audio/Sound.h"
#include "engine/audio/SoundGroup.h"

namespace zk::testing {

// A sound that plays nothing: what a test's audio device hands out.
class QuietSound final : public Sound {
public:
    ~QuietSound() override
    {
        // Leaves its group so that the group does not keep a pointer to a destroyed sound.
        if (group != nullptr)
            group->Remove(this);
    }
    void SetVolume(float v) override { volume = v; }
    // A new object each time; this sound's volume is not carried over.
    Sound* Clone() override { return new QuietSound(); }
    void Play(bool) override {}
    void Stop() override {}
    void Rewind() override {}
    void StopAndRewind() override {}
    void SetPitch(float) override {}
    void SetPriority(float) override {}
    void SetPan(float) override {}
    void SetDistances(float, float) override {}
    void SetPosition(const Vector3*) override {}
    void SetVelocity(const Vector3*) override {}
};

} // namespace zk::testing
