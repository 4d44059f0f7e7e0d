/*
 * Checks the vertex and index buffers of the render facility against a recording device. The tests
 * create buffers through the facility, upload or lock ranges, then compare the device's call log
 * and stored bytes with what they expect. The fixture starts the rig and notes what start-up
 * already made, so that object numbers and resource lists can be read relative to each test. A
 * Range is a first element and a count, while the logged locks are a byte offset and a byte size.
 */
#include "engine/render/IndexBuffer.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/tests/FacilityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zk {
namespace {

namespace gfx = port::gfx;
using testing::LogCapture;
using testing::RecordingRig;

class Buffers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the log has to be counted after Start has filled it and before Clear
        // empties it. If start-up made 3 objects, Id(1) is "#4".
        rig.Start();
        // The back end (sprite renderer, quad batch) made buffers of its own in Init: device
        // objects are numbered after them, and they stay listed before the test's own.
        for (const std::string& line : rig.log->Lines())
            madeByInit_ += line.find(" -> #") != std::string::npos ? 1 : 0;
        ownVertices_ = F().vertexResources;
        ownIndices_ = F().indexResources;
        rig.log->Clear();
    }
    D3D8RenderFacility& F() { return *rig.facility; }
    // The device's name of the n-th object made by the test.
    std::string Id(int n) const { return "#" + std::to_string(madeByInit_ + n); }
    // The listed buffers after the back end's, which must still lead the list unchanged.
    std::vector<DeviceResource*> Listed(const std::vector<DeviceResource*>& list, const std::vector<DeviceResource*>& own)
    {
        EXPECT_GE(list.size(), own.size());
        // The expectation above does not stop the function, so this return keeps the iterator
        // arithmetic below from running past the end of a list that is too short.
        if (list.size() < own.size())
            return list;
        EXPECT_TRUE(std::equal(own.begin(), own.end(), list.begin()));
        return std::vector<DeviceResource*>(list.begin() + std::ptrdiff_t(own.size()), list.end());
    }
    std::vector<DeviceResource*> VertexListed() { return Listed(F().vertexResources, ownVertices_); }
    std::vector<DeviceResource*> IndexListed() { return Listed(F().indexResources, ownIndices_); }
    gfx::RecordingDevice& Device() { return rig.Device(); }

    RecordingRig rig;

private:
    int madeByInit_ = 0;
    std::vector<DeviceResource*> ownVertices_;
    std::vector<DeviceResource*> ownIndices_;
};

// The limit is 65536 vertices because the highest index is then 65535, the largest 16-bit value;
// one vertex more needs 32 bits. Six indices take 12 bytes in the narrow form and 24 in the wide
// one. Releasing the first buffer must close the gap without reordering the rest, and the device
// must end with as many live resources as it had at the start.
TEST_F(Buffers, IndexWidthFollowsTheVertexCount)
{
    const int liveAtStart = Device().LiveResetSensitiveResources();
    IndexBuffer* narrow = F().CreateIndexBuffer(6, 65536);
    IndexBuffer* wide = F().CreateIndexBuffer(6, 65537);
    DynamicIndexBuffer* dnarrow = F().CreateDynamicIndexBuffer(6, 65536);
    DynamicIndexBuffer* dwide = F().CreateDynamicIndexBuffer(6, 65537);
    EXPECT_EQ(narrow->Format(), gfx::IndexFormat::Index16);
    EXPECT_EQ(wide->Format(), gfx::IndexFormat::Index32);
    EXPECT_EQ(dnarrow->Format(), gfx::IndexFormat::Index16);
    EXPECT_EQ(dwide->Format(), gfx::IndexFormat::Index32);
    EXPECT_NE(dynamic_cast<IndexBuffer16*>(narrow), nullptr);
    EXPECT_NE(dynamic_cast<DynamicIndexBuffer32*>(dwide), nullptr);
    EXPECT_EQ(rig.log->Calls("CreateIndexBuffer"),
              (std::vector<std::string>{"CreateIndexBuffer 12 16 Static -> " + Id(1),
                                        "CreateIndexBuffer 24 32 Static -> " + Id(2),
                                        "CreateIndexBuffer 12 16 Dynamic -> " + Id(3),
                                        "CreateIndexBuffer 24 32 Dynamic -> " + Id(4)}));
    EXPECT_EQ(IndexListed().size(), 4u);
    F().ReleaseIndexBuffer(narrow);
    EXPECT_EQ(IndexListed(), (std::vector<DeviceResource*>{wide, dnarrow, dwide}));
    F().ReleaseIndexBuffer(wide);
    F().ReleaseDynamicIndexBuffer(dnarrow);
    F().ReleaseDynamicIndexBuffer(dwide);
    EXPECT_TRUE(IndexListed().empty());
    EXPECT_EQ(Device().LiveResetSensitiveResources(), liveAtStart);
}

