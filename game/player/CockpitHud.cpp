/*
 * Draws the player's flat cockpit display for one frame: horizon, bars, weapon counts, altitude
 * tape, radar, warnings, lock messages and, in a network game, the score table. DrawCockpitHud
 * finds the player's fighter and the sprite renderer, reads the aircraft's drawn position and
 * orientation once, and hands them to the helpers in back-to-front order. Drawing also moves game
 * state: AirMapFloor counts the low-flight time and can blow the aircraft up, and LockMessages
 * runs the blink timer. The entry point therefore has to run once per frame, or those timers run
 * at the wrong speed. While the fighter is landing only the black bars are drawn and the timers
 * stand still.
 */
#include "game/player/CockpitHud.h"

#include "game/app/GameApp.h"
#include "game/mission/MissionObjects.h"
#include "game/player/MatchScores.h"
#include "game/player/Player.h"
#include "game/player/PlayerMath.h"
#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/units/FighterManager.h"
#include "game/world/GameAppServices.h"
#include "game/world/interfaces/GameScreenInterface.h"
#include "game/world/GameServices.h"
#include "game/world/MapKind.h"
#include "game/world/interfaces/ShipInterface.h"
#include "game/world/StaticTarget.h"
#include "game/world/Target.h"
#include "game/world/World.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/core/Matrix.h"
#include "engine/net/NetClient.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"
#include "engine/render/TransformStack.h"
#include "engine/ui/UiServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace zk::player {

namespace {

// Each value is one horizontal bit (8 left, 16 centre, 32 right) plus one vertical bit (1 top, 2
// middle, 4 bottom), so BottomLeft is 8 + 4 = 12.
constexpr int TopLeft = 9;
constexpr int BottomLeft = 12;
constexpr int Centre = 18;
constexpr int BottomRight = 36;

constexpr float Pi = 3.14159265f;
constexpr float RadarRadius = 50.0f;
// This moves the map picture only. The blips are divided by the player's radarScale instead, so
// changing one of the two shifts the map against the blips.
constexpr float MapScale = 0.0021875f;  // radar map texels per world unit
// Indices into Player::radarBlips, so the images there have to be in this order.
constexpr int32_t BlipRed = 0, BlipGreen = 1, BlipGray = 2, BlipArrow = 3, BlipYellow = 4, BlipGreenShip = 5,
                  BlipRedShip = 6;

// Colours here are alpha first, then the three colour bytes: this is white at about half opacity.
constexpr uint8_t LabelColour[4] = {127, 255, 255, 255};
// Under the altitude tape's figures, as dark as the tape's own plate.
constexpr uint8_t LabelBacking[4] = {170, 12, 20, 14};

// Drops the fraction towards zero so that images land on whole pixels; -2.7 becomes -2, not -3.
float Trunc(float v) { return static_cast<float>(static_cast<int32_t>(v)); }

// The low byte of a truncated opacity: the warnings' alphas wrap rather than clamp.
uint8_t WrappedAlpha(float v) { return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFFu); }

// The offset is measured from the screen corner or centre named by screenAlign, so a negative y
// with BottomLeft lies above the bottom edge.
void Label(SpriteRenderer& s, const Player& p, const char* text, float x, float y, int screenAlign)
{
    const float at[2] = {x, y};
    s.DrawText(SharedString(text), at, screenAlign, LabelColour, p.hudFont, false);
}

// The clip rectangle cuts the sprite at the wanted length instead of squeezing it, so its picture
// keeps its proportions. Callers scale their values so that a full bar is 256 long.
void Bar(SpriteRenderer& s, Sprite* sprite, float length, float y)
{
    const Rect clip{0, 0, static_cast<int32_t>(length), 12};
    const float at[2] = {190.0f, y};
    s.DrawSpriteAligned(sprite, &clip, BottomLeft, at, BottomLeft, nullptr, BlendAlpha);
}

