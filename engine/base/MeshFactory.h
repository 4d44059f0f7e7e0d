#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>
#include <vector>

namespace zk {

class Mesh;

// Loads meshes by name on the calling thread; a cached request yields a clone, every failure a
// new empty mesh named "Invalid mesh" (never null). Process-wide: made by the installed creator
// on the first Instance() call.
class MeshFactory {
public:
    using Creator = MeshFactory* (*)();

    virtual ~MeshFactory() = default;

    // kind: 2 asks for a static mesh, any other value lets the facility choose.
    virtual Mesh* Load(const SharedString& name, const int32_t* kind, bool useCache) = 0;
    virtual Mesh* Get(const SharedString& name, bool useCache) = 0;
    virtual Mesh* CreateDefault(const void* ignored) = 0;
    virtual Mesh* CreateDefault() = 0;
    virtual void Release(const SharedString& name) = 0;
    virtual void ReleaseResource(Mesh* mesh) = 0;

    static MeshFactory* Instance() {
        if (!instance && creator) instance = creator();
        return instance;
    }

    std::vector<SharedString> directories;  // in the order added

    inline static Creator creator = nullptr;
    inline static MeshFactory* instance = nullptr;  // never destroyed
};

}  // namespace zk
