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
//
// And one hand whatever the frame rate: the same recorded mouse hand (flicks, slow pitch, a slow
// roll with Left Ctrl held) fed as SDL events in frames of 1/25, 1/45, 1/60, 1/100 and 1/144 s
// and in frames that jitter with one stall of 0.6 s. The stick stands alike wherever the hand
// rests, and the paths at the steady rates lie no further apart than the same hand flown one
// 1/25 s frame late does from itself.
#include "game/e2e/PilotRig.h"

#include "game/player/PlayerCamera.h"

#include "engine/base/Engine.h"
#include "engine/core/Quaternion.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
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

// The recorded hand, in seconds of a player's time from the start: mouse motion spread evenly
// over each stretch, and Left Ctrl held over its own stretches.
struct Stroke {
    double from, to;
    int dx, dy;
};
constexpr Stroke Strokes[] = {
    {0.30, 0.38, 200, 0},    // a flick right: two thirds of the stick
    {1.30, 1.40, -200, 0},   // and back
    {1.70, 2.00, 0, -90},    // the stick eased 0.3 in pitch
    {2.60, 2.70, 0, 90},     // and back
    {3.10, 4.10, 25, 0},     // with Left Ctrl: a slow hand, a count every 40 ms
    {4.50, 4.58, -400, 0},   // a flick left, a third of it past the stick's end
    {5.20, 5.30, 300, 0},    // and back to the middle
};
struct Hold {
    double from, to;
};
constexpr Hold CtrlHeld[] = {{3.00, 4.20}};
constexpr double HandSeconds = 6.0;
// Where the hand has rested a while: each stick's carried motion has all arrived.
struct Rest {
    double at;
    float stickX, stickY;
};
constexpr Rest Rests[] = {{0.25, 0.0f, 0.0f},  {1.20, 2.0f / 3.0f, 0.0f}, {1.65, 0.0f, 0.0f}, {2.50, 0.0f, -0.3f},
                          {2.95, 0.0f, 0.0f},  {4.45, 0.0f, 0.0f},        {5.10, -1.0f, 0.0f}, {5.90, 0.0f, 0.0f}};

// The hand's motion up to a time.
void MotionUpTo(double t, int& dx, int& dy) {
    dx = dy = 0;
    for (const Stroke& s : Strokes) {
        const double f = std::clamp((t - s.from) / (s.to - s.from), 0.0, 1.0);
        dx += static_cast<int>(std::lround(s.dx * f));
        dy += static_cast<int>(std::lround(s.dy * f));
    }
}
bool CtrlDown(double t) {
    for (const Hold& h : CtrlHeld)
        if (t >= h.from && t < h.to) return true;
    return false;
}

struct Record {
    double t;  // seconds of a player's time
    Vector3 position;
    Quaternion orientation;
    float stickX, stickY;
};