void Letterbox(SpriteRenderer& s, float w, float h)
{
    const uint8_t black[4] = {255, 0, 0, 0};
    // One eighth of the height at the top and at the bottom: 75 pixels each on a screen 600 high.
    const float bar = h * 0.125f;
    const FloatRect top{0.0f, 0.0f, w, bar};
    const FloatRect bottom{0.0f, h - bar, w, h};
    s.FillRectAligned(&top, TopLeft, black);
    s.FillRectAligned(&bottom, TopLeft, black);
}

// Shows roll only; pitch does not move the line.
void Horizon(SpriteRenderer& s, const Player& p, const Quaternion& q)
{
    const Vector3 up = Rotate(q, Vector3(0.0f, 1.0f, 0.0f));
    const Vector3 side = Rotate(q, Vector3(1.0f, 0.0f, 0.0f));
    // The world-up parts of the body's up and side axes are the cosine and sine of the roll, both
    // shrunk by the cosine of the pitch. Dividing by their length takes the pitch out again.
    const float len = std::sqrt(up.y * up.y + side.y * side.y);
    // With the nose vertical both are zero and the roll has no direction: no horizon this frame.
    if (!(len > 1e-6f))
        return;
    const float c = up.y / len;
    const float sn = side.y / len;
    // In level flight c is 1 and sn is 0, which gives {-1, 0, 0, -1}: the texture is drawn turned
    // by half a circle, and the roll is added to that.
    const float m[4] = {-c, -sn, sn, -c};
    const float at[2] = {0.0f, 0.0f};
    s.DrawTextureTransformedAligned(p.horizon, nullptr, at, m, Centre, nullptr, BlendAlpha);
}

void WeaponPanel(SpriteRenderer& s, const Player& p, const units::Fighter& f)
{
    // Both selectors are clamped because they index the icon arrays directly.
    const size_t gun = static_cast<size_t>(std::clamp(p.gunSelector, 0, 1));
    const size_t weapon = static_cast<size_t>(std::clamp(p.selectedWeapon, 0, 3));
    const float gunAt[2] = {10.0f, -18.0f};
    const float weaponAt[2] = {70.0f, -18.0f};
    s.DrawSpriteAligned(p.gunIcons[gun], nullptr, BottomLeft, gunAt, BottomLeft, nullptr, BlendAlpha);
    s.DrawSpriteAligned(p.weaponIcons[weapon], nullptr, BottomLeft, weaponAt, BottomLeft, nullptr, BlendAlpha);
    char text[16];
    std::snprintf(text, sizeof text, "%i", f.gunAmmo[0]);
    Label(s, p, text, 15.0f, -20.0f, BottomLeft);
    // Weapon 3 is the bombs and has its own counter; only 0 to 2 index the rockets, so the test
    // has to come before the array is read.
    const int32_t count = weapon == 3 ? f.bombs : f.rockets[weapon];
    std::snprintf(text, sizeof text, "%i", count);
    Label(s, p, text, 75.0f, -20.0f, BottomLeft);
}

