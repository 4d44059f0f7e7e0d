/*
 * Streams an object archive to disk, where a failure to create the file marks the whole archive as
 * failed and turns later transfers into no-ops.
 */
#include "tools/writers/ArchiveWriter.h"

namespace zk {

FileWriteArchive::FileWriteArchive(const SharedString& path, ObjectIdMap& ids, ClassRegistry& classes)
    : Archive(ids, classes), out_(path) {
    if (!out_.IsOpen()) Fail("file could not be created");
}

bool FileWriteArchive::Close() {
    bool closed = out_.Close();
    // The file is closed first, so that an archive that has already failed still releases it.
    return closed && !Failed();
}

bool FileWriteArchive::Transfer(void* data, uint32_t size) {
    if (Failed()) return false;
    out_.Write(data, static_cast<int32_t>(size));
    return true;
}

bool FileWriteArchive::TransferString(SharedString& s) {
    uint32_t length = static_cast<uint32_t>(s.Length());
    if (!Transfer(&length, sizeof length)) return false;
    return Transfer(const_cast<char*>(s.CStr()), length);
}

}  // namespace zk
