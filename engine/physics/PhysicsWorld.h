#pragma once

#include "engine/core/Vector3.h"
#include "engine/physics/StepListener.h"

#include <ode/ode.h>

#include <cstdint>

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zk {

class CollisionObject;
class RigidBody;

// How the world's space finds the pairs of geoms whose boxes overlap, the candidates of a step.
// Every kind finds the same pairs, each in its own order. The simple space tests every pair, so
// its work grows with the square of the geoms; the hash space files each geom in a grid cell of
// its own size and tests only geoms sharing a cell; sweep and prune sorts the boxes along one
// axis and tests only those whose spans there overlap. With a few hundred geoms of sizes from a
// fighter to a half-million-long ray, sweep and prune costs least (the hash grid most: every
// geom looks through each level above its own).
enum class BroadPhase : uint8_t {
    Simple,
    Hash,
    SweepAndPrune, // sorted along x, then z, then y
};

// The ODE world with one space for every colliding object. Each step collides the space,
// runs the objects' flags, filters and listeners, makes the contact joints, steps the world and
// tells the step listeners. The most recently constructed world is the global one.
//
// A step collides in two phases: ODE first lists the candidate pairs, then the filters,
// listeners and contact generation run with no space locked. Adding, removing, moving or
// resizing a body or geom asked for during that pass is queued and applied after it, in order;
// an object removed during the pass gets no further contacts in it. An object or body deleted
// during the pass (also from its own callback) is destroyed at once and told nothing more, but
// its memory is released only when the pass ends, so the pass never meets a reused address.
//
// A swept object (CollisionObject::IsSwept) that moved since the step before is tested along
// that way: the step meets it, in place of its own geom, with a capsule of its radius from where
// it stood at that step to where it stands, with the same filters, listeners and joints. The
// way is taken relative to the object it meets: it starts as far on as that object's body flew in
// the last step at its present velocity, so that a way crossing a moving aircraft's path meets
// it where they came together. Of two swept objects, the later listed one's way meets the other.
//
// The work of one step is bounded: at most MaxContacts contacts per pair, at most
// MaxContactJointsPerStep contact joints per step (further contacts are still reported to the
// listeners but push nothing), and an island of more than MaxDirectIslandJoints joints is solved
// by ODE's iterative solver instead of the direct one, whose time grows with the cube of the
// island and whose memory with its square.
class PhysicsWorld {
public:
    static constexpr int MaxContacts = 1024;
    static constexpr float DefaultRate = 100.0f;
    // Steps one Step call may take; the rest of a longer frame time is dropped.
    static constexpr int MaxStepsPerCall = 1000;
    // Shorter steps would make no progress on a frame time held in a float.
    static constexpr float MinStepSize = 1e-6f;
    static constexpr int MaxContactJointsPerStep = 4096;
    static constexpr int MaxDirectIslandJoints = 64;

    // The hash grid's cells run from 2^HashMinLevel to 2^HashMaxLevel units: a fighter's box sits
    // in the small ones, the ground probes' rays in the large ones; anything larger still (the
    // whole map, the ground) is tested against every geom, as in the simple space.
    static constexpr int HashMinLevel = 2;
    static constexpr int HashMaxLevel = 20;

    explicit PhysicsWorld(BroadPhase broadPhase = BroadPhase::SweepAndPrune);
    virtual ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The world objects and bodies register with; null when none exists.
    static PhysicsWorld* Global();

    void SetGravity(const Vector3& gravity);
    // Files every geom of the world in a new space of the given kind. Asked for inside a collide
    // pass, it happens after the pass.
    void SetBroadPhase(BroadPhase kind);
    BroadPhase GetBroadPhase() const { return broadPhase_; }
    // rate = 1 / seconds. A length below MinStepSize (or not finite) is logged and ignored: it
    // would make Step loop on steps that do not shorten the frame time.
    void SetStepSize(float seconds);
    // Steps of exactly `seconds`, as many as the frame times given so far hold: what a frame
    // leaves over is carried to the next, so a motion integrated step by step is the same at any
    // frame rate. A frame takes at most `maxSteps` steps; the time beyond them (a stalled frame)
    // is dropped rather than caught up. A length below MinStepSize (or not finite) or a cap
    // below 1 is logged and ignored.
    void SetFixedStep(float seconds, int maxSteps);
    bool HasFixedStep() const { return fixedStep_; }
    // The frame time given to Step and not yet stepped (fixed steps only).
    float CarriedTime() const { return carried_; }
    // How long the step being taken lasts, for listeners whose effect is per step of contact
    // and must not grow with the number of steps; outside a step, the world's step (1 / rate).
    float StepSeconds() const { return stepping_ > 0.0f ? stepping_ : 1.0f / rate; }
    // How far between the last two steps the bodies are drawn (RigidBody::GetDrawnPosition):
    // with fixed steps the carried fraction of a step, from 0 (at the step before the last) to
    // 1 (at the last); without, 1, the pose itself.
    float DrawnFraction() const;

    // Listed objects take part in collision. Adding a listed object moves it to the end.
    void AddObject(CollisionObject* object);
    void RemoveObject(CollisionObject* object);
    void AddRigidBody(RigidBody* body);
    void RemoveRigidBody(RigidBody* body);

    // Advances by the engine's frame time (scaled and clamped); nothing without an engine.
    void Step();
    // Advances by the frame time in steps of 1 / rate; the last step takes what remains. After
    // MaxStepsPerCall steps the rest is logged and dropped. With fixed steps, see SetFixedStep.
    void Step(float frameTime);
    // One step of dt seconds: collide, step the ODE world, empty the contact joints, tell the
    // step listeners. A step of 0 or less (or not a number) is skipped: ODE aborts on it. A world
    // step that ODE cannot complete is logged; the bodies keep their state and the frame goes on.
    void StepOnce(float dt);
    // The contact pass for the two objects directly, outside the space; whether ODE found any
    // contact. Its joints act in the next world step.
    bool Collide(CollisionObject* a, CollisionObject* b);

    // Whether the space drops pairs of two ghosts before the step hears of them (the default).
    // Such a pair makes no contact anybody is told of and pushes nothing (only a group, whose
    // inner objects may be no ghosts, is always handed on); dropped, its objects' listeners are not
    // asked whether to ignore it either. Off, such pairs reach the near callback like any other.
    void SetGhostPairsDropped(bool dropped) { ghostPairsDropped_ = dropped; }
    bool GhostPairsDropped() const { return ghostPairsDropped_; }

    // What kinds an object is of (bits), read before every collide pass, for the objects that meet
    // only some kinds (CollisionObject::meets): the space drops a pair when either object does not
    // meet the other's kinds, and nobody is asked about it or told of it. Null (the default):
    // every object is of every kind.
    using KindOf = uint32_t (*)(const CollisionObject& object);
    void SetKindOf(KindOf kindOf) { kindOf_ = kindOf; }
    KindOf GetKindOf() const { return kindOf_; }

    // Whether a collide pass is running (requests are being queued).
    bool InCollidePass() const { return passDepth_ > 0; }
    bool IsListed(const CollisionObject* object) const;
    // Whether the object was destroyed during the collide pass that runs.
    bool IsDestroyed(const CollisionObject* object) const;

    // For the physics classes themselves. Inside a pass: queues `apply` (about `target`, and
    // `other` when it touches a second object) and returns true. Outside: returns false, and
    // the caller does it now.
    bool Defer(const void* target, std::function<void()> apply, const void* other = nullptr);
    // `target` is being destroyed: drop its queued requests and, inside a pass, its contacts.
    void Forget(const void* target);
    // Takes the object out of the list and the space at once (a destructor's last word).
    void RemoveObjectNow(CollisionObject* object);
    // Memory of an object deleted while any world runs a collide pass waits for the last pass to
    // end; answers whether it was kept (else the caller releases it now).
    static bool KeepUntilPassesEnd(void* memory);
    // Joints in the largest island of listed bodies that the next world step will solve.
    int LargestIslandJoints();
    // Where the way of a swept object starts relative to `other` (see above): its place at the
    // last step, moved on by what other's body flew in that step.
    Vector3 WayStartFor(const CollisionObject* sweeper, const CollisionObject* other) const;

    std::vector<CollisionObject*> objects;
    float rate = DefaultRate;
    std::vector<StepListener*> stepListeners;
    dSpaceID space = nullptr;
    dWorldID world = nullptr;
    dJointGroupID contactGroup = nullptr;
    std::vector<RigidBody*> bodies;

private:
    friend class CollisionObject;
    friend class CollisionGroup;
    friend class RigidBody;

    struct Pending {
        const void* target;
        const void* other;
        std::function<void()> apply;
    };
    struct ObjectPair {
        CollisionObject* o1;
        CollisionObject* o2;
    };
    // A pair the space found, with its objects' list orders beside them: the sort reads no object.
    // `sweeper` is the one of the two met along its way (null when neither is).
    struct CandidatePair {
        uint64_t order1;
        uint64_t order2;
        ObjectPair objects;
        CollisionObject* sweeper;
    };
    // What decides whether the space hands on a pair of two listed objects: whether both are
    // ghosts, and whether each meets the other's kinds.
    struct PairClass {
        bool ghost;
        uint32_t kinds;
        uint32_t meets;
        bool operator==(const PairClass&) const = default;
    };

    static dSpaceID CreateSpace(BroadPhase kind);
    // Gives each listed object the ODE category and collide bits that make the space drop the
    // pairs nobody would hear of: of two ghosts (when they are dropped) and of an object with one
    // whose kinds it does not meet. Each class of objects gets a category bit of its own, and
    // collides with the classes it may meet; with more classes than bits every object meets every
    // other, as in ODE's default. Flags, kinds and `meets` may change at any time, also by
    // writing the fields directly, so this runs before every collide pass.
    void MarkPairClasses();
    static bool Meet(const PairClass& a, const PairClass& b);
    static void SetPairBits(CollisionObject* object, unsigned long category, unsigned long collide);
    void MarkRemoved(const CollisionObject* object);
    bool IsRemoved(const CollisionObject* object) const;
    // Listener loops; each stops as soon as a callback destroys either object.
    bool Ignores(CollisionObject* self, CollisionObject* other);
    void Touch(CollisionObject* self, CollisionObject* other);
    bool AskContact(CollisionObject* self, CollisionObject* other, Vector3* position, Vector3* normal,
                    float* depth);
    void AdvanceWorld(float dt);

    void BeginPass();
    void EndPass();
    void NearCallback(CollisionObject* a, CollisionObject* b, CollisionObject* sweeper);
    int ContactPass(CollisionObject* a, CollisionObject* b, CollisionObject* sweeper);
    int GenerateContacts(CollisionObject* a, CollisionObject* b, CollisionObject* sweeper, dContact* buffer,
                         ObjectPair* owners);
    void AddObjectNow(CollisionObject* object);
    // Shapes and places the capsule of every listed swept object that moved since its last step.
    void StepFixed(float frameTime);
    void PrepareWays();
    // Where each listed swept object stands now starts its next way.
    void RecordWays();

    static void CollectPair(void* data, dGeomID g1, dGeomID g2);
    static void CollectWayPair(void* data, dGeomID g1, dGeomID g2);
    static void CollectLeafPair(void* data, dGeomID g1, dGeomID g2);

    BroadPhase broadPhase_;
    uint64_t listed_ = 0; // objects listed so far, for their listOrder_
    std::unique_ptr<dContact[]> contacts_;
    std::unique_ptr<ObjectPair[]> contactOwners_;
    std::vector<CandidatePair> pairs_;
    std::vector<CollisionObject*> sweepers_; // the objects the running step tests along their ways
    float lastStep_ = 0.0f;                  // the length of the last step taken
    float stepping_ = 0.0f;                  // the length of the step being taken, 0 between steps
    bool fixedStep_ = false;                 // steps of exactly 1 / rate, the rest carried
    int maxFixedSteps_ = 0;                  // the most fixed steps one frame takes
    float carried_ = 0.0f;                   // frame time not yet stepped
    uint64_t stepsTaken_ = 0;                // steps so far, for the bodies' drawn poses
    std::vector<std::pair<dGeomID, dGeomID>> leafPairs_;
    dGeomID leafSideA_ = nullptr;
    std::vector<Pending> pending_;
    std::vector<const CollisionObject*> removedInPass_;
    std::vector<const void*> destroyedInPass_;
    int passDepth_ = 0;
    int jointsThisStep_ = 0;   // contact joints made since the joint group was last emptied
    bool jointsDropped_ = false;
    bool dropReported_ = false;
    bool ghostPairsDropped_ = true;
    KindOf kindOf_ = nullptr;
    std::vector<PairClass> classes_; // scratch of MarkPairClasses
    std::vector<uint8_t> classOf_;
    std::unordered_map<dBodyID, int> islandIndex_; // scratch of LargestIslandJoints
    std::vector<int> islandParent_;
    std::vector<int> islandJoints_;
};

} // namespace zk