// A tape that scrolls with height: one pixel is 12 units and a major mark comes every 30 pixels. A
// sum of 1200 gives e = 100, q = 3 and r = 10, so the first major mark sits at 10 with the figure
// 30 x 3.3 = 99, and the next at 40 with 66. Climbing raises r and slides the marks down; when r
// passes 29 it returns to 0 and q goes up by one, so each figure stays with its mark.
void AltitudeScale(SpriteRenderer& s, const Player& p, const units::Fighter& f, float y, float w)
{
    // Integer division rounds towards zero, which would make the tape scroll wrongly below zero.
    // On the air map the added 100000 keeps the sum well above it.
    const float base = units::CurrentMapKind() == MapAir ? 100000.0f : 0.0f;
    const int32_t a = static_cast<int32_t>(y + f.altitudeDisplayOffset + base);
    const int32_t e = a / 12;
    const int32_t q = e / 30;
    const int32_t r = e % 30;
    const float half = Trunc(w / 2.0f);
    const float scaleAt[2] = {half - 60.0f, 0.0f};
    s.DrawTextureAligned(p.altitudeScale, nullptr, Centre, scaleAt, Centre, nullptr, BlendAlpha);

    const float cx = half - 100.0f;
    const uint8_t minor[4] = {200, 212, 84, 84};
    const uint8_t major[4] = {220, 255, 255, 255};
    for (int32_t k = 0; k < 8; ++k) {
        // Eight marks 30 pixels apart span 210 pixels, and r adds up to 29 more, which covers the
        // tape from top to bottom at any scroll position.
        const float yk = static_cast<float>(r + 30 * k);
        // Five ticks six pixels apart fill the step of 30: after 6 comes -18 of the next mark,
        // which is 12. The tick at 0 lies under the major one, drawn after it.
        for (const float j : {-18.0f, -12.0f, -6.0f, 0.0f, 6.0f}) {
            // The top edge is held at -120 so that no tick starts above the tape while it scrolls
            // out.
            const FloatRect tick{cx + 6.0f, std::max(yk + j - 122.0f, -120.0f), cx + 40.0f, yk + j - 121.0f};
            s.FillRectAligned(&tick, Centre, minor);
        }
        const FloatRect tick{cx + 4.0f, std::max(yk - 122.0f, -120.0f), cx + 40.0f, yk - 121.0f};
        s.FillRectAligned(&tick, Centre, major);
        const int32_t value = (q - k) * 10;
        char text[16];
        std::snprintf(text, sizeof text, "%i", static_cast<int32_t>(static_cast<float>(value) * 3.3f));
        // Beside the tape, on a dark backing of their own, ending short of its longest ticks:
        // inside it the ticks ran through the figures and the tape's edge cut the last of them.
        const float width = static_cast<float>(ui::TextWidth(p.hudFont, SharedString(text)));
        // Held like the ticks, so the topmost figure stops at the tape's upper end.
        const float top = std::max(yk - 128.0f, -128.0f);
        // The text ends at cx + 1 and its backing at cx + 3, one pixel before the major ticks
        // begin at cx + 4. The left side follows the measured width, so longer figures grow away
        // from the tape.
        const FloatRect backing{cx - 2.0f - width, top, cx + 3.0f, top + static_cast<float>(ui::LineHeight(p.hudFont))};
        s.FillRectAligned(&backing, Centre, LabelBacking);
        Label(s, p, text, cx + 1.0f - width, top, Centre);
    }
}

// The same alignment serves for the screen and for the image itself, so a centred message is
// centred on its own middle.
void Message(SpriteRenderer& s, Sprite* image, float x, float y, int align, uint8_t alpha)
{
    const uint8_t colour[4] = {alpha, 255, 255, 255};
    const float at[2] = {x, y};
    s.DrawSpriteAligned(image, nullptr, align, at, align, colour, BlendAlpha);
}

void Warnings(SpriteRenderer& s, const Player& p, const Vector3& at, float w)
{
    const Vector3 fromOrigin = at - World::GetZoneOrigin();
    // The rows below index this list without a check of their own, so a list that is not filled
    // yet shows no warnings at all.
    if (p.warnings.size() < static_cast<size_t>(Player::WarningCount))
        return;
    // The distance includes height, and this warning is steady at full opacity, unlike the timed
    // ones below.
    if (Length(fromOrigin) >= ZoneEdge)
        Message(s, p.warnings[Player::WarningLeaving].image, 0.0f, 0.0f, Centre, 255);
    const float half = Trunc(w / 2.0f);
    const struct {
        int index;
        float x, y;
        int align;
        // Added to the timer before it becomes an alpha. A timer of 0.5 gives 127 without the
        // shift; with a shift of 1 it gives 382, which wraps to 126.
        float shift;
    } rows[] = {
        {Player::WarningTooLow, half - 90.0f, -170.0f, Centre, 0.0f},
        {Player::WarningTooHigh, half - 90.0f, -200.0f, Centre, 0.0f},
        {Player::WarningFuel, 0.0f, -100.0f, BottomLeft, 1.0f},
        {Player::WarningDamage, 0.0f, -130.0f, BottomLeft, 1.0f},
    };
    for (const auto& row : rows) {
        const Warning& warning = p.warnings[static_cast<size_t>(row.index)];
        if (warning.active != 0)
            Message(s, warning.image, row.x, row.y, row.align, WrappedAlpha((warning.timer + row.shift) * 255.0f));
    }
}

