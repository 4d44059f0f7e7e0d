// What a fighter's drawing adds around the aircraft: sea spray and the water sound, the player's
// ground shadow, the red hit flash, the highscore entry of a downed player and the smoke trail of
// a dying aircraft.
#include "game/world/testing/NeutralGameApp.h"
#include "game/units/tests/FighterTestSupport.h"

#include "game/units/GroundProbe.h"
#include "game/world/GameServices.h"
#include "game/world/SmokeEmitter.h"
#include "game/world/WorldSmokeEmitter.h"
#include "game/world/testing/QuietSound.h"

#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/render/TransformStack.h"
#include "tools/writers/ZkmWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zk::units {
namespace {

using testing::FighterWorld;

// Notes every full-screen fill with its colour (alpha, red, green, blue).
class FillRecorder final : public SpriteRenderer {
public:
    // The empty overrides let a Render under test call the other draw functions with no effect. A
    // flash drawn through FillRectF or a texture call would therefore not be counted, as FillRect
    // is the one call that leaves a trace.
    void DrawTexture(TextureHandle*, const Rect*, const float*, const uint8_t*, int) override {}
    void DrawTextureStretched(TextureHandle*, const Rect*, const FloatRect*, const uint8_t*, int) override {}
    void DrawTextureTransformed(TextureHandle*, const Rect*, const float*, const float*, const uint8_t*,
                                int) override {}
    void FillRectF(const FloatRect*, const uint8_t*, Shader*) override {}
    void FillRect(const FloatRect* rectangle, const uint8_t* colour) override
    {
        EXPECT_EQ(rectangle, nullptr) << "the whole screen";
        // The four bytes are copied because the colour pointer belongs to the caller, while the
        // list is read after Render has returned.
        fills.push_back({colour[0], colour[1], colour[2], colour[3]});
    }
    void DrawTextureFullScreen(TextureHandle*, const uint8_t*, int) override {}
    void DrawSprite(Sprite*, const Rect*, const float*, const uint8_t*, int) override {}
    void DrawTextureAligned(TextureHandle*, const Rect*, int, const float*, int, const uint8_t*, int) override {}
    void DrawSpriteAligned(Sprite*, const Rect*, int, const float*, int, const uint8_t*, int) override {}
    void DrawTextureTransformedAligned(TextureHandle*, const Rect*, const float*, const float*, int,
                                       const uint8_t*, int) override {}
    void FillRectAligned(const FloatRect*, int, const uint8_t*) override {}
    void DrawText(const SharedString&, const float*, int, const uint8_t*, Font*, bool) override {}
    void DrawTextRange(const SharedString&, const Range*, const float*, int, const uint8_t*, Font*,
                       bool) override {}
    std::vector<std::array<uint8_t, 4>> fills;
};

// Notes the matrices loaded in place of the current one (only the shadow loads its own).
class LoadRecorder final : public TransformStack {
public:
    // The matrix is noted first and then handed to the real stack, so whatever is drawn afterwards
    // still sees it as the current one.
    void Load(const Matrix& m) override
    {
        loads.push_back(m);
        TransformStack::Load(m);
    }
    std::vector<Matrix> loads;
};

// The application's highscore entry, noted.
class HighscoreApp final : public zk::testing::NeutralGameApp {
public:
    // With this application installed there is no game screen, so the highscore case runs without
    // one, while the shadow case sets its network client on app.gameScreen.
    GameScreen* GetGameScreen() override { return nullptr; }
    MissionLoadingScreen* GetMissionLoadingScreen() override { return nullptr; }
    SoundGroup* GetEffectsGroup() override { return nullptr; }
    void RecordHighscore(const char* fighterTypeName) override { entries.emplace_back(fighterTypeName); }
    std::vector<std::string> entries;
};

// Rows 0 to 2 hold the side, up and back axes and row 3 the position. The fourth column is
// dropped.
Vector3 Row(const Matrix& m, int r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }

void ExpectNear(const Vector3& got, const Vector3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// Puts the recorders in place of the engine's sprite renderer and transform stack for the length
// of one test. The shadow mesh file has to be on disk before a test makes its first fighter, which
// is why it is written in the constructor.
class FighterEffectsTest : public FighterWorld {
protected:
    FighterEffectsTest()
    {
        // The shared shadow mesh is read by the first fighter made.
        std::filesystem::create_directories("Models");
        MeshData shadow = effecttest::ChunkMesh(20.0f, 0, 0, 0);
        WriteZkm(SharedString("Models/Shadow.ZKM"), shadow);
        facility = rig.engine->renderFacility.get();
        previousSprites = facility->spriteRenderer;
        previousStack = facility->transformStack;
        facility->spriteRenderer = &sprites;
        facility->transformStack = &stack;
    }
    ~FighterEffectsTest() override
    {
        // The probe pointer is static, shared by every fighter, and the shadow test points it at a
        // local. A failed ASSERT there returns before the test's own reset, so it is cleared again
        // here.
        Fighter::shadowProbe = nullptr;
        // The engine's own objects go back before the recorders are destroyed. The recorders are
        // members of this class and are gone by the time the base class is torn down, so the
        // facility must not point at them then.
        facility->spriteRenderer = previousSprites;
        facility->transformStack = previousStack;
        // The fighters belong to the base class and outlive the quiet sound, so any that still
        // refers to it lets go of it first. Fighters with another sound are left as they are.
        for (auto& f : fighters)
            if (f->oceanSound == &quiet)
                f->oceanSound = nullptr;
    }

    // The player's aircraft flying level along -z at the point, its water sound heard here.
    Fighter* Player(const Vector3& at)
    {
        Fighter* f = FlyPlayer(at);
        f->oceanSound = &quiet;
        return f;
    }
    // Sets the health directly instead of going through a hit, so what follows comes from the
    // drawing code's reading of the health alone.
    static void Kill(Fighter* f) { f->target->health = -5.0f; }

    RenderFacility* facility = nullptr;
    FillRecorder sprites;
    LoadRecorder stack;
    zk::testing::QuietSound quiet;

private:
    SpriteRenderer* previousSprites = nullptr;
    TransformStack* previousStack = nullptr;
};

TEST_F(FighterEffectsTest, SprayAndTheWaterSoundOnlyLowOverTheSeaWhileAlive)
{
    struct Case {
        const char* name;
        int32_t map;
        float height;
        bool dead;
        int puffs;
        float volume;
    };
    const Case cases[] = {
        {"height 100 over the sea", MapSea, 100.0f, false, 4, 0.825f},
        {"just under 400", MapSea, 399.0f, false, 4, 0.30175f},
        {"at 400", MapSea, 400.0f, false, 0, 0.0f},
        {"low over the land", MapLand, 100.0f, false, 0, 0.0f},
        {"dead over the sea", MapSea, 100.0f, true, 0, 0.0f},
    };
    WorldSmokeEmitter& spray = *Globals().worldSmokeEmitter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMapKind(c.map);
        // The place stays the same when the map kind is land, so that case differs from the first
        // one by the map kind and nothing else.
        const Vector3 at(-90000.0f, c.height, 500.0f);
        Fighter* f = Player(at);
        // A living aircraft carries 1 here, the value Respawn sets, and a dead one 0. The health
        // is left alone, so the dead case depends on this flag.
        f->deathPending = c.dead ? 0 : 1;
        // No case expects -1, so a Render that leaves the volume untouched fails even where 0 is
        // wanted.
        quiet.volume = -1.0f;
        // The emitter is shared by the cases, and spray left over from the one before would be
        // counted in this one.
        spray.FreeAll();
        f->Render(world.get(), &rig.camera);
        EXPECT_NEAR(quiet.volume, c.volume, 1e-5f);
        // Each puff is a pair pushed apart sideways; the puffs step 30 along the nose (-z).
        ASSERT_EQ(spray.GetActive().size(), size_t(2 * c.puffs));
        std::set<int> steps;
        for (Particle* p : spray.GetActive()) {
            EXPECT_EQ(p->position.x, at.x);
            EXPECT_GE(p->position.y, 30.0f);
            EXPECT_LE(p->position.y, 70.0f);
            // Turns the distance along the nose into a step number. From z 500, puffs at 500, 470,
            // 440 and 410 give 0, 1, 2 and 3, and both halves of a pair fall on the same number,
            // so the set holds one entry per puff.
            steps.insert(int(std::lround((at.z - p->position.z) / 30.0f)));
            const float speed = std::sqrt(p->velocity.Dot(p->velocity));
            EXPECT_GE(speed, 150.0f);
            EXPECT_LE(speed, 300.0f);
        }
        // Four different whole numbers with 0 as the smallest and 3 as the largest can only be 0,
        // 1, 2 and 3, so the size and the two ends together show that no step is skipped.
        EXPECT_EQ(steps.size(), size_t(c.puffs));
        if (c.puffs > 0) {
            EXPECT_EQ(*steps.begin(), 0);
            EXPECT_EQ(*steps.rbegin(), c.puffs - 1);
        }
        world->RemoveObject(f);
    }
}

// The up row is the normal brought to unit length, and the back row is the reverse of the nose
// after it is laid into the ground plane. The position is the ground point moved along the unit
// normal by the height, 50 at most. In the first case the normal has length 2, yet the lift is 30
// and not 60: y goes from 5 to 35.
TEST_F(FighterEffectsTest, ShadowMatrixLiesOnTheGroundUnderTheNose)
{
    const float r = std::sqrt(0.5f);
    struct Case {
        const char* name;
        Vector3 point;
        Vector3 normal;  // not of unit length, as the probe keeps it
        float height;
        Vector3 nose;
        Vector3 side, up, back, at;
    };
    const Case cases[] = {
        {"level over flat ground", {10, 5, 20}, {0, 2, 0}, 30.0f, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
         {10, 35, 20}},
        {"high: lifted by 50 at most", {0, 0, 0}, {0, 1, 0}, 800.0f, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
         {0, 50, 0}},
        {"climbing, nose laid flat", {0, 0, 0}, {0, 1, 0}, 10.0f, {0, r, -r}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
         {0, 10, 0}},
        {"heading +x", {0, 0, 0}, {0, 1, 0}, 10.0f, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 10, 0}},
        {"slope rising ahead", {0, 0, 0}, {0, 1, 1}, 20.0f, {0, 0, -1}, {1, 0, 0}, {0, r, r}, {0, -r, r},
         {0, 20 * r, 20 * r}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix m = Fighter::ShadowMatrix(c.point, c.normal, c.height, c.nose);
        ExpectNear(Row(m, 0), c.side, "side");
        ExpectNear(Row(m, 1), c.up, "up");
        ExpectNear(Row(m, 2), c.back, "back");
        ExpectNear(Row(m, 3), c.at, "position");
    }
    // Laying a nose that runs along the normal into the ground plane leaves a vector of length
    // zero, which cannot be brought to unit length. The caller has to check the result for finite
    // values before it loads it, as the last case of the next test requires.
    const Matrix straightDown = Fighter::ShadowMatrix({}, {0, 1, 0}, 10.0f, {0, -1, 0});
    EXPECT_FALSE(std::isfinite(straightDown.m[0][0])) << "the nose along the normal has no forward axis";
}

// Each case changes one condition of the first, and a single Load on the stack means that the
// shadow was drawn. In the last case the nose (0, 0, -1) is exactly opposite to the normal, so the
// shadow matrix is not finite and must not reach the stack.
TEST_F(FighterEffectsTest, ShadowOnlyUnderTheLocalPlayerOnLandAndNeverNaN)
{
    uint8_t flags[2] = {};
    const Vector3 at(0.0f, 300.0f, 0.0f);
    struct Case {
        const char* name;
        int32_t map;
        bool network;
        bool player;
        Vector3 normal;
        bool drawn;
    };
    const Case cases[] = {
        {"player over the land", MapLand, false, true, {0, 1, 0}, true},
        {"over the sea", MapSea, false, true, {0, 1, 0}, false},
        {"network game", MapLand, true, true, {0, 1, 0}, false},
        {"another aircraft", MapLand, false, false, {0, 1, 0}, false},
        {"nose along the normal of a face ahead", MapLand, false, true, {0, 0, 1}, false},
    };
    // Only the address of this byte is used, as a client pointer that is not null. There is no
    // NetClient behind it, so the network case holds as long as Render merely compares the pointer
    // with null.
    char fakeClient = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMapKind(c.map);
        Fighter* f = Player(at);
        // Undoes what makes the aircraft the local player, so the same fighter at the same place
        // now counts as someone else's.
        if (!c.player) {
            services.Fighters().player = nullptr;
            f->replicationFlags = 0;
        }
        GroundProbe probe(flags, f->collisionBox, at);
        // The probe's results are filled in by hand and agree with each other: the aircraft at 300
        // over ground at 12 is 288 high. That is above the limit of 50, so the shadow is expected
        // at 12 + 50 = 62.
        probe.groundPoint = Vector3(0.0f, 12.0f, 0.0f);
        probe.groundNormal = c.normal;
        probe.groundDistance = 288.0f;
        Fighter::shadowProbe = &probe;
        app.gameScreen.netClient = c.network ? reinterpret_cast<NetClient*>(&fakeClient) : nullptr;
        stack.loads.clear();
        f->Render(world.get(), &rig.camera);
        ASSERT_EQ(stack.loads.size(), c.drawn ? 1u : 0u);
        if (c.drawn)
            ExpectNear(Row(stack.loads[0], 3), Vector3(0.0f, 62.0f, 0.0f), "on the ground, lifted 50");
        // Pushes and pops must balance whether the shadow was drawn or skipped. A matrix left on
        // the stack would shift what is drawn after it.
        EXPECT_EQ(stack.depth, 0);
        // The probe is a local of this loop pass, so the static pointer is cleared before it goes
        // out of scope.
        Fighter::shadowProbe = nullptr;
        app.gameScreen.netClient = nullptr;
        world->RemoveObject(f);
    }
}

