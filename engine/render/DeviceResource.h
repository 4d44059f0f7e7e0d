#pragma once

#include "port/gfx/Device.h"

#include <cstdint>
#include <memory>

namespace zk {

class D3D8RenderFacility;

// Results of the dynamic buffers' Lock.
constexpr int32_t LockOk = 0;
constexpr int32_t LockFailed = -1;

// The device part of a vertex or index buffer. The facility lists every one so that a device
// reset can drop the device buffers and make them again.
class DeviceResource {
public:
    explicit DeviceResource(D3D8RenderFacility* facility) : facility_(facility) {}
    virtual ~DeviceResource() = default;
    DeviceResource(const DeviceResource&) = delete;
    DeviceResource& operator=(const DeviceResource&) = delete;

    // Makes the device buffer; it stays null when the device cannot make it.
    virtual void Create() = 0;
    // Puts the contents back after a reset.
    virtual void Refill() {}
    // Drops the device buffer (and any lock into it).
    virtual void ReleaseDevice()
    {
        deviceVertices.reset();
        deviceIndices.reset();
    }

    // Vertex buffers hold deviceVertices, index buffers deviceIndices; null while released.
    std::unique_ptr<port::gfx::VertexBuffer> deviceVertices;
    std::unique_ptr<port::gfx::IndexBuffer> deviceIndices;
    int32_t base = 0;           // base vertex or base index
    int32_t stride = 0;         // bytes per vertex (vertex buffers)
    uint32_t vertexFormat = 0;  // device vertex format (vertex buffers)

protected:
    // The device to fill buffers through; null without a device or while it is lost.
    port::gfx::Device* UsableDevice() const;

    D3D8RenderFacility* facility_;
};

} // namespace zk
