// Pilot profiles, the mission start and the mouse controller's stick.

#include "game/player/tests/PlayerTestSupport.h"

#include "game/units/FighterType.h"
#include "game/units/GroundProbe.h"

#include "engine/base/TextureFactory.h"

#include <map>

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

// One frame of mouse motion with sensitivity 1: the step is clamped, the axes are not yet.
TEST_F(ProfileTest, MouseMovesTheStickByAClampedStep)
{
    struct Case {
        float dx, dy, stickX, stickY;
    };
    const Case cases[] = {
        {1000.0f, 0.0f, 0.3f, 0.0f},
        {-1000.0f, 1000.0f, -0.3f, 0.2f},
        {30.0f, -30.0f, 0.1f, -0.1f},
    };
    for (const Case& c : cases) {
        PlayerController controller;
        const float mouse[3] = {c.dx, c.dy, 0.0f};
        controller.AddMouseInput(mouse);
        EXPECT_FLOAT_EQ(c.stickX, controller.stickX) << c.dx;
        EXPECT_FLOAT_EQ(c.stickY, controller.stickY) << c.dy;
        EXPECT_FLOAT_EQ(c.stickX, controller.bank);
    }
}

TEST_F(ProfileTest, InvertChangeRecentresTheStickButKeepsTheBank)
{
    PlayerController controller;
    const float mouse[3] = {60.0f, 45.0f, 0.0f};
    controller.AddMouseInput(mouse);
    controller.AddMouseInput(mouse);
    EXPECT_FLOAT_EQ(0.4f, controller.bank);
    InvertPitchSetting::Instance().Set(0);
    const float still[3] = {0.0f, 0.0f, 0.0f};
    controller.AddMouseInput(still);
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
