#pragma once

// The eye: the game side of the test pilot's sight. Each frame it writes down what that frame
// drew (sight::Record: the HUD's figures and texts, the radar's blips where the HUD put them, the
// things the picture shows and the ground it shows ahead) and hands the pilot the record of six
// frames before, a fifth of a second at 1/30 s a frame: a person's tracking delay, which the
// pilot cannot shorten. The pilot answers through the hands, which become SDL input events.
#include "game/e2e/PilotRig.h"
#include "game/e2e/Relief.h"
#include "game/e2e/sight/ScreenRecord.h"

#include "game/defences/GunTurret.h"
#include "game/defences/SamSite.h"
#include "game/defences/Ship.h"
#include "game/defences/ShipType.h"
#include "game/mission/MissionMarkers.h"
#include "game/mission/MissionObjects.h"
#include "game/player/Player.h"
#include "game/player/PlayerMath.h"
#include "game/units/FighterType.h"
#include "game/units/UnitContext.h"
#include "game/weapons/Crosshair.h"
#include "game/world/CloudField.h"
#include "game/world/MapKind.h"
#include "game/world/SkyDome.h"
#include "game/world/StaticTarget.h"
#include "game/world/Target.h"
#include "game/world/World.h"
#include "game/world/interfaces/ShipInterface.h"

#include "engine/core/Matrix.h"
#include "engine/core/Viewport.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/Mesh.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/Texture.h"
#include "engine/render/ZktReader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace zk::frontendtest {

class EyeRig : public PilotRig, public sight::Cockpit {
public:
    // A fifth of a second in frames of 1/30 s.
    static constexpr int DelayFrames = 6;
    static constexpr float FrameSeconds = 1.0f / 30.0f;
    // The cloud puffs, as drawn, hide nothing: World::Render draws them straight after the sky,
    // writing no depth, and the aircraft, ships and everything else after them, so a fighter
    // behind a puff's densest middle is drawn over it whole (EyeDemoGLTest stages one and sees
    // it in the picture). Where the air zone's deck shows, it is drawn last over the puffs. So
    // the eye hides things behind the ground (the land's relief, the air zone's deck) and never
    // behind a cloud. CloudOpacity still tells how opaque the puffs are on a line of sight, as
    // drawn (each the puff texture's alpha where the line crosses its quad, times the puff's own
    // alpha, 0.6 for the grey ones; 1 - (1 - a1)(1 - a2)...), for the test that shows it; were
    // the game to draw its clouds over what lies behind them, the rule would be to hide where
    // that reaches one half (CloudsHide below), where a thing's own colour no longer dominates
    // the pixel. The puff quads are drawn 4000 x 8000 (Corners doubles the particle's 2000 x
    // 4000); of each of the three textures a quarter of the quad is at least half opaque.
    static constexpr bool CloudsHide = false;
    static constexpr float HidingOpacity = 0.5f;
    // Things smaller on the screen than this (their bounds' width, pixels) are not seen.
    static constexpr float LeastPixels = 1.5f;

    // ---- the hands -------------------------------------------------------------------------
    void Move(int32_t dx, int32_t dy) override { Motion(dx, dy); }
    void Press(sight::MouseButton button, bool down) override {
        Button(button == sight::MouseButton::Left ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT, down);
    }
    void Press(sight::Key key, bool down) override { Key(EngineKey(key), down); }
    static int EngineKey(sight::Key key) {
        switch (key) {
        case sight::Key::Tab: return Key::Tab;
        case sight::Key::Space: return Key::Space;
        case sight::Key::T: return Key::T;
        default: return Key::Digit0 + int(key) - int(sight::Key::Digit0);
        }
    }

