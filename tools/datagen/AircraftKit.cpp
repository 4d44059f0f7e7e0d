/*
 * Builds aircraft meshes as loose triangles and packs them into a MeshData with one material, one
 * shader and one draw range. The solid builders (loft, plate, ellipsoid) work out corner points,
 * turn each triangle to face outward and append its corners through Vertex, which asks the skin
 * layout for texture coordinates at that moment. Shapes are therefore added in the aircraft's
 * frame first, moved to a part's own frame with ToLocal afterwards, and copied out by Build last.
 */
#include "tools/datagen/AircraftKit.h"
#include "tools/datagen/VectorMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zk::datagen {

namespace {



// std::pow gives NaN for a negative base with a fractional exponent, so the power is taken of the
// magnitude and the sign put back.
float SignedPow(float v, float e) { return std::copysign(std::pow(std::abs(v), e), v); }

}  // namespace

// A positive quarter turn takes +y to +z; RotateY takes +z to +x and RotateZ takes +x to +y.
Vector3 RotateX(const Vector3& p, float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return Vector3(p.x, p.y * c - p.z * s, p.y * s + p.z * c);
}

Vector3 RotateY(const Vector3& p, float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return Vector3(p.x * c + p.z * s, p.y, -p.x * s + p.z * c);
}

Vector3 RotateZ(const Vector3& p, float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return Vector3(p.x * c - p.y * s, p.x * s + p.y * c, p.z);
}

void SkinLayout::Map(const Vector3& p, const Vector3& n, Paint paint, float& u, float& v) const
{
    // Scales a span of 2 * extent to half the texture: with extent 64, q is 1/256, so x = -64
    // lands on u = 0 and x = 64 on u = 0.5 before clamping.
    const float q = 1.0f / (4.0f * extent);
    // Keeps coordinates about two texels of 512 inside their quarter, so filtering does not pick
    // up the neighbouring view and points beyond the extent stick to the border.
    auto inside = [](float t, float lo) { return std::clamp(t, lo + 0.004f, lo + 0.496f); };
    if (paint != Paint::Skin) {
        const int cell = paint == Paint::Glass ? 0 : paint == Paint::Dark ? 1 : paint == Paint::Metal ? 2 : 3;
        // Swatches are 0.25 wide and addressed by their centre: Metal is cell 2, giving (0.625,
        // 0.875). The offsets below stop at 0.1, short of the 0.125 that would reach the next
        // swatch.
        const float cu = 0.5f + 0.25f * float(cell % 2) + 0.125f, cv = 0.5f + 0.25f * float(cell / 2) + 0.125f;
        // A little of the position, so that glass and metal catch a gradient.
        u = cu + std::clamp((p.x + p.z) * 0.004f, -0.1f, 0.1f);
        v = cv + std::clamp(-p.y * 0.02f, -0.1f, 0.1f);
        return;
    }
    const float ax = std::abs(n.x), ay = std::abs(n.y);
    // The z part of the normal is not consulted. A face pointing straight along z has both values
    // zero, so the tie sends it to the top view.
    if (ay >= ax) {
        u = inside(0.25f + p.x * q, 0.0f);
        v = n.y >= 0.0f ? inside(0.25f + p.z * q, 0.0f) : inside(0.75f + p.z * q, 0.5f);
    } else {
        // The sign of n.x is ignored, so left and right flanks show the same picture. Height is
        // subtracted in v, which puts up at the top of the view.
        u = inside(0.75f + p.z * q, 0.5f);
        v = inside(0.25f - p.y * q, 0.0f);
    }
}

// Appends a new vertex for each corner, never sharing one, so the index list simply counts up. The
// view is chosen by the face normal rather than the shading normal: corners of one triangle must
// land in the same view, or it would stretch across the texture. layout_ is a reference, so the
// layout has to outlive the shape.
void Shape::Vertex(const Vector3& p, const Vector3& n, const Vector3& faceNormal, Paint paint)
{
    MeshVertex v;
    v.position = p;
    v.normal = n;
    layout_.Map(p, faceNormal, paint, v.u, v.v);
    indices_.push_back(int32_t(vertices_.size()));
    vertices_.push_back(v);
}

