/*
 * Writes a language file straight to disk, with the version choosing how its texts are stored.
 */
#include "tools/writers/LanguageFileWriter.h"

#include "engine/core/FileWriter.h"

namespace zk {

bool WriteLanguageFile(const SharedString& path, const LanguageFile& file) {
    FileWriter out(path);
    if (!out.IsOpen()) return false;
    // Any version other than 0x2000 gives plain strings, though its number is still stored as
    // given.
    const bool encoded = file.version == 0x2000;
    auto writeText = [&](const SharedString& s) {
        if (encoded) {
            out.WriteEncodedString(s);
        } else {
            out.WriteString(s);
        }
    };
    out.Write("ZK2", 3);
    out.WriteInt(file.version);
    writeText(file.info);
    writeText(file.name);
    out.WriteInt(static_cast<int32_t>(file.entries.size()));
    // Keys are neither sorted nor checked for duplicates.
    for (const auto& [key, text] : file.entries) {
        out.WriteInt(key);
        writeText(text);
    }
    return out.Close();
}

}  // namespace zk
