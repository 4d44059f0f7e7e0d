#pragma once

#include <array>

namespace zk {

class D3D8LightManager;
class DirectionalLight;

// The game's three directional lights, made and enabled through the light manager: a white light
// with a little ambient, a warm light and a weak blue one, each shining 45 degrees down from its
// own side. The game application makes them once; the world's pictures light the same way.
std::array<DirectionalLight*, 3> CreateSceneLights(D3D8LightManager* manager);

} // namespace zk
