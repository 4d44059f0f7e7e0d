#pragma once

#include <mutex>
#include <vector>

namespace zk {

class Sound;

// A node in the tree of volume factors that sounds belong to (music, effects, ...). Groups are
// owned by the game and outlive their members.
class SoundGroup {
public:
    SoundGroup() = default;
    virtual ~SoundGroup() = default;
    SoundGroup(const SoundGroup&) = delete;
    SoundGroup& operator=(const SoundGroup&) = delete;

    // Stores the volume and re-applies every member's own volume under the new product.
    virtual void SetVolume(float volume);
    // Own volume times the parent's effective volume, up to the root.
    float GetVolume() const;
    // Appends the sound, sets its group and re-applies its own volume.
    void Add(Sound* sound);
    // Erases the sound, clears its group and re-applies its own volume without the group.
    void Remove(Sound* sound);

    SoundGroup* parent = nullptr;
    float volume = 1.0f;
    std::vector<Sound*> sounds;

private:
    // Screens load on worker threads while the main thread makes sounds of its own, and both
    // join the menu's group: the list is changed by one of them at a time.
    std::mutex soundsMutex_;
};

} // namespace zk
