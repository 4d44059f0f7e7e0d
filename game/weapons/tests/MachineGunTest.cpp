// The machine gun: how often it leaves tracers, which contacts count as hits, what a hit does to
// live targets, ground targets, map objects and projectiles, the kill reports, the ricochet
// sounds, and what its teardown gives back. The physics world is real; the contacts are either
// made by a step or handed to the gun the way the step hands them.
#include "game/world/testing/NeutralGameApp.h"
#include "game/weapons/MachineGun.h"
#include "game/weapons/TracerManager.h"

#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameAppServices.h"
#include "game/world/interfaces/GameScreenInterface.h"
#include "game/world/GameServices.h"
#include "game/world/GroundHitEmitter.h"
#include "game/world/Target.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/SoundGroup.h"
#include "engine/audio/WavLoader.h"
#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/testing/RecordingRenderFacility.h"
#include "engine/net/NetClient.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Mesh.h"
#include "engine/render/TransformStack.h"
#include "engine/render/tests/TextureTestSupport.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace zk {
namespace {

using weapons::MachineGun;

// The aircraft as the gun sees it: a target body, a replication id and the kill messages sent.
class StubFighter final : public Fighter {
public:
    // Only the pointer is kept, so the Target has to outlive the stub.
    StubFighter(Target* t, int32_t id) : target(t), netId(id) {}
    RigidBody* GetTargetBody() override { return &target->body; }
    bool IsHealthRemote() override { return false; }
    float GetThrottle() const override { return 4.0f; }
    const FighterTrail* GetTrail() const override { return nullptr; }
    float GetEngineValue() const override { return 0.0f; }
    float GetEngineMaximum() const override { return 1.0f; }
    int32_t GetNetId() const override { return netId; }
    // Nothing is sent. The pairs are kept shooter first, then victim, which is the order the kill
    // test compares with (7, 9).
    void SendKillBy(int32_t shooterId, int32_t victimId) override { kills.push_back({shooterId, victimId}); }

