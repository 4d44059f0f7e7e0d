#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zk {

// Contents of a ZKL language file.
struct LanguageFile {
    int32_t version = 0x2000;  // 0x1000 plain strings, 0x2000 bit-inverted
    SharedString info;
    SharedString name;
    std::vector<std::pair<int32_t, SharedString>> entries;  // written in this order
};

// Writes "ZK2", the version, info, name, the entry count and the entries. False when the file
// could not be written.
bool WriteLanguageFile(const SharedString& path, const LanguageFile& file);

}  // namespace zk
