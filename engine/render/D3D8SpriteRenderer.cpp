/*
 * Draws textured and plain quads in screen pixels, gathering them in one dynamic vertex buffer so
 * that many go out in a single draw. The drawing calls work out four corners, bind a texture and
 * pick one of three blend blocks; the quad then goes through AddTexturedQuad or straight to
 * AddQuad. Flush draws what has gathered: when the block changes, when the buffer is full, and
 * around draws that need a scissor or shader of their own. The corner order, top left, bottom
 * left, bottom right, top right, is shared by the index pattern and the texel arithmetic.
 */
#include "engine/render/D3D8SpriteRenderer.h"

#include "engine/core/Debugger.h"
#include "engine/base/Engine.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/HiddenWork.h"
#include "engine/base/Font.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk {

namespace gfx = port::gfx;

namespace {

// Pretransformed positions are screen pixels already, so no world or view matrix applies to these
// quads.
constexpr int EngineVertexFormat = VertexPosition | VertexPretransformed | VertexDiffuse | VertexTex1;
// Discard gives up the old contents for fresh memory; no-overwrite promises to leave alone
// vertices a draw may still be reading. AddQuad chooses between them.
constexpr int LockDiscard = 1;
constexpr int LockNoOverwrite = 2;

}  // namespace

// Moves a point from the image's anchor to its top-left corner. The integer halving keeps whole
// positions whole: a width of 101 moves x by 50. Centring wins if the flag for the far edge is set
// as well, and with no flag the point stays.
void AlignToImage(float& x, float& y, int w, int h, int imageAlign)
{
    if (imageAlign & AlignCenterY)
        y -= static_cast<float>(h / 2);
    else if (imageAlign & AlignBottom)
        y -= static_cast<float>(h);
    if (imageAlign & AlignCenterX)
        x -= static_cast<float>(w / 2);
    else if (imageAlign & AlignRight)
        x -= static_cast<float>(w);
}

// The counterpart with the opposite sign: the point is measured from the centre or far edge of a w
// by h area. At a width of 640, x = 10 centred becomes 330, and x = -10 from the right becomes
// 630.
void AlignToScreen(float& x, float& y, int w, int h, int screenAlign)
{
    if (screenAlign & AlignCenterY)
        y += static_cast<float>(h / 2);
    else if (screenAlign & AlignBottom)
        y += static_cast<float>(h);
    if (screenAlign & AlignCenterX)
        x += static_cast<float>(w / 2);
    else if (screenAlign & AlignRight)
        x += static_cast<float>(w);
}

void SetViewportAligned(RenderFacility& facility, const Rect* rectangle, int screenAlign)
{
    facility.SetViewportAligned(rectangle, screenAlign);
}

// Solves the quad's two edges for the change in texels per step along screen x and along screen y,
// and returns the longer of the two. A 64 by 64 texture over 32 by 32 pixels gives 2; drawn at its
// own size it gives 1. The third corner is not read, so the quad must be a parallelogram. A result
// of 0 means not known.
double TexelsPerPixel(const D3D8SpriteRenderer::Vertex (&quad)[4], const DeviceTexture& record)
{
    const double w = record.width, h = record.height;
    const auto& q0 = quad[0];
    const double ex = quad[3].x - q0.x, ey = quad[3].y - q0.y, fx = quad[1].x - q0.x, fy = quad[1].y - q0.y;
    const double es = (quad[3].u - q0.u) * w, et = (quad[3].v - q0.v) * h;
    const double fs = (quad[1].u - q0.u) * w, ft = (quad[1].v - q0.v) * h;
    const double screenDet = ex * fy - fx * ey;
    // Written as negated comparisons so that a NaN also ends here. A quad without area has no
    // usable determinant.
    if (!(std::fabs(screenDet) > 1e-9) || !(w > 0.0) || !(h > 0.0)) return 0.0;
    const double sx = (es * fy - fs * ey) / screenDet, tx = (et * fy - ft * ey) / screenDet;
    const double sy = (fs * ex - es * fx) / screenDet, ty = (ft * ex - et * fx) / screenDet;
    return std::max(std::hypot(sx, tx), std::hypot(sy, ty));
}

