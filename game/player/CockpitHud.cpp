#include "game/player/CockpitHud.h"

#include "game/player/Player.h"
#include "game/player/PlayerMath.h"
#include "game/player/PlayerSeams.h"
#include "game/units/Fighter.h"
#include "game/units/FighterHooks.h"
#include "game/world/MapKind.h"
#include "game/world/Target.h"
#include "game/world/World.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/physics/RigidBody.h"
#include "engine/ui/UiServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zk::player {

namespace {

constexpr int TopLeft = 9;
constexpr int BottomLeft = 12;
constexpr int Centre = 18;

constexpr uint8_t LabelColour[4] = {127, 255, 255, 255};

float Trunc(float v) { return static_cast<float>(static_cast<int32_t>(v)); }

// The low byte of a truncated opacity: the warnings' alphas wrap rather than clamp.
uint8_t WrappedAlpha(float v) { return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFFu); }

void Label(SpriteRenderer& s, const Player& p, const char* text, float x, float y, int screenAlign)
{
    const float at[2] = {x, y};
    s.DrawText(SharedString(text), at, screenAlign, LabelColour, p.hudFont, false);
}

void Bar(SpriteRenderer& s, Sprite* sprite, float length, float y)
{
    const Rect clip{0, 0, static_cast<int32_t>(length), 12};
    const float at[2] = {190.0f, y};
    s.DrawSpriteAligned(sprite, &clip, BottomLeft, at, BottomLeft, nullptr, BlendAlpha);
}

void Letterbox(SpriteRenderer& s, float w, float h)
{
    const uint8_t black[4] = {255, 0, 0, 0};
    const float bar = h * 0.125f;
    const FloatRect top{0.0f, 0.0f, w, bar};
    const FloatRect bottom{0.0f, h - bar, w, h};
    s.FillRectAligned(&top, TopLeft, black);
    s.FillRectAligned(&bottom, TopLeft, black);
}

void Horizon(SpriteRenderer& s, const Player& p, const Quaternion& q)
{
    const Vector3 up = Rotate(q, Vector3(0.0f, 1.0f, 0.0f));
    const Vector3 side = Rotate(q, Vector3(1.0f, 0.0f, 0.0f));
    const float len = std::sqrt(up.y * up.y + side.y * side.y);
    // With the nose vertical both are zero and the roll has no direction: no horizon this frame.
    if (!(len > 1e-6f))
        return;
    const float c = up.y / len;
    const float sn = side.y / len;
    const float m[4] = {-c, -sn, sn, -c};
    const float at[2] = {0.0f, 0.0f};
    s.DrawTextureTransformedAligned(p.horizon, nullptr, at, m, Centre, nullptr, BlendAlpha);
}

void WeaponPanel(SpriteRenderer& s, const Player& p, const units::Fighter& f)
{
    const size_t gun = static_cast<size_t>(std::clamp(p.gunSelector, 0, 1));
    const size_t weapon = static_cast<size_t>(std::clamp(p.selectedWeapon, 0, 3));
    const float gunAt[2] = {10.0f, -18.0f};
    const float weaponAt[2] = {70.0f, -18.0f};
    s.DrawSpriteAligned(p.gunIcons[gun], nullptr, BottomLeft, gunAt, BottomLeft, nullptr, BlendAlpha);
    s.DrawSpriteAligned(p.weaponIcons[weapon], nullptr, BottomLeft, weaponAt, BottomLeft, nullptr, BlendAlpha);
    char text[16];
    std::snprintf(text, sizeof text, "%i", f.gunAmmo[0]);
    Label(s, p, text, 15.0f, -20.0f, BottomLeft);
    const int32_t count = weapon == 3 ? f.bombs : f.rockets[weapon];
    std::snprintf(text, sizeof text, "%i", count);
    Label(s, p, text, 75.0f, -20.0f, BottomLeft);
}

