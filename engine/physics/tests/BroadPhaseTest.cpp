// The hash and sweep-and-prune spaces must hand the step exactly the pairs the simple space does:
// every scene is built in a world of each kind, stepped alike, and what the listeners heard is compared:
// the candidate pairs (every pair is asked whether to ignore it), the touching pairs and each
// contact's place, normal and depth. Each space drops the pairs of two ghosts before the step, and
// the pairs of an object with one whose kinds it does not meet; with both rules switched off (and
// the objects' listeners ignoring the other kinds themselves), every listener hears the same
// touches and contacts, and only the questions about the dropped pairs are no longer asked.
#include "engine/core/Random.h"
#include "engine/physics/tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace zk {
namespace {

// What one world's step told its listeners, with objects named by their userValue.
struct Heard {
    std::set<std::pair<int, int>> candidates; // lower value first
    std::set<std::pair<int, int>> touches;
    // (lower, higher, x, y, z, normal x, y, z from lower to higher, depth), rounded.
    std::multiset<std::tuple<int, int, long, long, long, long, long, long, long>> contacts;

    bool operator==(const Heard&) const = default;
};

long Round(double v) { return std::lround(v * 1000.0); }

// The kinds of the scene being built and stepped, by object; an object not listed is of none. With
// `lying`, the world is told that every object is of no kind: a space that dropped pairs by it
// would drop pairs the listeners do not ignore.
std::map<const CollisionObject*, uint32_t> g_kinds;
bool g_lying = false;

uint32_t KindOfObject(const CollisionObject& o)
{
    const auto it = g_kinds.find(&o);
    return it == g_kinds.end() ? 0u : it->second;
}
uint32_t WorldKindOf(const CollisionObject& o) { return g_lying ? 0u : KindOfObject(o); }

// Whether `self` meets `other` by the kinds, the rule that its listener applies as well.
bool Accepts(const CollisionObject& self, const CollisionObject& other)
{
    return self.meets == CollisionObject::AllKinds || (KindOfObject(other) & self.meets) != 0;
}

struct Recorder : CollisionListener {
    explicit Recorder(Heard& heard_) : heard(heard_) { mask = MaskIgnoreCollision | MaskOnTouch | MaskOnContact; }

    static std::pair<int, int> Key(CollisionObject* a, CollisionObject* b)
    {
        return std::minmax(a->userValue, b->userValue);
    }
    bool IgnoreCollision(CollisionObject* self, CollisionObject* other) override
    {
        heard.candidates.insert(Key(self, other));
        return !Accepts(*self, *other);
    }
    void OnTouch(CollisionObject* self, CollisionObject* other) override { heard.touches.insert(Key(self, other)); }
    bool OnContact(CollisionObject* self, CollisionObject* other, Vector3* p, Vector3* n, float* depth) override
    {
        const float s = self->userValue < other->userValue ? 1.0f : -1.0f;
        const auto [lo, hi] = Key(self, other);
        heard.contacts.emplace(lo, hi, Round(p->x), Round(p->y), Round(p->z), Round(s * n->x), Round(s * n->y),
                               Round(s * n->z), Round(*depth));
        return true;
    }

    Heard& heard;
};

// The objects of one scene in the global world. Every object is always tested, so each pair the
// broad phase finds reaches the listeners, also between two static geoms.
struct Scene {
    explicit Scene(Heard& heard) : recorder(heard) {}

    // Marks the object a ghost that is tested against everything, as the game's sensors and
    // probes are; a body's ghost is not pushed either.
    CollisionObject* Ghost(CollisionObject* o, bool alwaysCollide = true)
    {
        o->flags |= CollisionFlags::Ghost | CollisionFlags::Kinematic;
        if (alwaysCollide)
            o->flags |= CollisionFlags::AlwaysCollide;
        // Groups always reach the near callback: their own objects may be no ghosts.
        if (!dGeomIsSpace(o->geom))
            ghosts.insert(o->userValue);
        return o;
    }

