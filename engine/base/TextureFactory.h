#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>
#include <vector>

namespace zk {

class TextureHandle;

// Loads every texture by name: loaders by upper-cased extension, search directories from the
// last added to the first, a cache, and the hand-over of worker-thread requests to the main
// thread. Process-wide: made by the installed creator on the first Instance() call.
class TextureFactory {
public:
    using Creator = TextureFactory* (*)();

    virtual ~TextureFactory() = default;

    // New handle, or null when no loader takes the name's extension.
    virtual TextureHandle* Load(const SharedString& name, const uint32_t* param, bool useCache) = 0;
    virtual TextureHandle* Get(const SharedString& name, bool useCache) = 0;
    // The default-resource slots the factories share: the mesh factory makes its default mesh
    // here; textures have none.
    virtual TextureHandle* CreateDefault(const void*) { return nullptr; }
    virtual TextureHandle* CreateDefault() { return nullptr; }
    // Removes the first loaded entry whose name ends with the text.
    virtual void Release(const SharedString& name) = 0;
    // A holder giving a texture up (the terrain does when it goes). The holder keeps and frees
    // its handle, and the loaded entry stays: nothing happens here.
    virtual void ReleaseResource(TextureHandle*) {}

    // The bodies of the console commands USEDTEX and UNUSEDTEX. Virtual here so the runtime
    // layer reaches them without linking the back end.
    virtual void ListLoaded() = 0;
    virtual void ListUnused() = 0;

    static TextureFactory* Instance() {
        if (!instance && creator) instance = creator();
        return instance;
    }

    std::vector<SharedString> directories;  // in the order added

    inline static Creator creator = nullptr;
    inline static TextureFactory* instance = nullptr;  // never destroyed
};

}  // namespace zk
