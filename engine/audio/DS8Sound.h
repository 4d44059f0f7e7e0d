#pragma once

#include "engine/audio/Sound.h"
#include "port/sound/Buffer.h"

#include <cstdint>
#include <memory>

namespace zk {

class DS8Audio;
struct DS8Stream;

// A sound of the DirectSound-style device: one secondary buffer of its own (a duplicate shares
// the bytes of the cached original), with 3D settings for positional sounds. Without a buffer
// (creation failed, or a silent device) every operation does nothing.
class DS8Sound : public Sound {
public:
    explicit DS8Sound(DS8Audio& device);
    ~DS8Sound() override;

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
    bool IsPlaying() const;

    // The hundredths of a decibel for a linear volume: -10000 x (1 - x^0.1), truncated.
    static int32_t VolumeToHundredths(float linear);

    port::sound::Buffer* GetBuffer() const { return buffer.get(); }
    bool Has3D() const { return buffer != nullptr && buffer->Is3D(); }

    float priority = 0.5f;
    float pitch = 1.0f;
    DS8Audio& device;
    DS8Stream* stream = nullptr;  // the refill thread of a streamed sound, owned by the device
    std::unique_ptr<port::sound::Buffer> buffer;
    uint32_t baseFrequency = 0;
};

} // namespace zk
