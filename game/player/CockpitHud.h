#pragma once

// The player's 2D cockpit display, drawn over the scene while the world's HUD flag is set.

namespace zk::player {

class Player;

// Draws one frame of the cockpit display of the player's fighter: the landing letterbox, or the
// horizon, panel, health, throttle and fuel bars, weapon panel, altitude scale, leaving-field,
// warning, lock and seeker messages. Draws through the render facility's sprite renderer; nothing
// without one.
void DrawCockpitHud(Player& player);

// Makes DrawCockpitHud the player's HUD drawing.
void InstallCockpitHud();

}  // namespace zk::player
