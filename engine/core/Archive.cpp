/*
 * Saves and loads objects that may refer to one another. WriteObject stores an id and, the first
 * time an object is met, its class index and fields; ReadObject mirrors this and returns the
 * existing object for an id it knows. References among the fields come back into these methods
 * through Save and Load, so one outermost read can create many objects. The first failure sticks
 * to the archive, and a failed outermost read throws away everything it created.
 */
#include "engine/core/Archive.h"

#include "engine/core/Debugger.h"

namespace zk {

// ---- Serializable -----------------------------------------------------------------------

void Serializable::Load(Archive& archive) {
    // Load and Save run the same TransferFields and differ just in the visitor, so fields are read
    // in the order they were written.
    ReadingVisitor visitor(archive);
    TransferFields(visitor);
}

void Serializable::Save(Archive& archive) {
    WritingVisitor visitor(archive);
    TransferFields(visitor);
}

void Serializable::TransferFields(ArchiveVisitor&) {}

// ---- ObjectIdMap ------------------------------------------------------------------------

uint32_t ObjectIdMap::Add(PersistentObject* object) {
    uint32_t id = 0;
    if (IdOf(object, id)) return id;
    // Skips ids already taken through Bind: if the counter is at 5 and 5 is bound, the object gets
    // 6, provided that is free.
    do {
        id = counter_++;
    } while (objects_.count(id) != 0);
    objects_[id] = object;
    ids_[object] = id;
    return id;
}

// Repeating an existing pair succeeds. It fails if the object has another id or the id another
// object, which keeps the two maps exact inverses.
bool ObjectIdMap::Bind(uint32_t id, PersistentObject* object) {
    uint32_t existing = 0;
    if (IdOf(object, existing)) return existing == id;
    if (objects_.count(id) != 0) return false;
    objects_[id] = object;
    ids_[object] = id;
    return true;
}

void ObjectIdMap::Unbind(uint32_t id) {
    auto it = objects_.find(id);
    if (it == objects_.end()) return;
    // Must come before the erase below, which invalidates the iterator that supplies the object.
    ids_.erase(it->second);
    objects_.erase(it);
}

// Null can be bound to an id, so true may come with a null object; test the return value, not the
// pointer.
bool ObjectIdMap::Find(uint32_t id, PersistentObject*& object) const {
    auto it = objects_.find(id);
    if (it == objects_.end()) return false;
    object = it->second;
    return true;
}

bool ObjectIdMap::IdOf(const PersistentObject* object, uint32_t& id) const {
    auto it = ids_.find(object);
    if (it == ids_.end()) return false;
    id = it->second;
    return true;
}

// ---- ClassRegistry ----------------------------------------------------------------------

uint32_t ClassRegistry::Register(FactoryFunction factory) {
    uint32_t index = 0;
    if (IndexOf(factory, index)) return index;
    // Works like ObjectIdMap::Add: a factory keeps its first index, and a new one gets the next
    // free number.
    do {
        index = counter_++;
    } while (factories_.count(index) != 0);
    factories_[index] = factory;
    indices_[factory] = index;
    return index;
}

FactoryInterface* ClassRegistry::Create(uint32_t classIndex) const {
    auto it = factories_.find(classIndex);
    if (it == factories_.end() || !it->second) return nullptr;
    return it->second();
}

bool ClassRegistry::IndexOf(FactoryFunction factory, uint32_t& index) const {
    auto it = indices_.find(factory);
    if (it == indices_.end()) return false;
    index = it->second;
    return true;
}

// ---- Archive ----------------------------------------------------------------------------

Archive::Archive(ObjectIdMap& ids, ClassRegistry& classes) : ids_(ids), classes_(classes) {}

Archive::~Archive() = default;

// Keeps the first reason, since later failures tend to follow from it. Just the pointer is stored,
// so the text must outlive the archive, as the string literals passed here do.
void Archive::Fail(const char* reason) {
    if (!failed_) {
        failed_ = true;
        reason_ = reason;
    }
}

void Archive::ReportOnce() {
    if (reported_) return;
    reported_ = true;
    Debugger::Get().Printf("ARCHIVE: Load failed (%s)", reason_ ? reason_ : "read error");
}

Serializable* Archive::ReadObject() {
    if (failed_) {
        ReportOnce();
        return nullptr;
    }
    // depth_ is above 0 while an object's Load runs, so nested calls leave reporting and cleanup
    // to the outermost one. created_ may still list objects from earlier reads; firstCreated marks
    // where this read begins.
    const bool outermost = depth_ == 0;
    const size_t firstCreated = created_.size();
    Serializable* object = ReadObjectInner();
    if (!outermost) return failed_ ? nullptr : object;
    if (failed_) {
        ReportOnce();
        DiscardFrom(firstCreated);
        return nullptr;
    }
    // The read is complete: hand the objects over with the references their holders took.
    for (size_t i = firstCreated; i < created_.size(); ++i) created_[i]->DropWithoutDelete();
    return object;
}

Serializable* Archive::ReadObjectInner() {
    uint32_t id = 0;
    if (!Transfer(&id, sizeof id)) {
        Fail("read past the end");
        return nullptr;
    }
    PersistentObject* known = nullptr;
    // Handles repeated and circular references. An id bound to null yields a null reference
    // without a failure, which is why the class check looks at known first.
    if (ids_.Find(id, known)) {
        auto* s = dynamic_cast<Serializable*>(known);
        if (known && !s) Fail("object of the wrong class");
        return s;
    }
    // Placed after the lookup, so a reference to a known object works at any depth; only creating
    // a new one is limited.
    if (depth_ >= MaxDepth) {
        Fail("objects nested too deep");
        return nullptr;
    }
    uint32_t classIndex = 0;
    if (!Transfer(&classIndex, sizeof classIndex)) {
        Fail("read past the end");
        return nullptr;
    }
    FactoryInterface* made = classes_.Create(classIndex);
    if (!made) {
        Fail("unknown class index");
        return nullptr;
    }
    auto* object = dynamic_cast<Serializable*>(made);
    if (!object) {
        // Nothing else holds this object yet, so it has to be deleted here.
        delete made;
        Fail("class is not serializable");
        return nullptr;
    }
    object->AddRef();  // the archive's own, until the read is over
    created_.push_back(object);
    // Registered before Load, so that fields referring back to this object find it instead of
    // creating it again.
    ids_.Add(object);
    ++depth_;
    object->Load(*this);
    --depth_;
    // On failure the object remains in created_, from where the outermost read discards it.
    return failed_ ? nullptr : object;
}

void Archive::DiscardFrom(size_t first) {
    // Unbind everything first: destructors may release other objects of the failed read.
    for (size_t i = first; i < created_.size(); ++i) {
        uint32_t id = 0;
        if (ids_.IdOf(created_[i], id)) ids_.Unbind(id);
    }
    // Copied out and cut from created_ first, so the list no longer names these objects while
    // their destructors run.
    std::vector<Serializable*> doomed(created_.begin() + static_cast<std::ptrdiff_t>(first), created_.end());
    created_.resize(first);
    // Gives up the reference taken in ReadObjectInner, newest object first.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) (*it)->Release();
}

bool Archive::WriteObject(Serializable* object) {
    if (failed_) return false;
    uint32_t id = 0;
    // An object met before is written as its id alone. A null reference also passes here, provided
    // null has been bound to an id.
    if (ids_.IdOf(object, id)) return Transfer(&id, sizeof id);
    if (!object) {
        Fail("null reference without id 0");
        return false;
    }
    uint32_t classIndex = 0;
    // Class and depth are checked before an id is assigned, so a refused object leaves no entry in
    // the map.
    if (!classes_.IndexOf(object->GetFactory(), classIndex)) {
        Fail("class not registered");
        return false;
    }
    if (depth_ >= MaxDepth) {
        Fail("objects nested too deep");
        return false;
    }
    // The id is assigned before Save, so a cycle back to this object writes the id and stops
    // there.
    id = ids_.Add(object);
    if (!Transfer(&id, sizeof id) || !Transfer(&classIndex, sizeof classIndex)) return false;
    ++depth_;
    object->Save(*this);
    --depth_;
    // Save returns nothing, so failures of nested objects are seen through failed_.
    return !failed_;
}

}  // namespace zk