void Shape::Triangle(Vector3 a, Vector3 b, Vector3 c, const Vector3& outward, Paint paint)
{
    Vector3 n = Cross(b - a, c - a);
    // The cross product's length is twice the area, so slivers below about 5e-7 square units are
    // dropped before normalising would divide by almost zero.
    if (n.Dot(n) < 1e-12f)
        return;
    // Only the sign against `outward` matters, so a rough direction will do, and callers need not
    // care about corner order.
    if (n.Dot(outward) < 0.0f) {
        std::swap(b, c);
        n = n * -1.0f;
    }
    n = Normalised(n);
    Vertex(a, n, n, paint);
    Vertex(b, n, n, paint);
    Vertex(c, n, n, paint);
}

// Corners must run around the perimeter, since the split is along a-c. Each half is oriented and
// culled separately, so a quad with two coinciding corners still yields one triangle.
void Shape::Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, const Vector3& outward,
                 Paint paint)
{
    Triangle(a, b, c, outward, paint);
    Triangle(a, c, d, outward, paint);
}

void Shape::Loft(const std::vector<Section>& sections, int around, Paint paint, Paint frontCap, Paint backCap,
                 float fromAngle, float toAngle)
{
    // A full turn joins its last column back to the first; a partial one needs an extra column of
    // points. Both cases give `around` strips.
    const bool closed = toAngle - fromAngle > 6.28f;
    const int columns = closed ? around : around + 1;
    auto point = [&](const Section& s, int i, Vector3& n) {
        const float t = fromAngle + (toAngle - fromAngle) * float(i) / float(around);
        const float sx = std::sin(t), cy = std::cos(t);
        // Exponent 2 gives e = 1, a plain ellipse. Exponent 4 gives e = 0.5, so at 45 degrees the
        // point reaches 0.84 of the half-width instead of 0.71.
        const float e = 2.0f / s.exponent;
        const float px = SignedPow(sx, e), py = SignedPow(cy, e);
        // This is the superellipse's gradient within its own plane, so taper along z does not tilt
        // the shading. The 0.01 floor avoids dividing by zero where a section shrinks to a point.
        n = Normalised(Vector3(SignedPow(sx, 2.0f - e) / std::max(s.w, 0.01f), SignedPow(cy, 2.0f - e) / std::max(s.h, 0.01f),
                         0.0f));
        return Vector3(s.x + s.w * px, s.y + s.h * py, s.z);
    };
    for (size_t k = 0; k + 1 < sections.size(); ++k) {
        const Section& s0 = sections[k];
        const Section& s1 = sections[k + 1];
        for (int i = 0; i < columns - (closed ? 0 : 1); ++i) {
            const int j = closed ? (i + 1) % around : i + 1;
            Vector3 n00, n01, n10, n11;
            const Vector3 p00 = point(s0, i, n00), p01 = point(s0, j, n01), p10 = point(s1, i, n10),
                          p11 = point(s1, j, n11);
            const Vector3 centre((s0.x + s1.x) * 0.5f, (s0.y + s1.y) * 0.5f, (s0.z + s1.z) * 0.5f);
            for (const auto& tri : {std::array<int, 3>{0, 1, 3}, std::array<int, 3>{0, 3, 2}}) {
                const Vector3 p[4] = {p00, p01, p10, p11};
                const Vector3 nn[4] = {n00, n01, n10, n11};
                Vector3 a = p[tri[0]], b = p[tri[1]], c = p[tri[2]];
                Vector3 na = nn[tri[0]], nb = nn[tri[1]], nc = nn[tri[2]];
                Vector3 f = Cross(b - a, c - a);
                // Where a section narrows to a point, two corners coincide and one triangle of the
                // pair vanishes here.
                if (f.Dot(f) < 1e-12f)
                    continue;
                const Vector3 mid = (a + b + c) * (1.0f / 3.0f);
                // Outward means away from the midpoint of the two section centres. Normals are
                // swapped along with their corners so each stays with its point.
                if (f.Dot(mid - centre) < 0.0f) {
                    std::swap(b, c);
                    std::swap(nb, nc);
                    f = f * -1.0f;
                }
                f = Normalised(f);
                Vertex(a, na, f, paint);
                Vertex(b, nb, f, paint);
                Vertex(c, nc, f, paint);
            }
        }
    }
    auto cap = [&](const Section& s, Paint capPaint, float direction) {
        // A pointed end needs no lid.
        if (s.w < 0.02f && s.h < 0.02f)
            return;
        const Vector3 centre(s.x, s.y, s.z);
        for (int i = 0; i < columns - (closed ? 0 : 1); ++i) {
            const int j = closed ? (i + 1) % around : i + 1;
            Vector3 n;
            // The cap is a fan from the section's centre, so a partial shell gets a pie slice. The
            // point normals are discarded because Triangle shades it flat.
            Triangle(centre, point(s, i, n), point(s, j, n), Vector3(0, 0, direction), capPaint);
        }
    };
    // Needs at least one section; the front cap faces -z, which is why sections run in increasing
    // z.
    cap(sections.front(), frontCap, -1.0f);
    cap(sections.back(), backCap, 1.0f);
}

