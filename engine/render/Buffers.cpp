// The four buffer kinds and their device parts.
#include "engine/core/Debugger.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/VertexBuffer.h"

#include <cstring>

namespace zk {

namespace {

// The device refuses buffers beyond this; sizes past it come only from damaged data.
constexpr int64_t MaxBufferBytes = int64_t(256) << 20;

// Element count kept by a buffer asked for `count` elements of `size` bytes: 0 when the request
// is negative or too large for the device.
int32_t UsableCount(const char* what, int64_t count, int64_t size)
{
    // The product is taken in 64 bits, so no pair of 32-bit arguments can wrap past the limit.
    // With 32-byte elements the largest accepted count is 8,388,608 (268,435,456 / 32); one more
    // is refused whole, not shortened.
    if (count < 0 || size <= 0 || count * size > MaxBufferBytes) {
        Debugger::Get().Log(1, "%s: Refusing a buffer of %lld elements of %lld bytes", what,
                            static_cast<long long>(count), static_cast<long long>(size));
        return 0;
    }
    return static_cast<int32_t>(count);
}

// A range of `count` elements starting at `start` lies inside a buffer of `total` elements.
bool RangeInside(const Range* r, int64_t total)
{
    // The null test comes first because callers hand on their range pointer unchecked. Adding in
    // 64 bits keeps start 2,147,483,647 plus count 1 from wrapping to a negative end that would
    // pass. An empty range at start == total counts as inside.
    return r != nullptr && r->start >= 0 && r->count >= 0 &&
           int64_t(r->start) + int64_t(r->count) <= total;
}

port::gfx::LockMode LockModeOf(int mode)
{
    // The value 1 is tested first and wins, so mode 3 discards; higher bits are ignored.
    if (mode & 1)
        return port::gfx::LockMode::Discard;
    if (mode & 2)
        return port::gfx::LockMode::NoOverwrite;
    return port::gfx::LockMode::Normal;
}

} // namespace

port::gfx::Device* DeviceResource::UsableDevice() const
{
    // Asked again at each use instead of being stored, since the facility may have no usable
    // device at that moment. Callers take null to mean there is nothing to do.
    return facility_ ? facility_->UsableDevice() : nullptr;
}

// ---------------------------------------------------------------- static vertex buffer

VertexBuffer::VertexBuffer(D3D8RenderFacility* facility, uint32_t deviceFormat, int32_t vertexStride, int32_t count)
    : DeviceResource(facility)
{
    vertexFormat = deviceFormat;
    stride = vertexStride;
    const int32_t n = UsableCount("VERTEXBUFFER", count, vertexStride);
    // n is above 0 only when the stride is too, so the byte count never comes from a negative
    // stride. A refused count leaves the array empty, and Create then makes no device part.
    vertices.assign(static_cast<size_t>(n) * static_cast<size_t>(n > 0 ? vertexStride : 0), 0);
}

// Makes the device part but does not fill it: the contents stay in vertices until Refill or Upload
// copies them. The old part is dropped first, so none is left over when no device is usable.
void VertexBuffer::Create()
{
    deviceVertices.reset();
    port::gfx::Device* dev = UsableDevice();
    if (dev == nullptr || vertices.empty())
        return;
    deviceVertices = dev->CreateVertexBuffer(static_cast<uint32_t>(vertices.size()), port::gfx::BufferUsage::Dynamic);
}

void VertexBuffer::Refill()
{
    const Range all{0, VertexCount()};
    Upload(&all);
}

void VertexBuffer::Upload(const Range* r)
{
    if (!RangeInside(r, VertexCount()) || int64_t(base) + (r ? r->start : 0) < 0) {
        // A null range also ends up here, hence the tests on r in the arguments.
        Debugger::Get().Log(1, "VERTEXBUFFER: Upload of %d vertices from %d outside %d vertices", r ? r->count : 0,
                            r ? r->start : 0, VertexCount());
        return;
    }
    port::gfx::Device* dev = UsableDevice();
    // A lock of 0 bytes would reach to the end of the buffer, so an empty range has to stop before
    // it.
    if (r->count == 0 || dev == nullptr || !deviceVertices)
        return;
    // Only the device side is shifted by base. With stride 32, base 100, start 10 and count 5, 160
    // bytes are read from byte 320 of vertices and written at byte 3520.
    const uint32_t offset = static_cast<uint32_t>(base + r->start) * static_cast<uint32_t>(stride);
    const uint32_t bytes = static_cast<uint32_t>(r->count) * static_cast<uint32_t>(stride);
    void* p = dev->Lock(*deviceVertices, offset, bytes, port::gfx::LockMode::Normal);
    if (p == nullptr)
        return;
    std::memcpy(p, vertices.data() + static_cast<size_t>(r->start) * static_cast<size_t>(stride), bytes);
    dev->Unlock(*deviceVertices);
}

// ---------------------------------------------------------------- dynamic vertex buffer

DynamicVertexBuffer::DynamicVertexBuffer(D3D8RenderFacility* facility, uint32_t deviceFormat, int32_t vertexStride,
                                         int32_t count)
    : DeviceResource(facility)
{
    vertexFormat = deviceFormat;
    stride = vertexStride;
    // Unlike VertexBuffer this class keeps no copy of its contents: what is written under a lock
    // lives in the device part alone and has to be written again after Create.
    vertexCount = UsableCount("DYNAMICVERTEXBUFFER", count, vertexStride);
    scratch_.assign(static_cast<size_t>(vertexStride > 0 ? vertexStride : 1), 0);
}

DynamicVertexBuffer::~DynamicVertexBuffer()
{
    // An open lock must be undone while deviceVertices still exists, so this runs before the
    // members are destroyed. The facility is asked for its device when a lock is open, so it must
    // still be alive then.
    DynamicVertexBuffer::ReleaseDevice();
}

void DynamicVertexBuffer::Create()
{
    DynamicVertexBuffer::ReleaseDevice();
    port::gfx::Device* dev = UsableDevice();
    if (dev == nullptr || vertexCount == 0)
        return;
    deviceVertices = dev->CreateVertexBuffer(static_cast<uint32_t>(vertexCount) * static_cast<uint32_t>(stride),
                                             port::gfx::BufferUsage::Dynamic);
}

void DynamicVertexBuffer::ReleaseDevice()
{
    // The lock is closed before the base class releases the device part. The lock state is cleared
    // even when no device is usable, because pointers from VertexAt are no longer valid either
    // way.
    if (deviceLocked_ && deviceVertices) {
        if (port::gfx::Device* dev = UsableDevice())
            dev->Unlock(*deviceVertices);
    }
    deviceLocked_ = false;
    locked = nullptr;
    lockedCount_ = 0;
    DeviceResource::ReleaseDevice();
}

int32_t DynamicVertexBuffer::Lock(const Range* r, int mode)
{
    // One lock is open at a time: a second Lock closes the first, and pointers taken from it must
    // not be used afterwards.
    if (deviceLocked_)
        Unlock();
    // Cleared before the checks, so that after each failing return VertexAt hands out the scratch
    // vertex instead of old memory.
    locked = nullptr;
    lockedCount_ = 0;
    if (!RangeInside(r, vertexCount)) {
        Debugger::Get().Log(1, "DYNAMICVERTEXBUFFER: Lock of %d vertices from %d outside %d vertices", r ? r->count : 0,
                            r ? r->start : 0, vertexCount);
        return LockFailed;
    }
    port::gfx::Device* dev = UsableDevice();
    if (dev == nullptr || !deviceVertices)
        return LockFailed;
    const uint32_t offset = static_cast<uint32_t>(r->start) * static_cast<uint32_t>(stride);
    const uint32_t bytes = static_cast<uint32_t>(r->count) * static_cast<uint32_t>(stride);
    void* p = dev->Lock(*deviceVertices, offset, bytes, LockModeOf(mode));
    if (p == nullptr)
        return LockFailed;
    locked = static_cast<uint8_t*>(p);
    // A count of 0 locks to the end of the buffer.
    lockedCount_ = r->count > 0 ? r->count : vertexCount - r->start;
    // Set only once the device has granted the lock, so Unlock and ReleaseDevice call the device
    // just when there is a lock to undo.
    deviceLocked_ = true;
    return LockOk;
}

// i counts from the start of the locked range, not of the buffer: after a lock of start 100 and
// count 50, i = 0 is vertex 100 and i = 50 is already outside. Outside calls share one scratch
// vertex and overwrite each other.
uint8_t* DynamicVertexBuffer::VertexAt(int i)
{
    // Writes outside the locked range, or after a failed lock, land in a scratch vertex.
    if (locked == nullptr || i < 0 || i >= lockedCount_)
        return scratch_.data();
    return locked + static_cast<size_t>(i) * static_cast<size_t>(stride);
}

void DynamicVertexBuffer::Unlock()
{
    // Without an open lock this only clears fields that are clear already, so calling it twice
    // does no harm.
    if (deviceLocked_ && deviceVertices) {
        if (port::gfx::Device* dev = UsableDevice())
            dev->Unlock(*deviceVertices);
    }
    deviceLocked_ = false;
    locked = nullptr;
    lockedCount_ = 0;
}

// ---------------------------------------------------------------- static index buffer

namespace {
uint32_t IndexSize(port::gfx::IndexFormat f) { return f == port::gfx::IndexFormat::Index16 ? 2u : 4u; }
} // namespace

IndexBuffer::IndexBuffer(D3D8RenderFacility* facility, port::gfx::IndexFormat format, int32_t count)
    : DeviceResource(facility), format_(format)
{
    // The copy holds 32-bit indices whatever the device format; only the size limit is reckoned
    // with the device's 2 or 4 bytes.
    indices.assign(static_cast<size_t>(UsableCount("INDEXBUFFER", count, IndexSize(format))), 0);
}

void IndexBuffer::Create()
{
    deviceIndices.reset();
    port::gfx::Device* dev = UsableDevice();
    if (dev == nullptr || indices.empty())
        return;
    deviceIndices = dev->CreateIndexBuffer(static_cast<uint32_t>(indices.size()) * IndexSize(format_), format_,
                                           port::gfx::BufferUsage::Static);
}

void IndexBuffer::Refill()
{
    const Range all{0, static_cast<int32_t>(indices.size())};
    Upload(&all);
}

void IndexBuffer::Upload(const Range* r)
{
    const auto total = static_cast<int64_t>(indices.size());
    // Two ranges are checked: the one read from indices and the same one shifted by base on the
    // device. With 300 indices and base 100, start 0 and count 200 pass, while count 201 would end
    // at 301 and is refused.
    if (!RangeInside(r, total) || int64_t(base) + (r ? r->start : 0) < 0 ||
        int64_t(base) + (r ? int64_t(r->start) + r->count : 0) > total) {
        Debugger::Get().Log(1, "INDEXBUFFER: Upload of %d indices from %d outside %d indices", r ? r->count : 0,
                            r ? r->start : 0, static_cast<int>(total));
        return;
    }
    port::gfx::Device* dev = UsableDevice();
    if (r->count == 0 || dev == nullptr || !deviceIndices)
        return;
    const uint32_t size = IndexSize(format_);
    void* p = dev->Lock(*deviceIndices, static_cast<uint32_t>(base + r->start) * size,
                        static_cast<uint32_t>(r->count) * size, port::gfx::LockMode::Normal);
    if (p == nullptr)
        return;
    const int32_t* src = indices.data() + r->start;
    // The 16-bit device format keeps the low half of each index, so 65,537 becomes 1 and -1
    // becomes 65,535. The other format matches the copy's element size and is moved as a block.
    if (format_ == port::gfx::IndexFormat::Index16) {
        auto* dst = static_cast<uint16_t*>(p);
        for (int32_t i = 0; i < r->count; ++i)
            dst[i] = static_cast<uint16_t>(static_cast<uint32_t>(src[i]) & 0xFFFFu);
    } else {
        std::memcpy(p, src, static_cast<size_t>(r->count) * 4u);
    }
    dev->Unlock(*deviceIndices);
}

// ---------------------------------------------------------------- dynamic index buffers

DynamicIndexBuffer::DynamicIndexBuffer(D3D8RenderFacility* facility, port::gfx::IndexFormat format, int32_t count)
    : DeviceResource(facility), format_(format)
{
    indexCount = UsableCount("DYNAMICINDEXBUFFER", count, IndexSize(format));
}

DynamicIndexBuffer::~DynamicIndexBuffer()
{
    DropLock();
    DeviceResource::ReleaseDevice();
}

void DynamicIndexBuffer::Create()
{
    ReleaseDevice();
    port::gfx::Device* dev = UsableDevice();
    if (dev == nullptr || indexCount == 0)
        return;
    deviceIndices = dev->CreateIndexBuffer(static_cast<uint32_t>(indexCount) * IndexSize(format_), format_,
                                           port::gfx::BufferUsage::Dynamic);
}

void DynamicIndexBuffer::DropLock()
{
    if (deviceLocked_ && deviceIndices) {
        if (port::gfx::Device* dev = UsableDevice())
            dev->Unlock(*deviceIndices);
    }
    deviceLocked_ = false;
    locked = nullptr;
    lockedCount_ = 0;
}

void DynamicIndexBuffer::ReleaseDevice()
{
    DropLock();
    DeviceResource::ReleaseDevice();
}

int32_t DynamicIndexBuffer::Lock(const Range* r, int mode)
{
    // DropLock alone would lose an index that DynamicIndexBuffer16 still holds pending; its Unlock
    // stores that index first.
    if (deviceLocked_)
        Unlock();
    DropLock();
    if (!RangeInside(r, indexCount)) {
        Debugger::Get().Log(1, "DYNAMICINDEXBUFFER: Lock of %d indices from %d outside %d indices", r ? r->count : 0,
                            r ? r->start : 0, indexCount);
        return LockFailed;
    }
    port::gfx::Device* dev = UsableDevice();
    if (dev == nullptr || !deviceIndices)
        return LockFailed;
    const uint32_t size = IndexSize(format_);
    void* p = dev->Lock(*deviceIndices, static_cast<uint32_t>(r->start) * size, static_cast<uint32_t>(r->count) * size,
                        LockModeOf(mode));
    if (p == nullptr)
        return LockFailed;
    locked = static_cast<uint8_t*>(p);
    // A count of 0 locks to the end: with 600 indices and start 200, 400 can be reached.
    lockedCount_ = r->count > 0 ? r->count : indexCount - r->start;
    deviceLocked_ = true;
    return LockOk;
}

void DynamicIndexBuffer::Unlock()
{
    DropLock();
}

// Moves the staged value into the buffer. IndexAt has to return an int32_t reference while the
// elements are 16 bits wide, so the caller writes to staging and the value arrives here one step
// later.
void DynamicIndexBuffer16::StorePending()
{
    if (pending >= 0 && locked != nullptr && pending < lockedCount_)
        reinterpret_cast<uint16_t*>(locked)[pending] = static_cast<uint16_t>(static_cast<uint32_t>(staging) & 0xFFFFu);
    pending = -1;
}

int32_t& DynamicIndexBuffer16::IndexAt(int i)
{
    // For IndexAt(0) = 5, IndexAt(1) = 7, Unlock: the second call stores 5 in slot 0 and Unlock
    // stores 7 in slot 1. All calls return the same variable, so write through each reference
    // before the next call; a slot left unwritten gets the previous value.
    StorePending();
    // An index outside the locked range keeps no pending position: its value goes nowhere.
    if (locked != nullptr && i >= 0 && i < lockedCount_)
        pending = i;
    return staging;
}

void DynamicIndexBuffer16::Unlock()
{
    // Must come before the base Unlock, which clears locked and would leave the last index nowhere
    // to go.
    StorePending();
    DynamicIndexBuffer::Unlock();
}

void DynamicIndexBuffer16::ReleaseDevice()
{
    // The pending index is dropped, not stored, as its buffer is going. Left set, it could be
    // written into a later lock.
    pending = -1;
    DynamicIndexBuffer::ReleaseDevice();
}

int32_t& DynamicIndexBuffer32::IndexAt(int i)
{
    // The 32-bit elements can be referenced directly, so a write takes effect at once and nothing
    // is pending. The reference ends with the lock.
    if (locked == nullptr || i < 0 || i >= lockedCount_)
        return scratch_;
    return reinterpret_cast<int32_t*>(locked)[i];
}

} // namespace zk