TEST_F(Buffers, SixteenBitUploadKeepsTheLowBits)
{
    IndexBuffer* ib = F().CreateIndexBuffer(4, 100);
    // 70000 does not fit 16 bits and is stored as 70000 - 65536 = 4464. The range starts at index
    // 1 and holds two, which makes the lock 2 bytes in and 4 bytes long.
    ib->indices = {1, 70000, 65535, 3};
    const Range r{1, 2};
    ib->Upload(&r);
    EXPECT_TRUE(rig.log->Contains("Lock " + Id(1) + " 2 4 Normal"));
    const auto& bytes = *Device().Contents(*ib->deviceIndices);
    uint16_t stored[4];
    std::memcpy(stored, bytes.data(), 8);
    EXPECT_EQ(stored[0], 0u);  // not in the range
    EXPECT_EQ(stored[1], 4464u);
    EXPECT_EQ(stored[2], 65535u);
    F().ReleaseIndexBuffer(ib);
}

TEST_F(Buffers, StaticVertexUploadCopiesTheRange)
{
    VertexBuffer* vb = F().CreateVertexBuffer(37, 32, 4);
    EXPECT_TRUE(rig.log->Contains("CreateVertexBuffer 128 Dynamic -> " + Id(1)));
    EXPECT_EQ(vb->vertexFormat, gfx::kVertexPosition | gfx::kVertexNormal | gfx::kVertexTex1);
    EXPECT_EQ(vb->stride, 32);
    for (size_t i = 0; i < vb->vertices.size(); ++i)
        vb->vertices[i] = static_cast<uint8_t>(i);
    // Vertex 2 at a stride of 32 covers bytes 64 to 95. Each source byte holds its own offset, so
    // a copy from the wrong place would show, and the zeros at 63 and 96 prove that the neighbours
    // were not written.
    const Range r{2, 1};
    vb->Upload(&r);
    EXPECT_TRUE(rig.log->Contains("Lock " + Id(1) + " 64 32 Normal"));
    const auto& bytes = *Device().Contents(*vb->deviceVertices);
    EXPECT_EQ(bytes[63], 0);
    EXPECT_EQ(bytes[64], 64);
    EXPECT_EQ(bytes[95], 95);
    EXPECT_EQ(bytes[96], 0);
    F().ReleaseVertexBuffer(vb);
}

