/*
 * Owns the graphics device and routes drawing state, cameras, buffers and textures to it. The
 * constructor lists the adapters, SelectDevice reads capabilities and modes, SetMode chooses a
 * size, and Init creates the device with its helper objects and default states. Later state
 * changes pass through caches that drop repeats, and buffers are kept on resource lists. Reset
 * empties the device, resets it and rebuilds from those lists. After a failed reset, calls that go
 * through UsableDevice skip the device until another reset succeeds.
 */
#include "engine/render/D3D8RenderFacility.h"

#include "engine/core/Debugger.h"
#include "engine/base/Engine.h"
#include "engine/core/Matrix.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/D3D8SpriteRenderer.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/MeshRegistry.h"
#include "engine/render/QuadBatch.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"

#include <cmath>
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace zk {

namespace gfx = port::gfx;

namespace {

// Packs to 0xAARRGGBB: a = 255, r = 16, g = 32, b = 48 gives 0xFF102030.
uint32_t DeviceColour(const Color& c)
{
    return (uint32_t(c.a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
}

// A raw copy, so both matrix types must keep the same element type and order.
gfx::Matrix ToDevice(const Matrix& m)
{
    gfx::Matrix out;
    std::memcpy(out.m, m.m, sizeof(out.m));
    return out;
}

// Refresh is left out because callers treat it separately: a requested -1 accepts any rate.
bool SameMode(const DisplayMode& a, const DisplayMode& b)
{
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel;
}

struct DepthProbe {
    gfx::DepthFormat format;
    const char* text;
    bool stencil;
};

// The order is the preference, weakest first, because Init keeps the last format that passes. If
// D16 and D24S8 are both supported, D24S8 is used and stencil is available. D15S1 counts as having
// no stencil.
constexpr DepthProbe DepthProbes[] = {
    {gfx::DepthFormat::D15S1, "D3D8RENDERFACILITY: 15/1 Z/Stencil supported", false},
    {gfx::DepthFormat::D16, "D3D8RENDERFACILITY: 16/0 Z/Stencil supported", false},
    {gfx::DepthFormat::D24X8, "D3D8RENDERFACILITY: 24/0 Z/Stencil supported", false},
    {gfx::DepthFormat::D32, "D3D8RENDERFACILITY: 32/0 Z/Stencil supported", false},
    {gfx::DepthFormat::D24X4S4, "D3D8RENDERFACILITY: 24/4 Z/Stencil supported", true},
    {gfx::DepthFormat::D24S8, "D3D8RENDERFACILITY: 24/8 Z/Stencil supported", true},
};

} // namespace

D3D8RenderFacility::D3D8RenderFacility(std::unique_ptr<gfx::Driver> driverIn, Window* window)
    : driver(std::move(driverIn)), window_(window)
{
    // Back-end objects made in Init set states through the caches before the default states
    // are reset, so the caches must start out unset.
    FillCachesUnset();
    wireframe = false;

    const int count = driver ? driver->AdapterCount() : 0;
    adapters.resize(static_cast<size_t>(std::max(count, 0)));
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Listing %d devices:", count);
    for (int i = 0; i < count; ++i) {
        const gfx::AdapterInfo a = driver->Adapter(i);
        adapters[size_t(i)].driver = SharedString(a.driver.c_str());
        adapters[size_t(i)].description = SharedString(a.description.c_str());
        adapters[size_t(i)].vendorId = a.vendorId;
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: Device: %s, %s", a.driver.c_str(), a.description.c_str());
    }
    if (driver) {
        // The desktop mode of adapter 0 is the starting mode, and its depth is the one a windowed
        // SetMode keeps.
        const gfx::DisplayMode desktop = driver->DesktopMode(0);
        currentMode = DisplayMode{desktop.width, desktop.height, desktop.bitsPerPixel, desktop.refresh};
    }
    renderTargetWidth = currentMode.width;
    renderTargetHeight = currentMode.height;
    viewport = Rect{};
    viewportWidth = viewportHeight = 0;
    selectedAdapter = 0;
    cameraDepth = 0;
    // Made here rather than in Init, so the mesh calls, which do not test for null, work whether
    // or not a device could be created.
    meshes = std::make_unique<MeshRegistry>(this);
}

D3D8RenderFacility::~D3D8RenderFacility()
{
    // The meshes go first, giving their buffers back while the device and the lists still
    // exist; clones held elsewhere are cut loose and draw nothing after.
    meshes.reset();
    if (device) {
        // Bindings go before the buffers, so the device does not refer to a buffer that is being
        // released.
        UnbindAll();
        ReleaseDeviceResources();
    }
    DeleteBackEnd();
    // Buffers their owners did not release end with the facility.
    for (DeviceResource* r : vertexResources)
        delete r;
    for (DeviceResource* r : indexResources)
        delete r;
    vertexResources.clear();
    indexResources.clear();
    // The device goes after everything made from it and before the driver that made it.
    device.reset();
    driver.reset();
}

void D3D8RenderFacility::DeleteBackEnd()
{
    // Their buffers stay on the resource lists, which the destructor frees.
    delete quadBatch;
    quadBatch = nullptr;
    delete geomRenderer;
    geomRenderer = nullptr;
    // The sprite renderer first: unbinding the manager's textures flushes sprites.
    delete spriteRenderer;
    // Nulling matters at once: textures unbound by the next delete call FlushSpriteRenderer, which
    // then finds nothing to flush.
    spriteRenderer = nullptr;
    delete textureManager;
    textureManager = nullptr;
    delete transformStack;
    transformStack = nullptr;
    delete lightManager;
    lightManager = nullptr;
}

bool D3D8RenderFacility::FullScreen() const
{
    return window_ != nullptr && window_->fullScreen;
}

// After this the next set of any state goes through, provided UnsetState is a value no caller ever
// sets; otherwise that set would be dropped as a repeat.
void D3D8RenderFacility::FillCachesUnset()
{
    renderCache.fill(UnsetState);
    for (auto& stage : stageCache)
        stage.fill(UnsetState);
}

// The cast gives null for a null pointer too, so calls made before Init or during teardown do
// nothing.
void D3D8RenderFacility::FlushSpriteRenderer()
{
    if (auto* s = dynamic_cast<D3D8SpriteRenderer*>(spriteRenderer))
        s->Flush();
}

// ---------------------------------------------------------------- adapters and modes

void D3D8RenderFacility::SelectDevice(int adapter)
{
    const int count = static_cast<int>(adapters.size());
    int chosen = 0;
    if (adapter != -1) {
        // An adapter number outside the list falls back to the first one; only -1 starts the
        // search below.
        chosen = adapter >= 0 && adapter < count ? adapter : 0;
    } else if (driver && count > 0) {
        gfx::Caps bestCaps = driver->GetCaps(0);
        // A later adapter replaces the best so far only if the best lacks hardware transform and
        // lighting and the candidate cannot render in a window but lists at least one mode. Once
        // an adapter with hardware transform and lighting is chosen, nothing replaces it.
        for (int i = 1; i < count; ++i) {
            const gfx::Caps c = driver->GetCaps(i);
            if (!bestCaps.hardwareTransformAndLight && !c.canRenderWindowed && !driver->Modes(i).empty()) {
                Debugger::Get().Log(3, "D3D8RENDERFACILITY: %s is better then %s",
                                    adapters[size_t(i)].description.CStr(), adapters[size_t(chosen)].description.CStr());
                chosen = i;
                bestCaps = c;
            }
        }
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: %s selected as best device",
                            adapters[size_t(chosen)].description.CStr());
    }

    selectedAdapter = chosen;
    if (!driver)
        return;
    // Init relies on these capabilities for vertex processing, streams, lights and fog.
    caps = driver->GetCaps(chosen);
    modes.clear();
    for (const gfx::DisplayMode& m : driver->Modes(chosen))
        modes.push_back(DisplayMode{m.width, m.height, m.bitsPerPixel, m.refresh});
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Listing %d modes", static_cast<int>(modes.size()));
    for (const DisplayMode& m : modes)
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: %d*%d*%d@%d", m.width, m.height, m.bitsPerPixel, m.refresh);
}

bool D3D8RenderFacility::SetMode(const DisplayMode& m)
{
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Requesting: %d*%d*%d@%d", m.width, m.height, m.bitsPerPixel,
                        m.refresh);
    // Full screen accepts only listed modes. The first pass wants the exact refresh, or takes the
    // first mode of the right size and depth when -1 is asked.
    if (FullScreen()) {
        for (size_t i = 0; i < modes.size(); ++i) {
            if (SameMode(modes[i], m) && (m.refresh == -1 || modes[i].refresh == m.refresh)) {
                SelectMode(static_cast<int>(i));
                return true;
            }
        }
        // The second pass settles for the highest listed refresh: asking for 800*600 at 75 when 60
        // and 85 are listed selects 85. If no mode has the size and depth with a positive refresh,
        // nothing changes and the result is false.
        int best = -1;
        for (size_t i = 0; i < modes.size(); ++i) {
            if (SameMode(modes[i], m) && modes[i].refresh > 0 &&
                (best < 0 || modes[i].refresh > modes[size_t(best)].refresh))
                best = static_cast<int>(i);
        }
        if (best < 0)
            return false;
        SelectMode(best);
        return true;
    }

    // In a window the desktop's depth stays.
    currentMode.width = m.width;
    currentMode.height = m.height;
    currentMode.refresh = m.refresh;
    viewportWidth = renderTargetWidth = m.width;
    viewportHeight = renderTargetHeight = m.height;
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: %d*%d*%d@%d selected", currentMode.width, currentMode.height,
                        currentMode.bitsPerPixel, currentMode.refresh);
    // Does nothing before Init, so an early SetMode just records the size that Init then uses.
    Reset();
    return true;
}

