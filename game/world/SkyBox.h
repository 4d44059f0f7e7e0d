#pragma once

#include "engine/core/Color.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <vector>

namespace zk {

class Camera;
class Mesh;

// The sky of one mission: a mesh around the camera, moving with it, and the colour, flare flag
// and sun direction of the sky's file. Every sky folder holds a mesh named "Sky.zkm", so the sky
// keeps its own cache of them by sky name. Main thread only.
class SkyBox {
public:
    struct CachedModel {
        SharedString name;
        Mesh* mesh = nullptr;  // the mesh factory's; never released
    };

    // Loads the sky named name from "Textures\<name>\".
    explicit SkyBox(const char* name);
    ~SkyBox() = default;
    SkyBox(const SkyBox&) = delete;
    SkyBox& operator=(const SkyBox&) = delete;

    // Draws the model at the camera (50 units lower on the land map).
    void Render(Camera* camera);

    // The program's sky meshes by sky name, in loading order.
    static std::vector<CachedModel>& ModelCache();

    Mesh* model = nullptr;
    Color colour;           // opaque white until the file is read
    uint8_t flare = 0;
    Vector3 sunDirection;   // unit vector towards the sun
    SharedString name;

private:
    // The most texels of the sky's texture one radian of view spans, seen from the eye that
    // high above the box's middle (50 on the land map, else 0); measured once per height.
    float TexelsPerRadian(float eyeHeight);
    // The farthest the drawn box reaches from an eye eyeHeight above its origin (0: unknown).
    float Reach(float eyeHeight) const;
    float measuredEyeHeight = 0.0f;
    float measuredTexels = -1.0f;
};

} // namespace zk
