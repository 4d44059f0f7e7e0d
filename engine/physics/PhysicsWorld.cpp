#include "engine/physics/PhysicsWorld.h"

#include "engine/base/Engine.h"
#include "engine/core/Debugger.h"
#include "engine/physics/CollisionListener.h"
#include "engine/physics/CollisionObject.h"
#include "engine/physics/OdeSupport.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk {

namespace {

PhysicsWorld* g_world = nullptr;
// Collide passes running in any world, and the memory of objects deleted during them.
int g_passesRunning = 0;
std::vector<void*> g_heldMemory;

CollisionObject* ObjectOf(dGeomID g) { return static_cast<CollisionObject*>(dGeomGetData(g)); }

// Whether the filter lets `other` through: listed objects pass only for an include list.
bool FilterPasses(const CollisionObject* self, const CollisionObject* other)
{
    const bool listed = std::find(self->filter.begin(), self->filter.end(), other) != self->filter.end();
    return listed == self->HasFlag(CollisionFlags::IncludeFilter);
}

bool IsActive(const CollisionObject* o)
{
    return o->HasFlag(CollisionFlags::AlwaysTested) ||
           (o->HasFlag(CollisionFlags::Awake) && o->GetRigidBody() != nullptr);
}

void Wake(CollisionObject* o)
{
    if (o->HasFlag(CollisionFlags::Awake))
        return;
    if (RigidBody* body = o->GetRigidBody())
        body->Enable();
    else
        o->SetFlag(CollisionFlags::Awake, true);
}

// Whether g lies in the subtree of `root` (root itself, or inside its space, at any depth).
bool InSubtree(dGeomID g, dGeomID root)
{
    for (dGeomID cur = g; cur; cur = reinterpret_cast<dGeomID>(dGeomGetSpace(cur)))
        if (cur == root)
            return true;
    return false;
}

// ODE pairs two geoms only when one's category shares a bit with the other's collide mask.
constexpr unsigned long AllCategories = ~0ul;
constexpr size_t CategoryCount = 8 * sizeof(unsigned long);

} // namespace

PhysicsWorld::PhysicsWorld(BroadPhase broadPhase) : broadPhase_(broadPhase)
{
    ode::EnsureInitialised();
    world = dWorldCreate();
    space = CreateSpace(broadPhase);
    contactGroup = dJointGroupCreate(1000000);
    dWorldSetGravity(world, 0, -171.675, 0);
    dWorldSetCFM(world, 0.0001);
    dWorldSetERP(world, 0.4);
    contacts_ = std::make_unique<dContact[]>(MaxContacts);
    std::memset(static_cast<void*>(contacts_.get()), 0, sizeof(dContact) * MaxContacts);
    contactOwners_ = std::make_unique<ObjectPair[]>(MaxContacts);
    g_world = this;
}

PhysicsWorld::~PhysicsWorld()
{
    // Objects and bodies may outlive the world: release their geoms from the space and destroy
    // the ODE bodies (which dWorldDestroy would free behind their backs) first.
    while (dSpaceGetNumGeoms(space) > 0)
        dSpaceRemove(space, dSpaceGetGeom(space, 0));
    objects.clear();
    for (RigidBody* body : bodies)
        body->DetachFromWorld();
    bodies.clear();
    dJointGroupDestroy(contactGroup);
    dSpaceDestroy(space);
    dWorldDestroy(world);
    if (g_world == this)
        g_world = nullptr;
}

PhysicsWorld* PhysicsWorld::Global() { return g_world; }

dSpaceID PhysicsWorld::CreateSpace(BroadPhase kind)
{
    dSpaceID made = nullptr;
    if (kind == BroadPhase::Hash) {
        made = dHashSpaceCreate(nullptr);
        dHashSpaceSetLevels(made, HashMinLevel, HashMaxLevel);
    } else if (kind == BroadPhase::SweepAndPrune) {
        made = dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XZY);
    } else {
        made = dSimpleSpaceCreate(nullptr);
    }
    // The collision objects own their geoms.
    dSpaceSetCleanup(made, 0);
    return made;
}

