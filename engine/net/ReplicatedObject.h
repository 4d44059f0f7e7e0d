#pragma once

#include <cstdint>

namespace zk {

// The part of a game object whose state the replication keeps in step across machines.
class ReplicatedObject {
public:
    static constexpr uint8_t kSendEveryUpdate = 0x04;
    static constexpr uint8_t kSendOnce = 0x08;

    ReplicatedObject() { flags &= 0xF0; }
    virtual ~ReplicatedObject() = default;

    // Writes the state and answers its size; 0 = nothing to send; a size larger than capacity
    // asks for a larger buffer (nothing need be written then).
    virtual uint32_t Serialize(uint8_t* buffer, uint32_t capacity) = 0;
    virtual void Deserialize(const uint8_t* data, uint32_t size) = 0;

    uint32_t id = 0;
    uint8_t flags = 0;
};

}  // namespace zk
