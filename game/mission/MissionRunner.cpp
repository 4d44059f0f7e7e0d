#include "game/mission/MissionRunner.h"

#include "game/mission/Mission.h"
#include "game/mission/MissionObjects.h"
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/world/GameAppServices.h"
#include "game/world/interfaces/GameScreenInterface.h"
#include "game/world/GameServices.h"
#include "game/world/MapKind.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/core/ClassRegistry.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileReadArchive.h"
#include "engine/core/Mutex.h"
#include "engine/net/NetClient.h"
#include "engine/core/ObjectIdMap.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace zk::mission {

namespace {

// The message lines are the program's, not one runner's.
struct MessageDisplay {
    std::vector<SharedString> lines;
    float start = 0.0f;
    float duration = 0.0f;  // 0: nothing shown
    Font* font = nullptr;
    bool fontTaken = false;
    // In a network game the mission clock stands still: the lines fade on a clock of their own,
    // moved on by each frame's time as they are drawn, so that no message outstays its time.
    float networkClock = 0.0f;
    uint32_t networkFrame = 0;
};

MessageDisplay& Messages()
{
    static MessageDisplay display;
    return display;
}

void ClearMessages()
{
    MessageDisplay& m = Messages();
    m.lines.clear();
    m.start = 0.0f;
    m.duration = 0.0f;
}

GameAppServices* App()
{
    return InstalledGameServices().app;
}

bool InNetworkGame()
{
    return InstalledNetClient() != nullptr;
}

// The clock the message lines fade on: the mission's, or in a network game the lines' own.
float MessageClock()
{
    if (InNetworkGame())
        return Messages().networkClock;
    const Mission* mission = Mission::Current();
    return mission != nullptr ? mission->GetTime() : 0.0f;
}

// The lines' own clock takes each frame's time once, however often the frame draws them.
void AdvanceNetworkClock()
{
    MessageDisplay& m = Messages();
    const Engine* engine = Engine::Instance();
    if (!InNetworkGame() || engine == nullptr || engine->frameNumber == m.networkFrame)
        return;
    m.networkFrame = engine->frameNumber;
    m.networkClock += engine->frameTime;
}

// The network game's score table stands at the top right: its heads at y 10, a row per
// player 15 pixels apart from y 30. Messages start below it there, not over it.
float MessageTop()
{
    NetClient* client = InstalledNetClient();
    if (client == nullptr)
        return 10.0f;
    size_t rows = 0;
    {
        // The network thread may replace the table at any time.
        MutexLock lock(client->mutex);
        rows = client->players.size();
    }
    return 30.0f + 15.0f * static_cast<float>(rows) + 10.0f;
}

SharedString PlayerFighterType()
{
    GameAppServices* app = App();
    SharedString name = app != nullptr ? app->GetPlayerFighterType() : SharedString();
    return name.Length() > 0 ? name : SharedString("F16");
}

// Drops the loader's hold on an object of a load, deleting it when nothing else holds it.
void Drop(Serializable* object)
{
    if (object != nullptr)
        object->Release();
}

void CheckTimerTriggers()
{
    TimerTrigger::CheckAll();
}

} // namespace

namespace {
MissionRunner* activeRunner = nullptr;
}

MissionRunner* MissionRunner::Active()
{
    return activeRunner;
}

MissionRunner::MissionRunner(World* world_) : world(world_)
{
    activeRunner = this;
    MessageDisplay& m = Messages();
    if (!m.fontTaken) {
        if (GameAppServices* app = App()) {
            m.font = app->GetMessageFont();
            m.fontTaken = true;
        }
    }
}

MissionRunner::~MissionRunner()
{
    Drop(root_);
    root_ = nullptr;
    ReleaseMissionGraphs();
    if (activeRunner == this)
        activeRunner = nullptr;
}