    // One frame of 1/30 s, its record kept; the record of six frames before (the first one
    // while fewer have been drawn).
    const sight::Record& Frame() override {
        step_ = FrameSeconds;
        FrontEndRig::Frame();
        // Counted first: the puffs gathered from here on are this frame's.
        const int64_t number = drawn_++;
        const auto started = std::chrono::steady_clock::now();
        sight::Record r = Look();
        lookSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        r.frame = number;
        records_.push_back(std::move(r));
        while (records_.size() > size_t(DelayFrames + 1)) records_.pop_front();
        return records_.size() > size_t(DelayFrames) ? records_[records_.size() - 1 - DelayFrames] : records_.front();
    }
    uint32_t Seed() const override { return seed_; }
    void Say(const std::string& line) override {
        std::printf("%.1f s: %s\n", double(GameSeconds()), line.c_str());
        std::fflush(stdout);
    }
    // The record of the frame just drawn (for the test of the eye, never for a pilot).
    const sight::Record& Latest() const { return records_.back(); }
    // Frames drawn through Frame() so far, and the seconds spent reading them.
    int64_t Drawn() const { return drawn_; }
    double LookSeconds() const { return lookSeconds_; }

    // ---- the reading, in pieces a test can check ---------------------------------------------

    // The mission clock, or 0 outside a mission.
    static float GameSeconds() {
        MissionRunner* runner = Globals().missionRunner.get();
        return runner != nullptr ? runner->GetTime() : 0.0f;
    }
    player::Player& Hud() { return dynamic_cast<player::Player&>(*app_->profile); }
    Camera* ViewCamera() { return Hud().GetCamera(); }

    // The radar scope's centre on the screen, as the HUD places it.
    void ScopeCentre(float& cx, float& cy) {
        player::Player& p = Hud();
        const DeviceTexture* frame = p.radarFrame != nullptr ? p.radarFrame->Record() : nullptr;
        const int32_t fw = frame != nullptr ? frame->width : 0;
        const int32_t fh = frame != nullptr ? frame->height : 0;
        const float w = float(facility_->currentMode.width), h = float(facility_->currentMode.height);
        cx = w - float(fw / 2);
        cy = h - float(fh / 2);
    }

    // Where a point of the world lands on the screen, and how deep in front of the eye.
    struct OnScreen {
        float x = 0.0f, y = 0.0f, depth = 0.0f;
    };
    static OnScreen Project(const Camera& camera, const Vector3& point) {
        Viewport viewport;
        viewport.width = uint32_t(camera.viewport.right - camera.viewport.left);
        viewport.height = uint32_t(camera.viewport.bottom - camera.viewport.top);
        Vector3 screen;
        Vec3Project(screen, point, viewport, &camera.projection, &camera.view, nullptr);
        Vector3 v;
        camera.view.TransformCoord(v, point);
        return OnScreen{screen.x, screen.y, v.z};
    }
    // The eye's place in the world: the view matrix's inverse applied to the origin.
    static Vector3 EyeAt(const Camera& camera) {
        const Matrix& m = camera.view;
        const float tx = m.m[3][0], ty = m.m[3][1], tz = m.m[3][2];
        return Vector3(-(tx * m.m[0][0] + ty * m.m[0][1] + tz * m.m[0][2]),
                       -(tx * m.m[1][0] + ty * m.m[1][1] + tz * m.m[1][2]),
                       -(tx * m.m[2][0] + ty * m.m[2][1] + tz * m.m[2][2]));
    }

