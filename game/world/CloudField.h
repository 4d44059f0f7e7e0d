#pragma once

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "game/world/BillboardBatch.h"
#include "game/world/ParticleEmitter.h"

#include <memory>
#include <vector>

namespace zk {

class Camera;
class IndexBuffer;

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
};

// The puffs of the cloud field: 500 of them, three cloud textures.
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
