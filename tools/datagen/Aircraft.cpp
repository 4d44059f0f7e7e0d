// The aircraft: the fighter-type files of the three player aircraft and the enemy's, their meshes
// (hull, canopy, control surfaces, the swing wings of the Tornado and the F14) and skins, and the
// shadow every player aircraft casts.
//
// Scale: the swing wings turn about fixed pivots some 18 to 21 units out from the centre line,
// which makes an aircraft about 90 to 125 units long (some six units to the metre).
#include "tools/datagen/AircraftKit.h"
#include "tools/datagen/Areas.h"
#include "tools/datagen/Noise.h"
#include "tools/writers/FighterTypeWriter.h"
#include "tools/writers/ZkmWriter.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zk::datagen {

namespace {

constexpr float Degree = 0.017453292f;

// Flight parameters in file order (see the fighter's reset): mass, kept, ceiling, minimum and
// maximum speed, two kept, pitch ramp / floor / limit, yaw ramp / limit, roll ramp / floor /
// limit, two gun magazines, three rocket racks, bombs, and the four mounting angles (degrees) of
// the front flaps, the wing flaps, the tail flaps and the rudders.
struct Handling {
    float mass, ceiling, minSpeed, maxSpeed;
    float pitchRamp, pitchFloor, pitchLimit, yawRamp, yawLimit, rollRamp, rollFloor, rollLimit;
    float gun0, gun1, rockets0, rockets1, rockets2, bombs;
    float frontFlapAngle, wingFlapAngle, tailFlapAngle, rudderAngle;

