#include "game/world/SkyBox.h"

#include "game/world/MapKind.h"
#include "game/world/interfaces/MissionInterface.h"
#include "game/world/SkyFile.h"

#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/TextureFactory.h"
#include "engine/core/Debugger.h"
#include "engine/core/Matrix.h"
#include "engine/render/Camera.h"
#include "engine/render/HiddenWork.h"
#include "engine/render/Mesh.h"
#include "engine/render/TransformStack.h"

#include <algorithm>
#include <cmath>

namespace zk {

namespace {

// Normalised, or v itself when it has no length.
Vector3 NormalisedOrSame(const Vector3& v)
{
    const float length = std::sqrt(v.Dot(v));
    return length > 0.0f ? v * (1.0f / length) : v;
}

void RemoveFirst(std::vector<SharedString>& directories, const SharedString& folder)
{
    const auto it = std::find(directories.begin(), directories.end(), folder);
    if (it != directories.end())
        directories.erase(it);
}

} // namespace

std::vector<SkyBox::CachedModel>& SkyBox::ModelCache()
{
    static std::vector<CachedModel> cache;
    return cache;
}

SkyBox::SkyBox(const char* skyName) : name(skyName)
{
    colour.SetWhite();
    SharedString folder;
    SharedString::Format(folder, "Textures\\%s\\", skyName);
    SharedString path;
    SharedString::Format(path, "Textures\\%s\\%s.sky", skyName, skyName);

    std::vector<CachedModel>& cache = ModelCache();
    const auto cached =
        std::find_if(cache.begin(), cache.end(), [&](const CachedModel& entry) { return entry.name == name; });
    TextureFactory* textures = TextureFactory::Instance();
    MeshFactory* meshes = MeshFactory::Instance();
    if (cached != cache.end()) {
        model = cached->mesh;
    } else {
        // Searched before every other folder, so the sky's own mesh and textures are found.
        if (textures != nullptr)
            textures->directories.push_back(folder);
        if (meshes != nullptr) {
            meshes->directories.push_back(folder);
            // Not the factory's cache: it knows the mesh by file name, the same in every sky.
            model = meshes->Get("Sky.zkm", false);
        }
        cache.push_back(CachedModel{name, model});
    }

    SkyFile file;
    const SkyFileResult result = ReadSkyFile(path, file);
    if (result == SkyFileResult::TooShort)
        Debugger::Get().Log(1, "SKYBOX: %s is shorter than %d bytes, ignored", path.CStr(), SkyFile::Size);

    if (meshes != nullptr)
        RemoveFirst(meshes->directories, folder);
    if (textures != nullptr)
        RemoveFirst(textures->directories, folder);

    if (result != SkyFileResult::Read)
        return;
    flare = file.flare;
    // The horizontal part is made a unit vector first, then the height joins it.
    Vector3 direction = NormalisedOrSame(Vector3(file.sun[0], 0.0f, file.sun[2]));
    direction.y = file.sun[1];
    sunDirection = NormalisedOrSame(direction);
    colour.r = static_cast<uint8_t>(file.channels[0]);
    colour.g = static_cast<uint8_t>(file.channels[1]);
    colour.b = static_cast<uint8_t>(file.channels[2]);
    colour.a = static_cast<uint8_t>(file.channels[3]);
}

void SkyBox::Render(Camera* camera)
{
    Engine* engine = Engine::Instance();
    if (camera == nullptr || model == nullptr || engine == nullptr || !engine->renderFacility)
        return;
    TransformStack* stack = engine->renderFacility->transformStack;
    if (stack == nullptr)
        return;
    Vector3 p = camera->position;
    const float below = Mission::running != nullptr && Mission::running->GetMapKind() == MapLand ? 50.0f : 0.0f;
    p.y -= below;
    Matrix world;
    world.SetTranslation(p.x, p.y, p.z);
    RenderFacility* facility = engine->renderFacility.get();
    // The sky's texture is stretched over the whole sky: the most texels a pixel spans is
    // promised, so that where no pixel can leave the texture's first level none has its level
    // chosen.
    const float pixels = camera->PixelsPerRadian();
    const float texels = SkipHiddenWork() ? TexelsPerRadian(below) : 0.0f;
    const bool promise = pixels > 0.0f && texels > 0.0f && std::isfinite(texels);
    if (promise)
        facility->SetTexelsPerPixelBound(0, texels / pixels);
    // The box travels with the eye: its farthest corner is as far in every frame, and nearer
    // than the fog begins the fog adds nothing to it.
    const float reach = SkipHiddenWork() ? Reach(below) : 0.0f;
    if (reach > 0.0f)
        facility->SetDrawReach(reach);
    stack->Push();
    stack->Multiply(world);
    model->Render();
    stack->Pop();
    if (reach > 0.0f)
        facility->SetDrawReach(0.0f);
    if (promise)
        facility->SetTexelsPerPixelBound(0, 0.0f);
}

float SkyBox::Reach(float eyeHeight) const
{
    Vector3 low, high;
    if (model == nullptr || !model->DrawnBox(low, high))
        return 0.0f;
    // The eye sits eyeHeight above the box's origin.
    float most = 0.0f;
    for (const float x : {low.x, high.x})
        for (const float y : {low.y - eyeHeight, high.y - eyeHeight})
            for (const float z : {low.z, high.z})
                most = std::max(most, x * x + y * y + z * z);
    return std::sqrt(most);
}

float SkyBox::TexelsPerRadian(float eyeHeight)
{
    if (measuredTexels < 0.0f || eyeHeight != measuredEyeHeight) {
        measuredEyeHeight = eyeHeight;
        measuredTexels = model != nullptr ? model->TexelsPerRadian(Vector3(0.0f, eyeHeight, 0.0f)) : 0.0f;
    }
    return measuredTexels;
}

} // namespace zk
