// The player camera's twelve views, each taken with its F key in a mission's flight, on the
// program's own code over the generated data tree, headless, driven only by SDL input: F1 to F12
// pressed in turn, each view's mode and where its camera stands from the aircraft checked, and a
// picture of each. In the orbit view the mouse wheel zooms in and out; in any view it cycles the
// selected weapon, one a notch, round past the last.
//
// The contact sheet is written under $ZK_TEST_BINARY_DIR/pictures as "views": four tiles a row,
// F1 to F12: the nose view (the aircraft not in it), the three chases from behind each further
// off, above with the nose at the top, below, the two level sides, the front looking back, the
// two fly-by views (the aircraft coming in towards the camera, small, in the middle) and the
// orbit (the aircraft small, seen from behind and above).
#include "game/e2e/PilotRig.h"

#include "game/player/PlayerCamera.h"
#include "game/player/PlayerMath.h"

#include "engine/core/Matrix.h"
#include "engine/physics/RigidBody.h"
#include "engine/core/Viewport.h"

#include <SDL.h>

#include <cmath>
#include <string>

namespace zk {
namespace {

using frontendtest::Channel;
using frontendtest::Dt;
using frontendtest::Height;
using frontendtest::Width;
using player::PlayerCamera;

constexpr int Tile = 4;  // each view shrunk four times
constexpr int Columns = 4;
constexpr int Rows = 3;

uint32_t Average(const RenderFacility::PixelArray& p, int x0, int y0) {
    uint32_t sum[3] = {0, 0, 0};
    for (int y = y0; y < y0 + Tile; ++y)
        for (int x = x0; x < x0 + Tile; ++x) {
            const uint32_t c = p[size_t(y) * Width + size_t(x)];
            sum[0] += (c >> 16) & 0xFF;
            sum[1] += (c >> 8) & 0xFF;
            sum[2] += c & 0xFF;
        }
    const uint32_t n = Tile * Tile;
    return 0xFF000000u | (sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n);
}

bool Differs(uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > 40) return true;
    return false;
}

class Views : public frontendtest::PilotRig {
protected:
    PlayerCamera& View() { return *dynamic_cast<player::Player&>(*app_->profile).camera; }
    // The camera's looking direction in the world.
    Vector3 Look() {
        Quaternion toWorld = View().orientation;
        toWorld.Conjugate();
        return player::Rotate(toWorld, Vector3(0.0f, 0.0f, -1.0f));
    }
    // Where the point shows in the picture.
    Vector3 OnScreen(const Vector3& point) {
        Viewport v;
        v.width = Width;
        v.height = Height;
        Vector3 s;
        Vec3Project(s, point, v, &View().projection, &View().view, nullptr);
        return s;
    }
    // The wheel turned a notch, away from the player (up) or towards, and the frames the game
    // takes to see it (the game loop reads the window's events after the engine's frame).
    void Wheel(int notches) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = notches;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        Push(e);
        Frames(2);
    }
    float CameraDistance(units::Fighter& f) { return player::Length(View().position - f.position); }
};

