#include "game/player/CockpitHud.h"
#include "game/player/MatchScores.h"
#include "game/player/tests/PlayerTestSupport.h"
#include "game/units/FighterManager.h"
#include "game/units/FighterNetwork.h"
#include "game/world/GameServices.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/base/TextureFactory.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiServices.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace zk::player::testing {
namespace {

// One draw of the HUD: its kind, position, clip or rectangle, alignment, alpha and text.
struct Draw {
    std::string kind;
    float x = 0.0f, y = 0.0f;
    FloatRect rect;
    int screenAlign = 0;
    int alpha = -1;  // -1: the default colour
    std::string text;
    int red = -1;
    bool shadow = false;
    TextureHandle* texture = nullptr;
    Rect source{};
};

class HudRecorder final : public SpriteRenderer {
public:
    void DrawTexture(TextureHandle*, const Rect*, const float*, const uint8_t*, int) override { Add("DrawTexture"); }
    void DrawTextureStretched(TextureHandle*, const Rect*, const FloatRect*, const uint8_t*, int) override
    {
        Add("DrawTextureStretched");
    }
    void DrawTextureFullScreen(TextureHandle* t, const uint8_t* c, int) override
    {
        Add("FullScreen", nullptr, 0, c).texture = t;
    }
    void DrawTextureTransformed(TextureHandle*, const Rect*, const float*, const float*, const uint8_t*, int) override
    {
        Add("DrawTextureTransformed");
    }
    void FillRectF(const FloatRect*, const uint8_t*, Shader*) override { Add("FillRectF"); }
    void FillRect(const FloatRect*, const uint8_t*) override { Add("FillRect"); }
    void DrawSprite(Sprite*, const Rect*, const float*, const uint8_t*, int) override { Add("DrawSprite"); }
    void DrawTextureAligned(TextureHandle* t, const Rect* source, int, const float p[2], int align, const uint8_t* c,
                            int) override
    {
        Draw& d = Add("Texture", p, align, c);
        d.texture = t;
        if (source != nullptr)
            d.source = *source;
    }
    void DrawSpriteAligned(Sprite*, const Rect* clip, int, const float p[2], int align, const uint8_t* c, int) override
    {
        Draw& d = Add("Sprite", p, align, c);
        if (clip != nullptr)
            d.rect = FloatRect{static_cast<float>(clip->left), static_cast<float>(clip->top),
                               static_cast<float>(clip->right), static_cast<float>(clip->bottom)};
    }
    void DrawTextureTransformedAligned(TextureHandle* t, const Rect*, const float p[2], const float*, int align,
                                       const uint8_t* c, int) override
    {
        Add("Transformed", p, align, c).texture = t;
    }
    void FillRectAligned(const FloatRect* r, int align, const uint8_t* c) override
    {
        Add("Fill", nullptr, align, c).rect = *r;
    }
    void DrawText(const SharedString& text, const float p[2], int align, const uint8_t* c, Font*, bool shadow) override
    {
        Draw& d = Add("Text", p, align, c);
        d.text = std::string(text.View());
        d.shadow = shadow;
    }
    void DrawTextRange(const SharedString&, const Range*, const float*, int, const uint8_t*, Font*, bool) override
    {
        Add("DrawTextRange");
    }

    // The first draw of the kind at the position, or null.
    const Draw* At(const std::string& kind, float x, float y) const
    {
        for (const Draw& d : draws)
            if (d.kind == kind && d.x == x && d.y == y)
                return &d;
        return nullptr;
    }
    int Count(const std::string& kind) const
    {
        return static_cast<int>(std::count_if(draws.begin(), draws.end(), [&](const Draw& d) { return d.kind == kind; }));
    }
    // Draws of the texture.
    std::vector<Draw> Of(TextureHandle* texture) const
    {
        std::vector<Draw> found;
        for (const Draw& d : draws)
            if (d.texture == texture && texture != nullptr)
                found.push_back(d);
        return found;
    }

