/*
 * Checks where the crosshair draws its mark and which of two textures it picks. A recording
 * texture factory is swapped in before the crosshair is built, so its two handles can be told
 * apart by address, and a recording renderer notes the texture and position of the mark. Position
 * tests aim a camera and compare with pixels worked out by hand. Lock tests install a fighter
 * manager in the globals, through which the crosshair finds the player; the lock comes first from
 * a plain flag, then from a real seeker stepped through a physics world.
 */
#include "game/weapons/Crosshair.h"
#include "game/weapons/TargetSeeker.h"
#include "game/weapons/tests/RocketTestSupport.h"

#include "engine/base/SpriteRenderer.h"
#include "engine/base/TextureFactory.h"
#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameServices.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace zk::weapons {
namespace {

// Hands out a new empty handle per request, as the file factory does, and notes the names.
class NamedTextures final : public TextureFactory {
public:
    TextureHandle* Load(const SharedString& name, const uint32_t*, bool) override { return Get(name, true); }
    // A fresh handle per request gives the two marks different addresses, which is what lets the
    // lock tests compare textures by pointer.
    TextureHandle* Get(const SharedString& name, bool) override
    {
        requested.emplace_back(name.CStr());
        return new TextureHandle();
    }
    void Release(const SharedString&) override {}
    void ListLoaded() override {}
    void ListUnused() override {}
    std::vector<std::string> requested;
};

// One recorded draw. The texture pointer is borrowed and serves only for comparison.
struct Mark {
    TextureHandle* texture;
    float x;
    float y;
};

// Records only aligned texture draws; the other overrides do nothing, so drawing by another route
// would show up as a missing mark.
class MarkRecorder final : public SpriteRenderer {
public:
    void DrawTexture(TextureHandle*, const Rect*, const float*, const uint8_t*, int) override {}
    void DrawTextureStretched(TextureHandle*, const Rect*, const FloatRect*, const uint8_t*, int) override {}
    void DrawTextureTransformed(TextureHandle*, const Rect*, const float*, const float*, const uint8_t*,
                                int) override {}
    void FillRectF(const FloatRect*, const uint8_t*, Shader*) override {}
    void FillRect(const FloatRect*, const uint8_t*) override {}
    void DrawTextureFullScreen(TextureHandle*, const uint8_t*, int) override {}
    void DrawSprite(Sprite*, const Rect*, const float*, const uint8_t*, int) override {}
    void DrawTextureAligned(TextureHandle* texture, const Rect* source, int imageAlign, const float* at,
                            int screenAlign, const uint8_t* colour, int blend) override
    {
        // The position is copied out because `at` points into the caller's storage. Recording
        // comes before the checks, and those do not stop the test, so the count of marks stays
        // right even if an argument is wrong.
        marks.push_back({texture, at[0], at[1]});
        EXPECT_EQ(source, nullptr);
        EXPECT_EQ(imageAlign, 18);
        EXPECT_EQ(screenAlign, 9);
        EXPECT_EQ(colour, nullptr);
        EXPECT_EQ(blend, 1);
    }
    void DrawSpriteAligned(Sprite*, const Rect*, int, const float*, int, const uint8_t*, int) override {}
    void DrawTextureTransformedAligned(TextureHandle*, const Rect*, const float*, const float*, int,
                                       const uint8_t*, int) override {}
    void FillRectAligned(const FloatRect*, int, const uint8_t*) override {}
    void DrawText(const SharedString&, const float*, int, const uint8_t*, Font*, bool) override {}
    void DrawTextRange(const SharedString&, const Range*, const float*, int, const uint8_t*, Font*,
                       bool) override {}
    std::vector<Mark> marks;
};

// A fighter whose lock is set by hand, so the choice of mark can be tested without a seeker or
// physics.
class SeekingFighter final : public Fighter {
public:
    RigidBody* GetTargetBody() override { return nullptr; }
    bool IsHealthRemote() override { return false; }
    float GetThrottle() const override { return 4.0f; }
    const FighterTrail* GetTrail() const override { return nullptr; }
    float GetEngineValue() const override { return 0.0f; }
    float GetEngineMaximum() const override { return 0.0f; }
    bool IsSeekerLocked() const override { return locked; }
    bool locked = false;
};

class PlayerOnlyManager final : public FighterManager {
public:
    void Update(World*, Camera*, float) override {}
    void ReleaseAllFighters() override {}
    Fighter* GetPlayerFighter() override { return player; }
    Fighter* FindFighter(Target*) override { return nullptr; }
    // Borrowed, and null stands for having no player fighter.
    Fighter* player = nullptr;
};

// A 90-degree lens (vertical) over the given screen rectangle.
void Aim(Camera& camera, const Vector3& eye, const Quaternion& orientation, const Rect& screen)
{
    camera.position = eye;
    camera.orientation = orientation;
    camera.viewport = screen;
    // Taken from the rectangle's size alone: 800 by 600 and 640 by 480 both give 1.333.
    const float aspect =
        static_cast<float>(screen.right - screen.left) / static_cast<float>(screen.bottom - screen.top);
    // Half of 90 degrees has a tangent of 1, so a height equal to the depth reaches the edge of
    // the picture; this is where the factor of 300, half of 600, in the expected positions comes
    // from.
    MatrixPerspectiveFovLH(camera.projection, std::numbers::pi_v<float> / 2.0f, aspect, 1.0f, 10000.0f);
    // Has to follow the new position and orientation, or the view would still be that of the old
    // pose.
    camera.UpdateView();
}

class CrosshairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory must be in place before the crosshair is built, because the constructor
        // already requests both textures.
        previous = std::exchange(TextureFactory::instance, &textures);
        crosshair = std::make_unique<Crosshair>();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the crosshair goes while the factory it was built
        // with is still installed.
        crosshair.reset();
        TextureFactory::instance = previous;
        ResetGameGlobals();
    }

    NamedTextures textures;
    TextureFactory* previous = nullptr;
    std::unique_ptr<Crosshair> crosshair;
};

