#include "game/world/SceneLights.h"

#include "engine/render/D3D8LightManager.h"

#include <numbers>

namespace zk {

namespace {

struct LightSetup {
    float yaw;
    float pitch;
    port::gfx::ColorValue ambient;
    port::gfx::ColorValue diffuse;
    bool ownSpecular;
    port::gfx::ColorValue specular;
    float intensity;
};

constexpr LightSetup LightSetups[3] = {
    {-90.0f, -45.0f, {0.1f, 0.1f, 0.1f, 0.1f}, {1.0f, 1.0f, 1.0f, 1.0f}, false, {}, 1.0f},
    {10.0f, -45.0f, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.7f, 0.4f, 1.0f}, true, {1.0f, 0.7f, 0.4f, 1.0f}, 0.5f},
    {-170.0f, -45.0f, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, true, {0.0f, 0.0f, 1.0f, 1.0f}, 0.3f},
};

float Radians(float degrees) { return std::numbers::pi_v<float> / 180.0f * degrees; }

} // namespace

std::array<DirectionalLight*, 3> CreateSceneLights(D3D8LightManager* manager)
{
    std::array<DirectionalLight*, 3> lights{};
    if (manager == nullptr)
        return lights;  // no device: nothing is lit
    for (size_t i = 0; i < lights.size(); ++i) {
        const LightSetup& setup = LightSetups[i];
        DirectionalLight* light = manager->CreateDirectionalLight();
        // The light shines along the inverse of its orientation (its matrix's third column), so
        // the pitch goes on last to come out first: each light is tilted down by its pitch, then
        // turned to its yaw. The other order leaves the white light horizontal.
        light->orientation.PreRotateX(Radians(setup.pitch));
        light->orientation.PreRotateY(Radians(setup.yaw));
        light->orientation.changed = 1;
        light->ambient = setup.ambient;
        light->diffuse = setup.diffuse;
        if (setup.ownSpecular)
            light->specular = setup.specular;
        light->intensity = setup.intensity;
        light->changed = true;
        light->Enable();
        lights[i] = light;
    }
    return lights;
}

} // namespace zk