    std::vector<Draw> draws;

private:
    Draw& Add(const std::string& kind, const float* p = nullptr, int align = 0, const uint8_t* c = nullptr)
    {
        Draw d;
        d.kind = kind;
        if (p != nullptr) {
            d.x = p[0];
            d.y = p[1];
        }
        d.screenAlign = align;
        d.alpha = c != nullptr ? c[0] : -1;
        d.red = c != nullptr ? c[1] : -1;
        draws.push_back(d);
        return draws.back();
    }
};

class CockpitHudTest : public PlayerWorld {
protected:
    CockpitHudTest()
    {
        previousTextures_ = TextureFactory::instance;
        TextureFactory::instance = &textures;
        facility_ = Engine::Instance()->renderFacility.get();
        previous_ = facility_->spriteRenderer;
        previousMode_ = facility_->currentMode;
        facility_->spriteRenderer = &hud;
        facility_->currentMode.width = 800;
        facility_->currentMode.height = 600;
    }
    ~CockpitHudTest() override
    {
        TextureFactory::instance = previousTextures_;
        facility_->spriteRenderer = previous_;
        facility_->currentMode = previousMode_;
    }

    void Render(Player& p)
    {
        hud.draws.clear();
        p.RenderHud();
    }

    // The profile's mission started, its radar images told apart by address and the radar
    // frame 128 x 128, so the scope's centre is (800 - 64, 600 - 64).
    Player& StartRadarMission(const Vector3& at = Vector3(0.0f, 3000.0f, 0.0f))
    {
        Player& p = StartMission(at);
        for (size_t i = 0; i < blips_.size(); ++i)
            p.radarBlips[i] = &blips_[i];
        frameRecord_.width = 128;
        frameRecord_.height = 128;
        frame_.Assign(new Texture(&frameRecord_));
        p.radarFrame = &frame_;
        p.horizon = &horizon_;
        return p;
    }

    static constexpr float RadarX = 736.0f, RadarY = 536.0f;

    // A handle of its own for each radar map and cloud frame, kept here (the profiles never let
    // theirs go); nothing for other names, as without a factory.
    class NamedTextures final : public TextureFactory {
    public:
        TextureHandle* Load(const SharedString& name, const uint32_t*, bool) override { return Get(name, true); }
        TextureHandle* Get(const SharedString& name, bool) override
        {
            const std::string_view n = name.View();
            if (n.rfind("Map", 0) != 0 && n.rfind("CFrame", 0) != 0)
                return nullptr;
            handles.emplace_back();
            names.emplace_back(n);
            return &handles.back();
        }
        void Release(const SharedString&) override {}
        void ListLoaded() override {}
        void ListUnused() override {}
        std::deque<TextureHandle> handles;
        std::vector<std::string> names;
    };

