/*
 * Counterpart of InputStream for saving: callers emit values in order and the implementation
 * chooses their representation. No types or field names pass through the interface, so a binary
 * reader must ask for the same sequence.
 */
#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>

namespace zk {

// Writer interface: FileWriter (binary, little-endian) and TextFileWriter (text).
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void WriteByte(uint8_t value) = 0;
    virtual void WriteShort(int16_t value) = 0;
    virtual void WriteInt(int32_t value) = 0;
    virtual void WriteFloat(float value) = 0;
    virtual void WriteDouble(double value) = 0;
    virtual void WriteEncodedString(const SharedString& s) = 0;
    virtual void WriteString(const SharedString& s) = 0;
    virtual void Write(const void* buffer, int32_t n) = 0;
    virtual void WriteLine(const SharedString& line) = 0;
};

}  // namespace zk
