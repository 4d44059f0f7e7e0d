/*
 * Turns file names into textures and sprites through two factories built on the same plan. A
 * request is upper-cased, matched to a loader by extension, resolved to a path and looked up in
 * the loaded list; on a miss the main thread reads the file and enters the result in that list.
 * Another thread instead fills the factory's pending record, posts a static task and sleeps until
 * that task signals. requestLock covers the whole hand-over, while mapLock covers only the loaded
 * list and must not be held during the wait.
 */
#include "engine/render/ResourceFactories.h"

#include "engine/core/Debugger.h"
#include "engine/base/Engine.h"
#include "engine/core/FileStream.h"
#include "engine/core/Thread.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/base/RenderFacility.h"
#include "engine/render/Texture.h"
#include "engine/render/ZktReader.h"

#include <climits>

namespace zk {

namespace {

// Builds a separate string from the characters, so upper-casing leaves the caller's text as it
// was.
SharedString UpperCopy(const SharedString& s)
{
    SharedString copy(s.View());
    copy.ToUpper();
    return copy;
}

// Without an engine there is no task queue to post to, so the caller counts as being on the main
// thread. RenderReady then answers false and nothing is loaded.
bool OnMainThread(Engine* engine)
{
    return engine == nullptr || Thread::Current() == engine->mainThread;
}

bool RenderReady(Engine* engine)
{
    return engine != nullptr && engine->renderReady.load();
}

}  // namespace

// The bare name if that file exists, else the first of "<dir>\<name>" from the last directory
// added to the first; empty when none exists.
bool FindResourceFile(const SharedString& upper, const std::vector<SharedString>& directories, SharedString& found)
{
    if (FileExists(upper)) {
        found = upper;
        return true;
    }
    // Walking backwards lets a directory added later override earlier ones: with A then B listed,
    // B\X.ZKT is tried before A\X.ZKT.
    for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
        SharedString path;
        SharedString::Format(path, "%s\\%s", it->CStr(), upper.CStr());
        if (FileExists(path)) {
            found = path;
            return true;
        }
    }
    // found is left untouched here; both factories pass in a fresh string.
    return false;
}

D3D8TextureManager* CurrentTextureManager()
{
    Engine* engine = Engine::Instance();
    // The result can still be null with a facility present, so the loaders test it before use.
    return engine != nullptr && engine->renderFacility ? engine->renderFacility->textureManager : nullptr;
}

void InstallResourceFactories()
{
    TextureFactory::creator = []() -> TextureFactory* { return new FileTextureFactory(); };
    SpriteFactory::creator = []() -> SpriteFactory* { return new FileSpriteFactory(); };
}

// ---------------------------------------------------------------- loaders

ZktTextureLoader::ZktTextureLoader()
{
    extensions.emplace_back(".ZKT");
}

bool ZktTextureLoader::Load(ImageRecord& request, ImageRecord&)
{
    D3D8TextureManager* manager = CurrentTextureManager();
    // With no manager there is no device limit to respect, so the largest int stands in for both
    // sizes.
    const int32_t maxWidth = manager ? manager->maxWidth : INT32_MAX;
    const int32_t maxHeight = manager ? manager->maxHeight : INT32_MAX;
    if (!ZktReader::ReadTexture(request, maxWidth, maxHeight)) return false;
    // The answer says only whether the file was read: a request without a handle, or a missing
    // manager, makes no texture and still returns true.
    if (request.handle != nullptr && manager != nullptr)
        request.handle->Assign(new Texture(manager->CreateTexture(request)));
    return true;
}

ZktSpriteLoader::ZktSpriteLoader()
{
    extensions.emplace_back(".ZKT");
}