void D3D8RenderFacility::SelectMode(int index)
{
    if (index < 0 || index >= static_cast<int>(modes.size())) {
        Debugger::Get().Log(1, "D3D8RENDERFACILITY: No mode %d in the list", index);
        return;
    }
    const DisplayMode& m = modes[size_t(index)];
    // A lost device takes the same mode again: that is the way back to a working one.
    if (initialised_ && !deviceLost_ && SameMode(m, currentMode) && (m.refresh == -1 || m.refresh == currentMode.refresh))
        return;
    // Must be stored before Reset, which reads the size and depth from currentMode.
    currentMode = m;
    viewportWidth = renderTargetWidth = m.width;
    viewportHeight = renderTargetHeight = m.height;
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: %d*%d*%d@%d selected", m.width, m.height, m.bitsPerPixel,
                        m.refresh);
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Querying device for FSAA caps");
    if (driver) {
        // These checks only write to the log; no multisample setting is kept from them.
        for (int n = 2; n < 16; ++n) {
            if (driver->CheckMultiSample(selectedAdapter, currentMode.bitsPerPixel, !FullScreen(), n))
                Debugger::Get().Log(3, "D3D8RENDERFACILITY: Device supports %d sample FSAA", n);
        }
    }
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Device released");
    Reset();
}