    std::vector<float> Parameters() const
    {
        return {mass,           0.0f,          ceiling,       minSpeed,   maxSpeed, 0.0f,     0.0f,
                pitchRamp,      pitchFloor,    pitchLimit,    yawRamp,    yawLimit, rollRamp, rollFloor,
                rollLimit,      gun0,          gun1,          rockets0,   rockets1, rockets2, bombs,
                frontFlapAngle, wingFlapAngle, tailFlapAngle, rudderAngle};
    }
};

// How a skin is painted.
struct Scheme {
    std::vector<Rgba> camo;   // upper surfaces, in patches
    float camoScale = 14.0f;  // units per noise cell
    Rgba under;
    Rgba radome;
    Rgba markOuter, markMiddle, markInner;
    bool star = false;  // a star in the marking's centre
    // Markings on the upper and lower wings (x, z; mirrored to -x) and on the sides (z, y).
    std::vector<Point2> wingMarks;
    float wingMarkRadius = 5.0f;
    std::vector<Point2> sideMarks;
    float sideMarkRadius = 3.0f;
    // A band across the fins in the side view (from z0, y0 to z1, y1) and its colour.
    float finBand[4] = {0, 0, 0, 0};
    Rgba finBandColour;
    // A band round the nose (z from, to) in the marking's middle colour.
    float noseBand[2] = {0, 0};
};

float Star(float px, float py, float cx, float cy, float r)
{
    std::vector<Point2> points;
    for (int i = 0; i < 10; ++i) {
        const float a = float(i) * 0.62831853f - 1.5707963f;
        const float rr = i % 2 == 0 ? r : r * 0.4f;
        points.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    return SdPolygon(px, py, points);
}

// The marking at (cx, cy) in view units, drawn over `base`; `pixel` is a view unit in pixels.
Rgba Mark(const Scheme& s, float x, float y, float cx, float cy, float r, float pixel, Rgba base)
{
    const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
    auto over = [&](Rgba under, Rgba colour, float distance) {
        return Mix(under, colour, FillCoverage(distance * pixel));
    };
    Rgba c = over(base, s.markOuter, d - r);
    c = over(c, s.markMiddle, d - r * 0.72f);
    if (s.star)
        c = over(c, s.markInner, Star(x, y, cx, cy, r * 0.68f));
    else
        c = over(c, s.markInner, d - r * 0.38f);
    return c;
}

void PaintSkin(DataTree& tree, const std::string& path, const Scheme& s, float extent)
{
    constexpr int Size = 512;
    Canvas canvas(Size, Size);
    const float unitsPerPixel = 4.0f * extent / float(Size);
    const float pixel = 1.0f / unitsPerPixel;
    auto camo = [&](float a, float b, uint32_t seed) {
        const float n = FractalNoise(seed, a / s.camoScale, b / s.camoScale, 3, 0.45f);
        const size_t k = s.camo.size();
        const float t = (n * 0.5f + 0.5f) * float(k);
        const auto i = size_t(std::clamp(t, 0.0f, float(k) - 0.001f));
        // Panels: faint lines every eight units.
        const float px = std::fmod(std::abs(a), 8.0f), py = std::fmod(std::abs(b), 12.0f);
        const float line = (px < unitsPerPixel || py < unitsPerPixel) ? 0.9f : 1.0f;
        const float grain = 1.0f + 0.04f * HashSigned(seed + 9, int32_t(a * pixel), int32_t(b * pixel));
        return Scale(s.camo[i], line * grain);
    };
    canvas.Shade([&](float px, float py) {
        const float u = px / Size, v = py / Size;
        if (u < 0.5f && v < 0.5f) {
            const float x = (u - 0.25f) * 4.0f * extent, z = (v - 0.25f) * 4.0f * extent;
            Rgba c = camo(x, z, 11);
            if (z > s.noseBand[0] && z < s.noseBand[1])
                c = s.markMiddle;
            for (const Point2& m : s.wingMarks)
                for (const float side : {1.0f, -1.0f})
                    c = Mark(s, x, z, m.x * side, m.y, s.wingMarkRadius, pixel, c);
            return c;
        }
        if (u >= 0.5f && v < 0.5f) {
            const float z = (u - 0.75f) * 4.0f * extent, y = -(v - 0.25f) * 4.0f * extent;
            Rgba c = y < -0.5f ? Mix(camo(z, y, 23), s.under, Clamp01((-0.5f - y) / 1.5f)) : camo(z, y, 23);
            if (z > s.noseBand[0] && z < s.noseBand[1])
                c = s.markMiddle;
            const float* b = s.finBand;
            if (z > b[0] && z < b[2] && y > b[1] && y < b[3])
                c = s.finBandColour;
            for (const Point2& m : s.sideMarks)
                c = Mark(s, z, y, m.x, m.y, s.sideMarkRadius, pixel, c);
            return c;
        }
        if (u < 0.5f) {
            const float x = (u - 0.25f) * 4.0f * extent, z = (v - 0.75f) * 4.0f * extent;
            Rgba c = Scale(s.under, 1.0f + 0.03f * HashSigned(5, int32_t(x * pixel), int32_t(z * pixel)));
            for (const Point2& m : s.wingMarks)
                for (const float side : {1.0f, -1.0f})
                    c = Mark(s, x, z, m.x * side, m.y, s.wingMarkRadius * 0.8f, pixel, c);
            return c;
        }
        // Swatches: glass, intake dark, metal, radome.
        const float cu = (u - 0.5f) * 4.0f, cv = (v - 0.5f) * 4.0f;
        const int cell = (cu >= 1.0f ? 1 : 0) + (cv >= 1.0f ? 2 : 0);
        const float fu = cu - std::floor(cu), fv = cv - std::floor(cv);
        switch (cell) {
        case 0: {
            const float glint = std::exp(-std::pow((fu + fv - 0.8f) * 9.0f, 2.0f));
            return Mix(Mix(Hex(0x1d3346), Hex(0x5d7f96), fv), Hex(0xd8e8f0), 0.6f * glint);
        }
        case 1: return Mix(Hex(0x0d0e10), Hex(0x2a2c30), fv * 0.6f);
        case 2: {
            const float ring = 0.85f + 0.15f * std::sin(fu * 60.0f);
            return Scale(Mix(Hex(0x4b4e52), Hex(0x8a8c8e), fv), ring);
        }
        default: return Scale(s.radome, 1.0f - 0.1f * fv);
        }
    });
    tree.Texture(path, canvas, false);
}

// Mirror of a point across the centre plane.
Vector3 M(const Vector3& p) { return Vector3(-p.x, p.y, p.z); }
std::vector<Vector3> M(std::vector<Vector3> points)
{
    for (Vector3& p : points)
        p = M(p);
    return points;
}

std::vector<Section> Shift(std::vector<Section> s, float x)
{
    for (Section& c : s)
        c.x = x;
    return s;
}

// Everything written for one aircraft.
struct Build {
    std::string base;
    SkinLayout layout;
    std::string skin;
    FighterTypeFile file;
    std::vector<std::pair<std::string, MeshData>> meshes;

    Shape NewShape() const { return Shape(layout, skin); }
    void Add(const std::string& name, const Shape& shape) { meshes.emplace_back(name, shape.Build()); }

    // A horizontal control surface as a plate of thickness t between the outline points.
    static void Surface(Shape& shape, const std::vector<Vector3>& outline, float t, const Vector3& normal)
    {
        shape.Plate(outline, std::vector<float>(outline.size(), t), normal, Paint::Skin);
    }

    // A rudder on the steer-flap list: outline in the aircraft frame, hinged at its first point,
    // the hinge leaning back by `rake` degrees.
    void Rudder(const std::vector<Vector3>& outline, float rake)
    {
        Shape s = NewShape();
        Surface(s, outline, 0.6f, Vector3(1, 0, 0));
        s.ToLocal(outline[0], RotateX, rake * Degree);
        file.steerFlapPivots.push_back(outline[0]);
        Add("steerflap" + std::to_string(file.steerFlapPivots.size()) + ".zkm", s);
    }

    // A pair of all-moving tailplanes on the tail-flap list: the left one's outline (hinged at
    // its first point) and its mirror, drawn rolled by +/- `mount` degrees from the upright.
    void Tailplanes(const std::vector<Vector3>& left, float mount)
    {
        const std::vector<Vector3> right = M(left);
        Shape l = NewShape(), r = NewShape();
        Surface(l, left, 0.7f, Vector3(0, 1, 0));
        Surface(r, right, 0.7f, Vector3(0, 1, 0));
        l.ToLocal(left[0], RotateZ, mount * Degree);
        r.ToLocal(right[0], RotateZ, -mount * Degree);
        file.tailFlapPivots = {left[0], right[0]};
        Add("tailflap1.zkm", l);
        Add("tailflap2.zkm", r);
    }

    // Flaps on the front-flap list: the left ones (hinged at their first points, the hinge turned
    // about y by `angles` degrees), then their mirrors. On swing wings the first flap of each wing
    // takes the wing-flap angle and the others the front-flap angle, the left wing's turned by
    // minus the angle; on fixed wings the left half is turned by plus the front-flap angle.
    void Flaps(const std::vector<std::vector<Vector3>>& left, const std::vector<float>& angles, bool swingWings)
    {
        std::vector<std::vector<Vector3>> all = left;
        for (const auto& f : left)
            all.push_back(M(f));
        for (size_t i = 0; i < all.size(); ++i) {
            const bool leftSide = i < left.size();
            const float sign = (leftSide == swingWings) ? -1.0f : 1.0f;
            const float a = angles[i % left.size()] * Degree * sign;
            Shape s = NewShape();
            Surface(s, all[i], 0.5f, Vector3(0, 1, 0));
            s.ToLocal(all[i][0], RotateY, a);
            file.frontFlapPivots.push_back(all[i][0]);
            Add("frontflap" + std::to_string(i + 1) + ".zkm", s);
        }
    }

    void Canopy(const Vector3& centre, const Vector3& radii)
    {
        Shape s = NewShape();
        s.Ellipsoid(centre, radii, true, Paint::Glass);
        // A frame bow across the canopy.
        s.Ellipsoid(Vector3(centre.x, centre.y, centre.z + radii.z * 0.35f),
                    Vector3(radii.x * 1.03f, radii.y * 1.02f, 0.25f), true, Paint::Metal);
        s.ToLocal(centre);
        file.referencePoints[2] = centre;
        Add("cockpit.zkm", s);
    }

    void Write(DataTree& tree) const
    {
        for (const auto& [name, mesh] : meshes)
            tree.Mesh("Fighters/" + base + "/" + name, mesh);
        tree.Bytes("Fighters/" + base + ".YPF", EncodeFighterType(file));
    }
};

Build Start(const char* base, const char* typeName, const char* request, const char* text1, const char* text2,
            float extent, const Handling& h)
{
    Build b;
    b.base = base;
    b.layout.extent = extent;
    b.skin = std::string(base) + "Skin.zkt";
    b.file.typeName = typeName;
    b.file.requestName = request;
    b.file.description1 = text1;
    b.file.description2 = text2;
    b.file.hullMesh = "hull.zkm";
    b.file.referencePoints = {Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0)};
    b.file.flightParameters = h.Parameters();
    return b;
}

// Nose-to-tail body and the two wing halves of a fixed wing.
void FixedWing(Shape& s, const std::vector<Vector3>& left, float rootThickness, float tipThickness)
{
    const std::vector<float> t = {rootThickness, tipThickness, tipThickness, rootThickness};
    s.Plate(left, t, Vector3(0, 1, 0), Paint::Skin);
    s.Plate(M(left), t, Vector3(0, 1, 0), Paint::Skin);
}

Build F16()
{
    // Light and quick: the fastest roll and pitch of the three, a standard top speed. The only
    // one of the three to carry rockets that home on aircraft: three, one for each raider of the
    // escort, the most enemy aircraft a mission sends at once.
    const Handling h{12.0f,  15000.0f, 280.0f, 2000.0f, 4.0f, 25.0f, 70.0f, 2.0f, 25.0f, 8.0f,  40.0f,
                     180.0f, 510.0f,   0.0f,   4.0f,    2.0f, 3.0f,  4.0f,  0.0f, 0.0f,  80.0f, 15.1f};
    Build b = Start("F16", "F16", "F16", "Light multirole fighter", "Single engine, fly-by-wire", 48.0f, h);
    Shape hull = b.NewShape();
    hull.Loft({{-46, 0.2f, 0.2f, 1.2f}, {-43, 1.6f, 1.6f, 1.2f}, {-38, 2.8f, 2.8f, 1.3f}}, 16, Paint::Radome,
              Paint::Radome, Paint::Radome);
    hull.Loft({{-38, 2.8f, 2.8f, 1.3f},
               {-32, 3.6f, 3.4f, 1.4f},
               {-24, 4.2f, 3.8f, 1.4f},
               {-14, 4.8f, 3.8f, 1.2f},
               {-4, 5.2f, 3.6f, 1.0f},
               {10, 5.2f, 3.4f, 1.0f},
               {24, 4.6f, 3.2f, 1.0f},
               {34, 3.8f, 3.0f, 1.0f},
               {40, 3.4f, 3.0f, 1.0f}},
              16, Paint::Skin, Paint::Skin, Paint::Skin);
    hull.Loft({{40, 3.2f, 3.2f, 1.0f}, {46, 2.6f, 2.6f, 1.0f}}, 16, Paint::Metal, Paint::Metal, Paint::Dark);
    // The chin intake under the cockpit, its mouth dark.
    hull.Loft({{-20, 3.2f, 2.2f, -3.7f, 0, 3.0f}, {-10, 3.2f, 2.2f, -3.5f, 0, 3.0f}, {6, 2.4f, 1.4f, -2.0f, 0, 3.0f}},
              16, Paint::Skin, Paint::Dark, Paint::Skin);
    // Strakes blending into the wing roots.
    for (const float side : {1.0f, -1.0f})
        hull.Plate({Vector3(3.6f * side, 1.3f, -32), Vector3(6.5f * side, 0.8f, -13), Vector3(4.4f * side, 0.8f, -6)},
                   {0.8f, 0.6f, 0.8f}, Vector3(0, 1, 0), Paint::Skin);
    FixedWing(hull, {Vector3(4.4f, 0.6f, -12), Vector3(30, 0.6f, 4), Vector3(30, 0.6f, 12), Vector3(4.4f, 0.6f, 12)},
              1.2f, 0.4f);
    // Wing-tip rails.
    for (const float side : {1.0f, -1.0f})
        hull.Loft({{-2, 0.5f, 0.5f, 0.6f, 30.4f * side}, {14, 0.5f, 0.5f, 0.6f, 30.4f * side}}, 8, Paint::Metal,
                  Paint::Metal, Paint::Metal);
    // The single fin, its trailing edge the rudder's hinge (leaning back 15 degrees).
    hull.Plate({Vector3(0, 4, 22), Vector3(0, 20, 37), Vector3(0, 20, 44.3f), Vector3(0, 4, 40)},
               {1.0f, 0.5f, 0.5f, 1.0f}, Vector3(1, 0, 0), Paint::Skin);
    b.Add("hull.zkm", hull);
    b.Rudder({Vector3(0, 6, 40.54f), Vector3(0, 18, 43.78f), Vector3(0, 18, 47.3f), Vector3(0, 6, 44.0f)},
             h.rudderAngle);
    // Tailplanes with 10 degrees of anhedral.
    const float droop = std::tan(10.0f * Degree);
    b.Tailplanes({Vector3(4.5f, 0.8f, 35), Vector3(4.5f, 0.8f, 30), Vector3(16, 0.8f - 11.5f * droop, 38),
                  Vector3(16, 0.8f - 11.5f * droop, 42), Vector3(4.5f, 0.8f, 42)},
                 h.tailFlapAngle);
    b.Flaps({{Vector3(5, 0.6f, 12), Vector3(18, 0.6f, 12), Vector3(18, 0.6f, 15.5f), Vector3(5, 0.6f, 15.5f)}},
            {h.frontFlapAngle}, false);
    b.Canopy(Vector3(0, 4.6f, -26), Vector3(2.2f, 2.8f, 8.0f));
    b.file.pointList1 = {Vector3(0, 1.0f, 46)};
    b.file.pointList2 = {Vector3(-3.5f, 3.0f, -20)};
    b.file.referencePoints[1] = Vector3(0, 1.0f, 0);
    return b;
}

Build Tornado()
{
    // Heavy and fast low down: highest top speed, slower pitch, a quick roll from its tailerons.
    const Handling h{16.0f,  12000.0f, 320.0f, 2250.0f, 2.8f, 18.0f, 55.0f, 1.5f,  20.0f, 6.0f,  32.0f,
                     150.0f, 360.0f,   0.0f,   2.0f,    4.0f, 0.0f,  8.0f,  5.95f, 5.95f, 80.0f, 0.0f};
    Build b = Start("TORNADO", "Tornado", "TORNADO", "Swing-wing strike aircraft", "Two seats, two engines", 60.0f, h);
    Shape hull = b.NewShape();
    hull.Loft({{-54, 0.2f, 0.2f, 1.0f}, {-50, 1.8f, 1.8f, 1.0f}, {-44, 3.0f, 3.0f, 1.2f}}, 16, Paint::Radome,
              Paint::Radome, Paint::Radome);
    hull.Loft({{-44, 3.0f, 3.0f, 1.2f},
               {-36, 3.8f, 3.8f, 1.6f},
               {-26, 4.4f, 4.2f, 1.8f},
               {-14, 5.6f, 4.4f, 1.6f},
               {0, 6.2f, 4.4f, 1.4f},
               {16, 6.0f, 4.0f, 1.4f},
               {30, 5.6f, 3.8f, 1.4f},
               {40, 5.0f, 3.4f, 1.2f}},
              16, Paint::Skin, Paint::Skin, Paint::Skin);
    for (const float side : {1.0f, -1.0f}) {
        hull.Loft({{40, 2.5f, 2.5f, 1.0f, 2.6f * side}, {46, 2.3f, 2.3f, 1.0f, 2.6f * side}}, 12, Paint::Metal,
                  Paint::Metal, Paint::Dark);
        // Box intakes under the gloves.
        hull.Loft({{-20, 2.4f, 3.0f, -0.8f, 7.6f * side, 5.0f}, {10, 2.2f, 2.6f, -0.6f, 7.2f * side, 5.0f}}, 16,
                  Paint::Skin, Paint::Dark, Paint::Skin);
        // The fixed glove, thicker than the wing root it holds.
        hull.Plate({Vector3(5.8f * side, 0.992f, -30), Vector3(21.6f * side, 0.992f, -8.5f),
                    Vector3(21.6f * side, 0.992f, 6.5f), Vector3(5.8f * side, 0.992f, 14)},
                   {2.8f, 2.6f, 2.6f, 2.8f}, Vector3(0, 1, 0), Paint::Skin);
    }
    // The tall fin; its upright trailing edge is the rudder's hinge.
    hull.Plate({Vector3(0, 4, 12), Vector3(0, 31, 33), Vector3(0, 31, 41), Vector3(0, 4, 41)}, {1.2f, 0.5f, 0.5f, 1.2f},
               Vector3(1, 0, 0), Paint::Skin);
    // A spine from the canopy to the fin.
    hull.Loft({{-16, 1.4f, 1.0f, 5.6f}, {12, 1.6f, 1.2f, 5.2f}, {20, 0.6f, 0.6f, 4.6f}}, 12, Paint::Skin, Paint::Skin,
              Paint::Skin);
    b.Add("hull.zkm", hull);
    b.Rudder({Vector3(0, 7, 41), Vector3(0, 28, 41), Vector3(0, 28, 44.5f), Vector3(0, 7, 44.5f)}, h.rudderAngle);
    const float droop = std::tan(10.0f * Degree);
    b.Tailplanes({Vector3(5.8f, 0.6f, 36), Vector3(5.8f, 0.6f, 28), Vector3(22, 0.6f - 16.2f * droop, 38),
                  Vector3(22, 0.6f - 16.2f * droop, 44), Vector3(5.8f, 0.6f, 44)},
                 h.tailFlapAngle);
    // The swing wings: each turns about its pivot; the root reaches 6.7 units inboard of it, inside
    // the glove, so that swept back the wing still fills the glove's slot.
    const float y = 0.992f;
    auto edge = [](float x) { return 8.5f + (x - 14.0f) * 0.104f; };  // flap hinge line
    for (const float side : {1.0f, -1.0f}) {
        Shape wing = b.NewShape();
        wing.Plate({Vector3(14 * side, y, -4.5f), Vector3(50 * side, y, 4.5f), Vector3(50 * side, y, edge(50)),
                    Vector3(14 * side, y, edge(14))},
                   {1.3f, 0.5f, 0.5f, 1.3f}, Vector3(0, 1, 0), Paint::Skin);
        b.Add(side > 0 ? "wing1.zkm" : "wing2.zkm", wing);
    }
    b.Flaps({{Vector3(24, y, edge(24)), Vector3(36, y, edge(36)), Vector3(36, y, edge(36) + 4),
              Vector3(24, y, edge(24) + 4)},
             {Vector3(36, y, edge(36)), Vector3(48, y, edge(48)), Vector3(48, y, edge(48) + 4),
              Vector3(36, y, edge(36) + 4)}},
            {h.wingFlapAngle, h.frontFlapAngle}, true);
    b.Canopy(Vector3(0, 4.8f, -26), Vector3(2.6f, 2.8f, 11.0f));
    b.file.pointList1 = {Vector3(2.6f, 1.0f, 46), Vector3(-2.6f, 1.0f, 46)};
    b.file.pointList2 = {Vector3(3.0f, -1.0f, -30), Vector3(-3.0f, -1.0f, -30)};
    return b;
}

Build F14()
{
    // Big and heavy: the highest mass and a long-legged top speed, the slowest yaw and roll, and
    // the lowest minimum speed of the three (its wings spread when slow).
    const Handling h{20.0f,  16000.0f, 250.0f, 2150.0f, 3.0f, 20.0f, 60.0f, 1.2f, 18.0f, 5.0f,  28.0f,
                     120.0f, 675.0f,   0.0f,   6.0f,    2.0f, 0.0f,  0.0f,  7.5f, 7.5f,  90.0f, 0.0f};
    Build b = Start("F14", "F14", "F14", "Carrier-borne interceptor", "Swing wings, twin tails", 70.0f, h);
    Shape hull = b.NewShape();
    hull.Loft({{-64, 0.2f, 0.2f, 2.0f}, {-60, 2.2f, 2.2f, 2.0f}, {-54, 3.4f, 3.4f, 2.2f}}, 16, Paint::Radome,
              Paint::Radome, Paint::Radome);
    // The forward fuselage widening into the flat body between the engines.
    hull.Loft({{-54, 3.4f, 3.4f, 2.2f},
               {-44, 4.2f, 4.2f, 2.6f},
               {-34, 5.0f, 4.6f, 2.6f},
               {-24, 6.0f, 4.0f, 2.4f, 0, 2.5f},
               {-14, 9.0f, 3.2f, 2.3f, 0, 3.0f},
               {0, 12.0f, 2.6f, 2.2f, 0, 4.0f},
               {30, 12.0f, 2.4f, 2.4f, 0, 4.0f},
               {46, 10.0f, 1.8f, 2.4f, 0, 4.0f},
               {58, 6.0f, 0.8f, 2.4f, 0, 3.0f}},
              20, Paint::Skin, Paint::Skin, Paint::Skin);
    for (const float side : {1.0f, -1.0f}) {
        hull.Loft(Shift({{-22, 3.6f, 4.2f, -0.5f, 0, 4.0f},
                         {-6, 3.8f, 3.8f, -0.5f, 0, 2.6f},
                         {40, 3.6f, 3.6f, -0.2f},
                         {52, 3.2f, 3.2f, 0.0f}},
                        9.0f * side),
                  16, Paint::Skin, Paint::Dark, Paint::Skin);
        hull.Loft(Shift({{52, 3.2f, 3.2f, 0.0f}, {58, 2.8f, 2.8f, 0.0f}}, 9.0f * side), 16, Paint::Metal, Paint::Metal,
                  Paint::Dark);
        hull.Plate({Vector3(6 * side, 2.216f, -40), Vector3(18.6f * side, 2.216f, -6), Vector3(18.6f * side, 2.216f, 6),
                    Vector3(6 * side, 2.216f, 10)},
                   {2.8f, 2.8f, 2.8f, 2.8f}, Vector3(0, 1, 0), Paint::Skin);
        // Twin fins over the engines.
        hull.Plate({Vector3(7.5f * side, 4.4f, 26), Vector3(7.5f * side, 24, 43), Vector3(7.5f * side, 24, 50),
                    Vector3(7.5f * side, 4.4f, 50)},
                   {1.0f, 0.5f, 0.5f, 1.0f}, Vector3(1, 0, 0), Paint::Skin);
    }
    b.Add("hull.zkm", hull);
    for (const float side : {1.0f, -1.0f})
        b.Rudder({Vector3(7.5f * side, 7, 50), Vector3(7.5f * side, 22, 50), Vector3(7.5f * side, 22, 53.5f),
                  Vector3(7.5f * side, 7, 54)},
                 h.rudderAngle);
    b.Tailplanes({Vector3(12.5f, 2.4f, 50), Vector3(12.5f, 2.4f, 44), Vector3(30, 2.4f, 54), Vector3(30, 2.4f, 58),
                  Vector3(12.5f, 2.4f, 59)},
                 h.tailFlapAngle);
    const float y = 2.216f;
    auto edge = [](float x) { return 7.0f + (x - 11.0f) * 0.132f; };
    for (const float side : {1.0f, -1.0f}) {
        Shape wing = b.NewShape();
        wing.Plate({Vector3(11 * side, y, -5), Vector3(64 * side, y, 10), Vector3(64 * side, y, edge(64)),
                    Vector3(11 * side, y, edge(11))},
                   {1.4f, 0.5f, 0.5f, 1.4f}, Vector3(0, 1, 0), Paint::Skin);
        b.Add(side > 0 ? "wing1.zkm" : "wing2.zkm", wing);
    }
    b.Flaps({{Vector3(22, y, edge(22)), Vector3(40, y, edge(40)), Vector3(40, y, edge(40) + 4.5f),
              Vector3(22, y, edge(22) + 4.5f)},
             {Vector3(40, y, edge(40)), Vector3(58, y, edge(58)), Vector3(58, y, edge(58) + 4.5f),
              Vector3(40, y, edge(40) + 4.5f)}},
            {h.wingFlapAngle, h.frontFlapAngle}, true);
    b.Canopy(Vector3(0, 6.2f, -38), Vector3(2.6f, 3.0f, 10.0f));
    b.file.pointList1 = {Vector3(9, 0, 58), Vector3(-9, 0, 58)};
    b.file.pointList2 = {Vector3(-3.0f, 0.0f, -40)};
    return b;
}

Build Bandit()
{
    // The enemy: a small delta, quick in pitch but slower than the player's aircraft.
    const Handling h{10.0f,  14000.0f, 300.0f, 1900.0f, 3.5f, 22.0f, 65.0f, 2.0f, 24.0f, 7.0f,  35.0f,
                     160.0f, 800.0f,   200.0f, 2.0f,    0.0f, 0.0f,  0.0f,  0.0f, 0.0f,  90.0f, 0.0f};
    Build b = Start("BANDIT", "Bandit", "BANDIT", "Enemy delta-wing fighter", "Nose intake", 48.0f, h);
    Shape hull = b.NewShape();
    // The shock cone in the nose intake.
    hull.Loft({{-50, 0.1f, 0.1f, 1.0f}, {-46, 1.4f, 1.4f, 1.0f}, {-44, 1.6f, 1.6f, 1.0f}}, 12, Paint::Radome,
              Paint::Radome, Paint::Radome);
    hull.Loft({{-46, 2.6f, 2.6f, 1.0f},
               {-40, 3.4f, 3.4f, 1.0f},
               {-30, 3.8f, 3.8f, 1.0f},
               {0, 4.0f, 4.0f, 1.0f},
               {24, 3.6f, 3.6f, 1.0f},
               {34, 3.2f, 3.2f, 1.0f}},
              16, Paint::Skin, Paint::Dark, Paint::Skin);
    hull.Loft({{34, 3.0f, 3.0f, 1.0f}, {40, 2.8f, 2.8f, 1.0f}}, 16, Paint::Metal, Paint::Metal, Paint::Dark);
    hull.Loft({{-24, 1.0f, 0.8f, 4.6f}, {10, 1.2f, 1.2f, 4.6f}, {28, 0.6f, 0.6f, 4.2f}}, 12, Paint::Skin, Paint::Skin,
              Paint::Skin);
    FixedWing(hull, {Vector3(3.6f, 0, -14), Vector3(26, 0, 18), Vector3(26, 0, 19), Vector3(3.6f, 0, 19)}, 1.0f, 0.3f);
    hull.Plate({Vector3(0, 4, 10), Vector3(0, 21, 30), Vector3(0, 21, 35.5f), Vector3(0, 4, 35.5f)},
               {1.0f, 0.4f, 0.4f, 1.0f}, Vector3(1, 0, 0), Paint::Skin);
    b.Add("hull.zkm", hull);
    b.Rudder({Vector3(0, 6, 35.5f), Vector3(0, 19, 35.5f), Vector3(0, 19, 38.5f), Vector3(0, 6, 38.5f)}, h.rudderAngle);
    b.Tailplanes(
        {Vector3(3.6f, 1, 33), Vector3(3.6f, 1, 28), Vector3(13, 1, 34), Vector3(13, 1, 37), Vector3(3.6f, 1, 37)},
        h.tailFlapAngle);
    b.Flaps({{Vector3(5, 0, 19), Vector3(23, 0, 19), Vector3(23, 0, 22.5f), Vector3(5, 0, 22.5f)}}, {h.frontFlapAngle},
            false);
    b.Canopy(Vector3(0, 4.2f, -28), Vector3(1.9f, 2.2f, 6.0f));
    b.file.pointList1 = {Vector3(0, 1.0f, 40)};
    b.file.pointList2 = {Vector3(0, -3.0f, -20)};
    return b;
}

// A flat, dark outline of a fighter seen from above, blended over the ground.
void Shadow(DataTree& tree)
{
    SkinLayout layout;
    layout.extent = 48.0f;
    Shape s(layout, "AircraftShadow.zkt");
    const Vector3 up(0, 1, 0);
    auto quad = [&](const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d) {
        s.Quad(a, b, c, d, up, Paint::Skin);
    };
    auto v = [](float x, float z) { return Vector3(x, 0, z); };
    s.Triangle(v(0, -46), v(3, -38), v(-3, -38), up, Paint::Skin);
    quad(v(3, -38), v(5, -14), v(-5, -14), v(-3, -38));
    quad(v(5, -14), v(5, 34), v(-5, 34), v(-5, -14));
    quad(v(5, 34), v(3, 46), v(-3, 46), v(-5, 34));
    for (const float side : {1.0f, -1.0f}) {
        quad(v(4.5f * side, -12), v(30 * side, 4), v(30 * side, 12), v(4.5f * side, 15));
        quad(v(4 * side, 30), v(16 * side, 38), v(16 * side, 42), v(4 * side, 42));
    }
    tree.Mesh("Models/Shadow.ZKM", s.Build(true));
    Canvas c(16, 16);
    c.Fill(Hex(0x000000, 0.55f));
    tree.Texture("Textures/AircraftShadow.zkt", c, true);
}

}  // namespace

