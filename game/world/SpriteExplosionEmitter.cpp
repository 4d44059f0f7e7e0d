/*
 * Builds the sixteen frame names "Exp2_1.ZKT" to "Exp2_16.ZKT" in playing order and passes them to
 * the base emitter at construction.
 */
#include "game/world/SpriteExplosionEmitter.h"

namespace zk {

namespace {

std::vector<SharedString> Frames()
{
    std::vector<SharedString> names;
    for (int i = 1; i <= 16; ++i) {
        SharedString name;
        SharedString::Format(name, "Exp2_%d.ZKT", i);
        names.push_back(name);
    }
    return names;
}

} // namespace

SpriteExplosionEmitter::SpriteExplosionEmitter() : ExplosionFrameEmitter(250, Frames(), 0.06f, 400.0f) {}

} // namespace zk
