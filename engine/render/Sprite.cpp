/*
 * Copies a sprite tile by tile: the pixels stay shared, while each new tile owns its own handle
 * and one share of the texture.
 */
#include "engine/render/Sprite.h"

#include "engine/render/Texture.h"

namespace zk {

// Defined here because destroying the tiles needs the complete TextureHandle.
Sprite::Sprite() = default;
Sprite::~Sprite() = default;

Sprite* Sprite::Clone() const
{
    auto* copy = new Sprite();
    copy->width = width;
    copy->height = height;
    copy->columns = columns;
    copy->rows = rows;
    copy->tiles.reserve(tiles.size());
    for (const SpriteTile& tile : tiles) {
        SpriteTile t;
        t.rect = tile.rect;
        Texture* texture = tile.handle && tile.handle->texture ? tile.handle->texture->Share() : nullptr;
        t.handle = std::make_unique<TextureHandle>(texture);
        copy->tiles.push_back(std::move(t));
    }
    return copy;
}

}  // namespace zk
