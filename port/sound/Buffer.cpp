/*
 * Plays one sound through one OpenAL source. A static sound is uploaded whole by AttachStatic into
 * an AL buffer kept with the shared BufferData; a streaming one stays in memory as a ring, from
 * which FillSegment copies slices into a few AL buffers that Service moves between idle_ and the
 * source's queue. Create has to succeed before anything else is called, and Service must run
 * regularly while a ring plays. Setters store a value and an Apply method passes it to the source;
 * 3D values may wait in pending_ until ApplyCommitted.
 */
#include "port/sound/Buffer.h"
#include "port/sound/DeviceCore.h"
#include "port/sound/Volume.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace port::sound {

namespace {

// A streaming ring is played through a few slices queued ahead of the mixer.
constexpr int kQueueSlices = 3;
// With three slices queued, up to 3/20 of the ring is read ahead. A ring of 88200 bytes, one
// second of 16-bit mono at 44100 Hz, gives slices of 4410 bytes or 50 ms, so 150 ms in all.
constexpr uint32_t kSlicesPerRing = 20;
constexpr float kHalfPi = 1.57079633f;
constexpr float kSixthPi = 0.52359878f;

// Any channel count but 1 is taken as stereo, and any sample size but 8 bits as 16.
ALenum AlFormat(const WaveFormat& format) {
    if (format.channels == 1) {
        return format.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    }
    return format.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

float Distance(const Vec3& a, const Vec3& b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

Buffer::Buffer(DeviceCore& core, const BufferDesc& desc, std::shared_ptr<BufferData> data)
    : core_(core), data_(std::move(data)), format_(desc.format), flags_(desc.flags), size_(desc.bytes),
      frequency_(desc.format.samplesPerSecond) {}

// On failure returns false and leaves what was already made to the destructor, which frees a
// source or buffer only if its name is set. That is why names that could not be generated are
// reset to 0 or cleared.
bool Buffer::Create() {
    AlScope scope(core_);
    // Clears an error left by earlier calls, so that the check below concerns only the new source.
    alGetError();
    alGenSources(1, &source_);
    if (alGetError() != AL_NO_ERROR) {
        source_ = 0;
        return false;
    }
    if (IsStreaming()) {
        // A slice must hold whole sample frames: 100 bytes at a block of 4 give 5, rounded down to
        // 4. A ring too small for that, such as 60 bytes (3, rounded to 0), is played as a single
        // slice.
        segmentBytes_ = size_ / kSlicesPerRing;
        segmentBytes_ -= segmentBytes_ % format_.blockAlign;
        if (segmentBytes_ == 0) {
            segmentBytes_ = size_;
        }
        queue_.resize(kQueueSlices);
        alGenBuffers(kQueueSlices, queue_.data());
        if (alGetError() != AL_NO_ERROR) {
            queue_.clear();
            return false;
        }
        idle_ = queue_;
        scratch_.resize(segmentBytes_);
    } else if (data_->alBuffer == 0) {
        alGenBuffers(1, &data_->alBuffer);
        if (alGetError() != AL_NO_ERROR) {
            data_->alBuffer = 0;
            return false;
        }
    }
    core_.buffers.push_back(this);
    if (Is3D()) {
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 1.0f);
        Apply3D();
        UpdateMute(core_.appliedListener.position);
    } else {
        // Without 3D the position serves only to pan: it is relative to the listener, and a
        // rolloff of 0 keeps distance from changing the loudness.
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
        ApplyPan();
    }
    ApplyGain();
    ApplyFrequency();
    return true;
}

Buffer::~Buffer() {
    AlScope scope(core_);
    auto it = std::find(core_.buffers.begin(), core_.buffers.end(), this);
    if (it != core_.buffers.end()) {
        core_.buffers.erase(it);
    }
    // The source is stopped and detached first, because OpenAL refuses to delete a buffer that is
    // still attached to a source.
    if (source_ != 0) {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteSources(1, &source_);
    }
    if (!queue_.empty()) {
        alDeleteBuffers(static_cast<ALsizei>(queue_.size()), queue_.data());
    }
    // Buffers may share the data, so only its last owner deletes the AL buffer.
    if (data_.use_count() == 1 && data_->alBuffer != 0) {
        alDeleteBuffers(1, &data_->alBuffer);
    }
    data_.reset();
}

// Hands out pointers straight into the data, in two parts when the range runs over the end. For
// 1000 bytes, offset 900 and length 300 give 100 bytes at 900 and 200 at 0. A length of 0 means
// everything from the start. On refusal the region stays empty.
bool Buffer::Lock(uint32_t offset, uint32_t bytes, LockedRegion& region) {
    region = LockedRegion{};
    if (bytes == 0) {
        offset = 0;
        bytes = size_;
    }
    if (offset >= size_ || bytes > size_) {
        return false;
    }
    uint8_t* base = data_->bytes.data();
    region.first = base + offset;
    region.firstBytes = std::min(bytes, size_ - offset);
    if (region.firstBytes < bytes) {
        region.second = base;
        region.secondBytes = bytes - region.firstBytes;
    }
    return true;
}

void Buffer::Unlock(const LockedRegion& region) {
    if (IsStreaming() || region.first == nullptr) {
        // Rings are read slice by slice as they play; nothing to hand over.
        return;
    }
    AlScope scope(core_);
    data_->dirty = true;
    AttachStatic();
}

// Uploads changed data and makes sure the source holds the buffer. OpenAL does not let an attached
// buffer be refilled, nor a playing or paused source change its buffer, hence stop, detach,
// upload, attach. Playback is not resumed here. If the upload fails, dirty stays set and the next
// call tries again.
bool Buffer::AttachStatic() {
    if (data_->dirty) {
        ALint state = AL_INITIAL;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING || state == AL_PAUSED) {
            alSourceStop(source_);
        }
        alSourcei(source_, AL_BUFFER, 0);
        alGetError();
        alBufferData(data_->alBuffer, AlFormat(format_), data_->bytes.data(), static_cast<ALsizei>(size_),
                     static_cast<ALsizei>(format_.samplesPerSecond));
        if (alGetError() != AL_NO_ERROR) {
            return false;
        }
        data_->dirty = false;
    }
    ALint attached = 0;
    alGetSourcei(source_, AL_BUFFER, &attached);
    if (static_cast<ALuint>(attached) != data_->alBuffer) {
        alSourcei(source_, AL_BUFFER, static_cast<ALint>(data_->alBuffer));
    }
    return true;
}

// Copies the next slice into alBuffer and advances consumed_. With 1000 bytes, slices of 50 and
// consumed_ at 980, a loop takes 20 bytes from the end and 30 from the start and goes on at 30.
// Without looping the slice is cut to 20 bytes, consumed_ becomes 1000 and the next call returns
// false.
bool Buffer::FillSegment(unsigned int alBuffer) {
    if (!looping_ && consumed_ >= size_) {
        return false;
    }
    uint32_t start = consumed_ % size_;
    uint32_t bytes = segmentBytes_;
    if (!looping_) {
        bytes = std::min(bytes, size_ - consumed_);
    }
    const uint8_t* ring = data_->bytes.data();
    uint32_t first = std::min(bytes, size_ - start);
    std::memcpy(scratch_.data(), ring + start, first);
    if (first < bytes) {
        std::memcpy(scratch_.data() + first, ring, bytes - first);
    }
    alBufferData(alBuffer, AlFormat(format_), scratch_.data(), static_cast<ALsizei>(bytes),
                 static_cast<ALsizei>(format_.samplesPerSecond));
    queuedBytes_.push_back(bytes);
    consumed_ = looping_ ? (start + bytes) % size_ : consumed_ + bytes;
    return true;
}

void Buffer::ResetQueue() {
    alSourceStop(source_);
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint done = 0;
        alSourceUnqueueBuffers(source_, 1, &done);
        idle_.push_back(done);
    }
    alSourcei(source_, AL_BUFFER, 0);
    queued_ = 0;
    // Replaces the list rather than adding to it, so each buffer is in idle_ exactly once,
    // whatever was unqueued above.
    idle_ = queue_;
    queuedBytes_.clear();
}

