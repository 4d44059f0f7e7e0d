/*
 * Animates a mesh on the processor: a bone tree moves the vertices and the result is copied into a
 * dynamic vertex buffer for drawing. The constructor flattens the tree into a shared Skeleton,
 * parents ahead of their children, and fills the buffers. AddAnimation ties a set's tracks to
 * bones, Play and Stop change the playback state, and Update carries it through: Advance picks the
 * key frame, PoseBones computes the bone matrices, Skin moves the vertices and uploads them.
 * Render draws what was last uploaded. Clones share the skeleton but have their own buffers,
 * matrices and playback.
 */
#include "engine/render/D3D8SkinMesh.h"

#include "engine/core/Range.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/MeshRegistry.h"
#include "engine/render/MeshRenderer.h"
#include "engine/base/RenderFacility.h"
#include "engine/render/VertexBuffer.h"

#include <cmath>
#include <cstring>

namespace zk {

namespace {

constexpr int MeshVertexFormat = VertexPosition | VertexNormal | VertexTex1;
constexpr int MeshVertexStride = 32;
constexpr int32_t MaxCount = 65535;  // 16-bit indices
constexpr int LockDiscard = 1;

// Appends to the skeleton, so several roots can be collected one after the other. A root A with
// children B and C, where B has a child D, gives the bones A, B, D, C and the parents -1, 0, 1, 0.
// PoseBones depends on a parent's index being smaller than its child's.
void CollectBones(const std::shared_ptr<BoneNode>& root, Skeleton& skeleton)
{
    // Iterative pre-order walk: each node before its children, the children in stored order.
    struct Item {
        BoneNode* node;
        int32_t parent;
    };
    std::vector<Item> stack{{root.get(), -1}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        // A null root or child takes no index, so bones holds no null pointers.
        if (item.node == nullptr) continue;
        const auto index = static_cast<int32_t>(skeleton.bones.size());
        skeleton.bones.push_back(item.node);
        skeleton.parents.push_back(item.parent);
        // Pushed in reverse because the stack hands back the last one first; the first child is
        // then the next to be numbered.
        for (auto it = item.node->children.rbegin(); it != item.node->children.rend(); ++it) {
            stack.push_back({it->get(), index});
        }
    }
}

}  // namespace

// Only registers the mesh and leaves skeleton null. The public constructor and Clone must both set
// it before anything poses or skins.
D3D8SkinMesh::D3D8SkinMesh(MeshRegistry* registry) : registry_(registry)
{
    if (registry_ != nullptr) registry_->Track(this);
}

// With d null the mesh keeps an empty skeleton and zero counts; it has no buffers, but its methods
// still find a skeleton to work on.
D3D8SkinMesh::D3D8SkinMesh(MeshRegistry* registry, MeshData* d) : D3D8SkinMesh(registry)
{
    skeleton = std::make_shared<Skeleton>();
    if (d == nullptr) return;
    textureLoan = d->textureLoan;
    // The division drops an incomplete last triangle: 10 indices give 3 faces, and 9 indices are
    // copied.
    const int32_t faces = static_cast<int32_t>(d->indices.size() / 3);
    const int32_t verts = static_cast<int32_t>(d->vertices.size());

    Skeleton& s = *skeleton;
    s.vertices = d->vertices;
    s.indices.resize(static_cast<size_t>(faces) * 3u);
    for (size_t i = 0; i < s.indices.size(); ++i) {
        // Narrowing keeps the low 16 bits. CreateBuffers refuses more than 65535 vertices, so an
        // index that names a vertex of a drawn mesh fits unchanged.
        s.indices[i] = static_cast<uint16_t>(static_cast<uint32_t>(d->indices[i]) & 0xFFFFu);
    }
    // Sharing the roots keeps the tree alive after d is gone; bones holds plain pointers into it.
    if (!d->frames.empty()) s.roots = d->frames[0].bones;
    for (const auto& root : s.roots) CollectBones(root, s);
    s.influences.resize(s.bones.size());
    for (size_t b = 0; b < s.bones.size(); ++b) {
        for (int32_t v : s.bones[b]->vertexIndices) {
            // Indices outside the mesh are dropped here, which lets Skin use the lists without
            // checking them again.
            if (v >= 0 && v < verts) s.influences[b].push_back(v);
        }
    }
    boneMatrices.assign(s.bones.size(), Matrix());

    vertexCount = verts;
    faceCount = faces;
    // The unmoved vertices are the first output. This must come before CreateBuffers, whose upload
    // does nothing while output_ is empty.
    output_ = s.vertices;
    CreateBuffers();

    RenderFacility* facility = registry_ != nullptr ? registry_->Facility() : nullptr;
    BuildFrames(facility, *d, false, frames);
    for (DeviceFrame& frame : frames) {
        for (DeviceSubset& subset : frame.subsets) {
            subset.vertexBuffer = vertexBuffer;
            subset.indexBuffer = indexBuffer;
        }
    }
    // The subsets' variables stay with the skeleton; the mesh itself has no named sets and no
    // markers, so every GetShaderVars on it answers a substitute.
    s.sets = std::move(d->shaderVarSets);
    // A moved-from container is only certain to be valid, not empty; clearing settles its state
    // for the owner of d.
    d->shaderVarSets.clear();
}

// The buffers go first, while registry_ still leads to the facility. After Detach both steps find
// registry_ null and do nothing.
D3D8SkinMesh::~D3D8SkinMesh()
{
    ReleaseBuffers();
    if (registry_ != nullptr) registry_->Untrack(this);
}

// Needs the counts, the skeleton and output_ to be set already, since it uploads at once. Without
// a facility, or with a count outside 1 to 65535, the buffer pointers stay null and Render draws
// nothing.
void D3D8SkinMesh::CreateBuffers()
{
    if (registry_ == nullptr || registry_->Facility() == nullptr) return;
    if (faceCount <= 0 || vertexCount <= 0 || faceCount > MaxCount || vertexCount > MaxCount) return;
    RenderFacility* facility = registry_->Facility();
    vertexBuffer = facility->CreateDynamicVertexBuffer(MeshVertexFormat, MeshVertexStride, vertexCount);
    indexBuffer = facility->CreateDynamicIndexBuffer(faceCount * 3, vertexCount);
    UploadVertices();
    UploadIndices();
}

void D3D8SkinMesh::ReleaseBuffers()
{
    RenderFacility* facility = registry_ != nullptr ? registry_->Facility() : nullptr;
    if (facility != nullptr) {
        if (vertexBuffer != nullptr) facility->ReleaseDynamicVertexBuffer(vertexBuffer);
        if (indexBuffer != nullptr) facility->ReleaseDynamicIndexBuffer(indexBuffer);
    }
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    // The subsets carry plain copies of the two pointers, so these must be cleared along with the
    // originals.
    for (DeviceFrame& frame : frames) {
        for (DeviceSubset& subset : frame.subsets) {
            subset.vertexBuffer = nullptr;
            subset.indexBuffer = nullptr;
        }
    }
}

// ReleaseBuffers reaches the facility through registry_, so the pointer may be cleared only
// afterwards. The destructor then no longer calls Untrack.
void D3D8SkinMesh::Detach()
{
    ReleaseBuffers();
    registry_ = nullptr;
}

void D3D8SkinMesh::UploadVertices()
{
    if (vertexBuffer == nullptr || output_.empty()) return;
    const Range all{0, static_cast<int32_t>(output_.size())};
    // The lock discards the old contents, so the whole range has to be written again. If the lock
    // fails, output_ still holds the pose and the next Skin uploads anew.
    if (vertexBuffer->Lock(&all, LockDiscard) != LockOk) return;
    for (size_t i = 0; i < output_.size(); ++i) {
        std::memcpy(vertexBuffer->VertexAt(static_cast<int>(i)), &output_[i], sizeof(MeshVertex));
    }
    vertexBuffer->Unlock();
}

void D3D8SkinMesh::UploadIndices()
{
    if (indexBuffer == nullptr || !skeleton || skeleton->indices.empty()) return;
    const Range all{0, static_cast<int32_t>(skeleton->indices.size())};
    if (indexBuffer->Lock(&all, LockDiscard) != LockOk) return;
    for (size_t i = 0; i < skeleton->indices.size(); ++i) {
        indexBuffer->IndexAt(static_cast<int>(i)) = skeleton->indices[i];
    }
    indexBuffer->Unlock();
}

// Only the device side is given up. The buffer objects stay, so the pointers held by the subsets
// remain good across the reset.
void D3D8SkinMesh::OnDeviceLost()
{
    if (vertexBuffer != nullptr) vertexBuffer->ReleaseDevice();
    if (indexBuffer != nullptr) indexBuffer->ReleaseDevice();
}

void D3D8SkinMesh::OnDeviceReset()
{
    if (vertexBuffer != nullptr && !vertexBuffer->deviceVertices) vertexBuffer->Create();
    if (indexBuffer != nullptr && !indexBuffer->deviceIndices) indexBuffer->Create();
    // The indices do not change with the pose and are otherwise written only by CreateBuffers, so
    // they must be restored here.
    UploadIndices();
    // The pose of the current bone matrices.
    Skin();
}

// ---------------------------------------------------------------- animation

AnimationBinding* D3D8SkinMesh::FindBinding(const AnimationSet* set) const
{
    // Takes the oldest match. A set added twice has two bindings, and RemoveAnimation also takes
    // the oldest one first.
    for (const auto& binding : bindings) {
        if (binding->set == set) return binding.get();
    }
    return nullptr;
}

// Changes the matrices only; output_ and the vertex buffer keep the last pose until Skin runs
// again.
void D3D8SkinMesh::ResetBoneMatrices()
{
    for (Matrix& m : boneMatrices) m = Matrix();
}

// Matches names once, so that posing need only compare pointers. A track without a bone of its
// name stays null; when two tracks share a name, the first gets the bone.
void D3D8SkinMesh::AddAnimation(AnimationSet* set)
{
    if (set == nullptr) return;
    auto binding = std::make_unique<AnimationBinding>();
    binding->set = set;
    binding->byTrack.assign(set->trackNames.size(), nullptr);
    // A later bone of the same name wins the track.
    for (BoneNode* bone : skeleton->bones) {
        for (size_t k = 0; k < set->trackNames.size(); ++k) {
            if (set->trackNames[k] == bone->name) {
                binding->byTrack[k] = bone;
                break;
            }
        }
    }
    bindings.push_back(std::move(binding));
}

void D3D8SkinMesh::RemoveAnimation(AnimationSet* set)
{
    for (auto it = bindings.begin(); it != bindings.end(); ++it) {
        if ((*it)->set != set) continue;
        AnimationBinding* gone = it->get();
        // Nothing may keep playing from a binding that no longer exists: the playing one stops as
        // Stop(false) does, the queued one is cancelled.
        if (current.binding == gone) {
            current = Playback{};
            ResetBoneMatrices();
        }
        if (queued.binding == gone) queued = Playback{};
        // The erase destroys the binding, so the two playbacks had to be compared with its address
        // before this.
        bindings.erase(it);
        return;
    }
}

bool D3D8SkinMesh::HasAnimation(AnimationSet* set) { return FindBinding(set) != nullptr; }

// Queueing waits only behind a counted animation. If the current one is idle or endless, the new
// one replaces it at once, even with queue set. An unknown set changes nothing.
void D3D8SkinMesh::Play(AnimationSet* set, int32_t loops, bool queue)
{
    AnimationBinding* binding = FindBinding(set);
    if (binding == nullptr) return;
    // Every negative count means for ever; below -1 it would never run out.
    if (loops < 0) loops = -1;
    if (queue && current.loops > 0) {
        if (current.binding == binding) {
            // Queueing the set that is already playing extends it: 2 passes left plus 3 make 5,
            // and -1 makes it endless.
            current.loops = loops == -1 ? -1 : current.loops + loops;
        } else {
            // There is one place in the queue; a later request replaces the waiting one.
            queued = Playback{0, 0.0f, loops, binding};
        }
        return;
    }
    ResetBoneMatrices();
    current = Playback{0, 0.0f, loops, binding};
    queued.loops = 0;
}

void D3D8SkinMesh::Stop(bool finishCycle)
{
    if (!finishCycle) {
        // The queue is left alone, so a waiting animation starts with the next Update.
        current.loops = 0;
        ResetBoneMatrices();
        return;
    }
    if (current.binding == nullptr) return;
    if (current.loops < 1) current.loops = 1;
}

// The queued animation takes over on the Update after the one that ended the current animation, so
// the final key frame is shown once in between. No matrix reset is needed at the change, because
// PoseBones writes the matrix of every bone.
void D3D8SkinMesh::Update(float dt)
{
    if (current.loops == 0) {
        if (queued.loops != 0) {
            current = queued;
            queued.loops = 0;
        }
        // Idle meshes cost no skinning; the buffer keeps the last vertices.
        if (current.loops == 0) return;
    }
    if (current.binding == nullptr) {
        current.loops = 0;
        return;
    }
    Advance(dt);
    PoseBones();
    Skin();
}

// Moves the playback on by dt and settles which key frame is shown. p.time counts from the start
// of the current key frame, not of the animation.
void D3D8SkinMesh::Advance(float dt)
{
    Playback& p = current;
    const std::vector<KeyFrame>& keys = p.binding->set->keyFrames;
    const auto n = static_cast<int32_t>(keys.size());
    if (n == 0) {
        // Nothing to show: the animation ends at once.
        p = Playback{0, 0.0f, 0, p.binding};
        return;
    }
    if (p.keyFrame < 0 || p.keyFrame >= n) p.keyFrame = 0;
    p.time += dt;

    double total = 0.0;
    // Negative durations count as zero, matching the stepping below, which takes no time off for
    // them.
    for (const KeyFrame& key : keys) total += key.duration > 0.0f ? key.duration : 0.0f;
    if (!(total > 0.0)) {
        // No key frame takes time, so no amount of time could end a pass: playing for ever holds
        // the key frame, a counted animation ends on the last one.
        if (p.loops == -1) {
            p.time = 0.0f;
        } else {
            p.loops = 0;
            p.time = 0.0f;
            p.keyFrame = n - 1;
        }
        return;
    }
    // Whole passes are taken in one step, so a long frame cannot make the stepping run long.
    if (p.time >= total) {
        // Leaves one to two passes for the stepping, which finds the exact key frame. With a total
        // of 2 s, a time of 7 s and 5 loops, passes is 3, so 2 are skipped: 3 loops and 3 s
        // remain. Skipping whole passes does not move the key frame.
        const double passes = std::floor(static_cast<double>(p.time) / total);
        if (p.loops == -1) {
            p.time = static_cast<float>(static_cast<double>(p.time) - (passes - 1.0) * total);
        } else if (passes - 1.0 < static_cast<double>(p.loops)) {
            const auto skipped = static_cast<int32_t>(passes - 1.0);
            p.loops -= skipped;
            p.time = static_cast<float>(static_cast<double>(p.time) - skipped * total);
        } else {
            p.loops = 0;
            p.time = 0.0f;
            p.keyFrame = n - 1;
            return;
        }
    }
    // Key frames without time are passed over; each step consumes a positive duration or moves
    // to a frame that does, and a pass holds at least one that does.
    while (p.time >= keys[static_cast<size_t>(p.keyFrame)].duration) {
        const float duration = keys[static_cast<size_t>(p.keyFrame)].duration;
        // With durations 0.5, 0 and 1 and a time of 0.7 from the first key frame, 0.5 is taken
        // off, the second is passed over and the third is held with 0.2.
        if (duration > 0.0f) p.time -= duration;
        ++p.keyFrame;
        if (p.keyFrame >= n) {
            p.keyFrame = 0;
            if (p.loops != -1) {
                --p.loops;
                if (p.loops <= 0) {
                    // A finished animation rests on its last key frame, not the first, and Update
                    // still poses and skins it this once.
                    p.loops = 0;
                    p.time = 0.0f;
                    p.keyFrame = n - 1;
                    return;
                }
            }
        }
    }
}

// Combines each bone's key frame matrix with its parent's finished matrix in one forward pass.
// Matrices are taken from a single key frame, without blending towards the next. With no valid key
// frame the whole tree ends up at identity.
void D3D8SkinMesh::PoseBones()
{
    const AnimationBinding* binding = current.binding;
    const KeyFrame* key = nullptr;
    if (binding != nullptr) {
        const std::vector<KeyFrame>& keys = binding->set->keyFrames;
        if (current.keyFrame >= 0 && static_cast<size_t>(current.keyFrame) < keys.size()) {
            key = &keys[static_cast<size_t>(current.keyFrame)];
        }
    }
    const Matrix identity;
    const Skeleton& s = *skeleton;
    for (size_t b = 0; b < s.bones.size(); ++b) {
        const int32_t parent = s.parents[b];
        const Matrix& parentMatrix = parent < 0 ? identity : boneMatrices[static_cast<size_t>(parent)];
        const Matrix* track = nullptr;
        if (key != nullptr) {
            for (size_t k = 0; k < binding->byTrack.size(); ++k) {
                if (binding->byTrack[k] != s.bones[b]) continue;
                // A key frame with fewer matrices than tracks leaves the rest unmoved.
                if (k < key->matrices.size()) track = &key->matrices[k];
                // AddAnimation gives a bone at most one track, so the search can end at the first
                // match.
                break;
            }
        }
        if (track != nullptr) {
            // The parent's index is below b, so the result does not overwrite the matrix it is
            // being computed from.
            track->Multiply(boneMatrices[b], parentMatrix);
        } else {
            boneMatrices[b] = parentMatrix;
        }
    }
}

void D3D8SkinMesh::Skin()
{
    const Skeleton& s = *skeleton;
    // Starting from the unmoved vertices on each call keeps rounding errors from building up over
    // the updates.
    output_.assign(s.vertices.begin(), s.vertices.end());
    if (!s.bones.empty()) {
        // Every influence has weight 1; a vertex moved by several bones takes their mean, so it
        // still moves rigidly when the bones agree. Vertices no bone holds stay where they are.
        std::vector<Vector3>& positions = positions_;
        std::vector<Vector3>& normals = normals_;
        std::vector<int32_t>& counts = counts_;
        positions.assign(s.vertices.size(), Vector3());
        normals.assign(s.vertices.size(), Vector3());
        counts.assign(s.vertices.size(), 0);
        for (size_t b = 0; b < s.bones.size(); ++b) {
            const Matrix& m = boneMatrices[b];
            for (int32_t v : s.influences[b]) {
                const MeshVertex& source = s.vertices[static_cast<size_t>(v)];
                Vector3 p;
                Vector3 nrm;
                m.TransformCoord(p, source.position);
                m.TransformNormal(nrm, source.normal);
                positions[static_cast<size_t>(v)] = positions[static_cast<size_t>(v)] + p;
                normals[static_cast<size_t>(v)] = normals[static_cast<size_t>(v)] + nrm;
                ++counts[static_cast<size_t>(v)];
            }
        }
        for (size_t v = 0; v < output_.size(); ++v) {
            // Keeps the copied vertex and also avoids dividing by zero.
            if (counts[v] == 0) continue;
            // Two bones that take a vertex to x = 2 and x = 4 sum to 6; scaled by 0.5 it lands on
            // 3. Normals are averaged alike and not brought back to unit length.
            const float scale = 1.0f / static_cast<float>(counts[v]);
            output_[v].position = positions[v] * scale;
            output_[v].normal = normals[v] * scale;
        }
    }
    UploadVertices();
}

// ---------------------------------------------------------------- drawing, cloning

void D3D8SkinMesh::Render()
{
    // The subsets point to these same two buffers, so this check also covers the dereferences in
    // the loop.
    if (registry_ == nullptr || vertexBuffer == nullptr || indexBuffer == nullptr) return;
    RenderFacility* facility = registry_->Facility();
    MeshRenderer* renderer = registry_->Renderer();
    if (facility == nullptr || renderer == nullptr) return;
    for (const DeviceFrame& frame : frames) {
        for (const DeviceSubset& subset : frame.subsets) {
            // A null material or shader leaves in force what was set before, possibly by an
            // earlier subset.
            if (subset.material != nullptr) facility->SetMaterial(subset.material);
            if (subset.shader != nullptr) facility->SetShader(subset.shader);
            facility->SetShaderVars(subset.vars);
            renderer->DrawIndexed(subset.vertexBuffer->GetResource(), subset.indexBuffer->GetResource(),
                                  subset.ranges);
        }
    }
}

Mesh* D3D8SkinMesh::Clone()
{
    // The registry lists the clone for device resets; only the caller owns it.
    auto clone = std::unique_ptr<D3D8SkinMesh>(new D3D8SkinMesh(registry_));
    // Animations and playback are not copied: the clone starts idle and needs its own AddAnimation
    // calls.
    clone->skeleton = skeleton;
    clone->textureLoan = textureLoan;
    clone->boneMatrices.assign(boneMatrices.size(), Matrix());
    clone->vertexCount = vertexCount;
    clone->faceCount = faceCount;
    clone->output_ = output_;
    // Must follow the counts, skeleton and output_ it reads. The clone starts with the vertices of
    // the source's present pose.
    clone->CreateBuffers();
    clone->frames = frames;
    // The copied subsets still name the source's buffers; without this the clone would draw the
    // source's pose, and from released buffers once the source is gone.
    for (DeviceFrame& frame : clone->frames) {
        for (DeviceSubset& subset : frame.subsets) {
            subset.vertexBuffer = clone->vertexBuffer;
            subset.indexBuffer = clone->indexBuffer;
        }
    }
    return clone.release();
}

}  // namespace zk
