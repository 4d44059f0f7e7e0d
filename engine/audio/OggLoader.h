#pragma once

#include "engine/audio/SoundLoader.h"

namespace zk {

// The loader for ".OGG" files.
class OggLoader : public SoundLoader {
public:
    OggLoader();
    std::unique_ptr<SoundDecoder> Decode(SoundDesc& desc) override;
};

} // namespace zk
