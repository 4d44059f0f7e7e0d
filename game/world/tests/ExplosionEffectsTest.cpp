// The explosion effects: the animated sprites' frames and ends, the fireballs, and the ground
// explosion's limit, sound and fragments.
#include "game/world/testing/NeutralGameApp.h"
#include "game/world/ExplosionFireEmitter.h"
#include "game/world/ExplosionSmokeEmitter.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"
#include "game/world/GroundExplosion.h"
#include "game/world/GroundHitEmitter.h"
#include "game/world/SpriteExplosionEmitter.h"
#include "game/world/tests/EffectTestSupport.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/SoundGroup.h"
#include "engine/audio/WavLoader.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>

namespace zk {
namespace {

using effecttest::RecordingWorld;

class ExplosionTest : public ::testing::Test {
protected:
    // Built anew for each test, which also reseeds the generator, so random spins and velocities
    // repeat from run to run.
    RecordingWorld world;
};

// With 0.1 s steps each 0.2 s frame covers two updates. The first update still shows frame 0, the
// second moves on to frame 1, and the eighth frees the particle instead of showing the fifth
// texture.
TEST_F(ExplosionTest, GroundHitShowsFourFramesForAFifthOfASecondEachAndNeverTheFifth)
{
    GroundHitEmitter hits;
    ASSERT_EQ(hits.textures.size(), 5u);
    Particle* p = hits.Acquire(1);
    p->position = Vector3(0, 0, 100);
    std::vector<TextureHandle*> drawn;
    int step = 0;
    // The step limit ends the loop if the particle is never freed; the step count below then fails
    // instead of the test hanging.
    while (!hits.GetActive().empty() && step < 20) {
        hits.Update(&world.camera, 0.1f);
        ++step;
        hits.Render();
        for (const BillboardGroup& g : hits.batch->groups)
            drawn.push_back(g.texture);
    }
    EXPECT_EQ(step, 8);  // freed in the update that reaches 0.8 s
    // Eight updates give seven drawn groups, because nothing is left to draw after the one that
    // frees the particle.
    ASSERT_EQ(drawn.size(), 7u);
    // Created with its own handle for the first frame, then the emitter's own frames.
    EXPECT_NE(drawn[0], hits.textures[0].get());
    // The index (i + 1) / 2 gives 1, 1, 2, 2, 3, 3 for i from 1 to 6, two renders for each later
    // frame.
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(drawn[size_t(i)], hits.textures[size_t((i + 1) / 2)].get()) << i;
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), hits.textures[4].get()), 0);

    // Taken again: the first frame with a full frame time.
    Particle* again = hits.Acquire(1);
    // The emitter hands out the freed particle again, so every animation field must have been
    // reset. Its texture is now the emitter's handle, no longer one of its own.
    EXPECT_EQ(again, p);
    EXPECT_EQ(again->texture, hits.textures[0].get());
    EXPECT_EQ(static_cast<ExplosionFrameParticle*>(again)->frameTimer, 0.2f);
    EXPECT_EQ(static_cast<ExplosionFrameParticle*>(again)->frame, 0);
}

TEST_F(ExplosionTest, ParticlesLetGoOfTheirOwnHandlesOnlyAndTheEmittersKeepTheirFrames)
{
    // Declared outside the inner block so that the factory outlives the emitter whose textures it
    // loaded.
    effecttest::ScopedTextures textures;
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "Textures/GrHit" + std::to_string(i) + ".zkt";
        ASSERT_TRUE(testing::WriteSolidZkt(name.c_str(), 4, 4, 0xFF808080u));
    }
    {
        GroundHitEmitter hits;
        for (const auto& t : hits.textures)
            ASSERT_NE(t->texture, nullptr);
        // Made with a handle of its own that holds the first frame's texture.
        Particle* p = hits.Acquire(1);
        EXPECT_NE(p->texture, hits.textures[0].get());
        EXPECT_EQ(p->texture->texture, hits.textures[0]->texture);
        // Four updates of 0.2 s run through the four visible frames and free the particle. On the
        // way it swaps its own handle for the emitter's, which is the moment its own one has to be
        // let go.
        for (int i = 0; i < 4; ++i)
            hits.Update(&world.camera, 0.2f);
        EXPECT_TRUE(hits.GetActive().empty());
        // On these rounds the particle starts with the emitter's handle. Releasing that one as if
        // it were its own would leave the emitter with a dead frame, which the loop below would
        // find.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(hits.Acquire(1), p);
            for (int i = 0; i < 4; ++i)
                hits.Update(&world.camera, 0.2f);
        }
        for (const auto& t : hits.textures) {
            ASSERT_NE(t->texture, nullptr);
            EXPECT_NE(t->Record(), nullptr);
        }
    }
    // The factory's own holds are all that is left; dropping them must not free twice (the
    // sanitizer watches).
    textures.factory.loaded.clear();
}

