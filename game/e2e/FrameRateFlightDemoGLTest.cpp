// One flight whatever the frame rate, in the program: Village strike reached from the main menu by
// input (mission list, briefing, pilot screen, Space), then the stick left alone for 20 s of play,
// three times over in frames of 1/10, 1/20 and 1/40 s (a slow machine, the software rasteriser on
// one thread, a quick one). Each time the aircraft holds about its height and is still flying at
// the end, and the three paths, sampled every tenth of a second of play, lie together.
//
// And the flight is drawn evenly: at 100, 60 and 45 frames a second (at flight's 1.45 game
// seconds a second none a whole number of the world's steps of 1/60 s a frame) the aircraft as
// drawn, and the eye the picture is drawn from, move every frame by the game time that frame
// covers, never standing still for a frame nor leaping two steps.
#include "game/e2e/PilotRig.h"

#include "game/player/PlayerCamera.h"

#include "engine/base/Engine.h"
#include "engine/core/Quaternion.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace zk {
namespace {

constexpr int32_t VillageStrike = 1;
constexpr double Seconds = 20.0;
constexpr double SampleEvery = 0.1;

struct Sample {
    Vector3 position;
    Quaternion orientation;
};

float Degrees(const Quaternion& a, const Quaternion& b) {
    const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(std::min(dot, 1.0f)) * 57.29578f;
}

class FrameRateFlight : public frontendtest::PilotRig {
protected:
    // A returning player's settings with the campaign open as far as Village strike.
    void SetUp() override {
        ReturningPlayer(VillageStrike);
        frontendtest::PilotRig::SetUp();
    }

    // Into play from the main menu, then hands off for the flight in frames of 1 / fps s.
    std::vector<Sample> HandsOff(int fps) {
        std::vector<Sample> samples;
        IntoPlay(VillageStrike, nullptr);
        if (::testing::Test::HasFatalFailure()) return samples;
        step_ = 1.0f / static_cast<float>(fps);
        const int frames = static_cast<int>(Seconds * fps + 0.5);
        const int every = static_cast<int>(SampleEvery * fps + 0.5);
        for (int i = 0; i <= frames; ++i) {
            units::Fighter* own = Own();
            if (!InPlay() || !Alive(own)) {
                ADD_FAILURE() << "1/" << fps << " s frames: the flight ended " << static_cast<double>(i) / fps
                              << " s into play";
                return samples;
            }
            if (i % every == 0) {
                Sample s;
                own->GetTargetBody()->GetPosition(s.position);
                own->GetTargetBody()->GetOrientation(s.orientation);
                samples.push_back(s);
            }
            if (i < frames) Frame();
        }
        // Back to the main menu for the next flight.
        Tap(Key::Escape);
        return samples;
    }

    // The eye of the picture, from the view matrix the frame was drawn with (row vectors:
    // view = rotation, then the translation -eye * rotation).
    static Vector3 Eye(const Matrix& view) {
        const Vector3 t(view.m[3][0], view.m[3][1], view.m[3][2]);
        return Vector3(-(t.x * view.m[0][0] + t.y * view.m[0][1] + t.z * view.m[0][2]),
                       -(t.x * view.m[1][0] + t.y * view.m[1][1] + t.z * view.m[1][2]),
                       -(t.x * view.m[2][0] + t.y * view.m[2][1] + t.z * view.m[2][2]));
    }

