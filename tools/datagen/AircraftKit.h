#pragma once
// Shapes the aircraft are built from, in the aircraft's own frame (nose toward -z, +x its left,
// y up), and the skin texture they share: each face takes its texture coordinates from where it
// sits on one of three views of the aircraft (top, side, bottom) or from a plain swatch (glass,
// intake, metal, radome), so the skin's paint follows the aircraft's outline.

#include "engine/core/Vector3.h"
#include "engine/render/MeshData.h"
#include "tools/datagen/DataTree.h"

#include <string>
#include <vector>

namespace zk::datagen {

// Where on the skin a face takes its colour from.
enum class Paint { Skin, Glass, Dark, Metal, Radome };

// Row-vector rotations as the renderer applies them (p' = p R, left-handed).
Vector3 RotateX(const Vector3& p, float angle);
Vector3 RotateY(const Vector3& p, float angle);
Vector3 RotateZ(const Vector3& p, float angle);

// The skin's layout: a 512 x 512 texture whose top-left quarter is the top view, top-right the
// side view, bottom-left the bottom view, each covering [-extent, extent] in both directions, and
// bottom-right four swatches.
struct SkinLayout {
    float extent = 64.0f;
    // Texture coordinates of a point on a face with the given normal.
    void Map(const Vector3& p, const Vector3& normal, Paint paint, float& u, float& v) const;
};

// One cross-section of a lofted body: a superellipse of half-width w and half-height h centred
// at (x, y) in the plane z = z; `exponent` 2 is an ellipse, larger is boxier.
struct Section {
    float z = 0.0f;
    float w = 1.0f;
    float h = 1.0f;
    float y = 0.0f;
    float x = 0.0f;
    float exponent = 2.0f;
};

// A mesh under construction: one material, lit, showing the skin texture.
class Shape {
public:
    Shape(const SkinLayout& layout, std::string texture) : layout_(layout), texture_(std::move(texture)) {}

    // A triangle wound so that it faces `outward`, with flat normals.
    void Triangle(Vector3 a, Vector3 b, Vector3 c, const Vector3& outward, Paint paint);
    void Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, const Vector3& outward,
              Paint paint);
    // A body through the sections (in order of z) with `around` points per ring, smooth normals;
    // the first and last rings are closed with the given paints. `fromAngle`..`toAngle` (radians,
    // 0 = up, growing toward +x) makes a partial shell, open along its edges.
    void Loft(const std::vector<Section>& sections, int around, Paint paint, Paint frontCap, Paint backCap,
              float fromAngle = 0.0f, float toAngle = 6.2831853f);
    // A flat plate: the outline (a convex polygon in order) moved by +/- half the thickness along
    // `normal`, and its edges closed. thickness per outline point.
    void Plate(const std::vector<Vector3>& outline, const std::vector<float>& thickness, const Vector3& normal,
               Paint paint);
    // Half (upper, y >= centre) or whole ellipsoid.
    void Ellipsoid(const Vector3& centre, const Vector3& radii, bool upperHalfOnly, Paint paint);

    // Moves every vertex by p' = (p - origin) R^-1, where R is the rotation `undo` reverses: the
    // part then sits at `origin` once drawn with that rotation and the translation to origin.
    void ToLocal(const Vector3& origin, Vector3 (*undo)(const Vector3&, float), float angle);
    void ToLocal(const Vector3& origin) { ToLocal(origin, nullptr, 0.0f); }

    // The finished mesh (alpha-blended, unlit and not writing depth when `shadow`).
    MeshData Build(bool shadow = false) const;

    const std::vector<MeshVertex>& Vertices() const { return vertices_; }

private:
    void Vertex(const Vector3& p, const Vector3& n, const Vector3& faceNormal, Paint paint);

    const SkinLayout& layout_;
    std::string texture_;
    std::vector<MeshVertex> vertices_;
    std::vector<int32_t> indices_;
};

// The fighter-type files, their meshes and skins, and the shadow: the aircraft area without its
// sounds.
void AircraftModels(DataTree& tree);
// The engine, afterburner, sea and gun loops in "Audio".
void AircraftSounds(DataTree& tree);

}  // namespace zk::datagen