TEST_F(Buffers, RangesOutsideTheBufferAreRejectedWhole)
{
    LogCapture logs;
    VertexBuffer* vb = F().CreateVertexBuffer(1, 12, 4);
    IndexBuffer* ib = F().CreateIndexBuffer(4, 4);
    DynamicVertexBuffer* dvb = F().CreateDynamicVertexBuffer(1, 12, 4);
    DynamicIndexBuffer* dib16 = F().CreateDynamicIndexBuffer(4, 4);
    DynamicIndexBuffer* dib32 = F().CreateDynamicIndexBuffer(4, 70000);
    rig.log->Clear();
    // Each range breaks the four-element limit in its own way: a negative start, an end at 5, a
    // negative count, a sum beyond the largest 32-bit int, and a count of 5. The fourth would slip
    // through a check that adds start and count in 32 bits and wraps to a negative number. None
    // may be cut down to the part that fits.
    const Range bad[] = {{-1, 2}, {3, 2}, {0, -1}, {2147483000, 1000}, {0, 5}};
    for (const Range& r : bad) {
        vb->Upload(&r);
        ib->Upload(&r);
        EXPECT_EQ(dvb->Lock(&r, 1), LockFailed);
        // Writes after a failed lock go to scratch memory, not past the buffer.
        std::memset(dvb->VertexAt(0), 0xFF, 12);
        std::memset(dvb->VertexAt(5), 0xFF, 12);
        dvb->Unlock();
        EXPECT_EQ(dib16->Lock(&r, 1), LockFailed);
        dib16->IndexAt(0) = 9;
        dib16->Unlock();
        EXPECT_EQ(dib32->Lock(&r, 1), LockFailed);
        dib32->IndexAt(3) = 9;
        dib32->Unlock();
    }
    vb->Upload(nullptr);
    EXPECT_EQ(dvb->Lock(nullptr, 0), LockFailed);
    // The log was cleared after the buffers were made, so these zeros cover every rejected upload
    // and lock above. A refused range must not reach the device, and an Unlock after a failed Lock
    // must not either.
    EXPECT_EQ(rig.Calls("Lock"), 0u);
    EXPECT_EQ(rig.Calls("Unlock"), 0u);
    int errors = 0;
    for (const auto& l : logs.lines)
        errors += l.first == 1 ? 1 : 0;
    EXPECT_GE(errors, 5);

    // Inside the locked range works; an index past it writes nothing.
    const Range good{1, 2};
    // VertexAt counts from the start of the locked range. With the range starting at vertex 1,
    // VertexAt(1) is vertex 2 at byte 24, and VertexAt(2) would be vertex 3 at byte 36, which has
    // to stay zero.
    ASSERT_EQ(dvb->Lock(&good, 0), LockOk);
    std::memset(dvb->VertexAt(1), 0x11, 12);
    std::memset(dvb->VertexAt(2), 0x22, 12);  // outside the locked two vertices
    dvb->Unlock();
    const auto& bytes = *Device().Contents(*dvb->deviceVertices);
    EXPECT_EQ(bytes[24], 0x11);
    EXPECT_EQ(bytes[36], 0);
    F().ReleaseVertexBuffer(vb);
    F().ReleaseIndexBuffer(ib);
    F().ReleaseDynamicVertexBuffer(dvb);
    F().ReleaseDynamicIndexBuffer(dib16);
    F().ReleaseDynamicIndexBuffer(dib32);
}

// Creation with an unusable size still returns an object, which must be released like any other.
// The cases are a negative count, a stride of 0, and 1 << 30 indices, which at 2 bytes each come
// to 2^31 bytes, one more than a signed 32-bit size can hold. Such a buffer has no elements, so
// locking even one vertex fails.
TEST_F(Buffers, NonsenseSizesMakeEmptyBuffers)
{
    LogCapture logs;
    VertexBuffer* vb = F().CreateVertexBuffer(1, 12, -5);
    DynamicVertexBuffer* dvb = F().CreateDynamicVertexBuffer(1, 0, 10);
    IndexBuffer* ib = F().CreateIndexBuffer(1 << 30, 10);
    EXPECT_TRUE(vb->vertices.empty());
    EXPECT_EQ(vb->deviceVertices, nullptr);
    EXPECT_EQ(dvb->vertexCount, 0);
    EXPECT_TRUE(ib->indices.empty());
    const Range r{0, 1};
    EXPECT_EQ(dvb->Lock(&r, 1), LockFailed);
    F().ReleaseVertexBuffer(vb);
    F().ReleaseDynamicVertexBuffer(dvb);
    F().ReleaseIndexBuffer(ib);
}