void PhysicsWorld::SetBroadPhase(BroadPhase kind)
{
    if (Defer(this, [this, kind] { SetBroadPhase(kind); }))
        return;
    if (kind == broadPhase_)
        return;
    // Every geom leaves the old space before any joins the new one, in the same order: moved one
    // by one, after a step, ODE met a geom whose box it had not measured and aborted.
    dSpaceID made = CreateSpace(kind);
    std::vector<dGeomID> geoms;
    while (dSpaceGetNumGeoms(space) > 0) {
        geoms.push_back(dSpaceGetGeom(space, 0));
        dSpaceRemove(space, geoms.back());
    }
    for (auto it = geoms.rbegin(); it != geoms.rend(); ++it)
        dSpaceAdd(made, *it);
    dSpaceDestroy(space);
    space = made;
    broadPhase_ = kind;
}

void PhysicsWorld::SetGravity(const Vector3& g) { dWorldSetGravity(world, g.x, g.y, g.z); }

void PhysicsWorld::SetStepSize(float seconds)
{
    if (!(seconds >= MinStepSize) || !std::isfinite(seconds)) {
        Debugger::Get().Log(1, "PhysicsWorld: step size %g s ignored", static_cast<double>(seconds));
        return;
    }
    rate = 1.0f / seconds;
    fixedStep_ = false;
    carried_ = 0.0f;
}

void PhysicsWorld::SetFixedStep(float seconds, int maxSteps)
{
    if (!(seconds >= MinStepSize) || !std::isfinite(seconds) || maxSteps < 1) {
        Debugger::Get().Log(1, "PhysicsWorld: fixed step of %g s, at most %d a frame, ignored",
                            static_cast<double>(seconds), maxSteps);
        return;
    }
    rate = 1.0f / seconds;
    fixedStep_ = true;
    maxFixedSteps_ = maxSteps;
    carried_ = 0.0f;
}

bool PhysicsWorld::IsListed(const CollisionObject* object) const
{
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

void PhysicsWorld::AddObject(CollisionObject* object)
{
    if (!object || !object->geom)
        return;
    if (Defer(object, [this, object] { AddObjectNow(object); }))
        return;
    AddObjectNow(object);
}

void PhysicsWorld::AddObjectNow(CollisionObject* object)
{
    auto it = std::find(objects.begin(), objects.end(), object);
    if (it != objects.end()) {
        objects.erase(it);
        objects.push_back(object);
        object->listOrder_ = ++listed_;
        return;
    }
    object->wayKnown_ = false;
    // A geom lives in one space only (an object inside a group stays there).
    if (dGeomGetSpace(object->geom))
        return;
    dSpaceAdd(space, object->geom);
    objects.push_back(object);
    object->listOrder_ = ++listed_;
}

void PhysicsWorld::RemoveObject(CollisionObject* object)
{
    if (!object)
        return;
    if (InCollidePass()) {
        if (IsListed(object))
            MarkRemoved(object);
        Defer(object, [this, object] { RemoveObjectNow(object); });
        return;
    }
    RemoveObjectNow(object);
}

void PhysicsWorld::RemoveObjectNow(CollisionObject* object)
{
    auto it = std::find(objects.begin(), objects.end(), object);
    if (it == objects.end())
        return;
    objects.erase(it);
    object->wayKnown_ = false;
    if (dGeomGetSpace(object->geom) == space)
        dSpaceRemove(space, object->geom);
    // A group it may join next pairs its objects by their bits too.
    SetPairBits(object, AllCategories, AllCategories);
}

void PhysicsWorld::SetPairBits(CollisionObject* object, unsigned long category, unsigned long collide)
{
    if (object->categoryBits_ != category) {
        object->categoryBits_ = category;
        dGeomSetCategoryBits(object->geom, category);
    }
    if (object->collideBits_ != collide) {
        object->collideBits_ = collide;
        dGeomSetCollideBits(object->geom, collide);
    }
}

bool PhysicsWorld::Meet(const PairClass& a, const PairClass& b)
{
    auto accepts = [](const PairClass& self, const PairClass& other) {
        return self.meets == CollisionObject::AllKinds || (self.meets & other.kinds) != 0;
    };
    return !(a.ghost && b.ghost) && accepts(a, b) && accepts(b, a);
}

void PhysicsWorld::MarkPairClasses()
{
    classes_.clear();
    classOf_.resize(objects.size());
    bool fits = true;
    for (size_t i = 0; i < objects.size() && fits; ++i) {
        const CollisionObject* object = objects[i];
        // A group is never taken for a ghost here: its inner objects may be none.
        const PairClass c{ghostPairsDropped_ && object->HasFlag(CollisionFlags::Ghost) && !dGeomIsSpace(object->geom),
                          kindOf_ ? kindOf_(*object) : CollisionObject::AllKinds, object->meets};
        const auto found = std::find(classes_.begin(), classes_.end(), c);
        classOf_[i] = static_cast<uint8_t>(found - classes_.begin());
        if (found == classes_.end()) {
            fits = classes_.size() < CategoryCount;
            classes_.push_back(c);
        }
    }
    unsigned long collide[CategoryCount] = {};
    if (fits)
        for (size_t a = 0; a < classes_.size(); ++a)
            for (size_t b = 0; b < classes_.size(); ++b)
                if (Meet(classes_[a], classes_[b]))
                    collide[a] |= 1ul << b;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (fits)
            SetPairBits(objects[i], 1ul << classOf_[i], collide[classOf_[i]]);
        else
            SetPairBits(objects[i], AllCategories, AllCategories);
    }
}

