#pragma once

#include "engine/audio/SoundLoader.h"
#include "engine/core/SharedString.h"

#include <memory>
#include <vector>

namespace zk {

// Turns sound names into files and decoders: the name itself is looked for first, then
// "<directory>\<name>" in the registered directories from the last added to the first, and the
// first loader whose extension ends the name decodes it. Registration happens at start-up.
class SoundFactory {
public:
    static void AddLoader(std::unique_ptr<SoundLoader> loader);
    static void AddDirectory(const SharedString& directory);
    // Empties both lists (start-up state).
    static void Clear();

    // The first loader with an extension that the upper-cased name ends with; none logs
    // "SOUNDFACTORY: Sound <name> cannot be decoded!" and answers null.
    static SoundLoader* FindLoader(const SharedString& name);
    // The path of the file for name; false (logged "... not found!") when there is none.
    static bool Resolve(const SharedString& name, SharedString& path);

    static const SharedString& Prefix();
    static const SharedString& Kind();
};

} // namespace zk
