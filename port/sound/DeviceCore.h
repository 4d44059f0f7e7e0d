#pragma once

// Inside of the sound port: shared by Device, Buffer and Listener, not part of the interface.

#include "port/sound/Buffer.h"
#include "port/sound/Vec3.h"
#include "port/sound/WaveFormat.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace port::sound {

struct ListenerState {
    Vec3 position;
    Vec3 velocity;
    Vec3 front{0.0f, 0.0f, 1.0f};
    Vec3 top{0.0f, 1.0f, 0.0f};
    float distanceFactor = 1.0f;
    float dopplerFactor = 1.0f;
};

// The bytes of a buffer, shared with its duplicates, and the mixer's copy of them.
struct BufferData {
    std::vector<uint8_t> bytes;
    ALuint alBuffer = 0;
    bool dirty = true;
};

struct DeviceCore {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    uint32_t rate = 0;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    std::vector<Buffer*> buffers;  // every live buffer: committed and serviced from here
    ListenerState pendingListener;
    ListenerState appliedListener;
    WaveFormat primaryFormat;
    bool muted = false;

    // Real outputs keep their streaming buffers fed from a thread of their own.
    std::thread serviceThread;
    std::mutex serviceMutex;
    std::condition_variable serviceWake;
    bool serviceQuit = false;

    void ServiceStreams();
    void ApplyListener();
    void CommitDeferred();
    // An immediate listener change: the buffers keep their own settings as last committed.
    void ApplyListenerNow();
    ~DeviceCore();
};

// OpenAL keeps one current context per process: every call into it is made under this one lock,
// with the device's context made current.
class AlScope {
public:
    explicit AlScope(const DeviceCore& core);

private:
    std::unique_lock<std::recursive_mutex> lock_;
};

// Direct3D-style left-handed coordinates to OpenAL's right-handed ones.
inline void ToAl(const Vec3& v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

} // namespace port::sound
