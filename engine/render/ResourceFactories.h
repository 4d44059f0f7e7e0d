#pragma once

#include "engine/core/Mutex.h"
#include "engine/core/Semaphore.h"
#include "engine/core/SharedString.h"
#include "engine/render/ImageRecord.h"
#include "engine/render/ResourceLoader.h"
#include "engine/render/Sprite.h"
#include "engine/base/SpriteFactory.h"
#include "engine/base/TextureFactory.h"

#include <memory>
#include <mutex>
#include <vector>

namespace zk {

// The bare (upper-cased) name if that file exists, else the first of "<dir>\<name>" from the
// last directory added to the first; false when none exists. How the file factories find files.
bool FindResourceFile(const SharedString& upper, const std::vector<SharedString>& directories, SharedString& found);

class D3D8TextureManager;

// The texture manager of the engine's render facility, or null before there is one.
D3D8TextureManager* CurrentTextureManager();

// Installs the two factories below as the creators of the texture and sprite factory
// singletons. The program calls it before it makes the Engine.
void InstallResourceFactories();

// Reads ZKT files into texture requests and has the texture manager make the device texture.
class ZktTextureLoader final : public ResourceLoader<ImageRecord> {
public:
    ZktTextureLoader();
    bool Load(ImageRecord& request, ImageRecord& out) override;
};

// Reads the first level of a ZKT file and cuts it into tiles of the device's largest sizes.
class ZktSpriteLoader final : public ResourceLoader<SpriteEntry> {
public:
    ZktSpriteLoader();
    bool Load(SpriteEntry& request, SpriteEntry& out) override;
};

// Loads textures by name: the loader by upper-cased extension, the file in the search
// directories from the last added to the first, a cache of what was loaded, and requests made
// on other threads handed to the main thread through the engine's task queue while the
// requester waits.
class FileTextureFactory final : public TextureFactory {
public:
    FileTextureFactory();
    ~FileTextureFactory() override;

    TextureHandle* Load(const SharedString& name, const uint32_t* param, bool useCache) override;
    TextureHandle* Get(const SharedString& name, bool useCache) override;
    void Release(const SharedString& name) override;
    void ListLoaded() override;
    void ListUnused() override;

    // Loads the request now, on the main thread, and enters it in the loaded list.
    void LoadNow(ImageRecord& entry);
    // The queued half of a worker thread's request.
    static void LoadTask();

    struct LoadedEntry {
        SharedString name;
        std::unique_ptr<TextureHandle> handle;  // the factory's own hold on what was loaded
    };

    Mutex mapLock;
    std::vector<std::unique_ptr<ResourceLoader<ImageRecord>>> loaders;
    ImageRecord pending;
    Semaphore done{0, 1};
    Mutex requestLock;
    std::vector<LoadedEntry> loaded;

private:
    ResourceLoader<ImageRecord>* FindLoader(const SharedString& upperName);

    std::once_flag loadersMade_;
    inline static FileTextureFactory* posting_ = nullptr;
};

// Loads sprites the way the texture factory loads textures; a cached request yields a clone
// that shares the textures of the first sprite read under that path.
class FileSpriteFactory final : public SpriteFactory {
public:
    FileSpriteFactory();
    ~FileSpriteFactory() override;

    Sprite* Load(const SharedString& name, const uint32_t* param, bool useCache) override;
    Sprite* Get(const SharedString& name, bool useCache) override;

    void LoadNow(SpriteEntry& entry);
    static void LoadTask();

    struct LoadedEntry {
        SharedString name;
        std::unique_ptr<Sprite> sprite;  // the factory's own copy of the first sprite read
    };

    Mutex mapLock;
    std::vector<std::unique_ptr<ResourceLoader<SpriteEntry>>> loaders;
    SpriteEntry pending;
    Semaphore done{0, 1};
    Mutex requestLock;
    std::vector<LoadedEntry> loaded;

private:
    ResourceLoader<SpriteEntry>* FindLoader(const SharedString& upperName);

    std::once_flag loadersMade_;
    inline static FileSpriteFactory* posting_ = nullptr;
};

}  // namespace zk
