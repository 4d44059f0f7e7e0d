#pragma once

// Writes a captured picture for a reviewer: <stem>.ppm and, beside it, <stem>.png, which any
// image viewer opens. Pixels are A8R8G8B8 values, rows top to bottom. Header-only, for tests.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace port::gfx::testing {

namespace detail {

inline uint32_t Crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    const uint32_t* t = table.data();
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t* end = data + size; data != end; ++data) crc = t[(crc ^ *data) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

inline void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out.push_back(uint8_t(v >> shift));
}

inline void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body) {
    PutBig32(out, uint32_t(body.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    PutBig32(out, Crc32(&out[start], out.size() - start));
}

}  // namespace detail

// The pixels' R, G, B bytes, rows top to bottom; with filterBytes, each row after a 0 (PNG's
// "no filter"). Written through plain pointers: the tests run unoptimised, and a picture is a
// million bytes or more.
inline std::vector<uint8_t> RgbRows(const uint32_t* pixels, int width, int height, bool filterBytes) {
    const size_t w = size_t(std::max(width, 0)), h = size_t(std::max(height, 0));
    std::vector<uint8_t> out(h * (w * 3 + (filterBytes ? 1 : 0)));
    uint8_t* o = out.data();
    const uint32_t* p = pixels;
    for (size_t y = 0; y < h; ++y) {
        if (filterBytes) *o++ = 0;
        for (const uint32_t* end = p + w; p != end; ++p, o += 3) {
            o[0] = uint8_t(*p >> 16);
            o[1] = uint8_t(*p >> 8);
            o[2] = uint8_t(*p);
        }
    }
    return out;
}

// A PNG whose image data is a zlib stream of stored (uncompressed) deflate blocks.
inline std::vector<uint8_t> EncodePng(const uint32_t* pixels, int width, int height) {
    const std::vector<uint8_t> raw = RgbRows(pixels, width, height, true);
    const size_t blocks = std::max<size_t>(1, (raw.size() + 65534) / 65535);
    std::vector<uint8_t> z(2 + blocks * 5 + raw.size() + 4);
    uint8_t* o = z.data();
    *o++ = 0x78;
    *o++ = 0x01;
    size_t offset = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - offset);
        const bool last = offset + n == raw.size();
        *o++ = last ? 1 : 0;
        *o++ = uint8_t(n);
        *o++ = uint8_t(n >> 8);
        *o++ = uint8_t(~n);
        *o++ = uint8_t(~n >> 8);
        if (n > 0) std::memcpy(o, raw.data() + offset, n);
        o += n;
        offset += n;
    } while (offset < raw.size());
    // Adler-32, its sums reduced once every 5552 bytes, as often as they can grow without
    // overflowing.
    uint32_t a = 1, b = 0;
    for (const uint8_t *r = raw.data(), *end = raw.data() + raw.size(); r != end;) {
        const uint8_t* stop = r + std::min<size_t>(5552, size_t(end - r));
        for (; r != stop; ++r) {
            a += *r;
            b += a;
        }
        a %= 65521u;
        b %= 65521u;
    }
    const uint32_t adler = (b << 16) | a;
    for (int shift : {24, 16, 8, 0}) *o++ = uint8_t(adler >> shift);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    detail::PutBig32(header, uint32_t(width));
    detail::PutBig32(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    detail::Chunk(png, "IHDR", header);
    detail::Chunk(png, "IDAT", z);
    detail::Chunk(png, "IEND", {});
    return png;
}

// Writes dir/<name>.ppm and dir/<name>.png, making dir; false when either file fails.
inline bool WritePicture(const std::filesystem::path& dir, const std::string& name, const uint32_t* pixels,
                         int width, int height) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool ok = true;
    if (FILE* f = std::fopen((dir / (name + ".ppm")).c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        const std::vector<uint8_t> rgb = RgbRows(pixels, width, height, false);
        ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size() && ok;
        ok = std::fclose(f) == 0 && ok;
    } else {
        ok = false;
    }
    const std::vector<uint8_t> png = EncodePng(pixels, width, height);
    if (FILE* f = std::fopen((dir / (name + ".png")).c_str(), "wb")) {
        ok = std::fwrite(png.data(), 1, png.size(), f) == png.size() && ok;
        ok = std::fclose(f) == 0 && ok;
    } else {
        ok = false;
    }
    return ok;
}

}  // namespace port::gfx::testing
