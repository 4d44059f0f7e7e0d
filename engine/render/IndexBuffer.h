#pragma once

#include "engine/core/Range.h"
#include "engine/render/DeviceResource.h"

#include <cstdint>
#include <vector>

namespace zk {

// A static index buffer. The copy always holds 32-bit indices; a 16-bit buffer narrows each to
// its low 16 bits when it uploads.
class IndexBuffer : public DeviceResource {
public:
    IndexBuffer(D3D8RenderFacility* facility, port::gfx::IndexFormat format, int32_t count);

    virtual DeviceResource* GetResource() { return this; }
    ~IndexBuffer() override = default;
    virtual void Upload(const Range* r);

    void Create() override;
    void Refill() override;

    port::gfx::IndexFormat Format() const { return format_; }

    std::vector<int32_t> indices;

private:
    port::gfx::IndexFormat format_;
};

// 16-bit indices: made for at most 65536 vertices.
class IndexBuffer16 final : public IndexBuffer {
public:
    IndexBuffer16(D3D8RenderFacility* facility, int32_t count)
        : IndexBuffer(facility, port::gfx::IndexFormat::Index16, count) {}
};

class IndexBuffer32 final : public IndexBuffer {
public:
    IndexBuffer32(D3D8RenderFacility* facility, int32_t count)
        : IndexBuffer(facility, port::gfx::IndexFormat::Index32, count) {}
};

// An index buffer its owner rewrites by locking. IndexAt gives every caller a 32-bit cell,
// whatever the storage width.
class DynamicIndexBuffer : public DeviceResource {
public:
    DynamicIndexBuffer(D3D8RenderFacility* facility, port::gfx::IndexFormat format, int32_t count);

    virtual DeviceResource* GetResource() { return this; }
    ~DynamicIndexBuffer() override;
    // As DynamicVertexBuffer::Lock, in indices.
    virtual int32_t Lock(const Range* r, int mode);
    virtual int32_t& IndexAt(int i) = 0;
    virtual void Unlock();
    virtual void SetBaseIndex(int baseIndex) { base = baseIndex; }

    void Create() override;
    void ReleaseDevice() override;

    port::gfx::IndexFormat Format() const { return format_; }

    int32_t indexCount = 0;
    uint8_t* locked = nullptr;

protected:
    // Forgets the lock without touching the device.
    void DropLock();

    int32_t lockedCount_ = 0;
    int32_t scratch_ = 0;  // the cell handed out for an index outside the locked range

private:
    port::gfx::IndexFormat format_;
    bool deviceLocked_ = false;
};

// 16-bit storage: a value written through IndexAt reaches the buffer at the next IndexAt or at
// Unlock.
class DynamicIndexBuffer16 final : public DynamicIndexBuffer {
public:
    DynamicIndexBuffer16(D3D8RenderFacility* facility, int32_t count)
        : DynamicIndexBuffer(facility, port::gfx::IndexFormat::Index16, count) {}

    int32_t& IndexAt(int i) override;
    void Unlock() override;
    void ReleaseDevice() override;

    int32_t staging = 0;
    int32_t pending = -1;

private:
    void StorePending();
};

class DynamicIndexBuffer32 final : public DynamicIndexBuffer {
public:
    DynamicIndexBuffer32(D3D8RenderFacility* facility, int32_t count)
        : DynamicIndexBuffer(facility, port::gfx::IndexFormat::Index32, count) {}

    int32_t& IndexAt(int i) override;
};

} // namespace zk