    Target* target;
    int32_t netId;
    std::vector<std::pair<int32_t, int32_t>> kills;
};

// Knows just the targets a test enters in byTarget. The pointers in it are borrowed, so an entry
// has to go before its fighter or its target does.
class StubFighters final : public FighterManager {
public:
    void Update(World*, Camera*, float) override {}
    void ReleaseAllFighters() override {}
    Fighter* GetPlayerFighter() override { return player; }
    // A target without an entry gives null, and that is how a ship or a turret's box is told apart
    // from a fighter in these tests.
    Fighter* FindFighter(Target* t) override
    {
        auto it = byTarget.find(t);
        return it == byTarget.end() ? nullptr : it->second;
    }
    std::map<Target*, Fighter*> byTarget;
    Fighter* player = nullptr;
};

// The client decides the kind of game: the kill test leaves it null for single player and fills it
// for a network game.
class StubScreen final : public GameScreen {
public:
    NetClient* GetNetClient() override { return client.get(); }
    std::unique_ptr<NetClient> client;
};

// Hands the gun its screen and effects group and counts the player's kills. The members are public
// so that a test can switch the network client, set the volume or clear the count between cases.
class StubApp final : public zk::testing::NeutralGameApp {
public:
    GameScreen* GetGameScreen() override { return &screen; }
    MissionLoadingScreen* GetMissionLoadingScreen() override { return nullptr; }
    SoundGroup* GetEffectsGroup() override { return &effects; }
    void CountPlayerKill() override { ++playerKills; }
    StubScreen screen;
    SoundGroup effects;
    int playerKills = 0;
};

// Records the one-shot 3D sounds.
class PlayLog final : public AudioFacility {
public:
    using AudioFacility::PlaySound3D;
    void Init(int, Window*) override {}
    void Update(float) override {}
    Sound* CreateSound(SoundDesc&) override { return nullptr; }
    void DestroySound(Sound*) override {}
    void PlaySound3D(SoundDesc& desc, const Vector3* position, float nearDistance, float farDistance,
                     float volume) override
    {
        // The path and the position are copied, since the description and the pointer belong to
        // the caller. The time comes from `now`, which the test moves by hand because Update does
        // nothing here.
        plays.push_back(Play{std::string(desc.path.View()), *position, nearDistance, farDistance, volume, now});
    }
    void PlaySound(SoundDesc&, float) override {}
    void SetMasterVolume(float) override {}
    struct Play {
        std::string path;
        Vector3 position;
        float nearDistance, farDistance, volume, time;
    };
    std::vector<Play> plays;
    float now = 0.0f;
};

// Counts what the listeners of a hit object are told.
class CountingListener final : public CollisionListener {
public:
    // Both bits are set so that a test can tell the two calls apart: the map object test expects
    // one touch and no contact.
    CountingListener() { mask = MaskOnTouch | MaskOnContact; }
    void OnTouch(CollisionObject* self, CollisionObject* other) override { touches.push_back({self, other}); }
    bool OnContact(CollisionObject* self, CollisionObject* other, Vector3*, Vector3*, float*) override
    {
        // Position, normal and depth are left as they came, so a listener here cannot change what
        // the gun does with the contact afterwards.
        contacts.push_back({self, other});
        return true;
    }
    std::vector<std::pair<CollisionObject*, CollisionObject*>> touches, contacts;
};

class StubMesh final : public Mesh {
public:
    void Update(float) override {}
    void Render() override { ++renders; }
    Mesh* Clone() override { return new StubMesh; }
    int renders = 0;
};

// Stands in for the loader with a single shared mesh, and notes loads and releases so that a test
// can check they balance.
class StubMeshes final : public MeshFactory {
public:
    Mesh* Load(const SharedString& name, const int32_t*, bool) override
    {
        loads.emplace_back(name.View());
        // The mesh is a member and stays owned by the factory, which is why ReleaseResource only
        // notes the pointer and deletes nothing.
        return &mesh;
    }
    // Goes through Load, so a lookup is noted in `loads` as well. One entry there means one
    // request in total, whichever of the two calls made it.
    Mesh* Get(const SharedString& name, bool cache) override { return Load(name, nullptr, cache); }
    Mesh* CreateDefault(const void*) override { return nullptr; }
    Mesh* CreateDefault() override { return nullptr; }
    void Release(const SharedString&) override {}
    void ReleaseResource(Mesh* m) override { released.push_back(m); }
    StubMesh mesh;
    std::vector<std::string> loads;
    std::vector<Mesh*> released;
};

// A gun that notes every object the step reports to it.
class WatchedGun final : public MachineGun {
public:
    using MachineGun::MachineGun;
    bool OnContact(CollisionObject* self, CollisionObject* other, Vector3* position, Vector3* normal,
                   float* depth) override
    {
        // Noted before the gun decides anything, so contacts it then discards are listed too.
        seen.push_back(other);
        return MachineGun::OnContact(self, other, position, normal, depth);
    }
    std::vector<CollisionObject*> seen;
};

// Puts a small game around the gun: stub meshes, fighters and app, but a real tracer manager, hit
// emitter and physics world. The members are destroyed after the destructor's body, in reverse
// order of declaration, so the engine, the world and the meshes still exist while the globals are
// reset.
class MachineGunTest : public ::testing::Test {
protected:
    MachineGunTest()
    {
        // The factory is a global pointer, so the old one is saved here and put back in the
        // destructor. Otherwise later tests would reach into a destroyed fixture.
        previousMeshes_ = MeshFactory::instance;
        MeshFactory::instance = &meshes;
        ResetGameGlobals();
        auto f = std::make_unique<StubFighters>();
        // The globals take ownership below. The raw pointers kept here and for the tracers are
        // valid only until ResetGameGlobals runs in the destructor.
        fighters = f.get();
        Globals().fighterManager = std::move(f);
        auto t = std::make_unique<weapons::TracerManager>();
        tracers = t.get();
        Globals().tracerManager = std::move(t);
        Globals().groundHitEmitter = std::make_unique<GroundHitEmitter>();
        GameServices services;
        services.app = &app;
        InstallGameServices(services);
        engine->frameTime = Dt;
    }
    ~MachineGunTest() override
    {
        // The globals go first, while the services and the stub mesh factory are still in place
        // for whatever their teardown calls.
        ResetGameGlobals();
        InstallGameServices(GameServices{});
        MeshFactory::instance = previousMeshes_;
    }

