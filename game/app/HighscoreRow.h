#pragma once

#include "engine/core/SharedString.h"

namespace zk {

// One row of the single-player highscore list. The settings file keeps the first three.
struct HighscoreRow {
    SharedString name;
    SharedString score;     // the kill count as decimal text
    SharedString aircraft;  // the name of the player's fighter type
    SharedString spare;     // always empty

    bool operator==(const HighscoreRow& other) const {
        return name == other.name && score == other.score && aircraft == other.aircraft && spare == other.spare;
    }
};

}  // namespace zk