TEST_F(ExplosionTest, SpriteExplosionAdvancesOneFramePerUpdateAndPairsEndTogether)
{
    SpriteExplosionEmitter sprites;
    ASSERT_EQ(sprites.textures.size(), 16u);
    auto* a = static_cast<ExplosionFrameParticle*>(sprites.Acquire(1));
    sprites.Update(&world.camera, 0.1f);
    EXPECT_EQ(a->frame, 1);
    // The timer stands at 0.06 s although the update took 0.1 s: the excess is not carried over,
    // and a long update moves on by a single frame.
    EXPECT_FLOAT_EQ(a->frameTimer, 0.06f);
    EXPECT_EQ(a->quads[0].width, 400.0f);
    sprites.Acquire(1);
    sprites.Update(&world.camera, 0.1f);
    EXPECT_EQ(a->frame, 2);
    // Two in a row reaching the last frame together both go in that update.
    for (Particle* p : sprites.GetActive())
        static_cast<ExplosionFrameParticle*>(p)->frame = 14;
    sprites.Update(&world.camera, 0.1f);
    EXPECT_TRUE(sprites.GetActive().empty());
}

TEST_F(ExplosionTest, FireballsSpinAndFadeOverASecond)
{
    ExplosionFireEmitter fire;
    auto* p = static_cast<ExplosionFireParticle*>(fire.Acquire(1));
    // The spin is drawn at random, so only its range of -10 to 9 is checked before a fixed value
    // replaces it. With 4, half a second turns the sprite by 4 * 0.5 = 2.
    EXPECT_GE(p->spin, -10);
    EXPECT_LE(p->spin, 9);
    p->spin = 4;
    const float start = p->angle;
    fire.Update(&world.camera, 0.5f);
    EXPECT_FLOAT_EQ(p->angle, start + 2.0f);
    EXPECT_FLOAT_EQ(p->alpha, 0.5f);
    fire.Update(&world.camera, 0.5f);
    EXPECT_TRUE(fire.GetActive().empty());
}

// Records the 3D plays the ground explosion asks for.
class PlayLog : public AudioFacility {
public:
    using AudioFacility::PlaySound3D;
    void Init(int, Window*) override {}
    void Update(float) override {}
    Sound* CreateSound(SoundDesc&) override { return nullptr; }
    void DestroySound(Sound*) override {}
    void PlaySound3D(SoundDesc& desc, const Vector3* position, float minDistance, float maxDistance,
                     float volume) override
    {
        // Path and position are copied, because the references and pointers passed in need not
        // stay valid after the call.
        plays.push_back(Play{std::string(desc.path.View()), *position, minDistance, maxDistance, volume});
    }
    void PlaySound(SoundDesc&, float) override {}
    void SetMasterVolume(float) override {}
    struct Play {
        std::string path;
        Vector3 position;
        float minDistance, maxDistance, volume;
    };
    std::vector<Play> plays;
};

class EffectsApp : public zk::testing::NeutralGameApp {
public:
    GameScreen* GetGameScreen() override { return nullptr; }
    MissionLoadingScreen* GetMissionLoadingScreen() override { return nullptr; }
    SoundGroup* GetEffectsGroup() override { return &group; }
    // Handed out by address, so the app has to outlive its time as the installed service.
    SoundGroup group;
};