TEST_F(Views, EachFKeyTakesItsViewAndTheWheelZoomsTheOrbitAndCyclesTheWeapons) {
    // The menus at the frames of a slow machine (their fades take fewer of them).
    step_ = 0.1f;
    ASSERT_NO_FATAL_FAILURE(IntoPlay(0, nullptr));
    step_ = Dt;
    units::Fighter* f = Own();
    ASSERT_NE(f, nullptr);
    const float e0 = f->cameraExtents[0], e1 = f->cameraExtents[1];
    ASSERT_GT(e0, 0.0f);
    ASSERT_GT(e1, 0.0f);
    PlayerCamera& camera = View();

    const int tileW = Width / Tile, tileH = Height / Tile;
    RenderFacility::PixelArray sheet(size_t(tileW * Columns) * size_t(tileH * Rows), 0xFF000000u);
    RenderFacility::PixelArray previous;
    float chaseBehind = 0.0f;
    float sideAcross = 0.0f;
    for (uint32_t mode = 0; mode < 12; ++mode) {
        SCOPED_TRACE("F" + std::to_string(mode + 1));
        const bool flyBy = mode == PlayerCamera::FlyBy || mode == PlayerCamera::HighFlyBy;
        Tap(Key::F1 + int(mode));
        // The fly-by views put the camera down once and leave it there.
        EXPECT_EQ(camera.GetMode(), flyBy ? uint32_t(PlayerCamera::Frozen) : mode) << "the F key's view";
        if (flyBy) {
            // The camera ahead along the nose, above the aircraft's line; the aircraft comes in
            // towards it.
            const Vector3 from = camera.position;
            const Vector3 nose = player::Rotate(f->orientation, Vector3(0.0f, 0.0f, -1.0f));
            const float ahead = (from - f->position).Dot(nose);
            EXPECT_NEAR(ahead, PlayerCamera::FlyByDistance, 400.0f) << "the fly-by camera is not ahead";
            const float first = CameraDistance(*f);
            // A slow machine's frames while the aircraft covers the distance.
            step_ = 0.1f;
            for (int i = 0; i < 300 && CameraDistance(*f) > 700.0f; ++i) Frame();
            step_ = Dt;
            Frame();
            EXPECT_LT(CameraDistance(*f), first - 2000.0f) << "the aircraft does not come in";
            EXPECT_EQ(player::Length(camera.position - from), 0.0f) << "the fly-by camera moved";
            EXPECT_EQ(camera.GetMode(), uint32_t(PlayerCamera::Frozen));
            EXPECT_GT(from.y, f->position.y) << "the camera is above the aircraft's line";
        } else {
            // The smoothed views settle on their place.
            Frames(25);
        }
        const RenderFacility::PixelArray shot = Capture();
        ASSERT_EQ(shot.size(), size_t(Width) * Height);

        // The camera follows the aircraft as it is drawn, between the physics steps.
        const Vector3 p = f->GetTargetBody()->GetDrawnPosition();
        const Quaternion drawnTurn = f->GetTargetBody()->GetDrawnOrientation();
        const Vector3 nose = player::Rotate(drawnTurn, Vector3(0.0f, 0.0f, -1.0f));
        const Vector3 wing = player::Rotate(drawnTurn, Vector3(1.0f, 0.0f, 0.0f));
        const Vector3 look = Look();
        const Vector3 offset = camera.position - p;
        const Vector3 s = OnScreen(p);
        if (mode == PlayerCamera::Nose) {
            // Just ahead of the nose, looking along it: the aircraft is behind the camera.
            EXPECT_NEAR(offset.Dot(nose), e1 + 40.0f, 0.2f * (e1 + 40.0f));
            EXPECT_GT(look.Dot(nose), 0.95f);
        } else {
            EXPECT_GT(look.Dot(p - camera.position), 0.0f) << "the aircraft is not in front of the camera";
            EXPECT_GT(s.x, 0.0f);
            EXPECT_LT(s.x, float(Width));
            EXPECT_GT(s.y, 0.0f);
            EXPECT_LT(s.y, float(Height));
        }
        if (mode >= PlayerCamera::ChaseNear && mode <= PlayerCamera::ChaseFar) {
            // Behind and a little above, each chase further off, looking along the nose.
            const float behind = -offset.Dot(nose);
            const float expected = e1 * (1.5f + float(mode - PlayerCamera::ChaseNear));
            EXPECT_NEAR(behind, expected, 0.15f * expected + 2.0f);
            EXPECT_GT(behind, chaseBehind) << "not further off than the chase before";
            chaseBehind = behind;
            EXPECT_GT(look.Dot(nose), 0.95f);
        }
        if (mode == PlayerCamera::Above || mode == PlayerCamera::Below) {
            // Straight over or under the aircraft.
            const float height = mode == PlayerCamera::Above ? 5.0f * e0 : -4.0f * e0;
            EXPECT_NEAR(offset.y, height, 0.05f * std::fabs(height) + 1.0f);
            EXPECT_NEAR(std::hypot(offset.x, offset.z), 0.0f, 2.0f);
            EXPECT_LT(look.y * (height > 0.0f ? 1.0f : -1.0f), -0.99f) << "not looking straight at it";
        }
        if (mode == PlayerCamera::Above) {
            // The nose at the top of the picture.
            const Vector3 nosePoint = OnScreen(p + nose * 20.0f);
            EXPECT_LT(nosePoint.y, s.y - 10.0f);
        }
        if (mode == PlayerCamera::SideLeft || mode == PlayerCamera::SideRight) {
            // Level with it, off one wing, the one side and then the other.
            EXPECT_NEAR(0.0f, look.y, 0.2f) << "level sides";
            EXPECT_NEAR(std::hypot(offset.x, offset.z), 5.0f * e0, 0.05f * 5.0f * e0 + 1.0f);
            const float across = Vector3(offset.x, 0.0f, offset.z).Dot(Vector3(wing.x, 0.0f, wing.z));
            EXPECT_GT(std::fabs(across), 0.8f * 5.0f * e0) << "not off a wing";
            if (mode == PlayerCamera::SideRight) EXPECT_LT(across * sideAcross, 0.0f) << "both sides the same";
            sideAcross = across;
        }
        if (mode == PlayerCamera::Front) {
            // Ahead of the nose looking back at the aircraft.
            EXPECT_NEAR(offset.Dot(nose), 2.0f * e1, 0.2f * e1 + 2.0f);
            EXPECT_LT(look.Dot(nose), -0.95f);
        }
        if (mode == PlayerCamera::Orbit) {
            EXPECT_GT(CameraDistance(*f), 0.8f * PlayerCamera::MaxOrbitDistance) << "the orbit starts far off";
        }
        if (!previous.empty()) {
            int changed = 0;
            for (size_t i = 0; i < shot.size(); i += 13) changed += Differs(shot[i], previous[i]) ? 1 : 0;
            EXPECT_GT(changed, 200) << "each view differs from the one before";
        }
        previous = shot;

        const int col = int(mode) % Columns, row = int(mode) / Columns;
        for (int y = 0; y < tileH; ++y)
            for (int x = 0; x < tileW; ++x)
                sheet[size_t(row * tileH + y) * size_t(tileW * Columns) + size_t(col * tileW + x)] =
                    Average(shot, x * Tile, y * Tile);
    }
    testing::SavePpm("pictures", "views", sheet, tileW * Columns, tileH * Rows);

    // The wheel turned away from the player zooms the orbit in, towards the player out; each
    // notch also selects the next or the previous weapon, round past either end.
    ASSERT_EQ(camera.GetMode(), uint32_t(PlayerCamera::Orbit));
    const float far = CameraDistance(*f);
    const int32_t highest = dynamic_cast<player::Player&>(*app_->profile).highestWeapon;
    ASSERT_GT(highest, 0);
    int32_t weapon = SelectedWeapon();
    for (int i = 0; i < 30; ++i) {
        Wheel(1);
        weapon = weapon == 0 ? highest : weapon - 1;
        ASSERT_EQ(SelectedWeapon(), weapon) << "a notch up: the previous weapon, notch " << i;
    }
    Frames(20);
    const float near = CameraDistance(*f);
    EXPECT_LT(near, far - 250.0f) << "the wheel turned up did not zoom the orbit in";
    EXPECT_GE(near, 0.9f * PlayerCamera::MinOrbitDistance);
    for (int i = 0; i < 10; ++i) {
        Wheel(-1);
        weapon = weapon == highest ? 0 : weapon + 1;
        ASSERT_EQ(SelectedWeapon(), weapon) << "a notch down: the next weapon, notch " << i;
    }
    Frames(20);
    EXPECT_GT(CameraDistance(*f), near + 80.0f) << "the wheel turned down did not zoom the orbit out";
}

}  // namespace
}  // namespace zk