// ---------------------------------------------------------------- initialisation

void D3D8RenderFacility::Init()
{
    // Set only once a device exists, so an Init that failed can be called again.
    if (initialised_)
        return;
    if (!driver) {
        Debugger::Get().Printf("D3D8RENDERFACILITY: No rendering device");
        return;
    }

    const int bits = currentMode.bitsPerPixel;
    bool found = false;
    gfx::DepthFormat depthFormat = gfx::DepthFormat::D16;
    bool stencil = false;
    for (const DepthProbe& probe : DepthProbes) {
        if (!driver->CheckDepthFormat(selectedAdapter, bits, probe.format))
            continue;
        Debugger::Get().Log(3, "%s", probe.text);
        found = true;
        depthFormat = probe.format;
        stencil = probe.stencil;
    }
    if (!found) {
        Debugger::Get().Printf("D3D8RENDERFACILITY: No valid rendering format was found!");
        return;
    }
    stencilAvailable = stencil;

    presentParameters = gfx::PresentParams{};
    presentParameters.width = currentMode.width;
    presentParameters.height = currentMode.height;
    presentParameters.bitsPerPixel = bits;
    presentParameters.fullscreen = FullScreen();
    // Full screen presents at once; a window waits for the display as the desktop does.
    presentParameters.vsync = !presentParameters.fullscreen;
    presentParameters.depthFormat = depthFormat;
    presentParameters.window = window_ != nullptr ? window_->Handle() : nullptr;

    // The capabilities were read by SelectDevice, so that call has to come before Init.
    hardwareTnL = caps.hardwareTransformAndLight;
    device = driver->CreateDevice(selectedAdapter, presentParameters,
                                  hardwareTnL ? gfx::VertexProcessing::Hardware : gfx::VertexProcessing::Software);
    if (!device) {
        // Nothing of the back end exists: every operation stays a no-op and the engine is not
        // told that rendering is ready.
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: Failed creating device");
        Debugger::Get().Log(1, "D3D8RENDERFACILITY: %s", driver->LastError().c_str());
        return;
    }
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Device created");

    currentCamera = nullptr;
    initialised_ = true;
    deviceLost_ = false;
    transformStack = new TransformStack();
    spriteRenderer = new D3D8SpriteRenderer(this);
    textureManager = new D3D8TextureManager(this);
    lightManager = new D3D8LightManager(this);
    geomRenderer = new D3D8GeomRenderer(this);

    if (caps.maxStreams > 0)
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: DX8 compatible driver detected");
    if (hardwareTnL)
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: Hardware T&L support detected");
    if (caps.patches) {
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: N-Patch support detected");
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: Native Bezier- and B-spline support detected");
    }
    if (caps.pureDevice)
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: Pure device detected");
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: MaxVertexBlendMatrices = %d", caps.maxVertexBlendMatrices);
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: MaxVertexBlendMatrixIndex = %d", caps.maxVertexBlendMatrixIndex);

    // Holds at least one slot even when the driver reports no streams, since stream 0 is the one
    // UnbindAll clears.
    streamCache.assign(static_cast<size_t>(std::max(caps.maxStreams, 1)), nullptr);
    const uint32_t memory = device->AvailableTextureMemory();
    // The stored size is capped at INT32_MAX: 3221225472 bytes are kept as 2147483647, while the
    // log line uses the uncapped value and prints 3072 MB.
    textureMemory = memory > uint32_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(memory);
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: We have %d MB of available videoram",
                        static_cast<int>(memory / 1048576u));
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Device supports %d concurrent vertexstreams",
                        static_cast<int>(streamCache.size()));

    Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: Max size is %d*%d", caps.maxTextureWidth, caps.maxTextureHeight);
    if (caps.squareTexturesOnly)
        Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: Device supports only square textures");
    if (caps.nonPow2Conditional)
        Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: Device supports efficient 2D-sprites");

    lightManager->maxLights = caps.maxActiveLights;

    zFog = caps.depthFog;
    if (caps.depthFog)
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: Device supports ZFogging");
    if (caps.wFog)
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: Device supports WFogging");
    if (caps.tableFog)
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: Device supports pixel fogging");
    if (caps.vertexFog)
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: Device supports vertex fogging");
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: MaxPrimitiveCount = %d", static_cast<int>(caps.maxPrimitiveCount));
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: MaxVertexIndex = %d", static_cast<int>(caps.maxVertexIndex));

    ResetDefaultStates();
    // Made after the default states: its material then reaches a device in its default state.
    quadBatch = new QuadBatch(this);
    // The engine is told here, after every step that can make Init give up.
    if (Engine* engine = Engine::Instance())
        engine->renderReady = true;
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Init completed. Ready for use!");
}

