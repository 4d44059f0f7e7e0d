#pragma once

#include "game/world/ExplosionFrameEmitter.h"

namespace zk {

// The large explosion sprites of rocket, bomb and missile hits: "Exp2_1.ZKT" to "Exp2_15.ZKT",
// 0.06 s each.
class SpriteExplosionEmitter : public ExplosionFrameEmitter {
public:
    SpriteExplosionEmitter();
};

} // namespace zk
