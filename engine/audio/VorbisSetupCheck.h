#pragma once

#include <cstdio>

namespace zk {

// Reads the Vorbis setup headers of an Ogg file before vorbisfile opens it: libvorbis accepts
// codebooks whose code lengths make no whole prefix code, fails to start its decoder on them,
// and a second start then decodes with emptied tables (SIGFPE). False when a setup header of
// the file holds such a codebook; anything else is left to vorbisfile to judge. The file is
// read from its start and left at its start.
bool VorbisSetupUsable(std::FILE* file);

} // namespace zk
