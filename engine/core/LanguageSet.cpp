/*
 * Loads a language file into the shared text table and answers texts by key. Loading runs in two
 * phases: header and entries are read into locals, and only when the stream has not run past its
 * end are info, name and table changed. ReadHeader takes the same first steps but stops at the
 * name. GetText then works on the table alone, filling gaps with placeholders.
 */
#include "engine/core/LanguageSet.h"

#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"

#include <cstring>
#include <utility>
#include <vector>

namespace zk {

namespace {

constexpr int32_t MinimumFileSize = 10;
// Bounds the declared count: with 20 bytes remaining, at most 2 entries can be real.
constexpr int32_t EntryMinimumSize = 8;  // key and an empty text's length

bool ReadMagicAndVersion(FileStream& stream, int32_t& version) {
    char magic[3];
    stream.Read(magic, 3);
    // The magic has no terminator, hence memcmp over exactly three bytes; version is written only
    // when they match.
    if (std::memcmp(magic, "ZK2", 3) != 0) return false;
    version = stream.ReadInt();
    return true;
}

bool KnownVersion(int32_t version) {
    return version == LanguageSet::PlainVersion || version == LanguageSet::EncodedVersion;
}

}  // namespace

LanguageSet::LanguageSet(TextTable* textTable) : table(textTable), name("None") {}

LanguageSet::LanguageSet(const SharedString& path, TextTable* textTable) : table(textTable), name("None") {
    ReadFile(path);
}

LanguageSet LanguageSet::Load(const SharedString& path, TextTable* textTable) { return LanguageSet(path, textTable); }

void LanguageSet::ReadFile(const SharedString& path) {
    FileStream stream(path);
    if (stream.Size() < MinimumFileSize) {
        Debugger::Get().Printf("Failed loading language set %s", path.CStr());
        return;
    }
    int32_t version = 0;
    if (!ReadMagicAndVersion(stream, version)) {
        Debugger::Get().Printf("%s is NOT a ZKL file", path.CStr());
        return;
    }
    if (!KnownVersion(version)) {
        Debugger::Get().Printf("%s is of an unsupported version", path.CStr());
        return;
    }
    const bool encoded = version == EncodedVersion;
    auto readText = [&]() { return encoded ? stream.ReadEncodedString() : stream.ReadString(); };

    SharedString fileInfo = readText();
    SharedString fileName = readText();
    const int32_t count = stream.ReadInt();
    // Every entry needs at least 8 bytes: a count the file cannot hold is rejected before any
    // entry is read.
    bool bad = stream.ReadPastEnd() || count < 0 || count > stream.Remaining() / EntryMinimumSize;
    // Staging the entries lets a file that ends midway be dropped without undoing anything.
    std::vector<std::pair<int32_t, SharedString>> entries;
    if (!bad) {
        entries.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count && !stream.ReadPastEnd(); ++i) {
            int32_t key = stream.ReadInt();
            SharedString text = readText();
            entries.emplace_back(key, std::move(text));
        }
        // Checked again after the loop, since the last entry itself may have run past the end.
        bad = stream.ReadPastEnd();
    }
    if (bad) {
        Debugger::Get().Printf("Failed loading language set %s", path.CStr());
        return;
    }

    info = fileInfo;
    name = fileName;
    if (table) {
        // For a key repeated in the file the later text wins: the first pass inserts it, the next
        // finds and rewrites it.
        for (auto& [key, text] : entries) {
            auto it = table->find(key);
            if (it != table->end()) {
                it->second.SetText(text.View());  // every holder of the old text sees the new one
            } else {
                table->emplace(key, std::move(text));
            }
        }
    }
    // Set with a null table too; then only info and name were taken.
    loaded_ = true;
}

// Entries are not examined, so true does not promise that a full load succeeds. The info text is
// read and dropped because its length varies and the name follows it; outName changes only on
// success.
bool LanguageSet::ReadHeader(const SharedString& path, SharedString& outName) {
    FileStream stream(path);
    if (stream.Size() < MinimumFileSize) return false;
    int32_t version = 0;
    if (!ReadMagicAndVersion(stream, version) || !KnownVersion(version)) return false;
    const bool encoded = version == EncodedVersion;
    (void)(encoded ? stream.ReadEncodedString() : stream.ReadString());
    SharedString fileName = encoded ? stream.ReadEncodedString() : stream.ReadString();
    if (stream.ReadPastEnd()) return false;
    outName = fileName;
    return true;
}

SharedString& LanguageSet::GetText(int32_t key) {
    // The returned reference must outlive the call, hence a static string.
    static SharedString noTable;
    if (!table) return noTable;
    auto it = table->find(key);
    if (it != table->end()) return it->second;
    Debugger::Get().Log(2, "ENGINE: Requested key %d is not in language", key);
    SharedString placeholder;
    SharedString::Format(placeholder, "Undefined key %d", key);
    // Once stored, the placeholder is found by the next lookup, and a language loaded later
    // rewrites that same string in place.
    return table->emplace(key, std::move(placeholder)).first->second;
}

}  // namespace zk