    // Of the given kinds, meeting only objects of `meets`.
    CollisionObject* Kind(CollisionObject* o, uint32_t kinds, uint32_t meets = CollisionObject::AllKinds)
    {
        g_kinds[o] = kinds;
        o->meets = meets;
        return o;
    }

    CollisionObject* Name(CollisionObject* o)
    {
        named.push_back(o);
        o->userValue = ++count;
        o->SetFlag(CollisionFlags::AlwaysTested, true);
        o->AddListener(&recorder);
        return o;
    }
    template <class Shape>
    Shape* Static(Shape* shape, const Vector3& at)
    {
        statics.emplace_back(shape);
        Name(shape);
        shape->SetPosition(at);
        shape->AddToWorld();
        return shape;
    }
    // A box of the given side placed in the scene's group.
    CollisionBox* GroupBox(float side, const Vector3& at)
    {
        auto* box = new CollisionBox(Vector3(side, side, side));
        statics.emplace_back(box);
        Name(box);
        box->SetPosition(at);
        group->Add(box);
        return box;
    }
    // Bodies fly without gravity and are never pushed: their paths do not hang on the order in
    // which the contacts were solved, so every step of both worlds starts alike.
    RigidBody* Body(CollisionObject* shape, const Vector3& at, const Vector3& velocity = {})
    {
        auto body = std::make_unique<RigidBody>(shape);
        Name(shape);
        body->SetKinematic();
        body->SetPosition(at);
        body->SetLinearVelocity(velocity);
        body->Enable();
        body->AddToWorld();
        bodies.push_back(std::move(body));
        return bodies.back().get();
    }
    CollisionRay* Ray(const Vector3& from, const Vector3& direction, float length)
    {
        auto* ray = new CollisionRay(length);
        statics.emplace_back(ray);
        Name(ray);
        ray->Set(from, direction);
        ray->AddToWorld();
        return ray;
    }
    CollisionTriMesh* Ground(float halfWidth, float cell, const Vector3& at)
    {
        auto* mesh = new CollisionTriMesh;
        const int n = static_cast<int>(2.0f * halfWidth / cell);
        for (int z = 0; z <= n; ++z)
            for (int x = 0; x <= n; ++x) {
                const float px = -halfWidth + x * cell, pz = -halfWidth + z * cell;
                mesh->Vertices().emplace_back(px, 3.0f * std::sin(px * 0.05f) * std::cos(pz * 0.07f), pz);
            }
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) {
                const int i = z * (n + 1) + x;
                mesh->Indices().insert(mesh->Indices().end(), {i, i + n + 1, i + n + 2, i, i + n + 2, i + 1});
            }
        mesh->Build();
        return Static(mesh, at);
    }

    Recorder recorder;
    int count = 0;
    std::set<int> ghosts; // userValues of the ghosts that are no group
    std::vector<CollisionObject*> named;
    std::vector<std::unique_ptr<CollisionObject>> statics;
    std::vector<std::unique_ptr<RigidBody>> bodies;
    std::unique_ptr<CollisionGroup> group;
};

struct BroadPhaseCase {
    std::string name;
    std::function<void(Scene&)> build;
    int steps;
    // What the simple space finds in the first step: a scene is only a test with its pairs there.
    int minCandidates;
    int minContacts;
    // Whether the scene's classes of object fit in ODE's category bits; else the space drops no
    // pair, and the listeners ignore what they ignore.
    bool classesFit = true;
};

// How the world is told to drop pairs.
struct Dropping {
    bool ghostPairs = true;
    bool kinds = true;
};

// What the scene holds beside its hearing: its ghosts and the pairs its objects' kinds refuse.
struct SceneFacts {
    std::set<int> ghosts;
    std::set<std::pair<int, int>> refused;
};

