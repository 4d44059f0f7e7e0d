#pragma once

#include "game/units/Team.h"
#include "game/world/interfaces/FighterManagerInterface.h"

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace zk {
class FighterType;
struct GameServices;
}

namespace zk::units {

class Fighter;

// The owner of every fighter type and every fighter: hands fighters out (pooled ones first), keeps
// those in play in two side lists with a team each, and takes them all back at a mission start.
class FighterManager : public zk::FighterManager {
public:
    // Zone centres on the x axis: the air zone east, the sea zone west of the land zone.
    static constexpr float ZoneOffset = 90000.0f;

    // Reads every "Fighters\*.ypf" type in sorted order; the count is not used.
    FighterManager(World* world, int32_t count);
    // Frees the team members, then the fighters and types; release before the world goes.
    ~FighterManager() override;
    FighterManager(const FighterManager&) = delete;
    FighterManager& operator=(const FighterManager&) = delete;

    void Update(World* world, Camera* camera, float frameTime) override;
    void ReleaseAllFighters() override;
    // Side 0's entry at the local player's index, or null when the index is outside the list.
    zk::Fighter* GetPlayerFighter() override;
    zk::Fighter* FindFighter(Target* target) override;

    // The player's own fighter and the mission's wingmen: side 0 with an AI member.
    Fighter* SpawnFriend(const SharedString& requestName, const Vector3& position, int32_t mapKind);
    // A network player's fighter: side 0 without a member.
    Fighter* SpawnNetworkFighter(const SharedString& requestName, const Vector3& position, int32_t mapKind);
    // Side 1 with an AI member.
    Fighter* SpawnEnemy(const SharedString& requestName, const Vector3& position, int32_t mapKind);
    // A pooled fighter of the exact request name, else a new one of the first type answering to
    // it without regard to case, placed and reset; null (logged) when no type answers.
    Fighter* TakeFighter(const SharedString& requestName, const Vector3& position, int32_t mapKind);

    // The index of this machine's aircraft in side 0's list: the network loading screen sets the
    // player's network index, every single-player mission start sets it back.
    void SetLocalPlayerIndex(int32_t index) { localPlayerIndex = index; }
    int32_t LocalPlayerIndex() const { return localPlayerIndex; }

    std::vector<std::unique_ptr<FighterType>> types;
    std::vector<Fighter*> pool;
    World* world;
    int32_t localPlayerIndex = 0;
    // Declared before the teams, which read it.
    SideLists sides;
    Team team0{0, 1, &sides};
    Team team1{-1, 0, &sides};
    std::map<Target*, Fighter*> fighterByTarget;

private:
    enum class SpawnKind { Friend, Network, Enemy };
    Fighter* Spawn(SpawnKind kind, const SharedString& requestName, const Vector3& position, int32_t mapKind);
    void ReleaseList(std::vector<Fighter*>& list, Team& team);

    // Every fighter ever made; the pool and the lists only point into it.
    std::vector<std::unique_ptr<Fighter>> made_;
};

// Installs the creator the World's constructor uses for the program's fighter manager.
void InstallFighterManagerCreator(GameServices& services);

} // namespace zk::units
