/*
 * Carries engine sound calls out on one buffer of the sound port, turning linear volumes, pitch
 * factors and pans into the integer units it takes. Without a buffer, the setters at most remember
 * their value. A streamed sound has a second half to drive: Play fills the ring, starts the buffer
 * and then resumes the stream, while Stop halts the buffer before pausing the stream.
 */
#include "engine/audio/DS8Sound.h"
#include "engine/audio/DS8Audio.h"
#include "engine/audio/SoundGroup.h"
#include "engine/core/Random.h"
#include "port/sound/Volume.h"

#include <algorithm>
#include <cmath>

namespace zk {

DS8Sound::DS8Sound(DS8Audio& owner) : device(owner) {}

DS8Sound::~DS8Sound() {
    if (group != nullptr) {
        group->Remove(this);
    }
}

// The input is clamped to 0 to 1 first, so the result stays within -10000 to 0. For 0.5, the tenth
// root is about 0.93303, which gives -669.67 and is truncated to -669.
int32_t DS8Sound::VolumeToHundredths(float linear) {
    double x = linear;
    if (!(x > 0.0)) {
        x = 0.0;  // also NaN
    }
    if (x > 1.0) {
        x = 1.0;
    }
    return static_cast<int32_t>(std::trunc(-10000.0 * (1.0 - std::pow(x, 0.1))));
}

void DS8Sound::SetVolume(float newVolume) {
    volume = newVolume;
    if (!buffer) {
        return;
    }
    // Only a sound in a group is scaled by the group's and the device's master volume. The member
    // keeps the unscaled value, so the product can be worked out afresh.
    float x = newVolume;
    if (group != nullptr) {
        x = group->GetVolume() * device.masterVolume * newVolume;
    }
    buffer->SetVolume(VolumeToHundredths(x));
}

Sound* DS8Sound::Clone() {
    // A sound without a buffer still copies into a (silent) sound, never into nothing.
    auto copy = std::make_unique<DS8Sound>(device);
    if (buffer && device.directSound) {
        MutexLock lock(device.bufferMutex);
        copy->buffer = device.directSound->DuplicateBuffer(*buffer);
    }
    // The copy does not take over the volume, pitch, group or stream of the original.
    copy->baseFrequency = baseFrequency;
    copy->priority = 1.0f;
    // The plain pointer is taken before the move, which leaves copy null.
    DS8Sound* result = copy.get();
    device.AddToCache(SharedString(), std::move(copy));
    return result;
}

void DS8Sound::Play(bool loop) {
    if (!buffer) {
        return;
    }
    // The mixer has no voice priorities to honour: every started voice plays. A streamed
    // sound's ring always goes round, filled before it starts; its stream ends a sound played
    // once.
    if (stream != nullptr) {
        device.PrimeStream(*stream, !loop);
    }
    buffer->Play(loop || stream != nullptr);
    if (stream != nullptr) {
        stream->Resume(!loop);
    }
}

void DS8Sound::Stop() {
    if (!buffer) {
        return;
    }
    buffer->Stop();
    if (stream != nullptr) {
        stream->Pause();
    }
}

void DS8Sound::Rewind() {
    if (!buffer) {
        return;
    }
    // A streamed sound's ring holds whatever part of the sound came last: the stream starts over.
    if (stream != nullptr) {
        device.RewindStream(*stream);
        return;
    }
    buffer->SetCurrentPosition(0);
}

void DS8Sound::StopAndRewind() {
    Stop();
    Rewind();
}

void DS8Sound::SetPitch(float newPitch) {
    pitch = newPitch;
    if (!buffer) {
        return;
    }
    // The frequency is moved by at most 1 Hz at random: 22050 at pitch 1.5 gives 33075, then 33074
    // or 33076, or no change when the draw is exactly 0.5. The limits are applied afterwards, so
    // the step cannot leave the permitted range.
    double frequency = std::trunc(static_cast<double>(baseFrequency) * static_cast<double>(newPitch));
    float jitter = Random::NextFloat() - 0.5f;
    if (jitter > 0.0f) {
        frequency += 1.0;
    } else if (jitter < 0.0f) {
        frequency -= 1.0;
    }
    if (!(frequency >= port::sound::kFrequencyMin)) {
        frequency = port::sound::kFrequencyMin;  // also NaN
    }
    if (frequency > port::sound::kFrequencyMax) {
        frequency = port::sound::kFrequencyMax;
    }
    buffer->SetFrequency(static_cast<uint32_t>(frequency));
}

void DS8Sound::SetPriority(float newPriority) { priority = newPriority; }

void DS8Sound::SetPan(float pan) {
    if (!buffer || buffer->Is3D()) {
        return;
    }
    // The negated test also catches NaN, which becomes -1 here and so never reaches the integer
    // cast below.
    if (!(pan >= -1.0f)) {
        pan = pan > 1.0f ? 1.0f : -1.0f;
    }
    pan = std::min(pan, 1.0f);
    buffer->SetPan(static_cast<int32_t>(pan * 10000.0f));
}

void DS8Sound::SetDistances(float minDistance, float maxDistance) {
    if (!Has3D()) {
        return;
    }
    buffer->SetMinDistance(minDistance, true);
    buffer->SetMaxDistance(maxDistance, true);
}

void DS8Sound::SetPosition(const Vector3* position) {
    if (Has3D() && position != nullptr) {
        buffer->SetPosition({position->x, position->y, position->z}, true);
    }
}

void DS8Sound::SetVelocity(const Vector3* velocity) {
    if (Has3D() && velocity != nullptr) {
        buffer->SetVelocity({velocity->x, velocity->y, velocity->z}, true);
    }
}

bool DS8Sound::IsPlaying() const { return buffer && buffer->IsPlaying(); }

} // namespace zk
