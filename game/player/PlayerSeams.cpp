/*
 * Holds the one shared set of optional hooks and two helpers for a match's end: the row sort,
 * which keeps the highlighted index on its row, and the lookup of a fighter name in raw player
 * data.
 */
#include "game/player/PlayerSeams.h"

#include <utility>

namespace zk::player {

PlayerSeams& Seams()
{
    static PlayerSeams seams;
    return seams;
}

void SortMatchRows(std::vector<MatchRow>& rows, int32_t* highlighted)
{
    bool swapped = true;
    while (swapped) {
        swapped = false;
        // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for an
        // empty list.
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
    // Put together lowest byte first whatever the host's byte order: 02 00 00 00 gives 2, F14.
    index = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
            static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    return SharedString(index < 3 ? Names[index] : "?");
}

}  // namespace zk::player
