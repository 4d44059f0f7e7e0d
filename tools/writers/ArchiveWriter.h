#pragma once

#include "engine/core/Archive.h"
#include "engine/core/FileWriter.h"

namespace zk {

// Writes an object archive to a file: WriteObject each top-level reference in turn (bind id 0
// to null first so that null references are written as id 0).
class FileWriteArchive : public Archive {
public:
    FileWriteArchive(const SharedString& path, ObjectIdMap& ids, ClassRegistry& classes);

    bool IsOpen() const { return out_.IsOpen(); }
    // Flushes and closes; true when the archive and every write succeeded.
    bool Close();

    bool Transfer(void* data, uint32_t size) override;
    bool TransferString(SharedString& s) override;

private:
    FileWriter out_;
};

}  // namespace zk