void PhysicsWorld::AddRigidBody(RigidBody* body)
{
    if (body && body->collisionObject)
        AddObject(body->collisionObject);
}

void PhysicsWorld::RemoveRigidBody(RigidBody* body)
{
    if (body && body->collisionObject)
        RemoveObject(body->collisionObject);
}

bool PhysicsWorld::Defer(const void* target, std::function<void()> apply, const void* other)
{
    if (!InCollidePass())
        return false;
    pending_.push_back(Pending{target, other, std::move(apply)});
    return true;
}

void PhysicsWorld::Forget(const void* target)
{
    std::erase_if(pending_, [target](const Pending& p) { return p.target == target || p.other == target; });
    if (InCollidePass()) {
        MarkRemoved(static_cast<const CollisionObject*>(target));
        destroyedInPass_.push_back(target);
    }
}

bool PhysicsWorld::KeepUntilPassesEnd(void* memory)
{
    if (g_passesRunning == 0)
        return false;
    g_heldMemory.push_back(memory);
    return true;
}

void PhysicsWorld::MarkRemoved(const CollisionObject* object)
{
    if (!IsRemoved(object))
        removedInPass_.push_back(object);
}

bool PhysicsWorld::IsRemoved(const CollisionObject* object) const
{
    return std::find(removedInPass_.begin(), removedInPass_.end(), object) != removedInPass_.end();
}

bool PhysicsWorld::IsDestroyed(const CollisionObject* object) const
{
    return std::find(destroyedInPass_.begin(), destroyedInPass_.end(), object) != destroyedInPass_.end();
}

void PhysicsWorld::BeginPass()
{
    ++passDepth_;
    ++g_passesRunning;
}

void PhysicsWorld::EndPass()
{
    --g_passesRunning;
    if (--passDepth_ > 0)
        return;
    // Requests may queue further requests only while a pass runs, so this drains in order.
    std::vector<Pending> work;
    work.swap(pending_);
    removedInPass_.clear();
    destroyedInPass_.clear();
    for (Pending& p : work)
        p.apply();
    if (g_passesRunning == 0) {
        std::vector<void*> held;
        held.swap(g_heldMemory);
        for (void* memory : held)
            ::operator delete(memory);
    }
}

// Listeners are read by index: a callback may append to the list. After a callback has
// destroyed either object nothing of it may be read again.
bool PhysicsWorld::Ignores(CollisionObject* self, CollisionObject* other)
{
    for (size_t i = 0; i < self->listeners.size(); ++i) {
        CollisionListener* l = self->listeners[i];
        if (!(l->mask & CollisionListener::MaskIgnoreCollision))
            continue;
        if (l->IgnoreCollision(self, other) || IsDestroyed(self) || IsDestroyed(other))
            return true;
    }
    return false;
}

