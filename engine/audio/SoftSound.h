#pragma once

#include "engine/audio/Sound.h"
#include "engine/audio/Voice.h"
#include "engine/core/Vector3.h"

#include <memory>

namespace zk {

class DS8SoftwareAudio;
struct SoftStream;

// A sound of the software-mixing device: a voice over a shared source. Volume, pan and pitch
// apply to the voice at once for 2D sounds; a 3D sound's settings are used at its next Play.
class SoftSound : public Sound {
public:
    explicit SoftSound(DS8SoftwareAudio& device);
    ~SoftSound() override;

    void SetVolume(float volume) override;
    Sound* Clone() override;
    void Play(bool loop) override;
    void Stop() override;
    void Rewind() override;
    void StopAndRewind() override;
    void SetPitch(float pitch) override;
    void SetPriority(float priority) override;
    void SetPan(float pan) override;
    void SetDistances(float minDistance, float maxDistance) override;
    void SetPosition(const Vector3* position) override;
    void SetVelocity(const Vector3* velocity) override;
    bool IsPlaying();

    struct Record3D {
        Vector3 position;
        Vector3 velocity;
        float minDistance = 0.0f;
        float maxDistance = 1.0f;
    };

    Voice voice;
    float priority = 0.5f;
    float effectiveVolume = 1.0f;
    float pan = 0.0f;
    float pitch = 1.0f;
    std::unique_ptr<Record3D> record3D;
    DS8SoftwareAudio& device;
    SoftStream* stream = nullptr;  // the refill thread of a streamed sound, owned by the device

private:
    void ApplyGains();
};

} // namespace zk
