#include "game/app/GameEntry.h"

#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/IntroMovie.h"
#include "game/app/MPLoadingScreen.h"
#include "game/app/MissionLoadingScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/MultiplayerScreens.h"
#include "game/app/PilotRoster.h"
#include "game/mission/MissionOrders.h"
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/world/GameServices.h"

#include "engine/audio/AudioFacility.h"
#include "engine/base/Console.h"
#include "engine/base/Engine.h"
#include "engine/base/EngineCommands.h"
#include "engine/base/Font.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"
#include "engine/core/Screenshot.h"
#include "engine/net/NetClient.h"
#include "engine/platform/InputFacility.h"
#include "engine/platform/Window.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/services/EngineServices.h"
#include "engine/ui/ExitItem.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/MenuScreen.h"
#include "engine/ui/MenuShared.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace zk {

const SharedString WindowTitle("Corvane II");

namespace {

// Where the World's program-wide objects wait for process exit (see the shutdown).
GameGlobals* keptGlobals = nullptr;

constexpr int MenuWidth = 800;
constexpr int MenuHeight = 600;

// The desktop of the first display. SDL's video stays up for the window, which keeps it to the
// end of the process, so this reference is not given back.
Rect DesktopBounds() {
    SDL_Rect bounds{0, 0, MenuWidth, MenuHeight};
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) SDL_GetDisplayBounds(0, &bounds);
    return Rect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
}

#ifdef CORVANE2_TEST_HOOKS
// The headless test of the program asks for a picture of the main menu once it is fully shown.
void CaptureMenuWhenShown(Engine& engine, bool& done) {
    static const bool wanted = std::getenv("CORVANE2_CAPTURE_MENU") != nullptr;
    if (!wanted || done) return;
    MenuSystem* menus = MenuSystem::Existing();
    if (!menus || engine.current != &menus->mainMenu || !menus->mainMenu.IsInitialised() || menus->mainMenu.fade != 0.0f)
        return;
    done = true;
    const SharedString name = NextScreenshotName();
    engine.WriteScreenshot();
    Debugger::Get().Printf("TEST: main menu captured in %s", name.CStr());
    // What the switches chose, as the test cannot see it from outside: the window's place and
    // mode, and the first item's text in the language in use.
    int x = 0, y = 0;
    bool fullScreen = false;
    if (Window* window = AppWindow(); window && window->Handle()) {
        SDL_GetWindowPosition(window->Handle(), &x, &y);
        fullScreen = (SDL_GetWindowFlags(window->Handle()) & SDL_WINDOW_FULLSCREEN) != 0;
    }
    const Rect desktop = DesktopBounds();
    const MenuItem* first = menus->mainMenu.Item(0);
    Debugger::Get().Printf("TEST: full screen %d, window at %d %d on a %dx%d desktop, first item \"%s\"",
                           fullScreen ? 1 : 0, x, y, desktop.right - desktop.left, desktop.bottom - desktop.top,
                           first ? first->label.CStr() : "");
}

// The process test that plays a network match under a virtual display reads from the log what
// a player would take from the screen, and more exactly than the screen gives it: which screen
// is shown, the lobby's choices, the score table and, every tenth of a second in play (often
// enough for its gunner to hold the nose on the other fighter), each player's fighter's exact
// position, attitude and health, which a player only judges from the picture and the radar, and
// of the own one the speed, throttle and rounds the cockpit shows, with the program's clock and
// frame time. Only when CORVANE2_REPORT asks; nothing of play changes.
struct TestReport {
    static constexpr float Interval = 0.1f;
    const MLP* shown = nullptr;
    std::string lobby;
    std::string scores;
    float clock = 0.0f;
    double time = 0.0;
};

const char* ScreenName(const MenuSystem& menus, const MLP* screen) {
    if (screen == &menus.mainMenu) return "main menu";
    if (screen == &menus.mpSelect) return "session list";
    if (screen == &menus.mpStart) return "lobby";
    if (screen == &menus.mpHighscores) return "multiplayer highscores";
    if (screen == menus.gameScreen.get()) return "in game";
    if (dynamic_cast<const app::MPLoadingScreen*>(screen)) return "network loading";
    return "other";
}

