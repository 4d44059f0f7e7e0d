#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>
#include <vector>

namespace zk {

class Sprite;

// Loads sprites by name the way the texture factory loads textures; a cached request yields a
// clone sharing the first sprite's textures. Process-wide: made by the installed creator on the
// first Instance() call.
class SpriteFactory {
public:
    using Creator = SpriteFactory* (*)();

    virtual ~SpriteFactory() = default;

    virtual Sprite* Load(const SharedString& name, const uint32_t* param, bool useCache) = 0;
    // New sprite, or null when no loader takes the name's extension.
    virtual Sprite* Get(const SharedString& name, bool useCache) = 0;
    // The slots the factories share (default resource, release by name, release of a resource).
    // Sprites have no default and are never released by the factory: these do nothing.
    virtual Sprite* CreateDefault(const void*) { return nullptr; }
    virtual Sprite* CreateDefault() { return nullptr; }
    virtual void Release(const SharedString&) {}
    virtual void ReleaseResource(Sprite*) {}

    static SpriteFactory* Instance() {
        if (!instance && creator) instance = creator();
        return instance;
    }

    std::vector<SharedString> directories;  // in the order added

    inline static Creator creator = nullptr;
    inline static SpriteFactory* instance = nullptr;  // never destroyed
};

}  // namespace zk