// Runs at the end of both Init and Reset, so both leave the device in the same state.
void D3D8RenderFacility::ResetDefaultStates()
{
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Initial buffer clear");
    Clear(ClearColor | ClearDepth | ClearStencil);
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Creating default viewport");
    // Leaves no camera current and the viewport on the whole target; the camera stack is not
    // touched. A camera has to be applied again before 3D drawing.
    ApplyCamera(nullptr);
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Resetting states");
    // Emptying the caches makes the settings below reach the device even where they equal what was
    // cached.
    FillCachesUnset();
    // Emptied caches no longer say what the current shader and material sent, and Clear has
    // changed the depth state behind them: the next SetShader and SetMaterial send everything.
    shaderManager.ForgetCurrent();
    SetRenderState(gfx::RenderState::NormalizeNormals, 0);
    SetRenderState(gfx::RenderState::DitherEnable, 1);
    // With all four sources on the material, vertex colours play no part in lighting until one of
    // these states is changed.
    const auto material = static_cast<uint32_t>(gfx::MaterialSource::Material);
    SetRenderState(gfx::RenderState::AmbientMaterialSource, material);
    SetRenderState(gfx::RenderState::EmissiveMaterialSource, material);
    SetRenderState(gfx::RenderState::DiffuseMaterialSource, material);
    SetRenderState(gfx::RenderState::SpecularMaterialSource, material);
    SetRenderState(gfx::RenderState::FogVertexMode, static_cast<uint32_t>(gfx::FogMode::None));
    SetRenderState(gfx::RenderState::LocalViewer, 1);
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: States reset to default");
}

// ---------------------------------------------------------------- reset

void D3D8RenderFacility::UnbindAll()
{
    // Takes the device pointer directly instead of asking UsableDevice, so the stream and index
    // bindings are also cleared on a lost device, which must hold no buffers before it is reset.
    gfx::Device* dev = device.get();
    if (!streamCache.empty() && streamCache[0] != nullptr) {
        streamCache[0] = nullptr;
        if (dev)
            dev->SetStreamSource(nullptr, 0);
    }
    // A zero format no longer matches the format of the next draw, which therefore sets its own
    // again.
    currentVertexFormat = 0;
    if (currentIndexBuffer != nullptr || currentBaseVertex != 0) {
        currentIndexBuffer = nullptr;
        currentBaseVertex = 0;
        if (dev)
            dev->SetIndices(nullptr, 0);
    }
    for (int stage = 0; stage < StageCount; ++stage)
        UnbindTexture(stage);
}

// Only the device side goes. The resources stay on their lists, which is how Reset finds what to
// create again.
void D3D8RenderFacility::ReleaseDeviceResources()
{
    for (DeviceResource* r : vertexResources)
        r->ReleaseDevice();
    for (DeviceResource* r : indexResources)
        r->ReleaseDevice();
    // The sprite renderer's buffers are on the lists above. The device cannot reset while a
    // cube map exists; skinned meshes drop what their buffers held.
    if (textureManager)
        textureManager->ReleaseEnvironmentMaps();
    if (meshes)
        meshes->OnDeviceLost();
}

void D3D8RenderFacility::Reset()
{
    if (!initialised_)
        return;
    // Queued 2D drawing goes out while its buffers and states still exist.
    FlushSpriteRenderer();
    // Unbinding comes first because releasing a buffer that is still bound would leave both the
    // device and the caches referring to it.
    UnbindAll();
    ReleaseDeviceResources();

    // Only size and depth are taken over; depth format, window, vsync and the full-screen choice
    // stay as Init set them.
    presentParameters.width = currentMode.width;
    presentParameters.height = currentMode.height;
    presentParameters.bitsPerPixel = currentMode.bitsPerPixel;

    // Whatever the outcome, the device no longer holds the shader, the material or the world
    // matrix that the facility last sent.
    shaderManager.ForgetCurrent();
    if (transformStack)
        transformStack->dirty = true;

    if (!device->Reset(presentParameters)) {
        // Buffers stay without their device side until a later Reset succeeds; the caches, lists
        // and helper objects remain.
        Debugger::Get().Printf("RESET FAILED!");
        deviceLost_ = true;
        return;
    }
    deviceLost_ = false;
    // The device came back with every state at its default.
    FillCachesUnset();

    if (textureManager)
        textureManager->RestoreEnvironmentMaps();
    // Creation has to come before refilling, since the contents need a new device buffer to go
    // into.
    for (DeviceResource* r : vertexResources) {
        r->Create();
        r->Refill();
    }
    for (DeviceResource* r : indexResources) {
        r->Create();
        r->Refill();
    }
    if (lightManager)
        lightManager->ReapplyAll();
    if (meshes)
        meshes->OnDeviceReset();
    ResetDefaultStates();

    // The full-screen window keeps covering the display; the new mode is the picture's size.
    if (FullScreen() && window_->Handle() != nullptr) {
        // ResetDefaultStates has just set the viewport to the whole target, so these are the
        // dimensions of the new mode.
        window_->SetPictureSize(viewportWidth, viewportHeight);
        SDL_ShowWindow(window_->Handle());
    }
}

// ---------------------------------------------------------------- state caches

void D3D8RenderFacility::SetRenderState(gfx::RenderState state, uint32_t value)
{
    const auto i = static_cast<size_t>(state);
    // A repeated value stops here: setting DitherEnable to 1 twice makes one device call. Code
    // that changes a state on the device directly must also empty the cache, or later sets may be
    // dropped wrongly.
    if (i >= renderCache.size() || renderCache[i] == value)
        return;
    renderCache[i] = value;
    // Kept in the cache only while the device is lost: a successful reset empties the cache.
    if (gfx::Device* dev = UsableDevice())
        dev->SetRenderState(state, value);
}

