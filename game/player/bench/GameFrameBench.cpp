// The program's own play on the OpenGL device at 800 x 600 over the generated data tree, headless
// (SDL_VIDEODRIVER=offscreen puts it on the software rasteriser):
//
// BM_MissionLoadFirst, BM_MissionLoadAgain: a mission started as the single-player screen starts
// it, the in-game screen's load steps until it is initialised, the continue key on the loading
// screen and the first frame of play; beside reading the files the load opened into memory. The
// first load of the process includes the map, so it runs once and first; later loads only start
// the mission. `ratio` is the load's time over the reading's. `mode_switch_ms` is what the
// start's switch to the play mode costs alone (the device reset and the frame after it, beyond a
// plain frame): most of a later start.
//
// BM_MissionFrame/N: a frame of play in shipped mission N (0 based; 0 and 3 are air, 1 and 4 land,
// 2 and 5 sea) as the game loop runs it (the engine's frame: input, the in-game screen's update and
// render, the HUD), beside the same camera drawing what the zone shows straight from buffers made
// beforehand, with no game logic, culling or visibility pass (see EverythingStatic). `ratio` is
// the frame's time over the plain draw's, `ratio_net` the same without an empty frame's cost, `fps`
// the frames a second of play alone.
//
// BM_InCloudFrame/N: a frame of play in air mission N with the player's fighter put at the centre
// of the nearest cloud before every frame (its puffs all round the camera), reported as `fps`.
//
// Both time frames in pairs: first one with the drawing work that cannot change a pixel done
// (SetSkipHiddenWork(false), the drawing as it was before such work was left out, but for the
// air map's lower cloud tiles, drawn both ways under one matrix so that their seams close), then
// one as played: `fps_all_work` and `game_cpu_ms_all_work` are the first kind's, `speed_up` the
// second's frame rate over the first's. Before timing, one held moment is drawn both ways:
// `hidden_work_max_diff` is the largest difference of a colour channel between the two pictures
// (0: the same picture), written as <name>_held_all and <name>_held_skipped with pictures on.
//
// BM_MissionFrameSteps/N/S, BM_InCloudFrameSteps/N/S: where the frame goes, step by step of the
// world's render (the world waits for the device after each step, so each step's time is its
// own): `<step>_pct` is a step's share of the frame's time, `<step>_kpx` the thousands of pixels
// it wrote (fragments that passed the depth and stencil tests, by an occlusion query),
// `hud` the cockpit display and mission messages after the world's render, `frame_end` what
// follows them (the device's present), `update_and_clear` what comes before the world's render
// (the game's update, the clear); S is 0 with the hidden work done, 1 without it.
// Waiting after each step makes the whole frame slower than in play; the shares are what to read.
//
// BM_BusiestMissionFrameAtThreads/T: the busiest shipped mission's frame in a process of its own
// with LP_NUM_THREADS=T (the software rasteriser reads it once, when its first context is made),
// reported as `fps`.
//
// With ZK_BENCH_PICTURES=<folder>, BM_MissionFrame writes pictures of each mission's play there
// first (see there).
//
// Each frame is ended by reading it back so the device has finished it. Run these alone
// (--benchmark_filter='BM_Mission|BM_Busiest'): the program's globals and factories are set up
// once for the process and would clash with another layer's rig in the same run. The data tree
// is the build's generated one ($ZK_DATA_TREE, else <benchmarks>/../data).
#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/MissionLoadingScreen.h"
#include "game/app/PilotRoster.h"
#include "game/app/PlayerDriver.h"
#include "game/program/ProgramServices.h"
#include "game/world/CloudField.h"
#include "game/world/GameServices.h"
#include "game/world/GroundMesh.h"
#include "game/world/GroundPatch.h"
#include "game/world/MapKind.h"
#include "game/world/MeshBatch.h"
#include "game/world/ObjectModel.h"
#include "game/world/OceanSurface.h"
#include "game/world/SkyBox.h"
#include "game/world/WorldObject.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "engine/physics/RigidBody.h"
#include "game/world/tests/KeptTextures.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/OggLoader.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/WavLoader.h"
#include "engine/base/Engine.h"
#include "engine/base/Font.h"
#include "engine/core/FrameClock.h"
#include "engine/core/LanguageSet.h"
#include "engine/core/Random.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/EngineWindowHandlers.h"
#include "engine/platform/InputFacility.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/HiddenWork.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"
#include "engine/ui/MenuShared.h"
#include "port/gfx/Device.h"
#include "port/gfx/testing/PictureFile.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zk {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int Width = 800;
constexpr int Height = 600;
constexpr float Dt = 0.03f;
// Six shipped missions; the escort (five aircraft in the air zone, the most of any) has the
// longest frame.
constexpr int MissionCount = 6;
constexpr int BusiestMission = 3;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The processor time of the calling thread: the game's and the driver's work on the main thread,
// without the rasteriser's threads.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

std::filesystem::path DataTree() {
    if (const char* given = std::getenv("ZK_DATA_TREE")) return given;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("data") : exe.parent_path().parent_path() / "data";
}

class StepClock final : public FrameClock {
public:
    void Start() override {}
    float Elapsed() override { return Dt; }
};

