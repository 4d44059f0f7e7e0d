/*
 * Turns calls on a software-mixed sound into changes of its voice, which the device's mixer plays.
 * Volume, pan and pitch are clamped and stored first; a 2D sound then hands them to the voice
 * under the mixer's mutex, while a 3D sound leaves the voice as it is. A streamed sound also has
 * its refill stream primed and resumed by Play and paused by Stop.
 */
#include "engine/audio/SoftSound.h"
#include "engine/audio/DS8SoftwareAudio.h"
#include "engine/audio/SoundGroup.h"

#include <algorithm>

namespace zk {

namespace {

float Clamp(float value, float low, float high) {
    // Every comparison with NaN is false, so the negated test catches it: Clamp(NaN, 0.1, 10)
    // gives 0.1.
    if (!(value >= low)) {
        return low;  // also NaN
    }
    return std::min(value, high);
}

} // namespace

SoftSound::SoftSound(DS8SoftwareAudio& owner) : device(owner) {}

SoftSound::~SoftSound() {
    // Remove calls SetVolume back on this sound, so it has to run here, while the voice still
    // exists.
    if (group != nullptr) {
        group->Remove(this);
    }
    device.mixer.Remove(&voice);
}

void SoftSound::ApplyGains() {
    MutexLock lock(device.mixer.mutex);
    voice.SetGains(effectiveVolume, pan);
}

void SoftSound::SetVolume(float newVolume) {
    volume = Clamp(newVolume, 0.0f, 1.0f);
    // The group's volume already includes its parents: own 0.5 in a group at 0.4 gives 0.2.
    effectiveVolume = (group != nullptr ? group->GetVolume() : 1.0f) * volume;
    if (!record3D) {
        ApplyGains();
    }
}

// The copy shares the decoded data but joins no group and starts with default volume, pan and
// pitch. The device owns it; the caller gets a plain pointer.
Sound* SoftSound::Clone() {
    auto copy = std::make_unique<SoftSound>(device);
    copy->voice.source = voice.source;
    copy->voice.priority = 1.0f;
    copy->priority = 1.0f;
    if (record3D) {
        copy->record3D = std::make_unique<Record3D>(*record3D);
    }
    // A new voice has gains of 0, so a 2D copy would be silent without this call.
    copy->SetVolume(copy->volume);
    SoftSound* result = copy.get();
    device.Keep(std::move(copy));
    return result;
}

void SoftSound::Play(bool loop) {
    if (!voice.source) {
        return;
    }
    // A streamed sound's source is filled before the voice starts.
    if (stream != nullptr) {
        device.PrimeStream(*stream, !loop);
    }
    {
        MutexLock lock(device.mixer.mutex);
        // A streamed sound's source is a ring that always goes round; its stream ends a sound
        // played once.
        voice.loop = loop || stream != nullptr ? -1 : 1;
        // A voice already in the mixer keeps its 3D settings; they are taken up only when it
        // starts.
        if (!voice.inMixer && record3D) {
            device.Apply3D(*this);
        }
    }
    device.mixer.Add(&voice);
    if (stream != nullptr) {
        stream->Resume(!loop);
    }
}

void SoftSound::Stop() {
    device.mixer.Remove(&voice);
    if (stream != nullptr) {
        // A refill round already begun still finishes; the thread waits before the next one.
        stream->Pause();
    }
}

void SoftSound::Rewind() {
    // A streamed sound's source holds whatever part of the sound came last: the stream starts over.
    if (stream != nullptr) {
        device.RewindStream(*stream);
        return;
    }
    MutexLock lock(device.mixer.mutex);
    voice.position = 0;
}

void SoftSound::StopAndRewind() {
    Stop();
    Rewind();
}

void SoftSound::SetPitch(float newPitch) {
    pitch = Clamp(newPitch, 0.1f, 10.0f);
    if (!record3D) {
        MutexLock lock(device.mixer.mutex);
        voice.pitch = pitch;
    }
}

// Unlike volume, pan and pitch, the priority is not clamped and reaches the voice of a 3D sound
// too.
void SoftSound::SetPriority(float newPriority) {
    priority = newPriority;
    MutexLock lock(device.mixer.mutex);
    voice.priority = newPriority;
}

void SoftSound::SetPan(float newPan) {
    pan = Clamp(newPan, -1.0f, 1.0f);
    if (!record3D) {
        ApplyGains();
    }
}

void SoftSound::SetDistances(float minDistance, float maxDistance) {
    if (record3D) {
        record3D->minDistance = minDistance;
        record3D->maxDistance = maxDistance;
    }
}

void SoftSound::SetPosition(const Vector3* position) {
    if (record3D && position != nullptr) {
        record3D->position = *position;
    }
}

void SoftSound::SetVelocity(const Vector3* velocity) {
    if (record3D && velocity != nullptr) {
        record3D->velocity = *velocity;
    }
}

bool SoftSound::IsPlaying() { return device.mixer.Contains(&voice); }

} // namespace zk
