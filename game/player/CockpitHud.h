#pragma once

// The player's 2D cockpit display, drawn over the scene while the world's HUD flag is set.

namespace zk::player {

class Player;

// Draws one frame of the cockpit display of the player's fighter: the landing letterbox, or the
// landing arrow (land map), the cloud layer (air map, which also runs the low-flight and
// dry-tank explosions), horizon, panel, health, throttle and fuel bars, weapon panel, altitude
// scale, radar with its map, blips and heading arrow, leaving-field, warning, lock and seeker
// messages and, in a network game, the score table with its opening fade. Draws through the
// render facility's sprite renderer; nothing without one.
void DrawCockpitHud(Player& player);

}  // namespace zk::player
