// Drawing a fighter: sea spray, the player's ground shadow, the gun muzzles, the hull and its moving
// parts (each with its own part transform followed by the aircraft's world matrix), the hit flash;
// then the highscore entry of a downed player and the smoke trail of a dying aircraft.
#include "game/units/Fighter.h"

#include "game/units/UnitContext.h"
#include "game/units/FighterType.h"
#include "game/units/GroundProbe.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"
#include "game/world/MapKind.h"
#include "game/world/SmokeEmitter.h"
#include "game/world/WorldSmokeEmitter.h"

#include "engine/audio/Sound.h"
#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Random.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Mesh.h"
#include "engine/render/TransformStack.h"

#include <algorithm>
#include <cmath>

namespace zk::units {

namespace {

constexpr float Degrees = Pi / 180.0f;

Matrix RotationX(float angle)
{
    Matrix m;
    m.PostRotateX(angle);
    return m;
}

Matrix RotationY(float angle)
{
    Matrix m;
    m.PostRotateY(angle);
    return m;
}

Matrix RotationZ(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    Matrix m;
    m.m[0][0] = c;
    m.m[0][1] = s;
    m.m[1][0] = -s;
    m.m[1][1] = c;
    return m;
}

Matrix Translation(const Vector3& v)
{
    Matrix m;
    m.SetTranslation(v.x, v.y, v.z);
    return m;
}

// a followed by b.
Matrix Then(const Matrix& a, const Matrix& b)
{
    Matrix out;
    a.Multiply(out, b);
    return out;
}

RenderFacility* Facility()
{
    const Engine* engine = Engine::Instance();
    return engine != nullptr ? engine->renderFacility.get() : nullptr;
}

TransformStack* Stack()
{
    RenderFacility* facility = Facility();
    return facility != nullptr ? facility->transformStack : nullptr;
}

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector3 Normalised(const Vector3& v) { return v * (1.0f / std::sqrt(v.Dot(v))); }

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The swing-wing pivots, wing 1 on +x.
const Vector3 TornadoPivot(20.716f, 0.992f, 1.165f);
const Vector3 F14Pivot(17.548f, 2.216f, 0.532f);

} // namespace

Matrix Fighter::WorldMatrix() const
{
    // Drawn between the last two physics steps, not at the last one.
    const Vector3 p = target->body.GetDrawnPosition();
    const Quaternion q = target->body.GetDrawnOrientation();
    Matrix r;
    q.ToMatrix(r);
    return Then(Then(RotationZ(0.5f * yawTilt), r), Translation(p));
}

void Fighter::DrawPart(Mesh* mesh, const Matrix& part, const Matrix& world)
{
    TransformStack* stack = Stack();
    if (mesh == nullptr || stack == nullptr)
        return;
    stack->Push();
    stack->PreMultiply(Then(part, world));
    mesh->Render();
    stack->Pop();
}

Matrix Fighter::ShadowMatrix(const Vector3& groundPoint, const Vector3& groundNormal, float height,
                             const Vector3& nose)
{
    // Up along the ground normal, the nose laid flat on the ground; the model's +z is its tail.
    const Vector3 up = Normalised(groundNormal);
    const Vector3 side = Normalised(Cross(up, nose * -1.0f));
    const Vector3 back = Normalised(Cross(side, up));
    const Vector3 at = groundPoint + up * std::min(height, ShadowLift);
    Matrix m;
    const Vector3 rows[4] = {side, up, back, at};
    for (int r = 0; r < 4; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    return m;
}

void Fighter::Render(WorldBase*, Camera*)
{
    if (!wrecked && type != nullptr)
        RenderAircraft();

    // The highscore entry, once per life: the application keeps the score and decides whether
    // it enters the table.
    const bool down = IsDown();
    if (down && IsLocalPlayer() && !highscoreEntered) {
        highscoreEntered = 1;
        if (GameAppServices* app = InstalledGameServices().app)
            app->RecordHighscore(type != nullptr ? type->typeName.CStr() : "");
    }

    if (down && !wrecked)
        LaySmokeTrail();
}

void Fighter::RenderAircraft()
{
    const Vector3 p = target->body.GetDrawnPosition();
    const Quaternion q = target->body.GetDrawnOrientation();
    Matrix rotation;
    q.ToMatrix(rotation);
    const Vector3 nose(-rotation.m[2][0], -rotation.m[2][1], -rotation.m[2][2]);
    const int32_t mapKind = CurrentMapKind();

    RenderSeaSpray(p, nose, mapKind);

    if (mapKind == MapLand && IsLocalPlayer() && !IsNetworkGame() && shadowProbe != nullptr)
        RenderShadow(nose);

    for (auto& gun : guns)
        gun->Render(p, rotation);

    const Matrix w = WorldMatrix();
    DrawPart(model, Matrix(), w);

    const FighterType& t = *type;
    if (t.propellerFlag == "P")
        for (const Vector3& pivot : t.propellerPositions)
            DrawPart(t.propellerMesh, Then(RotationZ(propellerAngle), Translation(pivot)), w);

    for (size_t i = 0; i < t.steerFlapMeshes.size() && i < t.steerFlapPivots.size(); ++i)
        DrawPart(t.steerFlapMeshes[i],
                 Then(Then(RotationY(rudder), RotationX(flapMountAngles[3] * Degrees)),
                      Translation(t.steerFlapPivots[i])),
                 w);

    // While rolling the tail flaps move against each other, else together with the pitch.
    const float sign = rollInput ? 1.0f : -1.0f;
    const size_t tails = std::min(t.tailFlapMeshes.size(), t.tailFlapPivots.size());
    for (size_t i = 0; i < tails; ++i) {
        const bool first = i < t.tailFlapMeshes.size() / 2;
        const float deflection = sign * flapDeflection[first ? 0 : 1];
        const float mount = (first ? 1.0f : -1.0f) * flapMountAngles[2] * Degrees;
        DrawPart(t.tailFlapMeshes[i],
                 Then(Then(RotationY(deflection), RotationZ(mount)), Translation(t.tailFlapPivots[i])), w);
    }

    const bool swingWings = t.typeName == "Tornado" || t.typeName == "F14";
    if (!swingWings) {
        const size_t fronts = std::min(t.frontFlapMeshes.size(), t.frontFlapPivots.size());
        for (size_t i = 0; i < fronts; ++i) {
            const bool first = i < t.frontFlapMeshes.size() / 2;
            const float mount = (first ? 1.0f : -1.0f) * flapMountAngles[0] * Degrees;
            DrawPart(t.frontFlapMeshes[i],
                     Then(Then(RotationX(flapDeflection[first ? 0 : 1]), RotationY(mount)),
                          Translation(t.frontFlapPivots[i])),
                     w);
        }
    } else if (t.typeName == "Tornado") {
        RenderSwingWingsTornado();
    } else {
        RenderSwingWingsF14();
    }

    if (t.referencePoints.size() > 2) {
        const Vector3& cockpit = t.referencePoints[2];
        if (cockpit.x != 0.0f || cockpit.y != 0.0f || cockpit.z != 0.0f)
            DrawPart(t.cockpitMesh, Translation(cockpit), w);
    }
    for (size_t i = 0; i < t.turretMeshes.size() && i < t.turretPositions.size(); ++i)
        DrawPart(t.turretMeshes[i], Translation(t.turretPositions[i]), w);

    // Every fighter follows the shared flash, but the screen reddens once: with the player's own
    // aircraft, which the world draws apart from the visible ones.
    if (IsLocalPlayer())
        RenderHitFlash();
}

void Fighter::RenderSeaSpray(const Vector3& p, const Vector3& nose, int32_t mapKind)
{
    if (mapKind != MapSea || p.y >= SprayHeight || !deathPending) {
        if (oceanSound != nullptr)
            oceanSound->SetVolume(0.0f);
        return;
    }
    if (oceanSound != nullptr)
        oceanSound->SetVolume((SprayHeight - p.y) * 0.0025f * 0.7f + 0.3f);
    WorldSmokeEmitter* spray = Globals().worldSmokeEmitter.get();
    if (spray == nullptr)
        return;
    const Vector3 step(nose.x * SprayStep, 0.0f, nose.z * SprayStep);
    for (int i = 0; i < SprayPuffs; ++i) {
        Vector3 at = p + step * float(i);
        at.y = RandomFloat(30.0f, 70.0f);
        spray->Emit(at, nose, RandomFloat(150.0f, 300.0f), 40.0f, 1.5f);
    }
}

void Fighter::RenderShadow(const Vector3& nose)
{
    TransformStack* stack = Stack();
    Mesh* shadow = ShadowMesh();
    if (stack == nullptr || shadow == nullptr)
        return;
    const Matrix m = ShadowMatrix(shadowProbe->groundPoint, shadowProbe->groundNormal, shadowProbe->groundDistance,
                                  nose);
    // With the nose along the ground normal the shadow has no forward axis: none this frame.
    for (int r = 0; r < 3; ++r)
        if (!Finite(Vector3(m.m[r][0], m.m[r][1], m.m[r][2])))
            return;
    stack->Push();
    stack->Load(m);
    shadow->Render();
    stack->Pop();
}

void Fighter::RenderHitFlash()
{
    RenderFacility* facility = Facility();
    if (facility == nullptr || facility->spriteRenderer == nullptr || hitFlash <= 0.0f)
        return;
    // Alpha first, then red, green and blue.
    const uint8_t red[4] = {uint8_t(hitFlash * 255.0f), 255, 0, 0};
    facility->Begin2D();
    facility->spriteRenderer->FillRect(nullptr, red);
    facility->End2D();
}

void Fighter::LaySmokeTrail()
{
    Vector3 p;
    target->body.GetPosition(p);
    const Vector3 way = p - lastPuffPosition;
    const float length = std::sqrt(way.Dot(way));
    // A jump (a respawn, a teleport) restarts the trail instead of drawing a line of smoke.
    SmokeEmitter* smoke = Globals().smokeEmitter.get();
    if (length < SmokeJump && smoke != nullptr) {
        const int n = int(length * 0.0833333f);
        for (int i = 0; i < n; ++i) {
            const Vector3 at = lastPuffPosition + way * (float(i) / float(n));
            const float s = float(Random::Next() % 10 + 15);
            const int copies = Random::Next() % 5 == 0 ? 2 : 1;
            for (int k = 0; k < copies; ++k) {
                Particle* puff = smoke->Acquire(1);
                if (puff == nullptr)
                    break;
                puff->position = at;
                puff->red = puff->green = puff->blue = 1.0f;
                puff->alpha = 0.9f;
                for (BillboardQuad& quad : puff->quads) {
                    quad.x = -s;
                    quad.y = -s;
                    quad.width = 3.0f * s;
                    quad.height = 3.0f * s;
                }
                puff->UpdateRadius();
            }
        }
    }
    lastPuffPosition = p;
}

void Fighter::RenderSwingWingsTornado() { RenderSwingWings(TornadoPivot); }

void Fighter::RenderSwingWingsF14() { RenderSwingWings(F14Pivot); }

void Fighter::RenderSwingWings(const Vector3& pivot)
{
    if (type == nullptr)
        return;
    const FighterType& t = *type;
    const Matrix w = WorldMatrix();
    // Each wing turns about its own vertical axis at its pivot.
    const Vector3 pivots[2] = {pivot, Vector3(-pivot.x, pivot.y, pivot.z)};
    const float sweeps[2] = {-wingSweep, wingSweep};
    Matrix wings[2];
    for (int k = 0; k < 2; ++k)
        wings[k] = Then(Then(Translation(pivots[k] * -1.0f), RotationY(sweeps[k])), Translation(pivots[k]));
    DrawPart(t.wingMesh1, wings[0], w);
    DrawPart(t.wingMesh2, wings[1], w);

    // The front flaps ride on the wings: 0 and 1 on wing 1, the rest on wing 2.
    const size_t fronts = std::min(t.frontFlapMeshes.size(), t.frontFlapPivots.size());
    for (size_t i = 0; i < fronts; ++i) {
        const bool onFirst = i < 2;
        const float deflection = flapDeflection[onFirst ? 0 : 1];
        float mount = 0.0f;
        if (onFirst)
            mount = -(i == 0 ? flapMountAngles[1] : flapMountAngles[0]) * Degrees;
        else
            mount = (i == 2 ? flapMountAngles[1] : flapMountAngles[0]) * Degrees;
        const Matrix part = Then(Then(Then(RotationX(deflection), RotationY(mount)), Translation(t.frontFlapPivots[i])),
                                 wings[onFirst ? 0 : 1]);
        DrawPart(t.frontFlapMeshes[i], part, w);
    }
}

} // namespace zk::units
