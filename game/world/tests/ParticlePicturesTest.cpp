// The effects on the OpenGL device, headless, over a dark ground; each picture is written under
// $ZK_TEST_BINARY_DIR/pictures for a reviewer:
// "explosion": a ground explosion 0.3 s after its spawn, additive fireballs and a sprite
//   explosion over grey smoke;
// "smoke": a burning source's black column rising and fading, and world-smoke pairs drifting
//   apart;
// "flames": the fire trail behind a stand-in fighter's two trail points along a curve, with
//   sinking flares;
// "debris": building and wood chunks tumbling;
// "clouds": the cloud field seen from 3000 units up in the air zone;
// "clouds_cut" and "clouds_whole": the same field drawn as the puffs' outlines and as whole
//   quads, which must not differ.
// Each picture also checks a few pixels, so that an empty frame fails.
#include "game/world/CloudField.h"
#include "game/world/Debris.h"
#include "game/world/FireTrail.h"
#include "game/world/FlareEmitter.h"
#include "game/world/GroundExplosion.h"
#include "game/world/SmokeTrail.h"
#include "game/world/SpriteExplosionEmitter.h"
#include "game/world/WorldSmokeEmitter.h"
#include "game/world/tests/EffectTestSupport.h"
#include "game/world/tests/WorldGLTestSupport.h"

#include "engine/core/MathUtil.h"
#include "engine/core/Quaternion.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/Mesh.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/tests/GLTestSupport.h"
#include "game/world/interfaces/FighterInterface.h"
#include "tools/writers/ZktWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace zk {
namespace {

using worldgltest::Aim;
using worldgltest::Luma;

constexpr int Width = 640;
constexpr int Height = 480;

uint32_t Argb(float a, float r, float g, float b)
{
    // Adding 0.5 before the cut rounds to the nearest step: 0.5 gives 128. The clamp keeps a
    // channel from spilling into its neighbour when the four are packed.
    auto c = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// A soft disc: the colour everywhere, alpha falling from the centre to 0 at the rim.
ImageRecord SoftDisc(float r, float g, float b, float hardness = 1.0f)
{
    ImageRecord image = testing::MakeImage(64, 64, [=](int x, int y) {
        // Distances are taken at texel centres and scaled so that the rim is at 1. The corners lie
        // beyond it, and the clamp below gives them alpha 0.
        const float dx = (float(x) + 0.5f - 32.0f) / 32.0f;
        const float dy = (float(y) + 0.5f - 32.0f) / 32.0f;
        const float d = std::sqrt(dx * dx + dy * dy);
        // The exponent shapes the falloff. Halfway to the rim, a hardness of 1 leaves alpha 0.5, 3
        // leaves 0.125 and 0.5 leaves about 0.71.
        const float a = std::pow(std::clamp(1.0f - d, 0.0f, 1.0f), hardness);
        return Argb(a, r, g, b);
    });
    image.allowCompression = 0;
    return image;
}

// A burst frame: a hot core and a ring that widens and cools with the frame number.
ImageRecord BurstFrame(int frame, int frames)
{
    // The caller passes frames 0 to 15 of 16, so t runs from 0 to 0.9375 and stays below 1.
    const float t = float(frame) / float(frames);
    ImageRecord image = testing::MakeImage(64, 64, [=](int x, int y) {
        const float dx = (float(x) + 0.5f - 32.0f) / 32.0f;
        const float dy = (float(y) + 0.5f - 32.0f) / 32.0f;
        const float d = std::sqrt(dx * dx + dy * dy);
        // The ring is a bell curve around a radius that grows from 0.2 to about 0.76 over the
        // frames.
        const float ring = std::exp(-std::pow((d - (0.2f + 0.6f * t)) / 0.15f, 2.0f));
        // The core shrinks from a radius of 0.55 to about 0.08. The added 0.05 keeps the divisor
        // above zero even at t = 1.
        const float core = std::clamp(1.0f - d / (0.5f * (1.0f - t) + 0.05f), 0.0f, 1.0f);
        const float a = std::clamp(ring * (1.0f - 0.6f * t) + core, 0.0f, 1.0f);
        return Argb(a, 1.0f, 0.85f - 0.5f * t, 0.35f - 0.3f * t);
    });
    image.allowCompression = 0;
    return image;
}

// A stand-in aircraft: pose, full throttle, two trail points under the wings.
class StandInFighter : public Fighter {
public:
    RigidBody* GetTargetBody() override { return nullptr; }
    bool IsHealthRemote() override { return false; }
    float GetThrottle() const override { return 6.0f; }
    // The pointer leads into this object, so a fighter has to outlive the trail that reads it;
    // PictureFlames declares the fighter first for that reason.
    const FighterTrail* GetTrail() const override { return &type; }
    float GetEngineValue() const override { return 9.0f; }
    float GetEngineMaximum() const override { return 10.0f; }
    FighterTrail type;
};

class EffectsOnGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed seed, set before any effect exists, makes effects that draw from this generator
        // start from the same sequence in each test.
        Random::Seed(11);
        std::unique_ptr<D3D8RenderFacility> owned;
        const ::testing::AssertionResult started = testing::StartOnGL(owned, Width, Height);
        // The raw pointer is kept and ownership goes to the engine before the result is asserted.
        // TearDown runs even when SetUp stops at that assertion, and it can then still clean up
        // whatever exists.
        facility = owned.get();
        engine->renderFacility = std::move(owned);
        ASSERT_TRUE(started);
        engine->renderReady = true;
        engine->frameTime = Step;
        // The factory instance is a global that must not point at this fixture's member once the
        // fixture is gone, so the former one is kept and put back in TearDown.
        previousMeshes_ = MeshFactory::instance;
        MeshFactory::instance = &meshes;
        meshes.directories.emplace_back(".");
        camera.SetViewport(Rect{0, 0, Width, Height});
        camera.nearDistance = 2.0f;
        Color dark;
        dark.Set(0x14, 0x18, 0x22, 1.0f);
        camera.SetBackgroundColour(dark);
        MakeGround();
    }

