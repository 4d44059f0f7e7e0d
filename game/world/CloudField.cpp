/*
 * Builds a field of clouds from large puffs, turns each puff toward the viewer and draws it cut to
 * the visible part of its texture. The field scatters clouds over four quadrants and takes a
 * particle from its emitter for each puff. An update moves the particles, lets the batch mark and
 * write plain quads, then writes the same quads again as outline polygons with fewer empty pixels.
 * Drawing uses the outlines and falls back to the plain quads when the outline buffers are
 * missing. It reuses the camera and groups kept by the update, so an update must come first.
 */
#include "game/world/CloudField.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/TextureFactory.h"
#include "engine/core/FileStream.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Random.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/DrawRange.h"
#include "engine/render/HiddenWork.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/Texture.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/ZktReader.h"

#include <algorithm>
#include <array>
#include <span>
#include <cmath>
#include <cstring>
#include <limits>

namespace zk {

namespace {

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector3 Normalised(const Vector3& v)
{
    const float length = std::sqrt(v.Dot(v));
    // A zero vector comes back unchanged instead of being divided by its length.
    return length > 0.0f ? v * (1.0f / length) : v;
}

// Sign from one draw (even +), then the magnitude.
float SignedSpread(float scale)
{
    const bool positive = Random::Next() % 2 == 0;
    const float magnitude = RandomFloat(0.0f, 1.0f) * scale;
    return positive ? magnitude : -magnitude;
}

// Between 1500 and 6500, so the offset is positive either way: puffs lie to the positive side of
// their cloud's position on each axis, not around it.
float PuffOffset()
{
    const bool even = Random::Next() % 2 == 0;
    const float spread = RandomFloat(0.0f, 1.0f) * 2500.0f;
    return even ? 4000.0f + spread : 4000.0f - spread;
}

constexpr int LockDiscard = 1;
constexpr int LockNoOverwrite = 2;
// Triangles of one outline, a fan over its corners.
constexpr int32_t OutlineIndices = 3 * (PuffOutline::MaxCorners - 2);

struct Point2 {
    float x, y;
};

// The convex polygon cut by the half-plane a x + b y <= c.
std::vector<Point2> Cut(const std::vector<Point2>& polygon, float a, float b, float c)
{
    std::vector<Point2> out;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point2 p = polygon[i];
        const Point2 q = polygon[(i + 1) % polygon.size()];
        const float fp = a * p.x + b * p.y - c;
        const float fq = a * q.x + b * q.y - c;
        // A corner on the line is kept here, and the crossing test below is strict, so such a
        // corner is not added a second time as a crossing.
        if (fp <= 0.0f)
            out.push_back(p);
        if ((fp < 0.0f && fq > 0.0f) || (fp > 0.0f && fq < 0.0f)) {
            // The share of the edge at which the line is met: with fp -1 and fq 3 it is 0.25, a
            // quarter of the way from p to q.
            const float t = fp / (fp - fq);
            out.push_back(Point2{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    }
    return out;
}

// Twice the signed area.
float Area2(std::span<const Point2> polygon)
{
    float sum = 0.0f;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point2 p = polygon[i];
        const Point2 q = polygon[(i + 1) % polygon.size()];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

// Where the texture factory finds the file.
bool FindTextureFile(const SharedString& name, SharedString& found)
{
    SharedString upper(name.View());
    upper.ToUpper();
    static const std::vector<SharedString> none;
    const TextureFactory* factory = TextureFactory::Instance();
    return FindResourceFile(upper, factory != nullptr ? factory->directories : none, found);
}

// The most texels of the record's texture one radian of view spans anywhere on the quad (its
// corners c as Corners writes them) seen from eye: its largest stretch times the widest
// footprint of a pixel on its plane, distance squared over the eye's height above the plane,
// at its farthest point. Infinite when the eye is in the quad's plane.
float QuadTexelsPerRadian(const BillboardVertex c[4], const BillboardQuad& q, const DeviceTexture& record,
                          const Vector3& eye)
{
    const Vector3 p[4] = {Vector3(c[0].x, c[0].y, c[0].z), Vector3(c[1].x, c[1].y, c[1].z),
                          Vector3(c[2].x, c[2].y, c[2].z), Vector3(c[3].x, c[3].y, c[3].z)};
    // Corner 1 is the top left of the texture, 3 the top right and 0 the bottom left, so these two
    // edges follow u and v.
    const Vector3 across = p[3] - p[1], down = p[0] - p[1];
    const float acrossLength = std::sqrt(across.Dot(across)), downLength = std::sqrt(down.Dot(down));
    // A quad without extent answers 0, which Draw takes as not measured. Written as a negation so
    // that a NaN length ends here too.
    if (!(acrossLength > 0.0f) || !(downLength > 0.0f))
        return 0.0f;
    // The denser direction counts. A whole texture of 256 by 256 on a quad 4000 across and 8000
    // down has 0.064 texels per unit across and 0.032 down, so 0.064 is used.
    const float stretch = std::max(std::fabs(q.uRight - q.uLeft) * float(record.width) / acrossLength,
                                   std::fabs(q.vBottom - q.vTop) * float(record.height) / downLength);
    const Vector3 middle = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
    float reach = 0.0f;
    for (const Vector3& corner : p)
        reach = std::max(reach, std::sqrt((corner - middle).Dot(corner - middle)));
    const Vector3 normal = Normalised(Cross(across, down));
    const Vector3 toEye = eye - middle;
    const float height = std::fabs(normal.Dot(toEye));
    const Vector3 inPlane = toEye - normal * normal.Dot(toEye);
    // The eye's offset along the plane plus the quad's half diagonal, so that no point of the quad
    // lies farther from the eye's foot than this.
    const float side = std::sqrt(inPlane.Dot(inPlane)) + reach;
    const float far = height * height + side * side;
    if (!(height > 1e-6f * std::sqrt(far)))
        return std::numeric_limits<float>::infinity();
    // For the quad of 4000 by 8000 seen from 10000 straight ahead, side is about 4472 and far
    // about 1.2e8, which gives 12000 units per radian; at 0.064 texels per unit that is about 768.
    return stretch * far / height;
}

} // namespace

PuffOutline PuffOutline::WholeSquare()
{
    PuffOutline o;
    const float corners[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    std::copy(corners, corners + 8, o.uv.begin());
    o.count = 4;
    return o;
}

namespace {

const PuffOutline& Whole()
{
    static const PuffOutline whole = PuffOutline::WholeSquare();
    return whole;
}

} // namespace

PuffOutline PuffOutline::OfImage(const SpriteImage& image)
{
    const int32_t w = image.width;
    const int32_t h = image.height;
    const int32_t bpp = image.BytesPerPixel();
    // Only complete images with four bytes a pixel are traced, since the alpha is read from the
    // fourth byte. Others keep the whole square, which costs pixels but cuts nothing off.
    if (w <= 0 || h <= 0 || bpp != 4 || image.pixels.size() < size_t(w) * size_t(h) * 4u)
        return WholeSquare();
    // Eight directions; along each, the farthest reach of a texel with alpha (its far corner).
    constexpr int Directions = 8;
    float dx[Directions], dy[Directions], reach[Directions];
    for (int i = 0; i < Directions; ++i) {
        const float angle = float(i) * TwoPi / float(Directions);
        dx[i] = std::cos(angle);
        dy[i] = std::sin(angle);
        reach[i] = -1.0e30f;
    }
    bool any = false;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (image.pixels[(size_t(y) * size_t(w) + size_t(x)) * 4u + 3u] == 0)
                continue;
            any = true;
            for (int i = 0; i < Directions; ++i)
                reach[i] = std::max(reach[i], dx[i] * (float(x) + 0.5f) + dy[i] * (float(y) + 0.5f));
        }
    }
    PuffOutline o;
    if (!any)
        return o;
    // Starting from the image's own rectangle keeps the outline inside the texture. Each cut of a
    // convex polygon adds at most one corner, so eight cuts leave at most twelve.
    std::vector<Point2> polygon = {{0.0f, 0.0f}, {float(w), 0.0f}, {float(w), float(h)}, {0.0f, float(h)}};
    // reach was taken at texel centres; the half term moves the cut to the texel's far corner. For
    // a last visible texel at x 9 in direction 0, 9.5 plus 0.5 puts it at 10, and Margin leaves
    // some room beyond.
    for (int i = 0; i < Directions && polygon.size() >= 3; ++i)
        polygon = Cut(polygon, dx[i], dy[i], reach[i] + 0.5f * (std::fabs(dx[i]) + std::fabs(dy[i])) + Margin);
    // Corners closer than a hundredth of a texel are one.
    std::vector<Point2> corners;
    for (const Point2& p : polygon)
        if (corners.empty() || std::fabs(p.x - corners.back().x) + std::fabs(p.y - corners.back().y) > 0.01f)
            corners.push_back(p);
    // The polygon is a ring, so its last corner may repeat the first; the loop above compares only
    // neighbours in the list.
    while (corners.size() > 1 &&
           std::fabs(corners.front().x - corners.back().x) + std::fabs(corners.front().y - corners.back().y) <= 0.01f)
        corners.pop_back();
    // A corner on the line through its neighbours (a cut along the image's edge) is no corner.
    for (size_t i = 0; corners.size() > 3 && i < corners.size();) {
        const Point2 a = corners[(i + corners.size() - 1) % corners.size()];
        const Point2 b = corners[i];
        const Point2 c = corners[(i + 1) % corners.size()];
        // This is twice the area of the triangle the corner makes with its neighbours. After an
        // erase i stays, because the next corner has moved into its place; a triangle is never
        // reduced further.
        if (std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) < 0.01f)
            corners.erase(corners.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    // Each quad has room for MaxCorners corners in the outline buffers, so a shape with more
    // cannot be stored.
    if (corners.size() < 3 || corners.size() > size_t(MaxCorners))
        return WholeSquare();
    for (size_t i = 0; i < corners.size(); ++i) {
        // From texels to texture coordinates: the point 64, 32 of an image 128 by 64 becomes 0.5,
        // 0.5.
        o.uv[2 * i] = corners[i].x / float(w);
        o.uv[2 * i + 1] = corners[i].y / float(h);
    }
    o.count = int(corners.size());
    return o;
}

PuffOutline PuffOutline::OfTextureFile(const SharedString& name)
{
    SharedString path;
    SpriteImage image;
    // A missing or unreadable file is no error here: the puff is then drawn as a full quad.
    if (!FindTextureFile(name, path) || !ZktReader::ReadSprite(path, image))
        return WholeSquare();
    return OfImage(image);
}

void CloudParticle::Reset()
{
    Particle::Reset();
    angle = RandomFloat(0.0f, 1.0f) * TwoPi;
    BillboardQuad q;
    // Centred on the particle, so the random angle turns the puff in place. Corners doubles the
    // sizes, which makes it 4000 by 8000 in the world.
    q.x = -1000.0f;
    q.y = -2000.0f;
    q.width = 2000.0f;
    q.height = 4000.0f;
    quads.push_back(q);
    // Comes after the quad is added; the frustum test relies on the radius.
    UpdateRadius();
}

CloudBatch::CloudBatch(int capacity_) : BillboardBatch(capacity_), capacity(capacity_)
{
    // These buffers are the batch's own, apart from the shared ones the base class makes. On
    // failure the capacity drops to 0, so no quads are built and the outline buffers are not made.
    if (facility_ != nullptr && !MakeBuffers(facility_, capacity, cursor, indices))
        capacity = 0;
    if (facility_ == nullptr || capacity <= 0)
        return;
    // The outlines' buffers: up to MaxCorners corners per quad, and a fan over them.
    outlineCapacity = std::min(capacity, OutlineQuads);
    const int32_t corners = PuffOutline::MaxCorners;
    outlineCursor.buffer = facility_->CreateDynamicVertexBuffer(BillboardVertexFormat, int(sizeof(BillboardVertex)),
                                                                corners * outlineCapacity);
    outlineIndices = facility_->CreateIndexBuffer(OutlineIndices * outlineCapacity, corners * outlineCapacity);
    if (outlineIndices == nullptr)
        return;
    outlineIndices->indices.resize(size_t(OutlineIndices) * size_t(outlineCapacity));
    for (int32_t q = 0; q < outlineCapacity; ++q) {
        int32_t* out = &outlineIndices->indices[size_t(OutlineIndices) * size_t(q)];
        const int32_t b = corners * q;
        // Triangles b, b+1, b+2, then b, b+2, b+3 and so on, for the full number of corners. The
        // indices never change; shapes with fewer corners are padded in the vertices instead.
        for (int32_t k = 1; k + 1 < corners; ++k) {
            *out++ = b;
            *out++ = b + k;
            *out++ = b + k + 1;
        }
    }
    const Range all{0, OutlineIndices * outlineCapacity};
    outlineIndices->Upload(&all);
}

CloudBatch::~CloudBatch()
{
    // If the engine has gone or has another facility, the buffers are not given back. The base
    // destructor applies the same test to the shaders.
    const Engine* engine = Engine::Instance();
    if (facility_ == nullptr || engine == nullptr || engine->renderFacility.get() != facility_)
        return;
    if (cursor.buffer != nullptr)
        facility_->ReleaseDynamicVertexBuffer(cursor.buffer);
    if (indices != nullptr)
        facility_->ReleaseIndexBuffer(indices);
    if (outlineCursor.buffer != nullptr)
        facility_->ReleaseDynamicVertexBuffer(outlineCursor.buffer);
    if (outlineIndices != nullptr)
        facility_->ReleaseIndexBuffer(outlineIndices);
}

// Builds the axes of a puff from the line to the viewer, so puffs at the side of the view are
// turned more than those ahead. The right axis is kept horizontal: looking along d = (0, 0, 1)
// gives right (1, 0, 0) and up (0, 1, 0).
void CloudBatch::Facing(const Vector3& viewer, const Vector3& position, const Matrix& start, Matrix& out)
{
    const Vector3 d = Normalised(viewer - position);
    Vector3 r(d.z, 0.0f, -d.x);
    // With the viewer straight above or below, d has no horizontal part and r would be zero; the x
    // axis stands in.
    r = r.Dot(r) > 0.0f ? Normalised(r) : Vector3(1.0f, 0.0f, 0.0f);
    const Vector3 u = Cross(d, r);
    // The loop overwrites the whole rotation, so of start only the fourth column remains and the
    // viewer's roll does not tilt the puffs.
    Matrix b0 = start;
    const float rs[3] = {r.x, r.y, r.z}, us[3] = {u.x, u.y, u.z}, ds[3] = {d.x, d.y, d.z};
    for (int i = 0; i < 3; ++i) {
        b0.m[i][0] = rs[i];
        b0.m[i][1] = us[i];
        b0.m[i][2] = ds[i];
    }
    b0.m[3][0] = b0.m[3][1] = b0.m[3][2] = 0.0f;
    Matrix y;
    // Corners spreads a quad over columns 1 and 2, while d was stored in column 2; the quarter
    // turn brings the matrix to the form it expects.
    y.SetRotationY(HalfPi);
    b0.Multiply(out, y);
}

void CloudBatch::Build(Camera* cam, ParticleEmitter* e, const Vector3& viewerPosition,
                       const Quaternion& viewerOrientation)
{
    camera = cam;
    emitter = e;
    if (e == nullptr) {
        groups.clear();
        return;
    }
    Matrix start;
    viewerOrientation.ToMatrix(start);
    // Fill must run before FillOutlines: it sets the Visible flags and the groups that the second
    // pass reads. A capacity of 0 without an index buffer keeps both passes empty.
    Fill(e, cursor, indices != nullptr ? capacity : 0, [&](const Particle& p, Matrix& out) {
        Facing(viewerPosition, p.position, start, out);
    });
    FillOutlines(e, viewerPosition, start);
}

const PuffOutline& CloudBatch::OutlineOf(const Particle& p) const
{
    // Outlines are looked up by the texture object, not the handle, so handles that share one
    // texture share its outline. An unlisted texture gets the whole square.
    const Texture* texture = p.texture != nullptr ? p.texture->texture : nullptr;
    for (const auto& [key, outline] : outlines)
        if (key == texture)
            return outline;
    return Whole();
}

void CloudBatch::FillOutlines(ParticleEmitter* e, const Vector3& viewerPosition, const Matrix& start)
{
    outlineGroups.clear();
    int32_t built = 0;
    // The groups already reflect Fill's own limit, so the outlines never cover more quads than
    // Fill wrote.
    for (const BillboardGroup& g : groups)
        built += g.quadCount;
    // Only what fits is drawn, the first quads in order.
    const int32_t total = std::min(built, outlineCapacity);
    if (total == 0 || outlineCursor.buffer == nullptr || outlineIndices == nullptr)
        return;
    const int32_t corners = PuffOutline::MaxCorners;
    const int32_t bufferVertices = corners * outlineCapacity;
    Range range{int32_t(outlineCursor.nextVertex), corners * total};
    int mode = LockNoOverwrite;
    // The same ring rule as in Fill, but each quad takes MaxCorners vertices here, used or not.
    if (int64_t(outlineCursor.nextVertex) + int64_t(corners) * total >= bufferVertices) {
        outlineCursor.nextVertex = 0;
        range.start = 0;
        mode = LockDiscard;
    }
    outlineCursor.Lock(&range, mode);

    // The same quads as Fill wrote, in the same order: the visible particles' until total. A
    // run of one draw ends only where the device texture or the shader changes.
    const DeviceTexture* keyRecord = nullptr;
    TextureHandle* keyTexture = nullptr;
    int32_t keyShader = -1;
    // done counts the quads of closed groups and count those of the open one, so their sum is the
    // next slot to write. seen also counts quads skipped for an empty shape, which keeps the limit
    // in step with Fill.
    int32_t done = 0, count = 0, seen = 0;
    float groupTexels = 0.0f, groupReach = 0.0f;
    // Measured only where the draw may use it, so that the drawing with all work done is as it was.
    const bool measure = camera != nullptr && SkipHiddenWork();
    Matrix b;
    for (const Particle* p : e->GetActive()) {
        if ((p->flags & Particle::Visible) == 0)
            continue;
        if (seen >= total)
            break;
        const DeviceTexture* record = p->texture != nullptr ? p->texture->Record() : nullptr;
        if (count > 0 && (record != keyRecord || p->shaderIndex != keyShader)) {
            // groupReach holds a squared distance until here, so the root is taken once per group
            // and not once per corner.
            outlineGroups.push_back(BillboardGroup{keyTexture, keyShader, count, groupTexels, std::sqrt(groupReach)});
            done += count;
            count = 0;
        }
        if (count == 0) {
            keyRecord = record;
            keyTexture = p->texture;
            keyShader = p->shaderIndex;
            groupTexels = 0.0f;
            groupReach = 0.0f;
        }
        const PuffOutline& outline = OutlineOf(*p);
        const uint32_t colour = PackColour(p->red, p->green, p->blue, p->alpha);
        Facing(viewerPosition, p->position, start, b);
        for (const BillboardQuad& q : p->quads) {
            if (seen++ >= total)
                break;
            // An outline is of the whole texture; a quad showing part of it is drawn whole.
            const bool part = std::min(q.uLeft, q.uRight) != 0.0f || std::max(q.uLeft, q.uRight) != 1.0f ||
                              std::min(q.vTop, q.vBottom) != 0.0f || std::max(q.vTop, q.vBottom) != 1.0f;
            const PuffOutline& shape = part ? Whole() : outline;
            // An empty shape takes no slot. If a particle adds no quad at all, count stays 0 and
            // the next particle sets the key anew, so no empty group arises.
            if (shape.count < 3)
                continue;
            BillboardVertex c[4];
            Corners(*p, q, b, c);
            if (measure && record != nullptr)
                groupTexels = std::max(groupTexels, QuadTexelsPerRadian(c, q, *record, camera->position));
            // The outline lies inside the quad, so the quad's farthest corner bounds it.
            if (measure) {
                for (const BillboardVertex& corner : c) {
                    const Vector3 d(corner.x - camera->position.x, corner.y - camera->position.y,
                                    corner.z - camera->position.z);
                    groupReach = std::max(groupReach, d.Dot(d));
                }
            }
            // (s, t) across and down the quad; the quad's point there is c1 + s (c3 - c1) + t (c0 - c1).
            // On the stack: this runs for every puff of every frame.
            std::array<Point2, PuffOutline::MaxCorners> st{};
            for (int k = 0; k < shape.count; ++k) {
                const float u = shape.uv[size_t(2 * k)], v = shape.uv[size_t(2 * k + 1)];
                // Dividing by the signed span handles a mirrored texture: with uLeft 1 and uRight
                // 0, u 0.25 becomes s 0.75. Mirroring one axis also reverses the corner order,
                // which the area test below detects.
                st[size_t(k)] = Point2{(u - q.uLeft) / (q.uRight - q.uLeft), (v - q.vTop) / (q.vBottom - q.vTop)};
            }
            const std::span<Point2> used(st.data(), size_t(shape.count));
            // The fan turns as the quad's own triangles do, whichever way the texture runs.
            if (Area2(used) < 0.0f)
                std::reverse(used.begin(), used.end());
            for (int k = 0; k < corners; ++k) {
                // Slots past the last corner repeat it. With 5 corners, slots 5 and up equal
                // corner 4, and their fan triangles have no area and draw nothing.
                const Point2 at = st[size_t(std::min(k, shape.count - 1))];
                BillboardVertex v;
                v.x = c[1].x + at.x * (c[3].x - c[1].x) + at.y * (c[0].x - c[1].x);
                v.y = c[1].y + at.x * (c[3].y - c[1].y) + at.y * (c[0].y - c[1].y);
                v.z = c[1].z + at.x * (c[3].z - c[1].z) + at.y * (c[0].z - c[1].z);
                v.colour = colour;
                v.u = q.uLeft + at.x * (q.uRight - q.uLeft);
                v.v = q.vTop + at.y * (q.vBottom - q.vTop);
                std::memcpy(outlineCursor.buffer->VertexAt(corners * (done + count) + k), &v, sizeof v);
            }
            ++count;
        }
    }
    if (count > 0)
        outlineGroups.push_back(BillboardGroup{keyTexture, keyShader, count, groupTexels, std::sqrt(groupReach)});
    outlineCursor.buffer->Unlock();
    // Set before the cursor moves on, since Draw's ranges start from vertex 0.
    outlineCursor.buffer->SetBaseVertex(int(outlineCursor.nextVertex));
    outlineCursor.nextVertex += uint32_t(corners * (done + count));
}

void CloudBatch::Draw()
{
    // Without both outline buffers, the plain quads from Fill are drawn.
    if (outlineCursor.buffer == nullptr || outlineIndices == nullptr) {
        DrawGroups(cursor.buffer, indices);
        return;
    }
    if (outlineGroups.empty() || facility_ == nullptr || facility_->geomRenderer == nullptr)
        return;
    TransformStack* stack = facility_->transformStack;
    if (stack != nullptr) {
        stack->Push();
        stack->LoadIdentity();
    }
    const int32_t corners = PuffOutline::MaxCorners;
    // A puff near enough spans more pixels than its texture has texels: the draw promises the
    // facility its bound, so that no pixel's texture level need be chosen.
    const float pixels = camera != nullptr ? camera->PixelsPerRadian() : 0.0f;
    bool bounded = false, reached = false;
    int32_t s = 0;
    for (const BillboardGroup& g : outlineGroups) {
        const auto index = size_t(g.shaderIndex);
        facility_->SetShader(index < shaders.size() ? shaders[index] : nullptr);
        // An infinite value, from an eye in the plane of one of the quads, cancels the promise for
        // the whole group. A finite one becomes texels per pixel: 768 per radian at 1000 pixels
        // per radian gives 0.768.
        const bool promise = pixels > 0.0f && g.texelsPerRadian > 0.0f && std::isfinite(g.texelsPerRadian);
        // Also called without a promise if the group before made one, so that its bound does not
        // carry over to this draw.
        if (promise || bounded)
            facility_->SetTexelsPerPixelBound(0, promise ? g.texelsPerRadian / pixels : 0.0f);
        bounded = promise;
        // A puff short of where the fog begins shows none of it.
        if (g.reach > 0.0f || reached)
            facility_->SetDrawReach(g.reach);
        reached = g.reach > 0.0f;
        facility_->SetTexture(0, g.texture);
        const DrawRange range{OutlineIndices * s, OutlineIndices * g.quadCount, corners * s, corners * g.quadCount};
        facility_->geomRenderer->DrawIndexedRange(outlineCursor.buffer->GetResource(), outlineIndices->GetResource(),
                                                  &range);
        s += g.quadCount;
    }
    // Bound and reach stay set on the facility after a draw, so they are put back to 0 for
    // whatever is drawn next.
    if (bounded)
        facility_->SetTexelsPerPixelBound(0, 0.0f);
    if (reached)
        facility_->SetDrawReach(0.0f);
    if (stack != nullptr)
        stack->Pop();
}

CloudEmitter::CloudEmitter() : ParticleEmitter(500, 0), cloudBatch(10000)
{
    LoadTextures({SharedString("Clouds0.ZKT"), SharedString("Clouds1.ZKT"), SharedString("Clouds2.ZKT")});
    cloudBatch.SetBlendModes({ModulateBlend(), AddBlend()});
    for (int i = 0; i < 3; ++i) {
        SharedString name;
        SharedString::Format(name, "Clouds%d.ZKT", i);
        // A texture that did not load gets no entry, so the list may be shorter than three;
        // OutlineOf matches by pointer, not by position.
        const Texture* texture = textures[size_t(i)] ? textures[size_t(i)]->texture : nullptr;
        if (texture != nullptr)
            cloudBatch.outlines.emplace_back(texture, PuffOutline::OfTextureFile(name));
    }
}

Particle* CloudEmitter::CreateParticle()
{
    auto* p = new CloudParticle;
    p->Reset();
    p->ShareTexture(textures[size_t(Random::Next() % 3)].get());
    return p;
}

void CloudEmitter::Update(Camera* camera, float dt, const Vector3& viewerPosition,
                          const Quaternion& viewerOrientation)
{
    // Particles move first, so that the quads are built at this frame's positions.
    ParticleEmitter::Update(dt);
    cloudBatch.Build(camera, this, viewerPosition, viewerOrientation);
}

CloudField::CloudField(const Vector3& c, int count) : emitter(std::make_unique<CloudEmitter>())
{
    // With centres 20000 off and clouds spread up to 20000 around them, the quadrants meet at c
    // and cloud positions reach 40000 out on x and z. Heights spread by 6000 around c.y.
    for (const Vector3& centre : {Vector3(c.x + 20000, c.y, c.z + 20000), Vector3(c.x + 20000, c.y, c.z - 20000),
                                  Vector3(c.x - 20000, c.y, c.z + 20000), Vector3(c.x - 20000, c.y, c.z - 20000)}) {
        CloudQuadrant quadrant;
        quadrant.centre = centre;
        for (int k = 0; k < count; ++k) {
            Cloud cloud;
            const int puffs = Random::Next() % 4 + 4;
            // Separate statements fix the order of the random draws; as arguments of one
            // constructor call their order would be unspecified, and one seed could give different
            // fields.
            const float ox = SignedSpread(20000.0f);
            const float oy = SignedSpread(6000.0f);
            const float oz = SignedSpread(20000.0f);
            cloud.position = centre + Vector3(ox, oy, oz);
            cloud.puffs.resize(size_t(puffs));
            for (CloudPuff& puff : cloud.puffs) {
                puff.particle = emitter->Acquire(1);
                const bool grey = Random::Next() % 3 == 1;
                const float px = PuffOffset();
                const float py = PuffOffset();
                const float pz = PuffOffset();
                puff.position = cloud.position + Vector3(px, py, pz);
                // Acquire may give no particle. The puff then keeps its position but shows
                // nothing, and the offsets have been drawn all the same.
                if (Particle* p = puff.particle) {
                    p->red = p->green = p->blue = grey ? 0.8f : 1.0f;
                    p->alpha = grey ? 0.6f : 1.0f;
                    p->position = puff.position;
                }
            }
            quadrant.clouds.push_back(std::move(cloud));
        }
        quadrants.push_back(std::move(quadrant));
    }
    for (int i = 1; i <= 20; ++i) {
        SharedString name;
        // File numbers start at 1, so CFrame1 is at index 0 of frameTextures and CFrame20 at index
        // 19.
        SharedString::Format(name, "CFrame%d.ZKT", i);
        frameTextures.push_back(LoadEffectTexture(name));
    }
}

CloudField::~CloudField() = default;

void CloudField::Update(Camera* camera, float dt, const Vector3& viewerPosition, const Quaternion& viewerOrientation)
{
    emitter->Update(camera, dt, viewerPosition, viewerOrientation);
}

// The camera passed in is ignored; Draw measures with the one given to the last Update.
void CloudField::Render(Camera*) { emitter->cloudBatch.Draw(); }

} // namespace zk