// The processor time of the whole process: the game's and every rasteriser thread's work, which
// other programs on a busy machine disturb far less than the wall clock.
double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The files opened under a folder tree while it watches.
class OpenedFiles {
public:
    explicit OpenedFiles(const std::filesystem::path& root) : fd_(inotify_init1(IN_NONBLOCK)) {
        if (fd_ < 0) return;
        Watch(root);
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_directory()) Watch(e.path());
    }
    ~OpenedFiles() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    // What was opened since the last call.
    std::set<std::filesystem::path> Take() {
        std::set<std::filesystem::path> opened;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = fd_ >= 0 ? ::read(fd_, buffer, sizeof buffer) : -1;
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && !(e->mask & IN_ISDIR)) {
                    for (const auto& [wd, folder] : folders_)
                        if (wd == e->wd) opened.insert(folder / e->name);
                }
                at += ssize_t(sizeof(inotify_event)) + e->len;
            }
        }
        return opened;
    }

private:
    void Watch(const std::filesystem::path& folder) {
        const int wd = inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
        if (wd >= 0) folders_.emplace_back(wd, folder);
    }
    int fd_;
    std::vector<std::pair<int, std::filesystem::path>> folders_;
};

// Each file whole into memory, as a loader that does no work on them would; the bytes read.
int64_t ReadAll(const std::set<std::filesystem::path>& files) {
    int64_t bytes = 0;
    std::vector<char> data;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        in.seekg(0, std::ios::end);
        data.resize(size_t(in.tellg()));
        in.seekg(0);
        in.read(data.data(), std::streamsize(data.size()));
        benchmark::DoNotOptimize(data.data());
        bytes += int64_t(data.size());
    }
    return bytes;
}

// The program as the entry makes it, headless: the engine with a fixed-step clock, an offscreen
// window whose events reach the input, the sound device, services, pilot roster, game
// application and menu system, the settings in a private folder. Kept to process exit.
class Program {
public:
    Program() {
        const std::filesystem::path tree = DataTree();
        if (!std::filesystem::exists(tree / "Misc" / "Mission01.YPM")) {
            failure = "no generated data tree at " + tree.string();
            return;
        }
        tree_ = std::filesystem::canonical(tree);
        // Everything the loads may read, once, so neither side of a ratio meets a cold disk.
        std::set<std::filesystem::path> all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(tree_))
            if (e.is_regular_file()) all.insert(e.path());
        ReadAll(all);
        opened = std::make_unique<OpenedFiles>(tree_);

