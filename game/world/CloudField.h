#pragma once

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "game/world/BillboardBatch.h"
#include "game/world/ParticleEmitter.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace zk {

class Camera;
class IndexBuffer;
class Texture;
struct SpriteImage;

// The part of a puff texture that is not fully transparent: a convex outline of at most
// MaxCorners corners in texture coordinates (u across, v down the rows, both 0 to 1), holding
// every texel whose alpha is not 0 and a margin around it for filtering. A puff drawn as its
// outline leaves every pixel as the whole quad would, with far fewer pixels to fill: the puffs
// are large and overlap, so filling them is most of the air zone's frame.
struct PuffOutline {
    static constexpr int MaxCorners = 8;
    // Texels of margin around the visible ones.
    static constexpr float Margin = 2.0f;

    std::array<float, 2 * MaxCorners> uv{};  // u, v of each corner in order
    int count = 0;                           // 0: nothing visible to draw

    static PuffOutline WholeSquare();
    // From the first level: the eight-sided outline around the texels with alpha, within the
    // image. An image without alpha (or without size) gives the whole square.
    static PuffOutline OfImage(const SpriteImage& image);
    // The texture file found as the texture factory finds it; the whole square when it cannot
    // be found or read.
    static PuffOutline OfTextureFile(const SharedString& name);
};

// A large puff, 2000 x 4000 around its centre, at a random angle.
class CloudParticle : public Particle {
public:
    void Reset() override;
};

// The billboard batch's twin for clouds: its own buffers, and each puff turned toward the
// viewer's position rather than the camera's orientation.
class CloudBatch : public BillboardBatch {
public:
    explicit CloudBatch(int capacity);
    ~CloudBatch() override;

    void Build(Camera* camera, ParticleEmitter* emitter, const Vector3& viewerPosition,
               const Quaternion& viewerOrientation);
    // Draws the groups of the last build from the batch's own buffers.
    void Draw();
    // The facing matrix of a puff at position seen from the viewer; a puff straight above or
    // below the viewer (or at it) takes (1, 0, 0) as its side.
    static void Facing(const Vector3& viewer, const Vector3& position, const Matrix& start, Matrix& out);

    VertexBufferCursor cursor;
    IndexBuffer* indices = nullptr;
    int32_t capacity;

    // The outline of each puff texture (its device texture as the key); a texture not listed
    // is drawn whole.
    std::vector<std::pair<const Texture*, PuffOutline>> outlines;
    // What Draw draws: the last build's visible quads cut to their textures' outlines, in the
    // same order, one draw per run of one device texture and shader.
    // The outlines' buffers hold every puff of the field (500) twice over before their ring
    // starts again.
    static constexpr int32_t OutlineQuads = 1024;
    VertexBufferCursor outlineCursor;
    IndexBuffer* outlineIndices = nullptr;
    int32_t outlineCapacity = 0;
    std::vector<BillboardGroup> outlineGroups;

private:
    const PuffOutline& OutlineOf(const Particle& p) const;
    // Writes the outlines of the visible particles' quads (as the last Fill chose them).
    void FillOutlines(ParticleEmitter* emitter, const Vector3& viewerPosition, const Matrix& start);
};

// The puffs of the cloud field: 500 of them, three cloud textures, each with its outline.
class CloudEmitter : public ParticleEmitter {
public:
    CloudEmitter();
    using ParticleEmitter::Update;
    void Update(Camera* camera, float dt, const Vector3& viewerPosition, const Quaternion& viewerOrientation);
    Particle* CreateParticle() override;

    CloudBatch cloudBatch;
};

struct CloudPuff {
    Particle* particle = nullptr;
    Vector3 position;
};

struct Cloud {
    std::vector<CloudPuff> puffs;
    Vector3 position;
};

struct CloudQuadrant {
    std::vector<Cloud> clouds;
    Vector3 centre;
};

// Clouds in four quadrants around a centre, count per quadrant, each of 4 to 7 puffs. Once the
// emitter's 500 puffs are in use, later clouds take over the first clouds' puffs.
class CloudField {
public:
    CloudField(const Vector3& centre, int count);
    ~CloudField();
    CloudField(const CloudField&) = delete;
    CloudField& operator=(const CloudField&) = delete;

    void Update(Camera* camera, float dt, const Vector3& viewerPosition, const Quaternion& viewerOrientation);
    // Draws the puffs built by the last update.
    void Render(Camera* camera);

    std::vector<CloudQuadrant> quadrants;
    std::vector<std::unique_ptr<TextureHandle>> frameTextures;
    std::unique_ptr<CloudEmitter> emitter;
};

} // namespace zk
