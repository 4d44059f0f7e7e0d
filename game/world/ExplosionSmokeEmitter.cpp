/*
 * Sets up the puff emitter with the smoke texture and two blend modes.
 */
#include "game/world/ExplosionSmokeEmitter.h"

namespace zk {

ExplosionSmokeEmitter::ExplosionSmokeEmitter() : ExplosionPuffEmitter("expl_smoke.zkt")
{
    if (batch)
        batch->SetBlendModes({ModulateBlend(), AddBlend()});
}

} // namespace zk