    void TearDown() override
    {
        MeshFactory::instance = previousMeshes_;
        // The fire trail's emitter and the billboard batch are reached through static calls and
        // would outlive this test. They and the ground's buffers and shader are given back while
        // the facility still exists; only then are the facilities deleted.
        FireTrail::ReleaseEmitter();
        if (facility != nullptr) {
            if (groundVertices != nullptr)
                facility->ReleaseVertexBuffer(groundVertices);
            if (groundIndices != nullptr)
                facility->ReleaseIndexBuffer(groundIndices);
            if (groundShader != nullptr)
                facility->RemoveShader(groundShader);
        }
        BillboardBatch::ReleaseShared();
        engine->DeleteFacilities();
        engine.reset();
    }

    void Texture(const char* name, const ImageRecord& image)
    {
        // The file must be written before the emitter that uses it is built, so each test calls
        // this first. A failed assertion here leaves only this helper: the test goes on, but is
        // marked as failed.
        ASSERT_TRUE(WriteZkt(SharedString((std::string("Textures/") + name).c_str()), image, false));
    }

    // A dark square of ground, 400 000 units across at height 0, in vertex colours.
    void MakeGround()
    {
        groundVertices = facility->CreateVertexBuffer(BillboardVertexFormat, int(sizeof(BillboardVertex)), 4);
        groundIndices = facility->CreateIndexBuffer(12, 4);
        const float s = 200000.0f;
        const BillboardVertex v[4] = {{-s, 0, -s, 0xFF2A3020u, 0, 0}, {-s, 0, s, 0xFF262C1Eu, 0, 1},
                                      {s, 0, s, 0xFF2E3424u, 1, 1},   {s, 0, -s, 0xFF283022u, 1, 0}};
        std::memcpy(groundVertices->vertices.data(), v, sizeof v);
        // Two triangles listed in both windings, so the ground shows under either cull direction.
        groundIndices->indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
        const Range four{0, 4}, twelve{0, 12};
        groundVertices->Upload(&four);
        groundIndices->Upload(&twelve);
        groundShader = facility->AddShader(worldgltest::VertexColourShader());
    }

    // Builds the projection and the frustum for the camera's pose.
    void Look(const Vector3& eye, float yaw, float pitch)
    {
        Aim(camera, eye, yaw, pitch);
        // Pushing and popping at once leaves the facility's camera stack as it was; the push is
        // wanted only for what it works out for this pose. The frustum comes last because it
        // depends on the projection.
        facility->PushCamera(&camera);
        facility->PopCamera();
        camera.UpdateFrustum();
    }