void D3D8RenderFacility::SetTextureStageState(int stage, gfx::StageState state, uint32_t value)
{
    // The range tests must come before the cache lookup in the same condition, which would
    // otherwise read outside the arrays.
    const auto i = static_cast<size_t>(state);
    if (stage < 0 || stage >= StageCount || i >= stageCache[0].size() || stageCache[size_t(stage)][i] == value)
        return;
    stageCache[size_t(stage)][i] = value;
    // Kept in the cache only while the device is lost: a successful reset empties the cache.
    if (gfx::Device* dev = UsableDevice())
        dev->SetStageState(stage, state, value);
}

// Pretransformed counts only together with a position. The texture flags exclude one another and
// the highest wins: Tex1 and Tex3 together give kVertexTex3.
uint32_t D3D8RenderFacility::TranslateVertexFormat(int flags)
{
    uint32_t out = 0;
    if (flags & VertexPosition)
        out |= (flags & VertexPretransformed) ? (gfx::kVertexPosition | gfx::kVertexPreTransformed) : gfx::kVertexPosition;
    if (flags & VertexNormal)
        out |= gfx::kVertexNormal;
    if (flags & VertexDiffuse)
        out |= gfx::kVertexDiffuse;
    if (flags & VertexSpecular)
        out |= gfx::kVertexSpecular;
    if (flags & VertexTex4)
        out |= gfx::kVertexTex4;
    else if (flags & VertexTex3)
        out |= gfx::kVertexTex3;
    else if (flags & VertexTex2)
        out |= gfx::kVertexTex2;
    else if (flags & VertexTex1)
        out |= gfx::kVertexTex1;
    return out;
}

// ---------------------------------------------------------------- frame

void D3D8RenderFacility::Clear(int flags)
{
    uint32_t deviceFlags = 0;
    if (flags & ClearColor)
        deviceFlags |= gfx::kClearTarget;
    if (flags & ClearDepth) {
        // Clearing depth leaves depth testing switched on, so a caller that had it off must set it
        // again.
        SetRenderState(gfx::RenderState::DepthEnable, 1);
        deviceFlags |= gfx::kClearDepth;
    }
    // A stencil request is dropped silently when the depth format has none, and a call asking for
    // stencil alone then ends without touching the device.
    if ((flags & ClearStencil) && stencilAvailable)
        deviceFlags |= gfx::kClearStencil;
    // The clear colour belongs to the current camera; without one it is 0, black with zero alpha.
    const uint32_t colour = currentCamera != nullptr ? DeviceColour(currentCamera->background) : 0u;
    gfx::Device* dev = UsableDevice();
    if (dev == nullptr || deviceFlags == 0)
        return;
    dev->Clear(deviceFlags, colour, 1.0f, 0);
}

void D3D8RenderFacility::BeginScene()
{
    // SetViewport clamps to the target size, so it goes back to the mode's size before anything is
    // drawn.
    renderTargetWidth = currentMode.width;
    renderTargetHeight = currentMode.height;
    if (gfx::Device* dev = UsableDevice())
        dev->BeginScene();
}

void D3D8RenderFacility::EndScene()
{
    // Sprites still queued belong to this frame and must be drawn before the scene is closed and
    // presented.
    FlushSpriteRenderer();
    // Copied before EndFrame works on the live counters. FormatStatistics reads the published copy
    // and so shows the last finished frame, not one half counted.
    for (int i = 0; i < FrameStatistics::TextCount; ++i)
        publishedStatistics.texts[i] = liveStatistics.texts[i];
    publishedStatistics.accumulatedTime = liveStatistics.accumulatedTime;
    publishedStatistics.frames = liveStatistics.frames;
    publishedStatistics.framesPerSecond = liveStatistics.framesPerSecond;
    publishedStatistics.primitives = liveStatistics.primitives;
    publishedStatistics.vertices = liveStatistics.vertices;
    publishedStatistics.textureSwitches = liveStatistics.textureSwitches;
    publishedStatistics.vertexBufferSwitches = liveStatistics.vertexBufferSwitches;
    liveStatistics.EndFrame();
    if (gfx::Device* dev = UsableDevice()) {
        dev->EndScene();
        dev->Present();
    }
}

const SharedString* D3D8RenderFacility::FormatStatistics()
{
    return publishedStatistics.Format();
}

void D3D8RenderFacility::SetViewport(const Rect* r)
{
    // Sprites already queued were meant for the old viewport, so they go out before it changes.
    FlushSpriteRenderer();
    if (r != nullptr) {
        // Clamps to the render target: left -10, top 0, right 700, bottom 500 on a 640*480 target
        // becomes 0, 0, 640, 480. Null selects the whole target.
        const int32_t left = std::max(r->left, 0);
        const int32_t top = std::max(r->top, 0);
        const int32_t right = std::min(r->right, renderTargetWidth);
        const int32_t bottom = std::min(r->bottom, renderTargetHeight);
        viewport = Rect{left, top, right, bottom};
        viewportWidth = right - left;
        viewportHeight = bottom - top;
    } else {
        viewport = Rect{0, 0, renderTargetWidth, renderTargetHeight};
        viewportWidth = renderTargetWidth;
        viewportHeight = renderTargetHeight;
    }
    // A lost device gets it with the next camera after its reset.
    if (gfx::Device* dev = UsableDevice())
        dev->SetViewport(gfx::Viewport{viewport.left, viewport.top, viewportWidth, viewportHeight, 0.0f, 1.0f});
    scissorNarrowed = false;
}

