/*
 * Drives the Direct3D 8 render facility against a recording device and checks what it chose, what
 * it sent and what it still remembers. A test typically scripts a card, builds a rig from it,
 * selects a device and mode or calls Start, then reads the device log, the device's state and the
 * facility's own fields. The facility's caches are the common thread: they must drop repeated
 * calls, yet forget after a reset whatever the device has lost. Clearing the log just before the
 * step under test matters, because setup records calls of its own.
 */
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/D3D8SkinMesh.h"
#include "engine/render/D3D8SpriteRenderer.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/MeshRegistry.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/MeshMaterial.h"
#include "engine/render/ShaderDesc.h"
#include "engine/render/Texture.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/tests/FacilityTestSupport.h"
#include "engine/render/tests/MeshTestSupport.h"

#include <limits>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace zk {
namespace {

namespace gfx = port::gfx;
using testing::LogCapture;
using testing::RecordingRig;

// Device states are recorded as plain 32-bit words, so enum values pass through here before they
// are compared with them.
uint32_t U(auto e) { return static_cast<uint32_t>(e); }

// ---------------------------------------------------------------- adapters and modes

TEST(D3D8RenderFacilitySetUp, OneAdapterIsTheBestWithoutComparison)
{
    // The capture is declared before the rig so that it is already listening when the facility
    // starts to log.
    LogCapture logs;
    RecordingRig rig;
    // An index of -1 leaves the choice of adapter to the facility; an index inside the list names
    // one directly.
    rig.facility->SelectDevice(-1);
    EXPECT_EQ(rig.facility->selectedAdapter, 0);
    EXPECT_TRUE(logs.Has("D3D8RENDERFACILITY: Recording device selected as best device"));
    // With a single adapter there is nothing to compare, so no comparison message may appear. The
    // text searched for has to match the facility's wording letter for letter.
    for (const auto& l : logs.lines)
        EXPECT_EQ(l.second.find("is better then"), std::string::npos) << l.second;
    // Selecting a device already fills the mode list; Init is not needed for that.
    EXPECT_FALSE(rig.facility->modes.empty());
}

TEST(D3D8RenderFacilitySetUp, AdapterIndicesOutsideTheListSelectAdapterZero)
{
    // The script starts with one adapter, so the one pushed here gets index 1. The outer list of
    // modes runs parallel to the adapters: one mode for adapter 0, two for adapter 1, which lets
    // the list size tell whose modes were loaded.
    gfx::RecordingScript script;
    script.adapters.push_back({"second", "Second device", 1});
    script.modes = {{{640, 480, 32, 60}}, {{800, 600, 32, 60}, {1024, 768, 32, 60}}};
    RecordingRig rig(script);
    rig.facility->SelectDevice(1);
    EXPECT_EQ(rig.facility->selectedAdapter, 1);
    EXPECT_EQ(rig.facility->modes.size(), 2u);
    // There are just two adapters, so 7 falls back to 0. The mode list must be reloaded with it
    // and shrink from two entries to one, or later mode indices would refer to the wrong card.
    rig.facility->SelectDevice(7);
    EXPECT_EQ(rig.facility->selectedAdapter, 0);
    EXPECT_EQ(rig.facility->modes.size(), 1u);
}

// The first row meets every condition for the later adapter to win, and each further row breaks
// one of them: the first card gains hardware lighting, the second can draw in a window, or the
// second has no modes. Any of these leaves adapter 0 chosen.
TEST(D3D8RenderFacilitySetUp, ALaterAdapterWinsOnlyAsAFullScreenCardBesideOneWithoutHardwareLighting)
{
    gfx::Caps noTnL;
    noTnL.hardwareTransformAndLight = false;
    // Stays at the default capabilities, which the second row relies on to include hardware
    // transform and lighting.
    gfx::Caps tnl;
    gfx::Caps fullScreenOnly;
    fullScreenOnly.canRenderWindowed = false;
    // The width of 640 differs from the first adapter's 800, so the width alone shows whose modes
    // ended up in the facility.
    const std::vector<gfx::DisplayMode> someModes{{640, 480, 16, 60}};
    struct Case {
        const char* what;
        gfx::Caps first;
        gfx::Caps second;
        std::vector<gfx::DisplayMode> secondModes;
        int chosen;
    } cases[] = {
        {"the second adapter wins", noTnL, fullScreenOnly, someModes, 1},
        {"not over hardware lighting", tnl, fullScreenOnly, someModes, 0},
        {"not when it renders in a window", noTnL, noTnL, someModes, 0},
        {"not without modes", noTnL, fullScreenOnly, {}, 0},
    };
    // Adapters are examined through the script, so every row needs a script and a rig of its own.
    for (const Case& c : cases) {
        LogCapture logs;
        gfx::RecordingScript script;
        script.adapters.push_back({"addon", "Add-on device", 0x121A});
        script.caps = {c.first, c.second};
        script.modes = {{{800, 600, 32, 60}}, c.secondModes};
        RecordingRig rig(script);
        rig.facility->SelectDevice(-1);
        EXPECT_EQ(rig.facility->selectedAdapter, c.chosen) << c.what;
        // The comparison is logged only when the later adapter actually takes over, so this
        // message and the choice must agree in both directions.
        EXPECT_EQ(logs.Has("D3D8RENDERFACILITY: Add-on device is better then Recording device"), c.chosen == 1) << c.what;
        EXPECT_TRUE(logs.Has(c.chosen == 1 ? "D3D8RENDERFACILITY: Add-on device selected as best device"
                                           : "D3D8RENDERFACILITY: Recording device selected as best device"))
            << c.what;
        // The modes and capabilities are the chosen adapter's.
        ASSERT_EQ(rig.facility->modes.size(), 1u) << c.what;
        EXPECT_EQ(rig.facility->modes[0].width, c.chosen == 1 ? 640 : 800) << c.what;
        // Only the winning second adapter lacks windowed rendering, so this flag shows that the
        // capabilities were switched together with the adapter.
        EXPECT_EQ(rig.facility->caps.canRenderWindowed, c.chosen != 1) << c.what;
    }
}

// Supplies a full-screen window and a mode list made to be ambiguous: the same size occurs at two
// depths and at several refresh rates. Tests refer to modes by their index in this list, so
// reordering it changes what they check.
class FullScreenModes : public ::testing::Test {
protected:
    FullScreenModes() : window(SharedString("modes"), Rect{0, 0, 64, 64}, false)
    {
        // Set before a rig is built on the window, so that SetMode looks the request up in the
        // mode list. In a window the size is taken as asked, without a lookup.
        window.fullScreen = true;
        // Index 0 differs from index 1 only in depth, so ignoring the depth would pick the wrong
        // entry. Indices 2 and 4 are equal on purpose: they give a tie for the highest refresh and
        // a second index for the same mode.
        script.modes = {{{800, 600, 16, 60},
                         {800, 600, 32, 60},
                         {800, 600, 32, 85},
                         {800, 600, 32, 75},
                         {800, 600, 32, 85},
                         {1024, 768, 32, 60}}};
    }
    // Rigs receive the address of this window. As a fixture member it outlives the rigs, which are
    // locals of the test bodies.
    Window window;
    gfx::RecordingScript script;
};

TEST_F(FullScreenModes, RequestedRefreshPicksTheListedMode)
{
    struct Case {
        int refresh;
        int expectedIndex;  // into the scripted list
    } cases[] = {
        {-1, 1},   // any refresh: the first listed mode of that size and depth
        {0, 2},    // not listed: the highest refresh, the first listed on a tie
        {75, 3},   // listed exactly
        {100, 2},  // not listed
    };
    for (const Case& c : cases) {
        RecordingRig rig(script, &window);
        rig.facility->SelectDevice(0);
        // A refresh of 100 is not in the list, so the candidates are the 800x600 entries of 32
        // bits with 60, 85, 75 and 85. The highest is 85, so SetMode succeeds with 85 and does not
        // fail over the refresh rate.
        ASSERT_TRUE(rig.facility->SetMode(DisplayMode{800, 600, 32, c.refresh})) << c.refresh;
        // The expected entry is looked up in the facility's own list, which works because that
        // list keeps the scripted order.
        const DisplayMode& want = rig.facility->modes[size_t(c.expectedIndex)];
        EXPECT_EQ(rig.facility->currentMode.refresh, want.refresh) << c.refresh;
        EXPECT_EQ(rig.facility->currentMode.bitsPerPixel, 32);
        EXPECT_EQ(rig.facility->renderTargetWidth, 800);
        EXPECT_EQ(rig.facility->viewportHeight, 600);
    }
}

TEST_F(FullScreenModes, UnlistedSizeIsRefusedAndChangesNothing)
{
    RecordingRig rig(script, &window);
    rig.facility->SelectDevice(0);
    // A copy, not a reference: a reference would follow the facility's field and the comparison
    // below could not fail.
    const DisplayMode before = rig.facility->currentMode;
    EXPECT_FALSE(rig.facility->SetMode(DisplayMode{1280, 1024, 32, -1}));
    // 1024x768 is listed, but only with 32 bits. Any refresh is accepted here, yet the depth still
    // has to match, so the request is refused.
    EXPECT_FALSE(rig.facility->SetMode(DisplayMode{1024, 768, 16, -1}));
    EXPECT_EQ(rig.facility->currentMode.width, before.width);
    EXPECT_EQ(rig.facility->currentMode.bitsPerPixel, before.bitsPerPixel);
}

TEST_F(FullScreenModes, SelectingTheModeInUseDoesNothingOnceInitialised)
{
    RecordingRig rig(script, &window);
    rig.facility->SelectDevice(0);
    // SelectMode takes an index into the facility's mode list. Without a device there is nothing
    // to reset, so the choice just waits for Init.
    rig.facility->SelectMode(1);  // before Init: recorded only
    EXPECT_EQ(rig.facility->currentMode.refresh, 60);
    rig.facility->SelectMode(2);
    EXPECT_EQ(rig.facility->currentMode.refresh, 85);
    // Init creates the device with the mode recorded last, index 2 at 85 Hz.
    rig.facility->Init();
    ASSERT_TRUE(rig.facility->IsInitialised());
    EXPECT_TRUE(rig.Device().Params().fullscreen);

    rig.log->Clear();
    // The index differs from the 2 chosen earlier but the contents are the same, so the check must
    // compare modes by value. A needless reset would throw away the device's resources.
    rig.facility->SelectMode(4);  // equal to the mode in use
    EXPECT_EQ(rig.Calls("Reset"), 0u);
    // Only the refresh changes, from 85 to 60, and that is enough to require a reset.
    rig.facility->SelectMode(1);
    EXPECT_EQ(rig.Calls("Reset"), 1u);
    EXPECT_TRUE(rig.log->Contains("Reset 800 600 32 fullscreen"));
    // An index past the end is ignored; the count stays at the one reset made before.
    rig.facility->SelectMode(99);  // not in the list
    EXPECT_EQ(rig.Calls("Reset"), 1u);
}

TEST(D3D8RenderFacilitySetUp, WindowedModeKeepsTheDesktopDepth)
{
    gfx::RecordingScript script;
    // The desktop has 16 bits and the request below asks for 32. A windowed device shares the
    // desktop's format, so 16 must win, while size and refresh are taken from the request.
    script.desktop = {1280, 1024, 16, 60};
    RecordingRig rig(script);
    rig.facility->SelectDevice(-1);
    EXPECT_TRUE(rig.facility->SetMode(DisplayMode{640, 480, 32, 85}));
    EXPECT_EQ(rig.facility->currentMode.width, 640);
    EXPECT_EQ(rig.facility->currentMode.height, 480);
    EXPECT_EQ(rig.facility->currentMode.bitsPerPixel, 16);
    EXPECT_EQ(rig.facility->currentMode.refresh, 85);
    EXPECT_EQ(rig.facility->renderTargetWidth, 640);
    EXPECT_EQ(rig.facility->viewportHeight, 480);
}

// Where several formats are offered, the one latest in the facility's order of trial is used. The
// rows fix parts of that order: D15S1 before D16, D16 before D24S8, and D32 before D24X4S4.
TEST(D3D8RenderFacilitySetUp, DepthFormatIsTheLastSupportedOneAndSetsTheStencilFlag)
{
    struct Case {
        // A set is ordered by enum value, so the order in which a row writes its formats has no
        // effect.
        std::set<gfx::DepthFormat> offered;
        gfx::DepthFormat chosen;
        // True for the two formats with four or more stencil bits. The single bit of D15S1 does
        // not count as an available stencil.
        bool stencil;
    } cases[] = {
        {{gfx::DepthFormat::D16, gfx::DepthFormat::D24S8}, gfx::DepthFormat::D24S8, true},
        {{gfx::DepthFormat::D15S1, gfx::DepthFormat::D16}, gfx::DepthFormat::D16, false},
        {{gfx::DepthFormat::D15S1}, gfx::DepthFormat::D15S1, false},
        {{gfx::DepthFormat::D24X4S4, gfx::DepthFormat::D32}, gfx::DepthFormat::D24X4S4, true},
    };
    for (const Case& c : cases) {
        gfx::RecordingScript script;
        script.depthFormats = c.offered;
        RecordingRig rig(script);
        rig.Start();
        ASSERT_TRUE(rig.facility->IsInitialised());
        EXPECT_EQ(rig.Device().Params().depthFormat, c.chosen);
        EXPECT_EQ(rig.facility->stencilAvailable, c.stencil);
        // Clear(6) asks for the stencil only where there is one.
        rig.log->Clear();
        rig.facility->Clear(ClearDepth | ClearStencil);
        // Depth is bit 2 and stencil bit 4 of the mask. Without a stencil the 6 must shrink to 2,
        // so that the depth is still cleared and the device is not asked for a buffer it lacks.
        EXPECT_TRUE(rig.log->Contains(c.stencil ? "Clear 6 0x00000000 1 0" : "Clear 2 0x00000000 1 0"));
    }
}

TEST(D3D8RenderFacilitySetUp, InitReportsTheDeviceAndSetsTheEngineUp)
{
    LogCapture logs;
    gfx::RecordingScript script;
    // 67108864 bytes divided by 1048576 gives the 64 MB in the log message. The facility itself
    // keeps the figure in bytes.
    script.textureMemory = 67108864;
    RecordingRig rig(script);
    rig.Start();
    ASSERT_TRUE(rig.facility->IsInitialised());
    EXPECT_TRUE(logs.Has("D3D8RENDERFACILITY: We have 64 MB of available videoram"));
    EXPECT_TRUE(logs.Has("D3D8RENDERFACILITY: Device created"));
    EXPECT_TRUE(logs.Has("D3D8RENDERFACILITY: Init completed. Ready for use!"));
    EXPECT_EQ(rig.facility->textureMemory, 67108864);
    EXPECT_NE(rig.facility->transformStack, nullptr);
    EXPECT_NE(rig.facility->lightManager, nullptr);
    EXPECT_EQ(rig.facility->streamCache.size(), 1u);
    // The script leaves the capabilities at their defaults, so the light limit must equal that of
    // a default Caps: it is taken from the device.
    EXPECT_EQ(rig.facility->lightManager->maxLights, gfx::Caps{}.maxActiveLights);
}

// Init is stopped at two different points, first by an empty list of depth formats and then by a
// refused device creation. Either way all the parts built on the device must be null, and callers
// may go on using the facility as if it merely drew nothing.
TEST(D3D8RenderFacilitySetUp, InitThatCannotFinishLeavesNoHalfBuiltBackEnd)
{
    for (bool noDepthFormat : {true, false}) {
        LogCapture logs;
        gfx::RecordingScript script;
        if (noDepthFormat)
            script.depthFormats.clear();
        else
            script.failCreateDevice = true;
        RecordingRig rig(script);
        rig.Start();
        EXPECT_FALSE(rig.facility->IsInitialised());
        // Checking each pointer matters because other calls use them to tell whether there is a
        // back end; one left set would point at a part without a device.
        EXPECT_EQ(rig.facility->device, nullptr);
        EXPECT_EQ(rig.facility->transformStack, nullptr);
        EXPECT_EQ(rig.facility->lightManager, nullptr);
        EXPECT_EQ(rig.facility->textureManager, nullptr);
        EXPECT_EQ(rig.facility->spriteRenderer, nullptr);
        EXPECT_EQ(rig.facility->geomRenderer, nullptr);
        EXPECT_EQ(rig.facility->quadBatch, nullptr);
        EXPECT_TRUE(noDepthFormat ? logs.Has("D3D8RENDERFACILITY: No valid rendering format was found!")
                                  : logs.Has("D3D8RENDERFACILITY: Failed creating device"));
        EXPECT_FALSE(logs.Has("D3D8RENDERFACILITY: Init completed. Ready for use!"));

        // Everything else stays safe to call.
        Camera camera;
        // A whole frame in its usual order, with no device behind any of the calls.
        rig.facility->BeginScene();
        rig.facility->PushCamera(&camera);
        rig.facility->Clear(ClearColor | ClearDepth);
        rig.facility->PopCamera();
        rig.facility->EndScene();
        rig.facility->SetMode(DisplayMode{640, 480, 32, -1});
        VertexBuffer* vb = rig.facility->CreateVertexBuffer(VertexPosition, 12, 4);
        const Range all{0, 4};
        vb->Upload(&all);
        DynamicVertexBuffer* dvb = rig.facility->CreateDynamicVertexBuffer(VertexPosition, 12, 4);
        // The lock reports failure, but the buffer still has to offer writable memory, since
        // callers may write without looking at the result. The next line fills one vertex of 12
        // bytes there.
        EXPECT_EQ(dvb->Lock(&all, 1), LockFailed);
        std::memset(dvb->VertexAt(0), 0xAB, 12);
        dvb->Unlock();
        // Three values are put in beforehand so that an empty result shows that the capture clears
        // the array even when it has no frame to copy.
        RenderFacility::PixelArray pixels{1, 2, 3};
        EXPECT_TRUE(rig.facility->CaptureFrontBuffer(&pixels)->empty());
        rig.facility->ReleaseVertexBuffer(vb);
        rig.facility->ReleaseDynamicVertexBuffer(dvb);
        // Shaders, materials and meshes are still made and kept; nothing reaches a device.
        ShaderDesc desc;
        Shader* shader = rig.facility->AddShader(desc);
        EXPECT_NE(shader, nullptr);
        rig.facility->SetShader(shader);
        Material* material = rig.facility->AddMaterial(MeshMaterial{});
        EXPECT_NE(material, nullptr);
        rig.facility->SetMaterial(material);
        rig.facility->SetShaderVars(nullptr);
        rig.facility->SetTexture(0, nullptr);
        meshtest::QuadMeshBuilder b;
        b.Subset(b.Material(1), b.Shader(false), -1);
        // A mesh brings its own material and shader, so making and rendering one passes through
        // buffers, material and shader handling without a device.
        Mesh* mesh = rig.facility->CreateMesh(&b.data);
        ASSERT_NE(mesh, nullptr);
        mesh->Render();
    }
}

// ---------------------------------------------------------------- default states and caches

void ExpectDefaultStates(RecordingRig& rig)
{
    using RS = gfx::RenderState;
    // These expectations serve both after Init and after a reset, so the two paths have to leave
    // the device in the same states. A new default state belongs here to be covered on both.
    EXPECT_EQ(rig.State(RS::NormalizeNormals), 0u);
    EXPECT_EQ(rig.State(RS::DitherEnable), 1u);
    for (RS s : {RS::AmbientMaterialSource, RS::EmissiveMaterialSource, RS::DiffuseMaterialSource,
                 RS::SpecularMaterialSource})
        EXPECT_EQ(rig.State(s), U(gfx::MaterialSource::Material)) << gfx::RenderStateName(s);
    EXPECT_EQ(rig.State(RS::FogVertexMode), U(gfx::FogMode::None));
    EXPECT_EQ(rig.State(RS::LocalViewer), 1u);
    EXPECT_EQ(rig.State(RS::FillMode), U(gfx::FillMode::Solid));
    EXPECT_EQ(rig.State(RS::FogEnable), 0u);
    EXPECT_EQ(rig.State(RS::ClipPlaneEnable), 0u);
    EXPECT_EQ(rig.State(RS::DepthEnable), 1u);
    // The viewport must cover the whole current mode; a smaller one left by an earlier camera
    // would cut off whatever is drawn next.
    const gfx::Viewport v = rig.Device().GetViewport();
    EXPECT_EQ(v.width, rig.facility->currentMode.width);
    EXPECT_EQ(v.height, rig.facility->currentMode.height);
    EXPECT_EQ(rig.facility->CurrentCamera(), nullptr);
}

TEST(D3D8RenderFacilityStates, DefaultStatesAfterInitAndAfterReset)
{
    RecordingRig rig;
    rig.Start();
    ASSERT_TRUE(rig.facility->IsInitialised());
    // 7 is colour, depth and stencil together (1 + 2 + 4), so setting up also clears every buffer
    // of the default card.
    EXPECT_TRUE(rig.log->Contains("Clear 7 0x00000000 1 0"));
    ExpectDefaultStates(rig);

    // Fog, wireframe, culling and an active camera move the facility away from its defaults. The
    // camera is deliberately not popped, so the reset itself has to empty the camera stack.
    Camera camera;
    camera.EnableFog(true);
    rig.facility->wireframe = true;
    rig.facility->PushCamera(&camera);
    rig.facility->SetCullMode(0);
    rig.facility->SetMode(DisplayMode{640, 480, 32, -1});
    EXPECT_TRUE(rig.log->Contains("Reset 640 480 32 window"));
    // The fill mode must be solid although the wireframe flag is still set: the flag acts only
    // when a camera is applied.
    ExpectDefaultStates(rig);
    EXPECT_EQ(rig.facility->viewportWidth, 640);
}

TEST(D3D8RenderFacilityStates, RedundantStatesMakeNoDeviceCall)
{
    RecordingRig rig;
    rig.Start();
    rig.log->Clear();
    using RS = gfx::RenderState;
    rig.facility->SetRenderState(RS::AlphaRef, 128);
    rig.facility->SetRenderState(RS::AlphaRef, 128);
    rig.facility->SetCullMode(0);
    rig.facility->SetCullMode(0);
    rig.facility->SetTextureStageState(1, gfx::StageState::ColorOp, U(gfx::TextureOp::Modulate));
    rig.facility->SetTextureStageState(1, gfx::StageState::ColorOp, U(gfx::TextureOp::Modulate));
    // Float states compare as bit patterns.
    rig.facility->SetRenderState(RS::FogStart, gfx::FloatBits(0.0f));
    // 0.0f and -0.0f are equal as floats but differ in the sign bit, so this call must go out.
    // Comparing as floats would drop it; the repeat on the next line is the one to be dropped.
    rig.facility->SetRenderState(RS::FogStart, gfx::FloatBits(-0.0f));
    rig.facility->SetRenderState(RS::FogStart, gfx::FloatBits(-0.0f));
    // One call for AlphaRef, one for the cull mode and two for FogStart, out of seven made.
    EXPECT_EQ(rig.Calls("SetRenderState"), 4u);
    EXPECT_EQ(rig.Calls("SetStageState"), 1u);
    // Cull mode 1 maps to counter-clockwise and 2 to clockwise, and both differ from the 0 set
    // before, so both pass the cache.
    rig.facility->SetCullMode(1);
    EXPECT_EQ(rig.State(RS::CullMode), U(gfx::CullMode::CounterClockwise));
    rig.facility->SetCullMode(2);
    EXPECT_EQ(rig.State(RS::CullMode), U(gfx::CullMode::Clockwise));
}

TEST(D3D8RenderFacilityStates, CachesStartUnsetSoTheFirstSetAlwaysReachesTheDevice)
{
    RecordingRig rig;
    // The caches are checked before Start, since Start sends the default states and fills some of
    // the entries.
    for (uint32_t v : rig.facility->renderCache)
        EXPECT_EQ(v, D3D8RenderFacility::UnsetState);
    for (const auto& stage : rig.facility->stageCache)
        for (uint32_t v : stage)
            EXPECT_EQ(v, D3D8RenderFacility::UnsetState);
    rig.Start();
    rig.log->Clear();
    // Equal to the device's own default, yet never set through the cache: it must be sent.
    rig.facility->SetRenderState(gfx::RenderState::Lighting, 1);
    // Zero is a perfectly valid value for a first write. A cache that began filled with zeros
    // would take this for a repeat and swallow it, which is why the unset marker has to be a
    // different value.
    rig.facility->SetTextureStageState(0, gfx::StageState::AddressU, 0);
    EXPECT_EQ(rig.Calls("SetRenderState"), 1u);
    EXPECT_EQ(rig.Calls("SetStageState"), 1u);
}

TEST(D3D8RenderFacilityStates, VertexFormatFlagsTranslate)
{
    // The flags are bits: 37 is 1 + 4 + 32, position, normal and one texture coordinate set. 57 is
    // 1 + 8 + 16 + 32, where 8 and 16 stand for the two colours.
    EXPECT_EQ(D3D8RenderFacility::TranslateVertexFormat(37), gfx::kVertexPosition | gfx::kVertexNormal | gfx::kVertexTex1);
    EXPECT_EQ(D3D8RenderFacility::TranslateVertexFormat(57),
              gfx::kVertexPosition | gfx::kVertexDiffuse | gfx::kVertexSpecular | gfx::kVertexTex1);
    // 69 is 1 + 4 + 64. The texture bits 32, 64 and 128 stand for one, two and three sets, so they
    // are alternatives and not to be added up.
    EXPECT_EQ(D3D8RenderFacility::TranslateVertexFormat(69), gfx::kVertexPosition | gfx::kVertexNormal | gfx::kVertexTex2);
    EXPECT_EQ(D3D8RenderFacility::TranslateVertexFormat(3), gfx::kVertexPosition | gfx::kVertexPreTransformed);
    EXPECT_EQ(D3D8RenderFacility::TranslateVertexFormat(2), 0u);  // pre-transformed only with a position
    // The highest texture bit wins.
    EXPECT_EQ(D3D8RenderFacility::TranslateVertexFormat(1 | 0x20 | 0x80), gfx::kVertexPosition | gfx::kVertexTex3);
}

// ---------------------------------------------------------------- reset

TEST(D3D8RenderFacilityReset, ResetForgetsWhatTheDeviceLost)
{
    RecordingRig rig;
    rig.Start();
    ShaderDesc desc;
    // Blending is switched on so that the shader needs at least one state that can be looked for
    // after the reset.
    desc.blendEnable = 1;
    Shader* shader = rig.facility->AddShader(desc);
    MeshMaterial mm;
    mm.ambient.r = 200;
    Material* material = rig.facility->AddMaterial(mm);
    rig.facility->SetShader(shader);
    rig.facility->SetMaterial(material);
    ASSERT_EQ(rig.facility->shaderManager.CurrentShader(), shader);
    ASSERT_EQ(rig.facility->shaderManager.CurrentMaterial(), material);
    // Cleared by hand so that finding it set afterwards can only be the work of the reset. The
    // device loses its transforms, and a clean stack would not send them again.
    rig.facility->transformStack->dirty = false;
    rig.facility->SetMode(DisplayMode{640, 480, 32, -1});
    EXPECT_EQ(rig.facility->shaderManager.CurrentMaterial(), nullptr);
    EXPECT_EQ(rig.facility->shaderManager.CurrentShader(), nullptr);
    EXPECT_TRUE(rig.facility->transformStack->dirty);

    // The same shader and material are sent in full again.
    rig.log->Clear();
    // Both pointers survive the reset; only the note of what is current is dropped. If it were
    // kept, these calls would look like repeats and the device would stay without the settings.
    rig.facility->SetShader(shader);
    rig.facility->SetMaterial(material);
    EXPECT_EQ(rig.State(gfx::RenderState::BlendEnable), 1u);
    EXPECT_EQ(rig.Calls("SetMaterial"), 1u);
    // Colour bytes are scaled to the range 0 to 1 for the device: 200 / 255 is about 0.784.
    EXPECT_FLOAT_EQ(rig.Device().GetMaterial().ambient.r, 200.0f / 255.0f);
}

// A static buffer keeps its contents in main memory next to the device buffer. The reset gives up
// the device buffer, and the memory copy is what fills the new one.
TEST(D3D8RenderFacilityReset, StaticBufferHoldsItsContentsAcrossAReset)
{
    RecordingRig rig;
    rig.Start();
    VertexBuffer* vb = rig.facility->CreateVertexBuffer(VertexPosition, 12, 3);
    IndexBuffer* ib = rig.facility->CreateIndexBuffer(3, 3);
    DynamicVertexBuffer* dvb = rig.facility->CreateDynamicVertexBuffer(57, 28, 16);
    // Three vertices of 12 bytes make 36 bytes, numbered 1 to 36, so a shifted or partial upload
    // shows up in the comparison.
    for (size_t i = 0; i < vb->vertices.size(); ++i)
        vb->vertices[i] = static_cast<uint8_t>(i + 1);
    ib->indices = {2, 1, 0};
    const Range vr{0, 3};
    vb->Upload(&vr);
    ib->Upload(&vr);
    // The bytes are copied out because the device buffer they come from does not live through the
    // reset.
    const std::vector<uint8_t> before = *rig.Device().Contents(*vb->deviceVertices);

    rig.facility->SetMode(DisplayMode{1024, 768, 32, -1});
    ASSERT_FALSE(rig.facility->IsDeviceLost());
    ASSERT_NE(vb->deviceVertices, nullptr);
    // A dynamic buffer has to exist again, but its contents are not checked: it is refilled by its
    // users.
    ASSERT_NE(dvb->deviceVertices, nullptr);
    EXPECT_EQ(*rig.Device().Contents(*vb->deviceVertices), before);
    const std::vector<uint8_t>& indices = *rig.Device().Contents(*ib->deviceIndices);
    // Indices are 16 bits wide with the low byte first, so 2, 1, 0 become the bytes 2 0, 1 0, 0 0.
    EXPECT_EQ(indices, (std::vector<uint8_t>{2, 0, 1, 0, 0, 0}));
    rig.facility->ReleaseVertexBuffer(vb);
    rig.facility->ReleaseIndexBuffer(ib);
    rig.facility->ReleaseDynamicVertexBuffer(dvb);
}

TEST(D3D8RenderFacilityReset, AfterAFailedResetNothingDrawsOrLocksUntilAResetSucceeds)
{
    LogCapture logs;
    RecordingRig rig;
    rig.Start();
    VertexBuffer* vb = rig.facility->CreateVertexBuffer(VertexPosition, 12, 2);
    DynamicIndexBuffer* dib = rig.facility->CreateDynamicIndexBuffer(6, 4);
    // Written to the memory copy only. These 24 bytes (2 vertices of 12) reach the device after
    // the second, successful reset.
    vb->vertices.assign(vb->vertices.size(), 7);

    rig.Device().FailNext("Reset");
    rig.facility->SetMode(DisplayMode{640, 480, 32, -1});
    EXPECT_TRUE(rig.facility->IsDeviceLost());
    EXPECT_TRUE(logs.Has("RESET FAILED!"));
    // Resources that block a reset must be gone even though this one failed, or the next attempt
    // could not succeed either.
    EXPECT_EQ(rig.Device().LiveResetSensitiveResources(), 0);
    EXPECT_EQ(vb->deviceVertices, nullptr);

    rig.log->Clear();
    const Range all{0, 2};
    // There is no device buffer to copy to, so the upload has to return without locking anything.
    vb->Upload(&all);
    const Range some{0, 6};
    EXPECT_EQ(dib->Lock(&some, 1), LockFailed);
    dib->IndexAt(0) = 5;  // lands nowhere
    dib->Unlock();
    rig.facility->BeginScene();
    rig.facility->Clear(ClearColor | ClearDepth);
    rig.facility->EndScene();
    RenderFacility::PixelArray pixels;
    rig.facility->CaptureFrontBuffer(&pixels);
    EXPECT_TRUE(pixels.empty());
    for (const char* op : {"Lock", "Clear", "BeginScene", "EndScene", "Present", "CaptureFrame"})
        EXPECT_EQ(rig.Calls(op), 0u) << op;

    // Asking for the same mode again is the way back.
    rig.facility->SetMode(DisplayMode{640, 480, 32, -1});
    EXPECT_FALSE(rig.facility->IsDeviceLost());
    ASSERT_NE(vb->deviceVertices, nullptr);
    EXPECT_EQ(*rig.Device().Contents(*vb->deviceVertices), std::vector<uint8_t>(24, 7));
    EXPECT_EQ(dib->Lock(&some, 1), LockOk);
    dib->Unlock();
    rig.facility->ReleaseVertexBuffer(vb);
    rig.facility->ReleaseDynamicIndexBuffer(dib);
}

// Covers three lights at different stages: one enabled before the loss, one enabled during it, and
// one made during it but enabled only afterwards. The first two must be restored by the reset
// itself, while the third needs ApplyChanged.
TEST(D3D8RenderFacilityReset, LightsAndTextureBindingsWaitWhileTheDeviceIsLost)
{
    RecordingRig rig;
    rig.Start(64, 64);
    D3D8LightManager& lights = *rig.facility->lightManager;
    DirectionalLight* shining = lights.CreateDirectionalLight();
    shining->Enable();
    ImageRecord image;
    image.name = "Lost.ZKT";
    image.sourceFormat = TextureModeArgb32;
    // A 4x4 level at 4 bytes per pixel takes 64 bytes.
    image.levels.push_back(TextureLevel{4, 4, std::vector<uint8_t>(64, 0x80)});
    TextureHandle handle(new Texture(rig.facility->textureManager->CreateTexture(image)));
    ASSERT_NE(handle.Record()->texture, nullptr);

    rig.Device().FailNext("Reset");
    rig.facility->SetMode(DisplayMode{32, 32, 32, -1});
    ASSERT_TRUE(rig.facility->IsDeviceLost());
    rig.log->Clear();
    shining->diffuse = {0.5f, 0.25f, 0, 1};
    // The colour was written straight into the field, so the light has to be marked as changed for
    // ApplyChanged to notice it.
    shining->changed = true;
    // Nothing can be sent now, so the changed flag must survive this call. Clearing it here would
    // lose the new colour for good.
    lights.ApplyChanged();
    DirectionalLight* enabledWhileLost = lights.CreateDirectionalLight();
    enabledWhileLost->Enable();
    DirectionalLight* madeWhileLost = lights.CreateDirectionalLight();
    rig.facility->SetTexture(0, &handle);
    for (const char* op : {"SetLight", "EnableLight", "SetTexture", "SetStageState"})
        EXPECT_EQ(rig.Calls(op), 0u) << op;
    // Settings the device did not get are still to be sent.
    EXPECT_TRUE(shining->IsChanged());
    EXPECT_TRUE(madeWhileLost->IsChanged());

    rig.facility->SetMode(DisplayMode{32, 32, 32, -1});
    ASSERT_FALSE(rig.facility->IsDeviceLost());
    for (const DirectionalLight* l : {shining, enabledWhileLost}) {
        EXPECT_TRUE(rig.Device().IsLightEnabled(uint32_t(l->index))) << l->index;
        EXPECT_NE(rig.Device().GetLight(uint32_t(l->index)), nullptr) << l->index;
    }
    // The green value was set while the device was lost, so it shows that the reset sends the
    // current settings and not those from before the loss.
    EXPECT_FLOAT_EQ(rig.Device().GetLight(uint32_t(shining->index))->diffuse.g, 0.25f);
    // A light made while the device was lost reaches it with the first draw after it is enabled.
    madeWhileLost->Enable();
    lights.ApplyChanged();
    EXPECT_NE(rig.Device().GetLight(uint32_t(madeWhileLost->index)), nullptr);
    EXPECT_FALSE(madeWhileLost->IsChanged());
    // The stage comes back empty; binding the texture now reaches the device.
    EXPECT_EQ(rig.Device().BoundTexture(0), nullptr);
    // The same bind was refused while the device was lost. Had the facility recorded it as bound
    // then, this call would be dropped as a repeat and the stage would stay empty.
    rig.facility->SetTexture(0, &handle);
    EXPECT_EQ(rig.Device().BoundTexture(0), handle.Record()->texture);
}

TEST(D3D8RenderFacilityReset, StatesViewportsAndClipPlanesWaitWhileTheDeviceIsLost)
{
    RecordingRig rig;
    rig.Start(64, 64);
    Plane water;
    water.normal = Vector3(0.0f, 1.0f, 0.0f);
    water.d = -2.0f;
    Camera camera;
    camera.SetViewport(Rect{0, 0, 32, 32});
    camera.clipPlanes[0] = &water;

    rig.Device().FailNext("Reset");
    rig.facility->SetMode(DisplayMode{32, 32, 32, -1});
    ASSERT_TRUE(rig.facility->IsDeviceLost());
    rig.log->Clear();
    rig.facility->SetRenderState(gfx::RenderState::FogEnable, 1);
    rig.facility->SetCullMode(0);
    const Rect part{0, 0, 16, 16};
    rig.facility->SetViewport(&part);
    // The camera stack has to keep working without a device, so that pushes and pops stay paired
    // across a loss; just the device calls are left out.
    rig.facility->PushCamera(&camera);
    EXPECT_EQ(rig.facility->PopCamera(), &camera);
    for (const char* op : {"SetRenderState", "SetViewport", "SetClipPlane"})
        EXPECT_EQ(rig.Calls(op), 0u) << op;

    // Back: the same settings reach the device.
    rig.facility->SetMode(DisplayMode{32, 32, 32, -1});
    ASSERT_FALSE(rig.facility->IsDeviceLost());
    // The successful reset sends default states and a viewport of its own. They are cleared from
    // the log so that they do not count for the checks below.
    rig.log->Clear();
    // The same value was asked for during the loss. It must go out now, so the cache may not have
    // noted it as sent.
    rig.facility->SetRenderState(gfx::RenderState::FogEnable, 1);
    rig.facility->PushCamera(&camera);
    for (const char* op : {"SetRenderState", "SetViewport", "SetClipPlane"})
        EXPECT_GE(rig.Calls(op), 1u) << op;
    EXPECT_EQ(rig.facility->PopCamera(), &camera);
}

TEST(D3D8RenderFacilityReset, EnvironmentMapsAndSkinnedMeshesComeBackAfterAReset)
{
    RecordingRig rig;
    rig.Start(64, 64);
    EnvironmentMap* map = rig.facility->textureManager->CreateEnvironmentMap(32);
    ASSERT_NE(map, nullptr);
    // Binding the map makes the facility hold a pointer to its cube, which the reset must drop
    // before the cube is destroyed.
    rig.facility->SetTexture(0, map->handle.get());

    // A skinned mesh whose one bone lifts its vertices.
    meshtest::QuadMeshBuilder b;
    meshtest::SkinnedQuad(b);
    auto* mesh = dynamic_cast<D3D8SkinMesh*>(rig.facility->CreateMesh(&b.data));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(rig.facility->meshes->SkinnedMeshes().size(), 1u);
    AnimationSet set = meshtest::LiftHull();
    mesh->AddAnimation(&set);
    mesh->Play(&set, -1, false);
    mesh->Update(0.1f);
    // The device buffer is looked up again at each call, since the reset replaces it.
    auto firstY = [&] { return meshtest::FirstDeviceY(rig.Device(), *mesh); };
    ASSERT_EQ(firstY(), 9.0f);

    // The device refuses to reset while a cube map or a dynamic buffer exists: the facility
    // gives them all up first.
    rig.log->Clear();
    ASSERT_TRUE(rig.facility->SetMode(DisplayMode{32, 32, 32, -1}));
    ASSERT_FALSE(rig.facility->IsDeviceLost());
    EXPECT_EQ(rig.facility->boundTextures[0], nullptr);
    ASSERT_NE(map->cube, nullptr);
    // The texture record refers to the cube by plain pointer, so it must be pointed at the new
    // cube; the old address is no longer valid.
    EXPECT_EQ(map->record->texture, map->cube.get());
    EXPECT_EQ(rig.Calls("CreateCubeTexture"), 1u);
    // The map comes back before the buffers, as the skinned mesh's vertices after them.
    const auto lines = rig.log->Lines();
    const auto at = [&](std::string_view op) {
        // Finding the operation at position 0 makes this a prefix test; log lines carry arguments
        // after the operation's name. The earliest match is returned, so comparing two results
        // compares which operation came first.
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(op, 0) == 0; });
    };
    EXPECT_LT(at("CreateCubeTexture"), at("CreateVertexBuffer"));
    // There was no Update since the reset, so the lifted position of 9 shows that the reset itself
    // writes the posed vertices again.
    EXPECT_EQ(firstY(), 9.0f);
}

