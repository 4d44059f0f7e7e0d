// Pilot profiles, the mission start and the mouse controller's stick.

#include "game/player/tests/PlayerTestSupport.h"

#include "game/units/FighterType.h"
#include "game/units/GroundProbe.h"

#include "engine/base/TextureFactory.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace zk::player::testing {
namespace {

using ProfileTest = PlayerWorld;

// Hands out a distinct handle for each name (never dereferenced) and keeps the request order.
class NamedTextures final : public TextureFactory {
public:
    TextureHandle* Load(const SharedString& name, const uint32_t*, bool useCache) override { return Get(name, useCache); }
    TextureHandle* Get(const SharedString& name, bool) override
    {
        const std::string n(name.View());
        order.push_back(n);
        auto [it, added] = handles.try_emplace(n, handles.size());
        return reinterpret_cast<TextureHandle*>(&slots[it->second]);
    }
    void Release(const SharedString&) override {}
    void ListLoaded() override {}
    void ListUnused() override {}

    TextureHandle* Of(const std::string& n) { return reinterpret_cast<TextureHandle*>(&slots[handles.at(n)]); }

    std::map<std::string, size_t> handles;
    std::vector<std::string> order;
    char slots[128] = {};
};

TEST_F(ProfileTest, ThreeProfilesLeaveTheF14Current)
{
    Player::CreateProfiles();
    ASSERT_NE(nullptr, Player::CurrentFighterType());
    EXPECT_EQ("F14", std::string(Player::CurrentFighterType()->requestName.View()));
    EXPECT_EQ("F14", std::string(Player::Profile(1)->GetFighterTypeName().View()));
    std::vector<std::string> typeNames;
    for (const SharedString& n : Player::ProfileTypeNames())
        typeNames.emplace_back(n.View());
    EXPECT_EQ((std::vector<std::string>{"F16", "TORNADO", "F14"}), typeNames);
    for (int i = 0; i < Player::ProfileCount; ++i) {
        EXPECT_EQ(Player::ProfileType(i), Player::Profile(i)->ownType.get());
        // Every profile holds the same four lock sounds, made once.
        EXPECT_EQ(Player::Profile(0)->radarLockTone, Player::Profile(i)->radarLockTone);
    }
    EXPECT_EQ(1, audio->Created("MissileLock.wav"));
    EXPECT_EQ(1, audio->Created("RadarLockVoice.wav"));
    EXPECT_EQ(4u, gameApp->cockpitGroup.sounds.size());
}

TEST_F(ProfileTest, RadarMapsAreKeptByMapKind)
{
    NamedTextures textures;
    TextureFactory* previous = TextureFactory::instance;
    TextureFactory::instance = &textures;
    Player::CreateProfiles();
    TextureFactory::instance = previous;
    // Loaded land, sea, air; kept air, land, sea.
    const auto land = std::find(textures.order.begin(), textures.order.end(), "MapLand.ZKT");
    const auto air = std::find(textures.order.begin(), textures.order.end(), "MapAir.ZKT");
    EXPECT_LT(land, air);
    EXPECT_EQ(textures.Of("MapAir.ZKT"), Player::RadarMap(MapAir));
    EXPECT_EQ(textures.Of("MapLand.ZKT"), Player::RadarMap(MapLand));
    EXPECT_EQ(textures.Of("MapSea.ZKT"), Player::RadarMap(MapSea));
    EXPECT_EQ(nullptr, Player::RadarMap(3));
    EXPECT_EQ(1, std::count(textures.order.begin(), textures.order.end(), "MapAir.ZKT")) << "made once";
}

TEST_F(ProfileTest, SecondMissionReusesTheProbeAndFreesTheOldCockpit)
{
    Player& p = StartMission();
    units::GroundProbe* probe = Player::Probe();
    ASSERT_NE(nullptr, probe);
    const size_t liveAfterFirst = audio->live.size();
    const size_t cockpitAfterFirst = gameApp->cockpitGroup.sounds.size();
    const size_t effectsAfterFirst = gameApp->effectsGroup.sounds.size();
    const Camera* firstCamera = p.GetCamera();
    EXPECT_EQ(5000.0f, fighter->target->health);
    EXPECT_EQ(PlayerCamera::Nose, p.camera->GetMode());

    fighter->target->health = 10.0f;
    p.BeginMission(world.get());
    EXPECT_EQ(probe, Player::Probe());
    EXPECT_EQ(1, audio->Created("HighZ.WAV"));
    EXPECT_EQ(2, audio->Created("click.WAV"));
    EXPECT_NE(firstCamera, p.GetCamera());
    // The old click, damage and fly-by sounds are gone, out of their groups.
    EXPECT_EQ(liveAfterFirst, audio->live.size());
    EXPECT_EQ(cockpitAfterFirst, gameApp->cockpitGroup.sounds.size());
    EXPECT_EQ(effectsAfterFirst, gameApp->effectsGroup.sounds.size());
    for (const char* name : {"click.WAV", "HighDamageVoice.wav", "HighDamageWarning.wav", "FlyBy.wav", "HighZ.WAV"})
        EXPECT_EQ(1, audio->Live(name)) << name;
    EXPECT_EQ(5000.0f, fighter->target->health);

    NetworkGame(true);
    p.BeginMission(world.get());
    EXPECT_EQ(1000.0f, fighter->target->health);
}

TEST_F(ProfileTest, MissionStartWithoutAFighterSkipsTheFighterWork)
{
    Player::CreateProfiles();
    Player& p = *Player::Profile(0);
    std::vector<std::string> lines;
    Debugger::SetRecorder([&](int, std::string_view line) { lines.emplace_back(line); });
    p.BeginMission(world.get());
    p.HandleKeys();
    p.Update();
    p.Update();
    p.RenderHud();
    Debugger::SetRecorder(nullptr);
    EXPECT_EQ(nullptr, Player::Probe());
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), std::string("Player: no fighter at the player index")));
}