    // Hands off for `seconds` of play in frames of 1 / fps s; for every frame after the first
    // second, how far the aircraft as drawn and the eye moved over how far the aircraft flies in
    // the game time the frame covered (1: even motion).
    struct Motion {
        std::vector<float> drawn;
        std::vector<float> eye;
    };
    Motion DrawnMotion(int fps, double seconds) {
        Motion m;
        IntoPlay(VillageStrike, nullptr);
        if (::testing::Test::HasFatalFailure()) return m;
        step_ = 1.0f / static_cast<float>(fps);
        player::PlayerCamera* camera = dynamic_cast<player::Player&>(*app_->profile).camera.get();
        if (camera == nullptr) {
            ADD_FAILURE() << "no player camera";
            return m;
        }
        const int settle = fps;
        const int frames = static_cast<int>(seconds * fps + 0.5);
        Vector3 lastDrawn, lastEye;
        for (int i = 0; i <= frames; ++i) {
            Frame();
            units::Fighter* own = Own();
            if (!InPlay() || !Alive(own)) {
                ADD_FAILURE() << "1/" << fps << " s frames: the flight ended";
                return m;
            }
            RigidBody* body = own->GetTargetBody();
            const Vector3 drawn = body->GetDrawnPosition();
            const Vector3 eye = Eye(camera->view);
            if (i > settle) {
                const Vector3 v = body->GetLinearVelocity();
                const float flown = std::sqrt(v.Dot(v)) * Engine::Instance()->frameTime;
                const Vector3 d = drawn - lastDrawn, e = eye - lastEye;
                m.drawn.push_back(std::sqrt(d.Dot(d)) / flown);
                m.eye.push_back(std::sqrt(e.Dot(e)) / flown);
            }
            lastDrawn = drawn;
            lastEye = eye;
        }
        Tap(Key::Escape);
        return m;
    }
};

TEST_F(FrameRateFlight, FlightIsDrawnMovingByEachFramesGameTime) {
    for (const int fps : {100, 60, 45}) {
        const Motion m = DrawnMotion(fps, 4.0);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(m.drawn.empty());
        for (const auto& [name, ratios] : {std::pair{"aircraft as drawn", &m.drawn}, std::pair{"eye", &m.eye}}) {
            const auto [low, high] = std::minmax_element(ratios->begin(), ratios->end());
            int still = 0, uneven = 0;
            for (const float r : *ratios) {
                still += r < 0.1f;
                uneven += r < 0.9f || r > 1.1f;
            }
            std::printf("1/%d s frames, %s: each frame's motion %.3f to %.3f of the frame's flight; "
                        "of %zu frames %d still, %d off by more than a tenth\n",
                        fps, name, static_cast<double>(*low), static_cast<double>(*high), ratios->size(), still,
                        uneven);
            // A frame without a step drew no motion (0), a frame of two steps where one was due
            // twice as much; even motion keeps within the aircraft's change of speed and turn.
            EXPECT_GT(*low, 0.9f) << "1/" << fps << " s frames, " << name;
            EXPECT_LT(*high, 1.1f) << "1/" << fps << " s frames, " << name;
        }
    }
}

TEST_F(FrameRateFlight, HandsOffVillageStrikeFliesOnePathAtEveryFrameRate) {
    const int rates[] = {10, 20, 40};
    std::vector<std::vector<Sample>> paths;
    for (const int fps : rates) {
        paths.push_back(HandsOff(fps));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(HasFailure());
        const Sample& first = paths.back().front();
        const Sample& last = paths.back().back();
        // It holds about its height: the world's gravity takes a few units a second from an
        // aircraft whose velocity the flight sets each step. In one step a frame it took ten times
        // as much in 1/10 s frames and the aircraft sank into the sea.
        float lowest = first.position.y;
        for (const Sample& s : paths.back()) lowest = std::min(lowest, s.position.y);
        std::printf("1/%d s frames: start height %.0f, lowest %.0f, end height %.0f\n", fps,
                    static_cast<double>(first.position.y), static_cast<double>(lowest),
                    static_cast<double>(last.position.y));
        EXPECT_GE(lowest, first.position.y - 400.0f) << "1/" << fps << " s: it sank";
    }
    for (size_t k = 1; k < paths.size(); ++k) {
        ASSERT_EQ(paths[k].size(), paths[0].size());
        float units = 0.0f, degrees = 0.0f;
        for (size_t i = 0; i < paths[0].size(); ++i) {
            const Vector3 d = paths[k][i].position - paths[0][i].position;
            units = std::max(units, std::sqrt(d.Dot(d)));
            degrees = std::max(degrees, Degrees(paths[k][i].orientation, paths[0][i].orientation));
        }
        std::printf("1/%d s frames against 1/%d s: %.1f units, %.2f degrees apart at most\n", rates[k], rates[0],
                    static_cast<double>(units), static_cast<double>(degrees));
        EXPECT_LT(units, 60.0f) << "1/" << rates[k] << " s";
        EXPECT_LT(degrees, 2.0f) << "1/" << rates[k] << " s";
    }
}

} // namespace
} // namespace zk
