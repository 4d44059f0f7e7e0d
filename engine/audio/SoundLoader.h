#pragma once

#include "engine/audio/SoundDecoder.h"
#include "engine/core/SharedString.h"

#include <memory>
#include <vector>

namespace zk {

struct SoundDesc;

// Makes decoders for the files whose names end with one of its extensions (upper-case, with
// the dot).
class SoundLoader {
public:
    virtual ~SoundLoader() = default;
    // A new decoder for desc.path.
    virtual std::unique_ptr<SoundDecoder> Decode(SoundDesc& desc) = 0;

    std::vector<SharedString> extensions;
};

} // namespace zk