void ReportForTest(Engine& engine, TestReport& report) {
    static const bool wanted = std::getenv("CORVANE2_REPORT") != nullptr;
    MenuSystem* menus = MenuSystem::Existing();
    if (!wanted || !menus || !engine.current) return;
    Debugger& log = Debugger::Get();
    const auto* menu = dynamic_cast<const MenuScreen*>(engine.current);
    if (engine.current != report.shown && engine.current->IsInitialised() && (!menu || menu->fade == 0.0f)) {
        report.shown = engine.current;
        std::string line = std::string("TEST: screen ") + ScreenName(*menus, engine.current);
        if (engine.current == &menus->mpHighscores) {
            const app::MPHighscoresScreen& end = menus->mpHighscores;
            for (size_t i = 0; i < end.scores.size(); ++i)
                line += std::string(i == 0 ? ": " : "; ") + (i < end.names.size() ? end.names[i].CStr() : "") + " " +
                        (i < end.fighterTypes.size() ? end.fighterTypes[i].CStr() : "") + " " +
                        std::to_string(end.scores[i].kills) + "/" + std::to_string(end.scores[i].deaths) +
                        (static_cast<int32_t>(i) == end.highlighted ? " own" : "");
        }
        log.Printf("%s", line.c_str());
    }
    GameApp& app = GameApp::Instance();
    if (engine.current == &menus->mpStart && report.shown == engine.current) {
        app::MPStartScreen& lobby = menus->mpStart;
        int32_t players = 0;
        if (NetClient* client = lobby.netClient.get()) {
            MutexLock lock(client->mutex);
            players = static_cast<int32_t>(client->players.size());
        }
        const MenuItem* start = lobby.Item(app::MPStartScreen::StartItem);
        const std::string line = "players " + std::to_string(players) + ", fighter " +
                                 std::to_string(lobby.member.profile) + ", map " +
                                 std::to_string(lobby.record.mapKind) + ", kill limit " +
                                 std::to_string(lobby.record.killLimit) + ", time limit " +
                                 std::to_string(lobby.record.timeLimit) + ", ready " +
                                 std::to_string(lobby.member.ready) + ", start " +
                                 std::to_string(start && start->IsEnabled() ? 1 : 0) + ", session \"" +
                                 SessionNameSetting::Instance().Get().CStr() + "\"";
        if (line != report.lobby) {
            report.lobby = line;
            log.Printf("TEST: lobby %s", line.c_str());
        }
    }
    if (engine.current != menus->gameScreen.get()) return;
    std::string scores;
    for (const GameApp::Score& s : app.scores) scores += std::to_string(s.kills) + "," + std::to_string(s.deaths) + ";";
    if (scores != report.scores) {
        report.scores = scores;
        log.Printf("TEST: scores %s", scores.c_str());
    }
    report.clock += engine.rawFrameTime;
    report.time += engine.rawFrameTime;
    if (report.clock < TestReport::Interval) return;
    report.clock = 0.0f;
    auto* fighters = dynamic_cast<units::FighterManager*>(Globals().fighterManager.get());
    if (!fighters) return;
    for (units::Fighter* f : fighters->sides.side[0]) {
        if (!f) continue;
        Vector3 p;
        f->GetTargetBody()->GetPosition(p);
        Quaternion q;
        f->GetOrientation(&q);
        Matrix m;
        q.ToMatrix(m);
        log.Printf("TEST: fighter %d%s at %.1f %.1f %.1f nose %.4f %.4f %.4f health %.0f up %.4f %.4f %.4f speed %.1f "
                   "of %.1f throttle %.0f rounds %d time %.3f frame %.3f",
                   f->netId, f->netId == fighters->LocalPlayerIndex() ? " own" : "", p.x, p.y, p.z, -m.m[2][0],
                   -m.m[2][1], -m.m[2][2], f->target->GetHealth(nullptr), m.m[1][0], m.m[1][1], m.m[1][2], f->speed,
                   f->maxSpeed, f->throttle, f->gunAmmo[0], report.time, engine.rawFrameTime);
    }
}

