#pragma once

#include "engine/core/Vector3.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {


// One textured rectangle of a particle, in the billboard's own plane. The corner (x, y) takes
// (uLeft, vBottom); the others follow from width and height.
struct BillboardQuad {
    float uLeft = 0.0f;
    float vTop = 0.0f;
    float uRight = 1.0f;
    float vBottom = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// A camera-facing sprite of an effect. It lives in its emitter's pool from creation until the
// emitter goes, moving between the free and the active list.
class Particle {
public:
    static constexpr uint16_t Alive = 0x01;        // moved by the emitter's update
    static constexpr uint16_t Drawn = 0x02;        // takes part in drawing
    static constexpr uint16_t FrustumTest = 0x04;  // drawn only inside the camera's planes
    static constexpr uint16_t MoveOnce = 0x08;     // loses Alive after one move
    static constexpr uint16_t DrawOnce = 0x10;     // loses Drawn at the first visibility pass
    static constexpr uint16_t Visible = 0x20;      // drawn this frame

    Particle() = default;
    virtual ~Particle();
    Particle(const Particle&) = delete;
    Particle& operator=(const Particle&) = delete;

    virtual void Reset();
    void UpdateRadius();

    // Gives the particle its own handle holding what source holds; it draws with that one.
    void ShareTexture(const TextureHandle* source);
    // Draws with a handle its emitter keeps; the particle's own handle goes.
    void UseTexture(TextureHandle* emitterHandle);

    // A centred quad of the given size with texture (0, 0) to (1, 1), then the radius.
    void AddCentredQuad(float width, float height);

    Vector3 position;
    float radius = 0.0f;
    Vector3 velocity;
    float angle = 0.0f;
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float alpha = 1.0f;
    TextureHandle* texture = nullptr;
    int16_t shaderIndex = 0;
    uint16_t flags = 0;
    std::vector<BillboardQuad> quads;

private:
    std::unique_ptr<TextureHandle> ownTexture_;
};

// A particle whose reset turns it to a random angle and adds one centred quad of a fixed size:
// the shape of nearly every effect's particle.
class SizedParticle : public Particle {
public:
    SizedParticle(float quadWidth, float quadHeight) : quadWidth_(quadWidth), quadHeight_(quadHeight) {}
    void Reset() override;

private:
    float quadWidth_;
    float quadHeight_;
};

// The spin rate most effects start with: -10 to 9 radians a second.
int8_t RandomSpin();

} // namespace zk
