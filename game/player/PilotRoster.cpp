#include "game/player/PilotRoster.h"

#include "game/app/PilotRoster.h"
#include "game/player/Player.h"

namespace zk::player {

void InstallPilotRoster()
{
    app::PilotRoster roster;
    roster.create = [] {
        Player::CreateProfiles();
        // Each profile made its own type current; the first pilot flies until one is chosen.
        Player::SetCurrentFighterType(Player::ProfileType(0));
    };
    roster.profile = [](int index) -> PlayerDriver* { return Player::Profile(index); };
    roster.picture = [](int index) -> Sprite* {
        Player* profile = Player::Profile(index);
        return profile != nullptr ? profile->pilotPicture : nullptr;
    };
    roster.description = [](int index) {
        Player* profile = Player::Profile(index);
        return profile != nullptr ? profile->description : std::vector<SharedString>{};
    };
    roster.makeCurrent = [](int index) {
        if (FighterType* type = Player::ProfileType(index))
            Player::SetCurrentFighterType(type);
    };
    roster.fighterTypeName = [](int index) {
        const std::vector<SharedString>& names = Player::ProfileTypeNames();
        return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)]
                                                                        : SharedString();
    };
    app::InstallPilotRoster(std::move(roster));
}

}  // namespace zk::player
