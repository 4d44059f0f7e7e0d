// Smoke and fire: the ageing of each emitter over exact steps, the trail's sources and the world
// smoke's sideways pairs.
#include "game/world/ExplosionSmokeEmitter.h"
#include "game/world/FireEmitter.h"
#include "game/world/SmokeEmitter.h"
#include "game/world/SmokeTrail.h"
#include "game/world/WorldSmokeEmitter.h"

#include "engine/base/Engine.h"
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <memory>

namespace zk {
namespace {

// Eight of these steps make exactly one second, so the step counts in the tests read directly as
// lifetimes: 16 steps are 2 s, 32 are 4 s.
constexpr float Step = 0.125f;  // exact in binary, so lives end on a known step

class SmokeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed seed repeats the same random draws on each run.
        Random::Seed(3);
        // Kept equal to the step handed to Update, so code that reads the engine's frame time
        // instead of its argument sees the same step.
        engine->frameTime = Step;
    }
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
};

TEST_F(SmokeTest, FireGrowsWhileBrightShrinksAfterAndGoesAtTwoSeconds)
{
    // Alpha falls by 0.0625 a step, from 1 to 0 over 16 steps. It is 0.3125 after step 11 and 0.25
    // after step 12, so growth ends at step 11 with a width of 2 + 11 * 4 * 0.125 = 7.5.
    FireEmitter fire(0, 0, 0);
    Particle* p = fire.Acquire(1);
    ASSERT_EQ(p->quads.size(), 1u);
    EXPECT_EQ(p->quads[0].width, 2.0f);
    float widest = 0.0f;
    int widestStep = 0;
    for (int step = 1; step <= 15; ++step) {
        fire.Update(nullptr, Step);
        ASSERT_EQ(fire.GetActive().size(), 1u) << step;
        // Strictly greater, so widestStep keeps the first step that reached the maximum and a
        // later equal width does not move it.
        if (p->quads[0].width > widest) {
            widest = p->quads[0].width;
            widestStep = step;
        }
        // It grows about its centre.
        EXPECT_FLOAT_EQ(p->quads[0].x, -p->quads[0].width / 2) << step;
    }
    EXPECT_EQ(widestStep, 11);  // alpha 0.3125, the last above 0.3
    EXPECT_FLOAT_EQ(widest, 2.0f + 11 * 4 * Step);
    // The 16th step brings the age to exactly 2 s, and a fire at that age is already removed.
    fire.Update(nullptr, Step);
    EXPECT_TRUE(fire.GetActive().empty());
}

TEST_F(SmokeTest, SmokeSpreadsOnlyWhileHalfFadedAndGoesAtSevenSeconds)
{
    SmokeEmitter smoke(0, 0, 0);
    Particle* p = smoke.Acquire(1);
    // A tenth of the seven seconds, so each update takes about 0.1 off alpha. 0.7 has no exact
    // binary form, which is why the later checks use bounds instead of exact widths.
    const float dt = 0.7f;
    smoke.Update(nullptr, dt);  // alpha 0.9: not yet below
    EXPECT_EQ(p->quads[0].width, 2.0f);
    for (int i = 0; i < 6; ++i)
        smoke.Update(nullptr, dt);  // alpha 0.3 or just above
    const float grown = p->quads[0].width;
    EXPECT_GT(grown, 2.0f);
    smoke.Update(nullptr, dt);
    // One update may widen the quad by at most 8 * 0.7 = 5.6. The bound holds whether rounding
    // puts this update inside the growing range or just past it.
    EXPECT_LE(p->quads[0].width, grown + 8 * dt + 1e-3f);
    // The alpha limit ends the loop if the particle is never removed, so the test fails instead of
    // hanging.
    while (!smoke.GetActive().empty() && p->alpha > -1.0f)
        smoke.Update(nullptr, dt);
    EXPECT_TRUE(smoke.GetActive().empty());
}

TEST_F(SmokeTest, ExplosionSmokeLastsOneSecond)
{
    ExplosionSmokeEmitter smoke;
    smoke.Acquire(1);
    // Seven steps are 0.875 s, one short of the end; the eighth reaches 1 s exactly.
    for (int i = 0; i < 7; ++i)
        smoke.Update(nullptr, Step);
    EXPECT_EQ(smoke.GetActive().size(), 1u);
    smoke.Update(nullptr, Step);
    EXPECT_TRUE(smoke.GetActive().empty());
}

