#pragma once

#include "engine/core/InputStream.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <string>

namespace zk {

// Reads from a stream of known size and refuses every read the remaining bytes cannot hold, so
// that a file's counts and lengths are checked before anything is allocated for them. A refused
// read leaves the reader failed; the file readers then reject the file whole.
class BoundedReader {
public:
    BoundedReader(InputStream& in, int64_t size) : in_(in), remaining_(size < 0 ? 0 : size) {}

    int64_t Remaining() const { return remaining_; }
    bool Failed() const { return failed_; }

    bool Byte(uint8_t& out)
    {
        if (!Take(1)) return false;
        out = in_.ReadByte();
        return true;
    }
    bool SignedByte(int32_t& out)
    {
        uint8_t b = 0;
        if (!Byte(b)) return false;
        out = static_cast<int8_t>(b);
        return true;
    }
    bool Int(int32_t& out)
    {
        if (!Take(4)) return false;
        out = in_.ReadInt();
        return true;
    }
    bool Float(float& out)
    {
        if (!Take(4)) return false;
        out = in_.ReadFloat();
        return true;
    }
    bool Bytes(void* out, int64_t n)
    {
        if (n < 0 || n > INT32_MAX || !Take(n)) return Fail();
        in_.Read(out, static_cast<int32_t>(n));
        return true;
    }
    bool Skip(int64_t n)
    {
        if (n < 0 || n > INT32_MAX || !Take(n)) return Fail();
        in_.Skip(static_cast<int32_t>(n));
        return true;
    }
    // A count of records of at least recordBytes each: refused when negative or when the rest of
    // the stream cannot hold that many.
    bool Count(int32_t& out, int64_t recordBytes)
    {
        if (!Int(out)) return false;
        if (out < 0 || static_cast<int64_t>(out) * recordBytes > remaining_) return Fail();
        return true;
    }
    // An i32 length and that many bytes.
    bool String(SharedString& out)
    {
        int32_t length = 0;
        if (!Count(length, 1)) return false;
        std::string text(static_cast<size_t>(length), '\0');
        if (length > 0) in_.Read(text.data(), length);
        remaining_ -= length;
        out = SharedString(std::string_view(text));
        return true;
    }
    // An i32 length and that many bytes, each stored complemented (the game's type files).
    bool EncodedString(SharedString& out)
    {
        SharedString stored;
        if (!String(stored)) return false;
        std::string text(stored.View());
        for (char& c : text) c = static_cast<char>(~static_cast<uint8_t>(c));
        out = SharedString(std::string_view(text));
        return true;
    }
    bool Vector(Vector3& out) { return Float(out.x) && Float(out.y) && Float(out.z); }
    bool Fail()
    {
        failed_ = true;
        return false;
    }

private:
    bool Take(int64_t n)
    {
        if (failed_ || n > remaining_) return Fail();
        remaining_ -= n;
        return true;
    }

    InputStream& in_;
    int64_t remaining_;
    bool failed_ = false;
};

}  // namespace zk