    // A unit's record over a box at the point, its body frozen.
    std::unique_ptr<Target> Unit(const char* kind, const Vector3& at, float health = 1000.0f)
    {
        auto t = std::make_unique<Target>(new CollisionBox(Vector3(40, 40, 40)), SharedString(kind), health, 0);
        t->body.SetPosition(at);
        t->body.Disable();
        t->body.AddToWorld();
        return t;
    }
    // Makes the target count as a fighter: `stubs` owns the new object and byTarget lends it to
    // FindFighter. Whoever clears `stubs` has to clear byTarget as well.
    StubFighter* AsFighter(Target* t, int32_t id)
    {
        stubs.push_back(std::make_unique<StubFighter>(t, id));
        fighters->byTarget[t] = stubs.back().get();
        return stubs.back().get();
    }
    // One frame of the gun's owner: the timers advance and the ray follows the nose (-z).
    void Frame(MachineGun& gun) { gun.Aim(Vector3(0, 0, 0), Quaternion()); }
    // The step's call for a contact of the ray with `other`.
    bool Contact(MachineGun& gun, CollisionObject* other, Vector3 at = Vector3(0, 0, -500),
                 Vector3 normal = Vector3(0, 0, 1))
    {
        // The point and the normal were passed by value, so the gun gets pointers to copies that
        // it may overwrite without touching the caller's vectors.
        float depth = 0.0f;
        return gun.OnContact(gun.Ray(), other, &at, &normal, &depth);
    }
    // The emitter is shared by all the cases of a test, so the tests compare with a count taken
    // just before the contact, not with a fixed number.
    size_t Sparks() const { return Globals().groundHitEmitter->GetActive().size(); }

    // The default frame time. Three frames make 0.09 s and four make 0.12 s, which lie on either
    // side of the gun's 0.1 s limits.
    static constexpr float Dt = 0.03f;
    StubMeshes meshes;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    PhysicsWorld physics;
    StubApp app;
    StubFighters* fighters = nullptr;
    weapons::TracerManager* tracers = nullptr;
    std::vector<std::unique_ptr<StubFighter>> stubs;

private:
    MeshFactory* previousMeshes_ = nullptr;
};

TEST_F(MachineGunTest, TracersComeAtMostOncePerIntervalAndEveryCallShowsTheMuzzleFlash)
{
    struct Case {
        const char* name;
        bool along;
        float dt;
        int period;  // frames from one tracer to the next
    };
    // A fighter's gun waits more than 0.1 s, a turret's or ship's more than 0.025 s.
    const Case cases[] = {{"fighter 0.03", false, 0.03f, 4}, {"fighter 0.06", false, 0.06f, 2},
                          {"along 0.03", true, 0.03f, 1},    {"along 0.02", true, 0.02f, 2},
                          {"along 0.01", true, 0.01f, 3}};
    // The period is the first whole number of frames that exceeds the wait. For a fighter at 0.03
    // s, three frames give 0.09 and four give 0.12, so 4; at 0.06 s it is 2. Along a direction,
    // 0.03 already exceeds 0.025, while 0.02 needs two frames (0.04) and 0.01 needs three (0.03).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->frameTime = c.dt;
        MachineGun gun(nullptr, Vector3(15, 5, -35));
        // The gun is new in each case but the tracer manager is not, so tracers of earlier cases
        // have to be subtracted.
        const size_t before = tracers->active.size();
        std::vector<int> shotFrames;
        for (int frame = 0; frame < 24; ++frame) {
            Frame(gun);
            const size_t had = tracers->active.size();
            if (c.along)
                gun.FireShotAlong(Vector3(0, 100, 0), Vector3(0, 0, -1));
            else
                gun.FireShot(Vector3(0, 100, 0), Quaternion(), Vector3(0, 0, -700), 1);
            EXPECT_TRUE(gun.firing);
            if (tracers->active.size() > had) {
                shotFrames.push_back(frame);
                EXPECT_TRUE(gun.shotPending);
            }
            // Cleared by hand so that the check above proves this frame's call set it, also in the
            // frames that leave no tracer.
            gun.firing = false;
        }
        // Has to stop the test here, because front() on an empty vector is undefined.
        ASSERT_FALSE(shotFrames.empty());
        EXPECT_EQ(shotFrames.front(), 0) << "a fresh gun fires at once";
        for (size_t i = 1; i < shotFrames.size(); ++i)
            EXPECT_EQ(shotFrames[i] - shotFrames[i - 1], c.period);
        // The total growth equals the number of frames that showed growth, so no call added two
        // tracers at once.
        EXPECT_EQ(tracers->active.size() - before, shotFrames.size());
    }
}

