#pragma once

#include "game/world/ExplosionFrameEmitter.h"

namespace zk {

// Short sparks where gunfire hits the ground: "GrHit1.zkt" to "GrHit4.zkt", 0.2 s each.
class GroundHitEmitter : public ExplosionFrameEmitter {
public:
    GroundHitEmitter();
};

} // namespace zk