void D3D8RenderFacility::SetCullMode(int mode)
{
    // Mode 0 draws both sides, 1 culls counter-clockwise faces and any other value culls clockwise
    // ones.
    gfx::CullMode cull = gfx::CullMode::Clockwise;
    if (mode == 0)
        cull = gfx::CullMode::None;
    else if (mode == 1)
        cull = gfx::CullMode::CounterClockwise;
    SetRenderState(gfx::RenderState::CullMode, static_cast<uint32_t>(cull));
}

// Flushing at both ends keeps 2D drawing in order with the 3D drawing before and after it.
void D3D8RenderFacility::Begin2D()
{
    FlushSpriteRenderer();
}

void D3D8RenderFacility::End2D()
{
    FlushSpriteRenderer();
}

// ---------------------------------------------------------------- cameras

void D3D8RenderFacility::PushCamera(Camera* camera)
{
    // An ignored push saves nothing, so popping for it would undo an earlier push instead.
    if (cameraDepth >= CameraStackSize) {
        Debugger::Get().Log(1, "D3D8RENDERFACILITY: Camera stack full, push ignored");
        return;
    }
    // The stack holds the cameras that were replaced, while the active one is in currentCamera.
    // Pushing A and then B from no camera leaves the stack as [null, A].
    cameraStack[cameraDepth++] = currentCamera;
    ApplyCamera(camera);
}

// Returns the camera being left, not the one restored. Null can mean an empty stack or that no
// camera was current.
Camera* D3D8RenderFacility::PopCamera()
{
    if (cameraDepth <= 0) {
        Debugger::Get().Log(1, "D3D8RENDERFACILITY: Camera stack empty, pop ignored");
        return nullptr;
    }
    Camera* previous = currentCamera;
    --cameraDepth;
    ApplyCamera(cameraStack[cameraDepth]);
    cameraStack[cameraDepth] = nullptr;
    return previous;
}

void D3D8RenderFacility::ApplyCamera(Camera* camera)
{
    // Queued sprites were made under the old camera and have to be drawn before its viewport and
    // states are replaced.
    FlushSpriteRenderer();
    currentCamera = camera;
    // Without a camera, clip planes, wireframe and fog are off and the viewport covers the target;
    // the view and projection matrices keep their last values.
    if (camera == nullptr) {
        SetRenderState(gfx::RenderState::ClipPlaneEnable, 0);
        SetViewport(nullptr);
        SetRenderState(gfx::RenderState::FillMode, static_cast<uint32_t>(gfx::FillMode::Solid));
        SetRenderState(gfx::RenderState::FogEnable, 0);
        return;
    }

    SetRenderState(gfx::RenderState::FillMode,
                   static_cast<uint32_t>(wireframe ? gfx::FillMode::Wireframe : gfx::FillMode::Solid));
    SetViewport(&camera->viewport);
    // The projection is rebuilt only when the camera marks it out of date, so changes to field of
    // view, distances or viewport shape must raise that flag. The aspect comes from the camera's
    // own rectangle, not the clamped one: 800 by 600 gives 1.333.
    if (camera->flags & Camera::FlagProjectionOutOfDate) {
        const float width = static_cast<float>(camera->viewport.right - camera->viewport.left);
        const float height = static_cast<float>(camera->viewport.bottom - camera->viewport.top);
        // An empty viewport has no shape; a square one keeps the matrix finite.
        const float aspect = width > 0.0f && height > 0.0f ? width / height : 1.0f;
        MatrixPerspectiveFovLH(camera->projection, camera->fieldOfView, aspect, camera->nearDistance,
                               camera->farDistance);
        camera->flags &= static_cast<uint8_t>(~Camera::FlagProjectionOutOfDate);
    }
    uint32_t mask = 0;
    // Empty slots are skipped and each filled one sets its own bit: planes in slots 0 and 2 give a
    // mask of 5.
    for (int i = 0; i < Camera::ClipPlaneSlots; ++i) {
        const Plane* p = camera->clipPlanes[i];
        if (p == nullptr)
            continue;
        if (gfx::Device* dev = UsableDevice())
            dev->SetClipPlane(i, gfx::Plane{p->normal.x, p->normal.y, p->normal.z, p->d});
        mask |= 1u << i;
    }
    SetRenderState(gfx::RenderState::ClipPlaneEnable, mask);
    if (device) {
        device->SetTransform(gfx::TransformKind::Projection, ToDevice(camera->projection));
        device->SetTransform(gfx::TransformKind::View, ToDevice(camera->view));
    }
    if (camera->flags & Camera::FlagFog) {
        // The fog flag alone does not switch fog on; the draw reach may show that no vertex would
        // be fogged.
        ApplyFogEnable();
        SetRenderState(gfx::RenderState::RangeFogEnable, caps.rangeFog ? 1 : 0);
        SetRenderState(gfx::RenderState::FogColor, DeviceColour(camera->background));
        SetRenderState(gfx::RenderState::FogVertexMode, static_cast<uint32_t>(gfx::FogMode::Linear));
        // Render states carry 32-bit integers, so the distances travel as float bit patterns: 1.0f
        // goes as 0x3F800000.
        SetRenderState(gfx::RenderState::FogStart, gfx::FloatBits(camera->FogStartDistance()));
        SetRenderState(gfx::RenderState::FogEnd, gfx::FloatBits(camera->FogEndDistance()));
    } else {
        SetRenderState(gfx::RenderState::FogEnable, 0);
    }
}

// ---------------------------------------------------------------- capture