// Eleven aircraft carry the same flash, and one fill is still all that is allowed. One fill each
// would lay the red over the screen eleven times and hide it. The alpha is the flash times 255:
// 0.4 gives 102 and 0.2 gives 51. The tiny negative value must count as over, which a plain test
// for not zero would get wrong.
TEST_F(FighterEffectsTest, TenFlashingFightersRedenTheScreenOnce)
{
    Fighter* player = Player(Vector3(0, 1000, 0));
    FighterType* type = MakeType("Wingman");
    std::vector<Fighter*> others;
    for (int i = 0; i < 10; ++i) {
        others.push_back(MakeFighter(type));
        others.back()->SetPose(Vector3(float(i) * 50.0f, 1000.0f, 500.0f), Quaternion());
    }
    struct Case {
        const char* name;
        float flash;
        size_t fills;
        uint8_t alpha;
    };
    const Case cases[] = {
        {"at its height", 0.4f, 1, 102},
        {"fading", 0.2f, 1, 51},
        {"over", 0.0f, 0, 0},
        {"just under zero when it ends", -1e-21f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sprites.fills.clear();
        // The world draws the visible fighters, then the player's own.
        for (Fighter* f : others) {
            f->hitFlash = c.flash;
            // The wingmen have to be in view, or the case would pass without the drawing that it
            // is about.
            ASSERT_NE(f->QueryVisibility(world.get(), &rig.camera), 0);
            f->Render(world.get(), &rig.camera);
        }
        player->hitFlash = c.flash;
        player->Render(world.get(), &rig.camera);
        ASSERT_EQ(sprites.fills.size(), c.fills);
        if (c.fills > 0) {
            EXPECT_EQ(sprites.fills[0][0], c.alpha);
            EXPECT_EQ(sprites.fills[0][1], 255);
            EXPECT_EQ(sprites.fills[0][2], 0);
            EXPECT_EQ(sprites.fills[0][3], 0);
        }
    }
}

TEST_F(FighterEffectsTest, ADownedPlayerEntersTheHighscoreOncePerLife)
{
    HighscoreApp highscores;
    // A copy of the installed services with just the application exchanged, so the rest of what
    // the fixture set up stays in use.
    GameServices installed = InstalledGameServices();
    installed.app = &highscores;
    InstallGameServices(installed);

    Fighter* player = Player(Vector3(0, 1000, 0));
    Fighter* other = MakeFighter(MakeType("Wingman"));
    Kill(other);
    other->Render(world.get(), &rig.camera);
    player->Render(world.get(), &rig.camera);
    EXPECT_TRUE(highscores.entries.empty()) << "an enemy's death, the player alive";

    Kill(player);
    // Three frames are drawn after the kill, the last with the aircraft already a wreck. An entry
    // made whenever the health is seen at zero or below would appear several times, so the fighter
    // has to remember that this life is entered, and Respawn has to clear that again.
    player->Render(world.get(), &rig.camera);
    player->Render(world.get(), &rig.camera);
    player->wrecked = 1;
    player->Render(world.get(), &rig.camera);
    ASSERT_EQ(highscores.entries, std::vector<std::string>{"Bandit"}) << "once, with the type's name";

    // The next life enters again when it ends, here with the last hit leaving exactly zero:
    // down, as the death and the kill take it.
    player->Respawn();
    player->target->health = 5000.0f;
    player->Render(world.get(), &rig.camera);
    player->target->health = 0.0f;
    player->Render(world.get(), &rig.camera);
    EXPECT_EQ(highscores.entries.size(), 2u) << "down at exactly zero";
}

// The movement of a frame is imitated by moving the last puff position back along the flight path.
// The counts fit one puff for each 12.5 begun: 100 gives 8, and 299 gives 23.92, so 24. At 600 the
// distance is taken for a jump and nothing is laid, as a trail would otherwise cross the map.
TEST_F(FighterEffectsTest, DyingAircraftLaysSmokeAlongItsWayUnlessItJumped)
{
    SmokeEmitter& smoke = *Globals().smokeEmitter;
    const Vector3 at(0.0f, 1000.0f, 0.0f);
    struct Case {
        const char* name;
        float moved;
        bool dying;
        bool wrecked;
        int puffs;  // before the random doubles
        // Cases that leave this out get -5. The one for exactly zero overrides it, and it is
        // ignored for a living aircraft.
        float health = -5.0f;  // when dying
    };
    const Case cases[] = {
        {"100 in a frame", 100.0f, true, false, 8},
        {"down at exactly zero", 100.0f, true, false, 8, 0.0f},
        {"299 in a frame", 299.0f, true, false, 24},
        {"600 in a frame: the trail restarts", 600.0f, true, false, 0},
        {"alive", 100.0f, false, false, 0},
        {"wrecked", 100.0f, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fighter* f = Player(at);
        if (c.dying)
            f->target->health = c.health;
        f->wrecked = c.wrecked ? 1 : 0;
        // The aircraft flies toward -z, so a larger z lies behind it.
        const Vector3 from = at + Vector3(0.0f, 0.0f, c.moved);
        f->lastPuffPosition = from;
        smoke.FreeAll();
        f->Render(world.get(), &rig.camera);
        const size_t n = smoke.GetActive().size();
        EXPECT_GE(n, size_t(c.puffs));
        // Each puff may be doubled at random, so the count can lie anywhere from c.puffs to twice
        // that. Where c.puffs is 0 both bounds are 0 and no smoke at all is allowed.
        EXPECT_LE(n, size_t(2 * c.puffs));
        for (Particle* p : smoke.GetActive()) {
            // On the way from the last puff toward the aircraft, white at 0.9.
            EXPECT_EQ(p->position.x, at.x);
            EXPECT_EQ(p->position.y, at.y);
            // The start of the way may carry a puff but its end may not. The end is where the next
            // frame's trail begins, so a puff there could be laid twice.
            EXPECT_LE(p->position.z, from.z);
            EXPECT_GT(p->position.z, at.z);
            EXPECT_EQ(p->alpha, 0.9f);
            EXPECT_EQ(p->red + p->green + p->blue, 3.0f);
            ASSERT_EQ(p->quads.size(), 1u);
            // The quad's left edge gives back the random size. With s = 20 it starts at -20 and is
            // 60 wide, so it ends at 40.
            const float s = -p->quads[0].x;
            EXPECT_GE(s, 15.0f);
            EXPECT_LE(s, 24.0f);
            EXPECT_EQ(p->quads[0].width, 3.0f * s) << "from -s to 2s";
        }
        // This includes the jump of 600: it lays no smoke but still moves the position here, so
        // the next frame measures from the new place.
        if (c.dying && !c.wrecked)
            ExpectNear(f->lastPuffPosition, at, "the trail goes on from here");
        world->RemoveObject(f);
    }
}

} // namespace
} // namespace zk::units
