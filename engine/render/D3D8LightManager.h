#pragma once

#include "engine/core/Quaternion.h"
#include "engine/base/SceneObject.h"
#include "port/gfx/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class D3D8LightManager;
class D3D8RenderFacility;

// A fixed-function light. The game writes the public fields and raises `changed`; the geometry
// renderer re-sends a changed light before the next indexed draw.
class Light {
public:
    explicit Light(D3D8LightManager* manager, port::gfx::LightType type);

    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual bool IsChanged() const = 0;
    virtual ~Light() = default;
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    // Sends the current settings to the device.
    virtual void Apply() = 0;

    port::gfx::ColorValue ambient{0.0f, 0.0f, 0.0f, 0.0f};
    port::gfx::ColorValue diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    port::gfx::ColorValue specular{1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    bool changed = true;

    port::gfx::Light record;  // what the device was last sent
    int32_t index = 0;

protected:
    // The colours scaled by an intensity below 1.
    void FillColours();
    // False when the device could not take it (none, or lost after a failed reset).
    bool SendRecord();
    void EnableOnDevice(bool on);

    D3D8LightManager* manager_;
};

class DirectionalLight final : public Light {
public:
    explicit DirectionalLight(D3D8LightManager* manager);
    void Enable() override;
    void Disable() override;
    bool IsChanged() const override { return changed || orientation.changed; }
    void Apply() override;

    NodeRotation orientation;
    int32_t listSlot = -1;  // -1 while not enabled

private:
    friend class D3D8LightManager;
    bool darkSent_ = false;  // black went to the device for an intensity of 0 or less
};

class PointLight final : public Light {
public:
    explicit PointLight(D3D8LightManager* manager);
    void Enable() override { EnableOnDevice(true); }
    void Disable() override { EnableOnDevice(false); }
    bool IsChanged() const override { return changed || position.changed; }
    // Point lights are sent once when made; later changes are not sent.
    void Apply() override {}

    NodePosition position;
    NodeRotation orientation;
    float range;
    float attenuation0 = 0.0f;
    float attenuation1 = 1.0f;
    float attenuation2 = 0.0f;
};

class SpotLight final : public Light {
public:
    explicit SpotLight(D3D8LightManager* manager);
    void Enable() override;
    void Disable() override;
    bool IsChanged() const override { return changed || position.changed || orientation.changed; }
    void Apply() override;

    NodePosition position;
    NodeRotation orientation;
    float range;
    float attenuation0 = 0.0f;
    float attenuation1 = 1.0f;
    float attenuation2 = 0.0f;
    float falloff = 1.0f;
    float theta = 0.0f;
    float phi;
    int32_t listSlot = -1;
};

// Makes the lights and keeps the enabled directional and spot lights listed by kind, in
// enabling order. Lights live until the manager goes.
class D3D8LightManager {
public:
    explicit D3D8LightManager(D3D8RenderFacility* facility);
    virtual ~D3D8LightManager();
    D3D8LightManager(const D3D8LightManager&) = delete;
    D3D8LightManager& operator=(const D3D8LightManager&) = delete;

    virtual void Unused(void*) {}
    virtual DirectionalLight* CreateDirectionalLight();
    virtual PointLight* CreatePointLight();
    virtual SpotLight* CreateSpotLight();

    // Before each indexed draw: sends every listed light that changed.
    void ApplyChanged();
    // After a device reset: sends and enables every listed light again, keeping list order.
    void ReapplyAll();

    D3D8RenderFacility* Facility() const { return facility; }

    int32_t maxLights = 0;
    D3D8RenderFacility* facility;
    int32_t nextIndex = 0;
    std::vector<DirectionalLight*> directionalLights;
    std::vector<PointLight*> pointLights;
    std::vector<SpotLight*> spotLights;

private:
    std::vector<std::unique_ptr<Light>> owned_;
};

} // namespace zk