bool MissionRunner::Load(const SharedString& path)
{
    ClearMessages();
    Drop(root_);
    root_ = nullptr;
    ReleaseMissionGraphs();

    ObjectIdMap ids;
    ids.Bind(0, nullptr);
    ClassRegistry classes;
    RegisterMissionClasses(classes);
    FileReadArchive archive(path, ids, classes);
    if (!archive.IsOpen()) {
        Debugger::Get().Printf("MISSION: Mission file %s not found", path.CStr());
        return false;
    }

    // The loader holds what it read until the root and the player's fighter are set up.
    Serializable* first = archive.ReadObject();
    if (first != nullptr)
        first->AddRef();
    auto* settings = dynamic_cast<MissionSettings*>(first);
    Serializable* second = settings != nullptr ? archive.ReadObject() : nullptr;
    if (second != nullptr)
        second->AddRef();
    auto* root = dynamic_cast<Mission*>(second);
    if (archive.Failed() || settings == nullptr || root == nullptr) {
        Debugger::Get().Printf("MISSION: %s is not a mission file", path.CStr());
        Drop(second);
        Drop(first);
        ReleaseMissionGraphs();
        return false;
    }
    root_ = root;  // the loader's hold becomes the runner's

    // The player's fighter joins side 0 at the end of the list.
    if (auto* fighters = dynamic_cast<units::FighterManager*>(Globals().fighterManager.get())) {
        const auto index = static_cast<int32_t>(fighters->sides.side[0].size());
        // A network game before this one must not leave its index behind; a network game
        // keeps the index its loading screen set. Set before the spawn: the fighter learns
        // whether it is this machine's own as it joins the world.
        if (!InNetworkGame())
            fighters->SetLocalPlayerIndex(index);
        if (units::Fighter* player =
                fighters->SpawnFriend(PlayerFighterType(), settings->playerStart, settings->mapKind)) {
            player->enemyMark = 0;
            player->name = SharedString("Player");
        }
    }

    // A network match is no single-player mission: its map's file gives the zone, the sky and a
    // start, but none of its objects runs (no message, sound, marker, spawn or verdict).
    if (!InNetworkGame())
        Start();
    Drop(first);
    return true;
}

void MissionRunner::Start()
{
    if (root_ != nullptr)
        root_->StartAll();
}

void MissionRunner::Update()
{
    if (root_ != nullptr)
        root_->Tick();
    CheckTimerTriggers();
}

float MissionRunner::GetTime()
{
    return root_ != nullptr ? root_->GetTime() : 0.0f;
}

SharedString MissionRunner::GetSkyName()
{
    return root_ != nullptr && root_->settings != nullptr ? root_->settings->skyName : SharedString();
}

bool MissionRunner::GetPlayerStart(Vector3* start)
{
    if (root_ == nullptr || root_->settings == nullptr)
        return false;
    *start = root_->settings->playerStart;
    return true;
}

int32_t MissionRunner::GetMapKind()
{
    if (InNetworkGame()) {
        const int32_t kind = App()->GetMultiplayerMapKind();
        if (kind >= MapAir && kind <= MapSea)
            return kind;
    }
    return root_ != nullptr ? root_->GetMapKind() : MapLand;
}

void MissionRunner::RenderMessages()
{
    MessageDisplay& m = Messages();
    if (m.duration <= 0.0f)
        return;
    AdvanceNetworkClock();
    const float clock = MessageClock();
    // Whole for the first three quarters of the duration, so that the lines can be read over a
    // white cloud deck or a bright sea; then falls to 0, truncated and kept inside the byte.
    const float left = (m.start + m.duration - clock) / m.duration;
    const float fade = std::min(left * 4.0f, 1.0f) * 255.0f;
    const uint8_t alpha = fade > 0.0f ? (fade < 255.0f ? static_cast<uint8_t>(fade) : 255) : 0;
    const uint8_t colour[4] = {alpha, 255, 255, 255};
    const Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    if (SpriteRenderer* sprites = facility != nullptr ? facility->spriteRenderer : nullptr) {
        // White text must stay readable over anything the missions fly over: a dark rim one pixel
        // all round each glyph, as strong as the text. No soft shadow besides: offset from the
        // rim it doubled every letter.
        const uint8_t rim[4] = {alpha, 0, 0, 0};
        const float top = MessageTop();
        for (size_t i = 0; i < m.lines.size(); ++i) {
            const float x = -50.0f;
            const float y = top + 15.0f * static_cast<float>(i);
            for (const auto& [dx, dy] : {std::pair{-1.0f, -1.0f}, {0.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 0.0f},
                                         {1.0f, 0.0f}, {-1.0f, 1.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}) {
                const float around[2] = {x + dx, y + dy};
                sprites->DrawText(m.lines[i], around, 17, rim, m.font, false);
            }
            const float at[2] = {x, y};
            sprites->DrawText(m.lines[i], at, 17, colour, m.font, false);
        }
    }
    if (m.start + m.duration < clock)
        ClearMessages();
}

void MissionRunner::ShowMessages(const std::vector<SharedString>& lines, float duration)
{
    MessageDisplay& m = Messages();
    m.start = MessageClock();
    m.lines = lines;
    m.duration = duration;
}

std::vector<SharedString> MissionRunner::ShownMessages()
{
    return Messages().lines;
}

Mission* MissionRunner::Root() const
{
    return root_;
}

void InstallMissionRunnerCreator(GameServices& services)
{
    services.missionRunner = [](World* world) { return std::make_unique<MissionRunner>(world); };
    InstallMissionReporters(services);
}

void InstallMissionReporters(GameServices& services)
{
    services.reportKill = [](int32_t side, const SharedString& name, int32_t kind) {
        NamedTrigger::ReportKill(side, name, kind);
    };
    services.reportObjectHit = [](const SharedString& name) { ObjectHitTrigger::ReportObjectHit(name); };
}

} // namespace zk::mission