    // How opaque the cloud puffs, as drawn this frame, are together on the line from the eye to
    // the point (0 clear, 1 solid).
    float CloudOpacity(const Vector3& eye, const Vector3& point) {
        if (puffsFrame_ != drawn_) {
            GatherPuffs();
            puffsFrame_ = drawn_;
        }
        const Vector3 d = point - eye;
        float clear = 1.0f;
        for (const Puff& puff : puffs_) {
            const float across = puff.normal.Dot(d);
            if (std::fabs(across) < 1e-6f) continue;
            const float t = puff.normal.Dot(puff.centre - eye) / across;
            if (!(t > 0.0f && t < 1.0f)) continue;
            const Vector3 rel = eye + d * t - puff.centre;
            const float r1 = rel.Dot(puff.a) / puff.a.Dot(puff.a);
            const float r2 = rel.Dot(puff.b) / puff.b.Dot(puff.b);
            // Corners' inverse: r1 = 2(c w - s h), r2 = 2(s w + c h).
            const float w = 0.5f * (puff.c * r1 + puff.s * r2);
            const float h = 0.5f * (-puff.s * r1 + puff.c * r2);
            const float fu = (h - puff.quad.x) / puff.quad.width;
            const float fv = (w - puff.quad.y) / puff.quad.height;
            if (!(fu >= 0.0f && fu <= 1.0f && fv >= 0.0f && fv <= 1.0f)) continue;
            const float u = puff.quad.uLeft + fu * (puff.quad.uRight - puff.quad.uLeft);
            const float v = puff.quad.vBottom + fv * (puff.quad.vTop - puff.quad.vBottom);
            clear *= 1.0f - puff.alpha * puff.image->AlphaAt(u, v);
            if (clear <= 1.0f - HidingOpacity) break;
        }
        return 1.0f - clear;
    }
    // The ground as drawn (the last 60 of the line left out, where the thing stands on it) does
    // not lie between the eye and the point: the land's relief, or the air zone's deck, its 5 x
    // 5 tiles at height 0 round the eye drawn over whatever lies below it.
    bool Clear(const Vector3& eye, const Vector3& point) {
        const Vector3 d = point - eye;
        const float length = std::sqrt(d.Dot(d));
        if (length < 1.0f) return true;
        const Vector3 u = d * (1.0f / length);
        const Relief& relief = Ground();
        if (!relief.heights.empty())
            for (float s = 40.0f; s < length - 60.0f; s += relief.cell) {
                const Vector3 p = eye + u * s;
                if (relief.At(p.x, p.z) > p.y) return false;
            }
        if (units::CurrentMapKind() == MapAir && point.y < 0.0f && eye.y > 0.0f) {
            const float t = eye.y / (eye.y - point.y);
            const Vector3 deck = eye + d * t;
            const float reach = float(SkyDome::GridRadius) * std::max(SkyDome::tileExtent.x, SkyDome::tileExtent.z);
            if (std::fabs(deck.x - eye.x) < reach && std::fabs(deck.z - eye.z) < reach) return false;
        }
        return !CloudsHide || CloudOpacity(eye, point) < HidingOpacity;
    }

    const Relief& Ground() {
        if (reliefBuilt_) return relief_;
        reliefBuilt_ = true;
        World& world = menus_->gameScreen->world;
        const int32_t kind = units::CurrentMapKind();
        // The sea's surface: the altitude scale reads 0 there. The air zone's floor is its
        // cloud deck, lower than any fight.
        units::Fighter* own = Own();
        const float sea = kind == MapAir || own == nullptr ? 0.0f : -own->altitudeDisplayOffset;
        relief_ = kind == MapLand ? Relief::Of(world.groundCollision.Vertices(), world.groundCollision.Indices(), sea)
                                  : Relief::Of({}, {}, sea);
        return relief_;
    }

    // A puff texture's alpha, read once from its file.
    struct PuffImage {
        const Texture* texture = nullptr;
        int32_t width = 0, height = 0;
        std::vector<uint8_t> alpha;
        float AlphaAt(float u, float v) const {
            if (alpha.empty()) return 1.0f;
            const int x = std::clamp(int(u * float(width)), 0, width - 1);
            const int y = std::clamp(int(v * float(height)), 0, height - 1);
            return float(alpha[size_t(y) * size_t(width) + size_t(x)]) / 255.0f;
        }
    };
    const std::vector<PuffImage>& PuffImages() const { return puffImages_; }

private:
    struct Puff {
        Vector3 centre, a, b, normal;
        float c = 1.0f, s = 0.0f, alpha = 1.0f;
        BillboardQuad quad;
        const PuffImage* image = nullptr;
    };

