/*
 * Answers the front end's questions about pilots from the profiles that Player keeps. Each public
 * method calls Make first, so whichever is used first creates them.
 */
#include "game/player/PilotRoster.h"

#include "game/player/Player.h"

namespace zk::player {

void ProfileRoster::Make()
{
    if (made_)
        return;
    // Set before the work, so creation is attempted once only.
    made_ = true;
    Player::CreateProfiles();
    // Each profile made its own type current; the first pilot flies until one is chosen.
    Player::SetCurrentFighterType(Player::ProfileType(0));
}

PlayerDriver* ProfileRoster::Profile(int index)
{
    Make();
    return Player::Profile(index);
}

Sprite* ProfileRoster::Picture(int index)
{
    Make();
    // Null for an index out of range, which then gives no picture, and an empty list in
    // Description.
    Player* profile = Player::Profile(index);
    return profile != nullptr ? profile->pilotPicture : nullptr;
}

std::vector<SharedString> ProfileRoster::Description(int index)
{
    Make();
    Player* profile = Player::Profile(index);
    return profile != nullptr ? profile->description : std::vector<SharedString>{};
}

void ProfileRoster::MakeCurrent(int index)
{
    Make();
    // A bad index yields no type and leaves the current choice as it was.
    if (FighterType* type = Player::ProfileType(index))
        Player::SetCurrentFighterType(type);
}

SharedString ProfileRoster::FighterTypeName(int index)
{
    Make();
    const std::vector<SharedString>& names = Player::ProfileTypeNames();
    return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)]
                                                                    : SharedString();
}

}  // namespace zk::player
