/*
 * Turns an emitter's active particles into textured quads and draws them. A build first marks the
 * visible particles, which also gives the size of the vertex lock, then writes four corners per
 * quad into a ring of dynamic vertices and records runs of equal texture and shader as groups.
 * Drawing walks those groups over a fixed index pattern. The batches share one static set of
 * buffers, while shaders and groups belong to each batch. Groups fit only the latest build, so a
 * batch must draw before another build moves the shared buffer's base vertex.
 */
#include "game/world/BillboardBatch.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/DrawRange.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/ShaderDesc.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"
#include "game/world/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk {

namespace {

constexpr int LockDiscard = 1;
constexpr int LockNoOverwrite = 2;

struct SharedBuffers {
    RenderFacility* facility = nullptr;
    VertexBufferCursor cursor;
    IndexBuffer* indices = nullptr;
    bool made = false;
};

SharedBuffers& Shared()
{
    static SharedBuffers shared;
    return shared;
}

RenderFacility* CurrentFacility()
{
    Engine* engine = Engine::Instance();
    return engine != nullptr ? engine->renderFacility.get() : nullptr;
}

uint32_t Channel(float c)
{
    // Truncated toward zero; the clamp only keeps the conversion defined for wild values.
    const float scaled = std::clamp(c * 255.0f, -1.0e9f, 1.0e9f);
    // Values outside 0 to 1 wrap instead of saturating: 1.5 scales to 382, whose low byte is 126,
    // so an overbright channel comes out darker.
    return uint32_t(int64_t(scaled)) & 0xFFu;
}

// True when the sphere lies wholly behind the plane; one that just touches it from behind counts
// as outside. With radius 5, a centre at signed distance -5 is out and one at -4.9 is in.
bool Outside(const Plane& plane, const Vector3& p, float radius)
{
    return plane.normal.Dot(p) - plane.d <= -radius;
}

} // namespace

BlendMode AddBlend() { return BlendMode{SharedString("Add"), 1, 6, 1}; }
BlendMode ModulateBlend() { return BlendMode{SharedString("Modulate"), 1, 6, 7}; }

BillboardBatch::BillboardBatch(int) : facility_(CurrentFacility())
{
    SharedBuffers& shared = Shared();
    // The first batch that finds a facility makes the buffers for all later ones. If either buffer
    // fails, made stays false and the next batch tries again.
    if (!shared.made && facility_ != nullptr) {
        shared.made = MakeBuffers(facility_, SharedQuads, shared.cursor, shared.indices);
        shared.facility = facility_;
    }
}

BillboardBatch::~BillboardBatch()
{
    // Shaders belong to the facility; give them back only while it is still the engine's.
    if (facility_ != nullptr && facility_ == CurrentFacility())
        for (Shader* s : shaders)
            if (s != nullptr)
                facility_->RemoveShader(s);
}

bool BillboardBatch::MakeBuffers(RenderFacility* facility, int32_t quads, VertexBufferCursor& cursor,
                                 IndexBuffer*& indices)
{
    cursor.buffer = facility->CreateDynamicVertexBuffer(BillboardVertexFormat, int(sizeof(BillboardVertex)), 4 * quads);
    cursor.nextVertex = 0;
    indices = facility->CreateIndexBuffer(6 * quads, 65536);
    if (indices != nullptr) {
        indices->indices.resize(size_t(6) * size_t(quads));
        for (int32_t q = 0; q < quads; ++q) {
            int32_t* out = &indices->indices[size_t(6) * size_t(q)];
            // Both triangles share the edge between corners 1 and 2 and turn the same way. Quad 0
            // gets 0,1,2,1,3,2 and quad 1 gets 4,5,6,5,7,6, so the pattern depends on Corners
            // keeping its vertex order.
            const int32_t b = 4 * q;
            out[0] = b;
            out[1] = b + 1;
            out[2] = b + 2;
            out[3] = b + 1;
            out[4] = b + 3;
            out[5] = b + 2;
        }
        const Range all{0, 6 * quads};
        indices->Upload(&all);
    }
    return cursor.buffer != nullptr && indices != nullptr;
}

VertexBufferCursor& BillboardBatch::SharedCursor() { return Shared().cursor; }
IndexBuffer* BillboardBatch::SharedIndices() { return Shared().indices; }

void BillboardBatch::ReleaseShared()
{
    SharedBuffers& shared = Shared();
    // Buffers are handed back only to the facility that made them, while the engine still has it.
    // The record is reset either way, which drops stale pointers and clears made.
    if (shared.facility != nullptr && shared.facility == CurrentFacility()) {
        if (shared.cursor.buffer != nullptr)
            shared.facility->ReleaseDynamicVertexBuffer(shared.cursor.buffer);
        if (shared.indices != nullptr)
            shared.facility->ReleaseIndexBuffer(shared.indices);
    }
    shared = SharedBuffers{};
}