TEST_F(CrosshairTest, MarkSitsWhereThePointAheadOfTheNoseIsProjected)
{
    Quaternion yawed;
    yawed.RotateY(0.7f);
    // A camera's orientation is the view rotation: the inverse of the pose it looks along.
    Quaternion yawedView = yawed;
    // Without this the camera would turn the other way, 1.4 radians from the nose, and the point
    // would fall outside the picture instead of at its centre.
    yawedView.Conjugate();
    struct Case {
        const char* name;
        Vector3 fighter;
        Quaternion pose;
        Vector3 eye;
        Quaternion look;
        Rect screen;
        float x;
        float y;
    };
    // 800x600 at 90 degrees: a point d deep and h high lands h/d x 300 above the centre; the
    // aircraft's +x side is its left, so sideways offsets s land s/d x 300 to the left.
    const Case cases[] = {
        {"cockpit", {}, {}, {}, {}, {0, 0, 800, 600}, 400.0f, 300.0f},
        {"chase camera above and behind", {}, {}, {0.0f, 20.0f, 100.0f}, {}, {0, 0, 800, 600}, 400.0f,
         300.0f + 20.0f / 1100.0f * 300.0f},
        {"fighter off to the left", {100.0f, 0.0f, 0.0f}, {}, {}, {}, {0, 0, 800, 600},
         400.0f - 100.0f / 1000.0f * 300.0f, 300.0f},
        // Only the rectangle's size counts: its corner is taken as (0, 0).
        {"turned cockpit, offset rectangle", {50.0f, 10.0f, -30.0f}, yawed, {50.0f, 10.0f, -30.0f}, yawedView,
         {100, 50, 740, 530}, 320.0f, 240.0f},
    };
    // The expected pixels put the point 1000 ahead of the aircraft along -z. From the chase
    // camera, 100 behind and 20 above, it is 1100 deep and 20 low, so y is 300 + 5.45 = 305.45.
    // With the aircraft 100 to the left, x is 400 - 30 = 370.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        Aim(camera, c.eye, c.look, c.screen);
        MarkRecorder recorder;
        crosshair->Draw(&recorder, &camera, c.pose, c.fighter);
        ASSERT_EQ(recorder.marks.size(), 1u);
        EXPECT_NEAR(recorder.marks[0].x, c.x, 0.01f);
        EXPECT_NEAR(recorder.marks[0].y, c.y, 0.01f);
    }
}

TEST_F(CrosshairTest, PointBehindTheCameraIsStillDrawn)
{
    Camera camera;
    // The eye is at z = -2000 looking along -z, while the point is at z = -1000, so it lies 1000
    // behind the camera.
    Aim(camera, {0.0f, 0.0f, -2000.0f}, {}, {0, 0, 800, 600});
    MarkRecorder recorder;
    crosshair->Draw(&recorder, &camera, {}, {});
    EXPECT_EQ(recorder.marks.size(), 1u);
    // Depth within the lens's range projects to 0 to 1. At a depth of -1000 with planes at 1 and
    // 10000 it comes to about 1.0011, so z tells that the point is not in view although a mark is
    // drawn.
    EXPECT_GT(Crosshair::AimOnScreen(camera, {}, {}).z, 1.0f);
}

TEST_F(CrosshairTest, LockMarkOnlyWhileThePlayersSeekerIsLocked)
{
    auto manager = std::make_unique<PlayerOnlyManager>();
    // Kept because ownership moves to the globals on the next line, while the loop still has to
    // change the player.
    PlayerOnlyManager* players = manager.get();
    Globals().fighterManager = std::move(manager);
    SeekingFighter fighter;
    TextureHandle* normal = crosshair->normalMark.get();
    TextureHandle* lock = crosshair->lockMark.get();
    // Nothing has been drawn yet, so this also shows that both textures are requested at
    // construction, the normal mark first.
    EXPECT_EQ(textures.requested, (std::vector<std::string>{"CrossHair.ZKT", "CrossLock.ZKT"}));

    struct Case {
        const char* name;
        bool hasPlayer;
        bool locked;
        TextureHandle* expected;
    };
    const Case cases[] = {
        {"no player fighter", false, false, normal},
        {"seeker free", true, false, normal},
        {"seeker locked", true, true, lock},
        {"lock lost again", true, false, normal},
    };
    Camera camera;
    Aim(camera, {}, {}, {0, 0, 800, 600});
    // One crosshair serves all the cases in order, so the last one proves that the choice is made
    // anew at each draw and the lock mark does not stick.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players->player = c.hasPlayer ? &fighter : nullptr;
        fighter.locked = c.locked;
        MarkRecorder recorder;
        crosshair->Draw(&recorder, &camera, {}, {});
        ASSERT_EQ(recorder.marks.size(), 1u);
        EXPECT_EQ(recorder.marks[0].texture, c.expected);
    }
}