    // Draws one whole picture and returns its pixels. The ground goes first, so that the blended
    // effects have something behind them, and the caller's effects follow in the order of its draw
    // function. The pixels are captured only once the scene has ended.
    RenderFacility::PixelArray Frame(const std::function<void()>& draw)
    {
        facility->BeginScene();
        facility->PushCamera(&camera);
        facility->Clear(ClearColor | ClearDepth);
        facility->SetCullMode(0);
        Matrix ground;
        ground.SetTranslation(0, groundHeight, 0);
        facility->transformStack->Load(ground);
        facility->SetShader(groundShader);
        facility->SetTexture(0, nullptr);
        const DrawRange all{0, 12, 0, 4};
        facility->geomRenderer->DrawIndexedRange(groundVertices, groundIndices, &all);
        // Without this the ground's translation, 14000 units down in the cloud tests, would stay
        // on the stack for the effects drawn next.
        facility->transformStack->LoadIdentity();
        draw();
        facility->PopCamera();
        facility->EndScene();
        RenderFacility::PixelArray pixels;
        facility->CaptureFrontBuffer(&pixels);
        return pixels;
    }

    // Pixels of the picture brighter than the threshold, and with red well above blue.
    static int Count(const RenderFacility::PixelArray& pixels, const std::function<bool(uint32_t)>& test)
    {
        // Pixels are packed with red in bits 16 to 23 and blue in the lowest 8, which is how the
        // tests' conditions take them apart.
        return int(std::count_if(pixels.begin(), pixels.end(), test));
    }

    static constexpr float Step = 0.02f;
    testing::DataDir data;
    effecttest::ScopedTextures textures;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    D3D8RenderFacility* facility = nullptr;
    FileMeshFactory meshes;
    Camera camera;
    VertexBuffer* groundVertices = nullptr;
    IndexBuffer* groundIndices = nullptr;
    Shader* groundShader = nullptr;
    float groundHeight = 0.0f;

private:
    MeshFactory* previousMeshes_ = nullptr;
};

TEST_F(EffectsOnGL, PictureExplosion)
{
    Texture("expl_smoke.zkt", SoftDisc(0.6f, 0.6f, 0.6f, 0.5f));
    Texture("expl_fire.zkt", SoftDisc(1.0f, 0.6f, 0.2f, 3.0f));
    // File numbers start at 1 and frame numbers at 0: Exp2_1 holds frame 0 and Exp2_16 frame 15.
    for (int i = 1; i <= 16; ++i)
        Texture(("Exp2_" + std::to_string(i) + ".ZKT").c_str(), BurstFrame(i - 1, 16));
    {
        GroundExplosion blasts(10);
        SpriteExplosionEmitter sprites;
        blasts.Spawn(0, 0, 0, 14, 6.0f);
        Look(Vector3(0, 230, -640), Pi, 0.2f);
        for (int i = 0; i < 15; ++i) {  // 0.3 s
            // The sprite joins after five steps, so it is ten steps or 0.2 s old in the picture
            // while the ground blast is 0.3 s old. It stands to one side and farther back, clear
            // of the blast's centre.
            if (i == 5) {
                Particle* p = sprites.Acquire(1);
                p->position = Vector3(-420, 230, 420);
            }
            blasts.Update(&camera, Step);
            sprites.Update(&camera, Step);
        }
        const RenderFacility::PixelArray shot = Frame([&] {
            blasts.Render();
            sprites.Render();
        });
        testing::SavePpm("pictures", "explosion", shot, Width, Height);
        // The pixel is unsigned, so the margin is added to blue: red minus blue would wrap to a
        // huge number wherever blue is the larger.
        EXPECT_GT(Count(shot, [](uint32_t p) { return Luma(p) > 180 && ((p >> 16) & 0xFF) > (p & 0xFF) + 40; }), 500);
        EXPECT_GT(Count(shot, [](uint32_t p) {
                      // Here the difference may have either sign, so both channels become signed
                      // first. The bounds leave out the bare scene: no channel of the ground or
                      // the background exceeds 0x34, which is 52.
                      const int r = int((p >> 16) & 0xFF), b = int(p & 0xFF);
                      return Luma(p) > 70 && Luma(p) < 160 && std::abs(r - b) < 25;
                  }),
                  200);
    }
}