// Each step's hearing, from a world made with the first kind and switched to the second after
// one step of the scene (the step before the switch is not heard).
std::vector<Heard> StepScene(BroadPhase made, BroadPhase stepped, const BroadPhaseCase& c, Dropping dropping = {},
                             SceneFacts* facts = nullptr)
{
    PhysicsWorld world(made);
    world.SetGravity(Vector3(0, 0, 0));
    world.SetGhostPairsDropped(dropping.ghostPairs);
    world.SetKindOf(dropping.kinds ? &WorldKindOf : nullptr);
    std::vector<Heard> steps(c.steps);
    Heard current;
    g_kinds.clear();
    Scene scene(current);
    c.build(scene);
    if (facts) {
        facts->ghosts = scene.ghosts;
        for (CollisionObject* a : scene.named)
            for (CollisionObject* b : scene.named)
                if (a->userValue < b->userValue && (!Accepts(*a, *b) || !Accepts(*b, *a)))
                    facts->refused.emplace(a->userValue, b->userValue);
    }
    world.StepOnce(0.01f);
    world.SetBroadPhase(stepped);
    for (int i = 0; i < c.steps; ++i) {
        current = Heard{};
        world.StepOnce(0.01f);
        steps[i] = current;
    }
    return steps;
}

const Vector3 Down(0, -1, 0);