TEST(D3D8RenderFacilityReset, QueuedSpritesAreDrawnBeforeTheResetAndAtTheEndOfTheScene)
{
    RecordingRig rig;
    rig.Start(64, 64);
    auto* sprites = dynamic_cast<D3D8SpriteRenderer*>(rig.facility->spriteRenderer);
    ASSERT_NE(sprites, nullptr);
    const FloatRect r{1, 2, 10, 20};
    // The first pass flushes through EndScene and the second through a reset. In both, the queued
    // quad has to be drawn while the device can still take it.
    for (bool reset : {false, true}) {
        rig.facility->BeginScene();
        sprites->FillRect(&r, nullptr);
        // Cleared after queueing, so a draw found in the log was made by the flush and not by
        // FillRect.
        rig.log->Clear();
        if (reset)
            rig.facility->SetMode(DisplayMode{64, 64, 32, -1});
        else
            rig.facility->EndScene();
        EXPECT_EQ(sprites->QuadCount(), 0) << reset;
        const auto lines = rig.log->Lines();
        ASSERT_FALSE(lines.empty()) << reset;
        // One quad is 4 vertices and 2 triangles, which are the 4 and the final 2 in this line.
        const auto draw = std::find(lines.begin(), lines.end(), "DrawIndexed TriangleList 0 4 0 2");
        ASSERT_NE(draw, lines.end()) << reset;
        const auto after = std::find(lines.begin(), lines.end(), reset ? "Reset 64 64 32 window" : "EndScene");
        EXPECT_LT(draw, after) << reset;
        // Drawn with the opaque block, one of the facility's shaders; a reset forgets it after.
        EXPECT_EQ(rig.facility->shaderManager.CurrentShader(), reset ? nullptr : sprites->blocks[0]) << reset;
    }
}

