#pragma once

#include "engine/audio/AudioFacility.h"
#include "engine/audio/DS8Sound.h"
#include "engine/audio/OneShotWorkers.h"
#include "engine/audio/RefillStream.h"
#include "engine/core/Mutex.h"
#include "port/sound/Device.h"

#include <memory>
#include <vector>

namespace zk {

// The refill thread of one streamed sound of this device.
struct DS8Stream : RefillStream {
    DS8Sound* sound = nullptr;
};

// The audio device over the sound port: one buffer per sound, whole sounds decoded once and
// cached by path (later requests get duplicates), long sounds streamed through a one-second ring
// that a thread of their own refills, one-shot sounds decoded by four workers and started and
// released by Update. 3D settings are deferred and committed every listenerInterval seconds.
class DS8Audio : public AudioFacility, public AudioListener {
public:
    DS8Audio();
    ~DS8Audio() override;

    using AudioFacility::CreateSound;
    using AudioFacility::PlaySound;
    using AudioFacility::PlaySound3D;

    void Init(int deviceIndex, Window* window) override;
    // Init on a device the caller opened (a loopback device in tests); null makes a silent device.
    void InitWithDevice(std::unique_ptr<port::sound::Device> device);
    void Update(float seconds) override;
    Sound* CreateSound(SoundDesc& desc) override;
    void DestroySound(Sound* sound) override;
    void PlaySound3D(SoundDesc& desc, const Vector3* position, float minDistance, float maxDistance,
                     float volume) override;
    void PlaySound(SoundDesc& desc, float volume) override;
    void SetMasterVolume(float volume) override;

    // Listener part.
    void SetPosition(const Vector3* position) override;
    void SetOrientation(const Quaternion& orientation) override;
    void SetVelocity(const Vector3* velocity) override;

    port::sound::Device* GetDevice() const { return directSound.get(); }
    float GetMasterVolume() const { return masterVolume; }
    // One-shot sounds waiting to start or playing.
    size_t OneShotCount();

private:
    friend class DS8Sound;
    struct CacheEntry {
        SharedString path;
        std::unique_ptr<DS8Sound> sound;
    };
    struct Started {
        std::unique_ptr<DS8Sound> sound;
        bool started = false;
    };

    std::unique_ptr<DS8Sound> CreateBuffer(SoundDesc& desc);
    void StartOneShot(SoundDesc& desc, float volume, const Vector3* position, float minDistance, float maxDistance,
                      bool positioned);
    void FillOneShot(OneShotWorkers<DS8Sound>::Job& job);
    void RunStream(DS8Stream& stream);
    // Fills the ring of a stream with nothing of its sound in it, from the play cursor round,
    // before the sound starts (the caller's thread).
    void PrimeStream(DS8Stream& stream, bool once);
    // The same with the stream's fill lock held.
    void PrimeFilling(DS8Stream& stream, bool once);
    // Back to the start of the sound: the decoder, the count-down of a play once and the ring
    // (filled again at once while the sound plays).
    void RewindStream(DS8Stream& stream);
    void AddToCache(const SharedString& path, std::unique_ptr<DS8Sound> sound);

    bool hasListener = false;
    std::unique_ptr<port::sound::Device> directSound;
    float masterVolume = 1.0f;
    int deviceIndex = -1;
    std::vector<CacheEntry> cache;
    StreamList<DS8Sound, DS8Stream> streams;
    std::vector<Started> started;
    Mutex listMutex;
    Mutex bufferMutex;
    // Sounds are created on loading threads as well as on the main thread.
    Mutex cacheMutex;
    // One-shot sounds are handed out and back under listMutex.
    OneShotWorkers<DS8Sound> workers{listMutex};
    float commitTimer = 0.0f;
};

} // namespace zk