void PhysicsWorld::Touch(CollisionObject* self, CollisionObject* other)
{
    for (size_t i = 0; i < self->listeners.size(); ++i) {
        CollisionListener* l = self->listeners[i];
        if (l->mask & CollisionListener::MaskOnTouch) {
            l->OnTouch(self, other);
            if (IsDestroyed(self) || IsDestroyed(other))
                return;
        }
    }
}

// Every listener is asked, whatever the earlier ones answered.
bool PhysicsWorld::AskContact(CollisionObject* self, CollisionObject* other, Vector3* position,
                              Vector3* normal, float* depth)
{
    bool accept = true;
    for (size_t i = 0; i < self->listeners.size(); ++i) {
        CollisionListener* l = self->listeners[i];
        if (l->mask & CollisionListener::MaskOnContact) {
            accept = l->OnContact(self, other, position, normal, depth) && accept;
            if (IsDestroyed(self) || IsDestroyed(other))
                return false;
        }
    }
    return accept;
}

void PhysicsWorld::Step()
{
    const Engine* engine = Engine::Instance();
    Step(engine ? engine->frameTime : 0.0f);
}

void PhysicsWorld::Step(float frameTime)
{
    if (fixedStep_) {
        StepFixed(frameTime);
        return;
    }
    float t = frameTime;
    const float step = 1.0f / rate;
    // Whole steps while more than 1.2 of them remain; the last step takes the rest. A frame
    // time far above the step stops shrinking once the step is below its precision, so the
    // number of steps is bounded as well.
    int steps = 0;
    while (t > 1.0f / (rate * 0.8333333f)) {
        if (steps == MaxStepsPerCall) {
            Debugger::Get().Log(2, "PhysicsWorld: %g s of frame time dropped after %d steps",
                                static_cast<double>(t), steps);
            return;
        }
        StepOnce(step);
        ++steps;
        t -= step;
    }
    StepOnce(t);
}

void PhysicsWorld::StepFixed(float frameTime)
{
    if (!(frameTime > 0.0f) || !std::isfinite(frameTime))
        return;
    const float step = 1.0f / rate;
    carried_ += frameTime;
    // A frame time that is a whole number of steps, summed in floats, may fall a hair short of
    // it: within a thousandth of a step counts as a step, and the carry goes that much below 0.
    const float whole = step * 0.999f;
    int steps = 0;
    while (carried_ >= whole) {
        if (steps == maxFixedSteps_) {
            Debugger::Get().Log(3, "PhysicsWorld: %g s of frame time dropped after %d steps",
                                static_cast<double>(carried_), steps);
            carried_ = 0.0f;
            return;
        }
        StepOnce(step);
        ++steps;
        carried_ -= step;
    }
}

void PhysicsWorld::StepOnce(float dt)
{
    // ODE aborts on a step of zero or negative length (a time scalar of 0 or below).
    if (!(dt > 0.0f))
        return;

    stepping_ = dt;
    ++stepsTaken_;
    for (RigidBody* body : bodies)
        body->BeginDrawnStep(stepsTaken_);
    MarkPairClasses();
    PrepareWays();
    BeginPass();
    pairs_.clear();
    dSpaceCollide(space, this, &PhysicsWorld::CollectPair);
    for (CollisionObject* sweeper : sweepers_)
        dSpaceCollide2(sweeper->sweep_, reinterpret_cast<dGeomID>(space), this, &PhysicsWorld::CollectWayPair);
    // Each kind of space finds the pairs in an order of its own, and some shapes (box against
    // box) place a pair's contact points on the faces of its first object. In the order of the
    // list, the later-listed object first, the step makes the same contacts and joints in the
    // same order whichever space found them.
    std::sort(pairs_.begin(), pairs_.end(), [](const CandidatePair& a, const CandidatePair& b) {
        return a.order1 != b.order1 ? a.order1 > b.order1 : a.order2 > b.order2;
    });
    for (size_t i = 0; i < pairs_.size(); ++i) {
        const ObjectPair pair = pairs_[i].objects;
        if (IsRemoved(pair.o1) || IsRemoved(pair.o2))
            continue;
        NearCallback(pair.o1, pair.o2, pairs_[i].sweeper);
    }
    // Objects destroyed in the pass are gone (their memory is only held): nothing of them is read.
    for (CollisionObject* sweeper : sweepers_)
        if (!IsDestroyed(sweeper))
            sweeper->sweeping_ = false;
    sweepers_.clear();
    EndPass();
    RecordWays();

    if (jointsDropped_ && !dropReported_)
        Debugger::Get().Log(2, "PhysicsWorld: more than %d contacts in one step; the rest push nothing",
                            MaxContactJointsPerStep);
    dropReported_ = jointsDropped_;
    jointsDropped_ = false;

    AdvanceWorld(dt);
    lastStep_ = dt;
    dJointGroupEmpty(contactGroup);
    jointsThisStep_ = 0;
    for (size_t i = 0; i < stepListeners.size(); ++i)
        stepListeners[i]->OnStep(dt);
    // After the listeners: what they set in the step (a flight model's velocity and turn) is the
    // step's own doing.
    for (RigidBody* body : bodies)
        body->EndDrawnStep(stepsTaken_);
    stepping_ = 0.0f;
}

