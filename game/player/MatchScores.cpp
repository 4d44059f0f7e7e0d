/*
 * Builds the rows of a network match's score list, orders them and puts them on the multiplayer
 * highscore screen. RunningMatchRows copies the client's table under its lock and hands the copy
 * to MatchScoreRows, which joins scores and pilots by index. Those rows come out unsorted, so
 * ordering them is a separate step, and ShowMatchEnd keeps the order it is given. The index of the
 * player's own row travels beside the rows and has to go through the sort with them to stay on the
 * right one.
 */
#include "game/player/MatchScores.h"

#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/HighscoresScreen.h"
#include "game/app/MenuSystem.h"
#include "game/units/Fighter.h"
#include "game/units/FighterNetwork.h"

#include "engine/base/Engine.h"
#include "engine/core/Thread.h"
#include "engine/net/NetClient.h"

#include <algorithm>
#include <utility>

namespace zk::player {

// Passes repeat until one makes no swap. Equal differences never swap, which keeps their order and
// lets the loop end. For differences 1, 4, 4 with row 0 highlighted, the first pass gives 4, 4, 1
// and the highlight moves 0, 1, 2.
void SortMatchRows(std::vector<MatchRow>& rows, int32_t* highlighted)
{
    bool swapped = true;
    while (swapped) {
        swapped = false;
        // Adding to i rather than subtracting from size() keeps an empty list from wrapping round
        // to a huge bound.
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            const int32_t a = rows[i].kills - rows[i].deaths;
            const int32_t b = rows[i + 1].kills - rows[i + 1].deaths;
            if (b > a) {
                std::swap(rows[i], rows[i + 1]);
                if (highlighted != nullptr) {
                    if (*highlighted == static_cast<int32_t>(i))
                        *highlighted = static_cast<int32_t>(i + 1);
                    else if (*highlighted == static_cast<int32_t>(i + 1))
                        *highlighted = static_cast<int32_t>(i);
                }
                swapped = true;
            }
        }
    }
}

SharedString FighterNameOfPlayerData(const std::vector<uint8_t>& data)
{
    static const char* const Names[3] = {"F16", "TORNADO", "F14"};
    if (data.size() < 4)
        return SharedString("?");
    uint32_t index = 0;
    // Lowest byte first: 2, 0, 0, 0 gives index 2, "F14". The casts keep the shifts unsigned, so a
    // high top byte cannot overflow an int.
    index = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
            static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    return SharedString(index < 3 ? Names[index] : "?");
}

std::vector<MatchRow> MatchScoreRows(const units::MatchRoster* roster, const std::vector<NetPlayerRecord>& table,
                                     const std::array<GameApp::Score, GameApp::ScoreSlots>& scores, uint32_t localId,
                                     int32_t localIndex, int32_t* own)
{
    const bool setUp = roster != nullptr && !roster->pilots.empty();
    const std::vector<NetPlayerRecord>& pilots = setUp ? roster->pilots : table;
    // The smaller size bounds the loop, as i indexes both pilots and scores.
    const size_t n = std::min(pilots.size(), scores.size());
    std::vector<MatchRow> rows;
    rows.reserve(n);
    for (size_t i = 0; i < n; ++i)
        rows.push_back(MatchRow{scores[i].kills, scores[i].deaths, pilots[i].name, FighterNameOfPlayerData(pilots[i].data)});
    if (own != nullptr) {
        *own = localIndex;
        if (setUp) {
            *own = -1;
            // An id missing from the roster leaves -1, so no row counts as the player's own.
            for (size_t i = 0; i < n; ++i)
                if (pilots[i].id == localId)
                    *own = static_cast<int32_t>(i);
        }
    }
    return rows;
}

std::vector<MatchRow> RunningMatchRows(const GameApp& app, NetClient& client, int32_t* own)
{
    const units::MatchRoster* roster =
        app.gameScreen != nullptr && app.gameScreen->stateRelay ? &app.gameScreen->stateRelay->roster : nullptr;
    std::vector<NetPlayerRecord> table;
    uint32_t localId = 0;
    int32_t localIndex = -1;
    {
        // The network thread may replace the table at any time.
        MutexLock lock(client.mutex);
        // Copied whole, so the rows are built after the lock is released.
        table = client.players;
        localId = client.localId;
        localIndex = client.localIndex;
    }
    return MatchScoreRows(roster, table, app.scores, localId, localIndex, own);
}

void ShowMatchEnd(const std::vector<MatchRow>& rows, int32_t highlighted)
{
    MenuSystem* menus = MenuSystem::Existing();
    if (menus == nullptr)
        return;
    app::MPHighscoresScreen& screen = menus->mpHighscores;
    // The three lists run in parallel, one entry per row, so they are emptied and filled together.
    screen.scores.clear();
    screen.names.clear();
    screen.fighterTypes.clear();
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

}  // namespace zk::player