        config_ = std::filesystem::temp_directory_path() / ("zkbench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(config_);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        std::filesystem::current_path(tree_);
        Random::Seed(7);

        for (const char* folder : {"Textures", "Menu", "."}) {
            textures_.directories.emplace_back(folder);
            sprites_.directories.emplace_back(folder);
        }
        meshes_.directories.emplace_back(".");
        meshes_.textureSource = &meshTextures_;
        TextureFactory::instance = &textures_;
        SpriteFactory::instance = &sprites_;
        MeshFactory::instance = &meshes_;
        SoundFactory::Clear();
        SoundFactory::AddDirectory(SharedString("Audio"));
        SoundFactory::AddLoader(std::make_unique<WavLoader>());
        SoundFactory::AddLoader(std::make_unique<OggLoader>());

        engine = std::make_unique<Engine>();
        engine->SetTimer(std::make_unique<StepClock>());
        std::string why;
        auto driver = port::gfx::CreateGLDriver(&why);
        if (!driver) {
            failure = "no OpenGL driver: " + why;
            return;
        }
        auto owned = std::make_unique<D3D8RenderFacility>(std::move(driver), nullptr);
        facility = owned.get();
        engine->renderFacility = std::move(owned);
        facility->SelectDevice(-1);
        if (!facility->SetMode(DisplayMode{Width, Height, 32, -1})) {
            failure = "no 800x600 mode";
            return;
        }
        facility->Init();
        if (!facility->IsInitialised()) {
            failure = "the facility did not initialise";
            return;
        }
        engine->renderReady = true;
        language_ = std::make_unique<LanguageSet>(SharedString("Misc\\Default.ZKL"), &engine->textTable);
        engine->defaultFont.reset(CreateFont(CharsAll, SharedString("Arial"), 15, true, false));
        Menus().defaultFont = engine->defaultFont.get();

        window_ = std::make_unique<Window>(SharedString("Bench"), Rect{0, 0, Width, Height}, false);
        if (!window_->IsValid()) {
            failure = std::string("no window: ") + SDL_GetError();
            return;
        }
        window_->Pump();
        if (!input_.Init(window_.get(), false)) {
            failure = "no input";
            return;
        }
        engine->input = &input_;
        AddEngineWindowHandlers();
        std::unique_ptr<AudioFacility> audio = CreateAudioFacility(0);
        if (audio) {
            audio->Init(0, window_.get());
            engine->audio = std::move(audio);
        }
        app = std::make_unique<GameApp>();
        ResetGameGlobals();
        InstallProgramServices(*app);
        menus = std::make_unique<MenuSystem>();
        // The menus' fade-in, as a player first sees them.
        for (int i = 0; i < 30; ++i) Frame();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // At process exit: the sound device closes before the sound library's own end-of-process
    // clean-up, which stops on a device still open; the private settings folder goes.
    void Close() {
        if (engine) engine->audio.reset();
        std::error_code ec;
        if (!config_.empty()) std::filesystem::remove_all(config_, ec);
    }

    void Frame() {
        engine->Frame();
        window_->Pump();
    }
    void Key(int engineKey, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(ScancodeOfKey(engineKey));
        SDL_PushEvent(&e);
    }
    void Tap(int engineKey) {
        Key(engineKey, true);
        Frame();
        Key(engineKey, false);
        Frame();
    }
    void Finish() { facility->CaptureFrontBuffer(&pixels_); }
    const RenderFacility::PixelArray& Pixels() const { return pixels_; }
    // The last finished frame as <folder>/<name>.png (and .ppm), for a reviewer to compare.
    void Picture(const std::filesystem::path& folder, const std::string& name) {
        if (pixels_.size() == size_t(Width) * size_t(Height))
            port::gfx::testing::WritePicture(folder, name, pixels_.data(), Width, Height);
    }

    app::GameScreen& Screen() { return *menus->gameScreen; }
    bool Playing() { return engine->current == menus->gameScreen.get() && Screen().IsInitialised(); }

    // Play left for the main menu with Escape, as a player leaves it.
    void LeavePlay() {
        if (engine->current == menus->gameScreen.get()) Tap(Key::Escape);
        for (int i = 0; i < 10; ++i) Frame();
    }

    // The mission started as the single-player screen starts it with the first pilot, the load
    // steps until the in-game screen is ready, the continue key, and the first frame of play,
    // read back. False when it did not start.
    bool Start(int mission) {
        app::PilotRoster& pilots = app::Pilots();
        pilots.MakeCurrent(0);
        app->selectedMission = mission;
        app->runningMission = mission;
        app->StartSinglePlayerGame(pilots.Profile(0), mission);
        menus->mainMenu.SetFade(1.0f);
        app::MissionLoadingScreen& loader = app->missionLoadingScreen;
        app::GameScreen& screen = Screen();
        for (int i = 0; i < 5000 && !screen.IsInitialised() && !screen.StartFailed(); ++i) {
            screen.LoadStep(loader.player);
            if (loader.player) loader.player->SetControllerEnabled(app->controlScheme == 0);
        }
        if (!screen.IsInitialised()) return false;
        // The bar's easing is the loading screen's show, not work: it is taken as run out.
        loader.progress = 1.5f;
        loader.shown = 1.0f;
        Key(Key::Space, true);
        Frame();
        Key(Key::Space, false);
        Frame();
        Finish();
        running = mission;
        return Playing();
    }

    std::string failure;
    std::unique_ptr<OpenedFiles> opened;
    std::unique_ptr<Engine> engine;
    D3D8RenderFacility* facility = nullptr;
    std::unique_ptr<GameApp> app;
    std::unique_ptr<MenuSystem> menus;
    int running = -1;

private:
    std::filesystem::path tree_;
    std::filesystem::path config_;
    FileTextureFactory textures_;
    FileSpriteFactory sprites_;
    worldgltest::KeptTextures meshTextures_;
    FileMeshFactory meshes_;
    std::unique_ptr<LanguageSet> language_;
    std::unique_ptr<Window> window_;
    InputFacility input_;
    RenderFacility::PixelArray pixels_;
};

Program& TheProgram() {
    static Program* program = [] {
        auto* made = new Program;  // kept to process exit, as the game keeps its menus
        std::atexit([] { TheProgram().Close(); });
        return made;
    }();
    return *program;
}

// The same held moment (no time passes) drawn with the work that cannot change a pixel done
// (as before it was left out) and left out (SetSkipHiddenWork): the largest difference of any
// colour channel (0 when leaving it out keeps the picture), or -1 when a frame could not be
// read. With a folder both pictures are written there. `before` runs ahead of each frame (to
// hold the fighter where a benchmark keeps it).
// The frames drawn with the hidden work done, timed in turn with the frames as played so that a
// busy machine disturbs both alike, and their counters beside the played frames' `game` seconds.
struct AllWorkFrames {
    double wall = 0.0;
    double process = 0.0;

