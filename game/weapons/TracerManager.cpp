/*
 * Flies tracers and draws each one as two crossed quads. Add and AddAlong take a record from the
 * pool into the active list; Update ages and moves the records, gives expired ones back, writes
 * the corners into a shared dynamic vertex buffer and notes one batch; Render draws what the last
 * Update noted. The records are owned in one place, while the free and active lists hold plain
 * pointers to them. The index buffer is filled once, because each quad uses the same pattern.
 */
#include "game/weapons/TracerManager.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/Matrix.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/DrawRange.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/ShaderDesc.h"
#include "engine/render/Texture.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"
#include "game/world/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk::weapons {

namespace {

constexpr int LockDiscard = 1;
constexpr int LockNoOverwrite = 2;
constexpr int CullNone = 0;
constexpr int CullCounterClockwise = 1;

RenderFacility* CurrentFacility()
{
    Engine* engine = Engine::Instance();
    return engine != nullptr ? engine->renderFacility.get() : nullptr;
}

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A zero vector comes back unchanged, which avoids dividing by zero.
Vector3 Normalised(const Vector3& v)
{
    const float length = std::sqrt(v.Dot(v));
    return length > 0.0f ? v * (1.0f / length) : v;
}

struct Blend {
    uint8_t on;
    int32_t source;
    int32_t destination;
};
// "Modulate" (ordinary alpha blending), then "Add".
constexpr Blend ShaderTable[2] = {{1, 6, 7}, {1, 6, 1}};

} // namespace

TracerManager::TracerManager() : facility_(CurrentFacility())
{
    // Each record is its own allocation, so the pointers in the lists stay valid when records_
    // grows past the reserve.
    records_.reserve(PoolSize);
    for (int32_t i = 0; i < PoolSize; ++i) {
        records_.push_back(std::make_unique<TracerRecord>());
        freeList.push_back(records_.back().get());
    }
    texture = LoadEffectTexture(SharedString("gtrail.zkt"));
    // Adding and flying tracers need no device, so the pool is already complete here.
    if (facility_ == nullptr)
        return;
    cursor.buffer = facility_->CreateDynamicVertexBuffer(TracerVertexFormat, int(sizeof(TracerVertex)), BufferVertices);
    cursor.nextVertex = 0;
    indices = facility_->CreateIndexBuffer(IndexCount, BufferVertices);
    if (indices != nullptr) {
        indices->indices.resize(size_t(IndexCount));
        // Each quad is two triangles sharing the edge between its second and third vertices: quad
        // 1 has b = 4 and gets 4, 5, 6 and 5, 7, 6. Corners must write its vertices in the
        // matching order.
        for (int32_t q = 0; q < IndexCount / 6; ++q) {
            int32_t* out = &indices->indices[size_t(6) * size_t(q)];
            const int32_t b = 4 * q;
            out[0] = b;
            out[1] = b + 1;
            out[2] = b + 2;
            out[3] = b + 1;
            out[4] = b + 3;
            out[5] = b + 2;
        }
        const Range all{0, IndexCount};
        indices->Upload(&all);
    }
    CreateShaders();
}

TracerManager::~TracerManager()
{
    // The device objects belong to the facility; give them back only while it is still the engine's.
    if (facility_ == nullptr || facility_ != CurrentFacility())
        return;
    for (Shader* s : shaders)
        if (s != nullptr)
            facility_->RemoveShader(s);
    if (cursor.buffer != nullptr)
        facility_->ReleaseDynamicVertexBuffer(cursor.buffer);
    if (indices != nullptr)
        facility_->ReleaseIndexBuffer(indices);
}

void TracerManager::CreateShaders()
{
    for (const Blend& b : ShaderTable) {
        ShaderDesc desc;
        desc.lighting = 0;
        desc.blendEnable = b.on;
        desc.sourceBlend = b.source;
        desc.destBlend = b.destination;
        // Blended quads leave the depth buffer alone, since otherwise one drawn first could hide
        // another lying behind it.
        desc.depthWrite = b.on != 0 ? 0 : 1;
        desc.stages[0].colorOp = 3;
        desc.stages[0].alphaOp = 3;
        shaders.push_back(facility_->AddShader(desc));
    }
}

// Never returns null: an empty free list makes the pool grow by one. A reused record still holds
// its old flight, so the caller must set age, position, direction and orientation.
TracerRecord* TracerManager::Take()
{
    if (!freeList.empty()) {
        TracerRecord* r = freeList.front();
        freeList.erase(freeList.begin());
        return r;
    }
    records_.push_back(std::make_unique<TracerRecord>());
    return records_.back().get();
}

void TracerManager::Add(const Vector3& position, const Vector3& mount, const Quaternion& orientation)
{
    TracerRecord* r = Take();
    Matrix m;
    orientation.ToMatrix(m);
    Vector3 offset;
    m.TransformNormal(offset, mount);
    r->age = 0.0f;
    r->position = position + offset;
    r->orientation = orientation;
    // The negated third row is local -z turned into the world, the same nose direction the rockets
    // and the seeker use.
    r->direction = Vector3(-m.m[2][0], -m.m[2][1], -m.m[2][2]);
    active.push_back(r);
}

// The direction must have unit length, because up is not normalised. For direction (1, 0, 0), side
// is (0, 0, -1) and up is (0, 1, 0).
Quaternion TracerManager::AlongRotation(const Vector3& direction)
{
    Vector3 side = Cross(Vector3(0.0f, 1.0f, 0.0f), direction);
    // Straight up or down the vertical gives no side: take the world z axis as up instead.
    if (side.Dot(side) < 1e-12f)
        side = Cross(Vector3(0.0f, 0.0f, 1.0f), direction);
    side = Normalised(side);
    const Vector3 up = Cross(direction, side);
    Matrix m;
    // The rows are the turned local axes, so local z, the long axis of the quads, falls along the
    // flight.
    const Vector3 rows[3] = {side, up, direction};
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    return Quaternion(m);
}