    void LoadPuffImages(CloudEmitter& emitter) {
        bool same = puffImages_.size() == emitter.textures.size();
        for (size_t i = 0; same && i < puffImages_.size(); ++i)
            same = emitter.textures[i] != nullptr && puffImages_[i].texture == emitter.textures[i]->texture;
        if (same) return;
        puffImages_.clear();
        const TextureFactory* factory = TextureFactory::Instance();
        static const std::vector<SharedString> none;
        for (size_t i = 0; i < emitter.textures.size(); ++i) {
            PuffImage image;
            image.texture = emitter.textures[i] != nullptr ? emitter.textures[i]->texture : nullptr;
            SharedString name;
            SharedString::Format(name, "CLOUDS%d.ZKT", int(i));
            SharedString path;
            SpriteImage sprite;
            if (FindResourceFile(name, factory != nullptr ? factory->directories : none, path) &&
                ZktReader::ReadSprite(path, sprite) && sprite.BytesPerPixel() == 4 && sprite.width > 0 &&
                sprite.height > 0 && sprite.pixels.size() >= size_t(sprite.width) * size_t(sprite.height) * 4u) {
                image.width = sprite.width;
                image.height = sprite.height;
                image.alpha.resize(size_t(sprite.width) * size_t(sprite.height));
                for (size_t k = 0; k < image.alpha.size(); ++k) image.alpha[k] = sprite.pixels[k * 4u + 3u];
            }
            puffImages_.push_back(std::move(image));
        }
    }
    // The puffs as this frame drew them: each turned to the aircraft as CloudBatch::Build turns
    // it, at its own angle.
    void GatherPuffs() {
        puffs_.clear();
        CloudField* clouds = Globals().cloudField.get();
        units::Fighter* own = Own();
        if (clouds == nullptr || clouds->emitter == nullptr || own == nullptr ||
            units::CurrentMapKind() != MapAir)
            return;
        LoadPuffImages(*clouds->emitter);
        Vector3 viewer;
        Quaternion q;
        own->GetTargetBody()->GetPosition(viewer);
        own->GetTargetBody()->GetOrientation(q);
        Matrix start;
        q.ToMatrix(start);
        static const PuffImage solid;
        for (Particle* p : clouds->emitter->GetActive()) {
            if (p == nullptr || (p->flags & Particle::Drawn) == 0 || p->quads.empty()) continue;
            Matrix b;
            CloudBatch::Facing(viewer, p->position, start, b);
            Puff puff;
            puff.centre = p->position + Vector3(b.m[0][3], b.m[1][3], b.m[2][3]);
            puff.a = Vector3(b.m[0][1], b.m[1][1], b.m[2][1]);
            puff.b = Vector3(b.m[0][2], b.m[1][2], b.m[2][2]);
            puff.normal = player::Cross(puff.a, puff.b);
            if (!(puff.a.Dot(puff.a) > 0.0f) || !(puff.b.Dot(puff.b) > 0.0f)) continue;
            puff.c = std::cos(p->angle);
            puff.s = std::sin(p->angle);
            puff.alpha = std::clamp(p->alpha, 0.0f, 1.0f);
            puff.quad = p->quads.front();
            puff.image = &solid;
            const Texture* texture = p->texture != nullptr ? p->texture->texture : nullptr;
            for (const PuffImage& image : puffImages_)
                if (image.texture == texture) puff.image = &image;
            puffs_.push_back(puff);
        }
    }