void BillboardBatch::SetBlendModes(const std::vector<BlendMode>& modes)
{
    // A particle's shaderIndex is a position in this list, so the order of the modes matters.
    // Without a facility the list still gets its length, filled with null shaders.
    shaders.resize(modes.size(), nullptr);
    if (facility_ == nullptr)
        return;
    for (size_t i = 0; i < modes.size(); ++i) {
        ShaderDesc desc;
        desc.lighting = 0;
        desc.specular = 0;
        // Blended quads leave the depth buffer alone, so they do not hide what is drawn after
        // them; only an unblended mode writes depth.
        desc.depthWrite = modes[i].blend == 0 ? 1 : 0;
        desc.depthFunction = 4;
        desc.blendEnable = modes[i].blend;
        desc.sourceBlend = modes[i].source;
        desc.destBlend = modes[i].destination;
        desc.stages[0].colorOp = 3;
        desc.stages[0].alphaOp = 3;
        shaders[i] = facility_->AddShader(desc);
    }
}

void BillboardBatch::SetContext(Camera* c, ParticleEmitter* e)
{
    // Kept as plain pointers for Render, so both objects must live until the context is replaced
    // or the last Render is done.
    camera = c;
    emitter = e;
}

uint32_t BillboardBatch::PackColour(float red, float green, float blue, float alpha)
{
    return Channel(alpha) << 24 | Channel(red) << 16 | Channel(green) << 8 | Channel(blue);
}

void BillboardBatch::Corners(const Particle& p, const BillboardQuad& q, const Matrix& b, BillboardVertex out[4])
{
    const float c = std::cos(p.angle);
    const float s = std::sin(p.angle);
    const float hs[4] = {q.x, q.x, q.x + q.width, q.x + q.width};
    const float ws[4] = {q.y, q.y + q.height, q.y, q.y + q.height};
    const float us[4] = {q.uLeft, q.uLeft, q.uRight, q.uRight};
    const float vs[4] = {q.vBottom, q.vTop, q.vBottom, q.vTop};
    for (int k = 0; k < 4; ++k) {
        // The corner is turned by the particle's angle and doubled, then laid along columns 1 and
        // 2 of b; column 0 is unused. At angle 0 a quad with x -1000 and width 2000 reaches from
        // -2000 to 2000 along column 2. The colour is left for the caller to set.
        const float r1 = 2.0f * (c * ws[k] - s * hs[k]);
        const float r2 = 2.0f * (s * ws[k] + c * hs[k]);
        out[k].x = p.position.x + b.m[0][1] * r1 + b.m[0][2] * r2 + b.m[0][3];
        out[k].y = p.position.y + b.m[1][1] * r1 + b.m[1][2] * r2 + b.m[1][3];
        out[k].z = p.position.z + b.m[2][1] * r1 + b.m[2][2] * r2 + b.m[2][3];
        out[k].u = us[k];
        out[k].v = vs[k];
    }
}

// Sets or clears Visible on each active particle and counts the quads of the visible ones. It must
// run once per build: a DrawOnce particle loses Drawn here, even when culled, so a second pass
// would hide it.
int32_t BillboardBatch::MarkVisible(Camera* cam, ParticleEmitter* e)
{
    int32_t total = 0;
    for (Particle* p : e->GetActive()) {
        if ((p->flags & Particle::Drawn) == 0) {
            p->flags = uint16_t(p->flags & ~Particle::Visible);
            continue;
        }
        bool visible = true;
        if ((p->flags & Particle::FrustumTest) && cam != nullptr) {
            for (const Plane& plane : cam->frustum)
                visible = visible && !Outside(plane, p->position, p->radius);
            // Empty clip plane slots are skipped. Without a camera, or without the FrustumTest
            // flag, the particle counts as visible.
            for (const Plane* plane : cam->clipPlanes)
                visible = visible && (plane == nullptr || !Outside(*plane, p->position, p->radius));
        }
        p->flags = uint16_t(visible ? (p->flags | Particle::Visible) : (p->flags & ~Particle::Visible));
        if (p->flags & Particle::DrawOnce)
            p->flags = uint16_t(p->flags & ~Particle::Drawn);
        if (visible)
            total += int32_t(p->quads.size());
    }
    return total;
}

