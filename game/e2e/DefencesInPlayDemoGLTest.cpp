// The land zone's ground defences against the player, on the program's own code over the
// generated data tree, headless, driven only by SDL events through the engine's frame: the test
// pilot flies circles high over the SAM site with a gun turret nearest it with the mouse, reading where it is as
// a player reads the screen, and presses Space for a flare. Nothing in the aircraft's health or
// its warnings is set by the test.
//
// One flight: the first SAM rocket launched at the aircraft is let through and strikes (700); the
// next one homing on it is answered with a flare 2500 out: from then on it no longer follows the
// circling aircraft but keeps the course it had, falling as a thrown thing falls (the flare hides
// the aircraft from it; it is not drawn to the flare itself), passes the aircraft and draws away
// while the flare burns, and never comes back for it once the flare has burnt out; the gun
// turrets' shots strike all along (15 each); the circles go on until
// the hits have taken the aircraft under the damage warning's level. Every drop of its health is
// accounted for by turret shots and SAM rockets that ended in that frame.
//
// The pictures are written under $ZK_TEST_BINARY_DIR/pictures:
// "defences_sam_hit": the frame the first SAM rocket struck, seen from far behind the aircraft
//     (F4): its explosion at the aircraft;
// "defences_flare": the flared SAM rocket within 700 of the aircraft, seen from far behind it:
//     the flare's glow and the rocket's fire below the aircraft, no missile-lock message;
// "defences_damage_warning": the nose view (F1) with the damage warning at the bottom left.
#include "game/e2e/WeaponsPilot.h"

#include "game/defences/GunTurret.h"
#include "game/defences/SamSite.h"
#include "game/player/Player.h"
#include "game/units/Fighter.h"
#include "game/weapons/MachineGun.h"
#include "game/weapons/SamRocketManager.h"
#include "game/world/World.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/StepListener.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zk {
namespace {

using frontendtest::Dt;

// The cockpit's warning red in the band of rows [top, bottom) left of `right`: its pixel count.
int WarningRed(const RenderFacility::PixelArray& picture, int top, int bottom, int right) {
    int red = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < right; ++x) {
            const uint32_t c = picture[size_t(y) * frontendtest::Width + size_t(x)];
            red += frontendtest::Channel(c, 16) > 180 && frontendtest::Channel(c, 0) < 110 &&
                           frontendtest::Channel(c, 16) > frontendtest::Channel(c, 8) + 30
                       ? 1
                       : 0;
        }
    return red;
}

// The missile-lock message's red (the radar lock's amber message stands in the same place): its
// pixel count in the band of rows [top, bottom) left of `right`.
int LockRed(const RenderFacility::PixelArray& picture, int top, int bottom, int right) {
    int red = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < right; ++x) {
            const uint32_t c = picture[size_t(y) * frontendtest::Width + size_t(x)];
            const int r = frontendtest::Channel(c, 16), g = frontendtest::Channel(c, 8), b = frontendtest::Channel(c, 0);
            red += r > 180 && g < 140 && b < 120 && r > g + 80 ? 1 : 0;
        }
    return red;
}

// The blink of the lock messages: each second it starts at full strength and fades to nothing.
// Above this part of full strength the missile-lock message's red is plain over any ground or sky.
constexpr float BrightBlink = 0.8f;

class DefencesInPlay : public frontendtest::WeaponsPilot {
protected:
    void SetUp() override {
        ReturningPlayer(5);
        frontendtest::FrontEndRig::SetUp();
        // This flight answers the rockets itself: the first with no flare, the second with one.
        flaresOnLock_ = false;
    }
    RenderFacility::PixelArray Picture(const std::string& name) { return PilotRig::Picture("defences_" + name); }

    static float Distance(const Vector3& a, const Vector3& b) {
        const Vector3 d = a - b;
        return std::sqrt(d.Dot(d));
    }
};

