#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>
#include <map>

namespace zk {

// Key -> text; owned by the engine. Texts are replaced in place when a language loads, so every
// holder of a text sees the new language at once.
using TextTable = std::map<int32_t, SharedString>;

// One language (ZKL file: "ZK2", i32 version 0x1000 plain / 0x2000 bit-inverted strings, info,
// name, i32 count, count x {i32 key, string}). A file that does not hold what it declares is
// rejected whole with one always-delivered log line; the table is then unchanged.
class LanguageSet {
public:
    static constexpr int32_t PlainVersion = 0x1000;
    static constexpr int32_t EncodedVersion = 0x2000;

    // Name "None", empty info, nothing loaded.
    explicit LanguageSet(TextTable* table);
    // Reads the file into the table (same as Load).
    LanguageSet(const SharedString& path, TextTable* table);

    static LanguageSet Load(const SharedString& path, TextTable* table);
    // True for a file of at least 10 bytes with the magic and a known version, giving its
    // name; false (no message) otherwise.
    static bool ReadHeader(const SharedString& path, SharedString& name);

    // The key's text; a missing key logs (level 2) "ENGINE: Requested key %d is not in
    // language" once and answers the stored placeholder "Undefined key %d".
    SharedString& GetText(int32_t key);

    bool IsLoaded() const { return loaded_; }

    TextTable* table;
    SharedString name;
    SharedString info;

private:
    void ReadFile(const SharedString& path);

    bool loaded_ = false;
};

}  // namespace zk