float PhysicsWorld::DrawnFraction() const
{
    if (!fixedStep_)
        return 1.0f;
    return std::clamp(carried_ * rate, 0.0f, 1.0f);
}

namespace {

// Lays the capsule of a swept sphere along from -> to with the radius.
void ShapeWay(dGeomID capsule, const Vector3& from, const Vector3& to, float radius)
{
    const Vector3 way = to - from;
    const float length = std::sqrt(way.Dot(way));
    // The capsule's axis is its z axis, through its centre.
    const Vector3 middle = (from + to) * 0.5f;
    dGeomCapsuleSetParams(capsule, radius, length);
    dGeomSetPosition(capsule, middle.x, middle.y, middle.z);
    if (length > 0.0f) {
        dMatrix3 r;
        dRFromZAxis(r, way.x, way.y, way.z);
        dGeomSetRotation(capsule, r);
    }
}

float SphereRadius(const CollisionObject* object) { return float(dGeomSphereGetRadius(object->geom)); }

} // namespace

Vector3 PhysicsWorld::WayStartFor(const CollisionObject* sweeper, const CollisionObject* other) const
{
    // What the other flew since the last step, by its velocity: the way relative to it starts
    // that much further on. Its recorded place would count a jump (a respawn) as a flight.
    if (!other || !other->geom || dGeomIsSpace(other->geom))
        return sweeper->wayFrom_;
    const dBodyID body = dGeomGetBody(other->geom);
    if (!body || !dBodyIsEnabled(body))
        return sweeper->wayFrom_;
    return sweeper->wayFrom_ + ode::ToVector3(dBodyGetLinearVel(body)) * lastStep_;
}

void PhysicsWorld::PrepareWays()
{
    sweepers_.clear();
    // The farthest any body flew in the last step: a way relative to a moving object lies within
    // that of the way itself, so the space lists every candidate with a capsule that much wider.
    float reach = -1.0f;
    for (CollisionObject* object : objects) {
        if (!object->sweep_ || !object->wayKnown_ || !dGeomIsEnabled(object->geom) ||
            dGeomGetClass(object->geom) != dSphereClass)
            continue;
        const Vector3 to = ode::ToVector3(dGeomGetPosition(object->geom));
        const Vector3 way = to - object->wayFrom_;
        const float length = std::sqrt(way.Dot(way));
        if (!(length > 0.0f) || !std::isfinite(length))
            continue;
        if (reach < 0.0f) {
            reach = 0.0f;
            for (const RigidBody* body : bodies) {
                if (!body->body || !dBodyIsEnabled(body->body))
                    continue;
                const Vector3 v = ode::ToVector3(dBodyGetLinearVel(body->body));
                const float flown = std::sqrt(v.Dot(v)) * lastStep_;
                if (std::isfinite(flown))
                    reach = std::max(reach, flown);
            }
        }
        ShapeWay(object->sweep_, object->wayFrom_, to, SphereRadius(object) + reach);
        // It meets what the sphere would: the same pair classes.
        dGeomSetCategoryBits(object->sweep_, object->categoryBits_);
        dGeomSetCollideBits(object->sweep_, object->collideBits_);
        object->wayTo_ = to;
        object->sweeping_ = true;
        sweepers_.push_back(object);
    }
}