TEST(D3D8RenderFacilityReset, ReleasingABoundBufferForgetsTheBinding)
{
    RecordingRig rig;
    rig.Start();
    // The facility already lists buffers of its own after Start, so the lists are compared with
    // this snapshot rather than with empty ones.
    const std::vector<DeviceResource*> vertexBefore = rig.facility->vertexResources;
    const std::vector<DeviceResource*> indexBefore = rig.facility->indexResources;
    VertexBuffer* vb = rig.facility->CreateVertexBuffer(VertexPosition, 12, 3);
    IndexBuffer* ib = rig.facility->CreateIndexBuffer(3, 3);
    // The bindings are written by hand, as a draw from these buffers would leave them.
    rig.facility->streamCache[0] = vb->deviceVertices.get();
    rig.facility->currentIndexBuffer = ib->deviceIndices.get();
    rig.facility->ReleaseVertexBuffer(vb);
    rig.facility->ReleaseIndexBuffer(ib);
    // The cache holds bare addresses. If a stale one stayed, a new buffer placed at the same
    // address would seem to be bound already and would never be set.
    EXPECT_EQ(rig.facility->streamCache[0], nullptr);
    EXPECT_EQ(rig.facility->currentIndexBuffer, nullptr);
    // Only the back end's own buffers stay listed.
    EXPECT_EQ(rig.facility->vertexResources, vertexBefore);
    EXPECT_EQ(rig.facility->indexResources, indexBefore);
}

