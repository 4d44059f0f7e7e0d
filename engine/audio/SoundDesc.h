#pragma once

#include "engine/audio/SoundDecoder.h"
#include "engine/core/SharedString.h"

#include <memory>

namespace zk {

// What a device needs to make a sound: the resolved path (or "Default"), how it plays, and the
// decoder of its data, which passes to the device.
struct SoundDesc {
    SharedString path;
    bool is3D = false;
    bool streamed = false;
    bool effects = false;
    std::unique_ptr<SoundDecoder> decoder;
};

} // namespace zk