TEST_F(SmokeTest, TrailPuffOfDivisorTwelveGoesAtFourSecondsNeverBelowZero)
{
    SmokeTrailEmitter trail;
    auto* p = static_cast<SmokeTrailParticle*>(trail.Acquire(1));
    EXPECT_GE(p->divisor, 12);
    EXPECT_LE(p->divisor, 23);
    // The divisor is drawn at random, so it is pinned to the lowest value of its range. With 12,
    // alpha falls by 0.25 a second: 31 steps leave 1 - 3.875 * 0.25 = 0.03125.
    p->divisor = 12;
    for (int i = 0; i < 31; ++i)
        trail.Update(nullptr, Step);
    ASSERT_EQ(trail.GetActive().size(), 1u);
    EXPECT_FLOAT_EQ(p->alpha, 0.03125f);
    trail.Update(nullptr, Step);  // 4 s
    EXPECT_EQ(p->alpha, 0.0f);
    EXPECT_TRUE(trail.GetActive().empty());

    // A long frame takes a fresh puff to 0, not below, and frees it.
    auto* q = static_cast<SmokeTrailParticle*>(trail.Acquire(1));
    // A freed particle is handed out again by the next Acquire, so old pointers to it then see the
    // new puff.
    EXPECT_EQ(q, p);
    trail.Update(nullptr, 10.0f);
    EXPECT_EQ(q->alpha, 0.0f);
    EXPECT_TRUE(trail.GetActive().empty());
}

TEST_F(SmokeTest, AddSourceOnAFullTrailReplacesTheLeastLifeFirstOfEquals)
{
    struct Case {
        std::vector<float> lives;
        std::vector<float> after;
    };
    // In the first case the 2 at index 1 goes, the later entries close up in order and the new 7
    // is appended. The second case does the same with an equal pair that starts at index 0.
    for (const Case& c : {Case{{5, 2, 2, 9}, {5, 2, 9, 7}}, Case{{1000, 1500, 1000, 2000}, {1500, 1000, 2000, 7}},
                          Case{{3, 4}, {3, 4, 7}}}) {
        // Two lives get a capacity of three, so the third case has room left and must append
        // without dropping anything.
        SmokeTrail trail(c.lives.size() == 2 ? 3 : 4, 0.3f);
        for (float life : c.lives)
            trail.AddSource(0, 0, 0, life);
        trail.AddSource(1, 2, 3, 7);
        ASSERT_EQ(trail.sources.size(), c.after.size());
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(trail.sources[i].life, c.after[i]) << i;
        EXPECT_EQ(trail.sources.back().position.z, 3.0f);
    }
}

TEST_F(SmokeTest, SourcesPuffBlackAfterTheIntervalAndEndTogether)
{
    SmallSmokeTrail trail(10, 0.25f);
    trail.AddSource(0, 100, 0, 0.5f);
    trail.AddSource(5, 100, 0, 0.5f);
    trail.Update(nullptr, Step);
    // The timer has to exceed 0.25. It is 0.125, 0.25 and then 0.375, so the first puffs come with
    // the third update, one for each source.
    trail.Update(nullptr, Step);  // timer exactly at the interval: no puff yet
    EXPECT_TRUE(trail.emitter->GetActive().empty());
    trail.Update(nullptr, Step);
    ASSERT_EQ(trail.emitter->GetActive().size(), 2u);
    const Particle* puff = trail.emitter->GetActive()[0];
    EXPECT_EQ(puff->red + puff->green + puff->blue, 0.0f);
    EXPECT_EQ(puff->velocity.y, 100.0f);
    // Placed 30 below the source, then moved one frame up at 100 a second.
    EXPECT_FLOAT_EQ(puff->position.y, 70.0f + 100.0f * Step);
    EXPECT_EQ(puff->quads[0].width, 30.0f);
    trail.Update(nullptr, Step);
    // Four updates bring both lives to 0 and the fifth to -0.125; a source ends below 0, not at
    // it.
    trail.Update(nullptr, Step);  // both lives fall below 0 in this update
    EXPECT_TRUE(trail.sources.empty());
    trail.Clear();
    EXPECT_TRUE(trail.emitter->GetActive().empty());
}

TEST_F(SmokeTest, WorldSmokePairsMoveApartSquareToTheDirection)
{
    struct Case {
        Vector3 direction;
        Vector3 velocity;
    };
    // The sideways velocity is (-z, x) of the direction, scaled to the speed. The length of (0, 0,
    // 3) drops out, giving -200 and not -600, and a vertical direction has no sideways part, so
    // both particles get zero.
    for (const Case& c : {Case{Vector3(1, 0, 0), Vector3(0, 0, 200)}, Case{Vector3(0, 0, 3), Vector3(-200, 0, 0)},
                          Case{Vector3(0, 1, 0), Vector3(0, 0, 0)}}) {
        WorldSmokeEmitter smoke;
        smoke.Emit(Vector3(1, 2, 3), c.direction, 200, 1.5f, 12);
        ASSERT_EQ(smoke.GetActive().size(), 2u);
        const Particle* a = smoke.GetActive()[0];
        const Particle* b = smoke.GetActive()[1];
        EXPECT_FLOAT_EQ(a->velocity.x, c.velocity.x);
        EXPECT_FLOAT_EQ(a->velocity.z, c.velocity.z);
        EXPECT_FLOAT_EQ(b->velocity.x, -c.velocity.x);
        EXPECT_FLOAT_EQ(b->velocity.z, -c.velocity.z);
        EXPECT_EQ(a->position.y, 2.0f);
        EXPECT_EQ(a->quads[0].width, 12.0f);
        EXPECT_EQ(a->quads[0].x, -1.0f);
    }
}

} // namespace
} // namespace zk