void PhysicsWorld::RecordWays()
{
    for (CollisionObject* object : objects) {
        if (!object->sweep_ || dGeomIsSpace(object->geom))
            continue;
        object->wayFrom_ = ode::ToVector3(dGeomGetPosition(object->geom));
        object->wayKnown_ = true;
    }
}

void PhysicsWorld::AdvanceWorld(float dt)
{
    // The direct solver's time grows with the cube of an island's constraint rows and its
    // memory with their square: a pile of a few dozen touching bodies takes seconds, a few
    // hundred ask for gigabytes. The iterative solver's cost grows linearly.
    const bool direct = jointsThisStep_ <= MaxDirectIslandJoints || LargestIslandJoints() <= MaxDirectIslandJoints;
    if (direct) {
        if (dWorldStep(world, dt))
            return;
        if (dWorldQuickStep(world, dt)) {
            Debugger::Get().Log(1, "PhysicsWorld: step of %g s failed in the direct solver; solved iteratively",
                                static_cast<double>(dt));
            return;
        }
    } else if (dWorldQuickStep(world, dt)) {
        return;
    }
    Debugger::Get().Log(1, "PhysicsWorld: step of %g s failed; the bodies keep their state",
                        static_cast<double>(dt));
}

int PhysicsWorld::LargestIslandJoints()
{
    // Union-find over the listed bodies, joined by the joints between two of them. A joint is
    // counted once, from the first of its bodies in the list (joints to the environment too).
    const int n = static_cast<int>(bodies.size());
    islandIndex_.clear();
    for (int i = 0; i < n; ++i)
        if (bodies[i]->body)
            islandIndex_.emplace(bodies[i]->body, i);
    islandParent_.resize(bodies.size());
    for (int i = 0; i < n; ++i)
        islandParent_[i] = i;
    auto root = [this](int i) {
        std::vector<int>& parent = islandParent_;
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };
    auto indexOf = [this](dBodyID b) {
        auto it = b ? islandIndex_.find(b) : islandIndex_.end();
        return it == islandIndex_.end() ? -1 : it->second;
    };
    // Calls link(i, other) for every joint of listed body i; other is the listed body at its
    // other end, or -1 (the environment or an unlisted body).
    auto forEachJoint = [&](auto link) {
        for (int i = 0; i < n; ++i) {
            dBodyID b = bodies[i]->body;
            if (!b)
                continue;
            for (int k = 0; k < dBodyGetNumJoints(b); ++k) {
                dJointID j = dBodyGetJoint(b, k);
                dBodyID b0 = dJointGetBody(j, 0);
                link(i, indexOf(b0 == b ? dJointGetBody(j, 1) : b0));
            }
        }
    };
    forEachJoint([&](int i, int other) {
        if (other >= 0)
            islandParent_[root(other)] = root(i);
    });
    islandJoints_.assign(bodies.size(), 0);
    int largest = 0;
    forEachJoint([&](int i, int other) {
        if (other >= 0 && other < i)
            return;
        int& count = islandJoints_[root(i)];
        largest = std::max(largest, ++count);
    });
    return largest;
}

void PhysicsWorld::CollectPair(void* data, dGeomID g1, dGeomID g2)
{
    auto* self = static_cast<PhysicsWorld*>(data);
    CollisionObject* o1 = ObjectOf(g1);
    CollisionObject* o2 = ObjectOf(g2);
    // An object met along its way meets everything there (its own place included) by its way.
    if (o1->sweeping_ || o2->sweeping_)
        return;
    if (o1->listOrder_ < o2->listOrder_)
        std::swap(o1, o2);
    self->pairs_.push_back(CandidatePair{o1->listOrder_, o2->listOrder_, ObjectPair{o1, o2}, nullptr});
}

