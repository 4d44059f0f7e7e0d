/*
 * Tests skinned meshes: how a bone tree becomes a skeleton, how animation sets are bound, played,
 * queued and removed, and how the posed vertices are drawn. SkinRig builds a three-quad model with
 * QuadMeshBuilder and has MeshTestFacility create the mesh from it. A typical test adds a set,
 * plays it and calls Update, which advances the key frame; the effect is read from current,
 * queued, boneMatrices or SkinnedVertices(). A set has to be added before Play accepts it.
 */
#include "engine/render/D3D8SkinMesh.h"
#include "engine/render/tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace zk {
namespace {

using meshtest::LogLines;
using meshtest::MeshTestFacility;
using meshtest::QuadMeshBuilder;
using meshtest::RecordingMeshRenderer;

// Makes a root bone. A frame holds its roots by shared_ptr, while Child returns the unique_ptr
// that a parent's children list takes.
std::shared_ptr<BoneNode> Bone(const char* name, std::vector<int32_t> vertices)
{
    auto bone = std::make_shared<BoneNode>();
    bone->name = name;
    bone->vertexIndices = std::move(vertices);
    return bone;
}

std::unique_ptr<BoneNode> Child(const char* name, std::vector<int32_t> vertices)
{
    auto bone = std::make_unique<BoneNode>();
    bone->name = name;
    bone->vertexIndices = std::move(vertices);
    return bone;
}

Matrix Translation(float x, float y, float z)
{
    Matrix m;
    m.SetTranslation(x, y, z);
    return m;
}

// Three quads; a root bone "hull" with children "left" (quad 1) and "right" (quad 2, with a
// grandchild "tip" holding nothing); the root itself holds quad 0.
struct SkinRig {
    SkinRig()
    {
        // The facility got the renderer's address when it was constructed; the pointer back can
        // only be set once both exist.
        renderer.facility = &facility;
        const int m = b.Material(1);
        const int s = b.Shader(false);
        const int set = b.Set("Modulate");
        // Only the first subset names the set; the other two pass -1 in its place.
        b.Subset(m, s, set);
        b.Subset(m, s, -1);
        b.Subset(m, s, -1);
        // A quad has four vertices, so quad n owns the indices 4n to 4n + 3.
        auto root = Bone("hull", {0, 1, 2, 3});
        root->children.push_back(Child("left", {4, 5, 6, 7}));
        auto right = Child("right", {8, 9, 10, 11});
        right->children.push_back(Child("tip", {}));
        root->children.push_back(std::move(right));
        // Bones in frame 0 are what makes CreateMesh return a D3D8SkinMesh; the first test shows
        // that a model without them gives another kind.
        b.data.frames[0].flags |= FrameHasBones;
        b.data.frames[0].bones.push_back(std::move(root));
        Mesh* made = facility.CreateMesh(&b.data);
        // Null if the facility made another kind of mesh. The rig borrows the pointer and does not
        // delete it.
        mesh = dynamic_cast<D3D8SkinMesh*>(made);
    }

    // Three key frames of 0.5 s moving the root along x by 1, 2 and 3.
    AnimationSet RootSet(float duration = 0.5f, int keys = 3)
    {
        AnimationSet set;
        set.trackNames = {"hull"};
        // Frame k moves the root by k + 1, so a position alone tells which frame is showing: x = 3
        // means frame 2. With the defaults one pass lasts 3 x 0.5 = 1.5 s.
        for (int k = 0; k < keys; ++k) set.keyFrames.push_back(KeyFrame{duration, {Translation(float(k + 1), 0, 0)}});
        return set;
    }

