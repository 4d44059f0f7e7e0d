#pragma once

namespace zk {

class Camera;
class Fighter;
class Target;
class World;

// The owner of every fighter; one global instance, made by the World's constructor.
class FighterManager {
public:
    virtual ~FighterManager() = default;

    // Once per world update: the AI of team 0, then of team 1.
    virtual void Update(World* world, Camera* camera, float frameTime) = 0;
    // Every fighter of both teams back to the free pool (the mission reset).
    virtual void ReleaseAllFighters() = 0;
    // Team 0's entry at the local player's index.
    virtual Fighter* GetPlayerFighter() = 0;
    // The fighter a target belongs to, or null.
    virtual Fighter* FindFighter(Target* target) = 0;
};

} // namespace zk