RenderFacility::PixelArray* D3D8RenderFacility::CaptureFrontBuffer(PixelArray* out)
{
    // An empty array tells the caller that there was no picture: the device was unusable, the
    // viewport had no area or the capture failed. On success the array holds exactly viewport
    // width times height pixels, row after row.
    if (out == nullptr)
        return out;
    out->clear();
    gfx::Device* dev = UsableDevice();
    if (dev == nullptr || viewportWidth <= 0 || viewportHeight <= 0)
        return out;
    // The last presented frame is the window's own picture, so no window offset applies.
    gfx::Image frame;
    if (!dev->CaptureFrame(frame))
        return out;
    const auto w = static_cast<size_t>(viewportWidth);
    out->assign(w * static_cast<size_t>(viewportHeight), 0u);
    // Pixels of the viewport beyond the frame stay 0: nothing outside the surface is read.
    const int rows = std::min(viewportHeight, frame.height);
    // A viewport of 800*600 over a 640*480 frame copies 640 pixels into each of the first 480
    // rows. The rows are addressed with different strides, 800 in the output and 640 in the frame.
    const int columns = std::min(viewportWidth, frame.width);
    // Whole rows at a time: the pixel tests capture hundreds of frames in an unoptimised build.
    for (int y = 0; y < rows && columns > 0; ++y)
        std::memcpy(out->data() + size_t(y) * w, frame.pixels.data() + size_t(y) * size_t(frame.width),
                    size_t(columns) * sizeof(uint32_t));
    return out;
}

// ---------------------------------------------------------------- buffers

VertexBuffer* D3D8RenderFacility::CreateVertexBuffer(int vertexFormat, int stride, int count)
{
    // The caller holds the buffer and gives it back through the matching release call; the list
    // holds its resource part, so that Reset can rebuild it and the destructor can free what was
    // not given back.
    auto* buffer = new VertexBuffer(this, TranslateVertexFormat(vertexFormat), stride, count);
    buffer->Create();
    vertexResources.push_back(buffer->GetResource());
    return buffer;
}

DynamicVertexBuffer* D3D8RenderFacility::CreateDynamicVertexBuffer(int vertexFormat, int stride, int count)
{
    auto* buffer = new DynamicVertexBuffer(this, TranslateVertexFormat(vertexFormat), stride, count);
    buffer->Create();
    vertexResources.push_back(buffer->GetResource());
    return buffer;
}

IndexBuffer* D3D8RenderFacility::CreateIndexBuffer(int indexCount, int vertexCount)
{
    // 65536 vertices still fit 16-bit indices because the highest index is 65535; one vertex more
    // needs the 32-bit kind.
    IndexBuffer* buffer = vertexCount <= 65536 ? static_cast<IndexBuffer*>(new IndexBuffer16(this, indexCount))
                                               : static_cast<IndexBuffer*>(new IndexBuffer32(this, indexCount));
    buffer->Create();
    indexResources.push_back(buffer->GetResource());
    return buffer;
}

DynamicIndexBuffer* D3D8RenderFacility::CreateDynamicIndexBuffer(int indexCount, int vertexCount)
{
    DynamicIndexBuffer* buffer = vertexCount <= 65536
                                     ? static_cast<DynamicIndexBuffer*>(new DynamicIndexBuffer16(this, indexCount))
                                     : static_cast<DynamicIndexBuffer*>(new DynamicIndexBuffer32(this, indexCount));
    buffer->Create();
    indexResources.push_back(buffer->GetResource());
    return buffer;
}

namespace {

void EraseFirst(std::vector<DeviceResource*>& list, DeviceResource* r)
{
    const auto it = std::find(list.begin(), list.end(), r);
    if (it != list.end())
        list.erase(it);
}

// A binding to a freed buffer must not make a later buffer at the same address look bound.
void DropVertexResource(D3D8RenderFacility& facility, DeviceResource* r)
{
    // Must run before ReleaseDevice, after which the device buffer to compare with may be gone.
    for (auto& entry : facility.streamCache)
        if (entry != nullptr && entry == r->deviceVertices.get())
            entry = nullptr;
    r->ReleaseDevice();
    EraseFirst(facility.vertexResources, r);
}

// The same for the index buffer binding.
void DropIndexResource(D3D8RenderFacility& facility, DeviceResource* r)
{
    // The null test keeps an empty binding from matching a resource that has no device buffer at
    // the moment.
    if (facility.currentIndexBuffer != nullptr && facility.currentIndexBuffer == r->deviceIndices.get())
        facility.currentIndexBuffer = nullptr;
    r->ReleaseDevice();
    EraseFirst(facility.indexResources, r);
}

} // namespace

void D3D8RenderFacility::ReleaseVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The resource has to leave the list before the buffer is deleted, or the next Reset would
    // work on freed memory.
    DropVertexResource(*this, buffer->GetResource());
    delete buffer;
}

void D3D8RenderFacility::ReleaseDynamicVertexBuffer(DynamicVertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    DropVertexResource(*this, buffer->GetResource());
    delete buffer;
}

void D3D8RenderFacility::ReleaseIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // As with vertex buffers, the binding and the list entry go first and the memory last.
    DropIndexResource(*this, buffer->GetResource());
    delete buffer;
}

void D3D8RenderFacility::ReleaseDynamicIndexBuffer(DynamicIndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    DropIndexResource(*this, buffer->GetResource());
    delete buffer;
}

// ---------------------------------------------------------------- textures

