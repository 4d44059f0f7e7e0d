/*
 * Loads four lists of meshes once, then throws, moves and draws short-lived bursts of pieces
 * picked from them. Spawn gives a burst its kind, life and random motion, Update ages the bursts
 * and moves the pieces of those left, and Render looks up each piece's mesh by kind and index.
 * Pieces hold indices, not pointers, so the lists must keep their order while bursts run.
 */
#include "game/world/Debris.h"

#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/FileStream.h"
#include "engine/core/Matrix.h"
#include "engine/core/Random.h"
#include "engine/render/Mesh.h"
#include "engine/render/TransformStack.h"
#include "game/world/ParticleEmitter.h"

namespace zk {

namespace {

// Without a mesh factory the list stays empty, and Spawn then refuses that kind.
std::vector<Mesh*> LoadList(const char* pattern)
{
    std::vector<Mesh*> meshes;
    MeshFactory* factory = MeshFactory::Instance();
    if (factory == nullptr)
        return meshes;
    for (const SharedString& file : ListFiles(SharedString(pattern), true)) {
        SharedString name;
        SharedString::Format(name, "models\\%s", file.CStr());
        if (Mesh* mesh = factory->Get(name, true))
            meshes.push_back(mesh);
    }
    return meshes;
}

// A magnitude with its own sign drawn just before it: even gives minus.
float Signed(int modulus, int offset)
{
    // For Signed(60, 60), draws of 4 and 75 give minus and 75 % 60 + 60 = 75, so -75.
    const bool negative = Random::Next() % 2 == 0;
    const auto magnitude = float(Random::Next() % modulus + offset);
    return negative ? -magnitude : magnitude;
}

} // namespace

Debris::Debris(int capacity_)
    : capacity(capacity_), planeMeshes(LoadList("models\\plane_mesh*.zkm")),
      buildingMeshes(LoadList("models\\Building_mesh*.zkm")), woodMeshes(LoadList("models\\Wood_mesh*.zkm")),
      boatMeshes(LoadList("models\\Boat_mesh*.zkm"))
{
}

Debris::~Debris()
{
    for (auto* list : {&planeMeshes, &buildingMeshes, &woodMeshes, &boatMeshes})
        for (Mesh* m : *list)
            delete m;
}

const std::vector<Mesh*>& Debris::MeshesOf(int kind) const
{
    switch (kind) {
    case 0: return planeMeshes;
    case 1: return buildingMeshes;
    case 2: return woodMeshes;
    default: return boatMeshes;
    }
}

void Debris::Spawn(int kind, const Vector3* position, int count, float life)
{
    if (int64_t(bursts.size()) >= capacity)
        return;
    // The range check comes before MeshesOf, which answers any other kind with the boat list.
    // Refusing an empty list also keeps the modulo by meshCount from dividing by zero.
    if (kind < 0 || kind > 3 || MeshesOf(kind).empty() || position == nullptr)
        return;
    const auto meshCount = int(MeshesOf(kind).size());
    const float frame = EngineFrameTime();
    DebrisBurst burst;
    burst.life = life;
    burst.kind = kind;
    // A count of zero or less still adds a burst, without pieces, that takes one of the capacity
    // places until its life runs out.
    burst.pieces.resize(size_t(count > 0 ? count : 0));
    for (DebrisPiece& piece : burst.pieces) {
        piece.position = *position;
        piece.velocity.x = Signed(150, 0);
        piece.velocity.y = Signed(60, 60);
        piece.velocity.z = Signed(150, 0);
        piece.mesh = Random::Next() % meshCount;
        // Scaled once by the frame time at the spawn, as Update applies no dt to it: a draw of 3
        // at 0.02 turns 0.06 per update.
        piece.spinY = float(Random::Next() % 4) * frame;
        piece.spinZ = float(Random::Next() % 3) * frame;
        piece.spinX = float(Random::Next() % 4) * frame;
    }
    bursts.push_back(std::move(burst));
}

void Debris::Update(Camera*, float dt)
{
    for (size_t i = 0; i < bursts.size();) {
        bursts[i].life -= dt;
        // Erasing moves the next burst into place i, so i advances only past a burst that stays. A
        // life of exactly 0 stays.
        if (bursts[i].life < 0.0f)
            bursts.erase(bursts.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    for (DebrisBurst& burst : bursts) {
        for (DebrisPiece& piece : burst.pieces) {
            // The move below uses the new velocity: with dt 0.02 and gravity -35, 100 becomes 98.6
            // and the piece rises 5.916.
            piece.velocity.y += 2.0f * dt * gravity;
            piece.position = piece.position + piece.velocity * (3.0f * dt);
            // The turn is the stored spin itself, once per update.
            piece.orientation.RotateY(piece.spinY);
            piece.orientation.RotateZ(piece.spinZ);
            piece.orientation.RotateX(piece.spinX);
        }
    }
}

void Debris::Render()
{
    const Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    TransformStack* stack = facility != nullptr ? facility->transformStack : nullptr;
    if (stack == nullptr)
        return;
    for (const DebrisBurst& burst : bursts) {
        const std::vector<Mesh*>& meshes = MeshesOf(burst.kind);
        for (const DebrisPiece& piece : burst.pieces) {
            if (piece.mesh < 0 || size_t(piece.mesh) >= meshes.size())
                continue;
            Matrix rotation, translation, m;
            piece.orientation.ToMatrix(rotation);
            translation.SetTranslation(piece.position.x, piece.position.y, piece.position.z);
            rotation.Multiply(m, translation);
            // Push and Pop keep one piece's matrix from carrying over to the next.
            stack->Push();
            stack->PreMultiply(m);
            meshes[size_t(piece.mesh)]->Render();
            stack->Pop();
        }
    }
}

} // namespace zk
