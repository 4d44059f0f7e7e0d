// The particle pool: reuse of the oldest under mode 1, the free list as a stack, growth under
// mode 2, and the movement step with and without acceleration.
#include "game/world/ParticleEmitter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zk {
namespace {

// Counts the particles it makes, so that reuse is told apart from creation.
class CountingEmitter : public ParticleEmitter {
public:
    explicit CountingEmitter(int capacity) : ParticleEmitter(capacity, 0) {}
    // Virtual calls made by the base constructor would not reach this override, so the count
    // covers only particles made after construction, through Acquire.
    Particle* CreateParticle() override
    {
        ++created;
        return ParticleEmitter::CreateParticle();
    }
    int created = 0;
};

TEST(ParticleEmitter, ModeOneReusesTheOldestOnceTheCapacityIsInUse)
{
    CountingEmitter e(3);
    Particle* a = e.Acquire(1);
    Particle* b = e.Acquire(1);
    Particle* c = e.Acquire(1);
    EXPECT_EQ(e.created, 3);
    // Fields are changed first so that the reset on reuse can be seen. MoveOnce and DrawOnce must
    // be dropped, Visible kept.
    a->position = Vector3(5, 6, 7);
    a->alpha = 0.25f;
    a->flags = Particle::MoveOnce | Particle::DrawOnce | Particle::Visible;
    Particle* d = e.Acquire(1);
    EXPECT_EQ(d, a);
    EXPECT_EQ(e.created, 3);
    // The reused particle moves to the back of the active list, which keeps that list ordered from
    // oldest to newest.
    EXPECT_EQ(e.GetActive(), (std::vector<Particle*>{b, c, a}));
    // Reset: at the origin, opaque white, alive, drawn and tested, Visible kept.
    EXPECT_EQ(a->position.x, 0.0f);
    EXPECT_EQ(a->alpha, 1.0f);
    EXPECT_EQ(a->flags, Particle::Alive | Particle::Drawn | Particle::FrustumTest | Particle::Visible);
}

TEST(ParticleEmitter, FreeListIsLastInFirstOutAndFreeAllKeepsFields)
{
    CountingEmitter e(3);
    Particle* a = e.Acquire(1);
    Particle* b = e.Acquire(1);
    Particle* c = e.Acquire(1);
    // Free takes a position in the active list, not a particle, and the later ones move down.
    e.Free(0);
    EXPECT_EQ(e.GetActive(), (std::vector<Particle*>{b, c}));
    ASSERT_FALSE(e.freeList.empty());
    EXPECT_EQ(e.freeList.back(), a);
    a->alpha = 0.5f;
    EXPECT_EQ(e.Acquire(1), a);
    EXPECT_EQ(a->alpha, 1.0f);

    // The active list is b, c, a here. Freeing the higher position first keeps the lower one
    // valid, and leaves b on top of the stack.
    e.Free(2);  // a
    e.Free(0);  // b
    EXPECT_EQ(e.Acquire(1), b);
    EXPECT_EQ(e.Acquire(1), a);

    c->alpha = 0.3f;
    const size_t parked = e.freeList.size();
    e.FreeAll();
    EXPECT_TRUE(e.GetActive().empty());
    ASSERT_EQ(e.freeList.size(), parked + 3);
    // FreeAll parks the particles in active order, and resets nothing: that waits until Acquire
    // hands them out again.
    EXPECT_EQ(e.freeList[parked], c);
    EXPECT_EQ(e.freeList[parked + 1], b);
    EXPECT_EQ(e.freeList[parked + 2], a);
    EXPECT_EQ(c->alpha, 0.3f);
}

TEST(ParticleEmitter, ModeTwoGrowsAndOtherModesOrAnEmptyPoolGiveNothing)
{
    CountingEmitter e(1);
    e.Acquire(1);
    EXPECT_EQ(e.Acquire(3), nullptr);
    EXPECT_NE(e.Acquire(2), nullptr);
    EXPECT_EQ(e.GetActive().size(), 2u);
    EXPECT_EQ(e.created, 2);

    CountingEmitter none(0);
    // With no capacity there is no oldest particle to reuse.
    EXPECT_EQ(none.Acquire(1), nullptr);
}

TEST(ParticleEmitter, MovementStep)
{
    ParticleEmitter e(4, 0);
    Particle* rest = e.Acquire(1);
    e.SetAcceleration(Vector3(0, -50, 0));
    e.Update(0.1f);
    // The velocity changes first and the new value moves the particle: -50 * 0.1 = -5, then -5 *
    // 0.1 = -0.5.
    EXPECT_FLOAT_EQ(rest->velocity.y, -5.0f);
    EXPECT_FLOAT_EQ(rest->position.y, -0.5f);

    ParticleEmitter plain(4, 0);
    Particle* once = plain.Acquire(1);
    Particle* still = plain.Acquire(1);
    once->velocity = Vector3(10, 0, 0);
    once->flags |= Particle::MoveOnce;
    still->velocity = Vector3(0, 0, 4);
    still->flags = uint16_t(still->flags & ~Particle::Alive);
    // The first step moves the particle by 10 * 0.5 = 5 and clears Alive, so the second leaves it
    // there.
    plain.Update(0.5f);
    plain.Update(0.5f);
    EXPECT_FLOAT_EQ(once->position.x, 5.0f);
    EXPECT_EQ(once->flags & Particle::Alive, 0);
    EXPECT_EQ(still->position.z, 0.0f);
}

TEST(Particle, RadiusIsTheFarthestQuadCornerOfTheReset)
{
    Particle p;
    p.Reset();
    p.AddCentredQuad(60, 60);
    EXPECT_FLOAT_EQ(p.radius, std::sqrt(2.0f) * 30.0f);
    BillboardQuad off;
    off.x = 10;
    off.y = -10;
    off.width = 30;
    off.height = 40;
    p.quads.push_back(off);
    // A quad pushed directly needs this call. It spans x from 10 to 40 and y from -10 to 30, so
    // its farthest corner is (40, 30), at distance 50.
    p.UpdateRadius();
    EXPECT_FLOAT_EQ(p.radius, 50.0f);
}

} // namespace
} // namespace zk
