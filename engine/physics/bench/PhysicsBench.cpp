// Steps 200 spheres over a 65,000-triangle ground, once through the engine's physics world and
// once with bare ODE calls, so one run shows what the engine's layer costs per step. Argument 0
// spreads the spheres apart, so they meet only the ground; argument 1 puts them in clusters of
// four that touch each other, with a listener on every engine body (the bare loop counts its
// contacts in the near callback), so the engine's own contact handling is measured too.

#include "engine/physics/CollisionListener.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/OdeSupport.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using zk::Vector3;

constexpr int CellsX = 130;
constexpr int CellsZ = 250; // 130 · 250 · 2 = 65,000 triangles
constexpr float CellSize = 10.0f;
constexpr int BodyCount = 200;
constexpr float Radius = 2.0f;
constexpr float Step = 0.01f;
constexpr int Steps = 300;

struct Ground {
    std::vector<Vector3> vertices;
    std::vector<int32_t> indices;
};

Ground MakeGround()
{
    Ground g;
    for (int z = 0; z <= CellsZ; ++z)
        for (int x = 0; x <= CellsX; ++x) {
            const float px = x * CellSize, pz = z * CellSize;
            g.vertices.emplace_back(px, 5.0f * std::sin(px * 0.01f) * std::cos(pz * 0.013f), pz);
        }
    const int row = CellsX + 1;
    for (int z = 0; z < CellsZ; ++z)
        for (int x = 0; x < CellsX; ++x) {
            const int i = z * row + x;
            g.indices.insert(g.indices.end(), {i, i + row, i + row + 1, i, i + row + 1, i + 1});
        }
    return g;
}

// Cluster neighbours 1.6 radii apart overlap; diagonal ones (2.26 radii) do not.
constexpr float ClusterSpacing = 1.6f * Radius;

Vector3 BodyStart(int i, bool touching)
{
    if (!touching)
        return Vector3(50.0f + (i % 10) * 120.0f, 15.0f, 50.0f + (i / 10) * 120.0f);
    const int cluster = i / 4, corner = i % 4;
    return Vector3(50.0f + (cluster % 10) * 120.0f + (corner & 1) * ClusterSpacing, 15.0f,
                   50.0f + (cluster / 10) * 120.0f + (corner >> 1) * ClusterSpacing);
}

// What a game object's listener does at the least: hears of every touch and contact.
struct CountingListener : zk::CollisionListener {
    CountingListener() { mask = MaskOnTouch | MaskOnContact; }
    void OnTouch(zk::CollisionObject*, zk::CollisionObject*) override { ++touches; }
    bool OnContact(zk::CollisionObject*, zk::CollisionObject*, Vector3*, Vector3*, float*) override
    {
        ++contacts;
        return true;
    }
    int64_t touches = 0;
    int64_t contacts = 0;
};

void BM_EngineWorldStep(benchmark::State& state)
{
    const bool touching = state.range(0) != 0;
    zk::PhysicsWorld world;
    CountingListener listener;
    zk::SurfaceParams groundSurface(100, 0, 0, 0.25f);
    zk::SurfaceParams bodySurface(50, 0, 0, 0.25f);
    const Ground g = MakeGround();
    zk::CollisionTriMesh ground;
    ground.Vertices() = g.vertices;
    ground.Indices() = g.indices;
    ground.Build();
    ground.surface = &groundSurface;
    ground.AddToWorld();
    std::vector<std::unique_ptr<zk::RigidBody>> bodies;
    for (int i = 0; i < BodyCount; ++i) {
        auto body = std::make_unique<zk::RigidBody>(new zk::CollisionSphere(Radius));
        body->SetPosition(BodyStart(i, touching));
        body->SetSurface(&bodySurface);
        if (touching)
            body->collisionObject->AddListener(&listener);
        body->Enable();
        body->AddToWorld();
        bodies.push_back(std::move(body));
    }
    for (auto _ : state)
        world.StepOnce(Step);
    state.counters["triangles"] = static_cast<double>(g.indices.size() / 3);
    if (touching)
        state.counters["listener calls/step"] = static_cast<double>(listener.touches + listener.contacts) / Steps;
}
BENCHMARK(BM_EngineWorldStep)->Arg(0)->Arg(1)->Iterations(Steps)->Unit(benchmark::kMicrosecond);

struct BareScene {
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    dContact buffer[zk::PhysicsWorld::MaxContacts];
    dSurfaceParameters surface;
    int64_t contactCount = 0;
};

