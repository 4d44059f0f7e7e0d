#pragma once

#include "engine/core/Rect.h"
#include "game/world/GroundCover.h"

#include <vector>

namespace zk {

class Camera;
class Mesh;
class SkyDome;

// Where on the screen the air zone's lower cloud deck is sure to be drawn opaque this frame, so
// that the sky box and the cloud puffs drawn before it can leave those pixels out. Each tile of
// the deck is its own draw with its own matrix, so where two tiles meet their shared corners need
// not land on the same numbers, and a pixel on the seam may show what lies beneath: the deck is
// relied on only for view rays that meet it well inside one tile, from an eye clear above it,
// short of the far distance. The answer is only ever smaller than the truth. Main thread only.
class DeckCover {
public:
    // The widest band along one side of the camera's viewport (see GroundCover::CoveredBand) that
    // the dome's lower layer, drawn for this camera as SkyDome::Render draws it, covers; an empty
    // rectangle when there is none or the frame gives no certainty.
    Rect CoveredBand(const SkyDome& dome, const Camera& camera);

private:
    // What a lower layer's mesh was found to be, examined once.
    struct Layer {
        const Mesh* mesh = nullptr;
        bool usable = false;
        cover::HeightField field;
    };
    const Layer& Examine(const Mesh* mesh);

    std::vector<Layer> layers_;
};

} // namespace zk
