#pragma once

#include "engine/core/SharedString.h"
#include "engine/render/ImageRecord.h"

#include <cstdint>
#include <vector>

namespace zk {

// The bytes of a ZKT file holding the record's levels: 32 bits per pixel for sourceFormat 0,
// else 24. Flags: 0x01 when mipChain (the reader then reads every level), 0x08 when
// allowCompression is 0, 0x10 when fullAlpha is 1. Empty when the levels are not a chain of
// halved sizes, each holding exactly its pixel bytes.
std::vector<uint8_t> EncodeZkt(const ImageRecord& image, bool mipChain);

// Writes EncodeZkt's bytes. False when the record is inconsistent or the file was not written.
bool WriteZkt(const SharedString& path, const ImageRecord& image, bool mipChain);

// Writes raw bytes as a file (for hand-made or damaged fixtures).
bool WriteFileBytes(const SharedString& path, const std::vector<uint8_t>& bytes);

}  // namespace zk
