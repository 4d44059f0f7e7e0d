// The front end's pilot roster over the player's profiles: nothing is made until its first use,
// then the three profiles once; choosing one makes its fighter type the one a mission spawns.
#include "game/player/PilotRoster.h"
#include "game/player/tests/PlayerTestSupport.h"

#include "game/units/FighterType.h"

#include <set>

namespace zk::player::testing {
namespace {

using RosterTest = PlayerWorld;

TEST_F(RosterTest, MakesTheProfilesOnFirstUseAndChoosesTheirTypes)
{
    ProfileRoster roster;
    EXPECT_EQ(Player::Profile(0), nullptr) << "nothing is made while the menus are built";
    EXPECT_EQ(audio->Created("MissileLock.wav"), 0);

    std::set<PlayerDriver*> profiles;
    for (int i = 0; i < app::PilotRoster::Count; ++i)
        profiles.insert(roster.Profile(i));
    EXPECT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles.count(nullptr), 0u);
    EXPECT_EQ(roster.Profile(3), nullptr);
    EXPECT_EQ(roster.Profile(-1), nullptr);
    EXPECT_EQ(audio->Created("MissileLock.wav"), 1) << "made once";

    // The first pilot's type flies until one is chosen.
    EXPECT_EQ(std::string(Player::CurrentFighterType()->requestName.View()), "F16");
    const std::string names[] = {"F16", "TORNADO", "F14"};
    for (int i : {2, 0, 1}) {
        roster.MakeCurrent(i);
        EXPECT_EQ(std::string(roster.FighterTypeName(i).View()), names[i]);
        EXPECT_EQ(std::string(Player::CurrentFighterType()->requestName.View()), names[i]);
        EXPECT_EQ(std::string(roster.Profile(i)->GetFighterTypeName().View()), names[i]);
    }
    EXPECT_TRUE(roster.FighterTypeName(3).IsEmpty());
    EXPECT_EQ(audio->Created("MissileLock.wav"), 1) << "still made once";
}

}  // namespace
}  // namespace zk::player::testing