// Takes back played slices, refills and queues them, then looks at the source. It opens no AlScope
// of its own.
void Buffer::Service() {
    if (!IsStreaming() || !playing_) {
        return;
    }
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint done = 0;
        alSourceUnqueueBuffers(source_, 1, &done);
        --queued_;
        idle_.push_back(done);
        // Slices leave the source in the order they were queued, so the front entry is the length
        // of the one just returned.
        if (!queuedBytes_.empty()) {
            queuedBytes_.pop_front();
        }
    }
    while (!idle_.empty() && FillSegment(idle_.back())) {
        alSourceQueueBuffers(source_, 1, &idle_.back());
        idle_.pop_back();
        ++queued_;
    }
    ALint state = AL_INITIAL;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        if (queued_ > 0) {
            alSourcePlay(source_);  // the queue ran dry for a moment: carry on
        } else {
            playing_ = false;  // a ring played once has ended
            consumed_ = 0;
        }
    }
}

bool Buffer::Play(bool looping) {
    AlScope scope(core_);
    if (IsStreaming()) {
        // For a ring that is already playing, only this flag changes. It governs slices filled
        // from now on; those already queued play as they are.
        looping_ = looping;
        if (playing_) {
            return true;
        }
        if (!looping_ && consumed_ >= size_) {
            consumed_ = 0;
        }
        while (!idle_.empty() && FillSegment(idle_.back())) {
            alSourceQueueBuffers(source_, 1, &idle_.back());
            idle_.pop_back();
            ++queued_;
        }
        if (queued_ == 0) {
            return true;
        }
        // After Stop the source is paused with its slices still queued, so this goes on from the
        // same sample.
        alSourcePlay(source_);
        playing_ = true;
        return true;
    }
    if (!AttachStatic()) {
        return false;
    }
    // Rings do not use this flag: their loop is made in FillSegment, as a looping source would not
    // report queued buffers as processed.
    alSourcei(source_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    ALint state = AL_INITIAL;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) {
        // A paused voice resumes from the gains it was last mixed with and slides from them to
        // the volume set since, so a sound silenced while stopped would be heard for a moment.
        // Started afresh at the same place it takes the current volume from its first sample.
        ALint offset = 0;
        alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
        alSourceStop(source_);
        alSourcei(source_, AL_BYTE_OFFSET, offset);
    }
    if (state != AL_PLAYING) {
        alSourcePlay(source_);
    }
    return true;
}

