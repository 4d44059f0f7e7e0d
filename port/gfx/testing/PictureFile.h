#pragma once

// Writes a captured picture for a reviewer: <stem>.ppm and, beside it, <stem>.png, which any
// image viewer opens. Pixels are A8R8G8B8 values, rows top to bottom. Header-only, for tests.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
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
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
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

// A PNG whose image data is a zlib stream of stored (uncompressed) deflate blocks.
inline std::vector<uint8_t> EncodePng(const uint32_t* pixels, int width, int height) {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            raw.push_back(uint8_t(p));
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t offset = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - offset);
        const bool last = offset + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(offset), raw.begin() + std::ptrdiff_t(offset + n));
        offset += n;
    } while (offset < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    detail::PutBig32(z, (b << 16) | a);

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
    const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    bool ok = true;
    if (FILE* f = std::fopen((dir / (name + ".ppm")).c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t p = pixels[i];
            const uint8_t rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
            ok = std::fwrite(rgb, 1, 3, f) == 3 && ok;
        }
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