// ---------------------------------------------------------------- frame, viewport, cameras

TEST(D3D8RenderFacilityFrame, ViewportIsClampedToTheRenderTarget)
{
    RecordingRig rig;
    rig.Start();
    // Every edge lies outside the 800x600 target, so the rectangle is clamped to 0, 0, 800, 600.
    const Rect wide{-10, -10, 5000, 5000};
    rig.facility->SetViewport(&wide);
    EXPECT_EQ(rig.facility->viewport.left, 0);
    EXPECT_EQ(rig.facility->viewport.bottom, 600);
    EXPECT_EQ(rig.facility->viewportWidth, 800);
    EXPECT_EQ(rig.facility->viewportHeight, 600);
    const Rect part{100, 50, 300, 250};
    rig.facility->SetViewport(&part);
    EXPECT_EQ(rig.facility->viewportWidth, 200);
    EXPECT_EQ(rig.facility->viewportHeight, 200);
    // The device takes a corner and a size, not two corners: 300 - 100 and 250 - 50 both give 200.
    // The last two numbers are the depth range.
    EXPECT_TRUE(rig.log->Contains("SetViewport 100 50 200 200 0 1"));
    // A null rectangle restores the full render target.
    rig.facility->SetViewport(nullptr);
    EXPECT_EQ(rig.facility->viewportWidth, 800);
}