TEST_F(EffectsOnGL, PictureSmoke)
{
    Texture("Smoke.ZKT", SoftDisc(1, 1, 1, 1.2f));
    SmokeTrail trail(10, 0.3f);
    WorldSmokeEmitter pairs;
    pairs.SetAcceleration(Vector3(0, -50, 0));
    trail.AddSource(-150, 40, 0, 100.0f);
    Look(Vector3(0, 350, -1300), Pi, 0.08f);
    // The engine's frame time is set to the same step that the updates are given, so code reading
    // either one sees the same time.
    engine->frameTime = 0.05f;
    for (int i = 0; i < 120; ++i) {  // 6 s
        trail.Update(&camera, 0.05f);
        // A pair starts every 0.5 s, twelve in all, each from 10 units lower than the one before.
        // The picture thus holds pairs of different ages and distances apart.
        if (i % 10 == 0) {
            pairs.Emit(Vector3(250, 500 - float(i), 200), Vector3(0.15f, 0, 1), 80.0f, 1.5f, 30.0f);
        }
        pairs.Update(&camera, 0.05f);
    }
    // The pairs glow (additive); the trail's column is black over the light ground band.
    for (Particle* p : pairs.GetActive()) {
        // The colours are set after the last update and just before drawing, so no further step
        // can change them.
        p->red = 0.7f;
        p->green = 0.75f;
        p->blue = 0.8f;
    }
    const RenderFacility::PixelArray shot = Frame([&] {
        trail.Render();
        pairs.Render();
    });
    testing::SavePpm("pictures", "smoke", shot, Width, Height);
    // The darkest channel of the bare ground or background is 0x14, which is 20, so a pixel under
    // 10 must have been darkened by the smoke column.
    EXPECT_GT(Count(shot, [](uint32_t p) { return Luma(p) < 10; }), 300);
    EXPECT_GT(Count(shot, [](uint32_t p) { return Luma(p) > 90; }), 100);
}

TEST_F(EffectsOnGL, PictureFlames)
{
    Texture("Fire.ZKT", SoftDisc(1.0f, 0.55f, 0.15f, 1.4f));
    Texture("dropflare.zkt", SoftDisc(1.0f, 1.0f, 0.85f, 2.5f));
    StandInFighter fighter;
    // The points lie 25 units to each side and 40 behind the centre, in the fighter's own axes.
    fighter.type.trailPoints = {Vector3(-25, 0, -40), Vector3(25, 0, -40)};
    FireTrail trail(&fighter);
    FlareEmitter flares;
    // The aircraft flies a rising left turn at 400 units a second.
    float heading = 0.0f;
    Vector3 at(-200, 250, -300);
    // Copies the path's position and heading into the fighter. It has to run after each change of
    // either and before the trail's update, which takes its points from the fighter.
    auto pose = [&] {
        fighter.position = at;
        fighter.orientation = Quaternion(Vector3(0, 1, 0), heading);
    };
    pose();
    // The trail starts at the aircraft itself, so its first stretch does not reach back to some
    // other point.
    trail.lastPoint = at;
    for (int i = 0; i < 75; ++i) {  // 1.5 s
        heading += 0.9f * Step;
        // One step covers 400 * 0.02 = 8 units along the ground and climbs 1.2. Over 75 steps the
        // aircraft rises 90 units and turns 1.35 radians.
        at = at + Vector3(std::sin(heading), 0.15f, std::cos(heading)) * (400.0f * Step);
        pose();
        trail.Update(&camera, Step);
        // The flames live in an emitter reached through a static call and not in this trail, so
        // the test steps it itself after the trail.
        FireTrail::Emitter()->Update(&camera, Step);
        // Seven flares, at steps 0, 12 and so on to 72, so the earliest have sunk the longest.
        if (i % 12 == 0) {
            Particle* flare = flares.Acquire(1);
            flare->position = at;
        }
        flares.Update(&camera, Step);
    }
    // Seen from behind the middle of the trail, a little above it.
    Vector3 middle;
    // The average of the flames' positions, summed in equal shares. With no flames the loop does
    // not run and nothing is divided.
    for (const Particle* p : FireTrail::Emitter()->GetActive())
        middle = middle + p->position * (1.0f / float(FireTrail::Emitter()->GetActive().size()));
    Look(middle + Vector3(0, 90, -420), Pi, 0.2f);
    // The camera moved after the last step. An update of zero length lets no time pass, but gives
    // the emitters the new pose before they draw.
    FireTrail::Emitter()->Update(&camera, 0.0f);
    flares.Update(&camera, 0.0f);
    const RenderFacility::PixelArray shot = Frame([&] {
        FireTrail::Emitter()->Render();
        flares.Render();
    });
    testing::SavePpm("pictures", "flames", shot, Width, Height);
    EXPECT_GT(Count(shot, [](uint32_t p) { return ((p >> 16) & 0xFF) > 150 && ((p >> 16) & 0xFF) > (p & 0xFF) + 60; }),
              300);
}

