#include "FuzzSupport.h"

#include "engine/audio/OggDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zk::SoundDesc desc = zk::fuzz::WriteInput(data, size, ".ogg");
    zk::OggDecoder decoder(desc);
    zk::fuzz::Exercise(decoder);
    return 0;
}