TEST(D3D8RenderFacilityFrame, ClearUsesTheCameraColourOrTransparentBlack)
{
    RecordingRig rig;
    rig.Start();
    rig.log->Clear();
    rig.facility->Clear(ClearColor);
    EXPECT_TRUE(rig.log->Contains("Clear 1 0x00000000 1 0"));
    Camera camera;
    camera.SetViewport(Rect{0, 0, 800, 600});
    Color c;
    c.Set(0x11, 0x22, 0x33, 1.0f);
    camera.SetBackgroundColour(c);
    rig.facility->PushCamera(&camera);
    rig.facility->Clear(ClearColor | ClearDepth);
    // The mask 3 is colour and depth, 1 + 2. An alpha of 1.0 becomes the leading FF in front of
    // the bytes 11 22 33.
    EXPECT_TRUE(rig.log->Contains("Clear 3 0xFF112233 1 0"));
    EXPECT_EQ(rig.facility->PopCamera(), &camera);
    rig.facility->Clear(ClearStencil);  // the default card has D24S8
    EXPECT_TRUE(rig.log->Contains("Clear 4 0x00000000 1 0"));
}

TEST(D3D8RenderFacilityFrame, CamerasPushAndPopInOrder)
{
    RecordingRig rig;
    rig.Start();
    Camera a, b;
    a.SetViewport(Rect{0, 0, 400, 300});
    b.SetViewport(Rect{400, 300, 800, 600});
    rig.facility->PushCamera(&a);
    rig.facility->PushCamera(&b);
    EXPECT_EQ(rig.facility->CurrentCamera(), &b);
    EXPECT_EQ(rig.facility->viewport.left, 400);
    // Popping returns the camera removed and applies the one below it again, so the viewport goes
    // back to 400 wide.
    EXPECT_EQ(rig.facility->PopCamera(), &b);
    EXPECT_EQ(rig.facility->CurrentCamera(), &a);
    EXPECT_EQ(rig.facility->viewportWidth, 400);
    EXPECT_EQ(rig.facility->PopCamera(), &a);
    EXPECT_EQ(rig.facility->CurrentCamera(), nullptr);
    // With the last camera gone the viewport returns to the full target.
    EXPECT_EQ(rig.facility->viewportWidth, 800);
    // Beyond the stack: an empty pop and a ninth push are refused, nothing breaks.
    EXPECT_EQ(rig.facility->PopCamera(), nullptr);
    // One push more than the stack holds. The depth must stop at the limit, as a further entry
    // would be written past the end of the stack.
    for (int i = 0; i < D3D8RenderFacility::CameraStackSize + 1; ++i)
        rig.facility->PushCamera(&a);
    EXPECT_EQ(rig.facility->cameraDepth, D3D8RenderFacility::CameraStackSize);
    for (int i = 0; i < D3D8RenderFacility::CameraStackSize; ++i)
        rig.facility->PopCamera();
    EXPECT_EQ(rig.facility->CurrentCamera(), nullptr);
}

