#include "PersonPilot.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace zk::pilot {

using sight::BlipLook;
using sight::Key;
using sight::MouseButton;
using sight::Record;

namespace {

// The tracking delay the records come with, in frames: what the pilot leads a moving thing by.
constexpr int Delay = PersonPilot::PerSecond / 5;
// Mouse counts a full deflection of the stick takes.
constexpr float CountsPerStick = 300.0f;

float Clamp1(float v) { return std::max(-1.0f, std::min(1.0f, v)); }
float Length(const V3& v) { return std::sqrt(v.Dot(v)); }
bool Known(float v) { return v == v; }

}  // namespace

PersonPilot::PersonPilot(sight::Cockpit& cockpit) : cockpit_(cockpit)
{
    const uint32_t seed = cockpit.Seed();
    const uint32_t mixed = (seed ^ (seed >> 16)) * 0x45d9f3bu;
    reaction_ = PerSecond / 2 + int((mixed >> 8) % uint32_t(PerSecond * 3 / 10 + 1));
    Say("a person who answers %.2f s after anything new", double(reaction_) / PerSecond);
}

void PersonPilot::Say(const char* format, ...) const
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    cockpit_.Say(line);
}

// ---- what the screen showed --------------------------------------------------------------

const Record& PersonPilot::Now() const
{
    static const Record none;
    return records_.empty() ? none : records_.back();
}

const Record& PersonPilot::Back(int frames) const
{
    if (records_.empty()) return Now();
    const size_t b = std::min(records_.size() - 1, size_t(std::max(frames, 0)));
    return records_[records_.size() - 1 - b];
}

float PersonPilot::Sink() const
{
    // Over the last fifth of a second the scale showed: its steps of 12 are fine enough.
    return (Back(Delay).altitude - Now().altitude) * float(PerSecond) / float(Delay);
}

bool PersonPilot::LockShown() const { return Now().locked && frame_ - lockSince_ >= reaction_; }

bool PersonPilot::MissileWarningShown() const { return Now().missileWarning && frame_ - warningSince_ >= reaction_; }

float PersonPilot::GroundSeen()
{
    // The highest ground the picture shows within 6 km ahead; else the nearest it shows.
    const Record& r = Now();
    float high = -1e30f, beyond = std::numeric_limits<float>::quiet_NaN();
    for (size_t i = 0; i < r.groundAhead.size(); ++i) {
        const float h = r.groundAhead[i];
        if (!Known(h)) continue;
        if (float(i) * r.groundStep <= 6000.0f)
            high = std::max(high, h);
        else if (!Known(beyond))
            beyond = h;
    }
    if (high > -1e29f)
        groundSeen_ = high;
    else if (Known(beyond))
        groundSeen_ = beyond;
    return groundSeen_;
}