std::vector<BroadPhaseCase> Cases()
{
    std::vector<BroadPhaseCase> cases;
    // Touching without overlap: the boxes share a face, the spheres a point (the box edges meet
    // on cell borders of the grid's smallest cells), and a pair one hair apart is no pair.
    cases.push_back({"faces and points that just touch", [](Scene& s) {
                         s.Static(new CollisionBox(Vector3(4, 4, 4)), Vector3(2, 2, 2));
                         s.Static(new CollisionBox(Vector3(4, 4, 4)), Vector3(6, 2, 2));
                         s.Static(new CollisionSphere(2.0f), Vector3(-20, 0, 0));
                         s.Static(new CollisionSphere(2.0f), Vector3(-16, 0, 0));
                         s.Static(new CollisionSphere(2.0f), Vector3(40, 0, 0));
                         s.Static(new CollisionSphere(2.0f), Vector3(44.001f, 0, 0));
                     },
                     1, 2, 10});
    // Sizes from below the smallest cell to beyond the largest: a grain, a fighter, a sensor
    // sphere, a long seeker box, and a slab wider than the largest cell, which meets them all.
    cases.push_back({"sizes across every level of the grid", [](Scene& s) {
                         s.Static(new CollisionBox(Vector3(3.0e6f, 10, 3.0e6f)), Vector3(0, -5, 0));
                         s.Static(new CollisionSphere(0.1f), Vector3(0, 0.05f, 0));
                         s.Body(new CollisionBox(Vector3(12, 4, 14)), Vector3(5, 1, 5));
                         s.Body(new CollisionSphere(400.0f), Vector3(300, 200, -100));
                         s.Body(new CollisionBox(Vector3(20, 20, 10000)), Vector3(-50, 8, -4000));
                         s.Static(new CollisionSphere(1.0f), Vector3(-50, 8, -8990));
                     },
                     3, 9, 30});
    // Far from the origin and on both sides of it, where cell indices are large or negative.
    cases.push_back({"far out and below zero", [](Scene& s) {
                         for (const float at : {-1.0e6f, -4096.0f, -0.5f, 4096.0f, 1.0e6f}) {
                             s.Body(new CollisionSphere(3.0f), Vector3(at, at, at));
                             s.Body(new CollisionSphere(3.0f), Vector3(at + 5.0f, at, at));
                             s.Static(new CollisionBox(Vector3(2, 2, 2)), Vector3(at, at - 3.5f, at));
                         }
                     },
                     1, 10, 20});
    // The ground's own mesh under fighters and sensor spheres, a ground probe's half-million
    // long ray down from each, and gun rays level ahead.
    cases.push_back({"ground, probe rays and gun rays", [](Scene& s) {
                         s.Ground(600.0f, 20.0f, Vector3(0, 0, 0));
                         for (int i = 0; i < 6; ++i) {
                             const Vector3 at(-400.0f + 150.0f * i, 30.0f + 20.0f * i, 100.0f - 40.0f * i);
                             s.Body(new CollisionBox(Vector3(12, 4, 14)), at);
                             s.Body(new CollisionSphere(40.0f), at + Vector3(0, 0, -60));
                             s.Ray(at, Down, 500000.0f);
                             s.Ray(at + Vector3(0, 0, -8), Vector3(0, 0, -1), 10000.0f);
                         }
                         // A ray that starts inside a box and one that grazes a sphere's side.
                         s.Static(new CollisionBox(Vector3(10, 10, 10)), Vector3(900, 50, 0));
                         s.Ray(Vector3(900, 50, 0), Vector3(1, 0, 0), 100.0f);
                         s.Static(new CollisionSphere(5.0f), Vector3(900, 200, 5));
                         s.Ray(Vector3(850, 200, 0), Vector3(1, 0, 0), 100.0f);
                     },
                     1, 21, 116});
    // Placed objects in a group's quadtree, met by a body and a ray from outside.
    cases.push_back({"a group of placed boxes", [](Scene& s) {
                         s.group = std::make_unique<CollisionGroup>(
                             BoundingBox(Vector3(0, 0, 0), Vector3(2000, 500, 2000)), 100.0f);
                         for (int i = 0; i < 16; ++i)
                             s.GroupBox(30.0f, Vector3(-1500.0f + 200.0f * i, 15, 300.0f * (i % 3) - 300.0f));
                         s.Name(s.group.get());
                         s.group->AddToWorld();
                         s.Body(new CollisionSphere(20.0f), Vector3(-1500, 30, -300));
                         s.Ray(Vector3(100, 400, 0), Down, 500000.0f);
                         s.Body(new CollisionSphere(5.0f), Vector3(3000, 0, 0));
                     },
                     1, 3, 2});
    // Fighters with what the game hangs on a hunter: a sensor sphere swept ahead (a ghost placed
    // without a body, as the game's are, or a ghost body on every other fighter), a ground probe's
    // ray straight down, a gun ray and a seeker box along the nose (ghosts without bodies, each
    // filtering out its own fighter), over the ground and a group of placed boxes that is itself
    // marked a ghost, so a ray meets the boxes inside.
    cases.push_back({"hunters' sensors, probes, gun rays and seekers", [](Scene& s) {
                         s.Ground(900.0f, 30.0f, Vector3(0, 0, 0));
                         s.group = std::make_unique<CollisionGroup>(
                             BoundingBox(Vector3(0, 0, 0), Vector3(900, 300, 900)), 200.0f);
                         for (int i = 0; i < 6; ++i)
                             s.GroupBox(40.0f, Vector3(-450.0f + 150.0f * i, 20, -150.0f));
                         s.Ghost(s.Name(s.group.get()));
                         s.group->AddToWorld();
                         for (int i = 0; i < 8; ++i) {
                             const Vector3 at(-450.0f + 150.0f * (i % 7), 15.0f + 25.0f * i, 100.0f - 60.0f * i);
                             const Vector3 nose(i % 2 == 0 ? 0.0f : 0.6f, 0.0f, i % 2 == 0 ? -1.0f : -0.8f);
                             CollisionObject* hull = s.Body(new CollisionBox(Vector3(12, 4, 14)), at, nose * 300.0f)
                                                         ->collisionObject;
                             const Vector3 ahead = at + nose * (40.0f * i);
                             s.Ghost(i % 2 == 0 ? s.Static(new CollisionSphere(100.0f), ahead)
                                                : s.Body(new CollisionSphere(100.0f), ahead)->collisionObject,
                                     false);
                             CollisionRay* probe = s.Ray(at, Down, 500000.0f);
                             CollisionRay* gun = s.Ray(at, nose, 10000.0f);
                             auto* seeker = new CollisionBox(Vector3(16, 16, 1000));
                             s.statics.emplace_back(seeker);
                             s.Name(seeker);
                             seeker->SetPosition(at + nose * 500.0f);
                             seeker->SetRotation(Quaternion(Vector3(0, 1, 0), std::atan2(-nose.x, -nose.z)));
                             seeker->AddToWorld();
                             for (CollisionObject* own : std::initializer_list<CollisionObject*>{probe, gun, seeker}) {
                                 s.Ghost(own);
                                 own->filter.push_back(hull);
                             }
                         }
                     },
                     3, 80, 400});
    // A map group of placed boxes that meets only what can hit them (kind 1: fighters, seekers and
    // a rocket, and a shell of kinds 1 and 2) over a ground of no kind, with sensor spheres and
    // probe rays of no kind passing through it; a mine meets only kind 2, and a bare ghost sphere
    // meets everything. The rule of the group's listener refuses the same pairs as the kinds.
    cases.push_back({"a map group that meets only what hits it", [](Scene& s) {
                         s.Kind(s.Ground(900.0f, 30.0f, Vector3(0, 0, 0)), 0);
                         s.group = std::make_unique<CollisionGroup>(
                             BoundingBox(Vector3(0, 0, 0), Vector3(900, 300, 900)), 200.0f);
                         for (int i = 0; i < 8; ++i)
                             s.Kind(s.GroupBox(60.0f, Vector3(-450.0f + 120.0f * i, 30, 100.0f - 40.0f * i)), 1);
                         s.Kind(s.Name(s.group.get()), 0, 1);
                         s.group->AddToWorld();
                         for (int i = 0; i < 8; ++i) {
                             const Vector3 at(-450.0f + 120.0f * i, 50.0f + 10.0f * (i % 3), 100.0f - 40.0f * i);
                             CollisionObject* hull =
                                 s.Kind(s.Body(new CollisionBox(Vector3(12, 4, 14)), at, Vector3(0, 0, -300))
                                            ->collisionObject,
                                        1);
                             RigidBody* sensor = s.Body(new CollisionSphere(100.0f), at + Vector3(0, 0, -80));
                             s.Ghost(s.Kind(sensor->collisionObject, 0), false);
                             CollisionRay* probe = s.Ray(at, Down, 500000.0f);
                             auto* seeker = new CollisionBox(Vector3(16, 16, 400));
                             s.statics.emplace_back(seeker);
                             s.Kind(s.Name(seeker), 1);
                             seeker->SetPosition(at + Vector3(0, 0, -200));
                             seeker->AddToWorld();
                             for (CollisionObject* own : std::initializer_list<CollisionObject*>{probe, seeker}) {
                                 s.Ghost(own);
                                 own->filter.push_back(hull);
                             }
                         }
                         s.Kind(s.Body(new CollisionSphere(10.0f), Vector3(-90, 30, 0))->collisionObject, 1);
                         s.Kind(s.Body(new CollisionSphere(20.0f), Vector3(150, 40, -100))->collisionObject, 3);
                         s.Kind(s.Static(new CollisionSphere(40.0f), Vector3(150, 40, -140)), 0, 2);
                         s.Kind(s.Static(new CollisionSphere(40.0f), Vector3(30, 50, -60)), 0, 2);
                         s.Ghost(s.Static(new CollisionSphere(80.0f), Vector3(-330, 40, 60)));
                     },
                     2, 60, 200});
    // More classes of object than ODE has category bits: seventy touching spheres, each of one of
    // two kinds and meeting only the other, all meeting different sets of further kinds. The space
    // then drops nothing, whatever the kinds.
    cases.push_back({"more classes than category bits", [](Scene& s) {
                         for (uint32_t i = 0; i < 70; ++i) {
                             CollisionObject* o = s.Static(new CollisionSphere(2.0f),
                                                           Vector3(3.0f * float(i % 10), 3.0f * float(i / 10), 0));
                             s.Kind(o, 1u << (i % 2), (0x3u & ~(1u << (i % 2))) | (i << 4));
                         }
                     },
                     1, 100, 100, false});
    // Two hundred bodies of mixed sizes fly through each other for a few steps, so geoms leave
    // and enter cells between the steps.
    cases.push_back({"a seeded swarm in flight", [](Scene& s) {
                         Random::Seed(47);
                         auto uniform = [](float lo, float hi) { return lo + (hi - lo) * Random::NextFloat(); };
                         for (int i = 0; i < 200; ++i) {
                             const Vector3 at(uniform(-300, 300), uniform(-300, 300), uniform(-300, 300));
                             const Vector3 v(uniform(-2000, 2000), uniform(-2000, 2000), uniform(-2000, 2000));
                             const float size = i % 10 == 0 ? uniform(40, 120) : uniform(1, 12);
                             CollisionObject* shape = i % 2 == 0 ? static_cast<CollisionObject*>(new CollisionSphere(size))
                                                                 : new CollisionBox(Vector3(size, size * 0.5f, size * 2.0f));
                             s.Body(shape, at, v);
                         }
                     },
                     5, 73, 98});
    return cases;
}