// Pauses instead of stopping, so the position survives until the next Play.
void Buffer::Stop() {
    AlScope scope(core_);
    ALint state = AL_INITIAL;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) {
        alSourcePause(source_);
    }
    playing_ = false;
}

bool Buffer::SetCurrentPosition(uint32_t offset) {
    AlScope scope(core_);
    if (offset >= size_) {
        return false;
    }
    // Rounded down to a whole sample frame: 1003 at a block of 4 becomes 1000.
    offset -= offset % format_.blockAlign;
    if (IsStreaming()) {
        ResetQueue();
        consumed_ = offset;
        if (playing_) {
            // Cleared first, or Play would take the ring for running and return without refilling
            // the emptied queue.
            playing_ = false;
            return Play(looping_);
        }
        return true;
    }
    // Must come before the offset is set, since uploading changed data detaches the buffer and the
    // offset applies to the attached one.
    AttachStatic();
    alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(offset));
    return true;
}

// For a ring, write is where the next slice will be read and play lies behind it by what is queued
// but not yet heard. With 1000 bytes, consumed_ at 30 and 100 bytes pending, play is (30 + 1000 -
// 100) % 1000 = 930. Either pointer may be null.
bool Buffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const {
    AlScope scope(core_);
    uint32_t position = 0;
    uint32_t heard = 0;
    if (IsStreaming()) {
        position = consumed_ % size_;
        // What has been queued but not yet played lies between the two cursors.
        uint64_t pending = 0;
        for (uint32_t bytes : queuedBytes_) {
            pending += bytes;
        }
        ALint state = AL_INITIAL;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING || state == AL_PAUSED) {
            ALint sample = 0;
            alGetSourcei(source_, AL_SAMPLE_OFFSET, &sample);
            uint64_t played = static_cast<uint64_t>(std::max(sample, 0)) * format_.blockAlign;
            pending = pending > played ? pending - played : 0;
        } else if (state == AL_STOPPED) {
            // A stopped source has played all it was given, so both cursors coincide.
            pending = 0;
        }
        heard = static_cast<uint32_t>((position + size_ - pending % size_) % size_);
    } else {
        ALint offset = 0;
        alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
        position = offset > 0 ? static_cast<uint32_t>(offset) % size_ : 0;
        heard = position;
    }
    if (play != nullptr) {
        *play = heard;
    }
    if (write != nullptr) {
        *write = position;
    }
    return true;
}