// Thickness needs one entry per outline point: 0.4 moves the two faces 0.2 each way, and 0 brings
// them together into a sharp edge.
void Shape::Plate(const std::vector<Vector3>& outline, const std::vector<float>& thickness, const Vector3& normal,
                  Paint paint)
{
    const size_t n = outline.size();
    const Vector3 up = Normalised(normal);
    std::vector<Vector3> top(n), bottom(n);
    Vector3 centroid(0, 0, 0);
    for (size_t i = 0; i < n; ++i) {
        top[i] = outline[i] + up * (thickness[i] * 0.5f);
        bottom[i] = outline[i] - up * (thickness[i] * 0.5f);
        centroid = centroid + outline[i] * (1.0f / float(n));
    }
    // Fans from point 0, which covers the outline correctly only when it is convex.
    for (size_t i = 1; i + 1 < n; ++i) {
        Triangle(top[0], top[i], top[i + 1], up, paint);
        Triangle(bottom[0], bottom[i], bottom[i + 1], up * -1.0f, paint);
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        // From the centroid to the edge's midpoint, which points outward on a convex outline.
        const Vector3 out = (outline[i] + outline[j]) * 0.5f - centroid;
        Quad(top[i], top[j], bottom[j], bottom[i], out, paint);
    }
}

void Shape::Ellipsoid(const Vector3& centre, const Vector3& r, bool upperHalfOnly, Paint paint)
{
    const int rings = 8, around = 16;
    // Eight rings cover either range, so a half ellipsoid gets 11.25 degree steps against 22.5 for
    // a whole one. The half is left open underneath.
    const float from = upperHalfOnly ? 0.0f : -1.5707963f;
    auto at = [&](int ring, int i, Vector3& n) {
        const float lat = from + (1.5707963f - from) * float(ring) / float(rings);
        const float lon = 6.2831853f * float(i) / float(around);
        const Vector3 unit(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
        // Dividing by the radii gives the true surface normal of a stretched sphere, so no radius
        // may be zero.
        n = Normalised(Vector3(unit.x / r.x, unit.y / r.y, unit.z / r.z));
        return Vector3(centre.x + r.x * unit.x, centre.y + r.y * unit.y, centre.z + r.z * unit.z);
    };
    for (int ring = 0; ring < rings; ++ring) {
        for (int i = 0; i < around; ++i) {
            Vector3 n[4];
            const Vector3 p[4] = {at(ring, i, n[0]), at(ring, i + 1, n[1]), at(ring + 1, i, n[2]),
                                  at(ring + 1, i + 1, n[3])};
            for (const auto& tri : {std::array<int, 3>{0, 1, 3}, std::array<int, 3>{0, 3, 2}}) {
                Vector3 a = p[tri[0]], b = p[tri[1]], c = p[tri[2]];
                Vector3 na = n[tri[0]], nb = n[tri[1]], nc = n[tri[2]];
                Vector3 f = Cross(b - a, c - a);
                // At a pole the ring shrinks to a point, leaving one real triangle per cell.
                if (f.Dot(f) < 1e-12f)
                    continue;
                if (f.Dot((a + b + c) * (1.0f / 3.0f) - centre) < 0.0f) {
                    std::swap(b, c);
                    std::swap(nb, nc);
                    f = f * -1.0f;
                }
                f = Normalised(f);
                Vertex(a, na, f, paint);
                Vertex(b, nb, f, paint);
                Vertex(c, nc, f, paint);
            }
        }
    }
}

// Affects only vertices added so far, and repeated calls accumulate. Texture coordinates stay as
// mapped in the aircraft's frame, so a moved part keeps its place in the paint.
void Shape::ToLocal(const Vector3& origin, Vector3 (*undo)(const Vector3&, float), float angle)
{
    for (MeshVertex& v : vertices_) {
        const Vector3 p = v.position - origin;
        // `undo` is the forward rotation, reversed by negating the angle. The origin is subtracted
        // first so that the turn happens about it.
        v.position = undo != nullptr ? undo(p, -angle) : p;
        if (undo != nullptr)
            v.normal = undo(v.normal, -angle);
    }
}

MeshData Shape::Build(bool shadow) const
{
    MeshData d;
    d.name = "aircraft";
    d.vertices = vertices_;
    d.indices = indices_;
    d.frames.resize(1);
    d.materials.resize(1);
    MeshMaterial& m = d.materials[0];
    m.ambient.r = m.ambient.g = m.ambient.b = 200;
    m.ambient.a = 255;
    m.diffuse.a = 255;
    d.textureNames.emplace_back(texture_.c_str());
    d.materialTextureRefs.push_back({0, -1, -1, -1, -1, -1});
    d.shaders.resize(1);
    ShaderDesc& s = d.shaders[0];
    if (shadow) {
        s.lighting = 0;
        s.blendEnable = 1;
        s.depthWrite = 0;
        s.sourceBlend = 6;  // source alpha
        s.destBlend = 7;    // one minus source alpha
    } else {
        s.stages[0].colorOp = 3;  // the texture modulated by the lit colour
        s.stages[0].colorArg1 = 2;
        s.stages[0].colorArg2 = 1;
    }
    // Starts inside out so that the first vertex replaces both corners.
    Vector3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (const MeshVertex& v : vertices_) {
        lo = Vector3(std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z));
        hi = Vector3(std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z));
    }
    MeshFrame& f = d.frames[0];
    if (!vertices_.empty()) {
        // The sphere is centred on the box but reaches only to the farthest vertex: points at x =
        // -1 and x = 3 alone give centre 1 and radius 2. An empty mesh keeps the default bounds.
        const Vector3 c = (lo + hi) * 0.5f;
        f.bounds.x = c.x;
        f.bounds.y = c.y;
        f.bounds.z = c.z;
        for (const MeshVertex& v : vertices_)
            f.bounds.radius = std::max(f.bounds.radius, std::sqrt((v.position - c).Dot(v.position - c)));
    }
    MeshSubset subset;
    // These point into d's own arrays, which are sized above and must not be resized afterwards.
    subset.material = &d.materials[0];
    subset.shader = &d.shaders[0];
    subset.ranges.push_back(DrawRange{0, int32_t(d.indices.size()), 0, int32_t(d.vertices.size())});
    f.subsets.push_back(std::move(subset));
    return d;
}

}  // namespace zk::datagen