bool ZktSpriteLoader::Load(SpriteEntry& request, SpriteEntry&)
{
    SpriteImage image;
    if (!ZktReader::ReadSprite(request.name, image)) return false;
    Sprite* sprite = request.sprite;
    // A request with no sprite to fill only checks that the file can be read.
    if (sprite == nullptr) return true;

    D3D8TextureManager* manager = CurrentTextureManager();
    const int32_t maxWidth = manager ? manager->maxWidth : 2048;
    const int32_t maxHeight = manager ? manager->maxHeight : 2048;
    // The spans split each axis separately, and the grid is every column width combined with every
    // row height.
    const std::vector<int32_t> columns = SpriteSpans(image.width, maxWidth);
    const std::vector<int32_t> rows = SpriteSpans(image.height, maxHeight);

    sprite->width = image.width;
    sprite->height = image.height;
    sprite->columns = static_cast<int32_t>(columns.size());
    sprite->rows = static_cast<int32_t>(rows.size());
    sprite->tiles.clear();
    sprite->tiles.reserve(columns.size() * rows.size());
    int32_t y = 0;
    // Tiles are stored row by row, so column c of row r is at index r * columns + c. If the widths
    // were 256 and 44, the second tile of the first row would cover x from 256 to 300.
    for (int32_t h : rows) {
        int32_t x = 0;
        for (int32_t w : columns) {
            SpriteTile tile;
            tile.rect = Rect{x, y, x + w, y + h};
            tile.handle = std::make_unique<TextureHandle>();
            ImageRecord record;
            if (MakeSpriteTile(request.name, image, x, y, w, h, record) && manager != nullptr)
                tile.handle->Assign(new Texture(manager->CreateTexture(record)));
            // The tile is added even when no texture was made for it, which keeps the count equal
            // to columns * rows and the indices valid.
            sprite->tiles.push_back(std::move(tile));
            x += w;
        }
        y += h;
    }
    return true;
}

// ---------------------------------------------------------------- texture factory

FileTextureFactory::FileTextureFactory() = default;
FileTextureFactory::~FileTextureFactory() = default;

ResourceLoader<ImageRecord>* FileTextureFactory::FindLoader(const SharedString& upperName)
{
    // Worker threads reach this as well as the main thread, so call_once ensures the list is
    // filled a single time before anyone walks it.
    std::call_once(loadersMade_, [this] { loaders.push_back(std::make_unique<ZktTextureLoader>()); });
    for (auto& loader : loaders)
        if (loader->Handles(upperName)) return loader.get();
    return nullptr;
}

TextureHandle* FileTextureFactory::Get(const SharedString& name, bool useCache)
{
    const uint32_t param = 0;
    return Load(name, &param, useCache);
}

// Returns null only when no loader takes the extension. A missing file, or a renderer that is not
// ready, gives an empty handle instead, so callers must check both the pointer and its texture.
TextureHandle* FileTextureFactory::Load(const SharedString& name, const uint32_t* param, bool useCache)
{
    const SharedString upper = UpperCopy(name);
    if (FindLoader(upper) == nullptr) {
        Debugger::Get().Printf("TEXTUREFACTORY: No available loader could be found for %s", upper.CStr());
        return nullptr;
    }
    SharedString path;
    if (!FindResourceFile(upper, directories, path)) {
        Debugger::Get().Printf("TEXTUREFACTORY: %s could not be found in one of the available directories",
                               upper.CStr());
        return new TextureHandle();
    }

    if (useCache) {
        const SharedString upperPath = UpperCopy(path);
        MutexLock lock(mapLock);
        for (const LoadedEntry& entry : loaded) {
            if (UpperCopy(entry.name) != upperPath) continue;
            // Each hit gets a new handle with its own share of the texture, so the caller's handle
            // and the factory's can go away independently.
            if (entry.handle && entry.handle->texture) return new TextureHandle(entry.handle->texture->Share());
            break;
        }
    }

    auto* handle = new TextureHandle();
    const uint32_t options = param != nullptr ? *param : 0;
    Engine* engine = Engine::Instance();
    if (!OnMainThread(engine)) {
        // Held until the load is done, because pending and done serve one request at a time.
        // mapLock was already released above; the main thread takes it in LoadNow, so keeping it
        // here would block both threads.
        MutexLock request(requestLock);
        // Deep copies: string counts are not shared across threads.
        pending.name = SharedString(path.View());
        pending.handle = handle;
        pending.param = options;
        // The posted task is a static function without arguments, so this pointer tells it which
        // factory to serve.
        posting_ = this;
        engine->taskQueue.Post(&FileTextureFactory::LoadTask, &engine->renderReady);
        Debugger::Get().Log(3, "TEXTUREFACTORY: %s queued", name.CStr());
        done.Wait();
        Debugger::Get().Log(3, "TEXTUREFACTORY: %s loaded", name.CStr());
        return handle;
    }
    // When rendering is not ready nothing is read or entered in the list, so a later request for
    // the same name tries again.
    if (RenderReady(engine)) {
        ImageRecord entry;
        entry.name = path;
        entry.handle = handle;
        entry.param = options;
        LoadNow(entry);
    }
    return handle;
}

