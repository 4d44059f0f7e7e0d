// Feeds arbitrary bytes to the archive reader: it must fail cleanly or build a graph, never
// crash, leak or read out of bounds.
#include "engine/core/Archive.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileReadArchive.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// References are plain pointers here (cycles are fine); every created object is deleted by
// the harness after a successful read, and by the archive after a failed one.
class Node : public zk::Serializable {
public:
    static zk::FactoryInterface* Make() { return new Node(); }
    zk::FactoryFunction GetFactory() const override { return &Make; }
    void TransferFields(zk::ArchiveVisitor& v) override {
        v.TransferValue(number);
        v.TransferString(label);
        v.TransferObject(left);
        v.TransferObject(other);
    }
    int32_t number = 0;
    zk::SharedString label;
    Node* left = nullptr;
    zk::Serializable* other = nullptr;
};

class Leaf : public zk::Serializable {
public:
    static zk::FactoryInterface* Make() { return new Leaf(); }
    zk::FactoryFunction GetFactory() const override { return &Make; }
    void TransferFields(zk::ArchiveVisitor& v) override { v.TransferValue(value); }
    float value = 0;
};

// The rejection line is delivered: a view that drops it keeps the pending queue empty, so
// every run frees what it allocates.
class NullView : public zk::DebugView {
public:
    void Receive(const zk::SharedString&) override {}
};

std::string FuzzPath() {
    static std::string path = "/tmp/zk_archive_fuzz_" + std::to_string(::getpid()) + ".bin";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullView view;
    if (zk::Debugger::Get().GetView() != &view) zk::Debugger::Get().SetView(&view);
    const std::string path = FuzzPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    zk::ObjectIdMap ids;
    ids.Bind(0, nullptr);
    zk::ClassRegistry classes;
    classes.Register(&Node::Make);
    classes.Register(&Leaf::Make);
    std::vector<zk::Serializable*> created;
    {
        zk::FileReadArchive archive(path.c_str(), ids, classes);
        for (int i = 0; i < 2; ++i) {
            if (!archive.ReadObject()) break;
        }
        created = archive.CreatedObjects();
    }
    for (zk::Serializable* s : created) delete s;
    return 0;
}