    void Time(Program& p) {
        SetSkipHiddenWork(false);
        const double pc = ProcessSeconds();
        const Clock::time_point t = Clock::now();
        p.Frame();
        p.Finish();
        wall += Seconds(Clock::now() - t);
        process += ProcessSeconds() - pc;
        SetSkipHiddenWork(true);
    }
    void Report(benchmark::State& state, double frames, double game, int hiddenDifference) const {
        state.counters["fps_all_work"] = wall > 0.0 ? frames / wall : 0.0;
        state.counters["speed_up"] = game > 0.0 ? wall / game : 0.0;
        state.counters["game_cpu_ms_all_work"] = 1000.0 * process / frames;
        state.counters["hidden_work_max_diff"] = double(hiddenDifference);
    }
};

template <typename Before>
int HiddenWorkPictureDifference(Program& p, const char* folder, const std::string& name, Before before) {
    const float scalar = p.engine->timeScalar;
    p.engine->timeScalar = 0.0f;
    std::array<RenderFacility::PixelArray, 2> shots;
    for (int skip = 0; skip < 2; ++skip) {
        SetSkipHiddenWork(skip == 1);
        for (int i = 0; i < 2; ++i) {
            before();
            p.Frame();
        }
        p.Finish();
        shots[size_t(skip)] = p.Pixels();
        if (folder) p.Picture(folder, name + (skip ? "_skipped" : "_all"));
    }
    SetSkipHiddenWork(true);
    p.engine->timeScalar = scalar;
    if (shots[0].size() != shots[1].size() || shots[0].empty()) return -1;
    int most = 0;
    for (size_t i = 0; i < shots[0].size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = int((shots[0][i] >> shift) & 0xFF), b = int((shots[1][i] >> shift) & 0xFF);
            most = std::max(most, std::abs(a - b));
        }
    return most;
}

// What the zone shows, drawn from buffers made beforehand with no game logic, no culling and no
// visibility pass: the sky box's model, then on the land map the whole ground (one static vertex
// and index buffer) and every placed object, patch by patch and object by object; in the air the
// cloud puffs as the last update built them and the cloud floor; at sea the two ocean surfaces.
class EverythingStatic {
public:
    EverythingStatic(D3D8RenderFacility* facility, World& world) : f_(facility), world_(world) {
        GroundMesh& ground = world.ground;
        const auto n = int32_t(ground.vertices.size());
        const auto ni = int32_t(ground.indices.size());
        if (n == 0 || ni == 0) return;
        vertices_ = f_->CreateVertexBuffer(GroundVertexFormat, int(sizeof(GroundVertex)), n);
        indices_ = f_->CreateIndexBuffer(ni, n);
        std::memcpy(vertices_->vertices.data(), ground.vertices.data(), ground.vertices.size() * sizeof(GroundVertex));
        indices_->indices = ground.indices;
        const Range all{0, n}, allIndices{0, ni};
        vertices_->Upload(&all);
        indices_->Upload(&allIndices);
    }
    ~EverythingStatic() {
        if (vertices_) f_->ReleaseVertexBuffer(vertices_);
        if (indices_) f_->ReleaseIndexBuffer(indices_);
    }
    EverythingStatic(const EverythingStatic&) = delete;
    EverythingStatic& operator=(const EverythingStatic&) = delete;

