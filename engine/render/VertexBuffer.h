#pragma once

#include "engine/core/Range.h"
#include "engine/render/DeviceResource.h"

#include <cstdint>
#include <vector>

namespace zk {

// A vertex buffer with a system-memory copy: the owner writes vertices into `vertices`, then
// uploads the range it changed. A device reset refills it from the copy.
class VertexBuffer : public DeviceResource {
public:
    VertexBuffer(D3D8RenderFacility* facility, uint32_t deviceFormat, int32_t stride, int32_t count);

    virtual DeviceResource* GetResource() { return this; }
    ~VertexBuffer() override = default;
    // Copies vertices r.start .. r.start + r.count - 1 of the copy into the device buffer.
    virtual void Upload(const Range* r);

    void Create() override;
    void Refill() override;

    int32_t VertexCount() const { return stride > 0 ? static_cast<int32_t>(vertices.size() / stride) : 0; }

    std::vector<uint8_t> vertices;  // count x stride bytes, zero-filled
};

// A vertex buffer its owner rewrites by locking; it keeps no copy.
class DynamicVertexBuffer : public DeviceResource {
public:
    DynamicVertexBuffer(D3D8RenderFacility* facility, uint32_t deviceFormat, int32_t stride, int32_t count);

    virtual DeviceResource* GetResource() { return this; }
    ~DynamicVertexBuffer() override;
    // Locks r (in vertices) for writing. Mode bit 1 discards the old contents, else bit 2
    // promises not to overwrite what the device may still read. A range outside the buffer, a
    // missing device buffer or a lost device fail: writes then go to a scratch area.
    virtual int32_t Lock(const Range* r, int mode);
    // Vertex i of the locked range.
    virtual uint8_t* VertexAt(int i);
    virtual void Unlock();
    virtual void SetBaseVertex(int baseVertex) { base = baseVertex; }

    void Create() override;
    void ReleaseDevice() override;

    int32_t vertexCount = 0;
    uint8_t* locked = nullptr;

private:
    int32_t lockedCount_ = 0;
    bool deviceLocked_ = false;
    std::vector<uint8_t> scratch_;
};

} // namespace zk
