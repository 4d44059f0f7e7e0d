#pragma once

#include "engine/core/Range.h"
#include "engine/physics/CollisionListener.h"
#include "engine/render/ShaderVars.h"
#include "game/world/ObjectModel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class IndexBuffer;
struct Vector3;
class RenderFacility;
class VertexBuffer;
class WorldBase;
class WorldObject;
struct FocusSphere;

// All geometry of the placed map objects in one static vertex and one static index buffer, drawn
// in two passes over the objects the visibility pass filed this frame. It also decides, as the
// listener of the map's collision group, which moving objects can hit the placed objects.
class MeshBatch : public CollisionListener {
public:
    static constexpr int VertexFormat = 37;
    static constexpr int VertexStride = 32;

    struct TransparentEntry {
        WorldObject* object = nullptr;
        float distanceSq = 0.0f;
    };

    explicit MeshBatch(RenderFacility* facility);
    ~MeshBatch() override;
    MeshBatch(const MeshBatch&) = delete;
    MeshBatch& operator=(const MeshBatch&) = delete;

    // vertices holds vertexCount x 32 bytes. Without any index nothing is built and the passes
    // draw nothing.
    void Build(const uint8_t* vertexData, int32_t vertexCount, const std::vector<int32_t>& indexData);
    void BeginFrame(WorldBase* world, FocusSphere* focus);
    void RenderOpaque();
    void RenderTransparent();
    // Only objects whose owners set bit 0 of their user value can hit the placed objects.
    bool IgnoreCollision(CollisionObject* self, CollisionObject* other) override;
    // The same rule as kinds of object, so that the physics space drops the map group's pairs with
    // the rest before anybody is asked: the world's kind of every object, and the one kind the map
    // group meets.
    static constexpr uint32_t HitsPlacedObjects = 1;
    static uint32_t KindOf(const CollisionObject& object);

    // The visibility pass files objects here (see WorldObject::QueryVisibility).
    static void FileTransparent(WorldObject* object, float distanceSq);
    static void FileOpaque(WorldObject* object);
    // Empties both per-frame lists.
    static void ClearFrameLists();

    // The focus points: entry 0 the viewer (the focus centre of the last BeginFrame, null
    // before the first), then the positions that fighters and weapons in flight registered.
    // Their owners keep the positions alive while listed; nothing here reads through them.
    static void AddFocusPoint(const Vector3* point);
    // Takes out the first registration of point after entry 0; nothing when it is not listed.
    static void RemoveFocusPoint(const Vector3* point);
    static const std::vector<const Vector3*>& FocusPoints() { return focusPoints_; }

    // Every map part uses these: the terrain's texture factor and alpha reference, so no part
    // inherits what the previous draw left.
    static ShaderVars& MapShaderVars();

    static std::vector<WorldObject*> opaqueList;
    static std::vector<TransparentEntry> transparentList;

    VertexBuffer* vertices = nullptr;
    Range vertexRange{0, 0};
    IndexBuffer* indices = nullptr;
    Range indexRange{0, 0};
    std::vector<std::unique_ptr<ObjectModel>> models;
    std::vector<std::unique_ptr<WorldObject>> objects;

private:
    void DrawPart(const ObjectModelPart& part);
    bool CanDraw() const;

    RenderFacility* facility_ = nullptr;
    static std::vector<const Vector3*> focusPoints_;
};

} // namespace zk
