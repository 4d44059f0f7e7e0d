#pragma once

#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"
#include "engine/render/DrawRange.h"
#include "engine/render/MeshData.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class DynamicIndexBuffer;
class DynamicVertexBuffer;
class Material;
class RenderFacility;
class Shader;
struct ShaderVars;

// A drawable piece of a device frame, with the facility's shared material and shader.
struct DeviceSubset {
    DynamicVertexBuffer* vertexBuffer = nullptr;  // the skinned mesh's output; null in a static mesh
    DynamicIndexBuffer* indexBuffer = nullptr;
    Material* material = nullptr;
    Shader* shader = nullptr;
    ShaderVars* vars = nullptr;  // null = defaults
    std::vector<DrawRange> ranges;
};

// A frame of a device mesh. The game reads frame 0: the radius of bounds as the model's size and
// its points for the model's bounding box.
struct DeviceFrame {
    SharedString name;
    Vector3 position;
    Quaternion rotation;
    int32_t flags = 0;
    MeshBounds bounds;
    std::vector<Vector3> points;
    std::vector<int32_t> triangles;
    std::vector<DeviceSubset> subsets;
    std::vector<std::shared_ptr<BoneNode>> bones;  // shared with the record and the clones
};

// Key-framed animation data a caller hands to a skinned mesh; the caller keeps it alive while
// any mesh holds a binding to it.
struct KeyFrame {
    float duration = 0.0f;          // seconds
    std::vector<Matrix> matrices;   // one per track, in the order of trackNames
};

struct AnimationSet {
    std::vector<SharedString> trackNames;
    std::vector<KeyFrame> keyFrames;
};

// What the game draws. Objects draw it with the transform stack's current matrix as the world
// matrix. Main thread only.
class Mesh {
public:
    Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Advances an animation.
    virtual void Update(float dt) = 0;
    virtual void Render() = 0;
    // A box in model space around every vertex Render draws; false when the mesh cannot tell
    // (no draw of it may then be left out by its place).
    virtual bool DrawnBox(Vector3& low, Vector3& high) const
    {
        (void)low;
        (void)high;
        return false;
    }
    // The most texels of a stage-0 texture that one radian of view spans anywhere on the mesh,
    // seen from eye (in model space): a bound, from each triangle's stretch, its farthest corner
    // and its slant to the eye. Infinite where a triangle is seen edge on; 0 when the mesh
    // cannot tell or reads no texture.
    virtual float TexelsPerRadian(const Vector3& eye) const
    {
        (void)eye;
        return 0.0f;
    }
    virtual ~Mesh();
    // A new mesh of the same class sharing the heavy device data; the caller owns it.
    virtual Mesh* Clone() = 0;
    virtual void AddAnimation(AnimationSet*) {}
    virtual void RemoveAnimation(AnimationSet*) {}
    virtual void Play(AnimationSet*, int32_t, bool) {}
    virtual void Stop(bool) {}
    virtual bool HasAnimation(AnimationSet*) { return false; }
    virtual void Unused(void*) {}

    // The named set (exact, case-sensitive). Without one a substitute with the default values
    // that no subset uses, so the caller's changes show nowhere; the mesh keeps the substitutes.
    ShaderVars* GetShaderVars(const SharedString& name);

    std::vector<NamedShaderVars> namedSets;  // the mesh owns their ShaderVars
    // The texture handles its materials show, when their source takes them back; shared with
    // the clones.
    std::shared_ptr<MeshTextureLoan> textureLoan;
    std::vector<DeviceFrame> frames;
    std::vector<MeshMarker> markers;

protected:
    // Makes the device frames of d, taking each subset's material and shader from the facility
    // (which may be null in a mesh that cannot draw). The subsets keep d's ShaderVars pointers.
    // With environmentStages, a stage that shows the shared environment map has its ShaderDesc
    // (d's element, so later subsets see it too) switched to reflection-vector coordinates
    // without a texture matrix before the shader is made.
    static void BuildFrames(RenderFacility* facility, MeshData& d, bool environmentStages,
                            std::vector<DeviceFrame>& out);

private:
    std::vector<std::unique_ptr<ShaderVars>> substitutes_;
};

}  // namespace zk