// The offset is added in world axes, unlike the mount in Add, which is turned first. Update
// multiplies direction by the speed, so a direction of length 2 would fly twice as fast.
void TracerManager::AddAlong(const Vector3& position, const Vector3& direction, const Vector3& offset)
{
    TracerRecord* r = Take();
    r->age = 0.0f;
    r->position = position + offset;
    r->direction = direction;
    r->orientation = AlongRotation(direction);
    active.push_back(r);
}

void TracerManager::Corners(const TracerRecord& t, uint32_t vertexColour, TracerVertex out[8])
{
    // The first four corners lie flat in local x and z, the last four in y and z. The two quads
    // cross along the length, so a tracer seen edge-on in one still shows the other.
    static const Vector3 local[8] = {
        {-HalfWidth, 0.0f, HalfLength},  {HalfWidth, 0.0f, HalfLength},
        {-HalfWidth, 0.0f, -HalfLength}, {HalfWidth, 0.0f, -HalfLength},
        {0.0f, -HalfWidth, HalfLength},  {0.0f, HalfWidth, HalfLength},
        {0.0f, -HalfWidth, -HalfLength}, {0.0f, HalfWidth, -HalfLength},
    };
    static const float uv[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    Matrix m;
    t.orientation.ToMatrix(m);
    for (int k = 0; k < 8; ++k) {
        Vector3 turned;
        m.TransformNormal(turned, local[k]);
        const Vector3 p = t.position + turned;
        out[k] = TracerVertex{p.x, p.y, p.z, vertexColour, uv[k % 4][0], uv[k % 4][1]};
    }
}

void TracerManager::Update(Camera*, float frameTime)
{
    for (size_t i = 0; i < active.size();) {
        TracerRecord* r = active[i];
        r->age += frameTime;
        if (r->age > Lifetime) {
            freeList.push_back(r);
            // The erase moves the next record into slot i, so i advances only when a record is
            // kept.
            active.erase(active.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }

    batches.clear();
    // Eight vertices per tracer are locked, as many as are written; more than the ring holds
    // are flown but not drawn this frame.
    const int32_t drawn = std::min(int32_t(active.size()), MaxDrawn);
    const bool write = drawn > 0 && cursor.buffer != nullptr;
    if (write) {
        const int32_t room = drawn * VerticesPerTracer;
        Range range{int32_t(cursor.nextVertex), room};
        int mode = LockNoOverwrite;
        // Each frame writes behind the last one's vertices, which the device may still be reading:
        // 10 tracers take 80 vertices, moving nextVertex from 80 to 160. When the room would reach
        // the end of the buffer, writing restarts at 0 with a discard lock, so vertices in use are
        // not overwritten. The sum is 64-bit so it cannot overflow.
        if (int64_t(cursor.nextVertex) + room >= BufferVertices) {
            cursor.nextVertex = 0;
            range.start = 0;
            mode = LockDiscard;
        }
        cursor.Lock(&range, mode);
    }

    int32_t index = 0;
    for (TracerRecord* r : active) {
        // Moving comes before the draw limit check, so tracers left undrawn keep flying, and the
        // corners written below show the new position.
        r->position = r->position + r->direction * (Speed * frameTime);
        if (!write || index >= drawn)
            continue;
        TracerVertex v[8];
        Corners(*r, colour, v);
        for (int k = 0; k < 8; ++k)
            std::memcpy(cursor.buffer->VertexAt(VerticesPerTracer * index + k), &v[k], sizeof(TracerVertex));
        ++index;
    }

    if (!write)
        return;
    cursor.buffer->Unlock();
    // The indices start at vertex 0, so the base must point at this frame's first vertex. It has
    // to be set before nextVertex moves on past the vertices just written.
    cursor.buffer->SetBaseVertex(int(cursor.nextVertex));
    cursor.nextVertex += uint32_t(VerticesPerTracer * drawn);
    batches.push_back(TracerBatch{texture.get(), 0, 2 * drawn});
}

void TracerManager::Render()
{
    if (batches.empty() || facility_ == nullptr || cursor.buffer == nullptr || indices == nullptr ||
        facility_->geomRenderer == nullptr)
        return;
    TransformStack* stack = facility_->transformStack;
    // Corners already wrote world positions, so any model transform left on the stack would move
    // them a second time.
    if (stack != nullptr) {
        stack->Push();
        stack->LoadIdentity();
    }
    // The quads are flat and must show from both sides.
    facility_->SetCullMode(CullNone);
    int32_t q = 0;
    for (const TracerBatch& b : batches) {
        const auto s = size_t(b.shaderIndex);
        facility_->SetShader(s < shaders.size() ? shaders[s] : nullptr);
        facility_->SetTexture(0, b.texture);
        // Six indices and four vertices per quad: three tracers make a batch of 6 quads, giving 0,
        // 36, 0, 24.
        const DrawRange range{6 * q, 6 * b.quadCount, 4 * q, 4 * b.quadCount};
        facility_->geomRenderer->DrawIndexedRange(cursor.buffer->GetResource(), indices->GetResource(), &range);
        q += b.quadCount;
    }
    if (stack != nullptr)
        stack->Pop();
    // Culling is set back to a fixed mode, not to whatever was set before the call.
    facility_->SetCullMode(CullCounterClockwise);
}

} // namespace zk::weapons