// A flick of 400 counts sideways and 400 in pitch, over 80 ms of a player's time (play runs at
// 1.45 game seconds a second), from the stick's far corner, fed in frames of 1/25 to 1/144 s
// with sensitivity 1. Each frame gets the counts its time holds. The hand outruns the limits (9
// and 6 a game second), so that at every frame's end at every rate the stick stands where those
// limits have taken it by then, until the whole flick, 4/3 of the stick, has arrived. One step
// of 0.3 and 0.2 a frame, the rest dropped, gave 0.6 and 0.4 at 25 frames a second and 4/3 at
// 100.
TEST_F(ProfileTest, AFlickMovesTheStickAlikeInGameTimeAtEveryFrameRate)
{
    constexpr float Scale = 1.45f;
    constexpr float FlickSeconds = 0.08f * Scale;
    constexpr float Counts = 400.0f;
    const float travel = Counts / PlayerController::MouseScale;
    for (const int fps : {25, 30, 45, 60, 100, 144}) {
        SCOPED_TRACE(fps);
        PlayerController controller;
        controller.stickX = -1.0f;
        controller.bank = -1.0f;
        controller.stickY = -1.0f;
        const float frame = Scale / static_cast<float>(fps);
        float t = 0.0f;
        float sent = 0.0f;
        for (int i = 0; i < fps; ++i) {
            t += frame;
            const float due = std::round(Counts * std::min(t / FlickSeconds, 1.0f));
            const float mouse[3] = {due - sent, due - sent, 0.0f};
            sent = due;
            controller.AddMouseInput(mouse, frame);
            const float arrived = std::min(sent / PlayerController::MouseScale, travel);
            EXPECT_NEAR(-1.0f + std::min(PlayerController::MaxRateX * t, arrived), controller.stickX, 1e-4f) << t;
            EXPECT_NEAR(-1.0f + std::min(PlayerController::MaxRateY * t, arrived), controller.stickY, 1e-4f) << t;
        }
        EXPECT_NEAR(-1.0f + travel, controller.stickX, 1e-4f);
        EXPECT_NEAR(-1.0f + travel, controller.stickY, 1e-4f);
        EXPECT_NEAR(-1.0f + travel, controller.bank, 1e-4f);
        EXPECT_NEAR(0.0f, controller.carriedX, 1e-5f);
    }
}

// Motion that would take the stick past its end is dropped, not owed: a hand that pushes on
// against the end and turns back moves the stick back at once. Motion within the end is all
// carried, a frame of no time moves nothing.
TEST_F(ProfileTest, MotionPastTheStickEndIsDroppedAndMotionWithinItCarried)
{
    PlayerController controller;
    controller.stickX = 0.9f;
    controller.bank = 0.9f;
    const float push[3] = {3000.0f, -3000.0f, 0.0f};
    controller.AddMouseInput(push, 0.0f);
    EXPECT_FLOAT_EQ(0.9f, controller.stickX) << "no game time, no travel";
    EXPECT_NEAR(0.1f, controller.carriedX, 1e-6f);
    EXPECT_NEAR(-1.0f, controller.carriedY, 1e-6f);
    controller.AddMouseInput(push, 1.0f);
    EXPECT_FLOAT_EQ(1.0f, controller.stickX);
    EXPECT_FLOAT_EQ(-1.0f, controller.stickY);
    const float back[3] = {-30.0f, 30.0f, 0.0f};
    controller.AddMouseInput(back, 1.0f);
    EXPECT_NEAR(0.9f, controller.stickX, 1e-6f);
    EXPECT_NEAR(0.9f, controller.bank, 1e-6f);
    EXPECT_NEAR(-0.9f, controller.stickY, 1e-6f);
}