// The test that drives the program by X input reads from the log where the program stands, as a
// player reads it off the screen: each screen once it is ready and fully shown, the quit
// question opening, and a mission ready to fly on the loading screen.
void LogWhereTheProgramStands(Engine& engine) {
    static const bool wanted = std::getenv("CORVANE2_LOG_SCREENS") != nullptr;
    static MLP* shown = nullptr;
    static bool questionOpen = false;
    static bool missionReady = false;
    if (!wanted) return;
    MLP* current = engine.current;
    MenuSystem* menus = MenuSystem::Existing();
    // Play does not fade in.
    const bool play = menus && current == menus->gameScreen.get();
    if (current != shown && current && current->IsInitialised() && (play || current->fade == 0.0f)) {
        shown = current;
        Debugger::Get().Printf("TEST: screen \"%s\" shown", current->name.CStr());
    }
    // The item a menu's highlight is on, as the player sees it move.
    static MLP* focusScreen = nullptr;
    static int32_t focus = -1;
    if (auto* menu = dynamic_cast<MenuScreen*>(current); menu && current == shown) {
        if (menu != focusScreen || menu->focus != focus)
            Debugger::Get().Printf("TEST: focus %d on \"%s\"", menu->focus, current->name.CStr());
        focusScreen = menu;
        focus = menu->focus;
    }
    if (!menus) return;
    const bool open = menus->exitItem && menus->exitItem->IsOpen() && current == &menus->mainMenu;
    if (open && !questionOpen) Debugger::Get().Printf("TEST: quit question open");
    questionOpen = open;
    GameApp* app = GameApp::Existing();
    const bool ready = app && current == &app->missionLoadingScreen && menus->gameScreen &&
                       menus->gameScreen->IsInitialised() && app->missionLoadingScreen.shown >= 1.0f;
    if (ready && !missionReady) Debugger::Get().Printf("TEST: mission ready");
    missionReady = ready;
}
#endif

}  // namespace

void AfterGameLoop() {
    if (GameApp* app = GameApp::Existing(); app && app->SettingsPending()) app->SaveSettings();
    // A player who quits (Exit and the quit question, or the window closed) leaves the match
    // now: a host's guests go back to their session lists, a guest leaves the host's session.
    MenuSystem::LeaveNetwork();
}

SharedString VersionText(const char* buildDate) {
    SharedString text;
    SharedString::Format(text, "Build 1 (%s)", buildDate);
    return text;
}

DisplayMode ChooseStartMode(const std::vector<DisplayMode>& modes) {
    DisplayMode chosen{MenuWidth, MenuHeight, 32, -1};
    for (const DisplayMode& mode : modes) {
        if (mode.width != MenuWidth || mode.height != MenuHeight || mode.bitsPerPixel != 32) continue;
        if (mode.refresh == 0) return mode;
        if (mode.refresh > chosen.refresh) chosen = mode;
    }
    return chosen;
}

Rect CentredWindowRect(const Rect& desktop) {
    const int32_t left = desktop.left + (desktop.right - desktop.left - MenuWidth) / 2;
    const int32_t top = desktop.top + (desktop.bottom - desktop.top - MenuHeight) / 2;
    return Rect{left, top, left + MenuWidth, top + MenuHeight};
}

const char* MissingProgramService() {
    if (const char* missing = MissingService(InstalledGameServices())) return missing;
    if (!app::InstalledPilots()) return "pilotRoster";
    return nullptr;
}

