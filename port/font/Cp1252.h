#pragma once

#include <cstdint>

namespace port::font {

// The Unicode code point of a Windows-1252 byte. The five bytes that the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) give 0, which no face has a glyph for.
char32_t Cp1252ToUnicode(std::uint8_t byte);

} // namespace port::font
