/*
 * Feeds an Archive from a FileStream and turns each failed read into the archive's sticky error.
 * TransferString takes both its length and its bytes through Transfer.
 */
#include "engine/core/FileReadArchive.h"

#include <cstring>
#include <string>

namespace zk {

FileReadArchive::FileReadArchive(const SharedString& path, ObjectIdMap& ids, ClassRegistry& classes)
    : Archive(ids, classes), stream_(path) {
    if (!stream_.IsOpen()) Fail("file not found");
}

bool FileReadArchive::Transfer(void* data, uint32_t size) {
    if (Failed()) {
        std::memset(data, 0, size);
        return false;
    }
    // Remaining() is never negative nor above INT32_MAX, so a size that passes here also survives
    // the cast to int32_t.
    if (size > static_cast<uint32_t>(stream_.Remaining())) {
        std::memset(data, 0, size);
        Fail("read past the end");
        return false;
    }
    stream_.Read(data, static_cast<int32_t>(size));
    if (stream_.ReadPastEnd()) {
        Fail("read past the end");
        return false;
    }
    return true;
}

bool FileReadArchive::TransferString(SharedString& s) {
    uint32_t length = 0;
    if (!Transfer(&length, sizeof length)) return false;
    // Tested before the buffer is allocated, so a damaged length costs no memory; s keeps its
    // value.
    if (length > static_cast<uint32_t>(stream_.Remaining())) {
        Fail("string longer than the bytes left");
        return false;
    }
    std::string bytes(length, '\0');
    if (!Transfer(bytes.data(), length)) return false;
    s = SharedString(std::string_view(bytes));
    return true;
}

}  // namespace zk