// An 800x600 view from 1 to 20001 whose fog starts at 15001 and is full at 25001.
void SetUpFoggedCamera(Camera& camera)
{
    camera.SetViewport(Rect{0, 0, 800, 600});
    camera.nearDistance = 1.0f;
    camera.SetFarDistance(20001.0f);
    camera.EnableFog(true);
    // The range is given in fractions of the distance between near and far: 1 + 0.75 * 20000 =
    // 15001 and 1 + 1.25 * 20000 = 25001.
    camera.SetFogRange(0.75f, 1.25f);
}

TEST(D3D8RenderFacilityFrame, CameraSendsProjectionViewClipPlanesAndFog)
{
    RecordingRig rig;
    rig.Start();
    Camera camera;
    SetUpFoggedCamera(camera);
    Color c;
    c.Set(10, 20, 30, 1.0f);
    camera.SetBackgroundColour(c);
    const Plane water = Plane::FromPointNormal(Vector3(0, 5, 0), Vector3(0, 1, 0));
    camera.AddClipPlane(nullptr);  // fills slot 0 with nothing
    camera.RemoveClipPlane(nullptr);
    // Slot 0 still holds nothing, so the plane goes there; adding it again fills slot 1. Removal
    // stops at the first match, which leaves slot 1 as the only one in use.
    camera.AddClipPlane(&water);
    camera.AddClipPlane(&water);
    camera.RemoveClipPlane(&water);  // clears slot 0 only

    rig.facility->PushCamera(&camera);
    using RS = gfx::RenderState;
    EXPECT_EQ(rig.State(RS::FogEnable), 1u);
    EXPECT_EQ(rig.State(RS::RangeFogEnable), 1u);
    // The fog takes the camera's background colour: 10, 20, 30 are 0A, 14, 1E in hexadecimal,
    // behind a full alpha.
    EXPECT_EQ(rig.State(RS::FogColor), 0xFF0A141Eu);
    EXPECT_EQ(rig.State(RS::FogVertexMode), U(gfx::FogMode::Linear));
    EXPECT_FLOAT_EQ(gfx::BitsFloat(rig.State(RS::FogStart)), 15001.0f);
    EXPECT_FLOAT_EQ(gfx::BitsFloat(rig.State(RS::FogEnd)), 25001.0f);
    // The mask has one bit per slot, and slot 1 alone gives 1 << 1 = 2. Slot 1 must also be the
    // index sent with the plane, as the next check shows.
    EXPECT_EQ(rig.State(RS::ClipPlaneEnable), 0x2u);
    EXPECT_TRUE(rig.log->Contains("SetClipPlane 1 0 1 0 5"));
    // Pushing the camera brings its projection up to date and clears the flag, so the matrix
    // compared below is a fresh one.
    EXPECT_EQ(camera.flags & Camera::FlagProjectionOutOfDate, 0);
    Matrix expected;
    MatrixPerspectiveFovLH(expected, camera.fieldOfView, 800.0f / 600.0f, 1.0f, 20001.0f);
    // All 16 floats, 64 bytes, are compared bit for bit, so the facility has to compute the
    // projection with the same inputs in the same order.
    EXPECT_EQ(std::memcmp(rig.Device().GetTransform(gfx::TransformKind::Projection).m, expected.m, 64), 0);
    EXPECT_EQ(std::memcmp(rig.Device().GetTransform(gfx::TransformKind::View).m, camera.view.m, 64), 0);
    rig.facility->PopCamera();
    EXPECT_EQ(rig.State(RS::FogEnable), 0u);
    EXPECT_EQ(rig.State(RS::ClipPlaneEnable), 0u);
}

