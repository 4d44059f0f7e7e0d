#pragma once

#include "engine/audio/AudioFacility.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/OneShotWorkers.h"
#include "engine/audio/RefillStream.h"
#include "engine/audio/SoftSound.h"
#include "engine/core/Mutex.h"
#include "engine/core/Quaternion.h"
#include "port/sound/Device.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zk {

// The refill thread of one streamed sound of the software device.
struct SoftStream : RefillStream {
    SoftSound* sound = nullptr;
};

// The audio device that mixes every voice itself into one looping output ring of the sound port
// (its primary buffer), kept filled by a mixer thread. Sounds are decoded into shared sources.
class DS8SoftwareAudio : public AudioFacility, public AudioListener {
public:
    static constexpr uint32_t kChunkBytes = 3528;     // 0.02 s of 16-bit stereo at 44100 Hz
    static constexpr uint32_t kAheadBytes = 7056;     // written 0.04 s ahead of the cursor
    static constexpr uint32_t kMixBufferBytes = 32768;
    static constexpr int32_t kMinRefillFrames = 2049;

    DS8SoftwareAudio();
    ~DS8SoftwareAudio() override;

    using AudioFacility::CreateSound;
    using AudioFacility::PlaySound;
    using AudioFacility::PlaySound3D;

    // The device index is not used: the default output.
    void Init(int deviceIndex, Window* window) override;
    // Init on a device the caller opened (a loopback device in tests).
    void InitWithDevice(std::unique_ptr<port::sound::Device> device);
    void Update(float seconds) override;
    Sound* CreateSound(SoundDesc& desc) override;
    void DestroySound(Sound* sound) override;
    void PlaySound3D(SoundDesc& desc, const Vector3* position, float minDistance, float maxDistance,
                     float volume) override;
    void PlaySound(SoundDesc& desc, float volume) override;
    // Volumes here are each sound's own and its groups'; only 0 (the -S switch) silences all.
    void SetMasterVolume(float volume) override;

    void SetPosition(const Vector3* position) override;
    void SetOrientation(const Quaternion& orientation) override;
    void SetVelocity(const Vector3* velocity) override;

    // Gain and pan of a 3D sound as heard by a listener at position with orientation. A sound at
    // the listener is centred; a maximum distance of 0 or less leaves no fading range: the
    // sound is heard within its minimum distance and not beyond.
    static void Gains3D(const SoftSound::Record3D& record, float effectiveVolume, const Vector3& listenerPosition,
                        const Quaternion& listenerOrientation, float& gain, float& pan);

    port::sound::Device* GetDevice() const { return directSound.get(); }
    size_t OneShotCount();
    // For tests that render the output themselves: has the mixer thread look at the cursor
    // now and waits until it has mixed every chunk the cursor had passed; false when the mixer
    // is not running or took longer than timeout.
    bool WaitForMixer(std::chrono::milliseconds timeout);

    Mixer mixer;

private:
    friend class SoftSound;
    struct CacheEntry {
        SharedString path;
        std::shared_ptr<SoundSource> source;
    };

    std::shared_ptr<SoundSource> MakeSource(const SoundDesc& desc, bool streamed);
    void Keep(std::unique_ptr<SoftSound> sound);
    void Apply3D(SoftSound& sound);
    void StartOneShot(SoundDesc& desc, float volume, const Vector3* position, float minDistance, float maxDistance);
    void RunMixer();
    void DecodeOneShot(OneShotWorkers<SoftSound>::Job& job);
    void RunStream(SoftStream& stream);
    // Fills the source of a stream with nothing of its sound in it, from the voice's place
    // round, before the voice starts (the caller's thread).
    void PrimeStream(SoftStream& stream, bool once);
    // The same with the stream's fill lock held.
    void PrimeFilling(SoftStream& stream, bool once);
    // Back to the start of the sound: the decoder, the count-down of a play once and the
    // source (filled again at once while the voice plays).
    void RewindStream(SoftStream& stream);

    std::unique_ptr<port::sound::Device> directSound;
    std::unique_ptr<port::sound::Buffer> mixBuffer;
    uint32_t mixBufferSize = 0;
    std::vector<CacheEntry> cache;
    std::vector<std::unique_ptr<SoftSound>> sounds;
    StreamList<SoftSound, SoftStream> streams;
    std::vector<std::unique_ptr<SoftSound>> oneShots;
    // Guards the worker slots and the lists above; taken before the mixer's.
    Mutex deviceMutex;
    OneShotWorkers<SoftSound> workers{deviceMutex};

    std::atomic<bool> running{false};
    std::thread mixerThread;
    std::mutex mixerWaitMutex;
    std::condition_variable mixerWake;
    std::condition_variable mixerLooked;
    uint64_t mixerLooksBegun = 0;
    uint64_t mixerLooksEnded = 0;

    std::mutex listenerMutex;
    Vector3 listenerPosition;
    Vector3 listenerVelocity;
    Quaternion listenerOrientation;
};

} // namespace zk