    // The record of the frame just drawn.
    sight::Record Look() {
        sight::Record r;
        units::Fighter* own = Own();
        Camera* camera = InPlay() ? ViewCamera() : nullptr;
        r.inPlay = InPlay() && own != nullptr && own->landing == 0 && camera != nullptr;
        if (!r.inPlay) {
            // Out of play the next mission's ground is another.
            reliefBuilt_ = false;
            return r;
        }
        player::Player& p = Hud();
        RigidBody* body = own->GetTargetBody();
        const Vector3 at = body->GetDrawnPosition();
        const Quaternion q = body->GetDrawnOrientation();
        const int32_t kind = units::CurrentMapKind();

        r.width = int32_t(camera->viewport.right - camera->viewport.left);
        r.height = int32_t(camera->viewport.bottom - camera->viewport.top);
        const float ppr = camera->PixelsPerRadian();
        r.pixelsPerRadian = ppr > 0.0f ? ppr : 0.5f * float(r.height) / std::tan(0.5f * camera->fieldOfView);
        const Vector3 aim = weapons::Crosshair::AimOnScreen(*camera, q, at);
        r.aimX = aim.x;
        r.aimY = aim.y;

        // The attitude, as CockpitHud's Radar turns the arrow and Horizon the horizon (by up.y
        // and side.y). The body's z axis points aft and, the world being left-handed, its x
        // axis along the LEFT wing: side.y > 0 is the right wing down, taken positive. Checked
        // by input in EyeDemoGLTest: mouse motion to the right turns the aircraft right (the
        // scope's heading grows clockwise) banked into the turn, and the roll comes out
        // positive; with side.y's sign the other way round that check fails.
        const Vector3 aft = player::Rotate(q, Vector3(0.0f, 0.0f, 1.0f));
        const Vector3 up = player::Rotate(q, Vector3(0.0f, 1.0f, 0.0f));
        const Vector3 side = player::Rotate(q, Vector3(1.0f, 0.0f, 0.0f));
        // The arrow's up on the scope is the world's -z, its right the world's -x: the nose
        // (-aft) shows right by aft.x and up by aft.z.
        r.heading = std::atan2(aft.x, aft.z);
        r.pitch = std::asin(std::clamp(-aft.y, -1.0f, 1.0f));
        r.roll = std::atan2(side.y, up.y);

        // The figures, as DrawCockpitHud draws them.
        const float base = kind == MapAir ? 100000.0f : 0.0f;
        const float offset = own->altitudeDisplayOffset;
        const int32_t steps = int32_t(at.y + offset + base) / 12;
        r.altitude = float(steps * 12) - offset - base;
        const float full = units::IsNetworkGame() ? player::Player::NetworkFullHealth : player::Player::FullHealth;
        r.health = std::clamp(own->target->GetHealth(nullptr), 0.0f, full) / full;
        r.throttle = own->throttle * 0.1f;
        r.weapon = p.selectedWeapon;
        const size_t w = size_t(std::clamp(p.selectedWeapon, 0, 3));
        r.count = w == 3 ? own->bombs : own->rockets[w];
        r.rounds = own->gunAmmo[0];
        r.locked = p.seekerLocked != 0;
        r.missileWarning = p.missileTonePlaying != 0;
        r.tooLow = p.warnings.size() > size_t(player::Player::WarningTooLow) &&
                   p.warnings[size_t(player::Player::WarningTooLow)].active != 0;

        Radar(r, p, *own, at, kind);
        Things(r, *camera, *own);
        GroundAhead(r, *camera, at, aft, kind);
        return r;
    }

    // Every blip CockpitHud's Radar draws, in its order, at its whole pixels from the scope's
    // centre: each drawer's own offset (the player's drawn place for aircraft and ships, its
    // physics place for the defences, targets and markers), truncated as drawn.
    void Radar(sight::Record& r, player::Player& p, units::Fighter& own, const Vector3& at, int32_t kind) {
        const float scale = p.radarScale;
        const float radius = 50.0f;
        r.radarPixel = scale;
        r.radarRadius = int32_t(radius);
        float cx = 0.0f, cy = 0.0f;
        ScopeCentre(cx, cy);
        Vector3 physics;
        own.GetTargetBody()->GetPosition(physics);
        // DrawRadarBlip's and DrawDefenceRadar's rule: offset/scale, on the rim from `radius`.
        const auto blip = [&](sight::BlipLook inside, sight::BlipLook rim, const Vector3& from, const Vector3& spot,
                              bool rimAtRadius) {
            float dx = (from.x - spot.x) / scale;
            float dz = (from.z - spot.z) / scale;
            const float length = std::sqrt(dx * dx + dz * dz);
            sight::BlipLook look = inside;
            if (rimAtRadius ? (length >= radius && length > 0.0f) : !(length < radius)) {
                dx = radius * dx / length;
                dz = radius * dz / length;
                look = rim;
            }
            sight::Blip b;
            b.look = look;
            b.right = int32_t(float(int32_t(cx + dx)) - cx);
            b.up = int32_t(cy - float(int32_t(cy - dz)));
            r.radar.push_back(b);
        };
        World& world = menus_->gameScreen->world;
        if (kind == MapLand) {
            const auto defence = [&](GameEntity* unit, Target* target) {
                if (target == nullptr || target->GetHealth(nullptr) <= 0.0f) return;
                blip(sight::BlipLook::Defence, sight::BlipLook::Rim, physics, unit->position, false);
            };
            for (auto& sam : world.samSites) defence(sam.get(), sam->GetTarget());
            for (auto& turret : world.gunTurrets) defence(turret.get(), turret->GetTarget());
        }
        // The mission's markers and targets: one image (target.zkt), inside and on the rim.
        for (mission::MissionObject* e : mission::PhotoTrigger::Listeners().entries)
            blip(sight::BlipLook::Mark, sight::BlipLook::Mark, physics,
                 static_cast<mission::PhotoTrigger*>(e)->centre, true);
        for (mission::MissionObject* e : mission::AreaTrigger::Listeners().entries) {
            auto* t = static_cast<mission::AreaTrigger*>(e);
            if (t->radarFlag != 0) blip(sight::BlipLook::Mark, sight::BlipLook::Mark, physics, t->centre, true);
        }
        for (mission::MissionObject* e : mission::ObjectHitTrigger::Listeners().entries) {
            auto* t = static_cast<mission::ObjectHitTrigger*>(e);
            if (t->markerFlag != 0)
                blip(sight::BlipLook::Mark, sight::BlipLook::Mark, physics, t->objectPosition, true);
        }
        for (StaticTarget* t : StaticTarget::Active())
            if (!t->destroyed) blip(sight::BlipLook::Mark, sight::BlipLook::Mark, physics, t->position, true);
        for (zk::Ship* ship : world.ships) {
            if (ship == nullptr || !(HealthOf(Target::FromBody(ship->GetTargetBody())) > 0.0f)) continue;
            blip(ship->GetSide() == 0 ? sight::BlipLook::GreenShip : sight::BlipLook::RedShip, sight::BlipLook::Rim, at,
                 ship->GetTargetBody()->GetDrawnPosition(), false);
        }
        const sight::BlipLook friendly = units::IsNetworkGame() ? sight::BlipLook::Red : sight::BlipLook::Green;
        for (int32_t side = 0; side < 2; ++side)
            for (units::Fighter* other : Fighters().sides.side[size_t(side)]) {
                if (other == nullptr || other == &own || !(HealthOf(other->target.get()) > 0.0f)) continue;
                blip(side == 0 ? friendly : sight::BlipLook::Red, sight::BlipLook::Rim, at,
                     other->GetTargetBody()->GetDrawnPosition(), false);
            }
    }
    static float HealthOf(Target* t) { return t != nullptr ? t->GetHealth(nullptr) : 0.0f; }

