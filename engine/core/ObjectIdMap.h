#pragma once

#include <cstdint>
#include <unordered_map>

namespace zk {

class PersistentObject;

// Both directions of the object <-> id binding of one archive. Bind id 0 to null before
// reading or writing so that a null reference is id 0.
class ObjectIdMap {
public:
    // The object's id; a new object takes the next free id.
    uint32_t Add(PersistentObject* object);
    // When the object has an id: whether it is this id. When the id belongs to another
    // object: false. Otherwise binds them.
    bool Bind(uint32_t id, PersistentObject* object);
    void Unbind(uint32_t id);

    bool Find(uint32_t id, PersistentObject*& object) const;
    bool IdOf(const PersistentObject* object, uint32_t& id) const;

private:
    uint32_t counter_ = 0;
    std::unordered_map<uint32_t, PersistentObject*> objects_;
    std::unordered_map<const PersistentObject*, uint32_t> ids_;
};

}  // namespace zk
