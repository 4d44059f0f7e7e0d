/*
 * Keeps the members' loudness in step with the group: joining, leaving or a new group volume makes
 * a sound recompute its product through its own SetVolume.
 */
#include "engine/audio/SoundGroup.h"
#include "engine/audio/Sound.h"

#include <algorithm>

namespace zk {

void SoundGroup::SetVolume(float newVolume) {
    volume = newVolume;
    std::vector<Sound*> members;
    {
        std::lock_guard lock(soundsMutex_);
        // The copy lets SetVolume run without the list's mutex held.
        members = sounds;
    }
    for (Sound* sound : members) {
        sound->SetVolume(sound->volume);
    }
}

float SoundGroup::GetVolume() const {
    float result = volume;
    for (const SoundGroup* up = parent; up != nullptr; up = up->parent) {
        // Own 0.5 under parents at 0.8 and 0.5 gives 0.2.
        result *= up->volume;
    }
    return result;
}

void SoundGroup::Add(Sound* sound) {
    if (sound == nullptr) {
        return;
    }
    {
        std::lock_guard lock(soundsMutex_);
        sounds.push_back(sound);
    }
    sound->group = this;
    sound->SetVolume(sound->volume);
}

void SoundGroup::Remove(Sound* sound) {
    {
        std::lock_guard lock(soundsMutex_);
        auto it = std::find(sounds.begin(), sounds.end(), sound);
        if (it == sounds.end()) {
            // A sound that is not a member keeps its group and volume.
            return;
        }
        sounds.erase(it);
    }
    // Cleared first, so SetVolume no longer counts this group.
    sound->group = nullptr;
    sound->SetVolume(sound->volume);
}

} // namespace zk
