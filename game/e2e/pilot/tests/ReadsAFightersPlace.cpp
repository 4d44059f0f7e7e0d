// A pilot that reads where a fighter truly is instead of what the screen showed. It must not
// build: the person pilot's target sees no game header but the screen record's.
#include "../PersonPilot.h"

#include "../../../units/Fighter.h"

namespace zk::pilot {

float TrueHeightOf(units::Fighter& fighter)
{
    Vector3 p;
    fighter.GetTargetBody()->GetPosition(p);
    return p.y;
}

}  // namespace zk::pilot
