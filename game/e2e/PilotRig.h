#pragma once

// A test pilot on the front-end rig: it reaches a mission from the main menu as a returning
// player does, then flies by reading where its aircraft and the things around it are, as a
// player reads the screen, and acting only through SDL input: mouse motion for the stick, the
// buttons and keys for the weapons and flares.
#include "game/e2e/FrontEndRig.h"

#include "game/app/Settings.h"
#include "game/player/Player.h"
#include "game/player/PlayerController.h"
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/weapons/RocketManager.h"
#include "game/weapons/SamRocketManager.h"
#include "game/world/FlareEmitter.h"
#include "game/world/interfaces/MissionRunnerInterface.h"

#include "engine/ui/TextEditItem.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zk::frontendtest {

inline float Clamp1(float v) { return std::max(-1.0f, std::min(1.0f, v)); }

class PilotRig : public FrontEndRig {
public:
    RenderFacility::PixelArray Picture(const std::string& name) {
        RenderFacility::PixelArray pixels = Capture();
        EXPECT_EQ(pixels.size(), size_t(Width) * Height) << name;
        testing::SavePpm("pictures", name, pixels, Width, Height);
        return pixels;
    }

    // From the main menu into play with the mission, the pilot's name typed on the single-player
    // screen first when one is given.
    void IntoPlay(int32_t mission, const char* pilotName) {
        // The menus in a slow machine's frames: fades need few of them, and a tap (down for one
        // frame) stays shorter than the key repeat's first delay.
        step_ = 0.1f;
        engine_->Switch(&menus_->mainMenu);
        ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the main menu never faded in";
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionSelection)) << "Return on the main menu: no mission selection";
        while (menus_->missionSelection.focus > mission) Tap(Key::Up);
        ASSERT_EQ(menus_->missionSelection.focus, mission);
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionBriefing)) << "Return on a mission: no briefing";
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->singlePlayer)) << "Return on the briefing: no single-player screen";
        if (pilotName != nullptr) {
            TextEditItem* name = NameItem();
            ASSERT_NE(name, nullptr) << "no player-name item";
            MoveTo(name->widgetRect.left + name->textOffset.x + 8, name->widgetRect.top + name->textOffset.y + 6);
            Click();
            ASSERT_TRUE(name->IsEditing()) << "a click on the name edits it";
            for (int i = 0; i < 12; ++i) Tap(Key::Backspace);
            Type(pilotName);
            Tap(Key::Return);
            ASSERT_FALSE(name->IsEditing()) << "Return commits the name";
            ASSERT_EQ(std::string(PlayerNameSetting::Instance().Get().View()), pilotName);
        }
        ASSERT_NO_FATAL_FAILURE(LoadAndTakeOff());
        EXPECT_EQ(app_->runningMission, mission);
        step_ = Dt;
    }
    TextEditItem* NameItem() {
        for (auto& item : menus_->singlePlayer.items) {
            auto* text = dynamic_cast<TextEditItem*>(item.get());
            if (text && text->handler == &PlayerNameSetting::Instance()) return text;
        }
        return nullptr;
    }

    static units::Fighter* Own() {
        return dynamic_cast<units::Fighter*>(Globals().fighterManager->GetPlayerFighter());
    }
    static Vector3 BodyPosition(Target& t) {
        Vector3 p;
        t.body.GetPosition(p);
        return p;
    }
    // Where the player's aircraft is.
    static Vector3 At() { return BodyPosition(*Own()->target); }
    // A fighter is down once its health is at or below zero: the mission hears of it and a kill
    // is counted then. A raider's last hit or collision now and then leaves it at exactly zero,
    // which the mission took for a win while the pilot still chased it.
    static bool Alive(units::Fighter* f) { return f != nullptr && f->target->GetHealth(nullptr) > 0.0f; }
    static units::FighterManager& Fighters() {
        return dynamic_cast<units::FighterManager&>(*Globals().fighterManager);
    }
    // The running mission's clock.
    static float Clock() { return Globals().missionRunner->GetTime(); }

    // Where the point lies from the aircraft's nose: the angles right and up (radians), and the
    // distance.
    struct Bearing {
        float right = 0.0f;
        float up = 0.0f;
        float distance = 0.0f;
    };
    static Bearing BearingOf(units::Fighter& f, const Vector3& point) {
        Quaternion q;
        f.GetOrientation(&q);
        Matrix m;
        q.ToMatrix(m);
        const Vector3 right(m.m[0][0], m.m[0][1], m.m[0][2]);
        const Vector3 up(m.m[1][0], m.m[1][1], m.m[1][2]);
        const Vector3 nose(-m.m[2][0], -m.m[2][1], -m.m[2][2]);
        const Vector3 d = point - BodyPosition(*f.target);
        Bearing b;
        b.distance = std::sqrt(d.Dot(d));
        b.right = std::atan2(d.Dot(right), d.Dot(nose));
        b.up = std::atan2(d.Dot(up), d.Dot(nose));
        return b;
    }

    player::PlayerController& Stick() { return *dynamic_cast<player::Player&>(*app_->profile).controller; }
    int32_t SelectedWeapon() { return dynamic_cast<player::Player&>(*app_->profile).selectedWeapon; }

    // One frame of the autopilot: the mouse moves the stick towards the deflections that turn
    // the nose onto the point, damped by how fast the bearing already changes. Mouse motion to
    // the right yaws and banks the nose towards the world's -x, which the view shows as a turn
    // to the right.
    Bearing Steer(const Vector3& point, float gain = 2.0f) {
        units::Fighter* f = Own();
        const Bearing b = BearingOf(*f, point);
        player::PlayerController& stick = Stick();
        const auto rate = [this](float now, float before) {
            const float change = now - before;
            return std::fabs(change) < 1.0f ? change / step_ : 0.0f;
        };
        float right = b.right + 0.3f * rate(b.right, last_.right);
        float up = b.up + 0.3f * rate(b.up, last_.up);
        // A point behind is turned towards level, not dived at.
        if (std::fabs(b.right) > 1.2f) up = std::max(0.0f, up);
        last_ = b;
        // The stick moves only so far a frame: small deflections keep the nose from overshooting.
        const auto shaped = [](float angle, float k) {
            const float v = Clamp1(angle * k);
            return std::copysign(std::min(0.9f, std::sqrt(std::fabs(v))), v);
        };
        // The nose comes up more slowly than it turns: more stick for the same error. The aircraft
        // answers the stick alike in frames of any length, so the same stick serves every frame.
        const float wantX = -shaped(right, gain);
        const float wantY = shaped(up, 2.5f * gain) * (stick.invert ? 1.0f : -1.0f);
        // The motion pushed before the last frame reaches the stick in the next one.
        const int dx = int(std::lround(std::max(-89.0f, std::min(89.0f, (wantX - stick.stickX - pendingX_) * 300.0f))));
        const int dy = int(std::lround(std::max(-59.0f, std::min(59.0f, (wantY - stick.stickY - pendingY_) * 300.0f))));
        if (dx != 0 || dy != 0) Motion(dx, dy);
        pendingX_ = float(dx) / 300.0f;
        pendingY_ = float(dy) / 300.0f;
        // As a player answers the missile-lock warning: Space tapped for a flare while none
        // burns, down for this frame and let go for the next, so later taps still count.
        const bool flare = flaresOnLock_ && !flareTapped_ && f->IsMissileLocked() && f->flareTimer <= 0.0f;
        if (flare) Key(Key::Space, true);
        Frame();
        if (flare) Key(Key::Space, false);
        flareTapped_ = flare;
        return b;
    }
    // The right button: the selected weapon, steering on for its two frames.
    void FireSelected(const Vector3& point) {
        Button(SDL_BUTTON_RIGHT, true);
        Steer(point);
        Button(SDL_BUTTON_RIGHT, false);
        Steer(point);
    }
    // A point `ahead` along the nose's heading, at the height.
    static Vector3 AheadAt(units::Fighter& f, float ahead, float height) {
        Quaternion q;
        f.GetOrientation(&q);
        Matrix m;
        q.ToMatrix(m);
        Vector3 nose(-m.m[2][0], 0.0f, -m.m[2][2]);
        const float len = std::sqrt(nose.Dot(nose));
        nose = len > 1e-3f ? nose * (1.0f / len) : Vector3(0, 0, -1);
        Vector3 at = BodyPosition(*f.target) + nose * ahead;
        at.y = height;
        return at;
    }
    // Where to steer to attack a unit on the ground or the sea: straight at it once the dive is
    // shallow, otherwise a point 2500 on towards it at `above` over it.
    static Vector3 Approach(units::Fighter& f, const Vector3& unit, float above) {
        const Vector3 from = BodyPosition(*f.target);
        Vector3 flat(unit.x - from.x, 0.0f, unit.z - from.z);
        const float length = std::sqrt(flat.Dot(flat));
        if (length > 1.0f && (from.y - unit.y) / length < 0.3f) return unit;
        flat = length > 1.0f ? flat * (1.0f / length) : Vector3(0, 0, -1);
        Vector3 at = from + flat * 2500.0f;
        at.y = unit.y + above;
        return at;
    }
    // Space held until a flare is out (one may follow only 2 s after the last has ended).
    void DropFlare() {
        Key(Key::Space, true);
        for (int i = 0; i < 40 && Own()->flareTimer <= 0.0f; ++i) Frame();
        Key(Key::Space, false);
        Frame();
        EXPECT_GT(Own()->flareTimer, 0.0f) << "Space drops a flare";
        EXPECT_FALSE(Globals().flareEmitter->GetActive().empty()) << "no flare in the air";
    }
    static weapons::RocketManager& Rockets() { return *weapons::RocketManager::Installed(); }
    static bool RocketOfKindInFlight(int32_t kind) {
        for (const auto& r : Rockets().active)
            if (r->active && r->kind == kind) return true;
        return false;
    }
    // A SAM rocket that homes on the unit.
    static bool SamAt(const Target* unit) {
        weapons::SamRocketManager* sams = weapons::SamRocketManager::Installed();
        if (!sams) return false;
        for (const auto& r : sams->active)
            if (r->active && r->targetUnit == unit) return true;
        return false;
    }

    // After the player's aircraft went down: the failed end screen, Space, the highscores with
    // the new entry at the top.
    void ToHighscores() {
        ASSERT_TRUE(FadeIn(menus_->endOfLevel, 400)) << "no end-of-level screen after the aircraft went down";
        EXPECT_FALSE(menus_->endOfLevel.passed);
        Tap(Key::Space);
        ASSERT_TRUE(FadeIn(menus_->highscores)) << "Space after a failure: no highscores";
    }

    Bearing last_;
    float pendingX_ = 0.0f;
    float pendingY_ = 0.0f;
    // Whether the autopilot drops flares when a SAM rocket locks on, as a player would.
    bool flaresOnLock_ = true;
    bool flareTapped_ = false;
};

}  // namespace zk::frontendtest
