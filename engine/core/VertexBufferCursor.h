#pragma once

#include <cstdint>
#include <utility>

namespace zk {

class DynamicVertexBuffer; // the render layer's buffer; core only carries the pointer

// A dynamic vertex buffer and the index of its next free vertex. A template so that the core
// layer needs no render header: Lock is only instantiated where the buffer type is complete.
template <class Buffer>
struct BasicVertexBufferCursor {
    Buffer* buffer = nullptr; // assigned by the owner
    uint32_t nextVertex = 0;

    template <class... Args>
    decltype(auto) Lock(Args&&... args)
    {
        return buffer->Lock(std::forward<Args>(args)...);
    }
};

using VertexBufferCursor = BasicVertexBufferCursor<DynamicVertexBuffer>;

} // namespace zk
