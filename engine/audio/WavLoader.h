#pragma once

#include "engine/audio/SoundLoader.h"

namespace zk {

// The loader for ".WAV" files.
class WavLoader : public SoundLoader {
public:
    WavLoader();
    std::unique_ptr<SoundDecoder> Decode(SoundDesc& desc) override;
};

} // namespace zk