TEST_F(EffectsOnGL, PictureDebris)
{
    // The chunk files must exist before Debris is built, since its constructor fills the mesh
    // lists checked below. Grey and brown are far enough apart for the pixel counts to tell the
    // two kinds from each other.
    effecttest::WriteChunks("Building", 3, 24, 170, 170, 175);
    effecttest::WriteChunks("Wood", 2, 20, 170, 105, 45);
    Debris debris(30);
    ASSERT_EQ(debris.buildingMeshes.size(), 3u);
    ASSERT_EQ(debris.woodMeshes.size(), 2u);
    const Vector3 house(-120, 20, 0), shed(160, 20, 80);
    debris.Spawn(1, &house, 14, 10.0f);
    debris.Spawn(2, &shed, 10, 10.0f);
    // Half a second of tumbling. The pieces are moved without a camera, so the view can be set
    // afterwards.
    for (int i = 0; i < 25; ++i)
        debris.Update(nullptr, Step);
    Look(Vector3(0, 180, -520), Pi, 0.12f);
    // Strong ambient light keeps the sides of the chunks that face no lamp from going black and
    // dropping out of the counts.
    facility->SetRenderState(port::gfx::RenderState::Ambient, 0xFFB0B0B0u);
    const RenderFacility::PixelArray shot = Frame([&] { debris.Render(); });
    testing::SavePpm("pictures", "debris", shot, Width, Height);
    // The building colour has red and blue 5 apart and passes as grey; the wood colour has them
    // 125 apart and is counted by the next check.
    EXPECT_GT(Count(shot, [](uint32_t p) { return Luma(p) > 110 && std::abs(int((p >> 16) & 0xFF) - int(p & 0xFF)) < 20; }),
              100);
    EXPECT_GT(Count(shot, [](uint32_t p) { return ((p >> 16) & 0xFF) > 90 && ((p >> 16) & 0xFF) > (p & 0xFF) + 50; }),
              100);
}

TEST_F(EffectsOnGL, PictureClouds)
{
    // The three textures differ in softness, with hardness 0.8, 1.2 and 1.6.
    for (int i = 0; i < 3; ++i)
        Texture(("Clouds" + std::to_string(i) + ".ZKT").c_str(), SoftDisc(1, 1, 1, 0.8f + 0.4f * float(i)));
    Color sky;
    sky.Set(0x4A, 0x78, 0xB8, 1.0f);
    camera.SetBackgroundColour(sky);
    camera.SetFarDistance(120000.0f);
    CloudField field(Vector3(90000, 0, 0), 40);
    groundHeight = -14000.0f;  // the clouds reach 6000 below the zone's centre
    const Vector3 eye(90000, 3000, 0);
    Look(eye, 0.9f, -0.02f);
    field.Update(&camera, Step, eye, camera.orientation);
    const RenderFacility::PixelArray shot = Frame([&] { field.Render(&camera); });
    testing::SavePpm("pictures", "clouds", shot, Width, Height);
    // The sky's brightest channel is 0xB8, which is 184, so a luma above 200 can come only from
    // the clouds.
    EXPECT_GT(Count(shot, [](uint32_t p) { return Luma(p) > 200; }), 2000);
}