TEST_F(DefencesInPlay, GroundFireWearsTheAircraftDownAndAFlareDrawsOffASamRocket) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(1, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    World& world = menus_->gameScreen->world;
    ASSERT_FALSE(world.samSites.empty());
    ASSERT_FALSE(world.gunTurrets.empty());
    weapons::SamRocketManager* sams = weapons::SamRocketManager::Installed();
    ASSERT_NE(sams, nullptr);
    auto* pilot = dynamic_cast<player::Player*>(menus_->gameScreen->player);
    ASSERT_NE(pilot, nullptr);
    const float full = player::Player::FullHealth;
    ASSERT_EQ(own->target->GetHealth(nullptr), full);
    Tap(Key::Digit6);

    // The SAM site with a gun turret nearest it, so that the circles lie in both kinds' reach.
    defences::SamSite* site = nullptr;
    float pair = 1e30f;
    for (const auto& unit : world.samSites) {
        auto* candidate = dynamic_cast<defences::SamSite*>(unit.get());
        if (!candidate) continue;
        for (const auto& gun : world.gunTurrets)
            if (auto* turret = dynamic_cast<defences::GunTurret*>(gun.get())) {
                const float d = Distance(BodyPosition(*candidate->target), BodyPosition(*turret->target));
                if (d < pair) {
                    pair = d;
                    site = candidate;
                }
            }
    }
    ASSERT_NE(site, nullptr);
    const Vector3 centre = BodyPosition(*site->target);
    const float best = BearingOf(*own, centre).distance;
    std::printf("SAM site at %.0f %.0f %.0f, %.0f away\n", centre.x, centre.y, centre.z, best);

    // Frames of 0.1 s on the way; within 9000 of the site the game's usual short frames, in which
    // a rocket at 3500 a second moves about a hundred between two looks. Every frame is one of
    // the loop's, so every loss of health is seen in the frame it happens.
    int turretHits = 0, samHits = 0, samLaunched = 0;
    float accounted = 0.0f;
    const weapons::Rocket* flared = nullptr;
    bool flareOut = false, flaredPassed = false, hitPictured = false, flaredPictured = false;
    bool flaredStruckLater = false;
    int samHitsAtFlare = 0;
    float flaredClosest = 1e30f;
    // The flared rocket's way over the ground from one frame to the next: its course once the
    // flare was out, and how far from it the rocket has turned since (degrees); the aircraft's
    // course meanwhile, and how far it has turned.
    Vector3 flaredLast, flaredHeading, ownLast, ownHeading;
    bool headingKnown = false;
    float flaredTurn = 0.0f, ownTurn = 0.0f;
    const auto degreesBetween = [](const Vector3& a, const Vector3& b) {
        const float cosine = a.Dot(b) / std::sqrt(a.Dot(a) * b.Dot(b));
        return std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 57.29578f;
    };
    std::set<const weapons::Rocket*> homing;
    std::vector<defences::GunTurret*> turrets;
    for (const auto& unit : world.gunTurrets)
        if (auto* turret = dynamic_cast<defences::GunTurret*>(unit.get())) turrets.push_back(turret);
    ASSERT_FALSE(turrets.empty());
    std::map<const defences::GunTurret*, bool> pending;
    // The fire timers before the frame: one that went down restarted, the turret fired.
    std::map<const defences::GunTurret*, float> timers;
    const auto flying = [&](const weapons::Rocket* rocket) {
        return std::any_of(sams->active.begin(), sams->active.end(),
                           [&](const auto& r) { return r.get() == rocket && r->active; });
    };
    // Keys go down before one frame and up after the next: the window passes them on after the
    // frame they were sent in.
    std::vector<int> keys, held;
    // Seen from the far chase (F4) until the flared rocket has passed, then from the nose (F1).
    Tap(Key::F4);
    bool done = false;
    for (int i = 0; i < 3000 && !done; ++i) {
        const Vector3 from = BodyPosition(*own->target);
        step_ = Flat(from, centre) < 9000.0f ? Dt : 0.1f;
        for (defences::GunTurret* t : turrets) {
            pending[t] = t->gun->shotPending;
            timers[t] = t->fireTimer;
        }
        const std::set<const weapons::Rocket*> before = homing;
        const float health = own->target->GetHealth(nullptr);

        // The second SAM rocket launched at the aircraft gets a flare (Space) once it is 2500
        // out, about 0.7 s before it would strike.
        if (flared == nullptr && samHits >= 1)
            for (const weapons::Rocket* r : before)
                if (Distance(r->position, from) < 2500.0f) {
                    flared = r;
                    samHitsAtFlare = samHits;
                    keys = {Key::Space};
                    break;
                }
        for (int k : keys) Key(k, true);
        Steer(Circling(*own, centre, 1500.0f, 2200.0f));
        for (int k : held) Key(k, false);
        held = keys;
        keys.clear();
        if (flared != nullptr && !flareOut && own->flareTimer > 0.0f) {
            flareOut = true;
            flaredLast = flared->position;
            ownLast = BodyPosition(*own->target);
            EXPECT_NE(own->collisionBox->userValue & 0x04, 0) << "the flare hides the aircraft from the rockets";
            EXPECT_FALSE(Globals().flareEmitter->GetActive().empty()) << "no flare in the air";
        }

        // What struck in this frame: turret shots (fired in this frame or pending from the last)
        // that are no longer pending, SAM rockets gone.
        int shotsEnded = 0;
        for (defences::GunTurret* t : turrets)
            if ((pending[t] || t->fireTimer < timers[t]) && !t->gun->shotPending) ++shotsEnded;
        homing.clear();
        for (const auto& r : sams->active)
            if (r->active && r->targetUnit == own->target.get()) homing.insert(r.get());
        int samsEnded = 0;
        for (const weapons::Rocket* r : before)
            if (!homing.count(r)) ++samsEnded;
        for (const weapons::Rocket* r : homing)
            if (!before.count(r)) ++samLaunched;

        const float lost = health - own->target->GetHealth(nullptr);
        if (lost > 0.0f) {
            // The drop is so many SAM rockets (700) and turret shots (15) of those that ended.
            const int rockets = int(lost / 700.0f + 0.01f);
            const float rest = lost - 700.0f * float(rockets);
            const int shots = int(std::lround(rest / 15.0f));
            EXPECT_LE(rockets, samsEnded) << "a drop of " << lost << " with no SAM rocket ending";
            EXPECT_NEAR(rest, 15.0f * float(shots), 0.01f) << "a drop of " << lost;
            EXPECT_LE(shots, shotsEnded) << "a drop of " << lost << " with too few turret shots ending";
            samHits += rockets;
            turretHits += shots;
            // Only what the hits that ended in this frame explain.
            accounted += 700.0f * float(std::min(rockets, samsEnded)) + 15.0f * float(std::min(shots, shotsEnded));
            if (rockets > 0) {
                if (flaredPassed && before.count(flared) && !homing.count(flared)) flaredStruckLater = true;
                std::printf("SAM rocket struck at frame %d: health %.0f\n", i, own->target->GetHealth(nullptr));
                if (!hitPictured) {
                    hitPictured = true;
                    Picture("sam_hit");
                }
            }
        }

        // The flared rocket's course while the flare burns: straight on, whichever way the
        // aircraft turns (gravity bends its path down only).
        if (flareOut && own->flareTimer > 0.0f && flying(flared)) {
            const auto overGround = [](const Vector3& v) { return Vector3(v.x, 0.0f, v.z); };
            const Vector3 way = overGround(flared->position - flaredLast);
            const Vector3 ownWay = overGround(BodyPosition(*own->target) - ownLast);
            if (way.Dot(way) > 1.0f && ownWay.Dot(ownWay) > 1.0f) {
                if (!headingKnown) {
                    flaredHeading = way;
                    ownHeading = ownWay;
                    headingKnown = true;
                } else {
                    flaredTurn = std::max(flaredTurn, degreesBetween(way, flaredHeading));
                    ownTurn = std::max(ownTurn, degreesBetween(ownWay, ownHeading));
                }
            }
            flaredLast = flared->position;
            ownLast = BodyPosition(*own->target);
        }
        // The flared rocket: how near it comes while the flare works, and that it then draws away.
        if (flareOut && !flaredPassed && flying(flared)) {
            const float d = Distance(flared->position, BodyPosition(*own->target));
            flaredClosest = std::min(flaredClosest, d);
            if (!flaredPictured && d < 700.0f && own->flareTimer < 1.9f) {
                flaredPictured = true;
                Picture("flare");
            }
            if (d > flaredClosest + 1500.0f) {
                flaredPassed = true;
                EXPECT_GT(own->flareTimer, 0.0f) << "it drew away while the flare still burnt";
                EXPECT_EQ(samHits, samHitsAtFlare) << "a SAM rocket struck through the flare";
                keys = {Key::F1};
                std::printf("flared rocket passed: closest %.0f, now %.0f, health %.0f\n", flaredClosest, d,
                            own->target->GetHealth(nullptr));
            }
        }
        done = flaredPassed && pilot->warnings[player::Player::WarningDamage].active != 0;
        if (own->target->GetHealth(nullptr) <= 0.0f) break;
    }
    std::printf("turret hits %d, SAM hits %d, SAM rockets launched at the aircraft %d, health %.0f; the flared "
                "rocket %s\n",
                turretHits, samHits, samLaunched, own->target->GetHealth(nullptr),
                flaredStruckLater ? "came back when the flare had burnt out and struck" : "never struck");

    EXPECT_GE(samHitsAtFlare, 1) << "the first SAM rocket, not flared, struck";
    EXPECT_GT(turretHits, 0) << "no turret shot struck";
    EXPECT_TRUE(flareOut) << "no flare from Space for the second SAM rocket";
    EXPECT_TRUE(flaredPassed) << "the flared rocket never drew away";
    EXPECT_GT(flaredClosest, 60.0f) << "it came within the fuse or the contact";
    std::printf("while the flare burnt the flared rocket turned %.2f degrees off its course at the flare, the "
                "aircraft %.1f\n",
                flaredTurn, ownTurn);
    EXPECT_TRUE(headingKnown) << "the flared rocket was not seen flying while the flare burnt";
    EXPECT_GT(ownTurn, 10.0f) << "the aircraft flew straight: a rocket after it need not have turned";
    EXPECT_LT(flaredTurn, 1.0f) << "the flared rocket still turned after the aircraft";
    EXPECT_FALSE(flaredStruckLater) << "the flared rocket took the aircraft up again";
    EXPECT_TRUE(flaredPictured);
    EXPECT_GT(own->target->GetHealth(nullptr), 0.0f) << "the aircraft came through";
    EXPECT_NEAR(full - own->target->GetHealth(nullptr), accounted, 0.5f) << "every loss was a hit";
    ASSERT_NE(pilot->warnings[player::Player::WarningDamage].active, 0) << "no damage warning";
    EXPECT_LT(own->target->GetHealth(nullptr), 0.4f * full);
    // The nose view (back since the flared rocket passed) with the warning at the bottom left.
    const RenderFacility::PixelArray warned = Picture("damage_warning");
    EXPECT_GT(WarningRed(warned, frontendtest::Height - 160, frontendtest::Height - 100, 220), 100)
        << "the damage warning on the screen";
}

