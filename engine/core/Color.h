#pragma once

#include <cstdint>

namespace zk {

// Byte 0 is alpha, bytes 1 to 3 the colour channels in the order Set takes them (red, green, blue
// for 2D drawing). Not a device colour value: the drawing code packs it itself.
struct Color {
    uint8_t a = 0;
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    void Set(uint8_t c1, uint8_t c2, uint8_t c3, float alpha)
    {
        r = c1;
        g = c2;
        b = c3;
        // Truncated toward zero; kept inside the byte so an alpha beyond 0..1 cannot wrap.
        const float scaled = alpha * 255.0f;
        a = scaled >= 255.0f ? 255 : (scaled > 0.0f ? static_cast<uint8_t>(scaled) : 0);
    }

    void SetWhite() { a = r = g = b = 255; }
};

static_assert(sizeof(Color) == 4);

} // namespace zk
