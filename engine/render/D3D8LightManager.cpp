/*
 * Keeps fixed-function lights in step with the device. A light holds settings the game writes and
 * a device record; for directional and spot lights, Apply turns the settings into the record and
 * sends it under the light's index. Enabling one of these also lists it with the manager, whose
 * ApplyChanged walks the lists before draws and whose ReapplyAll sends everything again after a
 * reset. Change flags come down only after a successful send, so a lost device postpones an update
 * instead of losing it.
 */
#include "engine/render/D3D8LightManager.h"

#include "engine/core/MathUtil.h"
#include "engine/core/Matrix.h"
#include "engine/render/D3D8RenderFacility.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zk {

namespace {

// The largest range the device takes for a light.
const float MaxLightRange = std::sqrt(FLT_MAX);

// Alpha is dimmed with the colour: {1, 1, 1, 1} at 0.5 becomes {0.5, 0.5, 0.5, 0.5}.
port::gfx::ColorValue Scaled(const port::gfx::ColorValue& c, float s)
{
    return {c.r * s, c.g * s, c.b * s, c.a * s};
}

// The remaining pointers keep their order, which preserves the enabling order of the lists; an
// item that is not listed is ignored.
template <class T>
void EraseFirst(std::vector<T*>& list, T* item)
{
    const auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

} // namespace

// ---------------------------------------------------------------- Light

Light::Light(D3D8LightManager* manager, port::gfx::LightType type) : manager_(manager)
{
    record.type = type;
    record.position = {0.0f, 0.0f, 0.0f};
    // The counter only goes up here, so two lights of one manager do not share a device index.
    index = manager->nextIndex++;
}

// Scales from the public colours, not from the record, so repeated calls do not dim further. A
// diffuse red of 1 goes out as 0.25 at intensity 0.25 and as 1 at intensity 3.
void Light::FillColours()
{
    // Intensity only dims: above 1 the colours go as they are.
    const float s = intensity < 1.0f ? intensity : 1.0f;
    record.diffuse = s < 1.0f ? Scaled(diffuse, s) : diffuse;
    record.specular = s < 1.0f ? Scaled(specular, s) : specular;
    record.ambient = s < 1.0f ? Scaled(ambient, s) : ambient;
}

// Callers use the result to decide whether the change flags may be cleared.
bool Light::SendRecord()
{
    port::gfx::Device* dev = manager_->facility->UsableDevice();
    if (dev == nullptr)
        return false;
    dev->SetLight(static_cast<uint32_t>(index), record);
    return true;
}

void Light::EnableOnDevice(bool on)
{
    // A lost device gets nothing; a successful reset re-sends and re-enables the listed lights.
    if (port::gfx::Device* dev = manager_->facility->UsableDevice())
        dev->EnableLight(static_cast<uint32_t>(index), on);
}

// ---------------------------------------------------------------- DirectionalLight

DirectionalLight::DirectionalLight(D3D8LightManager* manager) : Light(manager, port::gfx::LightType::Directional)
{
    FillColours();
    // Sending the settings does not switch the light on; that takes Enable.
    Apply();
}

// listSlot serves as the enabled mark, which makes a second Enable harmless to the list. It is no
// reliable position: with A, B and C in slots 0, 1 and 2, disabling A moves B to position 0 while
// its slot still says 1. That is why Disable searches by pointer.
void DirectionalLight::Enable()
{
    if (listSlot >= 0)
        return;
    EnableOnDevice(true);
    listSlot = static_cast<int32_t>(manager_->directionalLights.size());
    manager_->directionalLights.push_back(this);
}

void DirectionalLight::Disable()
{
    if (listSlot < 0)
        return;
    EnableOnDevice(false);
    EraseFirst(manager_->directionalLights, this);
    listSlot = -1;
}

void DirectionalLight::Apply()
{
    if (intensity <= 0.0f) {
        // A light turned down to nothing must not go on shining with its old colours: it is
        // sent black once. It stays changed, so it is looked at again before every draw and
        // comes back as soon as its intensity does.
        if (!darkSent_) {
            record.diffuse = record.specular = record.ambient = port::gfx::ColorValue{};
            // If the device refuses the black record, the mark stays false and the next Apply
            // tries again.
            darkSent_ = SendRecord();
        }
        return;
    }
    // Dropping the mark lets a later fade to zero send black once more.
    darkSent_ = false;
    FillColours();
    Matrix m;
    orientation.ToMatrix(m);
    // Takes the third column, negated and doubled: an identity matrix gives (0, 0, -2), so the
    // vector sent is not of unit length.
    record.direction = {-2.0f * m.m[0][2], -2.0f * m.m[1][2], -2.0f * m.m[2][2]};
    // Settings the device did not get stay changed, so they are sent once it can take them.
    if (!SendRecord())
        return;
    changed = false;
    orientation.changed = 0;
}

// ---------------------------------------------------------------- PointLight

PointLight::PointLight(D3D8LightManager* manager) : Light(manager, port::gfx::LightType::Point), range(MaxLightRange)
{
    FillColours();
    record.range = range;
    record.attenuation0 = attenuation0;
    record.attenuation1 = attenuation1;
    record.attenuation2 = attenuation2;
    SendRecord();
}

// ---------------------------------------------------------------- SpotLight

SpotLight::SpotLight(D3D8LightManager* manager)
    : Light(manager, port::gfx::LightType::Spot), range(MaxLightRange), phi(Pi)
{
    Apply();
}

void SpotLight::Enable()
{
    if (listSlot >= 0)
        return;
    EnableOnDevice(true);
    listSlot = static_cast<int32_t>(manager_->spotLights.size());
    manager_->spotLights.push_back(this);
}

void SpotLight::Disable()
{
    if (listSlot < 0)
        return;
    EnableOnDevice(false);
    EraseFirst(manager_->spotLights, this);
    listSlot = -1;
}

void SpotLight::Apply()
{
    FillColours();
    // Works on a copy, because normalising and turning the light's own orientation would rotate it
    // a further quarter turn with each Apply.
    Quaternion q = orientation;
    q.Normalize();
    q.RotateY(HalfPi);
    Matrix m;
    q.ToMatrix(m);
    record.direction = {m.m[0][2], m.m[1][2], m.m[2][2]};
    record.position = {position.x, position.y, position.z};
    record.range = range;
    record.falloff = falloff;
    record.attenuation0 = attenuation0;
    record.attenuation1 = attenuation1;
    record.attenuation2 = attenuation2;
    record.theta = theta;
    record.phi = phi;
    if (!SendRecord())
        return;
    changed = false;
    position.changed = 0;
    orientation.changed = 0;
}

// ---------------------------------------------------------------- manager

D3D8LightManager::D3D8LightManager(D3D8RenderFacility* owner) : facility(owner) {}

D3D8LightManager::~D3D8LightManager() = default;

// The light takes its index and first tries to reach the device inside its constructor; the
// manager keeps ownership and the caller borrows the pointer.
DirectionalLight* D3D8LightManager::CreateDirectionalLight()
{
    auto light = std::make_unique<DirectionalLight>(this);
    DirectionalLight* p = light.get();
    owned_.push_back(std::move(light));
    return p;
}

PointLight* D3D8LightManager::CreatePointLight()
{
    auto light = std::make_unique<PointLight>(this);
    PointLight* p = light.get();
    owned_.push_back(std::move(light));
    return p;
}

SpotLight* D3D8LightManager::CreateSpotLight()
{
    auto light = std::make_unique<SpotLight>(this);
    SpotLight* p = light.get();
    owned_.push_back(std::move(light));
    return p;
}

// The flags are cleared inside Apply, not here, so a light whose send failed is picked up again by
// the next call.
void D3D8LightManager::ApplyChanged()
{
    for (DirectionalLight* l : directionalLights)
        if (l->IsChanged())
            l->Apply();
    for (PointLight* l : pointLights)
        if (l->IsChanged())
            l->Apply();
    for (SpotLight* l : spotLights)
        if (l->IsChanged())
            l->Apply();
}

void D3D8LightManager::ReapplyAll()
{
    // Works on copies because Disable and Enable erase from and append to the manager's lists
    // during the loops. Handling every light once restores the order: [A, B] becomes [B, A] and
    // then [A, B].
    const auto directional = directionalLights;
    const auto point = pointLights;
    const auto spot = spotLights;
    for (DirectionalLight* l : directional) {
        l->darkSent_ = false;  // the reset device holds nothing of it
        l->Apply();
        // Enable returns early while listSlot is set, so the light has to be disabled first for
        // the enabling call to reach the device.
        l->Disable();
        l->Enable();
    }
    for (PointLight* l : point) {
        l->Apply();
        l->Disable();
        l->Enable();
    }
    for (SpotLight* l : spot) {
        l->Apply();
        l->Disable();
        l->Enable();
    }
}

} // namespace zk
