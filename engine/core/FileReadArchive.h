#pragma once

#include "engine/core/Archive.h"
#include "engine/core/FileStream.h"

namespace zk {

// Reads an archive from a file through a FileStream.
class FileReadArchive : public Archive {
public:
    FileReadArchive(const SharedString& path, ObjectIdMap& ids, ClassRegistry& classes);

    bool IsOpen() const { return stream_.IsOpen(); }
    FileStream& Stream() { return stream_; }

    bool Transfer(void* data, uint32_t size) override;
    bool TransferString(SharedString& s) override;

private:
    FileStream stream_;
};

}  // namespace zk