void AircraftModels(DataTree& tree)
{
    Scheme f16;
    f16.camo = {Hex(0x8d959c), Hex(0x737c84)};
    f16.camoScale = 18.0f;
    f16.under = Hex(0xa9afb4);
    f16.radome = Hex(0x6a7177);
    f16.markOuter = Hex(0x4a5056);
    f16.markMiddle = Hex(0x8d959c);
    f16.markInner = Hex(0x4a5056);
    f16.star = true;
    f16.wingMarks = {{20, 4}};
    f16.sideMarks = {{-8, 1.5f}};
    f16.finBand[0] = 34;
    f16.finBand[1] = 15;
    f16.finBand[2] = 42;
    f16.finBand[3] = 17;
    f16.finBandColour = Hex(0x3c4248);

    Scheme tornado;
    tornado.camo = {Hex(0x4a5a3a), Hex(0x5d666b), Hex(0x3e4a33)};
    tornado.camoScale = 16.0f;
    tornado.under = Hex(0x5d666b);
    tornado.radome = Hex(0x3b3f3a);
    tornado.markOuter = Hex(0x2a3f8f);
    tornado.markMiddle = Hex(0xe8e8e8);
    tornado.markInner = Hex(0xb3262b);
    tornado.wingMarks = {{36, 6}};
    tornado.wingMarkRadius = 4.5f;
    tornado.sideMarks = {{-12, 1.5f}};
    tornado.finBand[0] = 20;
    tornado.finBand[1] = 22;
    tornado.finBand[2] = 41;
    tornado.finBand[3] = 26;
    tornado.finBandColour = Hex(0x2a3f8f);

    Scheme f14;
    f14.camo = {Hex(0xb4bbc0), Hex(0xa6adb2)};
    f14.camoScale = 22.0f;
    f14.under = Hex(0xd3d7da);
    f14.radome = Hex(0xc9ccc4);
    f14.markOuter = Hex(0x5a6166);
    f14.markMiddle = Hex(0xb4bbc0);
    f14.markInner = Hex(0x5a6166);
    f14.star = true;
    f14.wingMarks = {{44, 4}};
    f14.sideMarks = {{-20, 3.5f}};
    f14.finBand[0] = 30;
    f14.finBand[1] = 16;
    f14.finBand[2] = 54;
    f14.finBand[3] = 21;
    f14.finBandColour = Hex(0x1b1d20);

    Scheme bandit;
    bandit.camo = {Hex(0xc2a36b), Hex(0x8a6a3f), Hex(0x6b7445)};
    bandit.camoScale = 10.0f;
    bandit.under = Hex(0xa9c3d0);
    bandit.radome = Hex(0x3a3d38);
    bandit.markOuter = Hex(0xf0f0f0);
    bandit.markMiddle = Hex(0xc01c1c);
    bandit.markInner = Hex(0xf0f0f0);
    bandit.star = true;
    bandit.wingMarks = {{16, 10}};
    bandit.wingMarkRadius = 4.0f;
    bandit.sideMarks = {{22, 12}};
    bandit.noseBand[0] = -42;
    bandit.noseBand[1] = -38;

    const std::pair<Build, const Scheme*> aircraft[] = {
        {F16(), &f16}, {Tornado(), &tornado}, {F14(), &f14}, {Bandit(), &bandit}};
    for (const auto& [build, scheme] : aircraft) {
        build.Write(tree);
        PaintSkin(tree, "Textures/" + build.skin, *scheme, build.layout.extent);
    }
    Shadow(tree);
}

void Aircraft(DataTree& tree)
{
    AircraftModels(tree);
    AircraftSounds(tree);
}

}  // namespace zk::datagen