// Fog (starting at 15001 here, full at 25001) is left off only while the draws promise to stay
// short of its start, with the margin that keeps the device's rounding on the clamped side; the
// camera's fog comes back when the promise ends, and a camera without fog gets none.
TEST(D3D8RenderFacilityFrame, FogIsLeftOffOnlyForDrawsShortOfItsStart)
{
    RecordingRig rig;
    rig.Start();
    Camera camera;
    SetUpFoggedCamera(camera);
    using RS = gfx::RenderState;
    // 14900 is 101 short of the fog's start and goes without fog, while 14980 is only 21 short and
    // keeps it, so the margin lies between the two. Zero, negative and infinite reaches promise
    // nothing and leave the fog on.
    const struct {
        float reach;
        uint32_t fog;
    } cases[] = {{0.0f, 1u},     {6928.2f, 0u},  {14900.0f, 0u},  {14980.0f, 1u},
                 {15001.0f, 1u}, {20000.0f, 1u}, {-5.0f, 1u},     {std::numeric_limits<float>::infinity(), 1u}};
    rig.facility->PushCamera(&camera);
    for (const auto& c : cases) {
        rig.facility->SetDrawReach(c.reach);
        EXPECT_EQ(rig.State(RS::FogEnable), c.fog) << c.reach;
        // A camera pushed and popped while the promise holds keeps it.
        rig.facility->PushCamera(&camera);
        rig.facility->PopCamera();
        EXPECT_EQ(rig.State(RS::FogEnable), c.fog) << c.reach;
        // A reach of 0 ends the promise, and the fog must come back at once, without the camera
        // being pushed again.
        rig.facility->SetDrawReach(0.0f);
        EXPECT_EQ(rig.State(RS::FogEnable), 1u) << c.reach;
    }
    rig.facility->PopCamera();
    // The same steps with a camera that has no fog: ending the promise must restore the camera's
    // own setting, not simply switch fog on.
    camera.EnableFog(false);
    rig.facility->PushCamera(&camera);
    rig.facility->SetDrawReach(6928.2f);
    EXPECT_EQ(rig.State(RS::FogEnable), 0u);
    rig.facility->SetDrawReach(0.0f);
    EXPECT_EQ(rig.State(RS::FogEnable), 0u);
    rig.facility->PopCamera();
}