TEST(BroadPhase, EverySpaceFindsTheSamePairsAndContactsAsTheSimpleSpace)
{
    bool kindsRefusedPairs = false;
    for (const BroadPhaseCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        SceneFacts facts;
        const std::vector<Heard> everyPair =
            StepScene(BroadPhase::Simple, BroadPhase::Simple, c, Dropping{false, false}, &facts);
        const std::vector<Heard> simple = StepScene(BroadPhase::Simple, BroadPhase::Simple, c);
        EXPECT_GE(static_cast<int>(simple[0].candidates.size()), c.minCandidates);
        EXPECT_GE(static_cast<int>(simple[0].contacts.size()), c.minContacts);
        // Without the pairs of two ghosts and those the kinds refuse, every listener hears what it
        // heard with them, but for the questions about those pairs.
        ASSERT_EQ(everyPair.size(), simple.size());
        for (size_t i = 0; i < simple.size(); ++i) {
            SCOPED_TRACE("every pair, step " + std::to_string(i));
            std::set<std::pair<int, int>> asked;
            for (const auto& pair : everyPair[i].candidates)
                if (!c.classesFit || ((!facts.ghosts.contains(pair.first) || !facts.ghosts.contains(pair.second)) &&
                                      !facts.refused.contains(pair)))
                    asked.insert(pair);
            EXPECT_EQ(asked, simple[i].candidates);
            EXPECT_EQ(everyPair[i].touches, simple[i].touches);
            EXPECT_EQ(everyPair[i].contacts, simple[i].contacts);
            if (c.classesFit && (!facts.ghosts.empty() || !facts.refused.empty())) // the scene has pairs to drop
                EXPECT_GT(everyPair[i].candidates.size(), simple[i].candidates.size());
            for (const auto& pair : everyPair[i].candidates)
                kindsRefusedPairs = kindsRefusedPairs || facts.refused.contains(pair);
        }
        for (const BroadPhase kind : {BroadPhase::Hash, BroadPhase::SweepAndPrune}) {
            SCOPED_TRACE(kind == BroadPhase::Hash ? "hash" : "sweep and prune");
            const std::vector<Heard> made = StepScene(kind, kind, c);
            const std::vector<Heard> switched = StepScene(BroadPhase::Simple, kind, c);
            const std::vector<Heard> switchedBack = StepScene(kind, BroadPhase::Simple, c);
            ASSERT_EQ(simple.size(), made.size());
            for (size_t i = 0; i < simple.size(); ++i) {
                SCOPED_TRACE("step " + std::to_string(i));
                EXPECT_EQ(simple[i].candidates, made[i].candidates);
                EXPECT_EQ(simple[i].touches, made[i].touches);
                EXPECT_EQ(simple[i].contacts, made[i].contacts);
                EXPECT_TRUE(switched[i] == simple[i]);
                EXPECT_TRUE(switchedBack[i] == simple[i]);
            }
        }
        // A world told wrong kinds drops pairs whose contacts the listeners hear: the comparison
        // above sees it, in a scene where the kinds refuse anything (unless the space drops nothing).
        if (!facts.refused.empty()) {
            g_lying = true;
            const std::vector<Heard> lied = StepScene(BroadPhase::SweepAndPrune, BroadPhase::SweepAndPrune, c);
            g_lying = false;
            if (c.classesFit) {
                EXPECT_NE(lied[0].contacts, simple[0].contacts);
                EXPECT_NE(lied[0].touches, simple[0].touches);
            } else {
                EXPECT_TRUE(lied[0] == simple[0]);
            }
        }
    }
    // The kinds are a test only when they refused pairs that the space found.
    EXPECT_TRUE(kindsRefusedPairs);
}

} // namespace
} // namespace zk