float PersonPilot::Flat(const V3& a, const V3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

PersonPilot::Axes PersonPilot::Attitude(const Record& r) const
{
    const float h = r.heading, p = r.pitch, q = r.roll;
    const V3 level(std::sin(h), 0.0f, std::cos(h));
    const V3 side(std::cos(h), 0.0f, -std::sin(h));
    const V3 up0(0.0f, 1.0f, 0.0f);
    Axes a;
    a.level = level;
    a.nose = level * std::cos(p) + up0 * std::sin(p);
    const V3 upP = level * -std::sin(p) + up0 * std::cos(p);
    a.right = side * std::cos(q) - upP * std::sin(q);
    a.up = side * std::sin(q) + upP * std::cos(q);
    return a;
}

PersonPilot::Bearing PersonPilot::BearingOf(const V3& point) const
{
    const Axes a = Attitude(Now());
    const V3 d = point - At();
    Bearing b;
    b.distance = Length(d);
    b.right = std::atan2(d.Dot(a.right), d.Dot(a.nose));
    b.up = std::atan2(d.Dot(a.up), d.Dot(a.nose));
    return b;
}

V3 PersonPilot::BlipAt(const sight::Blip& b) const
{
    const float px = Now().radarPixel;
    return {float(b.right) * px, Altitude(), float(b.up) * px};
}

float PersonPilot::BlipFlat(const sight::Blip& b, const Record& r)
{
    return std::sqrt(float(b.right * b.right + b.up * b.up)) * r.radarPixel;
}

float PersonPilot::SizeOf(const sight::Shown& s) const
{
    // How big each thing is across, as a player learns it by sight.
    if (s.shape == "fighter") return s.type == "TORNADO" ? 130.0f : 145.0f;
    if (s.shape == "ship") return 750.0f;
    if (s.shape == "turret") return 140.0f;
    if (s.shape == "samsite") return 160.0f;
    if (s.shape == "marker") return s.type == "area" ? 2.0f * areaRadius_ : 120.0f;
    if (s.type == "Dock") return 125.0f;
    if (s.type == "Bunker") return 75.0f;
    if (s.type == "FuelTank") return 45.0f;
    return 80.0f;
}

float PersonPilot::JudgedRange(const sight::Shown& s, const Record& r) const
{
    // By its size on the screen, in whole pixels.
    const float pixels = std::round(std::max(s.right - s.left, s.bottom - s.top));
    return SizeOf(s) * r.pixelsPerRadian / std::max(pixels, 1.0f);
}

PersonPilot::Bearing PersonPilot::ScreenBearing(const sight::Shown& s, const Record& r) const
{
    const float ppr = r.pixelsPerRadian;
    const float cx = 0.5f * (s.left + s.right) - 0.5f * float(r.width);
    const float cy = 0.5f * float(r.height) - 0.5f * (s.top + s.bottom);
    const float ax = r.aimX - 0.5f * float(r.width);
    const float ay = 0.5f * float(r.height) - r.aimY;
    Bearing b;
    b.right = std::atan(cx / ppr) - std::atan(ax / ppr);
    b.up = std::atan(cy / ppr) - std::atan(ay / ppr);
    b.distance = JudgedRange(s, r);
    return b;
}

V3 PersonPilot::SeenAt(const sight::Shown& s, const Record& r) const
{
    const Bearing b = ScreenBearing(s, r);
    const Axes a = Attitude(r);
    V3 d = a.nose + a.right * std::tan(b.right) + a.up * std::tan(b.up);
    d = d * (1.0f / std::max(Length(d), 1e-3f));
    return V3(0.0f, r.altitude, 0.0f) + d * b.distance;
}

// ---- the hands ----------------------------------------------------------------------------

void PersonPilot::NextFrame()
{
    const bool wasLocked = Now().locked;
    const bool wasWarning = Now().missileWarning;
    records_.push_back(cockpit_.Frame());
    if (records_.size() > 120) records_.pop_front();
    ++frame_;
    if (Now().locked && !wasLocked) lockSince_ = frame_;
    if (Now().missileWarning && !wasWarning) warningSince_ = frame_;
    GroundSeen();
}

void PersonPilot::HandsOff(int frames)
{
    for (int i = 0; i < frames; ++i) {
        NextFrame();
        if (i == 0) startAltitude_ = Altitude();
    }
}

void PersonPilot::Steer(Bearing b, float gain)
{
    // The hand's proportion, lean and damping; how much of an older sense of the bearing's pace
    // it keeps each frame; the pitch's share beside the turn's; and the stick's travel a frame
    // that a smooth hand keeps within (three times this sideways, twice in pitch).
    constexpr float kP = 0.8f, kI = 0.5f, kD = 0.1f, kS = 0.7f, kY = 1.0f, kSlew = 0.04f;
    // What the eye saw a fifth of a second ago, and how fast it changed (smoothed over a few
    // frames): the hand answers where the nose will be by now, and leans on an error that stays
    // until it goes. The aircraft answers the stick by its square: past small deflections the
    // hand pushes by the root of what it wants. And a hand moves smoothly.
    const auto change = [](float now, float before) {
        const float c = now - before;
        return std::fabs(c) < 1.0f ? c * float(PerSecond) : 0.0f;
    };
    if (haveLast_) {
        rateRight_ = rateRight_ * kS + change(b.right, lastBearing_.right) * (1.0f - kS);
        rateUp_ = rateUp_ * kS + change(b.up, lastBearing_.up) * (1.0f - kS);
    }
    lastBearing_ = b;
    haveLast_ = true;
    const float dt = 1.0f / float(PerSecond);
    const float delay = float(Delay) * dt;
    const auto lean = [&](float& sum, float e) {
        if (std::fabs(e) > 0.15f || sum * e < 0.0f) sum = 0.0f;
        sum = std::clamp(sum + e * dt, -0.3f, 0.3f);
        return sum;
    };
    const float leanRight = lean(sumRight_, b.right);
    const float leanUp = lean(sumUp_, b.up);
    const float right = kP * gain * (b.right + (delay + kD) * rateRight_) + kI * gain * leanRight;
    // Aiming fine, the pitch's proportion softer (the root below makes small errors count) and its
    // lean as strong as ever: the dive's pull on the nose is a steady error.
    const float softer = fine_ ? 0.3f : 1.0f;
    float up = softer * kP * kY * gain * (b.up + (delay + kD) * rateUp_) + kI * kY * gain * leanUp;
    // A point behind is turned towards level, not dived at.
    if (std::fabs(b.right) > 1.2f) up = std::max(0.0f, up);
    // Aiming fine, the pitch by the root all the way in: small errors are taken out as surely as
    // large. (Sideways the stick banks the wings as well, which turns by its first power.)
    const auto shaped = [](float v, bool root) {
        const float a = std::fabs(v);
        return std::copysign(std::min(0.9f, a < 0.25f && !root ? 2.0f * a : std::sqrt(std::min(1.0f, a))), v);
    };
    const float wantX = std::clamp(shaped(right, false), handX_ - 3.0f * kSlew, handX_ + 3.0f * kSlew);
    const float wantY = std::clamp(-shaped(up, fine_), handY_ - 2.0f * kSlew, handY_ + 2.0f * kSlew);
    const int dx = int(std::lround(std::clamp((wantX - handX_) * CountsPerStick, -89.0f, 89.0f)));
    const int dy = int(std::lround(std::clamp((wantY - handY_) * CountsPerStick, -59.0f, 59.0f)));
    if (dx != 0 || dy != 0) cockpit_.Move(dx, dy);
    handX_ = Clamp1(handX_ + float(dx) / CountsPerStick);
    handY_ = Clamp1(handY_ + float(dy) / CountsPerStick);
}

void PersonPilot::FlyBearing(Bearing b, bool guns, float gain)
{
    if (guns != gunsHeld_) {
        cockpit_.Press(MouseButton::Left, guns);
        gunsHeld_ = guns;
    }
    const bool flare = MissileWarningShown() && frame_ - lastFlare_ >= reaction_;
    if (flare) {
        cockpit_.Press(Key::Space, true);
        lastFlare_ = frame_;
        ++flares_;
        Say("Space for a flare, %.1f s after the missile-lock warning came", double(frame_ - warningSince_) / PerSecond);
    }
    Steer(b, gain);
    NextFrame();
    if (flare) cockpit_.Press(Key::Space, false);
}

void PersonPilot::PullUp(bool guns)
{
    if (guns != gunsHeld_) {
        cockpit_.Press(MouseButton::Left, guns);
        gunsHeld_ = guns;
    }
    const float wantX = std::clamp(-0.8f * Now().roll, -0.5f, 0.5f);
    const float wantY = -0.85f;
    const int dx = int(std::lround(std::clamp((wantX - handX_) * CountsPerStick, -89.0f, 89.0f)));
    const int dy = int(std::lround(std::clamp((wantY - handY_) * CountsPerStick, -59.0f, 59.0f)));
    if (dx != 0 || dy != 0) cockpit_.Move(dx, dy);
    handX_ = Clamp1(handX_ + float(dx) / CountsPerStick);
    handY_ = Clamp1(handY_ + float(dy) / CountsPerStick);
    haveLast_ = false;
    sumRight_ = sumUp_ = 0.0f;
    NextFrame();
}

void PersonPilot::Fly(const V3& aim, bool guns, float gain) { FlyBearing(BearingOf(aim), guns, gain); }

bool PersonPilot::FireAt(const V3& aim)
{
    const int32_t before = Now().count;
    cockpit_.Press(MouseButton::Right, true);
    Fly(aim, gunsHeld_);
    cockpit_.Press(MouseButton::Right, false);
    // The panel's count seen a fifth of a second late.
    for (int i = 0; i < Delay + 2 && InPlay(); ++i) Fly(aim, gunsHeld_);
    const bool went = Now().count < before;
    Say("fired at %.0f, %s", double(BearingOf(aim).distance), went ? "it went" : "nothing went");
    return went;
}

void PersonPilot::Press(Key key, const V3& aim)
{
    cockpit_.Press(key, true);
    Fly(aim, gunsHeld_);
    cockpit_.Press(key, false);
    Fly(aim, gunsHeld_);
}

void PersonPilot::Throttle(int figure)
{
    Press(Key(int(Key::Digit0) + std::clamp(figure, 0, 9)), Level(Altitude()));
}

void PersonPilot::Notice()
{
    for (int i = 0; i < reaction_ && InPlay(); ++i) Fly(Level(Altitude()), gunsHeld_);
}

V3 PersonPilot::AheadAt(float ahead, float height) const
{
    V3 at = Attitude(Now()).level * ahead;
    at.y = height;
    return at;
}

V3 PersonPilot::Level(float height) const { return AheadAt(3000.0f, height); }

V3 PersonPilot::Toward(const V3& point, float height) const
{
    V3 d(point.x, 0.0f, point.z);
    const float l = Length(d);
    d = l > 1.0f ? d * (3000.0f / l) : Attitude(Now()).level * 3000.0f;
    d.y = height;
    return d;
}

void PersonPilot::OnToTheEnd(int frames)
{
    for (int i = 0; i < frames && InPlay(); ++i) Fly(Level(std::max(Altitude(), GroundSeen() + 1500.0f)));
}

// ---- following a thing --------------------------------------------------------------------

PersonPilot::Track PersonPilot::TrackOn(const sight::Blip& b) const
{
    Track t;
    t.look = b.look;
    t.at = BlipAt(b);
    t.found = true;
    return t;
}

std::vector<const sight::Blip*> PersonPilot::Blips(BlipLook look) const
{
    std::vector<const sight::Blip*> out;
    for (const sight::Blip& b : Now().radar)
        if (b.look == look) out.push_back(&b);
    return out;
}

const sight::Blip* PersonPilot::Nearest(BlipLook look, const V3& to) const
{
    const sight::Blip* best = nullptr;
    float bestFlat = 1e30f;
    for (const sight::Blip* b : Blips(look)) {
        const float f = Flat(BlipAt(*b), to);
        if (f < bestFlat) {
            best = b;
            bestFlat = f;
        }
    }
    return best;
}

bool PersonPilot::Follow(Track& t, const std::vector<std::string>& shapes, const std::string& notType)
{
    const Record& r = Now();
    // The blip: the one of its look (or, for an aircraft, a rim dot) nearest where its way
    // was taking it.
    const V3 expected = t.at + t.pace;
    const float tolerance = 2.5f * r.radarPixel + 3.0f * Length(t.pace);
    const sight::Blip* best = nullptr;
    float bestOff = tolerance;
    for (const sight::Blip& b : r.radar) {
        const bool fits = b.look == t.look ||
                          (b.look == BlipLook::Rim && t.look != BlipLook::Mark);
        if (!fits) continue;
        const float off = Flat(BlipAt(b), expected);
        if (off < bestOff) {
            best = &b;
            bestOff = off;
        }
    }
    if (best == nullptr) {
        t.found = false;
        t.seen = false;
        return false;
    }
    const V3 now = BlipAt(*best);
    if (t.found) t.pace = t.pace * 0.8f + (now - t.at) * 0.2f;
    t.at = now;
    t.found = true;
    const float flat = BlipFlat(*best, r);

    // In the picture: along the blip's line, or on from where the picture last put it.
    const sight::Shown* sight = nullptr;
    float bestScore = 1e30f;
    for (const sight::Shown& s : r.seen) {
        if (std::find(shapes.begin(), shapes.end(), s.shape) == shapes.end()) continue;
        if (!notType.empty() && s.type == notType) continue;
        const V3 p = SeenAt(s, r);
        // A foe is not the friend whose blip lies that way.
        if (t.look == BlipLook::Red) {
            const sight::Blip* g = Nearest(BlipLook::Green, p);
            if (g != nullptr && Flat(BlipAt(*g), p) < Flat(t.at, p)) continue;
        }
        float score = 1e30f;
        if (t.seen && s.shape != "fighter") {
            // A thing on the ground is kept by the eye where it was on the screen: its range from
            // its size is too rough to tell it from its neighbour.
            const Bearing b = ScreenBearing(s, r);
            const float off = std::hypot(b.right - t.screen.right - t.screenPace.right, b.up - t.screen.up - t.screenPace.up);
            if (off < 0.03f) score = off;
        } else if (t.seen || frame_ - t.lastSeen <= PerSecond) {
            const float off = Length(p - (t.seenAt + t.seenPace));
            if (off < std::max(400.0f, 0.3f * Length(p - At()))) score = off;
        }
        if (score > 1e29f) {
            const float a0 = std::atan2(p.x, p.z), a1 = std::atan2(t.at.x, t.at.z);
            float turn = std::fabs(a0 - a1);
            if (turn > 3.14159265f) turn = 6.2831853f - turn;
            const float pf = Flat(p, At());
            const bool near = flat < 3.0f * r.radarPixel + 600.0f;
            if ((near || turn < 0.2f) && (near || std::fabs(pf - flat) < 0.5f * flat + 600.0f))
                score = 10000.0f + (near ? pf : turn * 10000.0f);
        }
        if (score < bestScore) {
            sight = &s;
            bestScore = score;
        }
    }
    if (sight != nullptr) {
        V3 p = SeenAt(*sight, r);
        const Bearing screen = ScreenBearing(*sight, r);
        // A speck on the ground gives no range worth the name: along its line, as far off as its
        // blip shows it.
        const float pixels = std::round(std::max(sight->right - sight->left, sight->bottom - sight->top));
        if (sight->shape != "fighter" && pixels < 8.0f) {
            const float pf = Flat(p, At());
            if (pf > 1.0f) p = At() + (p - At()) * (flat / pf);
        }
        // A thing on the ground or the sea stands on the ground the picture shows there, or
        // else on the ground last seen: a height judged from the screen is far less sure.
        if (sight->shape != "fighter" && sight->type != "area") {
            const float g = std::fabs(screen.right) < 0.25f ? GroundAt(Flat(p, At())) : groundSeen_;
            p.y = Known(g) ? g : groundSeen_;
        }
        if (!t.seen) {
            if (frame_ - t.lastSeen > PerSecond) t.seenPace = V3();
            // Back in sight within a second: the eye takes it up again at once.
            t.seenSince = frame_ - t.lastSeen <= PerSecond ? frame_ - reaction_ + Delay : frame_;
        } else {
            t.seenPace = t.seenPace * 0.6f + (p - t.seenAt) * 0.4f;
        }
        if (t.seen) {
            t.screenPace.right = 0.5f * t.screenPace.right + 0.5f * (screen.right - t.screen.right);
            t.screenPace.up = 0.5f * t.screenPace.up + 0.5f * (screen.up - t.screen.up);
        } else {
            t.screenPace = Bearing();
        }
        t.seen = true;
        t.seenAt = p;
        t.screen = screen;
        t.across = (sight->bottom - sight->top) / r.pixelsPerRadian;
        t.seenHeight = p.y;
        t.everSeen = true;
        t.lastSeen = frame_;
    } else {
        // Just out of sight: where its way was taking it, for a second.
        if (t.seen || frame_ - t.lastSeen <= PerSecond) t.seenAt = t.seenAt + t.seenPace;
        t.seen = false;
    }
    return true;
}

PersonPilot::Bearing PersonPilot::ScreenNow(const Track& t) const
{
    Bearing b = t.screen;
    b.right += t.screenPace.right * float(Delay);
    b.up += t.screenPace.up * float(Delay);
    return b;
}

float PersonPilot::GroundAt(float flat) const
{
    const Record& r = Now();
    const int i = int(std::lround(flat / std::max(r.groundStep, 1.0f)));
    if (i < 0 || size_t(i) >= r.groundAhead.size()) return std::numeric_limits<float>::quiet_NaN();
    return r.groundAhead[size_t(i)];
}

V3 PersonPilot::TrackAt(const Track& t) const
{
    if (t.seen) return t.seenAt + t.seenPace * float(Delay);
    if (frame_ - t.lastSeen <= PerSecond) return t.seenAt;
    V3 at = t.at;
    at.y = t.everSeen ? t.seenHeight : Altitude();
    return at;
}

// ---- the air ------------------------------------------------------------------------------

bool PersonPilot::WaitForRed(int frames, Track& out, Track* friendly)
{
    for (int i = 0; i < frames && InPlay(); ++i) {
        if (!Blips(BlipLook::Red).empty()) {
            // The blip noticed, a reaction time on; still there, the one nearest the friend
            // (or the aircraft) is the one.
            Notice();
            const sight::Blip* friendBlip = friendly != nullptr ? Nearest(BlipLook::Green, At()) : nullptr;
            const V3 near = friendBlip != nullptr ? BlipAt(*friendBlip) : At();
            if (const sight::Blip* b = Nearest(BlipLook::Red, near)) {
                out = TrackOn(*b);
                return true;
            }
            continue;
        }
        const sight::Blip* with = friendly != nullptr ? Nearest(BlipLook::Green, At()) : nullptr;
        if (with != nullptr && BlipFlat(*with, Now()) > 2000.0f)
            Fly(Toward(BlipAt(*with), std::max(Altitude(), 2500.0f)));
        else
            Fly(Level(Altitude()));
        if (i % (5 * PerSecond) == 0) Say("no red blip; %zu blips", Now().radar.size());
    }
    return false;
}

bool PersonPilot::AirFight(Track& prey, int frames, float cruise, float floor, Track* friendly)
{
    constexpr int CircleSeconds = 12;
    constexpr int ExtendSeconds = 8;
    constexpr int CloseThrottle = 4;
    constexpr float TurnGain = 4.0f;
    int64_t awayUntil = -1;
    int64_t lockOnPrey = -1000;
    int64_t lockSeen = -1000;
    int throttle = 6;
    int64_t lastSeen = frame_;
    int64_t extendUntil = -1000;
    bool down = false;
    for (int i = 0; i < frames && InPlay(); ++i) {
        const V3 before = prey.at;
        if (!Follow(prey, {"fighter"})) {
            // Its blip gone from inside the scope, and one red blip fewer than a moment before:
            // down. As many red blips as before: the eye lost it among them; the nearest again.
            const auto reds = [](const Record& r) {
                return std::count_if(r.radar.begin(), r.radar.end(), [](const sight::Blip& b) { return b.look == BlipLook::Red; });
            };
            const sight::Blip* again = Nearest(BlipLook::Red, before);
            if (reds(Now()) >= reds(Back(Delay)) && again != nullptr) {
                Say("the foe's blip lost among the others %.0f off: the nearest red blip again", double(Flat(before, At())));
                prey.at = BlipAt(*again);
                prey.found = true;
                continue;
            }
            down = Flat(before, At()) < 0.9f * float(Now().radarRadius) * Now().radarPixel;
            Say("the foe's blip is gone %.0f off: %s", double(Flat(before, At())), down ? "down" : "lost");
            break;
        }
        const V3 at = TrackAt(prey);
        if (i % (3 * PerSecond) == 0)
            Say("the foe %s at %.0f, lock %s, height %.0f", prey.seen ? "seen" : "on the radar",
                double(Length(at - At())), Now().locked ? "shown" : "none", double(Altitude()));
        // A friend's blip far off and the foe's not near it: back to the friend.
        if (friendly != nullptr && i % PerSecond == 0) {
            if (const sight::Blip* f = Nearest(BlipLook::Green, At())) {
                const V3 fa = BlipAt(*f);
                if (Flat(fa, At()) > 8000.0f && Flat(fa, prey.at) > 4000.0f) {
                    Say("the wingman's blip %.0f off, the foe's far from it: back to the wingman",
                        double(Flat(fa, At())));
                    break;
                }
            }
        }
        // The lock text as the screen showed it: new, with the foe seen near the nose, or its
        // blip close ahead.
        if (Now().locked && lockSince_ != lockSeen) {
            lockSeen = lockSince_;
            const Bearing b = prey.seen ? prey.screen : BearingOf(prey.at);
            const bool on = prey.seen ? std::fabs(b.right) < 0.2f && std::fabs(b.up) < 0.2f
                                      : std::fabs(b.right) < 0.5f && Flat(prey.at, At()) < 3000.0f;
            lockOnPrey = on ? lockSince_ : -1000;
            Say("the lock text came up, %s", on ? "the foe under the crosshair" : "the foe not under the crosshair");
        }
        if (prey.seen) lastSeen = frame_;
        const float flat = Flat(prey.at, At());
        if (frame_ >= extendUntil + 4 * PerSecond && frame_ - lastSeen > CircleSeconds * PerSecond && !prey.seen &&
            flat < 3000.0f) {
            extendUntil = frame_ + ExtendSeconds * PerSecond;
            Say("out of sight %.0f s, straight on for %d s", double(frame_ - lastSeen) / PerSecond, ExtendSeconds);
        }
        const bool extending = frame_ < extendUntil;
        const int want = extending ? 9 : flat < 3000.0f ? CloseThrottle : 6;
        if (want != throttle) {
            throttle = want;
            Throttle(want);
            continue;
        }
        if (Altitude() < floor) {
            Fly(AheadAt(3000.0f, floor + 1500.0f));
            continue;
        }
        if (frame_ < awayUntil) {
            const Axes a = Attitude(Now());
            Fly(AheadAt(3000.0f, Altitude() + 300.0f) + a.right * 1500.0f);
            continue;
        }
        if (extending && !prey.seen) {
            Fly(Level(std::max(Altitude(), floor + 500.0f)));
            if (frame_ - lastSeen <= 1) extendUntil = frame_;
            continue;
        }
        const bool rocket = Now().weapon == 2 && Now().count > 0;
        if (rocket && frame_ - lockOnPrey >= reaction_ && frame_ - lockOnPrey < 4 * PerSecond &&
            frame_ - lastShot_ >= 3 * PerSecond) {
            lastShot_ = frame_;
            lockOnPrey = -1000;
            if (FireAt(prey.seen ? at : Level(Altitude()))) awayUntil = frame_ + 2 * PerSecond;
            continue;
        }
        if (!prey.seen) {
            Fly(Toward(at, std::max(floor + 500.0f, prey.everSeen ? prey.seenHeight : cruise)), false, TurnGain);
            continue;
        }
        // The nose on it as the screen shows it; the trigger while it will lie within a few of
        // its lengths of the nose.
        const Bearing b = ScreenNow(prey);
        const float size = b.distance < 1500.0f ? 60.0f : b.distance < 2500.0f ? 40.0f : 10.0f;
        const float cone = std::max(b.distance < 1500.0f ? 0.04f : 0.0f, size / std::max(b.distance, 1.0f));
        FlyBearing(prey.screen, SeenNow(prey) && std::fabs(b.right) < cone && std::fabs(b.up) < cone, TurnGain);
    }
    if (throttle != 6) Throttle(6);
    // The trigger let go only once the fall was seen.
    Notice();
    Fly(Level(Altitude()), false);
    return down;
}

bool PersonPilot::AirPatrol()
{
    Press(Key::Tab, Level(Altitude()));
    Press(Key::Tab, Level(Altitude()));
    int down = 0;
    for (int n = 0; n < 2 && InPlay(); ++n) {
        Track bandit;
        if (!WaitForRed(60 * PerSecond, bandit, nullptr)) break;
        if (AirFight(bandit, 200 * PerSecond, 3000.0f, 1000.0f, nullptr)) ++down;
        Notice();
    }
    Say("air patrol: %d foes seen to go down", down);
    return down == 2;
}

bool PersonPilot::Escort()
{
    Press(Key::Tab, Level(Altitude()));
    Press(Key::Tab, Level(Altitude()));
    Track wingman;
    wingman.look = BlipLook::Green;
    const int64_t until = frame_ + 250 * PerSecond;
    int down = 0;
    while (InPlay() && frame_ < until && !Blips(BlipLook::Green).empty()) {
        Track raider;
        if (!WaitForRed(60 * PerSecond, raider, &wingman)) break;
        if (AirFight(raider, 200 * PerSecond, 3000.0f, 1000.0f, &wingman)) {
            ++down;
            Notice();
            continue;
        }
        // Towards the wingman's blip until it is near.
        for (int i = 0; i < 20 * PerSecond && InPlay(); ++i) {
            const sight::Blip* w = Nearest(BlipLook::Green, At());
            if (w == nullptr || BlipFlat(*w, Now()) < 4000.0f) break;
            Fly(Toward(BlipAt(*w), std::max(Altitude(), 2500.0f)));
        }
    }
    Say("escort: %d foes seen to go down", down);
    return down >= 3;
}

// ---- the ground and the sea ----------------------------------------------------------------

bool PersonPilot::GunRuns(Track& t, const std::vector<std::string>& shapes, float size, int passes,
                          const std::function<void(const Bearing&, const V3&)>& fire, float above, float out,
                          float slope, float clear, V3 from)
{
    float height = GroundSeen();
    bool gone = false;
    const auto sight = [&] {
        const V3 before = t.at;
        if (!Follow(t, shapes)) {
            // Its blip gone from inside the scope: done. Lost on the rim: the nearest of its
            // look again.
            if (Flat(before, At()) < 0.9f * float(Now().radarRadius) * Now().radarPixel) {
                gone = true;
            } else if (const sight::Blip* again = Nearest(t.look, before)) {
                t.at = BlipAt(*again);
                t.found = true;
            }
            return V3(t.at.x, height, t.at.z);
        }
        V3 at = TrackAt(t);
        if (t.everSeen)
            height = t.seenHeight;
        else
            at.y = height;
        return at;
    };
    const auto flying = [&] { return InPlay() && !gone; };
    for (int pass = 0; pass < passes && flying(); ++pass) {
        // Out and up.
        Say("pass %d: out; the target %s at %.0f flat, height %.0f, the ground seen %.0f", pass + 1,
            t.seen ? "seen" : "on the radar", double(Flat(t.at, At())), double(Altitude()), double(GroundSeen()));
        for (int i = 0; i < 2700 && flying(); ++i) {
            const V3 s = sight();
            const V3 start(s.x + from.x * out, height + above, s.z + from.z * out);
            if (Flat(At(), start) < 1000.0f) break;
            Fly(Toward(start, std::max(start.y, GroundSeen() + 500.0f)));
        }
        // Round onto it level until it lies 20 degrees below the horizon, ahead.
        Say("pass %d: round onto it, %.0f flat", pass + 1, double(Flat(t.at, At())));
        for (int i = 0; i < 2400 && flying(); ++i) {
            const V3 s = sight();
            const Bearing b = BearingOf(s);
            if (std::fabs(b.right) < 0.15f && Altitude() - s.y > slope * Flat(At(), s)) break;
            Fly(Toward(s, std::max(height + above, GroundSeen() + 500.0f)));
        }
        // The dive: at it, the trigger held while the nose lies on it.
        Say("pass %d: the dive from %.0f, the target %s at %.0f flat", pass + 1, double(Altitude()),
            t.seen ? "seen" : "unseen", double(Flat(TrackAt(t), At())));
        int onIt = 0, seenFrames = 0, onFrames = 0;
        for (int i = 0; i < 1200 && flying(); ++i) {
            const V3 s = sight();
            const float sink = std::max(0.0f, Sink());
            // Out while the ground is still far enough below for the sink, and before the dive
            // steepens past 60 degrees.
            constexpr float kSteep = 1.7f;
            const float over = Altitude() - std::max(GroundSeen(), s.y);
            if (over < clear + 1.2f * sink || over < 700.0f || over > kSteep * Flat(At(), s) || Flat(At(), s) < 300.0f) {
                Say("   out of the dive: height %.0f, the target's %.0f, the ground seen %.0f, sink %.0f, %.0f flat",
                    double(Altitude()), double(s.y), double(GroundSeen()), double(sink), double(Flat(At(), s)));
                break;
            }
            const bool seen = SeenNow(t);
            Bearing b = seen ? ScreenNow(t) : BearingOf(s);
            if (seen) b.distance = Length(s - At());
            // The trigger held while the mark lies on it or a little off: the rounds spread.
            const float cone = std::max(0.03f, size / std::max(b.distance, 1.0f));
            if (seen && fire) fire(b, s);
            const bool guns = seen && b.distance < 3000.0f && std::fabs(t.screen.right) < cone && std::fabs(t.screen.up) < cone;
            if (seen) {
                ++seenFrames;
                if (std::fabs(t.screen.right) < 0.03f && std::fabs(t.screen.up) < 0.03f) ++onFrames;
            }
            onIt += guns ? 1 : 0;
            if (seen)
                FlyBearing(t.screen, guns, 2.0f);
            else
                Fly(s, guns);
        }
        Say("pass %d: pull-up at %.0f, %d frames of fire, on it %d of %d frames seen", pass + 1, double(Altitude()), onIt, onFrames, seenFrames);
        // The pull-up: the stick well back and the wings level until the nose shows above the
        // horizon; then on towards the height until the scale shows a climb well over the
        // ground seen.
        for (int i = 0; i < 600 && InPlay(); ++i) {
            sight();
            if (Sink() < -50.0f && Altitude() > GroundSeen() + 600.0f) break;
            if (Now().pitch < 0.1f) {
                PullUp(gunsHeld_ && !gone && i < reaction_);
                continue;
            }
            Fly(AheadAt(3000.0f, height + above), false);
        }
    }
    if (gunsHeld_) Notice();
    Fly(AheadAt(3000.0f, height + above), false);
    return gone;
}

bool PersonPilot::GroundTargets(const std::vector<std::string>& shapes)
{
    // Each target's blip in turn, the nearest first, until none is left.
    int done = 0;
    for (int n = 0; n < 8 && InPlay(); ++n) {
        const sight::Blip* b = Nearest(BlipLook::Mark, At());
        if (b == nullptr) break;
        Track t = TrackOn(*b);
        if (GunRuns(t, shapes, 12.0f, 5, nullptr)) ++done;
        Notice();
    }
    return done > 0 && Blips(BlipLook::Mark).empty();
}

bool PersonPilot::HarbourRaid() { return GroundTargets({"building"}); }

bool PersonPilot::CoastalWatch()
{
    Press(Key::Tab, Level(Altitude()));
    // "Frigate sighted ahead to your right, heading west: turn right to find it."
    const sight::Blip* b = nullptr;
    for (int i = 0; i < 60 * PerSecond && InPlay() && (b = Nearest(BlipLook::RedShip, At())) == nullptr; ++i) {
        const Axes a = Attitude(Now());
        Fly(Toward(a.level * 3000.0f + a.right * 3000.0f, std::max(Altitude(), 2500.0f)));
    }
    if (b == nullptr) return false;
    Track frigate = TrackOn(*b);
    const auto rocket = [&](const Bearing& bearing, const V3& aim) {
        const float cone = std::max(0.012f, 30.0f / std::max(bearing.distance, 1.0f));
        if (Now().count > 0 && LockShown() && std::fabs(bearing.right) < cone && std::fabs(bearing.up) < cone &&
            bearing.distance < 6000.0f && frame_ - lastShot_ >= reaction_) {
            lastShot_ = frame_;
            FireAt(aim);
        }
    };
    return GunRuns(frigate, {"ship"}, 30.0f, 6, rocket);
}

bool PersonPilot::Reconnaissance()
{
    // The photograph's marker: near it, the nose on it, T.
    bool taken = false;
    int presses = 0;
    Track photo;
    photo.look = BlipLook::Mark;
    int64_t away = -1;
    for (int i = 0; i < 150 * PerSecond && InPlay(); ++i) {
        if (!photo.found) {
            const sight::Blip* b = Nearest(BlipLook::Mark, At());
            if (b == nullptr) {
                Fly(Level(Altitude()));
                continue;
            }
            photo.at = BlipAt(*b);
            photo.found = true;
        }
        if (!Follow(photo, {"marker"})) {
            taken = true;
            break;
        }
        const V3 s = TrackAt(photo);
        const float flat = Flat(s, At());
        if (i % (3 * PerSecond) == 0)
            Say("the photograph's marker %s at %.0f flat, height %.0f, the ground seen %.0f",
                photo.seen ? "seen" : "on the radar", double(flat), double(Altitude()), double(GroundSeen()));
        // Never lower than this over the ground: out, and round again.
        if (Altitude() - GroundSeen() < 350.0f) {
            PullUp(false);
            away = frame_ + 6 * PerSecond;
            continue;
        }
        if (frame_ < away) {
            Fly(Toward(s * -1.0f, GroundSeen() + 800.0f));
            continue;
        }
        if (!photo.seen || flat > 4500.0f) {
            // Low enough to see the church from a few kilometres off.
            Fly(Toward(s, GroundSeen() + 800.0f));
            continue;
        }
        // The arrow bobs over the tower, its tip pointing down at it: the nose on its tip.
        Bearing b = photo.screen;
        b.up -= 0.5f * photo.across;
        b.distance = Length(s - At());
        // The photograph counts through the tower and a little round it: within some 0.05 of it.
        if (b.distance < 1900.0f && std::fabs(b.right) < 0.04f && std::fabs(b.up) < 0.04f) {
            cockpit_.Press(Key::T, true);
            FlyBearing(b, false, 2.0f);
            cockpit_.Press(Key::T, false);
            ++presses;
        } else {
            FlyBearing(b, false, 2.0f);
        }
    }
    Say("the photograph's marker %s after %d presses of T", taken ? "gone" : "still there", presses);
    if (!taken) return false;
    Notice();
    // Home: the area the radar shows, into the sphere the picture shows there.
    Track home;
    home.look = BlipLook::Mark;
    for (int i = 0; i < 150 * PerSecond && InPlay(); ++i) {
        if (!home.found) {
            const sight::Blip* b = Nearest(BlipLook::Mark, At());
            if (b == nullptr) {
                Fly(Level(std::max(Altitude(), GroundSeen() + 1500.0f)));
                continue;
            }
            home.at = BlipAt(*b);
            home.found = true;
        }
        if (!Follow(home, {"marker"})) {
            home.found = false;
            continue;
        }
        // Back at the height it started at (what the scale showed then), until the sphere shows;
        // then into it.
        const V3 at = TrackAt(home);
        const float ground = GroundSeen();
        const float height = std::max(startAltitude_, ground + 1500.0f);
        if (i % (5 * PerSecond) == 0)
            Say("home: its mark %.0f flat, %s, height %.0f over the ground seen", double(Flat(at, At())),
                home.seen ? "its sphere in sight" : "no sphere in sight", double(Altitude() - ground));
        if (home.seen && Flat(at, At()) < 6000.0f)
            Fly(at);
        else
            Fly(Flat(at, At()) > 3000.0f ? Toward(at, height) : V3(at.x, height, at.z));
    }
    return true;
}

// ---- the land --------------------------------------------------------------------------------

V3 PersonPilot::AwayFromDefences(const V3& place, float within) const
{
    V3 sum;
    int n = 0;
    for (const sight::Blip* d : Blips(BlipLook::Defence)) {
        const V3 p = BlipAt(*d);
        if (Flat(p, place) > within) continue;
        sum = sum + p;
        ++n;
    }
    if (n == 0) return V3(0.0f, 0.0f, 1.0f);
    V3 away(place.x - sum.x / float(n), 0.0f, place.z - sum.z / float(n));
    const float l = Length(away);
    return l > 1.0f ? away * (1.0f / l) : V3(0.0f, 0.0f, 1.0f);
}

bool PersonPilot::GuidedRockets(Track& t, const V3& from)
{
    // From afar: in from `from`, some 2500 over the target, the rocket let go 3000 off or more;
    // then away along `from` to 12000 off, far enough to be lined up again before the dive.
    constexpr float FineGain = 2.0f;
    const size_t marks = Blips(BlipLook::Mark).size();
    bool away = false, diving = false;
    int64_t lockOn = -1000;
    for (int i = 0; i < 120 * PerSecond && InPlay(); ++i) {
        if (Blips(BlipLook::Mark).size() < marks) {
            Say("a mark has gone from the radar");
            fine_ = false;
            return true;
        }
        if (!Follow(t, {"building"})) {
            const sight::Blip* again = Nearest(BlipLook::Mark, t.at);
            if (again == nullptr) {
                fine_ = false;
                return true;
            }
            t.at = BlipAt(*again);
            t.found = true;
        }
        const V3 s = TrackAt(t);
        const float flat = Flat(s, At());
        const float ground = GroundSeen();
        const float cruise = std::max(ground + 1200.0f, (t.everSeen ? t.seenHeight : ground) + 2500.0f);
        if (i % (3 * PerSecond) == 0)
            Say("the depot %s at %.0f flat, lock %s, height %.0f over it%s, %d guided rockets", t.seen ? "seen" : "on the radar",
                double(flat), Now().locked ? "shown" : "none", double(Altitude() - s.y), away ? ", away" : "", Now().count);
        if (away) {
            diving = fine_ = false;
            if (flat > 12000.0f) away = false;
            Fly(Toward(V3(s.x + from.x * 13000.0f, 0.0f, s.z + from.z * 13000.0f), cruise));
            continue;
        }
        if (Now().count == 0) {
            fine_ = false;
            return false;
        }
        if (flat < 3000.0f) {
            away = true;
            continue;
        }
        // Level at the height until it lies some 18 degrees below; then the nose on it, where the
        // picture shows it or else where its blip and the ground seen put it.
        if (!diving && (Altitude() - s.y < 0.25f * flat || std::fabs(BearingOf(s).right) > 0.05f)) {
            Fly(Toward(s, cruise));
            continue;
        }
        diving = true;
        if (!SeenNow(t)) {
            Fly(s);
            continue;
        }
        Bearing b = ScreenNow(t);
        b.distance = Length(s - At());
        // Fine once the nose is nearly on it.
        fine_ = std::fabs(b.right) < 0.05f && std::fabs(b.up) < 0.05f;
        // The lock text come up while the nose lay on it (the seeker holds what it last touched
        // for seconds after): the rocket a reaction time on.
        const float cone = std::max(0.012f, 50.0f / std::max(b.distance, 1.0f));
        const bool on = std::fabs(b.right) < cone && std::fabs(b.up) < cone;
        if (Now().locked && on && lockOn < lockSince_) lockOn = frame_;
        if (frame_ - lockOn >= reaction_ && frame_ - lockOn < 4 * PerSecond && frame_ - lastShot_ >= 3 * PerSecond) {
            lastShot_ = frame_;
            lockOn = -1000;
            Say("the lock text came up %.3f right, %.3f up of the depot", double(b.right), double(b.up));
            if (!FireAt(s)) continue;
            // The rocket homes by itself: away while it flies, and in again if the mark stays.
            away = true;
            continue;
        }
        FlyBearing(t.screen, false, FineGain);
    }
    fine_ = false;
    return false;
}

bool PersonPilot::VillageStrike()
{
    // "Two depots appear by the village; destroy both, spare the church": the church is no mark.
    Press(Key::Tab, Level(Altitude()));
    Say("weapon %d selected, %d of it", Now().weapon, Now().count);
    int gone = 0;
    for (int n = 0; n < 6 && InPlay(); ++n) {
        const sight::Blip* b = Nearest(BlipLook::Mark, At());
        if (b == nullptr) break;
        Track t = TrackOn(*b);
        const V3 from = AwayFromDefences(t.at, 5000.0f);
        Say("the marks %zu; in from %.2f east, %.2f north of them", Blips(BlipLook::Mark).size(), double(from.x),
            double(from.z));
        if (Now().count > 0 ? GuidedRockets(t, from)
                            : GunRuns(t, {"building"}, 12.0f, 1, nullptr, 2200.0f, 8000.0f, 0.36f, 400.0f, from))
            ++gone;
        Notice();
    }
    Say("village strike: %d marks seen to go", gone);
    return gone >= 2;
}

}  // namespace zk::pilot
