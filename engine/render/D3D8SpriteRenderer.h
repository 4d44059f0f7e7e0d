#pragma once

#include "engine/render/ShaderDesc.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/core/Rect.h"

#include <cstdint>

namespace zk {

class D3D8RenderFacility;
class DynamicVertexBuffer;
class IndexBuffer;
class RenderFacility;
struct DeviceTexture;

// Screen-space quads with pre-transformed vertices, collected in one dynamic vertex buffer so
// that a run of quads sharing texture and blend state reaches the device as one indexed draw
// of two triangles a quad.
// Vertices follow Direct3D's pixel convention (pixel centres on integers, texel centres at
// (i + 0.5) / size); the device layer maps it onto its own, so images land texel for pixel.
class D3D8SpriteRenderer final : public SpriteRenderer {
public:
    static constexpr int32_t MaxQuads = 5000;
    static constexpr int32_t VertexCount = 20000;
    static constexpr int32_t IndexCount = 30000;
    static constexpr int32_t VertexStride = 28;
    static constexpr int VertexFormat = 0x001 | 0x002 | 0x008 | 0x020;  // XYZRHW | DIFFUSE | TEX1

    struct Vertex {
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(Vertex) == VertexStride);

    explicit D3D8SpriteRenderer(D3D8RenderFacility* facility);
    ~D3D8SpriteRenderer() override;
    D3D8SpriteRenderer(const D3D8SpriteRenderer&) = delete;
    D3D8SpriteRenderer& operator=(const D3D8SpriteRenderer&) = delete;

    void DrawTexture(TextureHandle* texture, const Rect* source, const float position[2], const uint8_t colour[4],
                     int blendMode) override;
    void DrawTextureStretched(TextureHandle* texture, const Rect* source, const FloatRect* destination,
                              const uint8_t colour[4], int blendMode) override;
    void DrawTextureTransformed(TextureHandle* texture, const Rect* source, const float position[2],
                                const float matrix[4], const uint8_t colour[4], int blendMode) override;
    void FillRectF(const FloatRect* rectangle, const uint8_t colour[4], Shader* block) override;
    void FillRect(const FloatRect* rectangle, const uint8_t colour[4]) override;

    void DrawSprite(Sprite* sprite, const Rect* clip, const float position[2], const uint8_t colour[4],
                    int blendMode) override;
    void DrawTextureAligned(TextureHandle* texture, const Rect* source, int imageAlign, const float position[2],
                            int screenAlign, const uint8_t colour[4], int blendMode) override;
    void DrawSpriteAligned(Sprite* sprite, const Rect* clip, int imageAlign, const float position[2],
                           int screenAlign, const uint8_t colour[4], int blendMode) override;
    void DrawTextureTransformedAligned(TextureHandle* texture, const Rect* source, const float position[2],
                                       const float matrix[4], int screenAlign, const uint8_t colour[4],
                                       int blendMode) override;
    void FillRectAligned(const FloatRect* rectangle, int screenAlign, const uint8_t colour[4]) override;
    void DrawText(const SharedString& text, const float position[2], int screenAlign, const uint8_t colour[4],
                  Font* font, bool shadow) override;
    void DrawTextRange(const SharedString& text, const Range* range, const float position[2], int screenAlign,
                       const uint8_t colour[4], Font* font, bool shadow) override;

    // Makes the vertex and index buffers (again) and fills the index buffer. The facility lists
    // both, so a device reset releases and refills them with its other buffers.
    void CreateBuffers();
    // Draws the collected quads, if any.
    void Flush();

    int32_t QuadCount() const { return quadCount_; }
    int32_t CurrentBlock() const { return currentBlock_; }

    Shader* blocks[3] = {};
    ShaderDesc blockDescs[3];

private:
    // Binds the texture (or none) on stage 0 and selects the block of the blend mode; false
    // when nothing can be drawn.
    void Prepare(TextureHandle* texture, int blendMode);
    void SelectBlock(int block);
    // Binds the texture (or none) on stage 0, through the texture manager when there is one.
    void BindTexture(TextureHandle* texture);
    void AddQuad(const Vertex (&quad)[4]);
    // A quad of the bound texture: with hidden work left out, blended by the texture's alpha and
    // that texture's ink known, drawn only where its ink can reach (under a scissor of its own,
    // so the quad and its sampling stay as they were), or not at all when it has none.
    void AddTexturedQuad(const Vertex (&quad)[4], const DeviceTexture& record);
    // An untextured quad of the colour over the rectangle (null = the viewport).
    void AddSolidQuad(const FloatRect* rectangle, const uint8_t colour[4]);
    static uint32_t PackColour(const uint8_t colour[4]);
    // Texture coordinates of a source rectangle (null = whole texture) of the record.
    static void SourceUv(const DeviceTexture& record, const Rect* source, float uv[4]);
    void ScreenAlign(float& x, float& y, int screenAlign) const;

    D3D8RenderFacility* facility_;
    int32_t currentBlock_ = 0;
    int32_t quadCount_ = 0;
    // The most texels a pixel of the queued quads spans, when all of them are known (else 0).
    double batchTexelsPerPixel_ = 0.0;
    DynamicVertexBuffer* vertexBuffer_ = nullptr;
    IndexBuffer* indexBuffer_ = nullptr;
};

// The render-target pixels a quad can change when it blends by its texture's alpha: those its
// texture's ink reaches through the linear filter (with a texel and a pixel to spare for the
// rasteriser's rounding), as found from the quad's corners. False where that cannot be said:
// no ink known, a degenerate quad, or one drawn smaller than its texels (its pixels could read
// other mip levels than the first). The lod bias is the texture's with the manager's offset.
bool InkedPixels(const D3D8SpriteRenderer::Vertex (&quad)[4], const DeviceTexture& record, float lodBias, Rect& out);

// The image-side half of an alignment: x and y move against an image of w x h pixels.
void AlignToImage(float& x, float& y, int w, int h, int imageAlign);
// The screen-side half: x and y move by a screen of w x h pixels.
void AlignToScreen(float& x, float& y, int w, int h, int screenAlign);

// The facility's SetViewportAligned: moves both corners of the rectangle by the screen
// alignment, against the current display mode's size, and sets the viewport (null = the whole
// back buffer, unmoved).
void SetViewportAligned(RenderFacility& facility, const Rect* rectangle, int screenAlign);

}  // namespace zk
