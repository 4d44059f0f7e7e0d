/*
 * Sends the fighters named in a mission order at randomly drawn targets, and draws again for them
 * when a target falls. Load fills two lists of names; Execute turns these into live fighters and
 * OrderTarget objects, puts a watcher trigger on each, then deals out the targets. From then on
 * the watchers drive the order: their private actions call UnitLost or TargetDestroyed, which
 * update the two maps linking fighters and targets. The order owns its OrderTarget objects, and
 * each private action holds a counted reference to the order, so it outlives its watchers'
 * actions.
 */
#include "game/mission/MissionOrders.h"

#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/world/GameEntity.h"
#include "game/world/GameServices.h"
#include "game/world/MeshBatch.h"
#include "game/world/interfaces/ShipInterface.h"
#include "game/world/StaticTarget.h"
#include "game/world/Target.h"
#include "game/world/World.h"
#include "game/world/WorldObject.h"

#include "engine/core/Archive.h"
#include "engine/core/Debugger.h"
#include "engine/core/Random.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>
#include <ctime>

namespace zk {

// A body is asked anew at each call, so the result follows a moving unit; without one the position
// stored at construction is returned.
Vector3 OrderTarget::GetPosition() const
{
    if (kind == 0 || body == nullptr)
        return position;
    Vector3 p;
    body->GetPosition(p);
    return p;
}

Vector3 OrderTarget::GetVelocity() const
{
    if (kind == 0 || body == nullptr)
        return Vector3(0.0f, 0.0f, 0.0f);
    return body->GetLinearVelocity();
}

} // namespace zk