TEST_F(ExplosionTest, GroundExplosionRespectsItsSizeLimitPlaysItsSoundAndThrowsFragments)
{
    std::filesystem::create_directories("Audio");
    ASSERT_TRUE(WavWriter(1, 22050, 16).Write(SharedString("Audio/groundExpl.WAV"), std::vector<int16_t>(64, 0)));
    // The sound factory's state is program-wide, so it is emptied before and after the test to
    // keep loaders and folders from other tests out.
    SoundFactory::Clear();
    SoundFactory::AddLoader(std::make_unique<WavLoader>());
    SoundFactory::AddDirectory(SharedString("Audio"));
    auto owned = std::make_unique<PlayLog>();
    // Taken before ownership moves to the engine, to read the recorded plays later; valid as long
    // as the engine keeps this facility.
    PlayLog* audio = owned.get();
    world.engine->audio = std::move(owned);
    EffectsApp app;
    app.group.SetVolume(0.5f);
    GameServices services;
    services.app = &app;
    InstallGameServices(services);

    GroundExplosion blasts(10);
    // Fourteen blasts are already there, so the first Spawn must add none and play nothing. With
    // one removed, the same call succeeds and brings the list back to fourteen.
    for (int i = 0; i < 14; ++i)
        blasts.explosions.push_back(GroundBlast{100.0f, {}});
    blasts.Spawn(1, 2, 3, 14, 6.0f);
    EXPECT_EQ(blasts.explosions.size(), 14u);
    EXPECT_TRUE(audio->plays.empty());

    blasts.explosions.pop_back();
    blasts.Spawn(1, 2, 3, 14, 6.0f);
    ASSERT_EQ(blasts.explosions.size(), 14u);
    // A reference into the vector, good only until blasts are added or removed.
    const GroundBlast& blast = blasts.explosions.back();
    EXPECT_EQ(blast.life, 6.0f);
    ASSERT_EQ(blast.fragments.size(), 14u);
    for (const BlastFragment& f : blast.fragments) {
        EXPECT_EQ(f.position.y, 2.0f);
        // Velocities are random, so they are checked as ranges: upward from 30 to below 90,
        // sideways under 200 either way.
        EXPECT_GE(f.velocity.y, 30.0f);
        EXPECT_LT(f.velocity.y, 90.0f);
        EXPECT_LT(std::abs(f.velocity.x), 200.0f);
        EXPECT_EQ(f.emitTimer, 0.1f);
    }
    ASSERT_EQ(audio->plays.size(), 1u);
    // Compared in capitals, so the check does not depend on the letter case in which the factory
    // reports the file.
    std::string path = audio->plays[0].path;
    for (char& c : path)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(path.find("GROUNDEXPL.WAV"), std::string::npos) << audio->plays[0].path;
    EXPECT_EQ(audio->plays[0].position.z, 3.0f);
    EXPECT_EQ(audio->plays[0].minDistance, 1000.0f);
    EXPECT_EQ(audio->plays[0].maxDistance, 5000.0f);
    // The volume is that of the effects group set above, which shows that the sound goes through
    // the installed app.
    EXPECT_EQ(audio->plays[0].volume, 0.5f);

    // The installed services point at the local app, so they are replaced before it goes out of
    // scope.
    InstallGameServices(GameServices{});
    SoundFactory::Clear();
}

TEST_F(ExplosionTest, FragmentsPuffSmokeAndFireOnceTheirTimerPassesZeroAndBlastsEndTogether)
{
    GroundExplosion blasts(10);
    // Two blasts of 0.1 s stand before and after the spawned one of 1 s. Both end in the same
    // update, so removing the first must neither skip the last nor take the middle one.
    blasts.explosions.push_back(GroundBlast{0.1f, {}});
    blasts.Spawn(0, 0, 100, 5, 1.0f);
    blasts.explosions.push_back(GroundBlast{0.1f, {}});
    // Copied, since the update changes the fragment in place.
    const Vector3 v0 = blasts.explosions[1].fragments[0].velocity;
    // A power of two, so the steps are exact in binary: 0.1 s falls to 0.0375 after one update and
    // to -0.025 after two, for the emit timers and the short lives alike.
    const float dt = 0.0625f;
    blasts.Update(&world.camera, dt);  // timer 0.0375
    EXPECT_TRUE(blasts.smoke->GetActive().empty());
    const BlastFragment& f = blasts.explosions[1].fragments[0];
    // Three times the frame time: gravity first, then the move with the new velocity.
    EXPECT_FLOAT_EQ(f.velocity.y, v0.y - 35.0f * 3 * dt);
    EXPECT_FLOAT_EQ(f.position.z, 100.0f + f.velocity.z * 3 * dt);
    // The reference f must not be used after this call, because removing the blast ahead of it
    // shifts the vector.
    blasts.Update(&world.camera, dt);  // timer below 0: one smoke and one fire per fragment
    EXPECT_EQ(blasts.smoke->GetActive().size(), 5u);
    EXPECT_EQ(blasts.fire->GetActive().size(), 5u);
    // The two short blasts both ended in the second update.
    ASSERT_EQ(blasts.explosions.size(), 1u);
    EXPECT_EQ(blasts.explosions[0].fragments.size(), 5u);
}

} // namespace
} // namespace zk