TEST_F(MachineGunTest, TracersStartAtTheMountTurnedByTheOwnerOrAtTheOriginAlongTheDirection)
{
    MachineGun gun(nullptr, Vector3(15, 5, -35));
    Frame(gun);
    // A quarter turn to the left: the nose (-z) swings to -x, the mount's +x to +z.
    gun.FireShot(Vector3(100, 200, 300), Quaternion(Vector3(0, 1, 0), 1.5707964f));
    ASSERT_EQ(tracers->active.size(), 1u);
    const weapons::TracerRecord* t = tracers->active.back();
    // The mount (15, 5, -35) turns to (-35, 5, -15). Added to the owner's position (100, 200, 300)
    // this gives (65, 205, 285).
    EXPECT_NEAR(t->position.x, 100.0f - 35.0f, 1e-3f);
    EXPECT_NEAR(t->position.y, 205.0f, 1e-3f);
    EXPECT_NEAR(t->position.z, 300.0f - 15.0f, 1e-3f);
    EXPECT_NEAR(t->direction.x, -1.0f, 1e-5f);

    MachineGun turret(nullptr, Vector3(7, 7, 7));
    Frame(turret);
    turret.FireShotAlong(Vector3(1, 2, 3), Vector3(0, 0.6f, -0.8f));
    // FireShotAlong clears the mount given to the constructor. Were the offset of 7 still applied,
    // the tracer would start at y = 9 and not at 2.
    EXPECT_EQ(turret.mount.x, 0.0f) << "turret and ship guns fire from the origin";
    const weapons::TracerRecord* a = tracers->active.back();
    EXPECT_NEAR(a->position.y, 2.0f, 1e-5f);
    EXPECT_NEAR(a->direction.z, -0.8f, 1e-5f);
}