    NamedTextures textures;
    HudRecorder hud;

private:
    TextureFactory* previousTextures_ = nullptr;
    std::array<TextureHandle, 7> blips_;
    DeviceTexture frameRecord_;
    TextureHandle frame_;
    TextureHandle horizon_;
    RenderFacility* facility_ = nullptr;
    SpriteRenderer* previous_ = nullptr;
    DisplayMode previousMode_;
};

// The three bars are the bar sprites clipped to their length at fixed rows: health at -6,
// throttle at -30, fuel at 12, each 256 pixels full and never beyond.
TEST_F(CockpitHudTest, BarsAreClippedToTheirShareOf256Pixels)
{
    struct Case {
        float health, throttle, fuel;
        float healthBar, throttleBar, fuelBar;
    };
    const Case cases[] = {
        {2500.0f, 5.0f, 1000.0f, 128.0f, 128.0f, 128.0f},
        {9000.0f, 10.0f, 4000.0f, 256.0f, 256.0f, 256.0f},  // health and fuel above full
        {-20.0f, 0.0f, -50.0f, 0.0f, 0.0f, 0.0f},
        {4999.0f, 3.3f, 1.0f, 255.0f, 84.0f, 0.0f},  // truncated, not rounded
    };
    Player& p = StartMission();
    for (const Case& c : cases) {
        fighter->target->SetHealth(c.health, nullptr, false);
        fighter->throttle = c.throttle;
        fighter->fuel = c.fuel;
        Render(p);
        const Draw* health = hud.At("Sprite", 190.0f, -6.0f);
        const Draw* throttle = hud.At("Sprite", 190.0f, -30.0f);
        const Draw* fuel = hud.At("Sprite", 190.0f, 12.0f);
        ASSERT_TRUE(health && throttle && fuel) << c.health;
        EXPECT_EQ(c.healthBar, health->rect.x1) << c.health;
        EXPECT_EQ(c.throttleBar, throttle->rect.x1) << c.throttle;
        EXPECT_EQ(c.fuelBar, fuel->rect.x1) << c.fuel;
        for (const Draw* d : {health, throttle, fuel}) {
            EXPECT_EQ(12.0f, d->rect.y1);
            EXPECT_EQ(12, d->screenAlign);
        }
    }
    for (const char* label : {"Health:", "Speed:", "Fuel:"}) {
        const auto it = std::find_if(hud.draws.begin(), hud.draws.end(), [&](const Draw& d) { return d.text == label; });
        ASSERT_NE(hud.draws.end(), it) << label;
        EXPECT_EQ(145.0f, it->x);
        EXPECT_EQ(127, it->alpha);
    }
}

// In a network game the full health is 1000.
TEST_F(CockpitHudTest, NetworkHealthBarIsOfAThousand)
{
    Player& p = StartMission();
    NetworkGame(true);
    fighter->target->SetHealth(500.0f, nullptr, false);
    Render(p);
    const Draw* health = hud.At("Sprite", 190.0f, -6.0f);
    ASSERT_NE(nullptr, health);
    EXPECT_EQ(128.0f, health->rect.x1);
}

// The weapon panel shows the gun-kind-0 rounds and the count of the selected weapon.
TEST_F(CockpitHudTest, WeaponPanelShowsTheSelectedCounts)
{
    Player& p = StartMission();
    fighter->gunAmmo = {321, 99};
    fighter->rockets = {4, 5, 6};
    fighter->bombs = 7;
    const char* const shown[4] = {"4", "5", "6", "7"};
    for (int weapon = 0; weapon < 4; ++weapon) {
        p.selectedWeapon = weapon;
        Render(p);
        const Draw* gun = hud.At("Text", 15.0f, -20.0f);
        const Draw* count = hud.At("Text", 75.0f, -20.0f);
        ASSERT_TRUE(gun && count) << weapon;
        EXPECT_EQ("321", gun->text);
        EXPECT_EQ(shown[weapon], count->text) << weapon;
        EXPECT_NE(nullptr, hud.At("Sprite", 10.0f, -18.0f));
        EXPECT_NE(nullptr, hud.At("Sprite", 70.0f, -18.0f));
    }
}

// Under the landing autopilot only the letterbox's two black bars of H/8 are drawn.
TEST_F(CockpitHudTest, LandingDrawsOnlyTheLetterbox)
{
    Player& p = StartMission();
    fighter->landing = 1;
    Render(p);
    ASSERT_EQ(2u, hud.draws.size());
    const FloatRect expected[2] = {{0.0f, 0.0f, 800.0f, 75.0f}, {0.0f, 525.0f, 800.0f, 600.0f}};
    for (size_t i = 0; i < 2; ++i) {
        const Draw& d = hud.draws[i];
        EXPECT_EQ("Fill", d.kind);
        EXPECT_EQ(255, d.alpha);
        EXPECT_EQ(expected[i].y0, d.rect.y0);
        EXPECT_EQ(expected[i].x1, d.rect.x1);
        EXPECT_EQ(expected[i].y1, d.rect.y1);
    }
}

// The horizon only in the nose and chase views (0 to 3).
TEST_F(CockpitHudTest, HorizonOnlyInTheFirstFourViews)
{
    Player& p = StartRadarMission();
    for (uint32_t mode : {0u, 3u, 4u, 9u}) {
        p.camera->SetMode(mode);
        Render(p);
        EXPECT_EQ(mode <= 3 ? 1u : 0u, hud.Of(p.horizon).size()) << mode;
    }
    // With the nose straight up or down the roll has no direction: no horizon that frame.
    p.camera->SetMode(0);
    for (const float pitch : {1.5707964f, -1.5707964f}) {
        fighter->SetPose(Vector3(0.0f, 3000.0f, 0.0f), Quaternion(Vector3(1.0f, 0.0f, 0.0f), pitch));
        Render(p);
        EXPECT_EQ(0, hud.Count("Transformed")) << pitch << ": neither the horizon nor the heading arrow";
    }
    fighter->SetPose(Vector3(0.0f, 3000.0f, 0.0f), Quaternion(Vector3(1.0f, 0.0f, 0.0f), 0.3f));
    Render(p);
    EXPECT_EQ(1u, hud.Of(p.horizon).size());
    EXPECT_EQ(1u, hud.Of(p.radarBlips[3]).size());
}

// The altitude labels step by 33 per 30 pixels: at 3000 on the land map the first is
// trunc((3000 / 12 / 30) * 10 * 3.3).
TEST_F(CockpitHudTest, AltitudeScaleLabelsTheHeight)
{
    Player& p = StartMission(Vector3(0.0f, 3000.0f, 0.0f));
    fighter->altitudeDisplayOffset = 0.0f;
    Render(p);
    // e = 250, q = 8, r = 10: the first label at y = max(10 - 128, -128) from the centre, beside
    // the tape (its edge at x = 400 - 100) and not over its ticks.
    const float tape = 400.0f - 100.0f;
    const auto first = std::find_if(hud.draws.begin(), hud.draws.end(),
                                    [](const Draw& d) { return d.kind == "Text" && d.y == -118.0f; });
    ASSERT_NE(hud.draws.end(), first);
    EXPECT_EQ("264", first->text);
    EXPECT_LE(first->x + static_cast<float>(ui::TextWidth(p.hudFont, SharedString(first->text))), tape + 1.0f);
    // The tape's own 8 x 6 fills, and a dark backing under each of its 8 figures.
    EXPECT_EQ(8 * 6 + 8, hud.Count("Fill"));
}

// The leaving-field image from exactly 45000 off the zone's centre; the warnings' alphas keep the
// low byte of trunc(t x 255), the fuel and damage ones of trunc((t + 1) x 255).
TEST_F(CockpitHudTest, LeavingFieldAndWarningAlphas)
{
    struct Case {
        Vector3 at;
        bool leaving;
    };
    const Case places[] = {{Vector3(36000.0f, 27000.0f, 0.0f), true}, {Vector3(35990.0f, 27000.0f, 0.0f), false}};
    for (const Case& c : places) {
        Player& p = StartMission(c.at);
        Render(p);
        const Draw* leaving = hud.At("Sprite", 0.0f, 0.0f);
        EXPECT_EQ(c.leaving, leaving != nullptr) << c.at.x;
        if (leaving != nullptr) {
            EXPECT_EQ(18, leaving->screenAlign);
            EXPECT_EQ(255, leaving->alpha);
        }
    }

    struct Alpha {
        int index;
        float timer;
        float x, y;
        int align, alpha;
    };
    const Alpha alphas[] = {
        {Player::WarningTooLow, 0.5f, 310.0f, -170.0f, 18, 127},
        {Player::WarningTooHigh, 1.5f, 310.0f, -200.0f, 18, 126},
        {Player::WarningFuel, 0.5f, 0.0f, -100.0f, 12, 126},
        {Player::WarningDamage, 0.0f, 0.0f, -130.0f, 12, 255},
        {Player::WarningDamage, -0.5f, 0.0f, -130.0f, 12, 127},
    };
    Player& p = StartMission();
    for (const Alpha& a : alphas) {
        for (Warning& w : p.warnings)
            w.active = 0;
        Render(p);
        EXPECT_EQ(nullptr, hud.At("Sprite", a.x, a.y)) << a.index;
        p.warnings[static_cast<size_t>(a.index)].active = 1;
        p.warnings[static_cast<size_t>(a.index)].timer = a.timer;
        Render(p);
        const Draw* shown = hud.At("Sprite", a.x, a.y);
        ASSERT_NE(nullptr, shown) << a.index;
        EXPECT_EQ(a.align, shown->screenAlign) << a.index;
        EXPECT_EQ(a.alpha, shown->alpha) << a.index << " " << a.timer;
    }
}

// The seeker message fades over the first second after a change (1 - sqrt(t) of 255), and is
// not drawn at the mission start's 5.
TEST_F(CockpitHudTest, SeekerMessageFadesOverASecond)
{
    struct Case {
        float time;
        int alpha;  // -2: not drawn
    };
    const Case cases[] = {{5.0f, -2}, {1.0f, -2}, {0.0f, 255}, {0.25f, 127}, {0.99f, 1}};
    Player& p = StartMission();
    for (const Case& c : cases) {
        p.seekerStateTime = c.time;
        Render(p);
        const auto it = std::find_if(hud.draws.begin(), hud.draws.end(),
                                     [](const Draw& d) { return d.kind == "Text" && d.screenAlign == 17 && d.y == 128.0f; });
        EXPECT_EQ(c.alpha == -2, it == hud.draws.end()) << c.time;
        if (it != hud.draws.end())
            EXPECT_EQ(c.alpha, it->alpha) << c.time;
        // Over a white cloud deck it reads by its rim: the text and eight copies round it.
        const auto around = std::count_if(hud.draws.begin(), hud.draws.end(), [](const Draw& d) {
            return d.kind == "Text" && d.screenAlign == 17 && std::fabs(d.y - 128.0f) <= 1.0f;
        });
        EXPECT_EQ(around, c.alpha == -2 ? 0 : 9) << c.time;
    }
}

// The lock message blinks with the lock blink timer, which runs down by the frame time, wraps
// to 1 at or below 0, and rests at 1 with no lock; its alpha keeps the low byte.
TEST_F(CockpitHudTest, MissileLockMessageBlinksWithItsTimer)
{
    struct Case {
        uint8_t tone;
        float timer, dt;
        int alpha;  // -2: not drawn
        float after;
    };
    const Case cases[] = {
        {1, 0.6f, 0.1f, 127, 0.5f},
        {1, 0.05f, 0.1f, 244, 1.0f},  // trunc(-12.75) = -12, low byte 244
        {0, 0.3f, 0.1f, -2, 1.0f},
    };
    Player& p = StartMission();
    for (const Case& c : cases) {
        p.missileTonePlaying = c.tone;
        p.lockBlinkTimer = c.timer;
        Engine::Instance()->frameTime = c.dt;
        Render(p);
        const Draw* message = hud.At("Sprite", 0.0f, -100.0f);
        EXPECT_EQ(c.alpha == -2, message == nullptr) << c.timer;
        if (message != nullptr)
            EXPECT_EQ(c.alpha, message->alpha) << c.timer;
        EXPECT_FLOAT_EQ(c.after, p.lockBlinkTimer) << c.timer;
    }
}

// The radar map's 128-texel window follows the aircraft across its zone's map; a map kind without
// a map draws the scope empty.
TEST_F(CockpitHudTest, RadarMapFollowsTheAircraftInItsZone)
{
    struct Case {
        int32_t kind;
        Vector3 at;
        bool drawn;
        Rect source;
    };
    const Case cases[] = {
        {MapLand, Vector3(0.0f, 3000.0f, 0.0f), true, Rect{64, 64, 192, 192}},
        // u = 128 - 1000 x 0.0021875, v = 128 + 2000 x 0.0021875, each truncated.
        {MapLand, Vector3(1000.0f, 3000.0f, 2000.0f), true, Rect{61, 68, 189, 196}},
        // The sea zone's map is centred on its origin 90000 west.
        {MapSea, Vector3(-90000.0f, 3000.0f, -4000.0f), true, Rect{64, 55, 192, 183}},
        {MapAir, Vector3(90000.0f + 40000.0f, 3000.0f, 0.0f), true, Rect{-23, 64, 104, 192}},  // 40.5 and 168.5
        {7, Vector3(0.0f, 3000.0f, 0.0f), false, Rect{}},
    };
    for (const Case& c : cases) {
        SetMapKind(c.kind);
        Player& p = StartRadarMission(c.at);
        Render(p);
        const Draw* map = hud.At("Texture", -128.0f, -128.0f);
        ASSERT_EQ(c.drawn, map != nullptr) << c.kind;
        EXPECT_EQ(1u, hud.Of(p.radarFrame).size()) << c.kind << ": the frame shows either way";
        if (map == nullptr)
            continue;
        EXPECT_EQ(Player::RadarMap(c.kind), map->texture);
        EXPECT_EQ(36, map->screenAlign);
        EXPECT_EQ(128, map->alpha);
        EXPECT_EQ(c.source.left, map->source.left) << c.kind << " " << c.at.x;
        EXPECT_EQ(c.source.top, map->source.top) << c.kind << " " << c.at.z;
        EXPECT_EQ(c.source.right, map->source.right);
        EXPECT_EQ(c.source.bottom, map->source.bottom);
    }
}

// Living ships are blips at 300 units a pixel: green of side 0, red otherwise, and from 50
// pixels out (15000 units) a gray dot on the rim in their direction.
TEST_F(CockpitHudTest, ShipsOnTheRadar)
{
    struct Case {
        Vector3 offset;  // ship - aircraft
        int32_t side;
        float health;
        int blip;  // -1: none
        float x, y;
    };
    const Case cases[] = {
        {Vector3(-3000.0f, 0.0f, 0.0f), 0, 1000.0f, 5, RadarX + 10.0f, RadarY},
        {Vector3(0.0f, 0.0f, 6000.0f), 1, 1000.0f, 6, RadarX, RadarY + 20.0f},
        {Vector3(0.0f, 0.0f, -15000.0f), 1, 1000.0f, 2, RadarX, RadarY - 50.0f},
        {Vector3(-9000.0f, 0.0f, 12000.0f), 0, 1000.0f, 2, RadarX + 30.0f, RadarY + 40.0f},  // exactly 50: the rim
        {Vector3(-3000.0f, 0.0f, 0.0f), 1, 0.0f, -1, 0.0f, 0.0f},
    };
    const Vector3 at(0.0f, 3000.0f, 0.0f);
    Player& p = StartRadarMission(at);
    zk::testing::WorldCallLog log;
    for (const Case& c : cases) {
        zk::testing::RecordingShip ship(&log, nullptr, SharedString("Frigate"));
        ship.side = c.side;
        ship.target.health = c.health;
        ship.target.body.SetPosition(at + c.offset);
        world->ships = {&ship};
        Render(p);
        world->ships.clear();
        std::vector<Draw> blips;
        for (size_t i : {size_t(2), size_t(5), size_t(6)})
            for (const Draw& d : hud.Of(p.radarBlips[i]))
                blips.push_back(d);
        if (c.blip < 0) {
            EXPECT_TRUE(blips.empty()) << "a sunk ship shows nothing";
            continue;
        }
        ASSERT_EQ(1u, blips.size()) << c.offset.x << " " << c.offset.z;
        EXPECT_EQ(p.radarBlips[static_cast<size_t>(c.blip)], blips[0].texture) << c.offset.x << " " << c.offset.z;
        EXPECT_EQ(c.x, blips[0].x);
        EXPECT_EQ(c.y, blips[0].y);
        EXPECT_EQ(9, blips[0].screenAlign);
    }
}

// Other aircraft of the player's side are green dots alone and red ones in a network game; the
// other side's are always red; the player's own and dead ones none.
TEST_F(CockpitHudTest, FriendlyDotsGreenAloneRedInANetworkGame)
{
    Player& p = StartRadarMission();
    auto manager = std::make_unique<units::FighterManager>(world.get(), 0);
    manager->SetLocalPlayerIndex(0);
    auto place = [&](const Vector3& offset, float health) {
        units::Fighter* f = MakeFighter(types[0].get());
        f->SetPose(Vector3(0.0f, 3000.0f, 0.0f) + offset, Quaternion());
        f->target->health = health;
        return f;
    };
    units::Fighter* wingman = place(Vector3(-3000.0f, 0.0f, 0.0f), 100.0f);
    units::Fighter* far = place(Vector3(-30000.0f, 0.0f, 0.0f), 100.0f);
    units::Fighter* dead = place(Vector3(3000.0f, 0.0f, 0.0f), 0.0f);
    units::Fighter* enemy = place(Vector3(0.0f, 0.0f, 3000.0f), 100.0f);
    manager->sides.side[0] = {fighter, wingman, far, dead};
    manager->sides.side[1] = {enemy};
    std::unique_ptr<zk::FighterManager> kept = std::move(Globals().fighterManager);
    Globals().fighterManager = std::move(manager);

    for (const bool network : {false, true}) {
        NetworkGame(network);
        Render(p);
        const Draw* own = hud.At("Texture", RadarX, RadarY);
        const Draw* friendDot = hud.At("Texture", RadarX + 10.0f, RadarY);
        const Draw* rim = hud.At("Texture", RadarX + 50.0f, RadarY);
        const Draw* deadDot = hud.At("Texture", RadarX - 10.0f, RadarY);
        const Draw* enemyDot = hud.At("Texture", RadarX, RadarY + 10.0f);  // behind, along +z: below
        EXPECT_EQ(nullptr, own);
        EXPECT_EQ(nullptr, deadDot);
        ASSERT_TRUE(friendDot && rim && enemyDot) << network;
        EXPECT_EQ(p.radarBlips[network ? 0 : 1], friendDot->texture) << network;
        EXPECT_EQ(p.radarBlips[2], rim->texture);
        EXPECT_EQ(p.radarBlips[0], enemyDot->texture);
    }
    NetworkGame(false);
    Globals().fighterManager = std::move(kept);
}

// On the air map the cloud layer thickens below 1000, and an aircraft below 500 explodes at once
// with a dry tank, or once it has stayed there longer than 30 s.
TEST_F(CockpitHudTest, AirMapFloorExplodesLowAircraft)
{
    struct Case {
        float fuel, y, dt;
        int frames;
        bool wrecked;
        int cloudAlpha;  // -1: no cloud frame
    };
    const Case cases[] = {
        {-1.0f, 400.0f, 0.1f, 1, true, 153},
        {-1.0f, 500.0f, 0.1f, 1, false, 127},  // not below 500
        {100.0f, 400.0f, 7.5f, 4, false, 153},  // 30 s is not more than 30
        {100.0f, 400.0f, 7.5f, 5, true, 153},
        {-1.0f, 1200.0f, 0.1f, 1, false, -1},
    };
    SetMapKind(MapAir);
    for (const Case& c : cases) {
        Player& p = StartMission(Vector3(90000.0f, c.y, 0.0f));
        fighter->fuel = c.fuel;
        Engine::Instance()->frameTime = c.dt;
        for (int k = 0; k < c.frames; ++k) {
            EXPECT_EQ(0, fighter->wrecked) << c.fuel << " " << c.y << " frame " << k;
            Render(p);
        }
        EXPECT_EQ(c.wrecked ? 1 : 0, fighter->wrecked) << c.fuel << " " << c.y << " " << c.frames;
        const auto cloud = std::find_if(hud.draws.begin(), hud.draws.end(), [](const Draw& d) { return d.kind == "FullScreen"; });
        EXPECT_EQ(c.cloudAlpha < 0, cloud == hud.draws.end()) << c.y;
        if (cloud != hud.draws.end())
            EXPECT_EQ(c.cloudAlpha, cloud->alpha);
    }
}

// In a network game the score table's heads end 10 pixels from the right edge, one row per
// player up to the table's eight, its figures plain; it is drawn as the mission messages are, in
// white over a dark rim all round each glyph and without a soft shadow (which doubled every
// letter); the first 5 s fade in from black.
TEST_F(CockpitHudTest, ScoreTableRowsStopAtEightAndFadeIn)
{
    Player& p = StartMission();
    NetworkGame(true);
    client->players.clear();
    for (int i = 0; i < 10; ++i) {
        NetPlayerRecord r;
        r.name = SharedString(("Pilot" + std::to_string(i)).c_str());
        client->players.push_back(r);
    }
    for (size_t j = 0; j < GameApp::ScoreSlots; ++j)
        gameApp->scores[j] = GameApp::Score{static_cast<int32_t>(j), 2};

    struct Case {
        float matchTime;
        int fade;  // -1: none
    };
    for (const Case& c : {Case{0.0f, 255}, Case{2.0f, 153}, Case{5.0f, -1}, Case{60.0f, -1}}) {
        p.matchTime = c.matchTime;
        Render(p);
        const Draw& last = hud.draws.back();
        const bool faded = last.kind == "Fill" && last.rect.x1 == 800.0f && last.rect.y1 == 600.0f;
        EXPECT_EQ(c.fade >= 0, faded) << c.matchTime;
        if (faded)
            EXPECT_EQ(c.fade, last.alpha) << c.matchTime;
    }

    const std::string score(Engine::Instance()->language.GetText(703).View());
    const float scoreColumn = 800.0f - 10.0f - 10.0f * static_cast<float>(score.size());
    const Draw* head = hud.At("Text", scoreColumn, 10.0f);
    ASSERT_NE(nullptr, head);
    EXPECT_EQ(score, head->text);
    EXPECT_EQ(255, head->alpha);
    // Each name once in white, over a dark rim drawn eight times round it; no text has a shadow.
    int rows = 0, rims = 0;
    for (const Draw& d : hud.draws) {
        if (d.kind != "Text")
            continue;
        EXPECT_FALSE(d.shadow) << d.text;
        if (d.text.rfind("Pilot", 0) == 0)
            ++(d.red == 255 ? rows : rims);
    }
    EXPECT_EQ(8, rows);
    EXPECT_EQ(8 * 8, rims);
    // Row 3: 3 kills, 2 deaths, 1 in all.
    const Draw* net = hud.At("Text", scoreColumn, 30.0f + 15.0f * 3.0f);
    ASSERT_NE(nullptr, net);
    EXPECT_EQ("1", net->text);
    EXPECT_EQ(nullptr, hud.At("Text", scoreColumn, 30.0f + 15.0f * 8.0f));

    NetworkGame(false);
    Render(p);
    EXPECT_EQ(nullptr, hud.At("Text", scoreColumn, 10.0f)) << "no table in single player";
}

// The score rows follow the match's aircraft, named after their pilots at the set-up: after a
// drop closes up the session's table, each row keeps its own name, fighter type and scores, the
// departed pilot's row stays, and this member's own row is found by its session id.
TEST(MatchScoreRows, RowsKeepTheirPilotsWhenTheSessionsTableClosesUp)
{
    const auto pilot = [](uint32_t id, const char* name, uint8_t profile) {
        return NetPlayerRecord{id, SharedString(name), {profile, 0, 0, 0}};
    };
    units::MatchRoster roster;
    roster.playerIds = {10, 11, 12};
    roster.pilots = {pilot(10, "Hostie", 0), pilot(11, "Pilot1", 1), pilot(12, "Pilot2", 2)};
    // The table after Pilot1 has left: Pilot2 moved up to index 1.
    const std::vector<NetPlayerRecord> afterDrop = {pilot(10, "Hostie", 0), pilot(12, "Pilot2", 2)};
    std::array<GameApp::Score, GameApp::ScoreSlots> scores{};
    scores[0] = {1, 0};
    scores[1] = {3, 2};
    scores[2] = {0, 1};

    struct Case {
        const char* what;
        const units::MatchRoster* roster;
        uint32_t localId;
        int32_t localIndex;
        std::string rows;  // "name fighter kills deaths;" each
        int32_t own;
    };
    const units::MatchRoster none;
    const Case cases[] = {
        {"the remaining guest", &roster, 12, 1, "Hostie F16 1 0;Pilot1 TORNADO 3 2;Pilot2 F14 0 1;", 2},
        {"the host", &roster, 10, 0, "Hostie F16 1 0;Pilot1 TORNADO 3 2;Pilot2 F14 0 1;", 0},
        {"a member not in the match", &roster, 13, 2, "Hostie F16 1 0;Pilot1 TORNADO 3 2;Pilot2 F14 0 1;", -1},
        {"no match set up: the table's order", &none, 12, 1, "Hostie F16 1 0;Pilot2 F14 3 2;", 1},
        {"no roster: the table's order", nullptr, 12, 1, "Hostie F16 1 0;Pilot2 F14 3 2;", 1},
    };
    for (const Case& c : cases) {
        int32_t own = 99;
        std::string text;
        for (const MatchRow& row : MatchScoreRows(c.roster, afterDrop, scores, c.localId, c.localIndex, &own))
            text += std::string(row.name.View()) + " " + std::string(row.fighter.View()) + " " +
                    std::to_string(row.kills) + " " + std::to_string(row.deaths) + ";";
        EXPECT_EQ(c.rows, text) << c.what;
        EXPECT_EQ(c.own, own) << c.what;
    }

    // Never more rows than the score table has.
    std::vector<NetPlayerRecord> ten;
    for (uint32_t i = 0; i < 10; ++i)
        ten.push_back(pilot(i, "P", 0));
    roster.pilots = ten;
    EXPECT_EQ(GameApp::ScoreSlots, static_cast<int>(MatchScoreRows(&roster, afterDrop, scores, 0, 0).size()));
}

}  // namespace
}  // namespace zk::player::testing
