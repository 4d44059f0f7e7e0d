#pragma once

#include "engine/core/Rect.h"
#include "game/world/GroundCover.h"

#include <vector>

namespace zk {

class Camera;
class Mesh;
class SkyDome;

// Where on the screen the air zone's lower cloud deck is sure to be drawn opaque this frame, so
// that the sky box and the cloud puffs drawn before it can leave those pixels out. The deck is
// relied on for view rays that meet it well inside the drawn grid of tiles when the dome draws
// its moved tiles with one matrix and their borders meet corner for corner in the same numbers
// (else only well inside one tile: tiles drawn with their own matrices may leave a pixel open on
// a seam), from an eye clear above it, short of the far distance. The answer is only ever
// smaller than the truth. Main thread only.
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
        // Every corner on one border has its twin on the opposite border of the next tile, the
        // same numbers once both tiles are moved into place.
        bool seamsMeet = false;
        cover::HeightField field;
    };
    const Layer& Examine(const Mesh* mesh);

    std::vector<Layer> layers_;
};

} // namespace zk