// The player's aircraft as the crosshair sees it: locked while a real seeker says so.
class SeekerPlayer final : public Fighter {
public:
    // The seeker is borrowed and must outlive this fighter, since the lock is asked of it on every
    // call.
    explicit SeekerPlayer(const TargetSeeker* seeker_) : seeker(seeker_) {}
    RigidBody* GetTargetBody() override { return nullptr; }
    bool IsHealthRemote() override { return false; }
    float GetThrottle() const override { return 4.0f; }
    const FighterTrail* GetTrail() const override { return nullptr; }
    float GetEngineValue() const override { return 0.0f; }
    float GetEngineMaximum() const override { return 0.0f; }
    bool IsSeekerLocked() const override { return seeker->IsLocked(); }
    const TargetSeeker* seeker;
};

// A seeker in a physics world in front of the player's nose, the crosshair drawn each frame.
class CrosshairLockTest : public testing::WeaponsWorld {
protected:
    // Members are built in the order they are declared: the seeker needs the owner's body, and the
    // player keeps the seeker's address, so owner, seeker and player must stay in that order.
    CrosshairLockTest() : owner(MakeFighter(Vector3(0, 0, 0))), seeker(owner->Object()), player(&seeker)
    {
        seeker.AddToWorld();
        seeker.Place(Vector3(0, 0, 0));
        seeker.SetRotation(Quaternion());
        auto manager = std::make_unique<PlayerOnlyManager>();
        manager->player = &player;
        // The seeker's owner is listed no more; the owner's own box is never found anyway.
        Globals().fighterManager = std::move(manager);
        previous = std::exchange(TextureFactory::instance, &textures);
        crosshair = std::make_unique<Crosshair>();
        Aim(camera, {}, {}, {0, 0, 800, 600});
    }
    ~CrosshairLockTest() override
    {
        crosshair.reset();
        TextureFactory::instance = previous;
        // Done here, while the seeker is still alive and the base class has not yet taken down the
        // physics world.
        seeker.RemoveFromWorld();
    }

    // One frame: the physics step (contacts), the seeker's tick, then the mark drawn.
    TextureHandle* Frame(float dt)
    {
        // The step comes first so that a contact found in it reaches the seeker's tick and the
        // mark within the same frame.
        physics.StepOnce(dt);
        seeker.Tick(nullptr, dt);
        MarkRecorder recorder;
        crosshair->Draw(&recorder, &camera, {}, {});
        EXPECT_EQ(recorder.marks.size(), 1u);
        // ASSERT macros cannot be used in a function that returns a value, so an empty recording
        // is guarded here and gives null, which matches neither mark.
        return recorder.marks.empty() ? nullptr : recorder.marks[0].texture;
    }

    testing::FakeFighter* owner;
    TargetSeeker seeker;
    SeekerPlayer player;
    NamedTextures textures;
    TextureFactory* previous = nullptr;
    std::unique_ptr<Crosshair> crosshair;
    Camera camera;
};

TEST_F(CrosshairLockTest, LockMarkFromTheFrameAfterAContactUntilATenthOfASecondAfterTheLast)
{
    TextureHandle* normal = crosshair->normalMark.get();
    TextureHandle* lock = crosshair->lockMark.get();
    // Multiples of 0.03 fall on either side of the 0.1 s limit, at 0.09 and 0.12, so rounding
    // cannot decide the result.
    constexpr float Dt = 0.03f;
    EXPECT_EQ(Frame(Dt), normal) << "nothing ahead";

    // Straight ahead on the nose's axis, 2000 away.
    testing::Unit* unit = MakeUnit("Static", Vector3(0, 0, -2000), 1.0f);
    // Five frames last 0.15 s, longer than a lock survives without contact, so the lock must be
    // renewed by continuing contacts and not just left over from the first.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Frame(Dt), lock) << "held, frame " << i;

    // Gone from the box: the lock lasts while less than 0.1 s has passed since the last contact.
    unit->target->body.RemoveFromWorld();
    struct Case {
        float sinceContact;
        bool locked;
    };
    // Each row is one frame of 0.03 s, so the rows must stay in order. The time is used only in
    // the failure message; changing it does not change what the frame simulates.
    const Case cases[] = {{0.06f, true}, {0.09f, true}, {0.12f, false}, {0.15f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Frame(Dt), c.locked ? lock : normal) << c.sinceContact << " s after the last contact";
}

} // namespace
} // namespace zk::weapons
