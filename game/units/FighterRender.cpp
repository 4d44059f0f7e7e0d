// Drawing a fighter: the hull and its moving parts, each with its own part transform followed
// by the aircraft's world matrix.
#include "game/units/Fighter.h"

#include "game/units/FighterType.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/MathUtil.h"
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

TransformStack* Stack()
{
    const Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    return facility != nullptr ? facility->transformStack : nullptr;
}

// The swing-wing pivots, wing 1 on +x.
const Vector3 TornadoPivot(20.716f, 0.992f, 1.165f);
const Vector3 F14Pivot(17.548f, 2.216f, 0.532f);

} // namespace

Matrix Fighter::WorldMatrix() const
{
    Vector3 p;
    Quaternion q;
    target->body.GetPosition(p);
    target->body.GetOrientation(q);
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

void Fighter::Render(WorldBase*, Camera*)
{
    // Sea spray, the player's shadow, the hit flash, the highscore entry and the smoke of a
    // dying aircraft are drawn with the effects; here the gun muzzles and the aircraft itself.
    if (wrecked || type == nullptr)
        return;
    Vector3 p;
    target->body.GetPosition(p);
    Quaternion q;
    target->body.GetOrientation(q);
    Matrix rotation;
    q.ToMatrix(rotation);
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