int RunGame(const StartupOptions& options, ProgramWiring wire, RenderFacilityCreator createRender) {
    VersionString = VersionText(__DATE__);
    Debugger& log = Debugger::Get();
    log.Printf(" ");

    Engine& engine = CreateEngine();
    engine.Setup(options.warningLevel, SharedString(".\\"));

    log.Printf("Stage 1");
    const Rect rectangle = options.fullScreen ? Rect{0, 0, MenuWidth, MenuHeight} : CentredWindowRect(DesktopBounds());
    engine.window = CreateAppWindow(WindowTitle, rectangle, options.fullScreen);
    if (Window* window = AppWindow()) window->Show();

    std::unique_ptr<InputFacility> input = CreateInputFacility(0);
    std::unique_ptr<AudioFacility> audio = CreateAudioFacility(0);
    std::unique_ptr<D3D8RenderFacility> render = createRender ? createRender() : CreateRenderFacility(0);
    engine.Init(std::move(render), std::move(audio), input.get(), options.language);

    auto shutDown = [&engine, &input](int code) {
        if (engine.console) engine.console->Receive(SharedString("Shutting down..."));
        // The World's program-wide objects live until process exit, as the World does. Their
        // destructors would run among the static ones, after the facilities whose meshes and
        // sounds they hold are gone, so they are kept out of those.
        keptGlobals = new GameGlobals(std::move(Globals()));
        input->Shutdown();
        engine.input = nullptr;
        engine.DeleteFacilities();
        return code;
    };
    // Without a render device there is no game: one line says so, then the usual shutdown.
    auto noDevice = [&log, &shutDown](const char* why) {
        log.Printf("Corvane II cannot start: %s", why);
        std::fprintf(stderr, "Corvane II cannot start: %s\n", why);
        return shutDown(1);
    };

    D3D8RenderFacility* facility = Render();
    if (!facility) return noDevice("no render device could be created");
    facility->SelectDevice(options.adapter);
    const DisplayMode mode = ChooseStartMode(facility->modes);

    log.Printf("Stage 2");
    facility->SetMode(mode);
    facility->Init();
    if (!facility->IsInitialised()) return noDevice("the render device could not be initialised");
    engine.defaultFont.reset(CreateFont(CharsAll, SharedString("Arial"), 15, true, false));
    Menus().defaultFont = engine.defaultFont.get();

    log.Printf("Stage 3");
#ifdef CORVANE2_TEST_HOOKS
    // The headless test of the program presses a key (an SDL scan code) as the intro starts.
    if (const char* key = std::getenv("CORVANE2_INTRO_KEY")) {
        SDL_Event press{};
        press.type = SDL_KEYDOWN;
        press.key.state = SDL_PRESSED;
        press.key.keysym.scancode = static_cast<SDL_Scancode>(std::atoi(key));
        SDL_PushEvent(&press);
    }
#endif
    // The intro's sound has an output of its own, given back before the audio facility starts.
    PlayIntroMovie(options.playIntro, options.soundOn, AppWindow());
    if (AudioFacility* sound = Audio()) {
        sound->Init(0, AppWindow());
        if (!options.soundOn) sound->SetMasterVolume(0.0f);
    }

    log.Printf("Stage 4");
    engine.taskQueue.Run();

    log.Printf("Stage 4.1");
    if (!input->Init(AppWindow(), options.fullScreen)) log.Log(1, "Corvane II: no keyboard or mouse input");

    log.Printf("Stage 4.2");
    // The World the menu system builds reaches the units, the missions and the application
    // through these; without every one of them some of the game would silently never run.
    if (wire) wire(GameApp::Instance());
    if (const char* missing = MissingProgramService()) {
        log.Log(1, "Corvane II cannot start: the program service %s is not installed", missing);
        std::fprintf(stderr, "Corvane II cannot start: the program service %s is not installed\n", missing);
        return shutDown(1);
    }
#ifdef CORVANE2_TEST_HOOKS
    // A test plays its missions with a seed it printed, so that a failed run can be played again.
    if (const char* seed = std::getenv("CORVANE2_SEED"))
        mission::FixPlaySeed(static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)));
#endif
    MenuSystem& menus = MenuSystem::Instance();
    engine.Switch(&menus.mainMenu);

    log.Printf("Stage 5");
#ifdef CORVANE2_TEST_HOOKS
    bool captured = false;
    TestReport report;
#endif
    while (engine.IsRunning()) {
        engine.Frame();
        if (Window* window = AppWindow()) window->Pump();
#ifdef CORVANE2_TEST_HOOKS
        CaptureMenuWhenShown(engine, captured);
        ReportForTest(engine, report);
        LogWhereTheProgramStands(engine);
#endif
    }
    AfterGameLoop();
    return shutDown(0);
}

}  // namespace zk