// Finds a pixel rectangle outside which the quad reads no ink, by mapping the ink's texel box back
// to the screen. False means no bound could be found and the quad must be drawn whole; true with
// an empty rectangle means that there is nothing to show.
bool InkedPixels(const D3D8SpriteRenderer::Vertex (&quad)[4], const DeviceTexture& record, float lodBias, Rect& out)
{
    if (!record.inkKnown || record.width <= 0 || record.height <= 0) return false;
    const Rect& ink = record.ink;
    if (ink.right <= ink.left || ink.bottom <= ink.top) {
        out = Rect{};
        return true;
    }
    // Texel space: texel i spans i to i + 1. The quad is affine from its first corner along the
    // edges to its fourth (e) and second (f) corners, on the screen and in texels.
    const double w = record.width, h = record.height;
    const auto& q0 = quad[0];
    const double ex = quad[3].x - q0.x, ey = quad[3].y - q0.y, fx = quad[1].x - q0.x, fy = quad[1].y - q0.y;
    const double es = (quad[3].u - q0.u) * w, et = (quad[3].v - q0.v) * h;
    const double fs = (quad[1].u - q0.u) * w, ft = (quad[1].v - q0.v) * h;
    const double screenDet = ex * fy - fx * ey, texelDet = es * ft - fs * et;
    if (!(std::fabs(screenDet) > 1e-9) || !(std::fabs(texelDet) > 1e-9)) return false;
    // Texels a screen pixel spans along x and along y: at most one, or the rasteriser's level
    // (measured by a norm up to the square root of two larger, then biased) could pass the first.
    const bool oneLevel = record.mipFilter == static_cast<uint32_t>(gfx::TextureFilter::None) || lodBias <= -0.5f;
    // The small excess over 1 allows for rounding when a texture is drawn at its own size. Smaller
    // mip levels mix wider areas, so ink could show outside the box computed from the first level.
    if (!oneLevel || TexelsPerPixel(quad, record) > 1.0001) return false;

    // A pixel whose sample lies at s reads texels s - 1/2 and s + 1/2 either side: the ink reaches
    // samples within half a texel round it; one more texel for rounding. A wrapping texture whose
    // ink meets an edge reaches the far side too: no bound on that axis.
    double s0 = ink.left - 1.5, s1 = ink.right + 1.5, t0 = ink.top - 1.5, t1 = ink.bottom + 1.5;
    const auto wrap = static_cast<uint32_t>(gfx::TextureAddress::Wrap);
    const double big = 1e7;
    if (record.addressU == wrap && (ink.left == 0 || ink.right == record.width)) s0 = -big, s1 = big;
    if (record.addressV == wrap && (ink.top == 0 || ink.bottom == record.height)) t0 = -big, t1 = big;
    // From texels back to the screen: the corners of that texel box, and the box round them.
    const double s00 = q0.u * w, t00 = q0.v * h;
    // Starts inside out, so the first corner sets all four bounds.
    double x0 = big, y0 = big, x1 = -big, y1 = -big;
    for (const double s : {s0, s1}) {
        for (const double t : {t0, t1}) {
            const double ds = std::clamp(s, -big, big) - s00, dt = std::clamp(t, -big, big) - t00;
            // Solves ds = a * es + b * fs and dt = a * et + b * ft: a is the share of the edge to
            // the fourth corner, b of the edge to the second. The same shares of the screen edges
            // give the pixel. A rotated quad can put its extremes at any corner, hence all four.
            const double a = (ds * ft - fs * dt) / texelDet, b = (es * dt - ds * et) / texelDet;
            const double x = q0.x + a * ex + b * fx, y = q0.y + a * ey + b * fy;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    // Pixel centres lie on whole coordinates; a pixel to spare each side.
    const double limit = 1e6;
    // Drawn at its own size from x = 100, ink from texel 10 to 20 reaches back to x = 108 and 121,
    // so left becomes 107 and right 123. The clamp comes before the conversion because a double
    // outside the integer range has no defined result.
    out = Rect{static_cast<int32_t>(std::clamp(std::floor(x0) - 1.0, -limit, limit)),
               static_cast<int32_t>(std::clamp(std::floor(y0) - 1.0, -limit, limit)),
               static_cast<int32_t>(std::clamp(std::ceil(x1) + 2.0, -limit, limit)),
               static_cast<int32_t>(std::clamp(std::ceil(y1) + 2.0, -limit, limit))};
    return true;
}

// ---------------------------------------------------------------- set-up

D3D8SpriteRenderer::D3D8SpriteRenderer(D3D8RenderFacility* facility) : facility_(facility)
{
    CreateBuffers();
    Debugger::Get().Log(3, "D3D8SPRITERENDERER: Creating shaders...");
    // The three blocks match Prepare's choices: 0 opaque, 1 alpha, 2 additive. They differ only in
    // blendEnable and destBlend.
    for (int i = 0; i < 3; ++i) {
        ShaderDesc& desc = blockDescs[i];
        desc.lighting = 0;
        desc.depthFunction = 0;
        desc.stages[0].colorOp = 3;  // texture colour and alpha times the vertex colour
        desc.stages[0].alphaOp = 3;
        desc.blendEnable = i > 0 ? 1 : 0;
        desc.sourceBlend = 6;
        desc.destBlend = i == 2 ? 1 : 7;
    }
    Debugger::Get().Log(3, "D3D8SPRITERENDERER: Compiling shaders...");
    for (int i = 0; i < 3; ++i)
        blocks[i] = facility_->AddShader(blockDescs[i]);
    currentBlock_ = 0;
    Debugger::Get().Log(3, "D3D8SPRITERENDERER: Inited successfully");
}

// Quads still waiting are not drawn. The facility must outlive this object, since the shaders and
// both buffers go back to it.
D3D8SpriteRenderer::~D3D8SpriteRenderer()
{
    for (Shader*& block : blocks) {
        if (block) facility_->RemoveShader(block);
        block = nullptr;
    }
    facility_->ReleaseDynamicVertexBuffer(vertexBuffer_);
    facility_->ReleaseIndexBuffer(indexBuffer_);
}

// Releases what is held first, so it can also replace existing buffers. The indices follow a fixed
// pattern and are written once here; later only vertices change.
void D3D8SpriteRenderer::CreateBuffers()
{
    Debugger::Get().Log(3, "D3D8SPRITERENDERER: Creating buffers...");
    facility_->ReleaseDynamicVertexBuffer(vertexBuffer_);
    facility_->ReleaseIndexBuffer(indexBuffer_);
    vertexBuffer_ = facility_->CreateDynamicVertexBuffer(EngineVertexFormat, VertexStride, VertexCount);
    indexBuffer_ = facility_->CreateIndexBuffer(IndexCount, VertexCount);
    Debugger::Get().Log(3, "D3D8SPRITERENDERER: Filling buffers...");
    // Quad q is the two triangles 4q+1, 4q, 4q+2 and 4q+2, 4q, 4q+3: those a strip 4q+1, 4q,
    // 4q+2, 4q+3 makes, vertex for vertex, but as a plain list, so joining quads costs no
    // degenerate triangles.
    for (int32_t q = 0; q < MaxQuads; ++q) {
        // Quad 2 gets 9, 8, 10, 10, 8, 11. The buffers must hold 6 indices and 4 vertices for each
        // of MaxQuads quads.
        int32_t* out = indexBuffer_->indices.data() + 6 * q;
        out[0] = 4 * q + 1;
        out[1] = 4 * q;
        out[2] = 4 * q + 2;
        out[3] = 4 * q + 2;
        out[4] = 4 * q;
        out[5] = 4 * q + 3;
    }
    const Range all{0, IndexCount};
    indexBuffer_->Upload(&all);
    // Quads gathered earlier went with the old vertex buffer; counting from zero also makes the
    // next lock a discarding one.
    quadCount_ = 0;
}

// ---------------------------------------------------------------- batching

uint32_t D3D8SpriteRenderer::PackColour(const uint8_t colour[4])
{
    // No colour means opaque white, which leaves the texture unchanged when multiplied.
    if (colour == nullptr) return 0xFFFFFFFFu;
    // The first byte is alpha: 255, 16, 32, 48 packs to 0xFF102030. The casts come before the
    // shifts because a byte would otherwise be promoted to a signed int, which 255 << 24 does not
    // fit.
    return (uint32_t(colour[0]) << 24) | (uint32_t(colour[1]) << 16) | (uint32_t(colour[2]) << 8) | uint32_t(colour[3]);
}

// Writes left, top, right and bottom in that order, as fractions of the texture. For a source from
// 0 to 32 in a texture 256 wide, the horizontal pair is 0.5 / 256 and 32.5 / 256. A null source
// means the whole texture.
void D3D8SpriteRenderer::SourceUv(const DeviceTexture& record, const Rect* source, float uv[4])
{
    const float w = static_cast<float>(record.width);
    const float h = static_cast<float>(record.height);
    const Rect r = source ? *source : Rect{0, 0, record.width, record.height};
    // Half a texel in: with pixel centres on integer coordinates, pixel i then samples the
    // centre of texel i.
    uv[0] = (static_cast<float>(r.left) + 0.5f) / w;
    uv[1] = (static_cast<float>(r.top) + 0.5f) / h;
    uv[2] = (static_cast<float>(r.right) + 0.5f) / w;
    uv[3] = (static_cast<float>(r.bottom) + 0.5f) / h;
}

void D3D8SpriteRenderer::SelectBlock(int block)
{
    if (block == currentBlock_) return;
    // The waiting quads were added for the old block, and Flush reads currentBlock_, so it must
    // run before the change.
    Flush();
    currentBlock_ = block;
}

void D3D8SpriteRenderer::BindTexture(TextureHandle* texture)
{
    if (facility_->textureManager != nullptr)
        facility_->textureManager->SetTexture(0, texture);
    else
        facility_->SetTexture(0, texture);
}

// Must come before the quad is added, because AddTexturedQuad decides by the block chosen here. A
// blend mode that is none of the three keeps the current block.
void D3D8SpriteRenderer::Prepare(TextureHandle* texture, int blendMode)
{
    BindTexture(texture);
    if (blendMode == BlendOpaque)
        SelectBlock(0);
    else if (blendMode == BlendAlpha)
        SelectBlock(1);
    else if (blendMode == BlendAdditive)
        SelectBlock(2);
}

void D3D8SpriteRenderer::AddQuad(const Vertex (&quad)[4])
{
    if (vertexBuffer_ == nullptr) return;
    // Counted in vertices: the third quad of a batch starts at 8.
    const Range range{quadCount_ * 4, 4};
    // The first quad of a batch takes fresh memory, as the last draw may still be reading the old.
    // The others are appended behind vertices already written, which no-overwrite allows.
    if (vertexBuffer_->Lock(&range, quadCount_ == 0 ? LockDiscard : LockNoOverwrite) == LockOk) {
        // The locked range is the quad's four vertices, one after the other.
        std::memcpy(vertexBuffer_->VertexAt(0), quad, sizeof quad);
        vertexBuffer_->Unlock();
    }
    // A full batch is drawn at once, so the next quad starts again at vertex 0 and the range
    // cannot run past the buffer.
    if (++quadCount_ >= MaxQuads) Flush();
}

// Takes one of three ways: the quad joins the batch, is dropped because no ink falls on visible
// pixels, or is drawn alone under a scissor narrowed to its ink. The last saves blending empty
// pixels at the price of extra draws.
void D3D8SpriteRenderer::AddTexturedQuad(const Vertex (&quad)[4], const DeviceTexture& record)
{
    // The most texels a pixel of the batch spans, so that its draw need not choose a mip level
    // per pixel: known while every quad of it is.
    const double texels = quadCount_ == 0 || batchTexelsPerPixel_ > 0.0 ? TexelsPerPixel(quad, record) : 0.0;
    // To be called right before AddQuad and after any Flush, which clears the bound. Quads of 1.0
    // and 0.5 leave 1.0. One quad with an unknown value sets 0, and that holds until the batch is
    // drawn.
    const auto track = [&] {
        batchTexelsPerPixel_ = texels > 0.0 ? std::max(quadCount_ > 0 ? batchTexelsPerPixel_ : 0.0, texels) : 0.0;
    };
    // Only a blend by the source's alpha leaves the picture as it was where that alpha is 0.
    const bool blended = currentBlock_ == 1 || currentBlock_ == 2;
    const float bias = record.lodBias + (facility_->textureManager ? facility_->textureManager->lodBiasOffset : 0.0f);
    Rect inked;
    // The cheap tests come first; inked is only meaningful once InkedPixels has returned true.
    if (!blended || !SkipHiddenWork() || !InkedPixels(quad, record, bias, inked)) {
        track();
        AddQuad(quad);
        return;
    }
    // The pixels the quad covers at all, a pixel to spare, within the scissor that holds.
    float minX = quad[0].x, maxX = quad[0].x, minY = quad[0].y, maxY = quad[0].y;
    // A rotated quad can have its extremes at any corner, so all four are compared.
    for (const Vertex& v : quad) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    // A scissor already narrowed by someone else must still hold, so it takes the place of the
    // viewport as the limit.
    const Rect& limit = facility_->scissorNarrowed ? facility_->scissor : facility_->viewport;
    const auto clip = [](const Rect& a, const Rect& b) {
        return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
    };
    // Sides can reach about two million pixels after the clamping below, so the product needs 64
    // bits. An inside-out rectangle counts as empty.
    const auto area = [](const Rect& r) {
        return r.right > r.left && r.bottom > r.top ? int64_t{r.right - r.left} * (r.bottom - r.top) : int64_t{0};
    };
    // Clamped before the conversion, which is undefined for a float outside the integer range.
    const auto pixel = [](float v) { return static_cast<int32_t>(std::clamp(v, -1e6f, 1e6f)); };
    const Rect covered = clip(Rect{pixel(std::floor(minX)) - 1, pixel(std::floor(minY)) - 1, pixel(std::ceil(maxX)) + 2,
                                   pixel(std::ceil(maxY)) + 2},
                              limit);
    // The part of the ink box that the quad covers and the limit lets through.
    const Rect kept = clip(inked, covered);
    // No ink within reach: the quad changes nothing.
    if (area(kept) == 0) return;
    // Little to save: not worth a draw of its own.
    if (area(kept) * 8 > area(covered) * 7) {
        // Of 10000 covered pixels, more than 8750 kept means the quad stays in the batch.
        track();
        AddQuad(quad);
        return;
    }
    // The waiting quads must be drawn under the old scissor. The Flush after AddQuad then draws
    // this quad alone, before the old scissor comes back.
    Flush();
    track();
    const bool narrowed = facility_->scissorNarrowed;
    // A copy, not a reference: the facility's own rectangle is about to be replaced.
    const Rect before = facility_->scissor;
    facility_->SetScissorRect(&kept);
    AddQuad(quad);
    Flush();
    // Null stands for no narrowing, so the earlier state returns whether or not a scissor was set.
    facility_->SetScissorRect(narrowed ? &before : nullptr);
}

// Draws the waiting quads as one triangle list with the current block. Without a usable device or
// device buffers they are discarded, as the count is already zero by then.
void D3D8SpriteRenderer::Flush()
{
    if (quadCount_ <= 0) return;
    const int32_t quads = quadCount_;
    // Zeroed before the facility is called, so a Flush reached from within those calls would
    // return at once instead of drawing the same quads twice.
    quadCount_ = 0;
    facility_->SetShader(blocks[currentBlock_]);

    gfx::Device* dev = facility_->UsableDevice();
    if (dev == nullptr || vertexBuffer_ == nullptr || indexBuffer_ == nullptr || !vertexBuffer_->deviceVertices ||
        !indexBuffer_->deviceIndices)
        return;
    const gfx::VertexBuffer* vb = vertexBuffer_->deviceVertices.get();
    // The facility remembers what the device has bound, and the memory must be updated with the
    // device or later draws would skip a needed change. With an empty cache the stream is set each
    // time.
    if (facility_->streamCache.empty() || facility_->streamCache[0] != vb) {
        if (!facility_->streamCache.empty()) facility_->streamCache[0] = vb;
        dev->SetStreamSource(vb, VertexStride);
    }
    const uint32_t format = D3D8RenderFacility::TranslateVertexFormat(EngineVertexFormat);
    if (facility_->currentVertexFormat != format) {
        facility_->currentVertexFormat = format;
        dev->SetVertexFormat(format);
    }
    const gfx::IndexBuffer* ib = indexBuffer_->deviceIndices.get();
    // The indices count from the first vertex of the buffer, where each batch starts, so the base
    // vertex must be 0; another drawer may have left a different one.
    if (facility_->currentIndexBuffer != ib || facility_->currentBaseVertex != 0) {
        facility_->currentIndexBuffer = ib;
        facility_->currentBaseVertex = 0;
        dev->SetIndices(ib, 0);
    }
    // Quads that all read at most so many texels a pixel: the facility may drop the choice of
    // mip level where every pixel stays on the first.
    const double texels = batchTexelsPerPixel_;
    // The next batch must not inherit this bound.
    batchTexelsPerPixel_ = 0.0;
    const float kept = facility_->texelsPerPixelBound[0];
    // Set only when no bound is in force, which is why writing 0 after the draw restores the
    // earlier state.
    const bool bound = SkipHiddenWork() && texels > 0.0 && kept == 0.0f && facility_->boundTextures[0] != nullptr;
    if (bound) facility_->SetTexelsPerPixelBound(0, static_cast<float>(texels));
    facility_->liveStatistics.primitives += static_cast<uint32_t>(2 * quads);
    facility_->liveStatistics.vertices += static_cast<uint32_t>(4 * quads);
    // Three quads draw 12 vertices and 6 triangles, from the start of both buffers.
    dev->DrawIndexed(gfx::PrimitiveType::TriangleList, 0, static_cast<uint32_t>(4 * quads), 0,
                     static_cast<uint32_t>(2 * quads));
    if (bound) facility_->SetTexelsPerPixelBound(0, 0.0f);
}

// ---------------------------------------------------------------- quads

void D3D8SpriteRenderer::DrawTexture(TextureHandle* texture, const Rect* source, const float position[2],
                                     const uint8_t colour[4], int blendMode)
{
    const DeviceTexture* record = texture ? texture->Record() : nullptr;
    // Nothing has been bound or switched yet, so a call without a texture record or position
    // leaves the batch as it was.
    if (record == nullptr || position == nullptr) return;
    Prepare(texture, blendMode);
    float uv[4];
    SourceUv(*record, source, uv);
    // The quad is as large as its source, one pixel to a texel; scaling is left to the stretched
    // and transformed calls.
    const float w = static_cast<float>(source ? source->right - source->left : record->width);
    const float h = static_cast<float>(source ? source->bottom - source->top : record->height);
    // The position counts from the viewport's top-left corner, while the vertices need
    // whole-screen pixels.
    const float x = position[0] + static_cast<float>(facility_->viewport.left);
    const float y = position[1] + static_cast<float>(facility_->viewport.top);
    const uint32_t c = PackColour(colour);
    const Vertex quad[4] = {{x, y, 0.0f, 1.0f, c, uv[0], uv[1]},
                            {x, y + h, 0.0f, 1.0f, c, uv[0], uv[3]},
                            {x + w, y + h, 0.0f, 1.0f, c, uv[2], uv[3]},
                            {x + w, y, 0.0f, 1.0f, c, uv[2], uv[1]}};
    AddTexturedQuad(quad, *record);
}

void D3D8SpriteRenderer::DrawTextureStretched(TextureHandle* texture, const Rect* source,
                                              const FloatRect* destination, const uint8_t colour[4], int blendMode)
{
    const DeviceTexture* record = texture ? texture->Record() : nullptr;
    if (record == nullptr) return;
    Prepare(texture, blendMode);
    float uv[4];
    SourceUv(*record, source, uv);
    const Rect& v = facility_->viewport;
    // Without a destination the viewport is filled. A given one is used as it stands, in screen
    // pixels, with no viewport offset added.
    const FloatRect d = destination ? *destination
                                    : FloatRect{static_cast<float>(v.left), static_cast<float>(v.top),
                                                static_cast<float>(v.right), static_cast<float>(v.bottom)};
    const uint32_t c = PackColour(colour);
    const Vertex quad[4] = {{d.x0, d.y0, 0.0f, 1.0f, c, uv[0], uv[1]},
                            {d.x0, d.y1, 0.0f, 1.0f, c, uv[0], uv[3]},
                            {d.x1, d.y1, 0.0f, 1.0f, c, uv[2], uv[3]},
                            {d.x1, d.y0, 0.0f, 1.0f, c, uv[2], uv[1]}};
    AddTexturedQuad(quad, *record);
}

void D3D8SpriteRenderer::DrawTextureTransformed(TextureHandle* texture, const Rect* source, const float position[2],
                                                const float matrix[4], const uint8_t colour[4], int blendMode)
{
    const DeviceTexture* record = texture ? texture->Record() : nullptr;
    if (record == nullptr || position == nullptr || matrix == nullptr) return;
    Prepare(texture, blendMode);
    float uv[4];
    SourceUv(*record, source, uv);
    const int w = source ? source->right - source->left : record->width;
    const int h = source ? source->bottom - source->top : record->height;
    // The origin lies at the middle of the source, so the matrix turns and scales about it and
    // position is where the middle lands. Odd sizes keep whole corners: a width of 5 runs from -2
    // to 3.
    const float left = static_cast<float>(-(w / 2));
    const float top = static_cast<float>(-(h / 2));
    const float right = static_cast<float>(w - w / 2);
    const float bottom = static_cast<float>(h - h / 2);
    const uint32_t c = PackColour(colour);
    // The matrix is stored row by row: 0, -1, 1, 0 takes the corner (2, 0) to (0, 2), a quarter
    // turn.
    auto corner = [&](float x, float y, float u, float v) {
        return Vertex{matrix[0] * x + matrix[1] * y + position[0], matrix[2] * x + matrix[3] * y + position[1], 0.0f,
                      1.0f, c, u, v};
    };
    const Vertex quad[4] = {corner(left, top, uv[0], uv[1]), corner(left, bottom, uv[0], uv[3]),
                            corner(right, bottom, uv[2], uv[3]), corner(right, top, uv[2], uv[1])};
    AddTexturedQuad(quad, *record);
}

// The caller must have bound no texture and chosen the block, as neither is done here. A null
// rectangle covers the viewport's size from (0, 0). The quad skips the ink test, having no texture
// to test.
void D3D8SpriteRenderer::AddSolidQuad(const FloatRect* rectangle, const uint8_t colour[4])
{
    const FloatRect r = rectangle ? *rectangle
                                  : FloatRect{0.0f, 0.0f, static_cast<float>(facility_->viewportWidth),
                                              static_cast<float>(facility_->viewportHeight)};
    const uint32_t c = PackColour(colour);
    const Vertex quad[4] = {{r.x0, r.y0, 0.0f, 1.0f, c, 0.0f, 0.0f},
                            {r.x0, r.y1, 0.0f, 1.0f, c, 0.0f, 0.0f},
                            {r.x1, r.y1, 0.0f, 1.0f, c, 0.0f, 0.0f},
                            {r.x1, r.y0, 0.0f, 1.0f, c, 0.0f, 0.0f}};
    AddQuad(quad);
}

void D3D8SpriteRenderer::FillRectF(const FloatRect* rectangle, const uint8_t colour[4], Shader* block)
{
    // Quads gathered earlier must be drawn with their own block and texture before either changes.
    Flush();
    BindTexture(nullptr);
    // Drawn at once with the caller's block, which stays on the device afterwards.
    AddSolidQuad(rectangle, colour);
    Shader* kept = blocks[currentBlock_];
    const int keptIndex = currentBlock_;
    if (block != nullptr) {
        // Flush takes its shader from this slot, so the caller's block is lent to it for one draw.
        // Putting the old one back matters: later batches and the destructor use the slot. Flush
        // sets the shader on each draw, so the next batch replaces the caller's.
        blocks[currentBlock_] = block;
        Flush();
        blocks[keptIndex] = kept;
    } else {
        Flush();
    }
}

void D3D8SpriteRenderer::FillRect(const FloatRect* rectangle, const uint8_t colour[4])
{
    BindTexture(nullptr);
    // Alpha 255, or no colour at all, covers the background fully and needs no blending; an alpha
    // of 128 takes block 1. The quad stays in the batch, unlike with FillRectF.
    SelectBlock(colour == nullptr || colour[0] == 255 ? 0 : 1);
    AddSolidQuad(rectangle, colour);
}

// ---------------------------------------------------------------- sprites, alignment, text

void D3D8SpriteRenderer::ScreenAlign(float& x, float& y, int screenAlign) const
{
    // Only the viewport's size counts here; DrawTexture adds its left and top when it builds the
    // quad.
    AlignToScreen(x, y, facility_->viewportWidth, facility_->viewportHeight, screenAlign);
}

// Draws a sprite tile by tile, each tile with its own texture. With a clip window, tiles that do
// not overlap it are skipped and the others are cut to it.
void D3D8SpriteRenderer::DrawSprite(Sprite* sprite, const Rect* clip, const float position[2],
                                    const uint8_t colour[4], int blendMode)
{
    if (sprite == nullptr || position == nullptr) return;
    for (SpriteTile& tile : sprite->tiles) {
        const Rect& t = tile.rect;
        if (clip == nullptr) {
            // The tile's offset inside the sprite is added to the position, which keeps its
            // fraction here; the clipped path below truncates it.
            const float at[2] = {position[0] + static_cast<float>(t.left), position[1] + static_cast<float>(t.top)};
            DrawTexture(tile.handle.get(), nullptr, at, colour, blendMode);
            continue;
        }
        // The clip window is in the sprite's pixels; its top-left corner lands on position.
        if (!(clip->left < t.right && clip->top < t.bottom && clip->right > t.left && clip->bottom > t.top)) continue;
        // The overlap test has passed, so this intersection has a positive width and height.
        const Rect inside{std::max(clip->left, t.left), std::max(clip->top, t.top), std::min(clip->right, t.right),
                          std::min(clip->bottom, t.bottom)};
        // With the window at 100, a tile from 128 and a position of 20, the piece lands at 20 + 28
        // = 48.
        const float at[2] = {std::trunc(position[0]) + static_cast<float>(inside.left - clip->left),
                             std::trunc(position[1]) + static_cast<float>(inside.top - clip->top)};
        // The source stays in sprite coordinates: the tile wraps, and its corner lies on a whole
        // multiple of its size, so these coordinates sample the tile's own texels.
        DrawTexture(tile.handle.get(), &inside, at, colour, blendMode);
    }
}

void D3D8SpriteRenderer::DrawTextureAligned(TextureHandle* texture, const Rect* source, int imageAlign,
                                            const float position[2], int screenAlign, const uint8_t colour[4],
                                            int blendMode)
{
    const DeviceTexture* record = texture ? texture->Record() : nullptr;
    if (record == nullptr || position == nullptr) return;
    float at[2] = {position[0], position[1]};
    // Aligned by the size of the whole texture, even when source selects a part of it.
    AlignToImage(at[0], at[1], record->width, record->height, imageAlign);
    ScreenAlign(at[0], at[1], screenAlign);
    DrawTexture(texture, source, at, colour, blendMode);
}

void D3D8SpriteRenderer::DrawSpriteAligned(Sprite* sprite, const Rect* clip, int imageAlign, const float position[2],
                                           int screenAlign, const uint8_t colour[4], int blendMode)
{
    if (sprite == nullptr || position == nullptr) return;
    float at[2] = {position[0], position[1]};
    // As with textures, the full sprite size counts and not the clip window.
    AlignToImage(at[0], at[1], sprite->width, sprite->height, imageAlign);
    ScreenAlign(at[0], at[1], screenAlign);
    DrawSprite(sprite, clip, at, colour, blendMode);
}

// Takes no image alignment, because DrawTextureTransformed already places the middle of the source
// on the position. The null checks for texture and matrix are left to that call.
void D3D8SpriteRenderer::DrawTextureTransformedAligned(TextureHandle* texture, const Rect* source,
                                                       const float position[2], const float matrix[4],
                                                       int screenAlign, const uint8_t colour[4], int blendMode)
{
    if (position == nullptr) return;
    float at[2] = {position[0], position[1]};
    ScreenAlign(at[0], at[1], screenAlign);
    DrawTextureTransformed(texture, source, at, matrix, colour, blendMode);
}

void D3D8SpriteRenderer::FillRectAligned(const FloatRect* rectangle, int screenAlign, const uint8_t colour[4])
{
    // A null rectangle already means the whole area, and shifting it would push it partly or
    // wholly out of view.
    if (rectangle == nullptr) {
        FillRect(nullptr, colour);
        return;
    }
    FloatRect r = *rectangle;
    // Both corners move by the same amount, so the size stays. At a width of 640 and centred, -50
    // to 50 becomes 270 to 370.
    ScreenAlign(r.x0, r.y0, screenAlign);
    ScreenAlign(r.x1, r.y1, screenAlign);
    FillRect(&r, colour);
}

void D3D8SpriteRenderer::DrawText(const SharedString& text, const float position[2], int screenAlign,
                                  const uint8_t colour[4], Font* font, bool shadow)
{
    const Range all{0, text.Length()};
    DrawTextRange(text, &all, position, screenAlign, colour, font, shadow);
}

// Draws one row of characters from left to right; there are no line breaks. The glyphs share one
// sheet and one blend mode. Without a font the engine's default is used, and without that one
// nothing is drawn.
void D3D8SpriteRenderer::DrawTextRange(const SharedString& text, const Range* range, const float position[2],
                                       int screenAlign, const uint8_t colour[4], Font* font, bool shadow)
{
    if (font == nullptr) {
        Engine* engine = Engine::Instance();
        font = engine != nullptr ? engine->defaultFont.get() : nullptr;
    }
    if (font == nullptr || position == nullptr) return;
    const std::string_view bytes = text.View();
    const int32_t start = range ? std::max(range->start, 0) : 0;
    // The end follows from the range's own start, not the clamped one: a start of -2 with a count
    // of 5 draws the characters 0 to 2. The 64-bit sum cannot overflow.
    const int64_t end = range ? std::min<int64_t>(int64_t{range->start} + range->count, static_cast<int64_t>(bytes.size()))
                              : static_cast<int64_t>(bytes.size());
    int x = static_cast<int>(std::trunc(position[0]));
    const int y = static_cast<int>(std::trunc(position[1]));
    const float shadowY = std::trunc(position[1] + 2.0f);
    // Black at half the text's alpha; without a colour it is 127, the same as for opaque text.
    const uint8_t shadowColour[4] = {static_cast<uint8_t>(colour ? colour[0] / 2 : 127), 0, 0, 0};
    for (int64_t i = start; i < end; ++i) {
        // Made unsigned before it is used as an index, since bytes from 128 up could otherwise be
        // negative.
        const auto c = static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
        // A zero byte ends the text even if the range goes on.
        if (c == 0) break;
        const FloatRect& g = font->glyphs[c];
        const Rect source{static_cast<int32_t>(g.x0), static_cast<int32_t>(g.y0), static_cast<int32_t>(g.x1),
                          static_cast<int32_t>(g.y1)};
        if (shadow) {
            // The shadow lies 5 pixels to the right and is drawn before its own glyph. Where it
            // reaches into the next character's cell, that glyph is drawn later and so comes out
            // on top.
            const float at[2] = {static_cast<float>(x + 5), shadowY};
            DrawTextureAligned(font->sheet, &source, 0, at, screenAlign, shadowColour, BlendAlpha);
        }
        const float at[2] = {static_cast<float>(x), static_cast<float>(y)};
        DrawTextureAligned(font->sheet, &source, 0, at, screenAlign, colour, BlendAlpha);
        // The glyph's width in the sheet is also its advance; no extra spacing is added.
        x += source.right - source.left;
    }
}

}  // namespace zk
