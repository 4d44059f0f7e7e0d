/*
 * Configures the base emitter with five ground-hit textures and fixed settings; everything else it
 * does comes from ExplosionFrameEmitter.
 */
#include "game/world/GroundHitEmitter.h"

namespace zk {

GroundHitEmitter::GroundHitEmitter()
    : ExplosionFrameEmitter(500,
                            {SharedString("GrHit1.zkt"), SharedString("GrHit2.zkt"), SharedString("GrHit3.zkt"),
                             SharedString("GrHit4.zkt"), SharedString("GrHit5.zkt")},
                            0.2f, 20.0f)
{
}

} // namespace zk
