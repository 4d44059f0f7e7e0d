/*
 * Checks what the light manager sends to the device. The tests create lights, edit their fields,
 * enable them and call ApplyChanged, then read the light records and the call log of the recording
 * device. A light's index is its slot on the device, and listSlot is its place in the manager's
 * list of enabled lights. An edit goes out on ApplyChanged once a changed flag is up, so the tests
 * raise the flag by hand after writing plain fields.
 */
#include "engine/core/Matrix.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/tests/FacilityTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace zk {
namespace {

namespace gfx = port::gfx;
using testing::RecordingRig;

class Lights : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manager is read only after Start, and the log is cleared last so that calls made
        // during startup do not count in the tests.
        rig.Start();
        manager = rig.facility->lightManager;
        rig.log->Clear();
    }
    const gfx::Light* Sent(const Light* l) { return rig.Device().GetLight(static_cast<uint32_t>(l->index)); }

    RecordingRig rig;
    D3D8LightManager* manager = nullptr;
};

// EXPECT_FLOAT_EQ allows a few units of rounding, which scaled channels such as 0.8 * 0.5 need.
void ExpectColour(const gfx::ColorValue& c, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

TEST_F(Lights, IndicesRunAcrossKindsAndNewLightsAreSentButNotEnabled)
{
    DirectionalLight* d = manager->CreateDirectionalLight();
    PointLight* p = manager->CreatePointLight();
    SpotLight* s = manager->CreateSpotLight();
    EXPECT_EQ(d->index, 0);
    EXPECT_EQ(p->index, 1);
    EXPECT_EQ(s->index, 2);
    EXPECT_EQ(rig.Calls("SetLight"), 3u);
    EXPECT_EQ(rig.Calls("EnableLight"), 0u);
    EXPECT_EQ(Sent(p)->type, gfx::LightType::Point);
    // About the largest range whose square still fits in a float.
    EXPECT_FLOAT_EQ(Sent(p)->range, std::sqrt(FLT_MAX));
    EXPECT_FLOAT_EQ(Sent(p)->attenuation1, 1.0f);
    EXPECT_FLOAT_EQ(Sent(s)->phi, 3.1415927f);
    EXPECT_FLOAT_EQ(Sent(s)->falloff, 1.0f);
    // The identity orientation points a directional light down -z, doubled.
    EXPECT_FLOAT_EQ(Sent(d)->direction.x, 0.0f);
    EXPECT_FLOAT_EQ(Sent(d)->direction.y, 0.0f);
    EXPECT_FLOAT_EQ(Sent(d)->direction.z, -2.0f);
    EXPECT_FALSE(d->IsChanged());
}

TEST_F(Lights, EnableAndDisableKeepTheListsExact)
{
    DirectionalLight* a = manager->CreateDirectionalLight();
    DirectionalLight* b = manager->CreateDirectionalLight();
    PointLight* p = manager->CreatePointLight();
    rig.log->Clear();
    a->Disable();  // not enabled: no call
    EXPECT_EQ(rig.Calls("EnableLight"), 0u);
    a->Enable();
    a->Enable();
    b->Enable();
    // Three Enable calls make two device calls, because the second one on a finds it already
    // enabled.
    EXPECT_EQ(rig.Calls("EnableLight"), 2u);
    EXPECT_EQ(manager->directionalLights, (std::vector<DirectionalLight*>{a, b}));
    EXPECT_EQ(b->listSlot, 1);
    a->Disable();
    EXPECT_EQ(manager->directionalLights, (std::vector<DirectionalLight*>{b}));
    EXPECT_EQ(a->listSlot, -1);
    EXPECT_FALSE(rig.Device().IsLightEnabled(0));
    p->Enable();
    EXPECT_TRUE(rig.Device().IsLightEnabled(2));
    EXPECT_TRUE(manager->pointLights.empty());
}

TEST_F(Lights, IntensityScalesDownButNeverUp)
{
    DirectionalLight* l = manager->CreateDirectionalLight();
    l->diffuse = {1.0f, 0.8f, 0.6f, 1.0f};
    l->intensity = 0.5f;
    l->changed = true;
    l->Enable();
    manager->ApplyChanged();
    // Intensity multiplies all four channels, alpha included: (1, 0.8, 0.6, 1) * 0.5 gives (0.5,
    // 0.4, 0.3, 0.5).
    ExpectColour(Sent(l)->diffuse, 0.5f, 0.4f, 0.3f, 0.5f);
    ExpectColour(Sent(l)->specular, 0.5f, 0.5f, 0.5f, 0.5f);
    l->intensity = 2.0f;
    l->changed = true;
    manager->ApplyChanged();
    // An intensity of 2 acts as a factor of 1, so the colour goes out just as it was set.
    ExpectColour(Sent(l)->diffuse, 1.0f, 0.8f, 0.6f, 1.0f);
    rig.log->Clear();
    manager->ApplyChanged();  // nothing changed
    EXPECT_EQ(rig.Calls("SetLight"), 0u);
}

TEST_F(Lights, ALightTurnedDownToNothingGoesBlackOnceAndComesBack)
{
    DirectionalLight* l = manager->CreateDirectionalLight();
    l->Enable();
    // Zero and negative intensity both count as dark. The first pass ends with the light back at
    // full colour, so the second again has a change to black to send.
    for (float dark : {0.0f, -1.0f}) {
        l->intensity = dark;
        l->changed = true;
        rig.log->Clear();
        manager->ApplyChanged();
        ExpectColour(Sent(l)->diffuse, 0, 0, 0, 0);
        ExpectColour(Sent(l)->specular, 0, 0, 0, 0);
        ExpectColour(Sent(l)->ambient, 0, 0, 0, 0);
        EXPECT_TRUE(l->IsChanged());
        manager->ApplyChanged();  // still looked at, but not sent again
        EXPECT_EQ(rig.Calls("SetLight"), 1u);

        l->intensity = 1.0f;  // the light's own changed flag is still up
        manager->ApplyChanged();
        ExpectColour(Sent(l)->diffuse, 1, 1, 1, 1);
        EXPECT_FALSE(l->IsChanged());
    }
}

TEST_F(Lights, SpotLightAimsAlongItsTurnedOrientation)
{
    SpotLight* s = manager->CreateSpotLight();
    s->position = Vector3(1, 2, 3);
    // The position carries a changed flag of its own; the test raises that one and leaves the
    // light's alone.
    s->position.changed = 1;
    s->orientation = Quaternion(0, 0, 0, 2);  // not unit: normalised first
    s->theta = 0.2f;
    s->Enable();
    manager->ApplyChanged();
    const gfx::Light* sent = Sent(s);
    Quaternion q;
    q.RotateY(1.5707964f);
    Matrix m;
    q.ToMatrix(m);
    // The expected direction is the third column of a quarter turn about y. The scaled identity
    // set above must add nothing to it once normalised.
    EXPECT_NEAR(sent->direction.x, m.m[0][2], 1e-6f);
    EXPECT_NEAR(sent->direction.z, m.m[2][2], 1e-6f);
    EXPECT_FLOAT_EQ(sent->position.y, 2.0f);
    EXPECT_FLOAT_EQ(sent->theta, 0.2f);
    EXPECT_FALSE(s->IsChanged());
}

TEST_F(Lights, AResetRestoresTheEnabledLightsInOrder)
{
    DirectionalLight* lights[3];
    for (int i = 0; i < 3; ++i) {
        lights[i] = manager->CreateDirectionalLight();
        lights[i]->diffuse = {0.1f * float(i + 1), 0, 0, 1};
        lights[i]->changed = true;
    }
    // Enabled as 2, 0, 1 so that the list order differs from the index order. Restoring by index
    // would give 0, 1, 2 and fail the comparison after the reset.
    lights[2]->Enable();
    lights[0]->Enable();
    lights[1]->Enable();
    lights[1]->intensity = 0.0f;
    lights[1]->changed = true;
    // Sent before the reset, so lights[1] is already black on the device when the mode changes.
    manager->ApplyChanged();

    rig.facility->SetMode(DisplayMode{640, 480, 32, -1});
    ASSERT_FALSE(rig.facility->IsDeviceLost());
    EXPECT_EQ(manager->directionalLights, (std::vector<DirectionalLight*>{lights[2], lights[0], lights[1]}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(rig.Device().IsLightEnabled(uint32_t(i))) << i;
    ExpectColour(Sent(lights[0])->diffuse, 0.1f, 0, 0, 1);
    ExpectColour(Sent(lights[2])->diffuse, 0.3f, 0, 0, 1);
    ExpectColour(Sent(lights[1])->diffuse, 0, 0, 0, 0);  // the dark one is sent dark again
}

} // namespace
} // namespace zk
