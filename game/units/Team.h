#pragma once

#include "engine/core/Vector3.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace zk {
class Target;
// A mission's order target; a team only records it.
class OrderTarget;
}

namespace zk::units {

class AIPilot;
class Fighter;
class GroundProbe;
class LookAheadSensor;

// The fighters in play of both sides, in spawn order: side 0 the player's, side 1 the enemy. The
// fighter manager holds them; its two teams read them.
struct SideLists {
    std::array<std::vector<Fighter*>, 2> side;
};

// One computer-flown fighter of a team: its pilot, its look-ahead sensor and its ground probe.
struct TeamMember {
    static constexpr int32_t StateHunting = 0;
    static constexpr int32_t StateAdded = 1;
    static constexpr int32_t StateOrdered = 4;

    AIPilot* pilot = nullptr;
    int32_t state = StateHunting;
    // {too high, too low}, written by the probe.
    std::array<uint8_t, 2> heightFlags{};
    GroundProbe* probe = nullptr;
    LookAheadSensor* sensor = nullptr;
    Vector3 home;
    std::array<int32_t, 2> targetIndices{};
    OrderTarget* order = nullptr;

    uint8_t TooHigh() const { return heightFlags[0]; }
    uint8_t TooLow() const { return heightFlags[1]; }
};

// The AI of one side: every frame each member hunts the nearest living enemy or flies home, kept
// off the ground, away from what its sensor meets and below the ceiling. The member whose index
// equals the id is flown on this machine and left alone. While that member flies, the others are
// its wingmen: they stay with it and fight only what comes near it.
class Team {
public:
    static constexpr float HuntRange = 50000.0f;
    static constexpr float HomeSpeed = 700.0f;
    static constexpr float AvoidSpeed = 700.0f;
    // The attack speed is the target's speed times distance / this, clamped to the factor range.
    static constexpr float PaceDistance = 3000.0f;
    static constexpr float MinPace = 0.3f;
    static constexpr float MaxPace = 1.2f;
    // How far ahead the climb, the levelling and the way out of an avoidance aim, and the height
    // a climb aims for.
    static constexpr float AimAhead = 1000.0f;
    static constexpr float ClimbHeight = 9000.0f;
    // Avoidance vectors shorter than this, or a sum shorter than this, have no direction.
    static constexpr float MinAvoidLength = 1e-3f;
    static constexpr float MinAvoidSum = 1e-6f;
    // A wingman attacks only enemies within this of its leader, and otherwise keeps to its place
    // beside and behind the leader (right, up, back in the leader's frame). Left to hunt the
    // nearest enemy anywhere, he chased raiders off alone, tens of kilometres away, where they
    // shot him down out of the leader's reach.
    static constexpr float GuardRange = 6000.0f;
    static constexpr float WingRight = 600.0f;
    static constexpr float WingUp = 0.0f;
    static constexpr float WingBack = 600.0f;

    // ownSide 1: works on side 0 of the lists and hunts side 1; 0 the other way round.
    Team(int32_t id, uint8_t ownSide, SideLists* sides);
    // Frees the records only: the members' pilots, sensors and probes are left, since the team
    // lives until process exit, past the physics world they sit in.
    virtual ~Team();
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    // A member for the newest fighter of the own list; home is its spawn position.
    void AddMember(const Vector3& home);
    // Frees the member's pilot, sensor, probe and record.
    void RemoveMember(int32_t index);
    Fighter* GetMemberFighter(int32_t index) const;
    // The nearest living enemy strictly within range; on equal distances the earlier one.
    Target* FindEnemy(const Vector3& position, float range) const;
    // The same among the enemies strictly within guardRange of guarded only.
    Target* FindEnemyNear(const Vector3& position, const Vector3& guarded, float guardRange) const;
    // The fighter flown on this machine while it is a living member of this team; the other
    // members are its wingmen. None for a team without such a member.
    Fighter* Leader() const;
    // The AI of one frame, on the engine's frame time.
    void Update();
    // Records a mission's order for the fighter's member; the flight does not change.
    void AssignOrder(Fighter* key, OrderTarget* order);
    void ClearOrder(Fighter* key);

    std::vector<TeamMember*> members;
    std::map<Fighter*, TeamMember*> memberByFighter;
    SideLists* owner;
    int32_t id;
    uint8_t ownSide;

private:
    std::vector<Fighter*>& OwnList() const;
    const std::vector<Fighter*>& EnemyList() const;
    void Drive(TeamMember* member, Fighter* leader);
    // The nearest living enemy strictly within range of position and, when guarded is given,
    // strictly within guardRange of it; on equal distances the earlier one.
    Target* NearestEnemy(const Vector3& position, float range, const Vector3* guarded, float guardRange) const;
    // Steers away from what the sensor met and empties its list; false when that gives no way.
    bool Avoid(TeamMember* member);
};

} // namespace zk::units
