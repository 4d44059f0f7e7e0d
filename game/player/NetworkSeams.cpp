/*
 * Connects the player code to the network through the shared PlayerSeams object.
 * InstallNetworkSeams fills it with functions that pass each action on to the matching sender of
 * the fighter given in the call, and with ShowMatchEnd for the end of a match. Until it has run,
 * the seams hold whatever they held before.
 */
#include "game/player/NetworkSeams.h"

#include "game/app/GameApp.h"
#include "game/app/HighscoresScreen.h"
#include "game/app/MenuSystem.h"
#include "game/units/Fighter.h"

#include "engine/base/Engine.h"

namespace zk::player {

void ShowMatchEnd(const std::vector<MatchRow>& rows, int32_t highlighted)
{
    MenuSystem* menus = MenuSystem::Existing();
    if (menus == nullptr)
        return;
    app::MPHighscoresScreen& screen = menus->mpHighscores;
    screen.scores.clear();
    screen.names.clear();
    screen.fighterTypes.clear();
    // Each row adds one entry to all three lists, so the same index, highlighted included, means
    // the same row in each.
    for (const MatchRow& row : rows) {
        screen.scores.push_back(app::MPHighscoresScreen::Row{row.kills, row.deaths});
        screen.names.push_back(row.name);
        screen.fighterTypes.push_back(row.fighter);
    }
    screen.highlighted = highlighted;
    // As the end of a single-player level: faded in over play, switched to, menus' state back.
    screen.SetFade(1.0f);
    screen.OnEnter();
    if (Engine* engine = Engine::Instance())
        engine->Switch(&screen);
    if (GameApp* app = GameApp::Existing())
        app->ReturnToMenus();
}

void InstallNetworkSeams()
{
    // Held by reference, so the assignments change the shared set and not a copy.
    PlayerSeams& seams = Seams();
    seams.sendGunFire = [](units::Fighter& fighter) { fighter.SendGunFire(); };
    seams.sendFireWeapon = [](units::Fighter& fighter, int32_t weapon) { fighter.SendFireWeapon(weapon); };
    seams.sendDropBomb = [](units::Fighter& fighter) { fighter.SendDropBomb(); };
    seams.sendFlare = [](units::Fighter& fighter) { fighter.SendFlare(); };
    seams.sendRespawn = [](units::Fighter& fighter) { fighter.SendRespawn(); };
    seams.showMatchEnd = ShowMatchEnd;
}

}  // namespace zk::player
