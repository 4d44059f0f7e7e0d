/*
 * Registers the .WAV extension and answers each decode request with a new WavDecoder for that
 * description.
 */
#include "engine/audio/WavLoader.h"
#include "engine/audio/SoundDesc.h"
#include "engine/audio/WavDecoder.h"

namespace zk {

WavLoader::WavLoader() { extensions.emplace_back(".WAV"); }

std::unique_ptr<SoundDecoder> WavLoader::Decode(SoundDesc& desc) { return std::make_unique<WavDecoder>(desc); }

} // namespace zk