namespace zk::mission {

namespace {
// Set while a test replays a run.
std::optional<uint32_t> g_fixedSeed;
} // namespace

void FixPlaySeed(std::optional<uint32_t> seed)
{
    g_fixedSeed = seed;
}

// The optional is tested for presence, not value, so a fixed seed of 0 counts as fixed too.
uint32_t PlaySeed()
{
    return g_fixedSeed ? *g_fixedSeed : static_cast<uint32_t>(std::time(nullptr));
}

namespace {

// Null when no manager is installed or when it is of another type; callers must test it.
units::FighterManager* Fighters()
{
    return dynamic_cast<units::FighterManager*>(Globals().fighterManager.get());
}

// The side is checked before the cast to size_t, where -1 would become a huge index. The list may
// hold null entries, and of two fighters with the same name the first one is found.
units::Fighter* FindFighter(int32_t side, const SharedString& name)
{
    units::FighterManager* fighters = Fighters();
    if (fighters == nullptr || side < 0 || side > 1)
        return nullptr;
    for (units::Fighter* f : fighters->sides.side[static_cast<size_t>(side)])
        if (f != nullptr && f->name == name)
            return f;
    return nullptr;
}

// Takes out one entry at most and keeps the order of the rest; a value not in the list changes
// nothing.
template <typename T>
void EraseFirst(std::vector<T>& list, const T& value)
{
    const auto at = std::find(list.begin(), list.end(), value);
    if (at != list.end())
        list.erase(at);
}

// Run-time bookkeeping actions; never in files.
class UnitLostAction final : public MissionAction {
public:
    UnitLostAction(OrderAction* order, units::Fighter* fighter) : order_(order), fighter_(fighter)
    {
        countdown = 1;
        order_->AddRef();
    }
    ~UnitLostAction() override { order_->Release(); }
    FactoryFunction GetFactory() const override { return nullptr; }
    void Execute() override { order_->UnitLost(fighter_); }

private:
    OrderAction* order_;
    // Serves only as a key: UnitLost compares the pointer and never reads through it.
    units::Fighter* fighter_;
};

class TargetDestroyedAction final : public MissionAction {
public:
    TargetDestroyedAction(OrderAction* order, OrderTarget* target) : order_(order), target_(target)
    {
        countdown = 1;
        order_->AddRef();
    }
    ~TargetDestroyedAction() override { order_->Release(); }
    FactoryFunction GetFactory() const override { return nullptr; }
    void Execute() override { order_->TargetDestroyed(target_); }

private:
    OrderAction* order_;
    OrderTarget* target_;
};

// Starts the watcher with the action as its only child (fire count 1, the default).
void Watch(MissionTrigger* watcher, MissionAction* action)
{
    watcher->AddChild(action);
    watcher->AddRef();
    if (Mission* mission = Mission::Current())
        mission->StartObject(watcher);
    watcher->Release();
}

template <typename T>
T* NamedWatcher(int32_t side, const SharedString& name)
{
    auto* t = new T;
    t->side = side;
    t->targetName = name;
    return t;
}

} // namespace

FactoryInterface* OrderAction::Create()
{
    return static_cast<Serializable*>(new OrderAction);
}

// Only targets still standing are left here, since TargetDestroyed takes a target out of the list
// before deleting it.
OrderAction::~OrderAction()
{
    for (OrderTarget* target : targets)
        delete target;
}

void OrderAction::Load(Archive& archive)
{
    Serializable::Load(archive);
    ReadingVisitor visitor(archive);
    int32_t count = 0;
    visitor.TransferValue(count);
    if (count < 0)
        archive.Fail("negative unit count");
    // Testing Failed in each round stops a count larger than the file can supply at the first
    // failed read.
    for (int32_t i = 0; i < count && !archive.Failed(); ++i) {
        Unit unit;
        visitor.TransferValue(unit.side);
        visitor.TransferString(unit.name);
        units.push_back(unit);
    }
    count = 0;
    visitor.TransferValue(count);
    if (count < 0)
        archive.Fail("negative target count");
    for (int32_t i = 0; i < count && !archive.Failed(); ++i) {
        // The file order is value, name, type, unlike the order of the struct's fields; Save must
        // write the same order.
        TargetDescriptor d;
        visitor.TransferValue(d.value);
        visitor.TransferString(d.name);
        visitor.TransferValue(d.type);
        descriptors.push_back(d);
    }
    // The engine's generator is the one the whole game draws from.
    Random::Seed(PlaySeed());
}

// Only the unit and target lists are written. Found fighters, targets and assignments are rebuilt
// by Execute.
void OrderAction::Save(Archive& archive)
{
    Serializable::Save(archive);
    WritingVisitor visitor(archive);
    auto count = static_cast<int32_t>(units.size());
    visitor.TransferValue(count);
    for (Unit& unit : units) {
        visitor.TransferValue(unit.side);
        visitor.TransferString(unit.name);
    }
    count = static_cast<int32_t>(descriptors.size());
    visitor.TransferValue(count);
    for (TargetDescriptor& d : descriptors) {
        visitor.TransferValue(d.value);
        visitor.TransferString(d.name);
        visitor.TransferValue(d.type);
    }
}

void OrderAction::Execute()
{
    // Held for the whole run, because a watcher that fires at once may drop its action, and with
    // it a reference to this order.
    AddRef();
    for (const Unit& unit : units) {
        // FindFighter would refuse such a side as well; testing it here puts the bad entry in the
        // log, while a name that is not found is passed over silently.
        if (unit.side != 0 && unit.side != 1) {
            Debugger::Get().Printf("MISSION: order unit %s with side %i skipped", unit.name.CStr(),
                                   static_cast<int>(unit.side));
            continue;
        }
        units::Fighter* fighter = FindFighter(unit.side, unit.name);
        if (fighter == nullptr)
            continue;
        Watch(NamedWatcher<FighterKilledTrigger>(unit.side, unit.name), new UnitLostAction(this, fighter));
        unitFighters.push_back(fighter);
    }

    for (const TargetDescriptor& d : descriptors) {
        OrderTarget* target = nullptr;
        MissionTrigger* watcher = nullptr;
        switch (d.type) {
        case 0: {
            World* world = MissionWorld();
            if (world == nullptr)
                break;
            for (const auto& placed : world->meshBatch.objects) {
                if (placed != nullptr && placed->name == d.name) {
                    // A map object has no body here, so its spawn position is copied and stays the
                    // aim point.
                    target = new OrderTarget(placed->spawnPosition, nullptr, 0);
                    auto* hit = new ObjectHitTrigger;
                    hit->objectName = d.name;
                    watcher = hit;
                    // Leaves only the search loop, so the first object of that name is the one
                    // taken.
                    break;
                }
            }
            break;
        }
        case 1: {
            if (d.value != 0 && d.value != 1) {
                Debugger::Get().Printf("Invalid country: %i", static_cast<int>(d.value));
                break;
            }
            if (units::Fighter* fighter = FindFighter(d.value, d.name)) {
                target = new OrderTarget(Vector3(0, 0, 0), fighter->GetTargetBody(), 1);
                watcher = NamedWatcher<FighterKilledTrigger>(d.value, d.name);
            }
            break;
        }
        // Skipped without a log line, unlike the unknown types that reach the default case.
        case 2:
            break;
        case 3: {
            World* world = MissionWorld();
            if (Ship* ship = world != nullptr ? world->FindShip(d.name.CStr(), d.value) : nullptr) {
                target = new OrderTarget(Vector3(0, 0, 0), ship->GetTargetBody(), 3);
                watcher = NamedWatcher<ShipKilledTrigger>(d.value, d.name);
            }
            break;
        }
        case 5:
            if (StaticTarget* found = StaticTarget::Find(d.name)) {
                target = new OrderTarget(Vector3(0, 0, 0), found->body, 5);
                watcher = NamedWatcher<TargetKilledTrigger>(d.value, d.name);
            }
            break;
        default:
            Debugger::Get().Printf("Invalid target type");
            break;
        }
        // Each branch above sets target and watcher together, so a target that is present always
        // has its watcher.
        if (target == nullptr)
            continue;
        targets.push_back(target);
        // A target already gone is taken out again right here by its watcher.
        Watch(watcher, new TargetDestroyedAction(this, target));
    }

    const size_t count = unitFighters.size();
    // The size is taken once but checked again in each round, so the index stays valid if the list
    // shrinks during an assignment.
    for (size_t i = 0; i < count && i < unitFighters.size(); ++i)
        AssignTarget(unitFighters[i]);
    Release();
}

// Also called by TargetDestroyed to give a fighter its next target. With no targets left it
// returns early, which leaves the fighter without an order and keeps the modulo below from
// dividing by zero.
void OrderAction::AssignTarget(units::Fighter* fighter)
{
    if (targets.empty())
        return;
    // The remainder picks the index: a draw of 7 with 3 targets gives 7 % 3 = 1, the second one.
    OrderTarget* target = targets[static_cast<size_t>(Random::Next()) % targets.size()];
    assignment[target].push_back(fighter);
    // emplace does not overwrite, so an old record must be erased before a fighter is assigned
    // again, as TargetDestroyed does.
    fighterTargets.emplace(fighter, target);
    if (units::FighterManager* fighters = Fighters()) {
        fighters->team0.AssignOrder(fighter, target);
        fighters->team1.AssignOrder(fighter, target);
    }
}

void OrderAction::UnitLost(units::Fighter* fighter)
{
    EraseFirst(unitFighters, fighter);
    const auto record = fighterTargets.find(fighter);
    // No record means the fighter was never given a target, so there is no assignment to undo.
    if (record == fighterTargets.end())
        return;
    OrderTarget* target = record->second;
    fighterTargets.erase(record);
    const auto sent = assignment.find(target);
    if (sent != assignment.end())
        EraseFirst(sent->second, fighter);
}

void OrderAction::TargetDestroyed(OrderTarget* target)
{
    // Taken out first, so that the draws below cannot pick the fallen target again.
    EraseFirst(targets, target);
    const auto sent = assignment.find(target);
    if (sent != assignment.end()) {
        // A copy, because the map entry is erased next and AssignTarget adds to the same map
        // inside the loop.
        const std::vector<units::Fighter*> fighters = sent->second;
        assignment.erase(sent);
        units::FighterManager* manager = Fighters();
        for (units::Fighter* fighter : fighters) {
            fighterTargets.erase(fighter);
            if (manager != nullptr) {
                manager->team0.ClearOrder(fighter);
                manager->team1.ClearOrder(fighter);
            }
            AssignTarget(fighter);
        }
    }
    // Deleted last, after the teams have been told to clear the orders that were given with this
    // pointer.
    delete target;
}

} // namespace zk::mission