    // One thing as the picture shows it: its bounding sphere's rectangle on the screen, when its
    // centre lies in the picture within the far distance, it spans LeastPixels or more, and
    // nothing drawn hides its centre.
    void Show(sight::Record& r, const Camera& camera, const Vector3& eye, const char* shape, const std::string& type,
              const Vector3& centre, float radius) {
        const OnScreen s = Project(camera, centre);
        if (!(s.depth > camera.nearDistance) || s.depth > camera.farDistance) return;
        if (!(s.x >= 0.0f && s.x < float(r.width) && s.y >= 0.0f && s.y < float(r.height))) return;
        const float half = radius / s.depth * r.pixelsPerRadian;
        if (!(2.0f * half >= LeastPixels)) return;
        if (!Clear(eye, centre)) return;
        sight::Shown shown;
        shown.shape = shape;
        shown.type = type;
        shown.left = s.x - half;
        shown.right = s.x + half;
        shown.top = s.y - half;
        shown.bottom = s.y + half;
        r.seen.push_back(std::move(shown));
    }
    static float MeshRadius(const Mesh* mesh, float otherwise) {
        return mesh != nullptr && !mesh->frames.empty() && mesh->frames[0].bounds.radius > 0.0f
                   ? mesh->frames[0].bounds.radius
                   : otherwise;
    }
    // The sphere round the meshes a fighter is drawn with, its hull's and its parts' (the
    // fighter's own bounding sphere is ten times the hull's, for its inertia, and no size).
    static float FighterRadius(const units::Fighter& f) {
        float radius = 0.0f;
        const auto add = [&radius](const Mesh* mesh) {
            if (mesh == nullptr || mesh->frames.empty()) return;
            const MeshBounds& b = mesh->frames[0].bounds;
            radius = std::max(radius, std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z) + b.radius);
        };
        if (f.type != nullptr) {
            add(f.type->hullMesh);
            for (const Mesh* part : f.type->partMeshes) add(part);
        }
        return radius > 0.0f ? radius : 25.0f;
    }
    void Things(sight::Record& r, const Camera& camera, units::Fighter& own) {
        const Vector3 eye = EyeAt(camera);
        for (int32_t side = 0; side < 2; ++side)
            for (units::Fighter* f : Fighters().sides.side[size_t(side)]) {
                if (f == nullptr || f == &own) continue;
                const std::string type = f->type != nullptr ? std::string(f->type->requestName.View()) : std::string();
                Show(r, camera, eye, "fighter", type, f->GetTargetBody()->GetDrawnPosition(), FighterRadius(*f));
            }
        World& world = menus_->gameScreen->world;
        for (zk::Ship* ship : world.ships) {
            auto* s = dynamic_cast<defences::Ship*>(ship);
            if (s == nullptr || s->GetTargetBody() == nullptr) continue;
            const std::string type = s->type != nullptr ? std::string(s->type->baseName.View()) : std::string();
            Show(r, camera, eye, "ship", type, s->GetTargetBody()->GetDrawnPosition(),
                 s->sphereRadius > 0.0f ? s->sphereRadius : MeshRadius(s->mesh, 100.0f));
        }
        // A building is drawn round its mesh's middle, above the place it stands on.
        for (StaticTarget* t : StaticTarget::Active())
            if (!t->destroyed)
                Show(r, camera, eye, "building", std::string(t->modelName.View()), t->position + t->boundCentre,
                     MeshRadius(t->mesh, 30.0f));
        for (auto& unit : world.gunTurrets)
            if (auto* gun = dynamic_cast<defences::GunTurret*>(unit.get()))
                Show(r, camera, eye, "turret", "", gun->position, MeshRadius(gun->baseMesh, 20.0f));
        for (auto& unit : world.samSites)
            if (auto* site = dynamic_cast<defences::SamSite*>(unit.get()))
                Show(r, camera, eye, "samsite", "", site->position, MeshRadius(site->mesh, 30.0f));
        // An area to fly into, drawn as its sphere where the mission shows it.
        for (mission::MissionObject* e : mission::AreaTrigger::Listeners().entries) {
            auto* t = static_cast<mission::AreaTrigger*>(e);
            if (t->sphere != nullptr && t->sphere->visible)
                Show(r, camera, eye, "marker", "area", t->sphere->centre, t->sphere->radius);
        }
        // The photograph's marker: the arrow over the place, its tip at Top().
        for (mission::MissionObject* e : mission::PhotoTrigger::Listeners().entries) {
            auto* t = static_cast<mission::PhotoTrigger*>(e);
            if (t->arrow != nullptr)
                Show(r, camera, eye, "marker", "photo", t->arrow->Top(), mission::PhotoArrowMarker::ModelRadius);
        }
    }

    // The ground's height every groundStep from under the aircraft to 20000 along the heading,
    // where the picture shows that point of it: a player sees the hills and the sea far ahead.
    void GroundAhead(sight::Record& r, const Camera& camera, const Vector3& at, const Vector3& aft, int32_t kind) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        float hx = -aft.x, hz = -aft.z;
        const float len = std::sqrt(hx * hx + hz * hz);
        const Relief& relief = Ground();
        const Vector3 eye = EyeAt(camera);
        r.groundStep = 250.0f;
        for (float s = 0.0f; s <= 20000.0f; s += r.groundStep) {
            if (!(len > 1e-6f)) {
                r.groundAhead.push_back(nan);
                continue;
            }
            const float x = at.x + hx / len * s, z = at.z + hz / len * s;
            const float height = kind == MapAir ? 0.0f : relief.At(x, z);
            const Vector3 point(x, height, z);
            const OnScreen o = Project(camera, point);
            const bool inFrame = o.depth > camera.nearDistance && o.depth <= camera.farDistance && o.x >= 0.0f &&
                                 o.x < float(r.width) && o.y >= 0.0f && o.y < float(r.height);
            r.groundAhead.push_back(inFrame && Clear(eye, point) ? height : nan);
        }
    }

    std::deque<sight::Record> records_;
    int64_t drawn_ = 0;
    double lookSeconds_ = 0.0;
    Relief relief_;
    bool reliefBuilt_ = false;
    std::vector<PuffImage> puffImages_;
    // The puffs as the frame of that number drew them (gathered when first asked for).
    std::vector<Puff> puffs_;
    int64_t puffsFrame_ = -1;
};

}  // namespace zk::frontendtest
