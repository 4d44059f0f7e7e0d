#pragma once

#include "engine/core/Range.h"
#include "engine/core/Rect.h"
#include "engine/core/SharedString.h"
#include "engine/base/FloatRect.h"

#include <cstdint>

namespace zk {

class Font;
class Shader;
class Sprite;
class TextureHandle;

// Blend modes of 2D drawing.
constexpr int BlendOpaque = 0;
constexpr int BlendAlpha = 1;
constexpr int BlendAdditive = 3;

// Alignment flags: imageAlign moves a position against the image, screenAlign by the screen.
constexpr int AlignCenterY = 2;
constexpr int AlignBottom = 4;
constexpr int AlignCenterX = 16;
constexpr int AlignRight = 32;

// All 2D output: screen-space quads batched by texture and blend state. Colours are four bytes
// alpha, red, green, blue; a null colour is opaque white.
class SpriteRenderer {
public:
    virtual ~SpriteRenderer() = default;

    virtual void DrawTexture(TextureHandle* texture, const Rect* source, const float position[2],
                             const uint8_t colour[4], int blendMode) = 0;
    virtual void DrawTextureStretched(TextureHandle* texture, const Rect* source,
                                      const FloatRect* destination, const uint8_t colour[4],
                                      int blendMode) = 0;
    virtual void DrawTextureTransformed(TextureHandle* texture, const Rect* source,
                                        const float position[2], const float matrix[4],
                                        const uint8_t colour[4], int blendMode) = 0;
    virtual void FillRectF(const FloatRect* rectangle, const uint8_t colour[4], Shader* block) = 0;
    virtual void FillRect(const FloatRect* rectangle, const uint8_t colour[4]) = 0;
    // The whole texture stretched over the whole current viewport (the HUD's cloud frames).
    virtual void DrawTextureFullScreen(TextureHandle* texture, const uint8_t colour[4], int blendMode)
    {
        DrawTextureStretched(texture, nullptr, nullptr, colour, blendMode);
    }

    // The aligned drawing and text operations. Virtual here so that the runtime layer (the
    // engine's statistics overlay) reaches them without linking the back end.
    virtual void DrawSprite(Sprite* sprite, const Rect* clip, const float position[2],
                            const uint8_t colour[4], int blendMode) = 0;
    virtual void DrawTextureAligned(TextureHandle* texture, const Rect* source, int imageAlign,
                                    const float position[2], int screenAlign,
                                    const uint8_t colour[4], int blendMode) = 0;
    virtual void DrawSpriteAligned(Sprite* sprite, const Rect* clip, int imageAlign,
                                   const float position[2], int screenAlign,
                                   const uint8_t colour[4], int blendMode) = 0;
    virtual void DrawTextureTransformedAligned(TextureHandle* texture, const Rect* source,
                                               const float position[2], const float matrix[4],
                                               int screenAlign, const uint8_t colour[4],
                                               int blendMode) = 0;
    virtual void FillRectAligned(const FloatRect* rectangle, int screenAlign,
                                 const uint8_t colour[4]) = 0;
    // font null = the engine's default font.
    virtual void DrawText(const SharedString& text, const float position[2], int screenAlign,
                          const uint8_t colour[4], Font* font, bool shadow) = 0;
    virtual void DrawTextRange(const SharedString& text, const Range* range, const float position[2],
                               int screenAlign, const uint8_t colour[4], Font* font,
                               bool shadow) = 0;
};

}  // namespace zk
