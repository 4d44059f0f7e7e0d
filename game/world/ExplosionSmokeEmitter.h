#pragma once

#include "game/world/ExplosionFireEmitter.h"

namespace zk {

using ExplosionSmokeParticle = ExplosionPuffParticle;

// The smoke puffs of the ground explosion's fragments; each fades out over a second.
class ExplosionSmokeEmitter : public ExplosionPuffEmitter {
public:
    ExplosionSmokeEmitter();
};

} // namespace zk