// Left Ctrl with the mouse rolls by how far the mouse moved: a count is as much roll as a tuned
// frame (1/30 s) of full roll. A slow hand (20 counts a second for a second, one count in some
// frames and none in others) gets that roll at every frame rate, and rolls in every frame until
// it stops: a frame without roll would start the aircraft's roll rate again from nothing. A fast
// one (400 a second) rolls fully while it moves, about alike at every rate, and stops within
// 0.2 s of game time of the hand. A full roll in every frame that the mouse moved in gave the slow
// hand 1.16 s of roll at 25 frames a second and 0.29 s at 100.
TEST_F(ProfileTest, CtrlRollIsByHowFarTheMouseMoved)
{
    constexpr float Scale = 1.45f;  // game seconds a second of play
    for (const float countsPerSecond : {20.0f, 400.0f}) {
        float fastRoll = -1.0f;
        for (const int fps : {144, 100, 60, 45, 25}) {
            SCOPED_TRACE(std::to_string(countsPerSecond) + " counts a second, " + std::to_string(fps));
            PlayerController controller;
            const float frame = Scale / static_cast<float>(fps);
            float rolled = 0.0f;
            float sent = 0.0f;
            float lastRoll = 0.0f;
            // The hand moves for the first of two seconds.
            for (int i = 1; i <= 2 * fps; ++i) {
                const float t = std::min(static_cast<float>(i) / static_cast<float>(fps), 1.0f);
                const float due = std::round(countsPerSecond * t);
                const float roll = controller.CtrlRoll(due - sent, frame);
                sent = due;
                EXPECT_GE(roll, 0.0f);
                EXPECT_LE(roll, 1.0f);
                if (sent > 0.0f && i <= fps)
                    EXPECT_GT(roll, 0.0f) << "frame " << i << " of the hand's motion";
                if (roll > 0.0f)
                    lastRoll = static_cast<float>(i) * frame;
                if (countsPerSecond > 100.0f && i <= fps)
                    EXPECT_EQ(1.0f, roll) << "frame " << i;
                rolled += roll * frame;
            }
            if (countsPerSecond < 100.0f) {
                EXPECT_NEAR(countsPerSecond * PlayerController::CtrlRollSecondsPerCount, rolled, 3e-3f);
            } else {
                if (fastRoll < 0.0f)
                    fastRoll = rolled;
                // Within half a 1/25 s frame of full roll: the fading speed's mean is taken over
                // longer frames at the slower rates.
                EXPECT_NEAR(fastRoll, rolled, 0.5f * Scale / 25.0f);
                EXPECT_LT(lastRoll, Scale + 0.2f);
            }
        }
    }
    // The other way rolls left, and a turn of the hand does not first fly the roll the other way.
    PlayerController controller;
    EXPECT_FLOAT_EQ(1.0f, controller.CtrlRoll(40.0f, 0.02f));
    EXPECT_LT(controller.CtrlRoll(-1.0f, 1.0f / 30.0f), -0.5f);
    EXPECT_EQ(0.0f, controller.CtrlRoll(0.0f, 1.0f));
}

TEST_F(ProfileTest, InvertChangeRecentresTheStickButKeepsTheBank)
{
    PlayerController controller;
    const float mouse[3] = {60.0f, 45.0f, 0.0f};
    controller.AddMouseInput(mouse, 1.0f);
    controller.AddMouseInput(mouse, 1.0f);
    EXPECT_FLOAT_EQ(0.4f, controller.bank);
    InvertPitchSetting::Instance().Set(0);
    const float still[3] = {0.0f, 0.0f, 0.0f};
    controller.AddMouseInput(still, 1.0f);
    EXPECT_EQ(0, controller.invert);
    EXPECT_EQ(0.0f, controller.stickX);
    EXPECT_EQ(0.0f, controller.stickY);
    EXPECT_FLOAT_EQ(0.4f, controller.bank);
}

TEST_F(ProfileTest, ControllerSteersOnlyWhenEnabledAndOffCentre)
{
    units::Fighter* f = FlyPlayer(Vector3(0.0f, 3000.0f, 0.0f));
    PlayerController controller;
    controller.SetFighter(f);
    controller.stickX = 0.5f;
    controller.Update(Frame60);
    EXPECT_EQ(0.0f, f->yawRightRate) << "disabled";

    controller.SetEnabled(true);
    controller.stickX = 0.0f;
    controller.stickY = 0.0f;
    controller.Update(Frame60);
    EXPECT_EQ(0.0f, f->yawRightRate);
    EXPECT_EQ(0.0f, f->yawLeftRate);
    EXPECT_EQ(0.0f, f->rollRightRate + f->rollLeftRate) << "a centred stick does not auto-level";

    controller.stickX = 3.0f;  // clamped by the update
    controller.bank = 1.0f;
    controller.Update(Frame60);
    EXPECT_EQ(1.0f, controller.stickX);
    EXPECT_GT(f->yawRightRate, 0.0f);
    // Level wings asked for a bank of 45 degrees: the roll goes right.
    EXPECT_GT(f->rollRightRate, 0.0f);
}

}  // namespace
}  // namespace zk::player::testing
