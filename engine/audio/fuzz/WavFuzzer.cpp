/*
 * Feeds each fuzz input to WavDecoder as a .wav file and reads it, looping and not.
 */
#include "FuzzSupport.h"

#include "engine/audio/WavDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zk::SoundDesc desc = zk::fuzz::WriteInput(data, size, ".wav");
    zk::WavDecoder decoder(desc);
    zk::fuzz::Exercise(decoder);
    return 0;
}