void AltitudeScale(SpriteRenderer& s, const Player& p, const units::Fighter& f, float y, float w)
{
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
        const float yk = static_cast<float>(r + 30 * k);
        for (const float j : {-18.0f, -12.0f, -6.0f, 0.0f, 6.0f}) {
            const FloatRect tick{cx + 6.0f, std::max(yk + j - 122.0f, -120.0f), cx + 40.0f, yk + j - 121.0f};
            s.FillRectAligned(&tick, Centre, minor);
        }
        const FloatRect tick{cx + 4.0f, std::max(yk - 122.0f, -120.0f), cx + 40.0f, yk - 121.0f};
        s.FillRectAligned(&tick, Centre, major);
        const int32_t value = (q - k) * 10;
        char text[16];
        std::snprintf(text, sizeof text, "%i", static_cast<int32_t>(static_cast<float>(value) * 3.3f));
        Label(s, p, text, cx + 14.0f, std::max(yk - 128.0f, -128.0f), Centre);
    }
}

void Message(SpriteRenderer& s, Sprite* image, float x, float y, int align, uint8_t alpha)
{
    const uint8_t colour[4] = {alpha, 255, 255, 255};
    const float at[2] = {x, y};
    s.DrawSpriteAligned(image, nullptr, align, at, align, colour, BlendAlpha);
}

void Warnings(SpriteRenderer& s, const Player& p, const Vector3& at, float w)
{
    const Vector3 fromOrigin = at - World::GetZoneOrigin();
    if (p.warnings.size() < static_cast<size_t>(Player::WarningCount))
        return;
    if (Length(fromOrigin) >= ZoneEdge)
        Message(s, p.warnings[Player::WarningLeaving].image, 0.0f, 0.0f, Centre, 255);
    const float half = Trunc(w / 2.0f);
    const struct {
        int index;
        float x, y;
        int align;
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

void LockMessages(SpriteRenderer& s, Player& p, const units::Fighter& f, float dt)
{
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
    if (!(p.seekerStateTime < 1.0f))
        return;
    Engine* engine = Engine::Instance();
    const SharedString text = engine != nullptr ? engine->language.GetText(p.seekerLocked != 0 ? 16386 : 16387) : SharedString("");
    const float fade = 1.0f - std::sqrt(std::max(p.seekerStateTime, 0.0f));
    const uint8_t colour[4] = {static_cast<uint8_t>(fade * 255.0f), 255, 255, 255};
    const float at[2] = {-static_cast<float>(ui::TextWidth(p.scoreFont, text) / 2), 128.0f};
    s.DrawText(text, at, 17, colour, p.scoreFont, true);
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
    SpriteRenderer& s = *sprites;
    const float w = static_cast<float>(facility->currentMode.width);
    const float h = static_cast<float>(facility->currentMode.height);

    if (fighter->landing != 0) {
        Letterbox(s, w, h);
        return;
    }

    Vector3 at;
    fighter->GetTargetBody()->GetPosition(at);
    Quaternion q;
    fighter->GetTargetBody()->GetOrientation(q);

    const int view = player.GetViewMode();
    if (view >= 0 && view <= 3)
        Horizon(s, player, q);

    const float panelAt[2] = {0.0f, 46.0f};
    s.DrawTextureAligned(player.panel, nullptr, BottomLeft, panelAt, BottomLeft, nullptr, BlendAlpha);

    const float fullHealth = units::IsNetworkGame() ? Player::NetworkFullHealth : Player::FullHealth;
    const float health = std::clamp(fighter->target->GetHealth(nullptr), 0.0f, fullHealth);
    Bar(s, player.bar, health * 256.0f / fullHealth, -6.0f);
    Label(s, player, "Health:", 145.0f, -40.0f, BottomLeft);
    Bar(s, player.bar, fighter->throttle * 0.1f * 256.0f, -30.0f);
    Label(s, player, "Speed:", 145.0f, -63.0f, BottomLeft);
    const float fuel = std::clamp(fighter->fuel, 0.0f, fighter->fullFuel);
    Bar(s, player.fuelBar, fighter->fullFuel > 0.0f ? fuel * 256.0f / fighter->fullFuel : 0.0f, 12.0f);
    Label(s, player, "Fuel:", 145.0f, -21.0f, BottomLeft);

    WeaponPanel(s, player, *fighter);
    AltitudeScale(s, player, *fighter, at.y, w);
    Warnings(s, player, at, w);
    LockMessages(s, player, *fighter, engine->frameTime);
    SeekerMessage(s, player);
}

void InstallCockpitHud()
{
    Seams().drawHud = [](Player& player) { DrawCockpitHud(player); };
}

}  // namespace zk::player
