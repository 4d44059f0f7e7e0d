// The front end's pilot roster: the profiles are made once, on first use, and again after a new
// roster is installed; an unset function answers nothing; without an installed roster every
// profile is the stand-in pilot.
#include "game/app/PilotRoster.h"

#include <gtest/gtest.h>

#include <vector>

namespace zk {
namespace {

TEST(FrontEndPilotRoster, MakesTheProfilesOnceOnFirstUseAndAgainAfterAnInstall) {
    int made = 0;
    std::vector<int> current;
    auto install = [&] {
        app::PilotRoster roster;
        roster.create = [&made] { ++made; };
        roster.description = [](int index) {
            return std::vector<SharedString>(static_cast<size_t>(index + 2), SharedString("line"));
        };
        roster.makeCurrent = [&current](int index) { current.push_back(index); };
        app::InstallPilotRoster(std::move(roster));
    };
    install();
    EXPECT_EQ(made, 0) << "nothing is made while the menus are built";

    app::PilotRoster& pilots = app::Pilots();
    EXPECT_EQ(pilots.Description(1).size(), size_t(3));
    EXPECT_EQ(made, 1);
    pilots.MakeCurrent(2);
    EXPECT_EQ(pilots.Profile(0), nullptr) << "no profile function";
    EXPECT_EQ(pilots.Picture(0), nullptr) << "no picture function";
    EXPECT_EQ(pilots.Description(0).size(), size_t(2));
    EXPECT_EQ(made, 1) << "made once";
    EXPECT_EQ(current, std::vector<int>{2});

    install();
    pilots.MakeCurrent(0);
    EXPECT_EQ(made, 2) << "a new roster makes its profiles again";

    app::ForgetPilotRoster();
    PlayerDriver* standIn = app::Pilots().Profile(0);
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(app::Pilots().Profile(2), standIn) << "one stand-in for every profile";
    EXPECT_TRUE(app::Pilots().Description(0).empty());
    EXPECT_EQ(app::Pilots().Picture(0), nullptr);
    EXPECT_EQ(made, 2);
}

}  // namespace
}  // namespace zk
