#pragma once

#include "game/app/PilotRoster.h"

namespace zk::player {

// The front end's pilot roster over this module's three profiles, made on its first use.
class ProfileRoster final : public app::PilotRoster {
public:
    PlayerDriver* Profile(int index) override;
    Sprite* Picture(int index) override;
    std::vector<SharedString> Description(int index) override;
    void MakeCurrent(int index) override;
    SharedString FighterTypeName(int index) override;

private:
    // The profiles, once; the first pilot's type is current until one is chosen.
    void Make();
    bool made_ = false;
};

}  // namespace zk::player