    // Declared before the facility, which is given its address, and so destroyed after it.
    RecordingMeshRenderer renderer;
    MeshTestFacility facility{&renderer};
    QuadMeshBuilder b;
    D3D8SkinMesh* mesh = nullptr;
};

TEST(SkinMesh, OnlyAModelWithBonesInFrameZeroIsSkinned)
{
    MeshTestFacility facility;
    QuadMeshBuilder plain;
    plain.Subset(plain.Material(1), plain.Shader(false), -1);
    EXPECT_EQ(dynamic_cast<D3D8SkinMesh*>(facility.CreateMesh(&plain.data)), nullptr);

    SkinRig rig;
    ASSERT_NE(rig.mesh, nullptr);
    std::vector<std::string> names;
    for (const BoneNode* bone : rig.mesh->GetSkeleton()->bones) names.emplace_back(bone->name.View());
    EXPECT_EQ(names, (std::vector<std::string>{"hull", "left", "right", "tip"}));
    // Parents are indices into bones, with -1 for the root: tip's parent is 2, which is right.
    EXPECT_EQ(rig.mesh->GetSkeleton()->parents, (std::vector<int32_t>{-1, 0, 0, 2}));
    EXPECT_EQ(rig.mesh->boneMatrices.size(), 4u);
    EXPECT_EQ(rig.facility.registry.SkinnedMeshes().size(), 1u);
}

TEST(SkinMesh, ARootTrackMovesTheWholeModelAndTheChildrenFollow)
{
    SkinRig rig;
    AnimationSet set;
    set.trackNames = {"hull", "right"};
    set.keyFrames.push_back(KeyFrame{1.0f, {Translation(10, 0, 0), Translation(0, 5, 0)}});
    rig.mesh->AddAnimation(&set);
    rig.mesh->Play(&set, 1, false);
    // This is a quarter of the single 1 s key frame, yet the full translations apply, since poses
    // are not blended over time.
    rig.mesh->Update(0.25f);

    const auto& out = rig.mesh->SkinnedVertices();
    const auto& in = rig.b.data.vertices;
    for (size_t v = 0; v < 12; ++v) {
        // Vertices 8 to 11 get (10, 0, 0) from hull and (0, 5, 0) from their own track; vertices 0
        // to 7 take hull's move alone, because left has no track.
        const float dy = v >= 8 ? 5.0f : 0.0f;  // "right" adds its own track after its parent's
        EXPECT_FLOAT_EQ(out[v].position.x, in[v].position.x + 10.0f) << v;
        EXPECT_FLOAT_EQ(out[v].position.y, in[v].position.y + dy) << v;
        // A translation must leave the normal as it was.
        EXPECT_FLOAT_EQ(out[v].normal.z, -1.0f);
    }
}

TEST(SkinMesh, PassesAndKeyFramesStepWithoutInterpolation)
{
    SkinRig rig;
    AnimationSet set = rig.RootSet();
    rig.mesh->AddAnimation(&set);
    rig.mesh->Play(&set, 2, false);

    // One 1.5 s pass is used up, which takes loops from 2 to 1 and leaves 0.1 s in frame 0. The
    // remainder is the result of float arithmetic, hence the tolerance.
    rig.mesh->Update(1.6f);
    EXPECT_EQ(rig.mesh->current.keyFrame, 0);
    EXPECT_NEAR(rig.mesh->current.time, 0.1f, 1e-5f);
    EXPECT_EQ(rig.mesh->current.loops, 1);
    EXPECT_FLOAT_EQ(rig.mesh->SkinnedVertices()[0].position.x, 1.0f);

    // 0.1 + 1.5 = 1.6 s overruns the last pass: the excess is dropped and time becomes exactly 0
    // on the last key frame.
    rig.mesh->Update(1.5f);
    EXPECT_EQ(rig.mesh->current.loops, 0);
    EXPECT_EQ(rig.mesh->current.keyFrame, 2);
    EXPECT_EQ(rig.mesh->current.time, 0.0f);
    EXPECT_FLOAT_EQ(rig.mesh->SkinnedVertices()[0].position.x, 3.0f);

    // Ended: later updates keep the last pose.
    rig.mesh->Update(0.7f);
    EXPECT_EQ(rig.mesh->current.keyFrame, 2);
    EXPECT_FLOAT_EQ(rig.mesh->SkinnedVertices()[0].position.x, 3.0f);
}

TEST(SkinMesh, ForeverLoopsUntilStopFinishesThePass)
{
    SkinRig rig;
    AnimationSet set = rig.RootSet();
    rig.mesh->AddAnimation(&set);
    rig.mesh->Play(&set, -1, false);
    // 1500.75 s is 1000 passes of 1.5 s plus 0.75 s, which lands 0.25 s into frame 1. The endless
    // count stays at -1.
    rig.mesh->Update(1500.75f);  // a thousand passes in one step end at once, at the right place
    EXPECT_EQ(rig.mesh->current.loops, -1);
    EXPECT_EQ(rig.mesh->current.keyFrame, 1);

    // Stop(true) turns the endless count into one remaining pass. 0.25 + 0.5 s then reaches frame
    // 2 with 0.25 s used, and the next 0.5 s runs past its end.
    rig.mesh->Stop(true);
    EXPECT_EQ(rig.mesh->current.loops, 1);
    rig.mesh->Update(0.5f);
    EXPECT_EQ(rig.mesh->current.keyFrame, 2);
    rig.mesh->Update(0.5f);
    EXPECT_EQ(rig.mesh->current.loops, 0);
    EXPECT_EQ(rig.mesh->current.keyFrame, 2);

    rig.mesh->Play(&set, -1, false);
    // 0.6 s is in frame 1, where the root sits at x = 2, so the zero translations below show that
    // Stop(false) resets the bones at once.
    rig.mesh->Update(0.6f);
    rig.mesh->Stop(false);
    EXPECT_EQ(rig.mesh->current.loops, 0);
    for (const Matrix& m : rig.mesh->boneMatrices) EXPECT_FLOAT_EQ(m.m[3][0], 0.0f);
}

TEST(SkinMesh, PlayQueuedAddsPassesOrQueuesAnotherSet)
{
    SkinRig rig;
    AnimationSet a = rig.RootSet();
    AnimationSet b = rig.RootSet();
    AnimationSet neverAdded = rig.RootSet();
    // Gives b a first pose that a never shows, so the final position tells which set is playing.
    b.keyFrames[0].matrices[0] = Translation(-7, 0, 0);
    rig.mesh->AddAnimation(&a);
    rig.mesh->AddAnimation(&b);

    // A set without a binding is ignored by Play, so nothing starts.
    rig.mesh->Play(&neverAdded, 1, false);
    EXPECT_EQ(rig.mesh->current.loops, 0);

    rig.mesh->Play(&a, 1, false);
    // Queueing the set that is already playing adds its passes, 1 + 1 = 2; a different set goes
    // into queued instead.
    rig.mesh->Play(&a, 1, true);
    EXPECT_EQ(rig.mesh->current.loops, 2);
    rig.mesh->Play(&b, 1, true);
    EXPECT_EQ(rig.mesh->queued.loops, 1);
    EXPECT_EQ(rig.mesh->current.binding->set, &a);

    // Two passes of 1.5 s fit exactly. The finished set stays current until the following Update
    // takes over the queued one.
    rig.mesh->Update(3.0f);  // both passes of a
    EXPECT_EQ(rig.mesh->current.loops, 0);
    EXPECT_EQ(rig.mesh->current.binding->set, &a);
    rig.mesh->Update(0.1f);  // b starts in the next update
    EXPECT_EQ(rig.mesh->current.binding->set, &b);
    EXPECT_EQ(rig.mesh->queued.loops, 0);
    EXPECT_FLOAT_EQ(rig.mesh->SkinnedVertices()[0].position.x, -7.0f);
}

// Durations that take no time used to keep the stepping going for ever, and a set without key
// frames was read past its end.
TEST(SkinMesh, KeyFramesWithoutTimeAndEmptySetsEndTheStepping)
{
    // loops is what Play receives; the two After fields are compared with current once both
    // updates have run.
    struct Case {
        std::vector<float> durations;
        int32_t loops;
        int32_t loopsAfter;
        int32_t keyFrameAfter;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, -1, -1, 0},  // holds for ever
        {{0.0f, 0.0f, 0.0f}, 2, 0, 2},    // ends on the last key frame
        {{-1.0f}, 1, 0, 0},
        {{0.0f, 0.5f, 0.0f}, -1, -1, 1},  // the timeless frames are passed over
        {{}, 1, 0, 0},                    // nothing to play
        {{}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SkinRig rig;
        AnimationSet set;
        set.trackNames = {"hull"};
        for (float d : c.durations) set.keyFrames.push_back(KeyFrame{d, {Translation(1, 0, 0)}});
        rig.mesh->AddAnimation(&set);
        rig.mesh->Play(&set, c.loops, false);
        // Two updates, so that an ended case is also shown to stay ended. For {0, 0.5, 0} the
        // first leaves 0.2 s in frame 1; the second makes that 0.9 s, spends 0.5 s on finishing
        // the frame and comes round to frame 1 again with 0.4 s.
        rig.mesh->Update(0.7f);
        rig.mesh->Update(0.7f);
        EXPECT_EQ(rig.mesh->current.loops, c.loopsAfter) << c.durations.size();
        EXPECT_EQ(rig.mesh->current.keyFrame, c.keyFrameAfter) << c.durations.size();
    }
}

TEST(SkinMesh, KeyFramesWithFewerMatricesThanTracksLeaveTheRestUnmoved)
{
    SkinRig rig;
    AnimationSet set;
    set.trackNames = {"left", "hull"};
    // One matrix for two tracks: it belongs to track 0, left, and hull has none. Quad 0 therefore
    // stays at z = 0 while quad 1 moves by 4.
    set.keyFrames.push_back(KeyFrame{1.0f, {Translation(0, 0, 4)}});
    rig.mesh->AddAnimation(&set);
    rig.mesh->Play(&set, 1, false);
    rig.mesh->Update(0.1f);
    EXPECT_FLOAT_EQ(rig.mesh->SkinnedVertices()[0].position.z, 0.0f);
    EXPECT_FLOAT_EQ(rig.mesh->SkinnedVertices()[4].position.z, 4.0f);
}

TEST(SkinMesh, RemovingThePlayingOrQueuedAnimationLeavesNoBindingBehind)
{
    SkinRig rig;
    AnimationSet a = rig.RootSet();
    AnimationSet b = rig.RootSet();
    AnimationSet c = rig.RootSet();
    rig.mesh->AddAnimation(&a);
    rig.mesh->AddAnimation(&b);
    rig.mesh->AddAnimation(&c);
    rig.mesh->Play(&b, 1, false);
    // c waits behind b, so the three removals below meet three different cases: idle, queued and
    // playing.
    rig.mesh->Play(&c, 1, true);

    // Removing another binding keeps the playing and queued ones valid.
    rig.mesh->RemoveAnimation(&a);
    EXPECT_FALSE(rig.mesh->HasAnimation(&a));
    rig.mesh->Update(0.1f);
    EXPECT_EQ(rig.mesh->current.binding->set, &b);
    EXPECT_EQ(rig.mesh->queued.binding->set, &c);

    // Removing the queued set clears queued alone; removing the playing one then ends playback and
    // clears current, so neither slot keeps a pointer to a binding that is gone.
    rig.mesh->RemoveAnimation(&c);
    EXPECT_EQ(rig.mesh->queued.loops, 0);
    EXPECT_EQ(rig.mesh->queued.binding, nullptr);
    rig.mesh->RemoveAnimation(&b);
    EXPECT_EQ(rig.mesh->current.loops, 0);
    EXPECT_EQ(rig.mesh->current.binding, nullptr);
    // Both calls have to cope with a null current.binding.
    rig.mesh->Update(0.5f);
    rig.mesh->Stop(true);  // nothing is playing and no binding is left
    EXPECT_EQ(rig.mesh->current.loops, 0);
    EXPECT_TRUE(rig.mesh->bindings.empty());
}

TEST(SkinMesh, AddingASetTwiceUsesTheFirstBindingAndTheLaterBoneOfANameWins)
{
    SkinRig rig;
    rig.mesh->GetSkeleton()->bones[3]->name = "left";  // "tip" renamed: two bones named "left"
    AnimationSet set;
    set.trackNames = {"left"};
    rig.mesh->AddAnimation(&set);
    rig.mesh->AddAnimation(&set);
    ASSERT_EQ(rig.mesh->bindings.size(), 2u);
    // Names are matched when the set is added, which is after the rename, and bone 3 takes the
    // place of bone 1 as the match.
    EXPECT_EQ(rig.mesh->bindings[0]->byTrack[0], rig.mesh->GetSkeleton()->bones[3]);
    // Each add made a binding of its own and the removal takes away one, so the set still counts
    // as present.
    rig.mesh->RemoveAnimation(&set);
    EXPECT_TRUE(rig.mesh->HasAnimation(&set));
}

TEST(SkinMesh, SkinnedMeshesHaveNoNamedSets)
{
    SkinRig rig;
    LogLines log;
    // Modulate is a set of this model, yet looking it up yields a substitute just as for Fader,
    // with one log line per name.
    for (const char* name : {"Modulate", "Fader"}) {
        EXPECT_NE(rig.mesh->GetShaderVars(name), nullptr);
        EXPECT_EQ(log.Count(std::string("MESH: Creating substitute shadervars for '") + name +
                            "' to prevent crash. NOT FUNCTIONAL!"),
                  1);
    }
    // The subsets keep the record's set, held by the skeleton.
    ASSERT_EQ(rig.mesh->GetSkeleton()->sets.size(), 1u);
    // The pointers are the same: the subset borrows the object the skeleton owns.
    EXPECT_EQ(rig.mesh->frames[0].subsets[0].vars, rig.mesh->GetSkeleton()->sets[0].vars.get());
}

TEST(SkinMesh, RenderDrawsEverySubsetFromTheOutputBuffers)
{
    SkinRig rig;
    rig.facility.calls.clear();
    rig.mesh->Render();
    ASSERT_EQ(rig.renderer.draws.size(), 3u);
    for (const auto& draw : rig.renderer.draws) {
        // The draw has to use the mesh's own vertex buffer, compared here by address.
        EXPECT_EQ(draw.vertices, reinterpret_cast<const DeviceResource*>(rig.mesh->vertexBuffer->GetResource()));
    }
    // Three subsets of one quad each, with two triangles per quad.
    EXPECT_EQ(rig.renderer.primitives, 6);
    EXPECT_EQ(rig.renderer.prepares, 3);
}

// A clone is listed for device resets but owned by its caller alone: it is deleted once, by its
// caller, and a clone that outlives the facility is left with nothing to free.
TEST(SkinMesh, AClonesOwnershipStaysWithItsCaller)
{
    RecordingMeshRenderer renderer;
    // Declared outside the block so that it outlives the rig and its facility.
    std::unique_ptr<Mesh> survivor;
    {
        SkinRig rig;
        AnimationSet set = rig.RootSet();
        rig.mesh->AddAnimation(&set);
        rig.mesh->Play(&set, -1, false);
        rig.mesh->Update(0.6f);

        std::unique_ptr<Mesh> clone(rig.mesh->Clone());
        auto* skinClone = static_cast<D3D8SkinMesh*>(clone.get());
        // The skeleton is shared, but the vertex buffer and the animation state are the clone's
        // own: it starts with no bindings and nothing playing, although the original is in the
        // middle of an endless loop.
        EXPECT_EQ(skinClone->GetSkeleton(), rig.mesh->GetSkeleton());
        EXPECT_NE(skinClone->vertexBuffer, rig.mesh->vertexBuffer);
        EXPECT_FALSE(skinClone->HasAnimation(&set));
        EXPECT_EQ(skinClone->current.loops, 0);
        // LiveSkinnedMeshes includes clones, while SkinnedMeshes lists just the mesh the facility
        // created. Each mesh accounts for two live buffers: 4 with the clone, 2 after it is
        // deleted.
        EXPECT_EQ(rig.facility.registry.LiveSkinnedMeshes().size(), 2u);
        EXPECT_EQ(rig.facility.registry.SkinnedMeshes().size(), 1u);
        EXPECT_EQ(rig.facility.liveBuffers, 4);

        clone.reset();
        EXPECT_EQ(rig.facility.registry.LiveSkinnedMeshes().size(), 1u);
        EXPECT_EQ(rig.facility.liveBuffers, 2);

        survivor.reset(rig.mesh->Clone());
        // The survivor is alive during this lost and reset pair, so the registry goes through it
        // with a clone listed.
        rig.facility.registry.OnDeviceLost();
        rig.facility.registry.OnDeviceReset();
    }
    // The facility is gone and the vertex buffer pointer is null, so both calls have to manage
    // without buffers; the clone's frames are still there.
    survivor->Update(0.1f);
    survivor->Render();
    EXPECT_EQ(static_cast<D3D8SkinMesh*>(survivor.get())->vertexBuffer, nullptr);
    EXPECT_EQ(survivor->frames.size(), 1u);
}

}  // namespace
}  // namespace zk
