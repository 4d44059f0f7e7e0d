/*
 * Resolves a mesh name to a loader by its extension and to a file by search, then turns the frames
 * read into a mesh through Build. Load does this work; Get is Load with kind 0, and the default
 * mesh goes through Build too. The lists loaded and ownMeshes_ share cacheLock, which Load holds
 * only while it searches or extends a list, not while a file is read or a mesh is built.
 */
#include "engine/render/FileMeshFactory.h"

#include "engine/core/Debugger.h"
#include "engine/base/Engine.h"
#include "engine/core/FileStream.h"
#include "engine/render/D3D8Mesh.h"
#include "engine/base/RenderFacility.h"
#include "engine/render/ZkmMeshLoader.h"

namespace zk {

namespace {

SharedString UpperCopy(const SharedString& text)
{
    SharedString copy(text.View());  // a block of its own: ToUpper changes every sharer
    copy.ToUpper();
    return copy;
}

}  // namespace

FileMeshFactory::FileMeshFactory() = default;

FileMeshFactory::~FileMeshFactory() = default;

MeshFactory* FileMeshFactory::Create() { return new FileMeshFactory(); }

void InstallMeshFactory() { MeshFactory::creator = &FileMeshFactory::Create; }

RenderFacility* FileMeshFactory::Facility() const
{
    // Looked up at each call, so a factory made before the engine has its facility picks it up
    // later.
    if (facility != nullptr) return facility;
    Engine* engine = Engine::Instance();
    return engine != nullptr ? engine->renderFacility.get() : nullptr;
}

Mesh* FileMeshFactory::Build(MeshData& data, bool staticMesh)
{
    RenderFacility* target = Facility();
    Mesh* mesh = nullptr;
    if (target != nullptr) {
        mesh = staticMesh ? static_cast<Mesh*>(target->CreateStaticMesh(&data)) : target->CreateMesh(&data);
    }
    // Reached without a facility and also when the facility answers null, so Build always has a
    // mesh to return. ownMeshes_ keeps it until the factory goes; callers only get a plain
    // pointer.
    if (mesh == nullptr) {
        auto own = std::make_unique<D3D8Mesh>(nullptr, &data);
        mesh = own.get();
        MutexLock lock(cacheLock);
        ownMeshes_.push_back(std::move(own));
    }
    return mesh;
}

Mesh* FileMeshFactory::Get(const SharedString& name, bool useCache)
{
    const int32_t kind = 0;
    return Load(name, &kind, useCache);
}

Mesh* FileMeshFactory::CreateDefault(const void*) { return CreateDefault(); }

Mesh* FileMeshFactory::CreateDefault()
{
    MeshData data;  // "Invalid mesh"
    data.frames.resize(1);
    return Build(data, false);
}

Mesh* FileMeshFactory::Load(const SharedString& name, const int32_t* kind, bool useCache)
{
    const SharedString upper = UpperCopy(name);

    // Runs on the first Load, unless a loader was added before: then the ZKM loader is not added.
    if (loaders.empty()) loaders.push_back(std::make_unique<ZkmMeshLoader>(textureSource));

    MeshLoader* loader = nullptr;
    for (const auto& candidate : loaders) {
        for (const SharedString& extension : candidate->extensions) {
            if (upper.EndsWith(extension)) {
                loader = candidate.get();
                break;
            }
        }
        if (loader != nullptr) break;
    }
    if (loader == nullptr) {
        Debugger::Get().Printf("MESHFACTORY: No available loader could be found for %s", upper.CStr());
        return CreateDefault();
    }

    SharedString found;
    if (FileExists(upper)) {
        found = upper;
    } else {
        // Last directory first, so a later entry overrides an earlier one: with A and B listed,
        // B\X.ZKM is tried before A\X.ZKM.
        for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
            SharedString candidate;
            SharedString::Format(candidate, "%s\\%s", it->CStr(), upper.CStr());
            if (FileExists(candidate)) {
                found = candidate;
                break;
            }
        }
    }
    if (found.IsEmpty()) {
        Debugger::Get().Printf("MESHFACTORY: %s could not be found in one of the available directories",
                               upper.CStr());
        return CreateDefault();
    }

    if (useCache) {
        Mesh* source = nullptr;
        {
            // Both paths are compared in upper case, so spelling differences in case still hit the
            // cache.
            const SharedString foundUpper = UpperCopy(found);
            MutexLock lock(cacheLock);
            for (const LoadedMesh& entry : loaded) {
                if (UpperCopy(entry.name) == foundUpper) {
                    source = entry.mesh;
                    break;
                }
            }
        }
        if (source != nullptr) return source->Clone();
    }

    MeshData data;
    data.name = found;
    data.useCache = useCache;
    Debugger::Get().Log(3, "MESHFACTORY: Loading %s", found.CStr());
    const bool accepted = loader->Load(found, &data);
    Debugger::Get().Log(3, "MESHFACTORY: %s loaded", found.CStr());
    // A rejected file is not listed in loaded, so the next request for it reads it again.
    if (!accepted) return CreateDefault();
    // The device mesh reads frame 0; a file without frames gets one empty frame.
    if (data.frames.empty()) data.frames.resize(1);

    // Only kind 2 makes a static mesh; a null kind counts as any other value.
    Mesh* mesh = Build(data, kind != nullptr && *kind == 2);
    {
        MutexLock lock(cacheLock);
        loaded.push_back(LoadedMesh{found, mesh});
    }
    return mesh;
}

// Forgets the first entry whose path ends with the name, so a bare file name matches in whatever
// directory it was found. The mesh itself is not released here.
void FileMeshFactory::Release(const SharedString& name)
{
    MutexLock lock(cacheLock);
    for (auto it = loaded.begin(); it != loaded.end(); ++it) {
        if (it->name.EndsWith(name)) {
            loaded.erase(it);
            return;
        }
    }
}

// Finds the entry by pointer; a mesh that is not listed, such as a default one, is left alone.
void FileMeshFactory::ReleaseResource(Mesh* mesh)
{
    MutexLock lock(cacheLock);
    for (auto it = loaded.begin(); it != loaded.end(); ++it) {
        if (it->mesh == mesh) {
            if (RenderFacility* target = Facility()) target->ReleaseMesh(mesh);
            loaded.erase(it);
            return;
        }
    }
}

}  // namespace zk
