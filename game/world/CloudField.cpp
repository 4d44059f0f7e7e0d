#include "game/world/CloudField.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Random.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/VertexBuffer.h"

#include <cmath>

namespace zk {

namespace {

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector3 Normalised(const Vector3& v)
{
    const float length = std::sqrt(v.Dot(v));
    return length > 0.0f ? v * (1.0f / length) : v;
}

// Sign from one draw (even +), then the magnitude.
float SignedSpread(float scale)
{
    const bool positive = Random::Next() % 2 == 0;
    const float magnitude = RandomFloat(0.0f, 1.0f) * scale;
    return positive ? magnitude : -magnitude;
}

float PuffOffset()
{
    const bool even = Random::Next() % 2 == 0;
    const float spread = RandomFloat(0.0f, 1.0f) * 2500.0f;
    return even ? 4000.0f + spread : 4000.0f - spread;
}

} // namespace

void CloudParticle::Reset()
{
    Particle::Reset();
    angle = RandomFloat(0.0f, 1.0f) * TwoPi;
    BillboardQuad q;
    q.x = -1000.0f;
    q.y = -2000.0f;
    q.width = 2000.0f;
    q.height = 4000.0f;
    quads.push_back(q);
    UpdateRadius();
}

CloudBatch::CloudBatch(int capacity_) : BillboardBatch(capacity_), capacity(capacity_)
{
    if (facility_ != nullptr && !MakeBuffers(facility_, capacity, cursor, indices))
        capacity = 0;
}

CloudBatch::~CloudBatch()
{
    const Engine* engine = Engine::Instance();
    if (facility_ == nullptr || engine == nullptr || engine->renderFacility.get() != facility_)
        return;
    if (cursor.buffer != nullptr)
        facility_->ReleaseDynamicVertexBuffer(cursor.buffer);
    if (indices != nullptr)
        facility_->ReleaseIndexBuffer(indices);
}

void CloudBatch::Facing(const Vector3& viewer, const Vector3& position, const Matrix& start, Matrix& out)
{
    const Vector3 d = Normalised(viewer - position);
    Vector3 r(d.z, 0.0f, -d.x);
    r = r.Dot(r) > 0.0f ? Normalised(r) : Vector3(1.0f, 0.0f, 0.0f);
    const Vector3 u = Cross(d, r);
    Matrix b0 = start;
    const float rs[3] = {r.x, r.y, r.z}, us[3] = {u.x, u.y, u.z}, ds[3] = {d.x, d.y, d.z};
    for (int i = 0; i < 3; ++i) {
        b0.m[i][0] = rs[i];
        b0.m[i][1] = us[i];
        b0.m[i][2] = ds[i];
    }
    b0.m[3][0] = b0.m[3][1] = b0.m[3][2] = 0.0f;
    Matrix y;
    y.SetRotationY(HalfPi);
    b0.Multiply(out, y);
}

void CloudBatch::Build(Camera* cam, ParticleEmitter* e, const Vector3& viewerPosition,
                       const Quaternion& viewerOrientation)
{
    camera = cam;
    emitter = e;
    if (e == nullptr) {
        groups.clear();
        return;
    }
    Matrix start;
    viewerOrientation.ToMatrix(start);
    Fill(e, cursor, indices != nullptr ? capacity : 0, [&](const Particle& p, Matrix& out) {
        Facing(viewerPosition, p.position, start, out);
    });
}

void CloudBatch::Draw() { DrawGroups(cursor.buffer, indices); }

CloudEmitter::CloudEmitter() : ParticleEmitter(500, 0), cloudBatch(10000)
{
    LoadTextures({SharedString("Clouds0.ZKT"), SharedString("Clouds1.ZKT"), SharedString("Clouds2.ZKT")});
    cloudBatch.SetBlendModes({ModulateBlend(), AddBlend()});
}

Particle* CloudEmitter::CreateParticle()
{
    auto* p = new CloudParticle;
    p->Reset();
    p->ShareTexture(textures[size_t(Random::Next() % 3)].get());
    return p;
}

void CloudEmitter::Update(Camera* camera, float dt, const Vector3& viewerPosition,
                          const Quaternion& viewerOrientation)
{
    ParticleEmitter::Update(dt);
    cloudBatch.Build(camera, this, viewerPosition, viewerOrientation);
}

CloudField::CloudField(const Vector3& c, int count) : emitter(std::make_unique<CloudEmitter>())
{
    for (const Vector3& centre : {Vector3(c.x + 20000, c.y, c.z + 20000), Vector3(c.x + 20000, c.y, c.z - 20000),
                                  Vector3(c.x - 20000, c.y, c.z + 20000), Vector3(c.x - 20000, c.y, c.z - 20000)}) {
        CloudQuadrant quadrant;
        quadrant.centre = centre;
        for (int k = 0; k < count; ++k) {
            Cloud cloud;
            const int puffs = Random::Next() % 4 + 4;
            const float ox = SignedSpread(20000.0f);
            const float oy = SignedSpread(6000.0f);
            const float oz = SignedSpread(20000.0f);
            cloud.position = centre + Vector3(ox, oy, oz);
            cloud.puffs.resize(size_t(puffs));
            for (CloudPuff& puff : cloud.puffs) {
                puff.particle = emitter->Acquire(1);
                const bool grey = Random::Next() % 3 == 1;
                const float px = PuffOffset();
                const float py = PuffOffset();
                const float pz = PuffOffset();
                puff.position = cloud.position + Vector3(px, py, pz);
                if (Particle* p = puff.particle) {
                    p->red = p->green = p->blue = grey ? 0.8f : 1.0f;
                    p->alpha = grey ? 0.6f : 1.0f;
                    p->position = puff.position;
                }
            }
            quadrant.clouds.push_back(std::move(cloud));
        }
        quadrants.push_back(std::move(quadrant));
    }
    for (int i = 1; i <= 20; ++i) {
        SharedString name;
        SharedString::Format(name, "CFrame%d.ZKT", i);
        frameTextures.push_back(LoadEffectTexture(name));
    }
}

CloudField::~CloudField() = default;

void CloudField::Update(Camera* camera, float dt, const Vector3& viewerPosition, const Quaternion& viewerOrientation)
{
    emitter->Update(camera, dt, viewerPosition, viewerOrientation);
}

void CloudField::Render(Camera*) { emitter->cloudBatch.Draw(); }

} // namespace zk