// Both messages share one place and one timer, and the missile message wins when both apply.
void LockMessages(SpriteRenderer& s, Player& p, const units::Fighter& f, float dt)
{
    // The timer runs from 1 to 0, so a message fades out once a second. It is set back only after
    // drawing: a frame that ends at -0.01 wraps to alpha 254, already bright for the next round.
    // With no lock it is held at 1, so a new message starts near full strength.
    p.lockBlinkTimer -= dt;
    if (p.missileTonePlaying != 0)
        Message(s, p.missileLockMessage, 0.0f, -100.0f, BottomLeft, WrappedAlpha(p.lockBlinkTimer * 255.0f));
    else if (f.IsRadarLocked())
        Message(s, p.radarLockMessage, 0.0f, -100.0f, BottomLeft, WrappedAlpha(p.lockBlinkTimer * 255.0f));
    else
        p.lockBlinkTimer = 1.0f;
    if (p.lockBlinkTimer <= 0.0f)
        p.lockBlinkTimer = 1.0f;
}

void SeekerMessage(SpriteRenderer& s, const Player& p)
{
    // Shown only during the first second after the seeker's state time starts from zero.
    if (!(p.seekerStateTime < 1.0f))
        return;
    Engine* engine = Engine::Instance();
    const SharedString text = engine != nullptr ? engine->language.GetText(p.seekerLocked != 0 ? 16386 : 16387) : SharedString("");
    // The square root makes the fade quick at first and slow later: after 0.25 s half the strength
    // is already gone. The max keeps a negative time out of the root.
    const float fade = 1.0f - std::sqrt(std::max(p.seekerStateTime, 0.0f));
    const uint8_t colour[4] = {static_cast<uint8_t>(fade * 255.0f), 255, 255, 255};
    const float at[2] = {-static_cast<float>(ui::TextWidth(p.scoreFont, text) / 2), 128.0f};
    // White over a white cloud deck: a dark rim all round each glyph, as strong as the text, as
    // the mission messages have; no soft shadow offset from it.
    const uint8_t rim[4] = {colour[0], 0, 0, 0};
    // The eight dark copies go first so that the coloured text covers their middle and only the
    // rim is left.
    for (const auto& [dx, dy] : {std::pair{-1.0f, -1.0f}, {0.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f},
                                 {-1.0f, 1.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}) {
        // Each copy is moved by one pixel, so the rim is one pixel wide whatever the font.
        const float around[2] = {at[0] + dx, at[1] + dy};
        s.DrawText(text, around, 17, rim, p.scoreFont, false);
    }
    s.DrawText(text, at, 17, colour, p.scoreFont, false);
}

// The landing arrow hangs over the approach's first point, turned a quarter round to face along
// it; it is a world mesh, so it is drawn through the player camera's view and projection.
void LandingArrow(Player& p, RenderFacility& facility)
{
    Mesh* arrow = Player::LandingArrow();
    Camera* camera = p.GetCamera();
    TransformStack* stack = facility.transformStack;
    // Leaving here, before anything is pushed, keeps the camera and transform stacks balanced.
    if (arrow == nullptr || camera == nullptr || stack == nullptr)
        return;
    facility.PushCamera(camera);
    Matrix placed;
    placed.SetRotationY(Pi * 0.5f);
    placed.SetTranslation(16045.0f, -5847.4f, -23861.5f);
    // Load replaces the top of the stack, so the Push before it saves the caller's transform and
    // the Pop brings it back.
    stack->Push();
    stack->Load(placed);
    arrow->Render();
    stack->Pop();
    facility.PopCamera();
}

// The air map's floor: the cloud layer thickens towards the ground, and an aircraft that stays
// below 500 (at once with its tank dry, after 30 s otherwise) is lost in it.
void AirMapFloor(SpriteRenderer& s, Player& p, units::Fighter& f, float y, float dt)
{
    // Only a fuel value below zero counts as dry; exactly 0 does not.
    if (f.fuel < 0.0f && y < 500.0f)
        f.Explode();
    // Full cloud at height 0 and below, half at 500, none from 1000 up.
    const float opacity = y <= 1000.0f ? std::clamp(1.0f - 0.001f * y, 0.0f, 1.0f) : 0.0f;
    // One frame at 500 or higher clears the count, so the 30 s have to be unbroken.
    if (y < 500.0f)
        p.lowFlightTime += dt;
    else
        p.lowFlightTime = 0.0f;
    if (p.lowFlightTime > 30.0f)
        f.Explode();
    if (!(y <= 1000.0f))
        return;
    float& clock = Player::FrameClock();
    // The animation runs at 20 frames a second and the loop takes off 19 as often as needed: a
    // long frame that brings the clock to 40 leaves 21, then 2. The clock stands still above 1000.
    clock += 20.0f * dt;
    while (clock > 19.0f)
        clock -= 19.0f;
    const uint8_t colour[4] = {static_cast<uint8_t>(opacity * 255.0f), 255, 255, 255};
    s.DrawTextureFullScreen(Player::CloudFrame(static_cast<int32_t>(clock)), colour, BlendAlpha);
}

// A blip of the player-relative offset d (in radar pixels): the image inside the rim, the gray
// dot on the rim beyond it.
void Blip(SpriteRenderer& s, const Player& p, TextureHandle* inside, float cx, float cy, float dx, float dz)
{
    // An offset of (60, 80) has length 100 and is pulled in to (30, 40) on the rim. A length of
    // exactly 50 already counts as beyond, so the division never meets a zero length.
    const float len = std::sqrt(dx * dx + dz * dz);
    TextureHandle* image = inside;
    if (!(len < RadarRadius)) {
        dx = RadarRadius * dx / len;
        dz = RadarRadius * dz / len;
        image = p.radarBlips[BlipGray];
    }
    // Screen y grows downwards, so a positive dz is subtracted to move the blip up.
    const float at[2] = {Trunc(cx + dx), Trunc(cy - dz)};
    s.DrawTextureAligned(image, nullptr, TopLeft, at, TopLeft, nullptr, BlendAlpha);
}

// A missing target counts as dead, so callers leave it off the radar.
float Health(Target* target) { return target != nullptr ? target->GetHealth(nullptr) : 0.0f; }

// Draws from back to front: map, frame, defences, mission markers, static targets, ships,
// aircraft, and the player's own arrow on top. The scope does not turn with the aircraft; the
// arrow does.
void Radar(SpriteRenderer& s, Player& p, units::Fighter& f, const Vector3& at, float w, float h)
{
    const int32_t kind = units::CurrentMapKind();
    const float scale = p.radarScale;
    // An unknown map kind has no map: the scope is drawn empty.
    if (TextureHandle* map = Player::RadarMap(kind)) {
        // Smaller x lies to the right and smaller z at the top. The blips keep the same sense by
        // taking the player's position minus the other's, so a sign changed here has to be changed
        // there too.
        const float u = 128.0f - (at.x - World::GetZoneOrigin().x) * MapScale;
        const float v = 128.0f + at.z * MapScale;
        // A window of 128 by 128 texels with the player in its middle; at the map's centre it runs
        // from 64 to 192.
        const Rect source{static_cast<int32_t>(u - 64.0f), static_cast<int32_t>(v - 64.0f),
                          static_cast<int32_t>(u + 64.0f), static_cast<int32_t>(v + 64.0f)};
        const uint8_t half[4] = {128, 255, 255, 255};
        // Measured back from the bottom right corner, so the 128 pixel square ends exactly at the
        // screen's edges.
        const float mapAt[2] = {-128.0f, -128.0f};
        s.DrawTextureAligned(map, &source, TopLeft, mapAt, BottomRight, half, BlendAlpha);
    }
    const float frameAt[2] = {0.0f, 0.0f};
    s.DrawTextureAligned(p.radarFrame, nullptr, BottomRight, frameAt, BottomRight, nullptr, BlendAlpha);
    const DeviceTexture* frame = p.radarFrame != nullptr ? p.radarFrame->Record() : nullptr;
    const int32_t fw = frame != nullptr ? frame->width : 0;
    const int32_t fh = frame != nullptr ? frame->height : 0;
    // The markers are placed from the top left, so the scope's centre is needed in full screen
    // pixels: a frame 128 wide on a screen 800 wide gives 736. Without a frame texture the centre
    // falls on the screen's corner.
    const float cx = w - static_cast<float>(fw / 2);
    const float cy = h - static_cast<float>(fh / 2);

    if (kind == MapLand && p.world != nullptr)
        p.world->DrawDefenceRadar(&s, p.radarBlips[BlipYellow], p.radarBlips[BlipGray], cx, cy, RadarRadius, scale);
    mission::PhotoTrigger::DrawRadar(&s, cx, cy, RadarRadius, scale);
    mission::AreaTrigger::DrawRadar(&s, cx, cy, RadarRadius, scale);
    mission::ObjectHitTrigger::DrawRadar(&s, cx, cy, RadarRadius, scale);
    StaticTarget::DrawRadarDots(&s, cx, cy, RadarRadius, scale);

    if (p.world != nullptr) {
        for (Ship* ship : p.world->ships) {
            // A ship without health left disappears from the scope.
            if (ship == nullptr || !(Health(Target::FromBody(ship->GetTargetBody())) > 0.0f))
                continue;
            const Vector3 sp = ship->GetTargetBody()->GetDrawnPosition();
            Blip(s, p, p.radarBlips[ship->GetSide() == 0 ? BlipGreenShip : BlipRedShip], cx, cy, (at.x - sp.x) / scale,
                 (at.z - sp.z) / scale);
        }
    }

    // The global holds a more general type; if it is not a FighterManager, the cast gives null and
    // no aircraft are drawn.
    auto* manager = dynamic_cast<units::FighterManager*>(Globals().fighterManager.get());
    if (manager != nullptr) {
        // In a network game side 0 is red as well, so no other aircraft looks friendly.
        TextureHandle* friendly = p.radarBlips[units::IsNetworkGame() ? BlipRed : BlipGreen];
        for (int32_t side = 0; side < 2; ++side) {
            for (units::Fighter* other : manager->sides.side[static_cast<size_t>(side)]) {
                // The player's own fighter is left out because the arrow at the centre stands for
                // it.
                if (other == nullptr || other == &f || !(Health(other->target.get()) > 0.0f))
                    continue;
                const Vector3 op = other->GetTargetBody()->GetDrawnPosition();
                Blip(s, p, side == 0 ? friendly : p.radarBlips[BlipRed], cx, cy, (at.x - op.x) / scale,
                     (at.z - op.z) / scale);
            }
        }
    }

    // The heading: the nose's direction over the ground (the body's z axis points aft). With
    // the nose straight up or down it has none: no arrow this frame.
    const Quaternion q = f.GetTargetBody()->GetDrawnOrientation();
    const Vector3 aft = Rotate(q, Vector3(0.0f, 0.0f, 1.0f));
    const float len = std::sqrt(aft.x * aft.x + aft.z * aft.z);
    if (!(len > 1e-6f))
        return;
    const float bx = aft.x / len, bz = aft.z / len;
    // With the nose towards smaller z, bx is 0 and bz is 1, which gives the identity: the arrow
    // image is drawn unturned, and up is smaller z on this scope.
    const float m[4] = {bz, -bx, bx, bz};
    const float arrowAt[2] = {Trunc(cx), Trunc(cy)};
    s.DrawTextureTransformedAligned(p.radarBlips[BlipArrow], nullptr, arrowAt, m, TopLeft, nullptr, BlendAlpha);
}

// The in-game screen's network client, as the world sees it.
NetClient* Client()
{
    // Each link can be absent, for instance with no game screen open; the result is then null and
    // no score table is drawn.
    GameAppServices* app = InstalledGameServices().app;
    zk::GameScreen* screen = app != nullptr ? app->GetGameScreen() : nullptr;
    return screen != nullptr ? screen->GetNetClient() : nullptr;
}

// The score table's white text over a white cloud or a bright sea, drawn as the mission
// messages are: a dark rim one pixel all round each glyph, as strong as the text. No soft shadow
// besides: offset from the rim it doubled every letter.
void RimmedText(SpriteRenderer& s, const SharedString& text, const float at[2], const uint8_t colour[4], Font* font)
{
    // The rim takes its alpha from the text, so both fade together.
    const uint8_t rim[4] = {colour[0], 0, 0, 0};
    for (const auto& [dx, dy] : {std::pair{-1.0f, -1.0f}, {0.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 0.0f},
                                 {1.0f, 0.0f}, {-1.0f, 1.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}) {
        const float around[2] = {at[0] + dx, at[1] + dy};
        s.DrawText(text, around, TopLeft, rim, font, false);
    }
    s.DrawText(text, at, TopLeft, colour, font, false);
}

// The network game's score table at the top right, and the match's opening fade from black.
void ScoreTable(SpriteRenderer& s, const Player& p, float w, float h)
{
    Engine* engine = Engine::Instance();
    NetClient* client = Client();
    // This also skips the opening fade, which needs the same match to be running.
    if (engine == nullptr || client == nullptr)
        return;
    const uint8_t colour[4] = {255, 255, 255, 255};
    float columns[4];
    SharedString heads[4];
    float right = 10.0f;
    // Columns are placed from the right edge inwards, ten pixels for each character of the heading
    // after a margin of ten. A last heading of five letters starts at w - 60, and the one before
    // it further left by its own length.
    for (int32_t i = 3; i >= 0; --i) {
        heads[i] = engine->language.GetText(700 + i);
        right += 10.0f * static_cast<float>(heads[i].Length());
        columns[i] = w - right;
    }
    for (int32_t i = 0; i < 4; ++i) {
        const float at[2] = {columns[i], 10.0f};
        RimmedText(s, heads[i], at, colour, p.scoreFont);
    }
    GameApp* app = GameApp::Existing();
    // One row per aircraft of the match, named after its pilot at the set-up.
    const std::vector<MatchRow> rows = app != nullptr ? RunningMatchRows(*app, *client) : std::vector<MatchRow>{};
    for (size_t j = 0; j < rows.size(); ++j) {
        // Rows start at 30, below the headings at 10, and go down in steps of 15: the third row is
        // at 60.
        const float y = 30.0f + 15.0f * static_cast<float>(j);
        const float nameAt[2] = {columns[0], y};
        RimmedText(s, rows[j].name, nameAt, colour, p.scoreFont);
        const MatchRow& score = rows[j];
        // The last column is kills minus deaths and can be negative.
        const int32_t values[3] = {score.kills, score.deaths, score.kills - score.deaths};
        for (int32_t i = 0; i < 3; ++i) {
            SharedString text;
            SharedString::Format(text, "%d", values[i]);
            const float valueAt[2] = {columns[i + 1], y};
            RimmedText(s, text, valueAt, colour, p.scoreFont);
        }
    }
    // Alpha falls from 255 at the start to 127 after 2.5 s and ends at 5 s. The time must not be
    // negative, because the alpha would pass 255 and wrap to nearly clear. The black is drawn last
    // so that it covers the table and the instruments too.
    if (p.matchTime < 5.0f) {
        const uint8_t black[4] = {WrappedAlpha((1.0f - 0.2f * p.matchTime) * 255.0f), 0, 0, 0};
        const FloatRect all{0.0f, 0.0f, w, h};
        s.FillRectAligned(&all, TopLeft, black);
    }
}

}  // namespace

void DrawCockpitHud(Player& player)
{
    units::Fighter* fighter = Player::PlayerFighter();
    const Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    SpriteRenderer* sprites = facility != nullptr ? facility->spriteRenderer : nullptr;
    if (fighter == nullptr || sprites == nullptr)
        return;
    // A sprite renderer was found only through an engine and a facility, so both can be used below
    // without another check.
    SpriteRenderer& s = *sprites;
    const float w = static_cast<float>(facility->currentMode.width);
    const float h = static_cast<float>(facility->currentMode.height);

    // Returning here also leaves out the low-flight and lock timers, so a landing aircraft cannot
    // be lost to the cloud floor.
    if (fighter->landing != 0) {
        Letterbox(s, w, h);
        return;
    }

    // The figures follow the aircraft as it is drawn, between the physics steps, as the camera does.
    const Vector3 at = fighter->GetTargetBody()->GetDrawnPosition();
    const Quaternion q = fighter->GetTargetBody()->GetDrawnOrientation();

    // The arrow and the clouds go before the instruments, so the panel and figures stay readable
    // over them.
    const int32_t kind = units::CurrentMapKind();
    if (kind == MapLand)
        LandingArrow(player, *facility);
    if (kind == MapAir)
        AirMapFloor(s, player, *fighter, at.y, engine->frameTime);

    // Only view modes 0 to 3 get the horizon; the other instruments are drawn in every view.
    const int view = player.GetViewMode();
    if (view >= 0 && view <= 3)
        Horizon(s, player, q);

    const float panelAt[2] = {0.0f, 46.0f};
    s.DrawTextureAligned(player.panel, nullptr, BottomLeft, panelAt, BottomLeft, nullptr, BlendAlpha);

    // Network games use another full health, and the bar is scaled to it, so an undamaged aircraft
    // fills 256 pixels in either kind of game.
    const float fullHealth = units::IsNetworkGame() ? Player::NetworkFullHealth : Player::FullHealth;
    const float health = std::clamp(fighter->target->GetHealth(nullptr), 0.0f, fullHealth);
    Bar(s, player.bar, health * 256.0f / fullHealth, -6.0f);
    Label(s, player, "Health:", 145.0f, -40.0f, BottomLeft);
    // Despite its label this bar follows the throttle, not the measured speed: a throttle of 10
    // fills it.
    Bar(s, player.bar, fighter->throttle * 0.1f * 256.0f, -30.0f);
    Label(s, player, "Speed:", 145.0f, -63.0f, BottomLeft);
    // Fuel can drop below zero, which AirMapFloor takes as a dry tank, so it is clamped before it
    // becomes a length. A fighter with no tank capacity gets an empty bar instead of a division by
    // zero.
    const float fuel = std::clamp(fighter->fuel, 0.0f, fighter->fullFuel);
    Bar(s, player.fuelBar, fighter->fullFuel > 0.0f ? fuel * 256.0f / fighter->fullFuel : 0.0f, 12.0f);
    Label(s, player, "Fuel:", 145.0f, -21.0f, BottomLeft);

    WeaponPanel(s, player, *fighter);
    AltitudeScale(s, player, *fighter, at.y, w);
    Radar(s, player, *fighter, at, w, h);
    Warnings(s, player, at, w);
    // Takes the frame time because it runs the blink timer as well as drawing.
    LockMessages(s, player, *fighter, engine->frameTime);
    SeekerMessage(s, player);
    if (units::IsNetworkGame())
        ScoreTable(s, player, w, h);
}

}  // namespace zk::player