// Both the direct path and LoadTask end here. The loader fills the caller's handle in place, then
// the list gets an entry with a second share of the same texture.
void FileTextureFactory::LoadNow(ImageRecord& entry)
{
    ResourceLoader<ImageRecord>* loader = FindLoader(UpperCopy(entry.name));
    Debugger::Get().Log(3, "TEXTUREFACTORY: Loading %s", entry.name.CStr());
    if (loader != nullptr) loader->Load(entry, entry);
    LoadedEntry item;
    item.name = SharedString(entry.name.View());
    Texture* texture = entry.handle && entry.handle->texture ? entry.handle->texture->Share() : nullptr;
    item.handle = std::make_unique<TextureHandle>(texture);
    // Taken only for the insertion, so the file is read without blocking threads that search the
    // list.
    MutexLock lock(mapLock);
    loaded.push_back(std::move(item));
}

void FileTextureFactory::LoadTask()
{
    FileTextureFactory* factory = posting_;
    if (factory == nullptr) return;
    factory->LoadNow(factory->pending);
    // Must come before the signal: once the requester wakes it gives up requestLock, and the next
    // request may already be writing to pending.
    factory->pending = ImageRecord{};
    factory->done.Signal();
}

// Matches the end of the stored path, so a bare file name finds an entry kept with its directory.
// At most one entry goes per call, and only the factory's share with it; handles already given out
// keep theirs.
void FileTextureFactory::Release(const SharedString& name)
{
    MutexLock lock(mapLock);
    for (auto it = loaded.begin(); it != loaded.end(); ++it) {
        if (it->name.EndsWith(name)) {
            loaded.erase(it);
            return;
        }
    }
}

void FileTextureFactory::ListLoaded()
{
    // Held over the whole listing so the printed count agrees with the names.
    MutexLock lock(mapLock);
    const int count = static_cast<int>(loaded.size());
    Debugger::Get().Printf("TEXTUREFACTORY: Listing %d loaded textures", count);
    for (const LoadedEntry& entry : loaded)
        Debugger::Get().Deliver(entry.name);
    Debugger::Get().Printf("TEXTUREFACTORY: %d loaded textures listed", count);
}

void FileTextureFactory::ListUnused()
{
    Debugger::Get().Printf("TEXTUREFACTORY: Listing unused textures");
    int count = 0;
    for (const SharedString& directory : directories) {
        SharedString pattern;
        SharedString::Format(pattern, "%s\\*.ZKT", directory.CStr());
        for (const SharedString& file : ListFiles(pattern, false)) {
            SharedString path;
            // Built the same way as in FindResourceFile, so the path can be compared with the
            // stored names.
            SharedString::Format(path, "%s\\%s", directory.CStr(), file.CStr());
            const SharedString upperPath = UpperCopy(path);
            bool used = false;
            {
                // Locked anew for each file, which keeps the directory search and the printing
                // outside the lock.
                MutexLock lock(mapLock);
                for (const LoadedEntry& entry : loaded) {
                    if (UpperCopy(entry.name) == upperPath) {
                        // An entry whose load produced no texture counts as unused.
                        used = entry.handle && entry.handle->texture;
                        break;
                    }
                }
            }
            if (!used) {
                Debugger::Get().Deliver(path);
                ++count;
            }
        }
    }
    Debugger::Get().Printf("TEXTUREFACTORY: %d unused textures listed", count);
}

