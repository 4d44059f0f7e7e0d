/*
 * Registers the upper-case extension .OGG and makes a new OggDecoder for each description it is
 * given.
 */
#include "engine/audio/OggLoader.h"
#include "engine/audio/OggDecoder.h"
#include "engine/audio/SoundDesc.h"

namespace zk {

OggLoader::OggLoader() { extensions.emplace_back(".OGG"); }

std::unique_ptr<SoundDecoder> OggLoader::Decode(SoundDesc& desc) { return std::make_unique<OggDecoder>(desc); }

} // namespace zk