void D3D8RenderFacility::UnbindTexture(int stage)
{
    if (stage < 0 || stage >= StageCount || boundTextures[stage] == nullptr)
        return;
    // Sprites in the queue may still use this texture, so they are drawn while it is bound. A
    // stage that is already empty returns above without a flush.
    FlushSpriteRenderer();
    boundTextures[stage] = nullptr;
    ++liveStatistics.textureSwitches;
    if (gfx::Device* dev = UsableDevice())
        dev->SetTexture(stage, nullptr);
}

void D3D8RenderFacility::SetTexelsPerPixelBound(int stage, float texelsPerPixel)
{
    if (stage < 0 || stage >= StageCount)
        return;
    // Zero, negative values and NaN are all stored as 0, while infinity is kept. The stage's mip
    // filter is then worked out again with the new bound.
    texelsPerPixelBound[stage] = texelsPerPixel > 0.0f ? texelsPerPixel : 0.0f;
    if (textureManager)
        textureManager->RefreshMipFilter(stage);
}

void D3D8RenderFacility::SetDrawReach(float distance)
{
    // A distance that is not positive and finite becomes 0, which ApplyFogEnable takes as an
    // unknown reach and answers by keeping fog on.
    const float reach = distance > 0.0f && std::isfinite(distance) ? distance : 0.0f;
    if (reach == drawReach)
        return;
    // Sprites queued so far were meant for the old fog setting, so they go out before it can
    // change.
    FlushSpriteRenderer();
    drawReach = reach;
    // A camera without the fog flag already has fog off, and the new reach must not switch it on.
    if (currentCamera != nullptr && (currentCamera->flags & Camera::FlagFog))
        ApplyFogEnable();
}

void D3D8RenderFacility::ApplyFogEnable()
{
    // Linear fog's factor is (end - d) / (end - start), clamped: 1 (no fog colour) for every
    // vertex no farther than the start. The margin keeps the device's rounding of d and of the
    // factor on the clamped side.
    bool needed = true;
    if (drawReach > 0.0f && currentCamera != nullptr) {
        const float start = currentCamera->FogStartDistance();
        const float end = currentCamera->FogEndDistance();
        // With start 100 and end 300 the margin is 0.2 + 0.1, so fog is off for a reach of 99 and
        // on for 99.8. An end that is not beyond the start keeps fog on.
        needed = !(end > start && drawReach < start - 1e-3f * (end - start) - 1e-3f * std::fabs(start));
    }
    SetRenderState(gfx::RenderState::FogEnable, needed ? 1 : 0);
}

void D3D8RenderFacility::SetDepthBufferEmpty(bool empty)
{
    // Sprites queued under the old setting must be drawn with it; setting the same value again
    // costs no flush.
    if (empty != shaderManager.DepthBufferEmpty())
        FlushSpriteRenderer();
    shaderManager.SetDepthBufferEmpty(empty);
}

void D3D8RenderFacility::SetScissorRect(const Rect* rect)
{
    FlushSpriteRenderer();
    gfx::Device* dev = UsableDevice();
    // Returns before scissor and scissorNarrowed are stored, so these keep describing the last
    // rectangle the device was given.
    if (dev == nullptr)
        return;
    // Null goes back to the whole viewport and marks the scissor as not narrowed.
    const Rect r = rect != nullptr ? *rect : viewport;
    scissorNarrowed = rect != nullptr;
    scissor = r;
    // An inverted rectangle becomes an empty one: left 50 and right 40 give a width of 0, not -10.
    dev->SetScissorRect(r.left, r.top, std::max(r.right - r.left, 0), std::max(r.bottom - r.top, 0));
}

void D3D8RenderFacility::SetTexture(int stage, TextureHandle* texture)
{
    if (textureManager) {
        textureManager->SetTexture(stage, texture);
        return;
    }
    // Without a manager no texture has a device part: the stage can only be emptied.
    UnbindTexture(stage);
}

// ---------------------------------------------------------------- shaders, materials, meshes

Shader* D3D8RenderFacility::AddShader(const ShaderDesc& desc)
{
    return shaderManager.AddShader(desc);
}

void D3D8RenderFacility::RemoveShader(Shader* shader)
{
    shaderManager.RemoveShader(shader);
}

Material* D3D8RenderFacility::AddMaterial(const MeshMaterial& material)
{
    return shaderManager.AddMaterial(material);
}

void D3D8RenderFacility::RemoveMaterial(Material* material)
{
    shaderManager.RemoveMaterial(material);
}

void D3D8RenderFacility::SetMaterial(Material* material)
{
    // The shader manager remembers the current material and shader, so code that discards device
    // state must also call its ForgetCurrent, as Reset does.
    shaderManager.SetMaterial(material);
}

void D3D8RenderFacility::SetShader(Shader* shader)
{
    shaderManager.SetShader(shader);
}

void D3D8RenderFacility::SetShaderVars(ShaderVars* vars)
{
    shaderManager.SetShaderVars(vars);
}

void D3D8RenderFacility::SetOverrideShader(Shader* shader)
{
    shaderManager.SetOverrideShader(shader);
}

Mesh* D3D8RenderFacility::CreateMesh(MeshData* data)
{
    return meshes->CreateMesh(data);
}

void D3D8RenderFacility::ReleaseMesh(Mesh*)
{
    // Device meshes live until the facility goes.
}

// Gives the concrete type, so callers can reach Moved and the batches, which CreateMesh's base
// pointer does not offer directly.
D3D8Mesh* D3D8RenderFacility::CreateStaticMesh(MeshData* data)
{
    return meshes->CreateStaticMesh(data);
}

} // namespace zk
