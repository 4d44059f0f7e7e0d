// What a fighter fires and when: the weapon that fits the seeker's target, the guns' turns and
// ammunition, and the flare's decoy flag.
#include "game/units/tests/FighterTestSupport.h"

#include "game/weapons/BombManager.h"
#include "game/weapons/RocketManager.h"
#include "game/world/FlareEmitter.h"
#include "game/world/GameServices.h"

#include "engine/physics/CollisionShapes.h"

#include <array>
#include <cstdio>
#include <vector>

namespace zk::units {
namespace {

using testing::FighterWorld;

// With the game's rocket and bomb managers in the world's slots, which the launchers fire into.
class FighterWeaponsTest : public FighterWorld {
protected:
    FighterWeaponsTest()
    {
        Globals().rocketManager = std::make_unique<weapons::RocketManager>();
        Globals().bombManager = std::make_unique<weapons::BombManager>(0);
    }
};

constexpr float Frame30 = 1.0f / 30.0f;

// Rockets of weapons 0, 1, 2 and the bombs.
std::array<int32_t, 4> Stock(const Fighter* f) { return {f->rockets[0], f->rockets[1], f->rockets[2], f->bombs}; }

TEST_F(FighterWeaponsTest, TheWeaponMustSuitTheSeekersTarget)
{
    enum Aim { None, AFighter, Ground };
    struct Case {
        int32_t weapon;
        Aim aim;
        int32_t rockets0;  // rockets of weapon 0 before the call
        std::array<int32_t, 4> used;
    };
    const Case cases[] = {
        {0, None, 4, {1, 0, 0, 0}},     {0, AFighter, 4, {1, 0, 0, 0}}, {1, AFighter, 4, {0, 0, 0, 0}},
        {2, AFighter, 4, {0, 0, 1, 0}}, {2, None, 4, {0, 0, 0, 0}},     {1, None, 4, {0, 0, 0, 0}},
        {1, Ground, 4, {0, 1, 0, 0}},   {2, Ground, 4, {0, 0, 0, 0}},   {3, None, 4, {0, 0, 0, 1}},
        // Weapon 0 without rockets falls through to the aimed weapons, which are not its.
        {0, AFighter, 0, {0, 0, 0, 0}}, {0, Ground, 0, {0, 0, 0, 0}},
    };
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    Fighter* prey = MakeFighter(types.back().get());
    CollisionBox ground(Vector3(100, 100, 100));
    ground.userValue = 0x10;
    for (const Case& c : cases) {
        f->ResetFromType();
        f->rockets[0] = c.rockets0;
        f->rocketLauncher->AdvanceReload(10.0f);
        f->bombLauncher->AdvanceReload(10.0f);
        f->seeker->remembered = c.aim == AFighter ? prey->collisionBox : c.aim == Ground ? &ground : nullptr;
        const std::array<int32_t, 4> before = Stock(f);
        f->FireWeapon(c.weapon);
        const std::array<int32_t, 4> after = Stock(f);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(before[i] - after[i], c.used[i]) << "weapon " << c.weapon << " aim " << c.aim << " stock " << i;
    }
    f->seeker->remembered = nullptr;
}

TEST_F(FighterWeaponsTest, ARefusedOrForbiddenLaunchKeepsTheAmmunition)
{
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    const std::array<int32_t, 4> full = Stock(f);
    // Within the reload time of a fresh launcher.
    f->FireWeapon(0);
    f->FireWeapon(3);
    EXPECT_EQ(Stock(f), full);
    // The first launch starts the reload again: the next one right after is refused.
    f->rocketLauncher->AdvanceReload(10.0f);
    f->FireWeapon(0);
    f->FireWeapon(0);
    EXPECT_EQ(f->rockets[0], full[0] - 1);

    f->rocketLauncher->AdvanceReload(10.0f);
    f->bombLauncher->AdvanceReload(10.0f);
    f->landing = 1;
    f->FireWeapon(0);
    f->DropBomb();
    f->landing = 0;
    f->target->health = 0.0f;
    f->FireWeapon(0);
    f->DropBomb();
    EXPECT_EQ(f->rockets[0], full[0] - 1);
    EXPECT_EQ(f->bombs, full[3]);
    f->target->health = 5000.0f;
    f->DropBomb();
    EXPECT_EQ(f->bombs, full[3] - 1);
}

TEST_F(FighterWeaponsTest, TheGunsTakeTurnsEveryPointOneFiveSecondsWhileAmmunitionLasts)
{
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    f->gunAmmo[0] = 3;
    // The first frame runs the reset's cooldown out.
    Frame(Frame30);
    std::vector<int> firedBy;  // the gun whose tracer clock a pull restarted
    int soundFrames = 0;
    for (int i = 0; i < 30; ++i) {
        f->FireGuns(0);
        f->FireGuns(0);  // a second pull in the same frame fires nothing more
        for (int k = 0; k < 2; ++k)
            if (f->guns[size_t(k)]->shotTimer == 0.0f)
                firedBy.push_back(k);
        soundFrames += f->gunSoundOn[0];
        Frame(Frame30);
    }
    EXPECT_EQ(f->gunAmmo[0], 0);
    EXPECT_EQ(firedBy, (std::vector<int>{1, 0, 1})) << "gun 1 fires first, then they alternate";
    // Shots in frames 0, 5 and 9 (at 0, 0.167 and 0.3 s: the first frame at or past each 0.15 s,
    // the second's lateness coming off the third's wait); the sound is renewed up to the frame of
    // the last shot and stops in the next.
    EXPECT_EQ(soundFrames, 10);
    EXPECT_EQ(f->gunSoundOn[0], 0);
    EXPECT_EQ(f->gunAmmo[1], 200) << "kind 1 untouched";

    struct Case {
        const char* what;
        float health;  // out of 5000
        uint8_t landing;
        bool fires;
    };
    const Case cases[] = {
        {"healthy", 5000.0f, 0, true},
        {"at 15 percent", 750.0f, 0, true},
        {"below 15 percent", 740.0f, 0, false},
        {"landing", 5000.0f, 1, false},
    };
    for (const Case& c : cases) {
        f->gunAmmo[1] = 10;
        f->gunCooldown = -1.0f;
        f->target->health = c.health;
        f->landing = c.landing;
        f->FireGuns(1);
        EXPECT_EQ(f->gunAmmo[1], c.fires ? 9 : 10) << c.what;
        EXPECT_EQ(f->gunSoundOn[1], c.fires ? 1 : 0) << c.what;
        f->gunSoundOn = {0, 0};
    }
    f->landing = 0;
}

// The trigger held for 10 s of play in frames of 1/25 to 1/144 s of the player's time (at the
// flight's 1.45 game seconds a second): a shot every 0.15 s at every frame rate. Were the
// cooldown started afresh at each shot, a shot would wait for the first frame past 0.15 s and
// the rate would go with the frame length (5.7 a second at 25 frames, 6.3 at 100).
TEST_F(FighterWeaponsTest, TheGunsFireAsOftenAtEveryFrameRate)
{
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    for (int fps : {25, 45, 60, 100, 144}) {
        SCOPED_TRACE(fps);
        const float dt = 1.45f / float(fps);
        f->SetPose(Vector3(0, 5000, 0), Quaternion());
        f->gunAmmo[0] = 1000;
        // A frame with the trigger let go between the cases.
        Frame(dt);
        std::vector<float> times;
        float t = 0.0f;
        while (t < 10.0f) {
            const int before = f->gunAmmo[0];
            f->FireGuns(0);
            if (f->gunAmmo[0] < before)
                times.push_back(t);
            Frame(dt);
            t += dt;
        }
        ASSERT_GE(times.size(), 2u);
        const float rate = float(times.size() - 1) / (times.back() - times.front());
        std::printf("frames of 1/%d s: %zu shots, %.2f a second\n", fps, times.size(), double(rate));
        EXPECT_NEAR(rate, 1.0f / 0.15f, 0.01f / 0.15f);
    }
}

TEST_F(FighterWeaponsTest, ASecondFlareWithinFourSecondsDoesNothing)
{
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    FlareEmitter& flares = *Globals().flareEmitter;
    auto runFor = [&](float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += Frame30)
            Frame(Frame30);
    };
    // A fresh aircraft's timer starts at 0: it drops its first flare after 2 s.
    f->DropFlare();
    EXPECT_EQ(flares.GetActive().size(), 0u);
    runFor(2.2f);

    struct Step {
        float wait;  // seconds flown before the drop
        bool drops;
    };
    const Step steps[] = {{0.0f, true}, {1.0f, false}, {2.9f, false}, {0.3f, true}};
    size_t dropped = 0;
    for (const Step& s : steps) {
        runFor(s.wait);
        f->DropFlare();
        dropped += s.drops ? 1 : 0;
        EXPECT_EQ(flares.GetActive().size(), dropped) << s.wait;
        if (s.drops) {
            EXPECT_EQ(f->flareTimer, 2.0f);
            EXPECT_NE(f->collisionBox->userValue & 0x04, 0);
            EXPECT_EQ(flares.GetActive().back()->position.y, Pos(f).y);
        }
    }
    // The decoy works while the flare burns.
    runFor(1.9f);
    EXPECT_NE(f->collisionBox->userValue & 0x04, 0);
    runFor(0.2f);
    EXPECT_EQ(f->collisionBox->userValue & 0x04, 0);
    EXPECT_EQ(f->collisionBox->userValue, 3);
}

} // namespace
} // namespace zk::units