TEST_F(MachineGunTest, OnlyTheFirstQualifyingContactWithinATenthOfASecondHits)
{
    struct Case {
        const char* name;
        int framesAfterShot;  // frames of 0.03 s between the tracer and the contact
        bool clearedBefore;   // an earlier contact has handled the shot
        bool hits;
    };
    const Case cases[] = {{"at once", 0, false, true},
                          {"0.09 s later", 3, false, true},
                          {"0.12 s later", 4, false, false},
                          {"after the first", 1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto victim = Unit("Fighter", Vector3(0, 0, -500));
        MachineGun gun(nullptr, Vector3());
        Frame(gun);
        gun.FireShot(Vector3(), Quaternion());
        if (c.clearedBefore) {
            auto first = Unit("Ship", Vector3(0, 0, -400));
            Contact(gun, first->body.collisionObject);
            // If the first contact had left the shot pending, the case would not test what its
            // name says, so it stops here.
            ASSERT_FALSE(gun.shotPending);
        }
        for (int i = 0; i < c.framesAfterShot; ++i)
            Frame(gun);
        // Taken after the earlier contact, whose own spark must not count towards this one.
        const size_t sparks = Sparks();
        EXPECT_FALSE(Contact(gun, victim->body.collisionObject)) << "the ray never makes a joint";
        // A gun's default damage is 150, so one hit leaves 1000 - 150 = 850.
        EXPECT_EQ(victim->health, c.hits ? 850.0f : 1000.0f);
        EXPECT_EQ(Sparks(), sparks + (c.hits ? 1u : 0u));
    }
}

TEST_F(MachineGunTest, AShotHitsInTheStepOfItsOwnFrameHoweverLongTheFrameAndOnlyOnce)
{
    // A fighter's frame: the trigger fires, the flight update aims the gun (the timers take the
    // whole frame time), then the physics makes one step of that frame time.
    struct Case {
        const char* name;
        float dt;
        bool hitsNextFrame;  // a shot that found nothing in its own frame, in the frame after
    };
    const Case cases[] = {{"0.03 s frames", 0.03f, true},
                          {"0.15 s frames", 0.15f, false},
                          {"0.6 s frames", 0.6f, false},
                          {"clamped 1 s frames", 1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->frameTime = c.dt;
        auto shooter = Unit("Fighter", Vector3(0, 0, 0));
        auto victim = Unit("Fighter", Vector3(0, 0, -1000));
        WatchedGun gun(shooter->body.collisionObject, Vector3());
        gun.SetActive(true);
        Frame(gun);
        gun.FireShot(Vector3(), Quaternion());
        // This second aim comes after the shot and ages it by the whole frame. In a 0.15 s frame
        // the shot is already past the 0.1 s limit when the step runs, yet the step belongs to the
        // shot's own frame and must still hit.
        Frame(gun);
        physics.StepOnce(c.dt);
        // Exactly one entry: the step reported the victim once and did not report the shooter,
        // whose box the ray starts in.
        EXPECT_EQ(gun.seen, std::vector<CollisionObject*>{victim->body.collisionObject});
        EXPECT_EQ(victim->health, 850.0f);
        // The same shot met again, in its step or the next, takes nothing more.
        Contact(gun, victim->body.collisionObject);
        Frame(gun);
        // A second real step with the ray still active. The contact may occur again, but the shot
        // has been used up.
        physics.StepOnce(c.dt);
        EXPECT_EQ(victim->health, 850.0f) << "one hit per shot";

        // A shot whose own frame found nothing: at a long frame rate its time is over by the next.
        MachineGun miss(nullptr, Vector3());
        Frame(miss);
        miss.FireShot(Vector3(), Quaternion());
        Frame(miss);
        // Two frames have now passed since the shot. At 0.03 s it is 0.06 s old and still hits,
        // taking the victim from 850 to 700. At 0.15 s it is 0.3 s old, and the allowance for its
        // own frame no longer applies.
        Frame(miss);
        Contact(miss, victim->body.collisionObject);
        EXPECT_EQ(victim->health, c.hitsNextFrame ? 700.0f : 850.0f);
    }
}

TEST_F(MachineGunTest, TheRaysPairsAreSkippedHalfASecondAfterTheLastShot)
{
    MachineGun gun(nullptr, Vector3());
    EXPECT_TRUE(gun.IgnoreCollision(gun.Ray(), nullptr)) << "an idle gun's ray costs nothing";
    Frame(gun);
    gun.FireShot(Vector3(), Quaternion());
    EXPECT_FALSE(gun.IgnoreCollision(gun.Ray(), nullptr));
    // A quarter is exact in binary, so two such frames add up to exactly 0.5 s. The first leaves
    // the ray in use, and the second shows that the limit itself already counts as over.
    engine->frameTime = 0.25f;
    Frame(gun);
    EXPECT_FALSE(gun.IgnoreCollision(gun.Ray(), nullptr));
    Frame(gun);
    EXPECT_TRUE(gun.IgnoreCollision(gun.Ray(), nullptr));
}

TEST_F(MachineGunTest, TheRayInTheWorldHitsWhatLiesAheadButNeverItsOwner)
{
    physics.SetStepSize(0.01f);
    auto shooter = Unit("Fighter", Vector3(0, 0, 0));
    auto victim = Unit("Fighter", Vector3(0, 0, -1000));
    auto behind = Unit("Fighter", Vector3(0, 0, 1000));
    WatchedGun gun(shooter->body.collisionObject, Vector3(15, 5, -35));
    gun.SetActive(true);
    // SetActive is what puts the ray into the world. Without this check, an unlisted ray would
    // only show up later as a missing hit.
    ASSERT_TRUE(physics.IsListed(gun.Ray()));
    Frame(gun);
    gun.FireShot(Vector3(), Quaternion());
    physics.StepOnce(0.01f);
    EXPECT_EQ(gun.seen, std::vector<CollisionObject*>{victim->body.collisionObject})
        << "the owner starts inside the ray and is filtered out";
    EXPECT_EQ(shooter->health, 1000.0f);
    EXPECT_EQ(victim->health, 850.0f);
    // The ray runs from the gun towards -z only, so a unit at the same distance on the +z side is
    // not met.
    EXPECT_EQ(behind->health, 1000.0f);
    EXPECT_FALSE(gun.shotPending);

    // Even handed its owner directly, the gun changes nothing.
    Frame(gun);
    // Only 0.03 s have passed since the first shot, so this call is too early for a tracer. The
    // three frames below bring it to 0.12 s, and the call after them fires a new shot.
    gun.FireShot(Vector3(), Quaternion());
    for (int i = 0; i < 3; ++i)
        Frame(gun);
    gun.FireShot(Vector3(), Quaternion());
    // With no shot pending the gun would ignore any contact, and the checks below would pass
    // without testing the owner.
    ASSERT_TRUE(gun.shotPending);
    const size_t sparks = Sparks();
    Contact(gun, shooter->body.collisionObject);
    EXPECT_EQ(shooter->health, 1000.0f);
    // Meeting the owner does not use up the shot, so it can still hit something else.
    EXPECT_TRUE(gun.shotPending);
    EXPECT_EQ(Sparks(), sparks);

    gun.SetActive(false);
    EXPECT_FALSE(physics.IsListed(gun.Ray()));
    EXPECT_FALSE(gun.active);
}

// The listeners and the gun's damage are two separate losses: 150 for each listener, whatever
// gun.damage is, and then the damage once. From 1000 this gives 1000 - 150 - 150 = 700, 1000 - 300
// - 150 = 550 and 1000 - 300 - 15 = 685.
TEST_F(MachineGunTest, AGroundTargetLosesOneHundredFiftyPerListenerBeforeTheDamage)
{
    struct Case {
        int listeners;
        float damage;  // a gun turret's gun does 15
        float left;
    };
    for (const Case& c : {Case{1, 150.0f, 700.0f}, Case{2, 150.0f, 550.0f}, Case{2, 15.0f, 685.0f}}) {
        SCOPED_TRACE(c.listeners);
        auto site = Unit("Wumpel", Vector3(0, 0, -500));
        CollisionObject* box = site->body.collisionObject;
        box->userValue = 0x50;
        std::vector<std::unique_ptr<CountingListener>> listeners;
        for (int i = 0; i < c.listeners; ++i) {
            listeners.push_back(std::make_unique<CountingListener>());
            box->AddListener(listeners.back().get());
        }
        MachineGun gun(nullptr, Vector3());
        gun.damage = c.damage;
        Frame(gun);
        gun.FireShot(Vector3(), Quaternion());
        Contact(gun, box);
        EXPECT_EQ(site->health, c.left);
        for (const auto& l : listeners) {
            ASSERT_EQ(l->contacts.size(), 1u);
            // The roles are turned round compared with the gun's own callback: the listener gets
            // its own box first and the gun's ray as the other object.
            EXPECT_EQ(l->contacts[0].first, box);
            EXPECT_EQ(l->contacts[0].second, gun.Ray());
        }
    }
}

// A kill takes one of three ways. In single player only the player's kills of fighters are
// counted. In a network game the victim's fighter sends the message with both ids. A network
// shooter that is no fighter has no id to send, and the hit stops there.
TEST_F(MachineGunTest, KillsAreReportedOnceAndOnlyForFighters)
{
    struct Case {
        const char* name;
        bool network;
        bool shooterIsFighter;  // else a gun turret's box
        bool shooterIsPlayer;
        bool victimIsFighter;
        int playerKills;        // counted in single player
        bool reported;          // the victim's kill message in a network game
        bool sparkOnKill;
    };
    const Case cases[] = {
        {"player downs a fighter", false, true, true, true, 1, false, true},
        {"wingman downs a fighter", false, true, false, true, 0, false, true},
        {"player sinks a ship", false, true, true, false, 0, false, true},
        {"network fighter kill", true, true, false, true, 0, true, true},
        {"network turret kill", true, false, false, true, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.playerKills = 0;
        // The presence of a client is all that makes this case a network game.
        app.screen.client = c.network ? std::make_unique<NetClient>() : nullptr;
        auto shooter = Unit(c.shooterIsFighter ? "Fighter" : "Wumpel", Vector3(0, 0, 0));
        auto victim = Unit(c.victimIsFighter ? "Fighter" : "Ship", Vector3(0, 0, -500), 100.0f);
        // A turret's box gets no entry in byTarget, so a lookup of the shooter finds null.
        StubFighter* shooterFighter = c.shooterIsFighter ? AsFighter(shooter.get(), 7) : nullptr;
        StubFighter* victimFighter = c.victimIsFighter ? AsFighter(victim.get(), 9) : nullptr;
        fighters->player = c.shooterIsPlayer ? shooterFighter : nullptr;

        MachineGun gun(shooter->body.collisionObject, Vector3());
        Frame(gun);
        gun.FireShot(Vector3(), Quaternion());
        const size_t sparks = Sparks();
        Contact(gun, victim->body.collisionObject);
        // The unit starts with 100, so a single hit of 150 kills it and leaves -50. Health is not
        // held at 0.
        EXPECT_EQ(victim->health, -50.0f);
        EXPECT_EQ(Sparks(), sparks + (c.sparkOnKill ? 1u : 0u));
        // In the turret case the hit ends after the damage but before the spark and before the
        // shot is cleared, so the shot is still pending.
        EXPECT_EQ(gun.shotPending, !c.sparkOnKill) << "a kill that cannot be reported ends the hit";
        // The next hit takes health further below 0 but reports nothing again.
        for (int i = 0; i < 4; ++i)
            Frame(gun);
        gun.FireShot(Vector3(), Quaternion());
        Contact(gun, victim->body.collisionObject);
        EXPECT_EQ(victim->health, -200.0f);
        EXPECT_EQ(app.playerKills, c.playerKills);
        if (victimFighter != nullptr) {
            // Checked after both hits, so a second message for the same victim would make the size
            // 2. The assertion also guards the index below.
            ASSERT_EQ(victimFighter->kills.size(), c.reported ? 1u : 0u);
            if (c.reported)
                EXPECT_EQ(victimFighter->kills[0], std::make_pair(7, 9));
        }
        // The map and the player pointer only borrow the stubs, so they are emptied before the
        // stubs are freed. The targets used as keys also die at the end of this pass.
        fighters->byTarget.clear();
        fighters->player = nullptr;
        stubs.clear();
    }
    // The fixture's app would otherwise keep the last case's client until teardown.
    app.screen.client.reset();
}

TEST_F(MachineGunTest, MapObjectsProjectilesAndBarePlacesEachTakeTheirOwnPath)
{
    // A map box: its listeners are touched without another object, the spark rises 5.
    auto mapTarget = Unit("Static", Vector3(0, -1000, 0));
    CollisionBox mapBox(Vector3(50, 50, 50));
    // The link from the box to a target's body is what marks it as a map object here. The target's
    // own box lies far below, which does not matter because the contact is handed over directly.
    mapBox.ownerBody = &mapTarget->body;
    CountingListener mapListener;
    mapBox.AddListener(&mapListener);
    // A rocket in flight.
    ProjectileBody rocket(new CollisionSphere(5.0f));
    // No launcher is involved, so the tag that identifies the body as a projectile is set by hand.
    rocket.owner = OwnerTag{OwnerKind::Projectile, &rocket};
    rocket.Disable();
    // Terrain: no body at all.
    CollisionBox ground(Vector3(100, 1, 100));

    struct Case {
        const char* name;
        CollisionObject* other;
        bool pendingAfter;
        float sparkRise;  // the spark's height over the contact (the normal is straight up)
    };
    const Case cases[] = {{"map object", &mapBox, false, 5.0f},
                          {"projectile", rocket.collisionObject, false, 5.0f},
                          {"ground", &ground, true, 5.0f}};
    // All three leave a spark, but only the bare ground leaves the shot pending, so a shot that
    // grazes terrain can still hit a unit behind it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineGun gun(nullptr, Vector3());
        Frame(gun);
        gun.FireShot(Vector3(), Quaternion());
        const size_t sparks = Sparks();
        Contact(gun, c.other, Vector3(10, 20, 30), Vector3(0, 1, 0));
        EXPECT_EQ(gun.shotPending, c.pendingAfter);
        ASSERT_EQ(Sparks(), sparks + 1);
        // The contact is at y = 20, so the spark is expected at 25.
        EXPECT_NEAR(Globals().groundHitEmitter->GetActive().back()->position.y, 20.0f + c.sparkRise, 1e-4f);
    }
    ASSERT_EQ(mapListener.touches.size(), 1u);
    EXPECT_EQ(mapListener.touches[0].first, &mapBox);
    // Listeners of a map box must cope with a null other object, since the gun passes none.
    EXPECT_EQ(mapListener.touches[0].second, nullptr);
    EXPECT_TRUE(mapListener.contacts.empty());
    EXPECT_EQ(mapTarget->health, 1000.0f) << "the map target itself loses nothing here";
}

// The limit belongs to the gun and not to the surface, so ground and unit contacts are mixed here
// and have to share it.
TEST_F(MachineGunTest, RicochetsOfOneGunAreAtLeastATenthOfASecondApart)
{
    testing::DataDir data;
    std::filesystem::create_directories("Audio");
    for (int i = 0; i < 10; ++i) {
        const std::string name = "Audio/bullethit_reflected" + std::to_string(i) + ".wav";
        // Thirty-two silent samples are enough, because PlayLog only notes the request and plays
        // nothing.
        ASSERT_TRUE(WavWriter(1, 22050, 16).Write(SharedString(name.c_str()), std::vector<int16_t>(32, 0)));
    }
    // The factory is static and may hold sounds of other tests, so it is emptied before this
    // test's directory is added, and again at the end.
    SoundFactory::Clear();
    SoundFactory::AddLoader(std::make_unique<WavLoader>());
    SoundFactory::AddDirectory(SharedString("Audio"));
    auto owned = std::make_unique<PlayLog>();
    // The engine takes ownership in the next line. The raw pointer stays valid as long as
    // engine->audio is not replaced.
    PlayLog* audio = owned.get();
    engine->audio = std::move(owned);
    app.effects.SetVolume(0.5f);

    // A turret fires at the bare ground every frame of 0.02 s for a second; the ground keeps the
    // shot pending, so every frame has a contact.
    CollisionBox ground(Vector3(100, 1, 100));
    auto unit = Unit("Ship", Vector3(0, 0, -500));
    engine->frameTime = 0.02f;
    MachineGun gun(nullptr, Vector3());
    for (int frame = 0; frame < 50; ++frame) {
        audio->now = 0.02f * float(frame);
        Frame(gun);
        gun.FireShotAlong(Vector3(), Vector3(0, 0, -1));
        Contact(gun, &ground, Vector3(1, 2, 3));
        // Every fifth frame a unit is hit as well.
        if (frame % 5 == 0)
            Contact(gun, unit->body.collisionObject, Vector3(1, 2, 3));
    }
    ASSERT_GE(audio->plays.size(), 5u);
    // The frames run from 0 to 0.98 s. With a gap of five frames, sounds fall on frames 0, 5 and
    // so on to 45, which makes 10; with a gap of six there are 9.
    EXPECT_LE(audio->plays.size(), 10u);
    for (size_t i = 1; i < audio->plays.size(); ++i)
        EXPECT_GT(audio->plays[i].time - audio->plays[i - 1].time, 0.1f - 1e-4f);
    for (const PlayLog::Play& p : audio->plays) {
        // The files were written with lower-case names, but the path that reaches the audio
        // facility is in upper case, so the search text has to be too.
        EXPECT_NE(p.path.find("BULLETHIT_REFLECTED"), std::string::npos) << p.path;
        // The contacts are at y = 2 and the sound is 5 higher. The normal points along +z in these
        // contacts, so the rise follows the y axis and not the normal.
        EXPECT_EQ(p.position.y, 7.0f);
        EXPECT_EQ(p.nearDistance, 10000.0f);
        EXPECT_EQ(p.farDistance, 50000.0f);
        EXPECT_EQ(p.volume, 0.5f);
    }
    SoundFactory::Clear();
}

TEST_F(MachineGunTest, TheMuzzleFlashIsDrawnOnceAfterAShotAndTheLastGunGivesTheMeshBack)
{
    auto facility = std::make_unique<testing::RecordingRenderFacility>();
    TransformStack stack;
    // The facility keeps a plain pointer to this local stack, so it has to be destroyed before the
    // test returns.
    facility->transformStack = &stack;
    engine->renderFacility = std::move(facility);
    {
        auto shooter = Unit("Fighter", Vector3());
        auto first = std::make_unique<MachineGun>(shooter->body.collisionObject, Vector3(15, 5, -35));
        auto second = std::make_unique<MachineGun>(shooter->body.collisionObject, Vector3(-15, 5, -35));
        EXPECT_EQ(meshes.loads, std::vector<std::string>{"Models\\gunmouth.ZKM"}) << "one load for all guns";
        EXPECT_EQ(first->Muzzle(), &meshes.mesh);

        Matrix identity;
        first->Render(Vector3(), identity);
        EXPECT_EQ(meshes.mesh.renders, 0) << "no flash without a shot";
        Frame(*first);
        first->FireShot(Vector3(), Quaternion());
        first->Render(Vector3(), identity);
        // The second call draws nothing, because the first one used up the flash. One shot
        // therefore gives one frame of flash.
        first->Render(Vector3(), identity);
        EXPECT_EQ(meshes.mesh.renders, 1);
        // The matrices pushed for the flash have all been popped again. A leftover one would shift
        // whatever is drawn next.
        EXPECT_EQ(stack.depth, 0);

        first->SetActive(true);
        second->SetActive(true);
        const size_t listed = physics.objects.size();
        // The guns share one mesh, so the first to go may only take its own ray out of the world.
        // The mesh goes back with the second.
        first.reset();
        EXPECT_EQ(physics.objects.size(), listed - 1) << "the ray leaves the world with its gun";
        EXPECT_TRUE(meshes.released.empty()) << "the other gun still draws it";
        second.reset();
        EXPECT_EQ(meshes.released, std::vector<Mesh*>{&meshes.mesh});
        // A step with both guns gone shows that the world kept no pointer to a deleted ray.
        physics.StepOnce(0.01f);
    }
    // Done here and not left to the fixture, whose engine outlives the local stack that the
    // facility points to.
    engine->renderFacility.reset();
}

} // namespace
} // namespace zk
