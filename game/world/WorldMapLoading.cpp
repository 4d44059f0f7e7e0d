// The six loading tasks of the world map "Maps\World.NQW". The header task reads and checks the
// whole file before anything reaches the terrain, the batch or the physics; the later tasks hand
// on what it kept. A failed header task closes the stream and marks the World failed: it and
// every later task then do nothing and answer true, so a caller walking the list moves on and
// reads MapFailed() to leave the loading.
#include "game/world/World.h"

#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"
#include "game/world/interfaces/MissionLoadingScreenInterface.h"
#include "game/world/ObjectModel.h"
#include "game/world/WorldMapContents.h"
#include "game/world/WorldObject.h"
#include "game/world/WorldObjectCollider.h"
#include "game/world/WorldObjectTarget.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/SoundGroup.h"
#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/TextureFactory.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"
#include "engine/core/Matrix.h"
#include "engine/physics/CollisionObject.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/render/Texture.h"
#include "engine/services/EngineServices.h"

#include <cstring>
#include <map>
#include <utility>

namespace zk {

namespace {

// The magic and the version take seven bytes, so a file of this size always covers both reads.
constexpr int32_t MinimumMapSize = 10;
constexpr float HeaderShare = 0.05f;
constexpr float TexturesShare = 0.45f;
constexpr float GroundShare = 0.25f;
constexpr float ObjectsShare = 0.25f;
constexpr float FinishShare = 0.05f;
constexpr float TreeCellSize = 4000.0f;
constexpr float MapGroupCellSize = 2000.0f;
constexpr float ObjectHitPoints = 800.0f;

// The services and the screen are both optional; without them loading runs on and reports nothing.
void AddProgress(float amount)
{
    if (GameAppServices* app = InstalledGameServices().app) {
        if (MissionLoadingScreen* screen = app->GetMissionLoadingScreen())
            screen->AddProgress(amount);
    }
}

// Null without an engine or without its facility, and LoadObjects then leaves materials and
// shaders null.
RenderFacility* Facility()
{
    Engine* engine = Engine::Instance();
    return engine != nullptr ? engine->renderFacility.get() : nullptr;
}

Vector3 Rotate(const Quaternion& q, const Vector3& v)
{
    Matrix m;
    q.ToMatrix(m);
    Vector3 out;
    m.TransformNormal(out, v);
    return out;
}

} // namespace

void DeviceSoundDeleter::operator()(Sound* sound) const
{
    // Without a device the sound went with it.
    if (AudioFacility* audio = Audio())
        audio->DestroySound(sound);
}

// The order is a dependency chain: the header task makes mapContents, the texture task fills the
// table the materials point into, the ground task makes the bounds and patches the objects need,
// and the object task releases mapContents. A task that answers false has work left and must be
// called again before the next one.
const std::vector<World::LoadTask>& World::LoadTasks()
{
    static const std::vector<LoadTask> tasks = {&World::LoadHeaderTask, &World::LoadTexturesTask,
                                                &World::LoadGroundTask, &World::LoadObjectsTask,
                                                &World::EmptyTask,      &World::FinishLoadingTask};
    return tasks;
}

bool World::LoadHeaderTask(World* world) { return world->LoadHeader(); }
bool World::LoadTexturesTask(World* world) { return world->LoadTextures(); }
bool World::LoadGroundTask(World* world) { return world->LoadGround(); }
bool World::LoadObjectsTask(World* world) { return world->LoadObjects(); }
bool World::EmptyTask(World*) { return true; }
bool World::FinishLoadingTask(World* world) { return world->FinishLoading(); }

bool World::LoadHeader()
{
    if (mapFailed)
        return true;
    Debugger& debugger = Debugger::Get();
    const auto fail = [this] {
        mapStream.reset();
        mapFailed = true;
        return true;
    };
    // Added before the file is opened, so the header's share counts even when the file turns out
    // to be unusable.
    AddProgress(HeaderShare);
    mapStream = std::make_unique<FileStream>(MapFile);
    if (!mapStream->IsOpen() || mapStream->Size() < MinimumMapSize) {
        debugger.Printf("Failed loading world %s", MapName);
        return fail();
    }
    char magic[3] = {};
    mapStream->Read(magic, 3);
    if (std::memcmp(magic, "QM ", 3) != 0) {
        debugger.Printf("%s is NOT a QMW file", MapName);
        return fail();
    }
    // The version only decides which warning is printed. Loading goes on with any number, and the
    // check of the body settles whether the file is usable.
    const int32_t version = mapStream->ReadInt();
    if (version == 15)
        debugger.Printf("Warning: %s is obsolete. Version %d is required", MapName, 1);
    else if (version != 1)
        debugger.Printf("Warning: %s is not a valid QMW file", MapName);

    // The whole rest is checked now, so that a damaged file changes nothing.
    std::vector<uint8_t> body(static_cast<size_t>(mapStream->Remaining()));
    if (!body.empty())
        mapStream->Read(body.data(), static_cast<int32_t>(body.size()));
    // A read past the end is caught before parsing, so a partly filled buffer is never taken for a
    // map.
    std::unique_ptr<WorldMapContents> contents =
        mapStream->ReadPastEnd() ? nullptr : WorldMapContents::Read(std::span<const uint8_t>(body));
    if (contents == nullptr) {
        debugger.Printf("%s is NOT a QMW file", MapName);
        return fail();
    }
    // Kept for the next three tasks; the last of them, LoadObjects, frees it.
    mapContents = std::move(contents);
    return true;
}

// Spreads the work over several calls so that progress can show in between. With three textures
// and a fresh table, the first call makes the table, the next three load one texture each, and the
// fifth sees to the clouds and answers true.
bool World::LoadTextures()
{
    if (mapFailed || mapContents == nullptr)
        return true;
    const std::vector<SharedString>& names = mapContents->textures;
    const auto count = static_cast<int32_t>(names.size());
    TextureFactory* factory = TextureFactory::Instance();
    if (textures.size() != names.size()) {
        // The first call only makes the table.
        textures.clear();
        textures.resize(names.size());
        texturesLoaded = 0;
        return false;
    }
    if (texturesLoaded < count) {
        const auto slot = static_cast<size_t>(texturesLoaded);
        // Without a factory the slot stays empty but the counter still advances, so the task comes
        // to an end.
        if (factory != nullptr)
            textures[slot].reset(factory->Get(names[slot], true));
        ++texturesLoaded;
        // count is above zero in this branch. Three textures add 0.15 each.
        AddProgress(TexturesShare / static_cast<float>(count));
        return false;
    }
    if (ground.cloudTexture == nullptr && factory != nullptr)
        ground.cloudTexture = factory->Get("Clouds.ZKT", true);
    return true;
}

// Runs after the textures, because the mesh materials take plain pointers out of the finished
// table. The collision bounds set here are used again by LoadObjects.
bool World::LoadGround()
{
    if (mapFailed || mapContents == nullptr)
        return true;
    const WorldMapContents& map = *mapContents;

    const size_t materialCount = map.groundMaterials.size();
    // Both lists keep the file's material order, the order that the material index of each patch
    // refers to.
    ground.meshMaterials.resize(materialCount);
    ground.shaderDescs.resize(materialCount);
    for (size_t m = 0; m < materialCount; ++m) {
        ground.meshMaterials[m] = MapMeshMaterial(map.groundMaterials[m], textures);
        ground.shaderDescs[m] = MapShaderDesc(map.groundMaterials[m], MapMaterialKind::Ground);
    }
    ground.CreateRenderObjects();

    // Assigning default vertices first clears what an earlier load left in fields the map file
    // does not supply.
    ground.vertices.assign(map.groundVertices.size(), GroundVertex{});
    for (size_t v = 0; v < map.groundVertices.size(); ++v) {
        GroundVertex& out = ground.vertices[v];
        out.position = map.groundVertices[v].position;
        out.normal = map.groundVertices[v].normal;
        out.u0 = map.groundVertices[v].u;
        out.v0 = map.groundVertices[v].v;
    }
    ground.indices = map.groundIndices;
    // Called only after both the vertices and the indices are in place.
    ground.PrepareTriangles();

    // Sized once: the groups point into it.
    ground.patches.clear();
    ground.patches.resize(map.patches.size());
    for (size_t p = 0; p < map.patches.size(); ++p) {
        const WorldMapContents::Patch& in = map.patches[p];
        GroundPatch& patch = ground.patches[p];
        patch.boundCentre = in.centre;
        patch.boundRadius = in.radius;
        patch.firstIndex = in.firstIndex;
        patch.indexCount = in.indexCount;
        patch.value = in.value;
        patch.name = in.name;
        patch.group = ground.GroupFor(in.material);
    }

    AudioFacility* audio = Audio();
    GameAppServices* app = InstalledGameServices().app;
    SoundGroup* effects = app != nullptr ? app->GetEffectsGroup() : nullptr;
    groundSounds.clear();
    // One entry per sound in the file, even for an empty name or without an audio device, so that
    // positions in the list still match the file.
    groundSounds.resize(map.sounds.size());
    for (size_t s = 0; s < map.sounds.size(); ++s) {
        GroundSound& entry = groundSounds[s];
        entry.name = map.sounds[s].name;
        entry.value = map.sounds[s].value;
        if (entry.name.IsEmpty() || audio == nullptr)
            continue;
        SharedString file;
        // A sound named wind is looked up as wind.WAV.
        SharedString::Format(file, "%s.WAV", entry.name.CStr());
        entry.sound.reset(audio->CreateSound(file, false, false, false));
        if (entry.sound != nullptr && effects != nullptr)
            effects->Add(entry.sound.get());
    }

    // Vertices and indices are both replaced before Build is called. Triangle t uses indices 3t to
    // 3t + 2 and the entry t of triangleValues, so the two lists must keep the same order.
    groundCollision.Vertices() = map.collisionVertices;
    groundCollision.Indices() = map.collisionIndices;
    triangleValues = map.triangleValues;
    collisionBounds = BoundingBox(std::span<const Vector3>(map.collisionVertices),
                                  Range{0, static_cast<int32_t>(map.collisionVertices.size())});
    // The world's bounds are set before the patches are added to it below.
    SetBounds(map.collisionVertices, TreeCellSize);
    groundCollision.Build();
    groundHandle = std::make_unique<CollisionHandle>(&groundCollision);
    // The handle is given the address of groundSurface, so the values are assigned before it is
    // passed on.
    groundSurface = SurfaceParams(100.0f, 0.0f, 0.0f, 0.25f);
    groundHandle->SetSurface(&groundSurface);

    // The world receives the addresses of vector elements. Resizing ground.patches while they are
    // registered would leave it with dangling pointers.
    for (GroundPatch& patch : ground.patches) {
        patch.flags = SceneFlags::Drawable;
        patch.shown = 1;
        AddObject(&patch);
    }
    AddProgress(GroundShare);
    return true;
}

bool World::LoadObjects()
{
    if (mapFailed || mapContents == nullptr)
        return true;
    const WorldMapContents& map = *mapContents;
    RenderFacility* facility = Facility();

    // The render state is made once per file material, and parts that share a material share its
    // pointers.
    struct PartState {
        Material* material = nullptr;
        Shader* shader = nullptr;
        bool transparent = false;
    };
    std::vector<PartState> materials(map.objectMaterials.size());
    for (size_t m = 0; m < materials.size(); ++m) {
        const MapMaterial& in = map.objectMaterials[m];
        if (facility != nullptr) {
            materials[m].material = facility->AddMaterial(MapMeshMaterial(in, textures));
            materials[m].shader = facility->AddShader(MapShaderDesc(in, MapMaterialKind::Object));
        }
        // Worked out from the flags alone, so models are sorted into transparent and opaque even
        // without a render facility.
        materials[m].transparent = MapMaterialTransparent(in);
    }

    meshBatch.Build(map.objectVertices.data(), map.objectVertexCount, map.objectIndices);

    // Numbers the distinct pairs of material and shader in the order they first appear.
    std::map<std::pair<Material*, Shader*>, int32_t> batchKeys;
    meshBatch.models.clear();
    for (const WorldMapContents::Model& in : map.models) {
        auto model = std::make_unique<ObjectModel>();
        model->sphereCentre = in.centre;
        model->sphereRadius = in.radius;
        model->fileValue = in.value;
        // One transparent part is enough to make the whole model transparent.
        bool transparent = false;
        for (const WorldMapContents::ModelPart& part : in.parts) {
            const PartState& state = materials[static_cast<size_t>(part.material)];
            model->parts.push_back(ObjectModelPart{state.material, state.shader, nullptr, part.range});
            transparent = transparent || state.transparent;
        }
        if (transparent)
            model->modelFlags |= ObjectModel::Transparent;
        // Only an opaque model with a single part gets a key; the others keep the default.
        if (model->parts.size() == 1 && !transparent) {
            const std::pair<Material*, Shader*> pair{model->parts[0].material, model->parts[0].shader};
            // emplace leaves a known pair untouched and returns its old number. The size is taken
            // before the insertion, so the first new pair gets 0 and the second 1.
            model->batchKey = batchKeys.emplace(pair, static_cast<int32_t>(batchKeys.size())).first->second;
        }
        // The box index is valid only with this flag; ReadModel checked it against the box list.
        if ((in.flags & WorldMapContents::Model::HasBox) != 0) {
            model->box = InflateMapBox(map.boxes[static_cast<size_t>(in.box)]);
            // A stored 25 becomes 2.5.
            model->modelValue = in.boxValue * 0.1f;
            // A model is hittable only if it has a box and NoHits is clear, and this flag decides
            // below whether its objects get a collision box.
            if ((in.flags & WorldMapContents::Model::NoHits) == 0)
                model->modelFlags |= ObjectModel::Hittable;
        }
        meshBatch.models.push_back(std::move(model));
    }

    // Uses the bounds LoadGround took from the collision vertices. The listener and the filter are
    // set before the group joins the world.
    mapGroup = std::make_unique<CollisionGroup>(collisionBounds, MapGroupCellSize);
    mapGroup->AddListener(&meshBatch);
    mapGroup->meets = MeshBatch::HitsPlacedObjects;
    mapGroup->AddToWorld();

    meshBatch.objects.clear();
    for (const WorldMapContents::PlacedObject& in : map.objects) {
        auto object = std::make_unique<WorldObject>();
        // Objects placed from the same model share it. The batch owns models through unique
        // pointers, so this address holds even if its vector moves.
        ObjectModel* model = meshBatch.models[static_cast<size_t>(in.model)].get();
        object->flags = SceneFlags::Drawable;
        object->model = model;
        object->spawnPosition = in.position;
        object->spawnOrientation = in.orientation;
        object->patches = in.patches;
        object->fileValue = in.value;
        object->name = in.name;
        if ((model->modelFlags & ObjectModel::Hittable) != 0) {
            // Made for the first hittable object and then shared by the later ones; hit points are
            // set for each box separately.
            if (objectTarget == nullptr)
                objectTarget = std::make_unique<WorldObjectTarget>(nullptr, "Quessa", 0.0f, 0);
            // Full sides, as the box takes them.
            const Vector3& half = model->box.halfExtents;
            // A half extent of 3 gives a side of 6.
            auto box = std::make_unique<CollisionBox>(Vector3(2.0f * half.x, 2.0f * half.y, 2.0f * half.z));
            box->ownerBody = &objectTarget->body;
            // The box centre is relative to the model, so it must be turned with the object before
            // the position is added. With no rotation, centre (0, 2, 0) at position (100, 0, 50)
            // gives (100, 2, 50).
            box->SetPosition(in.position + Rotate(in.orientation, model->box.centre));
            box->SetRotation(in.orientation);
            object->AttachBox(box.get());
            object->target = objectTarget.get();
            objectTarget->SetHitPoints(box.get(), ObjectHitPoints);
            mapGroup->Add(box.get());
            // objectBoxes takes ownership last. Moving the unique pointer does not move the box,
            // so the plain pointers handed out above stay valid.
            objectBoxes.push_back(std::move(box));
        }
        // Comes after the spawn values, the box and the target are set.
        object->Reset();
        meshBatch.objects.push_back(std::move(object));
    }

    for (const auto& object : meshBatch.objects) {
        // The second argument is true for an object without ruin patches.
        auto collider = std::make_unique<WorldObjectCollider>(object.get(), object->patches.empty());
        for (size_t i = 0; i < object->patches.size(); ++i) {
            GroundPatch& patch = ground.patches[static_cast<size_t>(object->patches[i])];
            // Slot i of the collider matches entry i of the object's patch list.
            collider->SetPatch(&patch, static_cast<int32_t>(i));
            // LoadGround set each patch to shown; those that belong to an object's ruins are
            // switched off again here, so the ground task must have run first.
            patch.shown = 0;
        }
        object->collider = collider.get();
        // Objects whose model is not hittable were given no box above and have nothing to listen
        // to.
        if (object->box != nullptr)
            object->box->AddListener(collider.get());
        colliders.push_back(std::move(collider));
    }

    // The reference map dangles from here on, so this stays behind its last use. A repeated call
    // of the texture, ground or object task now finds no contents and answers true at once.
    mapContents.reset();
    AddProgress(ObjectsShare);
    return true;
}

bool World::FinishLoading()
{
    // Tests only mapFailed, since LoadObjects has already released mapContents after a good load.
    if (mapFailed)
        return true;
    AddProgress(FinishShare);
    // Runs last, with the ground and the placed objects already in the world.
    PlaceDefences();
    return true;
}

} // namespace zk