// The missile-lock warning as a person answers it. The aircraft circles high over a SAM site
// in the game's short frames; on every frame in which a SAM site holds its missile lock on it
// (the site's own mark, not the aircraft's warning state) the screen shows the red "MISSILE
// LOCK" at the strength its blink gives it: in the bright part of each blink it is there, red,
// in the picture of that frame. The first
// warning is answered with Space half a second after it appears, a person's reaction: the SAM
// rocket launched on that lock never strikes. The next lock, some seconds later, is not
// answered: the time from its warning to its strike is what a person has to see it and drop a
// flare.
//
// Picture "defences_lock_warning": the first frame of the first warning, "MISSILE LOCK" at the
// bottom left; "defences_lock_unshown", only when it fails: the first frame of a lock without it.
TEST_F(DefencesInPlay, EveryLockIsShownAndAFlareHalfASecondAfterTheWarningDrawsTheRocketOff) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(1, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    World& world = menus_->gameScreen->world;
    ASSERT_FALSE(world.samSites.empty());
    weapons::SamRocketManager* sams = weapons::SamRocketManager::Installed();
    ASSERT_NE(sams, nullptr);
    auto* pilot = dynamic_cast<player::Player*>(menus_->gameScreen->player);
    ASSERT_NE(pilot, nullptr);
    Tap(Key::Digit6);

    // The SAM site nearest the start.
    defences::SamSite* site = nullptr;
    float nearest = 1e30f;
    for (const auto& unit : world.samSites)
        if (auto* candidate = dynamic_cast<defences::SamSite*>(unit.get())) {
            const float d = BearingOf(*own, BodyPosition(*candidate->target)).distance;
            if (d < nearest) {
                nearest = d;
                site = candidate;
            }
        }
    ASSERT_NE(site, nullptr);
    const Vector3 centre = BodyPosition(*site->target);
    std::printf("SAM site at %.0f %.0f %.0f, %.0f away\n", centre.x, centre.y, centre.z, nearest);

    const int reaction = int(std::lround(0.5f / Dt));
    int frame = 0, warnings = 0, unshown = 0, firstWarning = -1, secondWarning = -1, flareFrame = -1;
    int strikesAfterFlare = 0, secondStrike = -1, lockFrames = 0, brightFrames = 0, unwarned = 0;
    bool wasShown = false, pictured = false, unshownPictured = false;
    float clock = 0.0f;  // seconds of play flown
    std::set<const weapons::Rocket*> known;
    int launchedAfterFirst = 0;
    std::vector<int> keys, held;
    for (int i = 0; i < 4000 && secondStrike < 0; ++i) {
        const Vector3 from = BodyPosition(*own->target);
        step_ = Flat(from, centre) < 9000.0f ? Dt : 0.1f;
        if (flareFrame < 0 && firstWarning >= 0 && frame - firstWarning >= reaction) {
            flareFrame = frame;
            keys = {Key::Space};
        }
        for (int k : keys) Key(k, true);
        const float health = own->target->GetHealth(nullptr);
        Steer(Circling(*own, centre, 1500.0f, 2200.0f));
        ++frame;
        clock += step_;
        for (int k : held) Key(k, false);
        held = keys;
        keys.clear();

        // The seeker's lock: a SAM site that marked the aircraft as locked on in this frame.
        bool locked = false;
        for (const auto& unit : world.samSites)
            if (auto* s = dynamic_cast<defences::SamSite*>(unit.get()); s != nullptr && s->markedOn == own->target.get())
                locked = true;
        if (locked) {
            ++lockFrames;
            // The cockpit's warning state, every frame of the lock.
            if (pilot->missileTonePlaying == 0) ++unwarned;
            // What the frame drew, in the bright part of the message's blink.
            if (pilot->lockBlinkTimer > BrightBlink) {
                ++brightFrames;
                const RenderFacility::PixelArray seen = Capture();
                if (LockRed(seen, frontendtest::Height - 200, frontendtest::Height - 40, 240) < 100) {
                    ++unshown;
                    std::printf("a lock without its warning on the screen at %.2f s\n", double(clock));
                    if (!unshownPictured) {
                        unshownPictured = true;
                        testing::SavePpm("pictures", "defences_lock_unshown", seen, frontendtest::Width,
                                         frontendtest::Height);
                    }
                }
            }
        }
        const bool shown = pilot->missileTonePlaying != 0;
        if (shown && !wasShown) {
            ++warnings;
            std::printf("warning %d at %.2f s\n", warnings, double(clock));
            if (firstWarning < 0) {
                firstWarning = frame;
                if (!pictured) {
                    pictured = true;
                    const RenderFacility::PixelArray seen = Picture("lock_warning");
                    EXPECT_GT(WarningRed(seen, frontendtest::Height - 200, frontendtest::Height - 40, 240), 100)
                        << "no missile-lock message on the screen";
                }
            } else if (secondWarning < 0 && frame - firstWarning > int(3.0f / Dt)) {
                // The next lock's warning: let through.
                secondWarning = frame;
            }
        }
        wasShown = shown;
        for (const auto& r : sams->active)
            if (r->active && !known.count(r.get())) {
                known.insert(r.get());
                if (firstWarning >= 0 && frame - firstWarning <= int(3.0f / Dt)) ++launchedAfterFirst;
            }
        const float lost = health - own->target->GetHealth(nullptr);
        if (lost >= 699.0f) {
            std::printf("SAM rocket struck at %.2f s\n", double(clock));
            if (secondWarning >= 0)
                secondStrike = frame;
            else if (firstWarning >= 0 && frame - firstWarning <= int(3.0f / Dt))
                ++strikesAfterFlare;
        }
        ASSERT_GT(own->target->GetHealth(nullptr), 0.0f) << "the aircraft went down";
    }
    ASSERT_GE(firstWarning, 0) << "no missile lock over the SAM site";
    ASSERT_GE(flareFrame, 0);
    std::printf("%d frames of a SAM site's lock, %d of them in the bright part of the blink\n", lockFrames,
                brightFrames);
    EXPECT_EQ(unwarned, 0) << "frames of a SAM site's missile lock without the cockpit's warning";
    EXPECT_EQ(unshown, 0) << "frames of a SAM site's missile lock without the warning on the screen";
    // The blink runs: its bright part is a fifth of each second.
    EXPECT_GE(brightFrames * 10, lockFrames) << "the lock message's blink hardly ever bright";
    EXPECT_GT(launchedAfterFirst, 0) << "no SAM rocket launched on the first lock";
    EXPECT_EQ(strikesAfterFlare, 0) << "the flare half a second after the warning did not draw the rocket off";
    ASSERT_GE(secondWarning, 0) << "no second warning";
    ASSERT_GE(secondStrike, 0) << "the unanswered rocket never struck";
    const float warned = float(secondStrike - secondWarning) * Dt;
    std::printf("%d warnings; the unanswered rocket struck %.2f s after its warning\n", warnings, double(warned));
    EXPECT_GE(warned, 0.5f + 2.0f * Dt) << "less than a reaction and a flare's start between warning and strike";
}

