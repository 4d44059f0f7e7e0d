#pragma once

#include <cstdint>

namespace zk {

class Archive;
class ArchiveVisitor;
class FactoryInterface;

// Creates a new object of one class; each archived class has its own.
using FactoryFunction = FactoryInterface* (*)();

// Answers the factory function of the object's class.
class FactoryInterface {
public:
    virtual ~FactoryInterface() = default;
    virtual FactoryFunction GetFactory() const = 0;
};

// Root of every archived object. Reference counted: a new object starts at 0; whoever keeps a
// pointer takes a reference with AddRef and drops it with Release, which deletes the object
// when the count returns to 0.
class PersistentObject : public FactoryInterface {
public:
    ~PersistentObject() override = default;

    void AddRef() { ++refCount_; }
    void Release() {
        if (refCount_ > 0 && --refCount_ == 0) delete this;
    }
    uint32_t RefCount() const { return refCount_; }

private:
    friend class Archive;
    // The archive holds a reference on what it creates while a read is under way and hands
    // it back without deleting once the read succeeded.
    void DropWithoutDelete() {
        if (refCount_ > 0) --refCount_;
    }

    uint32_t refCount_ = 0;
};

// An object that lists its fields once, in field order, through a visitor; the same listing
// serves loading and saving. Objects read from an archive form a graph (shared and cyclic
// references): a destructor releases the references it took, it never deletes them.
class Serializable : public PersistentObject {
public:
    ~Serializable() override = default;
    virtual void Load(Archive& archive);
    virtual void Save(Archive& archive);
    virtual bool IsPersistent() const { return true; }
    virtual void TransferFields(ArchiveVisitor& visitor);
};

}  // namespace zk
