#pragma once

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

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

    // An i32 length and the bytes, each complemented (the game's type and map files).
    void EncodedString(const SharedString& s)
    {
        const std::string_view text = s.View();
        Int(static_cast<int32_t>(text.size()));
        for (const char c : text) Byte(static_cast<uint8_t>(~static_cast<uint8_t>(c)));
    }
    void Vector(const Vector3& v)
    {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }

    std::vector<uint8_t> bytes;
};

}  // namespace zk
