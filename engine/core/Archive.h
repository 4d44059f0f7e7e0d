#pragma once

#include "engine/core/ClassRegistry.h"
#include "engine/core/ObjectIdMap.h"
#include "engine/core/Serializable.h"
#include "engine/core/SharedString.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace zk {

// Stores a graph of Serializable objects in a byte stream: each object once, in full, as
// u32 id, u32 class index and its fields; later references as the id alone. The archive owns
// neither table.
//
// Reading is all-or-nothing. The first problem (an unknown class index, a read past the end
// of the stream, a string longer than the bytes left, an object of the wrong class for its
// field, nesting deeper than MaxDepth) sets a sticky error: every later transfer does nothing,
// and the outermost ReadObject logs one line, unbinds the objects this read created, releases
// them (the archive holds one reference on each while the read is under way, so each is
// deleted exactly once, when nothing else of the failed read holds it) and answers null.
// After a successful read the new objects carry only the references their holders took (the
// root none: the caller takes its own); CreatedObjects() lists them in creation order.
class Archive {
public:
    static constexpr int MaxDepth = 64;

    Archive(ObjectIdMap& ids, ClassRegistry& classes);
    virtual ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Moves size raw bytes between the object and the stream; false on a stream error.
    virtual bool Transfer(void* data, uint32_t size) = 0;
    // u32 length, then the bytes (no terminator).
    virtual bool TransferString(SharedString& s) = 0;

    Serializable* ReadObject();
    // False (nothing written for it) when the object's class is not registered or the stream
    // failed.
    bool WriteObject(Serializable* object);

    bool Failed() const { return failed_; }
    // Sets the sticky error; the first reason is kept for the log line.
    void Fail(const char* reason);

    const std::vector<Serializable*>& CreatedObjects() const { return created_; }

    ObjectIdMap& Ids() { return ids_; }
    ClassRegistry& Classes() { return classes_; }

private:
    void ReportOnce();

    Serializable* ReadObjectInner();
    void DiscardFrom(size_t first);

    ObjectIdMap& ids_;
    ClassRegistry& classes_;
    bool failed_ = false;
    const char* reason_ = nullptr;
    bool reported_ = false;
    int depth_ = 0;
    std::vector<Serializable*> created_;
};

// Lists fields for loading or saving. TransferObject<T> checks the class of what was read.
class ArchiveVisitor {
public:
    explicit ArchiveVisitor(Archive& archive) : archive_(archive) {}
    virtual ~ArchiveVisitor() = default;

    virtual void TransferObject(Serializable*& object) = 0;
    virtual void TransferString(SharedString& s) { archive_.TransferString(s); }
    virtual void Transfer(void* data, uint32_t size) { archive_.Transfer(data, size); }

    template <typename T>
    void TransferObject(T*& object) {
        if constexpr (std::is_same_v<T, Serializable>) {
            TransferObject(static_cast<Serializable*&>(object));
        } else {
            Serializable* s = object;
            TransferObject(s);
            T* typed = dynamic_cast<T*>(s);
            if (s && !typed) archive_.Fail("object of the wrong class");
            object = typed;
        }
    }

    // Numbers as their raw little-endian bytes (i32, u32, float...).
    template <typename T>
    void TransferValue(T& value) {
        static_assert(std::is_arithmetic_v<T>);
        Transfer(&value, sizeof value);
    }

    Archive& GetArchive() { return archive_; }

protected:
    Archive& archive_;
};

class ReadingVisitor : public ArchiveVisitor {
public:
    using ArchiveVisitor::ArchiveVisitor;
    using ArchiveVisitor::TransferObject;
    void TransferObject(Serializable*& object) override { object = archive_.ReadObject(); }
};

class WritingVisitor : public ArchiveVisitor {
public:
    using ArchiveVisitor::ArchiveVisitor;
    using ArchiveVisitor::TransferObject;
    void TransferObject(Serializable*& object) override { archive_.WriteObject(object); }
};

}  // namespace zk