void PhysicsWorld::CollectWayPair(void* data, dGeomID g1, dGeomID g2)
{
    auto* self = static_cast<PhysicsWorld*>(data);
    CollisionObject* sweeper = ObjectOf(g1);
    CollisionObject* other = ObjectOf(g2);
    if (sweeper->sweep_ != g1)
        std::swap(sweeper, other);
    if (other == sweeper)
        return;
    // Two ways: the later listed one meets the other where it stands.
    if (other->sweeping_ && other->listOrder_ > sweeper->listOrder_)
        return;
    CollisionObject* o1 = sweeper;
    CollisionObject* o2 = other;
    if (o1->listOrder_ < o2->listOrder_)
        std::swap(o1, o2);
    self->pairs_.push_back(CandidatePair{o1->listOrder_, o2->listOrder_, ObjectPair{o1, o2}, sweeper});
}

void PhysicsWorld::NearCallback(CollisionObject* a, CollisionObject* b, CollisionObject* sweeper)
{
    // Ignores answers true once a callback has destroyed either object.
    if (Ignores(a, b) || !FilterPasses(a, b))
        return;
    if (Ignores(b, a) || !FilterPasses(b, a))
        return;
    if (!a->HasFlag(CollisionFlags::AlwaysCollide) && !b->HasFlag(CollisionFlags::AlwaysCollide)) {
        if (!IsActive(a) && !IsActive(b))
            return;
        if (a->HasFlag(CollisionFlags::Ghost) && b->HasFlag(CollisionFlags::Ghost))
            return;
    }
    ContactPass(a, b, sweeper);
}

bool PhysicsWorld::Collide(CollisionObject* a, CollisionObject* b)
{
    if (!a || !b || !a->geom || !b->geom)
        return false;
    BeginPass();
    const int found = ContactPass(a, b, nullptr);
    EndPass();
    return found > 0;
}

void PhysicsWorld::CollectLeafPair(void* data, dGeomID g1, dGeomID g2)
{
    auto* self = static_cast<PhysicsWorld*>(data);
    if (dGeomIsSpace(g1) || dGeomIsSpace(g2)) {
        // A group inside a group: look one level further.
        dSpaceCollide2(g1, g2, data, &PhysicsWorld::CollectLeafPair);
        return;
    }
    // Keep the side of the pair's first object first.
    if (InSubtree(g2, self->leafSideA_) && !InSubtree(g1, self->leafSideA_))
        std::swap(g1, g2);
    self->leafPairs_.emplace_back(g1, g2);
}

int PhysicsWorld::GenerateContacts(CollisionObject* a, CollisionObject* b, CollisionObject* sweeper,
                                   dContact* buffer, ObjectPair* owners)
{
    // An object met along its way is its capsule here, laid along its way relative to the other.
    const dGeomID ga = a == sweeper ? a->sweep_ : a->geom;
    const dGeomID gb = b == sweeper ? b->sweep_ : b->geom;
    if (sweeper)
        ShapeWay(sweeper->sweep_, WayStartFor(sweeper, sweeper == a ? b : a), sweeper->wayTo_, SphereRadius(sweeper));
    int n = 0;
    if (!dGeomIsSpace(ga) && !dGeomIsSpace(gb)) {
        // A switched-off geom (an empty mesh) touches nothing, also when asked directly.
        if (dGeomIsEnabled(ga) && dGeomIsEnabled(gb))
            n = dCollide(ga, gb, MaxContacts, &buffer[0].geom, sizeof(dContact));
    } else {
        // A group: ODE lists its inner candidates with the group's space locked; the contacts
        // are generated after, with it unlocked, so triangle callbacks may ask for changes.
        std::vector<std::pair<dGeomID, dGeomID>> leaves;
        leafPairs_.swap(leaves);
        leafPairs_.clear();
        const dGeomID savedSide = leafSideA_;
        leafSideA_ = ga;
        dSpaceCollide2(ga, gb, this, &PhysicsWorld::CollectLeafPair);
        leafSideA_ = savedSide;
        leafPairs_.swap(leaves);
        for (const auto& [g1, g2] : leaves) {
            if (n >= MaxContacts)
                break;
            if (IsRemoved(ObjectOf(g1)) || IsRemoved(ObjectOf(g2)))
                continue;
            n += dCollide(g1, g2, MaxContacts - n, &buffer[n].geom, sizeof(dContact));
        }
    }
    // The owners are read now, before any listener can destroy a geom.
    for (int i = 0; i < n; ++i)
        owners[i] = ObjectPair{ObjectOf(buffer[i].geom.g1), ObjectOf(buffer[i].geom.g2)};
    return n;
}