TEST(D3D8RenderFacilityFrame, WireframeTakesEffectAtTheNextCameraApplication)
{
    RecordingRig rig;
    rig.Start();
    Camera camera;
    camera.SetViewport(Rect{0, 0, 800, 600});
    rig.facility->PushCamera(&camera);
    // A plain field, so setting it sends nothing. The device learns of it when a camera is next
    // applied, here by the second push.
    rig.facility->wireframe = true;
    EXPECT_EQ(rig.State(gfx::RenderState::FillMode), U(gfx::FillMode::Solid));
    rig.facility->PushCamera(&camera);
    EXPECT_EQ(rig.State(gfx::RenderState::FillMode), U(gfx::FillMode::Wireframe));
}

TEST(D3D8RenderFacilityFrame, EmptyViewportStillGivesAFiniteProjection)
{
    RecordingRig rig;
    rig.Start();
    // The rectangles have no height, no width, and neither. The aspect ratio is width over height,
    // so without special handling it would be a division by zero, or a zero that the projection
    // then divides by.
    for (Rect r : {Rect{0, 100, 800, 100}, Rect{50, 0, 50, 600}, Rect{0, 0, 0, 0}}) {
        Camera camera;
        camera.SetViewport(r);
        rig.facility->PushCamera(&camera);
        for (const auto& row : camera.projection.m)
            for (float v : row)
                EXPECT_TRUE(std::isfinite(v));
        rig.facility->PopCamera();
    }
}

TEST(D3D8RenderFacilityFrame, EndScenePublishesTheFinishedFrame)
{
    RecordingRig rig;
    rig.Start();
    rig.facility->BeginScene();
    // The counters are set by hand, since nothing is drawn in this scene.
    rig.facility->liveStatistics.primitives = 12;
    rig.facility->liveStatistics.vertices = 36;
    rig.facility->liveStatistics.textureSwitches = 2;
    rig.log->Clear();
    rig.facility->EndScene();
    // The whole log is compared: with no sprites queued, the end of the scene must send these two
    // calls and nothing else, in this order.
    EXPECT_EQ(rig.log->Lines(), (std::vector<std::string>{"EndScene", "Present"}));
    EXPECT_EQ(rig.facility->publishedStatistics.primitives, 12u);
    EXPECT_EQ(rig.facility->publishedStatistics.vertices, 36u);
    EXPECT_EQ(rig.facility->publishedStatistics.textureSwitches, 2u);
    EXPECT_EQ(rig.facility->liveStatistics.primitives, 0u);
    // The live counter is already back at 0, so the text 12 must come from the published figures.
    EXPECT_STREQ(rig.facility->FormatStatistics()[FrameStatistics::PrimitivesText].CStr(), "12");
}

TEST(D3D8RenderFacilityFrame, CaptureStaysInsideTheFrame)
{
    RecordingRig rig;
    rig.Start(64, 48);
    Camera camera;
    camera.SetViewport(Rect{0, 0, 64, 48});
    Color c;
    c.Set(1, 2, 3, 1.0f);
    camera.SetBackgroundColour(c);
    rig.facility->BeginScene();
    rig.facility->PushCamera(&camera);
    rig.facility->Clear(ClearColor);
    // Popped before the capture so that the viewport is the full target again; the size of the
    // captured array follows the viewport.
    rig.facility->PopCamera();
    rig.facility->EndScene();

    RenderFacility::PixelArray pixels;
    rig.facility->CaptureFrontBuffer(&pixels);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    EXPECT_EQ(pixels[0], 0xFF010203u);
    // A viewport that claims more than the frame holds reads nothing beyond it.
    rig.facility->viewportWidth = 100;
    rig.facility->viewportHeight = 60;
    rig.facility->CaptureFrontBuffer(&pixels);
    // The array keeps the claimed size of 100x60. Pixel 63 is the last real one of the first row,
    // pixel 64 lies to the right of the frame and row 59 lies below its 48 rows; whatever is
    // outside reads as 0.
    ASSERT_EQ(pixels.size(), 100u * 60u);
    EXPECT_EQ(pixels[63], 0xFF010203u);
    EXPECT_EQ(pixels[64], 0u);
    EXPECT_EQ(pixels[size_t(59) * 100], 0u);
}

TEST(D3D8RenderFacilityTextures, UnbindingAnEmptyStageMakesNoCall)
{
    RecordingRig rig;
    rig.Start();
    rig.log->Clear();
    // The stage is already empty, so binding null counts as a repeat and is dropped like any
    // other.
    rig.facility->SetTexture(0, nullptr);
    EXPECT_EQ(rig.Calls("SetTexture"), 0u);
}

} // namespace
} // namespace zk
