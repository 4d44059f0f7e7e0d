/*
 * Draws the placed map objects from one shared vertex buffer and one index buffer. Build fills the
 * buffers; each frame BeginFrame then empties the two lists, the visibility pass files objects
 * through FileOpaque and FileTransparent, and the two render passes walk the lists. Opaque objects
 * with equal batch keys are filed side by side, so their states are set once per run, while
 * transparent ones are filed farthest first. The lists and focus points are static and so shared
 * by all batches.
 */
#include "game/world/MeshBatch.h"

#include "engine/base/RenderFacility.h"
#include "engine/core/Matrix.h"
#include "engine/physics/CollisionObject.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"
#include "game/world/MapKind.h"
#include "game/world/WorldObject.h"

#include <algorithm>
#include <cstring>

namespace zk {

std::vector<WorldObject*> MeshBatch::opaqueList;
std::vector<MeshBatch::TransparentEntry> MeshBatch::transparentList;
// Starts with one null entry, so BeginFrame can write entry 0 unchecked and RemoveFocusPoint can
// start its search one past the beginning.
std::vector<const Vector3*> MeshBatch::focusPoints_{nullptr};

namespace {

Matrix WorldMatrix(const WorldObject& object)
{
    Matrix m;
    object.orientation.ToMatrix(m);
    m.SetTranslation(object.position.x, object.position.y, object.position.z);
    return m;
}

} // namespace

MeshBatch::MeshBatch(RenderFacility* facility) : facility_(facility)
{
    mask = MaskIgnoreCollision;
}

// The buffers belong to the render facility's resource lists.
MeshBatch::~MeshBatch() = default;

ShaderVars& MeshBatch::MapShaderVars()
{
    static ShaderVars vars; // texture factor 0xFFFFFFFF, alpha reference 0, as the terrain's
    return vars;
}

void MeshBatch::Build(const uint8_t* vertexData, int32_t vertexCount, const std::vector<int32_t>& indexData)
{
    // Returning here on a new batch leaves both buffer pointers null, which CanDraw tests before
    // either pass draws.
    if (indexData.empty() || facility_ == nullptr || vertexCount <= 0 || vertexData == nullptr) {
        return;
    }
    vertices = facility_->CreateVertexBuffer(VertexFormat, VertexStride, vertexCount);
    if (vertices == nullptr) {
        return;
    }
    vertexRange = Range{0, vertexCount};
    const size_t bytes = static_cast<size_t>(vertexCount) * VertexStride;
    if (vertices->vertices.size() >= bytes) {
        std::memcpy(vertices->vertices.data(), vertexData, bytes);
    }
    vertices->Upload(&vertexRange);

    const auto indexCount = static_cast<int32_t>(indexData.size());
    indices = facility_->CreateIndexBuffer(indexCount, 0x10000);
    if (indices == nullptr) {
        return;
    }
    indexRange = Range{0, indexCount};
    if (indices->indices.size() >= indexData.size()) {
        std::copy(indexData.begin(), indexData.end(), indices->indices.begin());
    }
    indices->Upload(&indexRange);
}

void MeshBatch::BeginFrame(WorldBase*, FocusSphere* focus)
{
    ClearFrameLists();
    // Only the address is kept, so the focus sphere must stay alive until the next BeginFrame
    // replaces it.
    focusPoints_[0] = focus != nullptr ? &focus->centre : nullptr;
}

void MeshBatch::AddFocusPoint(const Vector3* point)
{
    focusPoints_.push_back(point);
}

void MeshBatch::RemoveFocusPoint(const Vector3* point)
{
    const auto at = std::find(focusPoints_.begin() + 1, focusPoints_.end(), point);
    if (at != focusPoints_.end()) {
        focusPoints_.erase(at);
    }
}

void MeshBatch::ClearFrameLists()
{
    opaqueList.clear();
    transparentList.clear();
}

bool MeshBatch::IgnoreCollision(CollisionObject*, CollisionObject* other)
{
    return other == nullptr || (KindOf(*other) & HitsPlacedObjects) == 0;
}

uint32_t MeshBatch::KindOf(const CollisionObject& object)
{
    return (object.userValue & 1) != 0 ? HitsPlacedObjects : 0;
}

void MeshBatch::FileTransparent(WorldObject* object, float distanceSq)
{
    auto at = transparentList.begin();
    // The strict comparison puts an equal distance before the older entry: 400 filed into 900,
    // 400, 100 lands right after 900.
    while (at != transparentList.end() && at->distanceSq > distanceSq) {
        ++at;
    }
    transparentList.insert(at, TransparentEntry{object, distanceSq});
}

void MeshBatch::FileOpaque(WorldObject* object)
{
    const int32_t key = object->model != nullptr ? object->model->batchKey : -1;
    if (key != -1) {
        // Inserting before the first object with the same key keeps each key's run unbroken: a new
        // 5 filed into 3, 5, 5, 7 goes between 3 and the first 5.
        for (auto at = opaqueList.begin(); at != opaqueList.end(); ++at) {
            if ((*at)->model != nullptr && (*at)->model->batchKey == key) {
                opaqueList.insert(at, object);
                return;
            }
        }
    }
    opaqueList.push_back(object);
}

bool MeshBatch::CanDraw() const
{
    return facility_ != nullptr && vertices != nullptr && indices != nullptr &&
           facility_->transformStack != nullptr && facility_->geomRenderer != nullptr;
}

void MeshBatch::DrawPart(const ObjectModelPart& part)
{
    facility_->geomRenderer->DrawIndexedRange(vertices->GetResource(), indices->GetResource(), &part.range);
}

void MeshBatch::RenderOpaque()
{
    if (!CanDraw()) {
        return;
    }
    TransformStack* stack = facility_->transformStack;
    // Keeps the caller's transform, since each object's Load below replaces the top of the stack.
    stack->Push();
    int32_t lastKey = -1;
    for (WorldObject* object : opaqueList) {
        const ObjectModel* model = object->model;
        // The test for empty parts also protects the front() call below.
        if (model == nullptr || model->parts.empty()) {
            continue;
        }
        stack->Load(WorldMatrix(*object));
        if (model->batchKey != -1) {
            const ObjectModelPart& part = model->parts.front();
            if (model->batchKey != lastKey) {
                facility_->SetMaterial(part.material);
                facility_->SetShader(part.shader);
                facility_->SetShaderVars(part.shaderVars != nullptr ? part.shaderVars : &MapShaderVars());
                lastKey = model->batchKey;
            }
            DrawPart(part);
            continue;
        }
        for (const ObjectModelPart& part : model->parts) {
            facility_->SetMaterial(part.material);
            facility_->SetShader(part.shader);
            facility_->SetShaderVars(part.shaderVars != nullptr ? part.shaderVars : &MapShaderVars());
            DrawPart(part);
        }
        // The parts just drawn left their own states behind, so the next model with a key must set
        // its states again.
        lastKey = -1;
    }
    stack->Pop();
}

void MeshBatch::RenderTransparent()
{
    if (!CanDraw()) {
        return;
    }
    TransformStack* stack = facility_->transformStack;
    stack->Push();
    // Distance order comes first here, so neighbours may differ in material and every part sets
    // its full states.
    for (const TransparentEntry& entry : transparentList) {
        const ObjectModel* model = entry.object->model;
        if (model == nullptr) {
            continue;
        }
        stack->Load(WorldMatrix(*entry.object));
        for (const ObjectModelPart& part : model->parts) {
            facility_->SetMaterial(part.material);
            facility_->SetShader(part.shader);
            facility_->SetShaderVars(part.shaderVars != nullptr ? part.shaderVars : &MapShaderVars());
            DrawPart(part);
        }
    }
    stack->Pop();
}

} // namespace zk
