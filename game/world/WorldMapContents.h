#pragma once

namespace zk {

// The world map file after its whole check: what the ground and objects tasks hand on.
struct WorldMapContents {
};

} // namespace zk