// One stall of 0.6 s of the player's time in the middle of a SAM site's lock on the aircraft,
// circling over the site as above: the world's physics takes at most 12 of its steps of 1/60 s
// in a frame (0.2 s of play), and the game's clocks drop what it drops, so the lock still holds
// for a second of the world's time before the launch; it is not cut short by the part of the
// stall the world never flew. The world's time is the physics steps' own count.
TEST_F(DefencesInPlay, ASamSitesLockTakesASecondOfTheWorldsTimeThroughAStall) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(1, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    World& world = menus_->gameScreen->world;
    Tap(Key::Digit6);
    defences::SamSite* site = NearestSamSite();
    ASSERT_NE(site, nullptr);
    const Vector3 centre = BodyPosition(*site->target);

    struct StepClock final : StepListener {
        void OnStep(float seconds) override { total += double(seconds); }
        double total = 0.0;
    } steps;
    auto& listeners = world.physicsWorld->stepListeners;
    listeners.push_back(&steps);
    struct Unlisten {
        std::vector<StepListener*>& list;
        StepListener* listener;
        ~Unlisten() { list.erase(std::remove(list.begin(), list.end(), listener), list.end()); }
    } unlisten{listeners, &steps};

    const auto building = [&] {
        return site->lockedOn == own->target.get() &&
               site->launcher->reloadTimer + defences::SamSite::LockSeconds > site->launcher->reloadInterval;
    };
    bool wasBuilding = false, stalled = false, broken = false;
    double lockStart = -1.0, launch = -1.0;
    float clockStart = 0.0f, clockAtLaunch = 0.0f;
    for (int i = 0; i < 4000 && launch < 0.0; ++i) {
        const Vector3 from = BodyPosition(*own->target);
        step_ = Flat(from, centre) < 9000.0f ? Dt : 0.1f;
        // The frame after the one the lock began in stalls.
        if (lockStart >= 0.0 && !stalled) {
            step_ = 0.6f;
            stalled = true;
        }
        const double before = steps.total;
        const float clockBefore = Clock();
        const float reload = site->launcher->reloadTimer;
        Steer(Circling(*own, centre, 1500.0f, 2200.0f));
        ASSERT_GT(own->target->GetHealth(nullptr), 0.0f) << "the aircraft went down";
        if (lockStart >= 0.0 && site->launcher->reloadTimer < reload) {
            // Launched in this frame's update, before its physics steps.
            launch = before;
            clockAtLaunch = clockBefore;
            break;
        }
        const bool now = building();
        if (now && !wasBuilding && lockStart < 0.0) {
            // The lock began in this frame's update, before its physics steps.
            lockStart = before;
            clockStart = clockBefore;
        } else if (lockStart >= 0.0 && !now) {
            broken = true;
        }
        wasBuilding = now;
    }
    ASSERT_GE(lockStart, 0.0) << "no lock over the SAM site";
    ASSERT_GE(launch, 0.0) << "no launch after the lock";
    ASSERT_FALSE(broken) << "the lock broke off before the launch: the circle left the site's reach";
    const double worldTime = launch - lockStart;
    std::printf("lock to launch through a stall of 0.6 s: %.3f s of the world's time, %.3f s on the mission clock\n",
                worldTime, double(clockAtLaunch - clockStart));
    // The world's steps run behind the clocks by the part of a step a frame leaves over.
    EXPECT_GE(worldTime, double(defences::SamSite::LockSeconds - units::FlightStepSeconds));
    EXPECT_NEAR(worldTime, double(clockAtLaunch - clockStart), double(units::FlightStepSeconds));
}

}  // namespace
}  // namespace zk