// Puffs are drawn cut to the outline of their texture's visible texels. With textures whose
// visible part lies off the middle, each another way, the picture is the whole quads' one: an
// outline turned, mirrored or misplaced on its quad would cut the puffs.
TEST_F(EffectsOnGL, CloudPuffsCutToTheirOutlinesLookAsWholeQuadsDo)
{
    // With a radius of 0.22 each disc stays inside its texture: the closest approach to an edge is
    // 0.03, so the borders are fully transparent. The green value differs for each texture as
    // well.
    const float centres[3][2] = {{0.3f, 0.25f}, {0.7f, 0.4f}, {0.45f, 0.75f}};
    for (int i = 0; i < 3; ++i) {
        const float cx = centres[i][0], cy = centres[i][1], green = 0.85f + 0.05f * float(i);
        ImageRecord image = testing::MakeImage(64, 64, [=](int x, int y) {
            const float dx = (float(x) + 0.5f) / 64.0f - cx, dy = (float(y) + 0.5f) / 64.0f - cy;
            const float d = std::sqrt(dx * dx + dy * dy) / 0.22f;
            return Argb(std::clamp(1.0f - d, 0.0f, 1.0f), 1.0f, green, 0.8f);
        });
        image.allowCompression = 0;
        Texture(("Clouds" + std::to_string(i) + ".ZKT").c_str(), image);
    }
    Color sky;
    sky.Set(0x4A, 0x78, 0xB8, 1.0f);
    camera.SetBackgroundColour(sky);
    camera.SetFarDistance(120000.0f);
    CloudField field(Vector3(90000, 0, 0), 40);
    CloudBatch& batch = field.emitter->cloudBatch;
    // The outlines are there once the field is built, one for each texture. Without this check,
    // two pictures of whole quads could be compared and agree for no reason.
    ASSERT_EQ(batch.outlines.size(), 3u);
    for (const auto& entry : batch.outlines) {
        const PuffOutline& o = entry.second;
        float area = 0.0f;
        for (int k = 0; k < o.count; ++k) {
            const int j = (k + 1) % o.count;
            // The shoelace sum over the outline's corners, the last joined to the first. In
            // texture units a whole quad has area 1 and the disc about 0.15, so the limit of 0.3
            // leaves room for a coarse polygon. The sign depends on the winding, hence the
            // absolute value.
            area += 0.5f * (o.uv[size_t(2 * k)] * o.uv[size_t(2 * j + 1)] - o.uv[size_t(2 * j)] * o.uv[size_t(2 * k + 1)]);
        }
        EXPECT_LT(std::fabs(area), 0.3f) << "the outline is much smaller than the quad";
    }
    groundHeight = -14000.0f;
    const Vector3 eye(90000, 3000, 0);
    Look(eye, 0.9f, -0.02f);
    field.Update(&camera, Step, eye, camera.orientation);
    const RenderFacility::PixelArray cut = Frame([&] { field.Render(&camera); });
    // With no outlines the batch draws whole quads. The field is then updated again with the same
    // eye and pose, so that its puffs are built anew without them.
    batch.outlines.clear();
    field.Update(&camera, Step, eye, camera.orientation);
    const RenderFacility::PixelArray whole = Frame([&] { field.Render(&camera); });
    testing::SavePpm("pictures", "clouds_cut", cut, Width, Height);
    testing::SavePpm("pictures", "clouds_whole", whole, Width, Height);
    ASSERT_EQ(cut.size(), whole.size());
    int differing = 0, far = 0;
    for (size_t i = 0; i < cut.size(); ++i) {
        int most = 0;
        // Red, green and blue are compared and alpha is left out; the largest difference of the
        // three counts for the pixel.
        for (int shift : {0, 8, 16})
            most = std::max(most, std::abs(int((cut[i] >> shift) & 0xFF) - int((whole[i] >> shift) & 0xFF)));
        differing += most > 0 ? 1 : 0;
        far += most > 2 ? 1 : 0;
    }
    EXPECT_EQ(far, 0);
    // The limit is 307200 / 500 = 614 pixels in whole numbers. These may be off by 1 or 2, since
    // the check above allows no pixel a larger difference.
    EXPECT_LT(differing, Width * Height / 500) << "only rounding along the outlines' edges";
    // Two empty pictures would agree as well, so the clouds must really be in view.
    EXPECT_GT(Count(cut, [](uint32_t p) { return Luma(p) > 180; }), 2000) << "puffs in view";
}

} // namespace
} // namespace zk
