#pragma once

#include "engine/core/Serializable.h"

#include <cstdint>
#include <unordered_map>

namespace zk {

// Class index <-> factory function. Classes get 0, 1, 2, ... in registration order.
class ClassRegistry {
public:
    uint32_t Register(FactoryFunction factory);
    // A new object of the index's class; null for an unknown index.
    FactoryInterface* Create(uint32_t classIndex) const;
    bool IndexOf(FactoryFunction factory, uint32_t& index) const;

private:
    uint32_t counter_ = 0;
    std::unordered_map<uint32_t, FactoryFunction> factories_;
    std::unordered_map<FactoryFunction, uint32_t> indices_;
};

}  // namespace zk
