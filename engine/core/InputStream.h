/*
 * Lets a parser pull bytes, numbers, strings and raw blocks in sequence without knowing where they
 * come from; each operation is pure virtual, so position, bounds and failure handling belong to
 * the implementation.
 */
#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>

namespace zk {

// Little-endian binary reader interface (FileStream is the implementation).
class InputStream {
public:
    // Virtual so that a reader can be destroyed through an InputStream pointer.
    virtual ~InputStream() = default;
    virtual uint8_t ReadByte() = 0;
    virtual int16_t ReadShort() = 0;
    virtual int32_t ReadInt() = 0;
    virtual float ReadFloat() = 0;
    virtual double ReadDouble() = 0;
    virtual void Read(void* buffer, int32_t n) = 0;
    virtual void SkipToNul() = 0;
    virtual bool FindWithin(const SharedString& pattern, int32_t limit) = 0;
    virtual bool Find(const SharedString& pattern) = 0;
    virtual SharedString ReadString() = 0;
    virtual SharedString ReadEncodedString() = 0;
    virtual void Skip(int32_t n) = 0;
    virtual void SetBuffer(char* buffer, int32_t size) = 0;
};

}  // namespace zk
