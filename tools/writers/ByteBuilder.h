#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace zk {

// Appends little-endian values to a byte array; the writers encode whole files with it.
class ByteBuilder {
public:
    void Byte(uint8_t v) { bytes.push_back(v); }
    void Int(int32_t v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    void Float(float v)
    {
        int32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        Int(bits);
    }
    void Raw(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    // An i32 length and the bytes.
    void String(const SharedString& s)
    {
        Int(s.Length());
        Raw(s.View().data(), s.View().size());
    }

    std::vector<uint8_t> bytes;
};

}  // namespace zk
