#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>
#include <vector>

namespace zk {

// "Shot%s%d.TGA" for n = 1, 2, ... with the prefix "000", "00", "0" or none that pads n to
// four digits below 1000: the first name that does not exist in the working directory.
SharedString NextScreenshotName();

// Writes an uncompressed 32-bit TGA: an 18-byte header, then the pixels from the bottom row up,
// each row left to right, each pixel its 32-bit A8R8G8B8 value little-endian (blue, green, red,
// alpha). pixels holds the rows top to bottom. Writes nothing and answers false when the sizes
// do not match the pixels or the file cannot be opened; when a write fails, removes the file
// and answers false.
bool WriteScreenshotTga(const SharedString& path, int width, int height,
                        const std::vector<uint32_t>& pixels);

}  // namespace zk
