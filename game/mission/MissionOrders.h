#pragma once
// The order action: AI fighters sent at targets and sent again as the targets fall.

#include "game/mission/MissionObjects.h"

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace zk {
class RigidBody;
namespace units {
class Fighter;
}

// A target of an order: a placed map object at a fixed spot, or a unit's body.
class OrderTarget {
public:
    OrderTarget(const Vector3& position, RigidBody* body, int32_t kind) : position(position), body(body), kind(kind) {}

    Vector3 GetPosition() const;
    Vector3 GetVelocity() const;

    Vector3 position;          // kind 0 only
    RigidBody* body = nullptr; // null for a map object
    int32_t kind = 0;          // 0 map object, 1 fighter, 3 ship, 5 static target
};

} // namespace zk

namespace zk::mission {

// The seed the order actions give the engine's generator as they load: the clock's, so that each
// play goes its own way. A test that must be able to play a run again fixes it; nullopt gives it
// back to the clock.
void FixPlaySeed(std::optional<uint32_t> seed);
uint32_t PlaySeed();

class OrderAction final : public MissionAction {
public:
    struct Unit {
        int32_t side = 0;
        SharedString name;
    };
    struct TargetDescriptor {
        int32_t type = 0;
        int32_t value = 0;
        SharedString name;
    };

    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    ~OrderAction() override;
    void Load(Archive& archive) override;
    void Save(Archive& archive) override;

    // Finds the units and the targets, watches both and gives each unit a random target.
    void Execute() override;
    void AssignTarget(units::Fighter* fighter);
    void UnitLost(units::Fighter* fighter);
    void TargetDestroyed(OrderTarget* target);

    std::vector<Unit> units;
    std::vector<TargetDescriptor> descriptors;
    std::vector<OrderTarget*> targets;
    std::vector<units::Fighter*> unitFighters;
    std::map<OrderTarget*, std::vector<units::Fighter*>> assignment;
    std::map<units::Fighter*, OrderTarget*> fighterTargets;
};

} // namespace zk::mission