class FrameRateFlight : public frontendtest::PilotRig {
protected:
    // A returning player's settings with the campaign open as far as Village strike.
    void SetUp() override {
        ReturningPlayer(VillageStrike);
        frontendtest::PilotRig::SetUp();
    }

public:
    // Into play from the main menu, then the recorded hand's flight: before each frame, the
    // hand's events over the frame's length are pushed, which the frame after reads, as the
    // program reads what came in while a frame ran. The state is taken after each frame.
    // A frame's length comes from the time it starts at; `late` delays the hand.
    std::vector<Record> Hand(const char* name, const std::function<double(double)>& length, double late) {
        std::vector<Record> records;
        IntoPlay(VillageStrike, nullptr);
        if (::testing::Test::HasFatalFailure()) return records;
        const auto take = [&](double t) {
            units::Fighter* own = Own();
            Record r;
            r.t = t;
            own->GetTargetBody()->GetPosition(r.position);
            own->GetTargetBody()->GetOrientation(r.orientation);
            r.stickX = Stick().stickX;
            r.stickY = Stick().stickY;
            records.push_back(r);
        };
        take(0.0);
        double t = 0.0;
        int sentX = 0, sentY = 0;
        bool ctrl = false;
        while (t < HandSeconds) {
            if (!InPlay() || !Alive(Own())) {
                ADD_FAILURE() << name << ": the flight ended " << t << " s into play";
                return records;
            }
            const double next = t + length(t);
            const bool down = CtrlDown(next - late);
            if (down && !ctrl) Key(Key::LeftControl, true);
            int dx = 0, dy = 0;
            MotionUpTo(next - late, dx, dy);
            if (dx != sentX || dy != sentY) Motion(dx - sentX, dy - sentY);
            sentX = dx;
            sentY = dy;
            if (!down && ctrl) Key(Key::LeftControl, false);
            ctrl = down;
            step_ = static_cast<float>(next - t);
            Frame();
            t = next;
            take(t);
        }
        if (ctrl) Key(Key::LeftControl, false);
        step_ = frontendtest::Dt;
        Tap(Key::Escape);
        return records;
    }

protected:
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
    struct MotionSpan {
        std::vector<float> drawn;
        std::vector<float> eye;
    };
    MotionSpan DrawnMotion(int fps, double seconds) {
        MotionSpan m;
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
        const MotionSpan m = DrawnMotion(fps, 4.0);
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

// The state at a time, between the frames around it: the position along the line, the
// orientation by the normalised blend (frames are short enough for both).
Record At(const std::vector<Record>& path, double t) {
    size_t k = 1;
    while (k + 1 < path.size() && path[k].t < t) ++k;
    const Record& a = path[k - 1];
    const Record& b = path[k];
    const float f = static_cast<float>(std::clamp((t - a.t) / (b.t - a.t), 0.0, 1.0));
    Record r = b;
    r.t = t;
    r.position = a.position + (b.position - a.position) * f;
    const float sign = a.orientation.x * b.orientation.x + a.orientation.y * b.orientation.y +
                                   a.orientation.z * b.orientation.z + a.orientation.w * b.orientation.w <
                               0.0f
                           ? -1.0f
                           : 1.0f;
    Quaternion q(a.orientation.x + (sign * b.orientation.x - a.orientation.x) * f,
                 a.orientation.y + (sign * b.orientation.y - a.orientation.y) * f,
                 a.orientation.z + (sign * b.orientation.z - a.orientation.z) * f,
                 a.orientation.w + (sign * b.orientation.w - a.orientation.w) * f);
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    r.orientation = Quaternion(q.x / n, q.y / n, q.z / n, q.w / n);
    return r;
}
// The stick after the first frame that ends at or after the time.
const Record& StickAt(const std::vector<Record>& path, double t) {
    for (const Record& r : path)
        if (r.t >= t - 1e-9) return r;
    return path.back();
}
// How far apart two paths lie at most, sampled every tenth of a second.
struct Apart {
    float units = 0.0f;
    float degrees = 0.0f;
};
Apart Compare(const std::vector<Record>& a, const std::vector<Record>& b) {
    Apart apart;
    for (int i = 0; i <= static_cast<int>(HandSeconds * 10.0 + 0.5); ++i) {
        const Record ra = At(a, i * 0.1);
        const Record rb = At(b, i * 0.1);
        const Vector3 d = ra.position - rb.position;
        apart.units = std::max(apart.units, std::sqrt(d.Dot(d)));
        apart.degrees = std::max(apart.degrees, Degrees(ra.orientation, rb.orientation));
    }
    return apart;
}

TEST_F(FrameRateFlight, OneMouseHandMovesTheStickAndFliesThePathAlikeAtEveryFrameRate) {
    const int rates[] = {25, 45, 60, 100, 144};
    std::vector<std::vector<Record>> paths;
    std::vector<std::string> names;
    for (const int fps : rates) {
        names.push_back("1/" + std::to_string(fps) + " s frames");
        paths.push_back(Hand(names.back().c_str(), [fps](double) { return 1.0 / fps; }, 0.0));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(HasFailure()) << names.back();
    }
    // Frames of every length in turn, and 0.6 s at once a little after the pitch began.
    const double jitter[] = {1.0 / 60, 1.0 / 25, 1.0 / 144, 1.0 / 45, 1.0 / 100, 1.0 / 30, 1.0 / 144, 1.0 / 72};
    size_t frame = 0;
    bool stalled = false;
    names.push_back("jittered frames with a 0.6 s stall");
    paths.push_back(Hand(
        names.back().c_str(),
        [&](double t) {
            if (!stalled && t >= 1.75) {
                stalled = true;
                return 0.6;
            }
            return jitter[frame++ % std::size(jitter)];
        },
        0.0));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(HasFailure()) << names.back();
    ASSERT_TRUE(stalled);
    // The gauge of what the frame rate may do to the path: the same hand one 1/25 s frame late,
    // which is as late as a 1/25 s frame sees it at most, in 1/60 s frames.
    const std::vector<Record> late = Hand("the hand 1/25 s late", [](double) { return 1.0 / 60; }, 1.0 / 25);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(HasFailure());

    // The stick where the hand rests, at every rate and through the stall.
    for (const Rest& rest : Rests) {
        const Record& reference = StickAt(paths[2], rest.at);
        EXPECT_NEAR(reference.stickY, rest.stickY, 1e-4f) << "at " << rest.at << " s";
        EXPECT_NEAR(reference.stickX, rest.stickX, 1e-4f) << "at " << rest.at << " s";
        for (size_t k = 0; k < paths.size(); ++k) {
            const Record& r = StickAt(paths[k], rest.at);
            std::printf("%s, at %.2f s: stick %.4f, %.4f\n", names[k].c_str(), rest.at, static_cast<double>(r.stickX),
                        static_cast<double>(r.stickY));
            EXPECT_NEAR(r.stickX, reference.stickX, 1e-4f) << names[k] << " at " << rest.at << " s";
            EXPECT_NEAR(r.stickY, reference.stickY, 1e-4f) << names[k] << " at " << rest.at << " s";
        }
    }

    // The paths at the steady rates against the one in 1/60 s frames.
    const Apart gauge = Compare(late, paths[2]);
    std::printf("the hand 1/25 s late in 1/60 s frames: %.1f units, %.2f degrees apart at most\n",
                static_cast<double>(gauge.units), static_cast<double>(gauge.degrees));
    for (size_t k = 0; k < paths.size(); ++k) {
        if (k == 2) continue;
        const Apart apart = Compare(paths[k], paths[2]);
        std::printf("%s against 1/60 s: %.1f units, %.2f degrees apart at most\n", names[k].c_str(),
                    static_cast<double>(apart.units), static_cast<double>(apart.degrees));
        // The stall's world has lost what the physics dropped; its path is told, not held to.
        if (k + 1 == paths.size()) continue;
        EXPECT_LE(apart.units, gauge.units) << names[k];
        EXPECT_LE(apart.degrees, gauge.degrees) << names[k];
    }
}

} // namespace
} // namespace zk
