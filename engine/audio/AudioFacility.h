#pragma once

#include "engine/audio/AudioListener.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundDesc.h"
#include "engine/core/EngineAudio.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <memory>
#include <vector>

namespace zk {

class Window;

// The engine's audio device: made at start-up, called every frame, deleted at shutdown. Sounds
// are loaded and played by name through the sound factory.
class AudioFacility : public EngineAudio {
public:
    ~AudioFacility() override = default;
    // Opens device deviceIndex of deviceNames for the window; -1 makes a silent device.
    virtual void Init(int deviceIndex, Window* window) = 0;
    void BeginFrame() override {}
    void Update(float seconds) override = 0;
    void EndFrame() override {}
    // A sound the caller keeps and hands back to DestroySound.
    virtual Sound* CreateSound(SoundDesc& desc) = 0;
    virtual void DestroySound(Sound* sound) = 0;
    // Plays once at a position and forgets it.
    virtual void PlaySound3D(SoundDesc& desc, const Vector3* position, float minDistance, float maxDistance,
                             float volume) = 0;
    // Plays once and forgets it.
    virtual void PlaySound(SoundDesc& desc, float volume) = 0;
    virtual void SetMasterVolume(float volume) = 0;

    // By name. The caller always gets a sound: a missing or undecodable file gives one second of
    // silence.
    Sound* CreateSound(const SharedString& name, bool is3D, bool streamed, bool effects);
    // Nothing when volume <= 0 or the file is missing.
    void PlaySound(const SharedString& name, float volume);
    void PlaySound3D(const SharedString& name, const Vector3* position, float minDistance, float maxDistance,
                     float volume);

    AudioListener* listener = nullptr;
    // Seconds between commits of deferred 3D settings; 0 commits every frame.
    float listenerInterval = 0.0f;
    std::vector<SharedString> deviceNames;
};

// 0: the DirectSound-style device; 1: the software-mixing device; other kinds: null.
std::unique_ptr<AudioFacility> CreateAudioFacility(int kind);

} // namespace zk
