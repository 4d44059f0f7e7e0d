/*
 * Keeps one program-wide list of loaders and one of directories, and answers two separate lookups
 * from them: which file a name stands for and which loader decodes it. Failed lookups are logged.
 * The lists are used without a lock, so registering or clearing must not overlap a lookup on
 * another thread.
 */
#include "engine/audio/SoundFactory.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"

#include <algorithm>

namespace zk {

namespace {

struct Tables {
    std::vector<std::unique_ptr<SoundLoader>> loaders;
    std::vector<SharedString> directories;
};

Tables& GetTables() {
    // Built on the first call, so the lists exist however early something registers.
    static Tables tables;
    return tables;
}

} // namespace

const SharedString& SoundFactory::Prefix() {
    static const SharedString prefix("SOUNDFACTORY");
    return prefix;
}

const SharedString& SoundFactory::Kind() {
    static const SharedString kind("Sound");
    return kind;
}

void SoundFactory::AddLoader(std::unique_ptr<SoundLoader> loader) {
    // FindLoader dereferences each entry, so null is kept out.
    if (loader) {
        GetTables().loaders.push_back(std::move(loader));
    }
}

void SoundFactory::AddDirectory(const SharedString& directory) { GetTables().directories.push_back(directory); }

// Destroys the loaders, so pointers from FindLoader end here.
void SoundFactory::Clear() {
    GetTables().loaders.clear();
    GetTables().directories.clear();
}

SoundLoader* SoundFactory::FindLoader(const SharedString& name) {
    SharedString upper(name.View());
    upper.ToUpper();
    for (const auto& loader : GetTables().loaders) {
        for (const SharedString& extension : loader->extensions) {
            if (upper.EndsWith(extension)) {
                return loader.get();
            }
        }
    }
    Debugger::Get().Printf("%s: %s %s cannot be decoded!", Prefix().CStr(), Kind().CStr(), name.CStr());
    return nullptr;
}

// Leaves path alone on failure. A direct hit keeps its spelling; a directory hit is upper-cased
// after the file is found: door.ogg in Data gives DATA\DOOR.OGG.
bool SoundFactory::Resolve(const SharedString& name, SharedString& path) {
    if (FileExists(name)) {
        path = name;
        return true;
    }
    const std::vector<SharedString>& directories = GetTables().directories;
    for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
        SharedString candidate;
        SharedString::Format(candidate, "%s\\%s", it->CStr(), name.CStr());
        if (FileExists(candidate)) {
            candidate.ToUpper();
            path = candidate;
            return true;
        }
    }
    Debugger::Get().Printf("%s: %s %s not found!", Prefix().CStr(), Kind().CStr(), name.CStr());
    return false;
}

} // namespace zk
