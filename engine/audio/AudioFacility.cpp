/*
 * Turns sound names into filled descriptions and hands them to the virtual calls of the device. A
 * name is resolved to a path, then a loader is found and its decoder is put into the description.
 * When a step fails, a kept sound becomes silence and a one-shot is not played at all.
 */
#include "engine/audio/AudioFacility.h"
#include "engine/audio/DS8Audio.h"
#include "engine/audio/DS8SoftwareAudio.h"
#include "engine/audio/SoundFactory.h"

namespace zk {

namespace {

// Finds and decodes name into desc; false when there is no file or no loader for it.
bool Describe(const SharedString& name, SoundDesc& desc) {
    SharedString path;
    if (!SoundFactory::Resolve(name, path)) {
        return false;
    }
    SoundLoader* loader = SoundFactory::FindLoader(name);
    if (loader == nullptr) {
        return false;
    }
    desc.path = path;
    desc.decoder = loader->Decode(desc);
    return desc.decoder != nullptr;
}

} // namespace

Sound* AudioFacility::CreateSound(const SharedString& name, bool is3D, bool streamed, bool effects) {
    SoundDesc desc;
    desc.is3D = is3D;
    desc.streamed = streamed;
    desc.effects = effects;
    if (!Describe(name, desc)) {
        // Failed names all get the same path, so a device that caches by path can serve later
        // failures from the first one's entry.
        desc.path = SharedString("Default");
        desc.is3D = false;
        desc.streamed = false;
        desc.effects = false;
        desc.decoder = std::make_unique<SilentDecoder>();
    }
    return CreateSound(desc);
}

void AudioFacility::PlaySound(const SharedString& name, float volume) {
    // Negating the comparison turns NaN away along with zero and negative volumes, before a file
    // is looked up.
    if (!(volume > 0.0f)) {
        return;
    }
    SoundDesc desc;
    if (Describe(name, desc)) {
        PlaySound(desc, volume);
    }
}

void AudioFacility::PlaySound3D(const SharedString& name, const Vector3* position, float minDistance,
                                float maxDistance, float volume) {
    if (!(volume > 0.0f)) {
        return;
    }
    SoundDesc desc;
    desc.is3D = true;
    if (Describe(name, desc)) {
        PlaySound3D(desc, position, minDistance, maxDistance, volume);
    }
}

std::unique_ptr<AudioFacility> CreateAudioFacility(int kind) {
    switch (kind) {
    case 0:
        return std::make_unique<DS8Audio>();
    case 1:
        return std::make_unique<DS8SoftwareAudio>();
    default:
        return nullptr;
    }
}

} // namespace zk