int PhysicsWorld::ContactPass(CollisionObject* a, CollisionObject* b, CollisionObject* sweeper)
{
    // A pass started from inside a listener must not reuse the buffers being walked.
    const bool nested = passDepth_ > 1;
    std::unique_ptr<dContact[]> localContacts;
    std::unique_ptr<ObjectPair[]> localOwners;
    dContact* buffer = contacts_.get();
    ObjectPair* owners = contactOwners_.get();
    if (nested) {
        localContacts = std::make_unique<dContact[]>(MaxContacts);
        localOwners = std::make_unique<ObjectPair[]>(MaxContacts);
        buffer = localContacts.get();
        owners = localOwners.get();
    }

    const int n = GenerateContacts(a, b, sweeper, buffer, owners);
    CollisionObject* prev1 = nullptr;
    CollisionObject* prev2 = nullptr;
    dSurfaceParameters surface{};
    for (int i = 0; i < n; ++i) {
        CollisionObject* o1 = owners[i].o1;
        CollisionObject* o2 = owners[i].o2;
        if (IsRemoved(o1) || IsRemoved(o2))
            continue;
        dContact& contact = buffer[i];
        if (i == 0 || o1 != prev1 || o2 != prev2) {
            prev1 = o1;
            prev2 = o2;
            const bool ghost1 = o1->HasFlag(CollisionFlags::Ghost);
            const bool ghost2 = o2->HasFlag(CollisionFlags::Ghost);
            if (!ghost2)
                Touch(o1, o2);
            if (!ghost1 && !IsRemoved(o1) && !IsRemoved(o2))
                Touch(o2, o1);
            if (IsRemoved(o1) || IsRemoved(o2))
                continue;
            if (!ghost2)
                Wake(o1);
            if (!ghost1)
                Wake(o2);
            surface = CombineSurfaces(*o1->surface, *o2->surface);
        }
        contact.surface = surface;

        Vector3 position = ode::ToVector3(contact.geom.pos);
        Vector3 normal = ode::ToVector3(contact.geom.normal);
        float depth = static_cast<float>(contact.geom.depth);
        const bool ghost1 = o1->HasFlag(CollisionFlags::Ghost);
        const bool ghost2 = o2->HasFlag(CollisionFlags::Ghost);
        bool accept = true;
        if (!ghost2)
            accept = AskContact(o1, o2, &position, &normal, &depth) && accept;
        if (!ghost1 && !IsRemoved(o1) && !IsRemoved(o2)) {
            normal = normal * -1.0f;
            accept = AskContact(o2, o1, &position, &normal, &depth) && accept;
            normal = normal * -1.0f;
        }
        if (!accept || IsRemoved(o1) || IsRemoved(o2))
            continue;
        contact.geom.pos[0] = position.x;
        contact.geom.pos[1] = position.y;
        contact.geom.pos[2] = position.z;
        contact.geom.normal[0] = normal.x;
        contact.geom.normal[1] = normal.y;
        contact.geom.normal[2] = normal.z;
        contact.geom.depth = depth;

        dBodyID b1 = (ghost2 || o1->HasFlag(CollisionFlags::Kinematic)) ? nullptr : dGeomGetBody(o1->geom);
        dBodyID b2 = (ghost1 || o2->HasFlag(CollisionFlags::Kinematic)) ? nullptr : dGeomGetBody(o2->geom);
        if (!b1 && !b2)
            continue;
        if (b1 && b2) {
            const bool heavy1 = o1->HasFlag(CollisionFlags::Heavy);
            const bool heavy2 = o2->HasFlag(CollisionFlags::Heavy);
            if (heavy1 && !heavy2)
                b1 = nullptr;
            else if (heavy2 && !heavy1)
                b2 = nullptr;
        }
        if (jointsThisStep_ >= MaxContactJointsPerStep) {
            jointsDropped_ = true;
            continue;
        }
        dJointID joint = dJointCreateContact(world, contactGroup, &contact);
        dJointAttach(joint, b1, b2);
        ++jointsThisStep_;
    }
    return n;
}

} // namespace zk
