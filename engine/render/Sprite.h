#pragma once

#include "engine/core/Rect.h"
#include "engine/core/SharedString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class TextureHandle;

// A rectangle of the sprite's pixels and the texture holding exactly those pixels. Each tile's
// left and top are whole multiples of its width and height, and tile textures wrap: drawing a
// part of a sprite relies on both.
struct SpriteTile {
    Rect rect;
    std::unique_ptr<TextureHandle> handle;
};

// A 2D image of any size cut into tiles that each fit the device's largest texture, row by row:
// tile (row, column) at index row x columns + column. A default sprite is empty.
class Sprite {
public:
    Sprite();
    ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // A new sprite with the same tiles, each with its own handle on the same texture.
    Sprite* Clone() const;
    bool IsEmpty() const { return tiles.empty(); }

    int32_t width = 0;
    int32_t height = 0;
    std::vector<SpriteTile> tiles;
    int32_t columns = 0;
    int32_t rows = 0;
};

// A sprite request: the file to read and the sprite to fill.
struct SpriteEntry {
    SharedString name = "Invalid sprite";
    Sprite* sprite = nullptr;
};

}  // namespace zk