    // Returns the triangles drawn from the ground and the placed objects.
    int64_t Draw(Camera* camera, int32_t kind) {
        GroundMesh& ground = world_.ground;
        int64_t triangles = 0;
        f_->BeginScene();
        f_->PushCamera(camera);
        f_->Clear(ClearColor | ClearDepth);
        f_->transformStack->LoadIdentity();
        if (world_.skyBox) world_.skyBox->Render(camera);
        if (kind == MapAir) {
            if (Globals().cloudField) Globals().cloudField->Render(camera);
            world_.skyDome.Render(camera);
        } else if (kind == MapSea) {
            for (auto& ocean : world_.oceans)
                if (ocean) ocean->Render(camera);
        }
        if (kind != MapLand) {
            f_->PopCamera();
            f_->EndScene();
            return triangles;
        }
        int32_t material = -1;
        for (const GroundPatch& patch : ground.patches) {
            if (!vertices_ || !patch.shown || !patch.group) continue;
            if (patch.group->material != material) {
                material = patch.group->material;
                f_->SetMaterial(ground.materials[size_t(material)]);
                f_->SetShader(ground.shaders[size_t(material)]);
                f_->SetShaderVars(&ground.shaderVars);
            }
            const DrawRange range{patch.firstIndex, patch.indexCount, 0, int32_t(ground.vertices.size())};
            f_->geomRenderer->DrawIndexedRange(vertices_, indices_, &range);
            triangles += patch.indexCount / 3;
        }
        MeshBatch& batch = world_.meshBatch;
        TransformStack* stack = f_->transformStack;
        stack->Push();
        for (const auto& object : batch.objects) {
            if (!object->alive || !object->model) continue;
            Matrix m;
            object->orientation.ToMatrix(m);
            m.SetTranslation(object->position.x, object->position.y, object->position.z);
            stack->Load(m);
            for (const ObjectModelPart& part : object->model->parts) {
                f_->SetMaterial(part.material);
                f_->SetShader(part.shader);
                f_->SetShaderVars(part.shaderVars ? part.shaderVars : &MeshBatch::MapShaderVars());
                f_->geomRenderer->DrawIndexedRange(batch.vertices->GetResource(), batch.indices->GetResource(), &part.range);
                triangles += part.range.indexCount / 3;
            }
        }
        stack->Pop();
        f_->PopCamera();
        f_->EndScene();
        return triangles;
    }

private:
    D3D8RenderFacility* f_;
    World& world_;
    VertexBuffer* vertices_ = nullptr;
    IndexBuffer* indices_ = nullptr;
};

void Load(benchmark::State& state, int mission) {
    Program& p = TheProgram();
    if (!p.failure.empty()) {
        state.SkipWithError(p.failure.c_str());
        return;
    }
    double load = 0.0, read = 0.0, modeSwitch = 0.0;
    int64_t bytes = 0;
    size_t files = 0;
    for (auto _ : state) {
        p.LeavePlay();
        p.opened->Take();
        const Clock::time_point t0 = Clock::now();
        const bool started = p.Start(mission);
        const Clock::time_point t1 = Clock::now();
        if (!started) {
            state.SkipWithError("the mission did not start");
            return;
        }
        const std::set<std::filesystem::path> opened = p.opened->Take();
        const Clock::time_point t2 = Clock::now();
        bytes = ReadAll(opened);
        const Clock::time_point t3 = Clock::now();
        files = opened.size();
        load += Seconds(t1 - t0);
        read += Seconds(t3 - t2);
        // What the start's switch to the play mode costs by itself: the same mode set again
        // (in a window the facility resets the device and makes every buffer again).
        const Clock::time_point t4 = Clock::now();
        p.facility->SetMode(p.app->GetDisplayMode());
        p.Frame();
        p.Finish();
        const Clock::time_point t5 = Clock::now();
        p.Frame();
        p.Finish();
        const Clock::time_point t6 = Clock::now();
        modeSwitch += Seconds(t5 - t4) - Seconds(t6 - t5);
    }
    const double n = double(state.iterations());
    state.counters["load_ms"] = 1000.0 * load / n;
    state.counters["read_ms"] = 1000.0 * read / n;
    state.counters["ratio"] = read > 0.0 ? load / read : 0.0;
    state.counters["mode_switch_ms"] = 1000.0 * modeSwitch / n;
    state.counters["files"] = double(files);
    state.counters["bytes"] = double(bytes);
}

// The first load of the process: the map's load steps, then the mission start.
void BM_MissionLoadFirst(benchmark::State& state) {
    if (TheProgram().running >= 0) {
        state.SkipWithError("not the first load of the process");
        return;
    }
    Load(state, BusiestMission);
}
BENCHMARK(BM_MissionLoadFirst)->Unit(benchmark::kMillisecond)->Iterations(1);

// The map loaded: the mission start alone.
void BM_MissionLoadAgain(benchmark::State& state) { Load(state, BusiestMission); }
BENCHMARK(BM_MissionLoadAgain)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MissionFrame(benchmark::State& state) {
    Program& p = TheProgram();
    if (!p.failure.empty()) {
        state.SkipWithError(p.failure.c_str());
        return;
    }
    const int mission = int(state.range(0));
    if (p.running != mission || !p.Playing()) {
        p.LeavePlay();
        if (!p.Start(mission)) {
            state.SkipWithError("the mission did not start");
            return;
        }
    }
    app::GameScreen& screen = p.Screen();
    const int32_t kind = app::RunningMapKind();
    EverythingStatic plain(p.facility, screen.world);
    Camera* camera = screen.player ? screen.player->GetCamera() : nullptr;
    if (!camera) {
        state.SkipWithError("no player camera");
        return;
    }
    // Warm up: textures resident, rings and lists grown.
    for (int i = 0; i < 5; ++i) {
        p.Frame();
        plain.Draw(camera, kind);
    }
    p.Finish();
    const int hiddenDifference = HiddenWorkPictureDifference(
        p, std::getenv("ZK_BENCH_PICTURES"), "bench_mission_" + std::to_string(mission) + "_held", [] {});
    // With ZK_BENCH_PICTURES=<folder>: the game's frame now and after 100 and 200 more frames of
    // play, written before the timed frames, so a change to the drawing can be looked at.
    if (const char* folder = std::getenv("ZK_BENCH_PICTURES")) {
        for (int shot = 0; shot < 3; ++shot) {
            for (int i = 0; i < (shot == 0 ? 1 : 100) && p.Playing(); ++i) p.Frame();
            p.Finish();
            p.Picture(folder, "bench_mission_" + std::to_string(mission) + "_frame_" + std::to_string(100 * shot));
        }
        // In the air, the same moment with time held: the puffs cut to their outlines (as
        // played) and drawn as whole quads. The two should not differ.
        CloudField* clouds = Globals().cloudField.get();
        if (kind == MapAir && clouds && p.Playing()) {
            const float scalar = p.engine->timeScalar;
            p.engine->timeScalar = 0.0f;
            auto& outlines = clouds->emitter->cloudBatch.outlines;
            const auto kept = outlines;
            for (int variant = 0; variant < 2; ++variant) {
                outlines = variant == 0 ? kept : decltype(kept){};
                p.Frame();
                p.Frame();
                p.Finish();
                p.Picture(folder, "bench_mission_" + std::to_string(mission) + (variant == 0 ? "_clouds_cut" : "_clouds_whole"));
            }
            outlines = kept;
            p.engine->timeScalar = scalar;
        }
    }

    double game = 0.0, gameThread = 0.0, gameProcess = 0.0, flat = 0.0, empty = 0.0;
    AllWorkFrames allWork;
    int64_t triangles = 0, frames = 0, restarts = 0;
    for (auto _ : state) {
        if (!p.Playing()) {
            // The mission ended (the player shot down, or won): started again, untimed.
            state.PauseTiming();
            p.LeavePlay();
            const bool started = p.Start(mission);
            // The start makes the player anew: the plain draw follows its new camera.
            camera = started && screen.player ? screen.player->GetCamera() : nullptr;
            state.ResumeTiming();
            if (!camera) {
                state.SkipWithError("the mission did not start again");
                return;
            }
            ++restarts;
            continue;
        }
        // First a frame with the hidden work done, as before it was left out.
        allWork.Time(p);
        const double c0 = ThreadSeconds(), pc0 = ProcessSeconds();
        const Clock::time_point t0 = Clock::now();
        p.Frame();
        p.Finish();
        const Clock::time_point t1 = Clock::now();
        gameThread += ThreadSeconds() - c0;
        gameProcess += ProcessSeconds() - pc0;
        triangles = plain.Draw(camera, kind);
        p.Finish();
        const Clock::time_point t2 = Clock::now();
        p.facility->BeginScene();
        p.facility->PushCamera(camera);
        p.facility->Clear(ClearColor | ClearDepth);
        p.facility->PopCamera();
        p.facility->EndScene();
        p.Finish();
        const Clock::time_point t3 = Clock::now();
        game += Seconds(t1 - t0);
        flat += Seconds(t2 - t1);
        empty += Seconds(t3 - t2);
        ++frames;
    }
    const double n = double(frames > 0 ? frames : 1);
    state.counters["game_ms"] = 1000.0 * game / n;
    state.counters["game_main_thread_ms"] = 1000.0 * gameThread / n;
    state.counters["game_cpu_ms"] = 1000.0 * gameProcess / n;
    state.counters["static_ms"] = 1000.0 * flat / n;
    state.counters["empty_ms"] = 1000.0 * empty / n;
    state.counters["fps"] = game > 0.0 ? n / game : 0.0;
    allWork.Report(state, n, game, hiddenDifference);
    state.counters["ratio"] = flat > 0.0 ? game / flat : 0.0;
    const double netFlat = flat - empty, netGame = game - empty;
    state.counters["ratio_net"] = netFlat > 0.0 ? netGame / netFlat : 0.0;
    state.counters["static_triangles"] = double(triangles);
    state.counters["map_kind"] = double(kind);
    state.counters["restarts"] = double(restarts);
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.counters["lp_threads"] = threads ? std::atof(threads) : -1.0;
}
BENCHMARK(BM_MissionFrame)->DenseRange(0, MissionCount - 1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The cloud nearest the player's fighter of those well above the air map's floor (below 1000 the
// HUD lays the floor's mist over the whole screen, which is not a cloud): its quadrant and place,
// or (-1, -1) without clouds or a player.
std::pair<int, int> NearestCloud() {
    CloudField* clouds = Globals().cloudField.get();
    FighterManager* fighters = Globals().fighterManager.get();
    Fighter* player = fighters ? fighters->GetPlayerFighter() : nullptr;
    std::pair<int, int> best{-1, -1};
    if (!clouds || !player || !player->GetTargetBody()) return best;
    Vector3 at;
    player->GetTargetBody()->GetPosition(at);
    float nearest = 0.0f;
    for (size_t q = 0; q < clouds->quadrants.size(); ++q) {
        const auto& list = clouds->quadrants[q].clouds;
        for (size_t c = 0; c < list.size(); ++c) {
            if (list[c].position.y < 3000.0f) continue;
            const Vector3 d = list[c].position - at;
            const float distance = d.Dot(d);
            if (best.first < 0 || distance < nearest) best = {int(q), int(c)}, nearest = distance;
        }
    }
    return best;
}

// The player's fighter put at that cloud's centre (a held frame's worth of flight moves it a few
// metres of the puffs' thousands).
bool PutPlayerInCloud(std::pair<int, int> cloud) {
    CloudField* clouds = Globals().cloudField.get();
    FighterManager* fighters = Globals().fighterManager.get();
    Fighter* player = fighters ? fighters->GetPlayerFighter() : nullptr;
    if (!clouds || !player || !player->GetTargetBody() || cloud.first < 0) return false;
    player->GetTargetBody()->SetPosition(clouds->quadrants[size_t(cloud.first)].clouds[size_t(cloud.second)].position);
    return true;
}

// A mission playing (started when it is not), or false with the benchmark skipped.
bool Playing(benchmark::State& state, Program& p, int mission) {
    if (!p.failure.empty()) {
        state.SkipWithError(p.failure.c_str());
        return false;
    }
    if (p.running != mission || !p.Playing()) {
        p.LeavePlay();
        if (!p.Start(mission)) {
            state.SkipWithError("the mission did not start");
            return false;
        }
    }
    return true;
}

void BM_InCloudFrame(benchmark::State& state) {
    Program& p = TheProgram();
    const int mission = int(state.range(0));
    if (!Playing(state, p, mission)) return;
    if (app::RunningMapKind() != MapAir) {
        state.SkipWithError("not an air mission");
        return;
    }
    std::pair<int, int> cloud = NearestCloud();
    for (int i = 0; i < 5; ++i) {
        PutPlayerInCloud(cloud);
        p.Frame();
    }
    p.Finish();
    const int hiddenDifference =
        HiddenWorkPictureDifference(p, std::getenv("ZK_BENCH_PICTURES"), "bench_mission_" + std::to_string(mission) + "_in_cloud_held",
                                    [&cloud] { PutPlayerInCloud(cloud); });
    if (const char* folder = std::getenv("ZK_BENCH_PICTURES")) {
        // The fighter is held in the cloud for a few frames, then the picture of the next.
        PutPlayerInCloud(cloud);
        p.Frame();
        p.Finish();
        p.Picture(folder, "bench_mission_" + std::to_string(mission) + "_in_cloud");
    }
    double game = 0.0, gameProcess = 0.0;
    AllWorkFrames allWork;
    int64_t frames = 0, restarts = 0;
    for (auto _ : state) {
        if (!p.Playing()) {
            state.PauseTiming();
            p.LeavePlay();
            const bool started = p.Start(mission);
            cloud = NearestCloud();
            state.ResumeTiming();
            if (!started) {
                state.SkipWithError("the mission did not start again");
                return;
            }
            ++restarts;
            continue;
        }
        if (!PutPlayerInCloud(cloud)) {
            state.SkipWithError("no cloud or no player");
            return;
        }
        allWork.Time(p);
        PutPlayerInCloud(cloud);
        const double pc0 = ProcessSeconds();
        const Clock::time_point t0 = Clock::now();
        p.Frame();
        p.Finish();
        game += Seconds(Clock::now() - t0);
        gameProcess += ProcessSeconds() - pc0;
        ++frames;
    }
    const double n = double(frames > 0 ? frames : 1);
    state.counters["game_ms"] = 1000.0 * game / n;
    state.counters["game_cpu_ms"] = 1000.0 * gameProcess / n;
    state.counters["fps"] = game > 0.0 ? n / game : 0.0;
    allWork.Report(state, n, game, hiddenDifference);
    state.counters["restarts"] = double(restarts);
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.counters["lp_threads"] = threads ? std::atof(threads) : -1.0;
}
BENCHMARK(BM_InCloudFrame)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The OpenGL calls the step timing needs, from the context the device made current, and the
// times and written pixels of each step. The world calls a plain function after each step, so
// the record is the process's one.
class StepRecord {
public:
    static StepRecord& Get() {
        static StepRecord record;
        return record;
    }
    bool Ready() const { return finish_ && genQueries_ && beginQuery_ && endQuery_ && queryResult_; }

    // Before the frame: the device idle, the first step's count begun.
    void Begin() {
        finish_();
        marks_.clear();
        last_ = Clock::now();
        StartQuery();
    }
    // After each step (and at the frame's end): the device finished, the step's time and count.
    static void Mark(const char* step) {
        if (std::getenv("ZK_TRACE_DRAWS")) std::fprintf(stderr, "STEP %s\n", step);
        // The 2D quads queued so far are the step's own: drawn now, not with a later step.
        if (Engine* engine = Engine::Instance(); engine && engine->renderFacility) engine->renderFacility->End2D();
        Get().Take(step, true);
    }
    void End() {
        Take("frame end", false);
        for (const auto& [step, seconds, query] : marks_) {
            uint64_t samples = 0;
            queryResult_(query, 0x8866 /* GL_QUERY_RESULT */, &samples);
            Totals& t = totals_[step];
            t.seconds += seconds;
            t.samples += double(samples);
            if (std::find(order_.begin(), order_.end(), step) == order_.end()) order_.push_back(step);
        }
        ++frames_;
    }
    void Report(benchmark::State& state) {
        double whole = 0.0;
        for (const auto& [step, t] : totals_) whole += t.seconds;
        const double n = double(frames_ > 0 ? frames_ : 1);
        for (const std::string& step : order_) {
            std::string name = step;
            std::replace(name.begin(), name.end(), ' ', '_');
            const Totals& t = totals_[step];
            state.counters[name + "_pct"] = whole > 0.0 ? 100.0 * t.seconds / whole : 0.0;
            state.counters[name + "_kpx"] = t.samples / n / 1000.0;
        }
        state.counters["frame_ms"] = 1000.0 * whole / n;
        totals_.clear();
        order_.clear();
        frames_ = 0;
    }

private:
    using Finish = void (*)();
    using GenQueries = void (*)(int, unsigned*);
    using BeginQuery = void (*)(unsigned, unsigned);
    using EndQuery = void (*)(unsigned);
    using QueryResult = void (*)(unsigned, unsigned, uint64_t*);
    static constexpr unsigned SamplesPassed = 0x8914;  // GL_SAMPLES_PASSED

    StepRecord()
        : finish_(reinterpret_cast<Finish>(SDL_GL_GetProcAddress("glFinish"))),
          genQueries_(reinterpret_cast<GenQueries>(SDL_GL_GetProcAddress("glGenQueries"))),
          beginQuery_(reinterpret_cast<BeginQuery>(SDL_GL_GetProcAddress("glBeginQuery"))),
          endQuery_(reinterpret_cast<EndQuery>(SDL_GL_GetProcAddress("glEndQuery"))),
          queryResult_(reinterpret_cast<QueryResult>(SDL_GL_GetProcAddress("glGetQueryObjectui64v"))) {}

    void StartQuery() {
        if (marks_.size() >= pool_.size()) {
            pool_.resize(marks_.size() + 1);
            genQueries_(1, &pool_.back());
        }
        beginQuery_(SamplesPassed, pool_[marks_.size()]);
    }
    void Take(const char* step, bool next) {
        endQuery_(SamplesPassed);
        finish_();
        const Clock::time_point now = Clock::now();
        marks_.push_back({step, Seconds(now - last_), pool_[marks_.size()]});
        last_ = now;
        if (next) StartQuery();
    }

    struct Mark_ {
        std::string step;
        double seconds;
        unsigned query;
    };
    struct Totals {
        double seconds = 0.0, samples = 0.0;
    };
    Finish finish_;
    GenQueries genQueries_;
    BeginQuery beginQuery_;
    EndQuery endQuery_;
    QueryResult queryResult_;
    std::vector<unsigned> pool_;
    std::vector<Mark_> marks_;
    std::map<std::string, Totals> totals_;
    std::vector<std::string> order_;
    Clock::time_point last_;
    int64_t frames_ = 0;
};

void Steps(benchmark::State& state, bool inCloud) {
    Program& p = TheProgram();
    const int mission = int(state.range(0));
    // The second argument: 0 with the work that cannot change a pixel done, 1 left out.
    const bool skip = state.range(1) != 0;
    if (!Playing(state, p, mission)) return;
    if (inCloud && app::RunningMapKind() != MapAir) {
        state.SkipWithError("not an air mission");
        return;
    }
    StepRecord& record = StepRecord::Get();
    if (!record.Ready()) {
        state.SkipWithError("no OpenGL query calls");
        return;
    }
    std::pair<int, int> cloud = inCloud ? NearestCloud() : std::pair<int, int>{-1, -1};
    for (int i = 0; i < 5; ++i) {
        if (inCloud) PutPlayerInCloud(cloud);
        p.Frame();
    }
    World& world = p.Screen().world;
    for (auto _ : state) {
        if (!p.Playing()) {
            state.PauseTiming();
            p.LeavePlay();
            const bool started = p.Start(mission);
            if (inCloud) cloud = NearestCloud();
            state.ResumeTiming();
            if (!started) {
                state.SkipWithError("the mission did not start again");
                return;
            }
            continue;
        }
        if (inCloud) PutPlayerInCloud(cloud);
        SetSkipHiddenWork(skip);
        world.renderStepDone = &StepRecord::Mark;
        record.Begin();
        p.Frame();
        record.End();
        world.renderStepDone = nullptr;
    }
    SetSkipHiddenWork(true);
    record.Report(state);
}
void BM_MissionFrameSteps(benchmark::State& state) { Steps(state, false); }
BENCHMARK(BM_MissionFrameSteps)->ArgsProduct({benchmark::CreateDenseRange(0, MissionCount - 1, 1), {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_InCloudFrameSteps(benchmark::State& state) { Steps(state, true); }
BENCHMARK(BM_InCloudFrameSteps)->ArgsProduct({{0, 3}, {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Where the busiest mission's frame goes: frames of play in turn whole, without the cloud field
// (its update and its draw), and without the HUD (the cockpit read-outs, messages and aim mark),
// the part each leaves out being the difference. Taken out for one frame and put back.
void BM_BusiestMissionFrameParts(benchmark::State& state) {
    Program& p = TheProgram();
    if (!p.failure.empty()) {
        state.SkipWithError(p.failure.c_str());
        return;
    }
    if (p.running != BusiestMission || !p.Playing()) {
        p.LeavePlay();
        if (!p.Start(BusiestMission)) {
            state.SkipWithError("the mission did not start");
            return;
        }
    }
    World& world = p.Screen().world;
    std::array<double, 3> wall{}, thread{};
    int64_t frames = 0;
    for (auto _ : state) {
        if (!p.Playing()) {
            state.SkipWithError("the mission ended");
            return;
        }
        for (size_t part = 0; part < wall.size(); ++part) {
            std::unique_ptr<CloudField> clouds;
            if (part == 1) clouds = std::move(Globals().cloudField);
            if (part == 2) world.crosshairEnabled = false;
            const double c0 = ThreadSeconds();
            const Clock::time_point t0 = Clock::now();
            p.Frame();
            p.Finish();
            wall[part] += Seconds(Clock::now() - t0);
            thread[part] += ThreadSeconds() - c0;
            if (part == 1) Globals().cloudField = std::move(clouds);
            if (part == 2) world.crosshairEnabled = true;
        }
        ++frames;
    }
    const double n = double(frames > 0 ? frames : 1);
    const char* names[3] = {"whole", "no_clouds", "no_hud"};
    for (size_t part = 0; part < wall.size(); ++part) {
        state.counters[std::string(names[part]) + "_ms"] = 1000.0 * wall[part] / n;
        state.counters[std::string(names[part]) + "_main_thread_ms"] = 1000.0 * thread[part] / n;
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.counters["lp_threads"] = threads ? std::atof(threads) : -1.0;
}
BENCHMARK(BM_BusiestMissionFrameParts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The busiest mission's frame in a child process with the rasteriser's thread count set before
// its context is made; the child's `fps` is reported.
void BM_BusiestMissionFrameAtThreads(benchmark::State& state) {
    const int threads = int(state.range(0));
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        state.SkipWithError("no path to this program");
        return;
    }
    double fps = 0.0, gameMs = 0.0;
    for (auto _ : state) {
        char command[1024];
        std::snprintf(command, sizeof command,
                      "LP_NUM_THREADS=%d '%s' --benchmark_filter='^BM_MissionFrame/%d/' --benchmark_format=json 2>/dev/null",
                      threads, exe.c_str(), BusiestMission);
        std::FILE* child = ::popen(command, "r");
        if (!child) {
            state.SkipWithError("the child did not start");
            return;
        }
        std::string out;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, child)) > 0;) out.append(buffer, n);
        ::pclose(child);
        auto number = [&out](const char* key) {
            const size_t at = out.find(key);
            return at == std::string::npos ? 0.0 : std::atof(out.c_str() + at + std::strlen(key));
        };
        fps = number("\"fps\": ");
        gameMs = number("\"game_ms\": ");
    }
    if (fps <= 0.0) {
        state.SkipWithError("the child reported no frame rate");
        return;
    }
    state.counters["fps"] = fps;
    state.counters["game_ms"] = gameMs;
    state.counters["lp_threads"] = threads;
}
BENCHMARK(BM_BusiestMissionFrameAtThreads)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace zk
