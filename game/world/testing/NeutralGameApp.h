#pragma once
// A test's stand-in for the whole game application above the world: every operation gives the
// answer of a program with no game running (no screens, no groups, no score, nothing chosen).
// Tests derive from it and override what their case needs.

#include "game/world/GameAppServices.h"

namespace zk::testing {

class NeutralGameApp : public GameAppServices {
public:
    GameScreen* GetGameScreen() override { return nullptr; }
    MissionLoadingScreen* GetMissionLoadingScreen() override { return nullptr; }
    SoundGroup* GetEffectsGroup() override { return nullptr; }
    int32_t GetPlayerFighterSlot() override { return 0; }
    void CountPlayerKill() override {}
    int32_t GetMultiplayerMapKind() override { return -1; }
    Font* GetMessageFont() override { return nullptr; }
    void RecordHighscore(const char*) override {}
    int32_t* GetScoreTable() override { return nullptr; }
    SharedString GetPlayerFighterType() override { return SharedString("F16"); }
    void EndLevel(bool) override {}
    void SetPlayerViewMode(int32_t) override {}
};

}  // namespace zk::testing
