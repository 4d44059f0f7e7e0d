/*
 * Serves typed reads from a byte block that it points to but does not copy, so the block must
 * outlive the stream. The numeric reads all go through Read, which copies what is left, fills the
 * rest with zeros and still moves the position by the full request. Running out of data therefore
 * shows up as zeros, not as an error. The searches and string reads find nothing and leave the
 * position where it was.
 */
#pragma once

#include "engine/core/InputStream.h"

#include <cstdint>
#include <cstring>

namespace zk {

// An InputStream over a byte block with FileStream's end-of-data behaviour (missing bytes read
// as 0), so that the fuzz targets drive the readers without touching the disk.
class MemoryInputStream : public InputStream {
public:
    MemoryInputStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t ReadByte() override
    {
        uint8_t b = 0;
        Read(&b, 1);
        return b;
    }
    int16_t ReadShort() override
    {
        uint8_t b[2];
        Read(b, 2);
        return static_cast<int16_t>(b[0] | (b[1] << 8));
    }
    int32_t ReadInt() override
    {
        uint8_t b[4];
        Read(b, 4);
        // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more
        // shifted by 24 would not fit a signed int.
        return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                    (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
    }
    float ReadFloat() override
    {
        const int32_t bits = ReadInt();
        float f = 0.0f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    double ReadDouble() override
    {
        uint8_t b[8];
        Read(b, 8);
        double d = 0.0;
        std::memcpy(&d, b, 8);
        return d;
    }
    void Read(void* buffer, int32_t n) override
    {
        if (n <= 0) return;
        const size_t want = static_cast<size_t>(n);
        // With 5 bytes held and the position at 3, a request for 4 copies 2, writes 2 zeros and
        // moves the position to 7. The comparison then gives 0 for later calls, where a plain
        // subtraction would wrap to a huge count.
        const size_t have = position_ < size_ ? size_ - position_ : 0;
        const size_t got = want < have ? want : have;
        if (got > 0) std::memcpy(buffer, data_ + position_, got);
        std::memset(static_cast<uint8_t*>(buffer) + got, 0, want - got);
        position_ += want;
    }
    void SkipToNul() override
    {
        while (position_ < size_ && data_[position_++] != 0) {
        }
    }
    bool FindWithin(const SharedString&, int32_t) override { return false; }
    bool Find(const SharedString&) override { return false; }
    SharedString ReadString() override { return SharedString(); }
    SharedString ReadEncodedString() override { return SharedString(); }
    void Skip(int32_t n) override
    {
        if (n > 0) position_ += static_cast<size_t>(n);
    }
    void SetBuffer(char*, int32_t) override {}

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

}  // namespace zk