void BareNear(void* data, dGeomID a, dGeomID b)
{
    auto* s = static_cast<BareScene*>(data);
    const int n = dCollide(a, b, zk::PhysicsWorld::MaxContacts, &s->buffer[0].geom, sizeof(dContact));
    for (int i = 0; i < n; ++i) {
        ++s->contactCount;
        s->buffer[i].surface = s->surface;
        dJointID j = dJointCreateContact(s->world, s->contacts, &s->buffer[i]);
        dJointAttach(j, dGeomGetBody(a), dGeomGetBody(b));
    }
}

void BM_BareOdeStep(benchmark::State& state)
{
    const bool touching = state.range(0) != 0;
    zk::ode::EnsureInitialised();
    auto s = std::make_unique<BareScene>();
    s->world = dWorldCreate();
    s->space = dSimpleSpaceCreate(nullptr);
    s->contacts = dJointGroupCreate(1000000);
    dWorldSetGravity(s->world, 0, -171.675, 0);
    dWorldSetCFM(s->world, 0.0001);
    dWorldSetERP(s->world, 0.4);
    s->surface = zk::CombineSurfaces(zk::SurfaceParams(100, 0, 0, 0.25f), zk::SurfaceParams(50, 0, 0, 0.25f));

    const Ground g = MakeGround();
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(data, g.vertices.data(), 12, static_cast<int>(g.vertices.size()),
                                g.indices.data(), static_cast<int>(g.indices.size()), 12);
    dCreateTriMesh(s->space, data, nullptr, nullptr, nullptr);
    for (int i = 0; i < BodyCount; ++i) {
        dGeomID sphere = dCreateSphere(s->space, Radius);
        dBodyID body = dBodyCreate(s->world);
        dGeomSetBody(sphere, body);
        const Vector3 p = BodyStart(i, touching);
        dBodySetPosition(body, p.x, p.y, p.z);
    }
    for (auto _ : state) {
        dSpaceCollide(s->space, s.get(), &BareNear);
        dWorldStep(s->world, Step);
        dJointGroupEmpty(s->contacts);
    }
    dJointGroupDestroy(s->contacts);
    dSpaceDestroy(s->space); // destroys the geoms it holds
    dGeomTriMeshDataDestroy(data);
    dWorldDestroy(s->world);
    state.counters["triangles"] = static_cast<double>(g.indices.size() / 3);
    if (touching)
        state.counters["contacts/step"] = static_cast<double>(s->contactCount) / Steps;
}
BENCHMARK(BM_BareOdeStep)->Arg(0)->Arg(1)->Iterations(Steps)->Unit(benchmark::kMicrosecond);


// What drawing between the physics steps costs a frame: 200 flying bodies with fixed steps of
// 1/60 s, read for drawing once a frame. Argument 0 reads the pose itself (as drawing did before
// it was blended), 1 the drawn pose, the blend of the last two steps by the carried fraction.
// `s_per_body` is one body's read for a frame. The recording each step does beside is in
// BM_EngineWorldStep.
void BM_DrawnPoseRead(benchmark::State& state)
{
    const bool drawn = state.range(0) != 0;
    zk::PhysicsWorld world;
    world.SetGravity(Vector3(0.0f, 0.0f, 0.0f));
    world.SetFixedStep(1.0f / 60.0f, 12);
    std::vector<std::unique_ptr<zk::RigidBody>> bodies;
    for (int i = 0; i < BodyCount; ++i) {
        auto body = std::make_unique<zk::RigidBody>(new zk::CollisionSphere(Radius));
        body->SetPosition(Vector3(static_cast<float>(i) * 100.0f, 1000.0f, 0.0f));
        body->SetLinearVelocity(Vector3(0.0f, 0.0f, 500.0f));
        body->SetAngularVelocity(Vector3(0.2f, 0.5f, 0.1f));
        body->Enable();
        body->AddToWorld();
        bodies.push_back(std::move(body));
    }
    // Two steps and part of a third: the blend has something to blend.
    world.Step(2.4f / 60.0f);
    for (auto _ : state) {
        for (const auto& body : bodies) {
            if (drawn) {
                Vector3 p = body->GetDrawnPosition();
                zk::Quaternion q = body->GetDrawnOrientation();
                benchmark::DoNotOptimize(p);
                benchmark::DoNotOptimize(q);
            } else {
                Vector3 p;
                zk::Quaternion q;
                body->GetPosition(p);
                body->GetOrientation(q);
                benchmark::DoNotOptimize(p);
                benchmark::DoNotOptimize(q);
            }
        }
    }
    state.counters["s_per_body"] = benchmark::Counter(static_cast<double>(BodyCount) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawnPoseRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