void BillboardBatch::Fill(ParticleEmitter* e, VertexBufferCursor& cursor, int32_t bufferQuads, const FacingFn& facing)
{
    // Cleared before the early returns, so a frame with nothing to show cannot draw the groups of
    // the last one.
    groups.clear();
    const std::vector<Particle*>& list = e->GetActive();
    if (list.empty())
        return;
    Camera* cam = camera;
    const int32_t visibleQuads = MarkVisible(cam, e);
    if (visibleQuads == 0 || cursor.buffer == nullptr)
        return;
    // Only what fits in the buffer is drawn, the first quads in active order.
    const int32_t total = std::min(visibleQuads, bufferQuads);
    const int32_t bufferVertices = 4 * bufferQuads;

    Range range{int32_t(cursor.nextVertex), 4 * total};
    int mode = LockNoOverwrite;
    // Reaching the end exactly also wraps: with 40000 vertices, a cursor at 39960 and 10 quads
    // gives 40000 and starts over at 0. Otherwise the lock takes fresh room behind the vertices of
    // earlier draws, which may still be in use.
    if (int64_t(cursor.nextVertex) + 4 * int64_t(total) >= bufferVertices) {
        cursor.nextVertex = 0;
        range.start = 0;
        mode = LockDiscard;
    }
    cursor.Lock(&range, mode);

    TextureHandle* keyTexture = list.front()->texture;
    int32_t keyShader = list.front()->shaderIndex;
    int32_t start = 0;
    int32_t count = 0;
    Matrix b;
    for (const Particle* p : list) {
        if ((p->flags & Particle::Visible) == 0)
            continue;
        if (start + count >= total)
            break;
        // Only neighbours in the list are merged; particles are not sorted, so textures that
        // alternate cost one group each time. The count test keeps an invisible first particle
        // from opening an empty group.
        if (p->texture != keyTexture || p->shaderIndex != keyShader) {
            if (count > 0) {
                groups.push_back(BillboardGroup{keyTexture, keyShader, count});
                start += count;
                count = 0;
            }
            keyTexture = p->texture;
            keyShader = p->shaderIndex;
        }
        const uint32_t colour = PackColour(p->red, p->green, p->blue, p->alpha);
        facing(*p, b);
        for (const BillboardQuad& q : p->quads) {
            if (start + count >= total)
                break;
            BillboardVertex corners[4];
            Corners(*p, q, b, corners);
            // Counts from zero in each fill, not from the ring position; the base vertex set below
            // accounts for that.
            const int k = 4 * (start + count);
            for (int i = 0; i < 4; ++i) {
                corners[i].colour = colour;
                std::memcpy(cursor.buffer->VertexAt(k + i), &corners[i], sizeof(BillboardVertex));
            }
            ++count;
        }
    }
    cursor.buffer->Unlock();
    // Must come before the cursor advances: the groups' ranges start at vertex 0, and this points
    // them at what was just written.
    cursor.buffer->SetBaseVertex(int(cursor.nextVertex));
    cursor.nextVertex += uint32_t(4 * (start + count));
    // The last run has no change of key to close it.
    if (count > 0)
        groups.push_back(BillboardGroup{keyTexture, keyShader, count});
}

void BillboardBatch::Build(Camera* cam, ParticleEmitter* e)
{
    camera = cam;
    if (e == nullptr) {
        groups.clear();
        return;
    }
    // One matrix serves all particles here, since they face the camera's orientation and not its
    // position.
    Matrix b;
    if (cam != nullptr) {
        Quaternion q = cam->orientation;
        q.RotateY(HalfPi);
        q.ToMatrix(b);
    }
    // With the buffers not both made, the capacity is 0 and no quad is written.
    Fill(e, Shared().cursor, Shared().made ? SharedQuads : 0, [&b](const Particle&, Matrix& out) { out = b; });
}

void BillboardBatch::DrawGroups(DynamicVertexBuffer* vertices, IndexBuffer* indices)
{
    if (groups.empty() || facility_ == nullptr || vertices == nullptr || indices == nullptr ||
        facility_->geomRenderer == nullptr)
        return;
    TransformStack* stack = facility_->transformStack;
    if (stack != nullptr) {
        stack->Push();
        // The corners are already in world space, so no other transform may apply.
        stack->LoadIdentity();
    }
    int32_t s = 0;
    for (const BillboardGroup& g : groups) {
        // A negative index turns into a huge unsigned one, so it gets a null shader just as one
        // past the end does.
        const auto index = size_t(g.shaderIndex);
        facility_->SetShader(index < shaders.size() ? shaders[index] : nullptr);
        facility_->SetTexture(0, g.texture);
        // Groups lie one behind the other in the buffers. After a group of 3 quads, a group of 2
        // starts at index 18 and vertex 12 and takes 12 indices and 8 vertices.
        const DrawRange range{6 * s, 6 * g.quadCount, 4 * s, 4 * g.quadCount};
        facility_->geomRenderer->DrawIndexedRange(vertices->GetResource(), indices->GetResource(), &range);
        s += g.quadCount;
    }
    if (stack != nullptr)
        stack->Pop();
}

void BillboardBatch::Render()
{
    Build(camera, emitter);
    DrawGroups(Shared().cursor.buffer, Shared().indices);
}

} // namespace zk