// A ring answers from playing_, because its source can stop for a moment when the queue runs dry
// although the sound has not ended.
bool Buffer::IsPlaying() const {
    AlScope scope(core_);
    if (IsStreaming()) {
        return playing_;
    }
    ALint state = AL_INITIAL;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

bool Buffer::SetVolume(int32_t hundredthsOfDb) {
    if ((flags_ & kBufferCtrlVolume) == 0) {
        return false;
    }
    AlScope scope(core_);
    volume_ = std::clamp(hundredthsOfDb, kVolumeMin, kVolumeMax);
    ApplyGain();
    return true;
}

int32_t Buffer::GetVolume() const {
    AlScope scope(core_);
    return volume_;
}

bool Buffer::SetPan(int32_t hundredthsOfDb) {
    // A 3D sound is refused because panning overwrites the source position.
    if ((flags_ & kBufferCtrlPan) == 0 || Is3D()) {
        return false;
    }
    AlScope scope(core_);
    pan_ = std::clamp(hundredthsOfDb, kPanLeft, kPanRight);
    ApplyPan();
    return true;
}

int32_t Buffer::GetPan() const {
    AlScope scope(core_);
    return pan_;
}

bool Buffer::SetFrequency(uint32_t samplesPerSecond) {
    if ((flags_ & kBufferCtrlFrequency) == 0) {
        return false;
    }
    AlScope scope(core_);
    // 0 restores the rate of the data itself; other values are clamped, not refused.
    frequency_ = samplesPerSecond == 0 ? format_.samplesPerSecond : std::clamp(samplesPerSecond, kFrequencyMin, kFrequencyMax);
    ApplyFrequency();
    return true;
}

uint32_t Buffer::GetFrequency() const {
    AlScope scope(core_);
    return frequency_;
}

// The value always goes to pending_, and unless deferred also to the source at once. Other
// deferred values keep waiting. The new distance may silence the sound or bring it back, hence
// UpdateMute.
bool Buffer::SetPosition(const Vec3& position, bool deferred) {
    if (!Is3D()) {
        return false;
    }
    AlScope scope(core_);
    pending_.position = position;
    if (!deferred) {
        applied_.position = position;
        Apply3D();
        UpdateMute(core_.appliedListener.position);
    }
    return true;
}

bool Buffer::SetVelocity(const Vec3& velocity, bool deferred) {
    if (!Is3D()) {
        return false;
    }
    AlScope scope(core_);
    pending_.velocity = velocity;
    if (!deferred) {
        applied_.velocity = velocity;
        Apply3D();
    }
    return true;
}

bool Buffer::SetMinDistance(float distance, bool deferred) {
    // Written as a negated comparison so that NaN is refused too.
    if (!Is3D() || !(distance > 0.0f)) {
        return false;
    }
    AlScope scope(core_);
    pending_.minDistance = distance;
    if (!deferred) {
        applied_.minDistance = distance;
        Apply3D();
    }
    return true;
}

bool Buffer::SetMaxDistance(float distance, bool deferred) {
    if (!Is3D() || !(distance > 0.0f)) {
        return false;
    }
    AlScope scope(core_);
    pending_.maxDistance = distance;
    if (!deferred) {
        applied_.maxDistance = distance;
        Apply3D();
        UpdateMute(core_.appliedListener.position);
    }
    return true;
}

// Like the other 3D getters this returns the value in effect; a deferred one shows only after
// ApplyCommitted.
Vec3 Buffer::GetPosition() const {
    AlScope scope(core_);
    return applied_.position;
}

float Buffer::GetMinDistance() const {
    AlScope scope(core_);
    return applied_.minDistance;
}

float Buffer::GetMaxDistance() const {
    AlScope scope(core_);
    return applied_.maxDistance;
}

bool Buffer::IsMutedByDistance() const {
    AlScope scope(core_);
    return muted_;
}

void Buffer::Apply3D() {
    ALfloat position[3];
    ALfloat velocity[3];
    ToAl(applied_.position, position);
    ToAl(applied_.velocity, velocity);
    alSourcefv(source_, AL_POSITION, position);
    alSourcefv(source_, AL_VELOCITY, velocity);
    alSourcef(source_, AL_REFERENCE_DISTANCE, applied_.minDistance);
    alSourcef(source_, AL_MAX_DISTANCE, std::max(applied_.maxDistance, applied_.minDistance));
}

void Buffer::ApplyCommitted(const Vec3& listener) {
    applied_ = pending_;
    Apply3D();
    UpdateMute(listener);
}

void Buffer::UpdateMute(const Vec3& listener) {
    // Strictly greater: at exactly the maximum distance the sound is still heard.
    bool muted = (flags_ & kBufferMute3DAtMaxDistance) != 0 && Distance(listener, applied_.position) > applied_.maxDistance;
    if (muted != muted_) {
        muted_ = muted;
        ApplyGain();
    }
}

void Buffer::ApplyGain() {
    // Muting leaves volume_ alone, so a volume set while muted takes effect when the sound comes
    // back into range.
    alSourcef(source_, AL_GAIN, muted_ ? 0.0f : GainFromHundredths(volume_));
}

void Buffer::ApplyPan() {
    // The pan law: the far channel is attenuated by |pan| hundredths of a decibel, so the
    // share of the near side grows towards one as the attenuation grows.
    float share = 1.0f - GainFromHundredths(-std::abs(pan_));
    float side = pan_ < 0 ? -share : share;
    if (format_.channels == 1) {
        // Places the voice on a unit circle around the listener, with -z ahead: side 0 is in
        // front, 0.5 is 45 degrees to the right and 1 is fully right.
        float angle = side * kHalfPi;
        ALfloat position[3] = {std::sin(angle), 0.0f, -std::cos(angle)};
        alSourcefv(source_, AL_POSITION, position);
        return;
    }
    // Direct channels bypass the stereo angles, so they are used only when there is no pan.
    alSourcei(source_, AL_DIRECT_CHANNELS_SOFT, pan_ == 0 ? AL_TRUE : AL_FALSE);
    // Stereo data: both channels turn towards the side, the far one the longer way.
    ALfloat angles[2] = {kSixthPi, -kSixthPi};
    // Angles grow to the left. At side 1 the left channel goes from 30 to -90 degrees and the
    // right from -30 to -90, so both end up on the right.
    if (side > 0.0f) {
        angles[0] = kSixthPi - side * (kSixthPi + kHalfPi);
        angles[1] = -kSixthPi - side * (kHalfPi - kSixthPi);
    } else if (side < 0.0f) {
        angles[0] = kSixthPi - side * (kHalfPi - kSixthPi);
        angles[1] = -kSixthPi - side * (kSixthPi + kHalfPi);
    }
    alSourcefv(source_, AL_STEREO_ANGLES, angles);
}

void Buffer::ApplyFrequency() {
    // A frequency of 22050 for data recorded at 11025 gives a pitch of 2, twice as fast.
    alSourcef(source_, AL_PITCH, static_cast<float>(frequency_) / static_cast<float>(format_.samplesPerSecond));
}

} // namespace port::sound