// ---------------------------------------------------------------- sprite factory

FileSpriteFactory::FileSpriteFactory() = default;
FileSpriteFactory::~FileSpriteFactory() = default;

ResourceLoader<SpriteEntry>* FileSpriteFactory::FindLoader(const SharedString& upperName)
{
    std::call_once(loadersMade_, [this] { loaders.push_back(std::make_unique<ZktSpriteLoader>()); });
    for (auto& loader : loaders)
        if (loader->Handles(upperName)) return loader.get();
    return nullptr;
}

// Sprites take no options, so the parameter is ignored.
Sprite* FileSpriteFactory::Load(const SharedString& name, const uint32_t*, bool useCache)
{
    return Get(name, useCache);
}

// Follows the same steps as FileTextureFactory::Load, including null for an unknown extension and
// an empty sprite for a missing file.
Sprite* FileSpriteFactory::Get(const SharedString& name, bool useCache)
{
    const SharedString upper = UpperCopy(name);
    if (FindLoader(upper) == nullptr) {
        Debugger::Get().Printf("SPRITEFACTORY: No available loader could be found for sprite %s", upper.CStr());
        return nullptr;
    }
    SharedString path;
    if (!FindResourceFile(upper, directories, path)) {
        Debugger::Get().Printf("SPRITEFACTORY: %s could not be found in one of the available directories",
                               upper.CStr());
        return new Sprite();
    }

    if (useCache) {
        const SharedString upperPath = UpperCopy(path);
        MutexLock lock(mapLock);
        for (const LoadedEntry& entry : loaded) {
            if (UpperCopy(entry.name) != upperPath) continue;
            // The caller gets a clone to own, and the factory's copy stays in the list for later
            // requests.
            if (entry.sprite) return entry.sprite->Clone();
            break;
        }
    }

    auto* sprite = new Sprite();
    Engine* engine = Engine::Instance();
    if (!OnMainThread(engine)) {
        // One request at a time, as for textures, but with this factory's own lock, record and
        // semaphore, so sprite and texture requests do not wait on each other's lock.
        MutexLock request(requestLock);
        pending.name = SharedString(path.View());
        pending.sprite = sprite;
        posting_ = this;
        engine->taskQueue.Post(&FileSpriteFactory::LoadTask, &engine->renderReady);
        Debugger::Get().Log(3, "SPRITEFACTORY: %s queued", name.CStr());
        done.Wait();
        Debugger::Get().Log(3, "SPRITEFACTORY: %s loaded", name.CStr());
        return sprite;
    }
    if (RenderReady(engine)) {
        SpriteEntry entry;
        entry.name = path;
        entry.sprite = sprite;
        LoadNow(entry);
    }
    return sprite;
}

void FileSpriteFactory::LoadNow(SpriteEntry& entry)
{
    ResourceLoader<SpriteEntry>* loader = FindLoader(UpperCopy(entry.name));
    Debugger::Get().Log(3, "SPRITEFACTORY: Loading %s", entry.name.CStr());
    if (loader != nullptr) loader->Load(entry, entry);
    LoadedEntry item;
    item.name = SharedString(entry.name.View());
    // The list keeps a clone because the loaded sprite itself belongs to the requester, who may
    // delete it at any time.
    item.sprite.reset(entry.sprite != nullptr ? entry.sprite->Clone() : new Sprite());
    MutexLock lock(mapLock);
    loaded.push_back(std::move(item));
}

void FileSpriteFactory::LoadTask()
{
    FileSpriteFactory* factory = posting_;
    if (factory == nullptr) return;
    factory->LoadNow(factory->pending);
    // Cleared before the signal for the same reason as in the texture task.
    factory->pending = SpriteEntry{};
    factory->done.Signal();
}

}  // namespace zk
