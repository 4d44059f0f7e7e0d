#pragma once

#include "port/sound/Vec3.h"
#include "port/sound/WaveFormat.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace port::sound {

struct DeviceCore;
struct BufferData;

// Capabilities asked for when a buffer is made.
enum BufferFlags : uint32_t {
    kBufferCtrlVolume = 1u << 0,
    kBufferCtrlPan = 1u << 1,
    kBufferCtrlFrequency = 1u << 2,
    kBufferCtrl3D = 1u << 3,
    // A 3D buffer beyond its maximum distance from the listener is silent.
    kBufferMute3DAtMaxDistance = 1u << 4,
    // The buffer is a ring that plays while the owner keeps writing behind its play cursor.
    kBufferStreaming = 1u << 5,
    kBufferCtrlEffects = 1u << 6,
};

struct BufferDesc {
    uint32_t flags = 0;
    uint32_t bytes = 0;
    WaveFormat format;
};

// Part of a buffer handed out for writing: a ring gives a second part when the region wraps.
struct LockedRegion {
    uint8_t* first = nullptr;
    uint32_t firstBytes = 0;
    uint8_t* second = nullptr;
    uint32_t secondBytes = 0;
};

// A secondary buffer: PCM bytes with a voice that plays them. Volume and pan are attenuations in
// hundredths of a decibel, frequency in samples per second. 3D settings are deferred or immediate.
// Every operation may be called from any thread.
class Buffer {
public:
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // bytes == 0 locks the whole buffer.
    bool Lock(uint32_t offset, uint32_t bytes, LockedRegion& region);
    void Unlock(const LockedRegion& region);

    bool Play(bool looping);
    // Stops where it is; Play resumes from there.
    void Stop();
    bool SetCurrentPosition(uint32_t offset);
    // For a streaming buffer the write cursor is the point up to which data has been taken for
    // playing, the play cursor the point being heard, a little behind it: everything before the
    // play cursor (up to the previous pass) may be written again.
    bool GetCurrentPosition(uint32_t* play, uint32_t* write) const;
    bool IsPlaying() const;

    bool SetVolume(int32_t hundredthsOfDb);
    int32_t GetVolume() const;
    bool SetPan(int32_t hundredthsOfDb);
    int32_t GetPan() const;
    bool SetFrequency(uint32_t samplesPerSecond);
    uint32_t GetFrequency() const;

    bool SetPosition(const Vec3& position, bool deferred);
    bool SetVelocity(const Vec3& velocity, bool deferred);
    bool SetMinDistance(float distance, bool deferred);
    bool SetMaxDistance(float distance, bool deferred);
    Vec3 GetPosition() const;
    float GetMinDistance() const;
    float GetMaxDistance() const;

    const WaveFormat& Format() const { return format_; }
    uint32_t Size() const { return size_; }
    uint32_t Flags() const { return flags_; }
    bool Is3D() const { return (flags_ & kBufferCtrl3D) != 0; }
    bool IsStreaming() const { return (flags_ & kBufferStreaming) != 0; }
    // True while a 3D buffer is silenced by its distance from the listener.
    bool IsMutedByDistance() const;

private:
    friend class Device;
    friend struct DeviceCore;
    struct Params3D {
        Vec3 position;
        Vec3 velocity;
        float minDistance = 1.0f;
        float maxDistance = 1.0e9f;
    };

    Buffer(DeviceCore& core, const BufferDesc& desc, std::shared_ptr<BufferData> data);
    bool Create();
    void Apply3D();
    void ApplyGain();
    void ApplyPan();
    void ApplyFrequency();
    void ApplyCommitted(const Vec3& listener);
    void UpdateMute(const Vec3& listener);
    void Service();
    bool FillSegment(unsigned int alBuffer);
    void ResetQueue();
    bool AttachStatic();

    DeviceCore& core_;
    std::shared_ptr<BufferData> data_;
    WaveFormat format_;
    uint32_t flags_ = 0;
    uint32_t size_ = 0;
    unsigned int source_ = 0;
    int32_t volume_ = 0;
    int32_t pan_ = 0;
    uint32_t frequency_ = 0;
    Params3D pending_;
    Params3D applied_;
    bool muted_ = false;

    // Streaming state.
    std::vector<unsigned int> queue_;
    std::vector<unsigned int> idle_;
    std::vector<uint8_t> scratch_;
    std::deque<uint32_t> queuedBytes_;  // the bytes of each queued slice, oldest first
    uint32_t segmentBytes_ = 0;
    uint32_t consumed_ = 0;
    int queued_ = 0;
    bool playing_ = false;
    bool looping_ = false;
    bool endReached_ = false;
};

} // namespace port::sound