TEST_F(Buffers, LockModesAndOffsets)
{
    DynamicVertexBuffer* dvb = F().CreateDynamicVertexBuffer(57, 28, 100);
    DynamicIndexBuffer* dib = F().CreateDynamicIndexBuffer(100, 100);
    struct Case {
        int mode;
        const char* name;
    } cases[] = {{0, "Normal"}, {1, "Discard"}, {2, "NoOverwrite"}, {3, "Discard"}};
    // The range of 4 from element 10 gives 280 and 112 bytes at a stride of 28, and 20 and 8 bytes
    // for 16-bit indices. Mode 3 must act like mode 1. The log is cleared on each pass so that it
    // holds just that pass's two locks.
    for (const Case& c : cases) {
        rig.log->Clear();
        const Range r{10, 4};
        ASSERT_EQ(dvb->Lock(&r, c.mode), LockOk);
        dvb->Unlock();
        ASSERT_EQ(dib->Lock(&r, c.mode), LockOk);
        dib->Unlock();
        EXPECT_EQ(rig.log->Calls("Lock"),
                  (std::vector<std::string>{"Lock " + Id(1) + " 280 112 " + c.name,
                                            "Lock " + Id(2) + " 20 8 " + c.name}));
    }
    const Range r{0, 2};
    ASSERT_EQ(dvb->Lock(&r, 1), LockOk);
    EXPECT_EQ(dvb->VertexAt(1), dvb->locked + 28);
    dvb->Unlock();
    F().ReleaseDynamicVertexBuffer(dvb);
    F().ReleaseDynamicIndexBuffer(dib);
}

// A value assigned through IndexAt may wait until the next IndexAt call or Unlock before it is in
// the buffer. Code that reads the device contents must not count on the latest index before the
// lock is closed.
TEST_F(Buffers, SixteenBitDynamicIndicesReachTheBufferAtTheNextWriteOrUnlock)
{
    auto* dib = F().CreateDynamicIndexBuffer(4, 10);
    auto indexAt = [&](int i) -> uint16_t {
        uint16_t v;
        std::memcpy(&v, Device().Contents(*dib->deviceIndices)->data() + 2 * i, 2);
        return v;
    };
    const Range r{0, 4};
    ASSERT_EQ(dib->Lock(&r, 1), LockOk);
    dib->IndexAt(0) = 5;
    dib->IndexAt(1) = 6;
    // The buffer is still locked here; the call for index 1 is what has stored the 5. The 6 is
    // looked for only after Unlock.
    EXPECT_EQ(indexAt(0), 5);
    dib->Unlock();
    EXPECT_EQ(indexAt(1), 6);

    // IndexAt(0) is now index 2 of the buffer, since the lock starts there. 70001 keeps its low 16
    // bits, 4465.
    const Range one{2, 1};
    ASSERT_EQ(dib->Lock(&one, 0), LockOk);
    dib->IndexAt(0) = 70001;
    dib->Unlock();
    EXPECT_EQ(indexAt(2), 70001 - 65536);
    F().ReleaseDynamicIndexBuffer(dib);
}

TEST_F(Buffers, ThirtyTwoBitDynamicIndicesGoStraightIn)
{
    auto* dib = F().CreateDynamicIndexBuffer(4, 100000);
    const Range r{1, 2};
    ASSERT_EQ(dib->Lock(&r, 1), LockOk);
    // 99999 is beyond 16 bits and must come back whole. The lock starts at index 1, so IndexAt(0)
    // is found in stored[1] and IndexAt(1) in stored[2].
    dib->IndexAt(0) = 99999;
    dib->IndexAt(1) = 7;
    dib->Unlock();
    int32_t stored[4];
    std::memcpy(stored, Device().Contents(*dib->deviceIndices)->data(), 16);
    EXPECT_EQ(stored[1], 99999);
    EXPECT_EQ(stored[2], 7);
    F().ReleaseDynamicIndexBuffer(dib);
}

TEST_F(Buffers, ReleaseKeepsTheOrderOfTheOthersAndForgetsUnlistedBuffersToo)
{
    VertexBuffer* a = F().CreateVertexBuffer(1, 12, 1);
    DynamicVertexBuffer* b = F().CreateDynamicVertexBuffer(1, 12, 1);
    VertexBuffer* c = F().CreateVertexBuffer(1, 12, 1);
    F().ReleaseDynamicVertexBuffer(b);
    EXPECT_EQ(VertexListed(), (std::vector<DeviceResource*>{a, c}));
    // Not made by the facility: released and deleted all the same.
    auto* stray = new VertexBuffer(&F(), gfx::kVertexPosition, 12, 1);
    stray->Create();
    F().ReleaseVertexBuffer(stray);
    // The stray was never listed, so releasing it must leave both a and c in place.
    EXPECT_EQ(VertexListed().size(), 2u);
    // The facility deletes what is left when it goes.
}

} // namespace
} // namespace zk
