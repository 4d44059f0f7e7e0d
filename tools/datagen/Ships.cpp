// The ships and the ground defences: the ship types "Patrol" (a fast boat) and "Frigate" (a
// warship), their meshes, skins and sounds under "Ships", and the gun turret (standing and firing)
// and the SAM site in "Models" with the turret's firing sound.
//
// Ships are built like the aircraft (bow toward -z, +x to port, y up; the game turns them by pi
// so that they sail along +z) at the aircraft's scale of about six units to the metre, the deck
// some 30 units above the waterline at y = 0. The files' gun mounts are in the sailing frame.
#include "tools/datagen/AircraftKit.h"
#include "tools/datagen/Areas.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/Synth.h"
#include "tools/writers/ShipTypeWriter.h"

#include <cmath>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace zk::datagen {

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kRate = 22050;

enum class View { Top, Side, Bottom };

struct Swatches {
    Rgba glass, dark, metal, radome;
};

// A skin in the aircraft's layout: `body` colours a point of the top, side or bottom view (in
// view units: along z and across), the bottom-right quarter holds the four swatches.
void PaintSkin(DataTree& tree, const std::string& path, int size, float extent,
               const std::function<Rgba(View, float z, float across)>& body, const Swatches& s, uint32_t seed)
{
    Canvas c(size, size);
    const float texel = 1.0f / float(size);
    c.Shade([&](float px, float py) {
        const float u = px * texel, v = py * texel;
        Rgba colour;
        if (u < 0.5f && v < 0.5f)
            colour = body(View::Top, (v - 0.25f) * 4.0f * extent, (u - 0.25f) * 4.0f * extent);
        else if (v < 0.5f)
            colour = body(View::Side, (u - 0.75f) * 4.0f * extent, -(v - 0.25f) * 4.0f * extent);
        else if (u < 0.5f)
            colour = body(View::Bottom, (v - 0.75f) * 4.0f * extent, (u - 0.25f) * 4.0f * extent);
        else {
            const int cell = (u < 0.75f ? 0 : 1) + (v < 0.75f ? 0 : 2);
            const Rgba swatch[4] = {s.glass, s.dark, s.metal, s.radome};
            colour = swatch[cell];
        }
        const float grain = 1.0f + 0.05f * FractalNoise(seed, px * 0.3f, py * 0.3f, 3);
        return WithAlpha(Scale(colour, grain), 1.0f);
    });
    tree.Texture(path, c, false);
}

// A box from (x0, y0, z0) to (x1, y1, z1).
void Box(Shape& s, float x0, float y0, float z0, float x1, float y1, float z1, Paint paint)
{
    const float y = 0.5f * (y0 + y1);
    s.Plate({Vector3(x0, y, z0), Vector3(x1, y, z0), Vector3(x1, y, z1), Vector3(x0, y, z1)},
            {y1 - y0, y1 - y0, y1 - y0, y1 - y0}, Vector3(0, 1, 0), paint);
}

// A round bar of radius r from a to b, as a slim plate on its side.
void Bar(Shape& s, const Vector3& a, const Vector3& b, float r, const Vector3& side, Paint paint)
{
    const Vector3 d = b - a;
    const float length = std::sqrt(d.Dot(d));
    const Vector3 along = d * (1.0f / length);
    // Across the bar in its plane: along x side.
    const Vector3 across(along.y * side.z - along.z * side.y, along.z * side.x - along.x * side.z,
                         along.x * side.y - along.y * side.x);
    s.Plate({a - across * r, b - across * r, b + across * r, a + across * r}, {2 * r, 2 * r, 2 * r, 2 * r}, side,
            paint);
}

// ---- Ships --------------------------------------------------------------------------------------

struct HullPlan {
    float halfLength;  // bow at -halfLength
    float beam;        // half width amidships
    float keel;        // below the waterline
    float deck;        // above it
    int hullNumber;
};

Rgba ShipColour(const HullPlan& plan, View view, float z, float across)
{
    const Rgba grey = Hex(0x858c91), deck = Hex(0x5f6461), boot = Hex(0x1d1f20), red = Hex(0x7b2d24);
    if (view == View::Bottom)
        return red;
    if (view == View::Top) {
        // Deck plating in strakes, a white line round the edge and a landing mark aft.
        Rgba c = Scale(deck, 1.0f + 0.04f * HashSigned(7, int32_t(std::floor(across / 6.0f))));
        if (std::fabs(std::fabs(across) - plan.beam * 0.86f) < 1.2f)
            c = Hex(0xd8d8d0);
        const float aft = z - plan.halfLength * 0.78f;
        const float r = std::sqrt(aft * aft + across * across);
        if (std::fabs(r - plan.beam * 0.45f) < 1.6f)
            c = Hex(0xe0e0d8);
        // Superstructure roofs above the deck read the same view: keep them the hull's grey.
        return c;
    }
    // Side: grey topsides, a black boot-top at the waterline and red below.
    const float y = across;
    Rgba c = y > 2.0f ? grey : y > -5.0f ? boot : red;
    // Hull number near the bow in white blocks.
    const float nz = -plan.halfLength * 0.72f;
    if (y > plan.deck * 0.3f && y < plan.deck * 0.8f && z > nz && z < nz + plan.halfLength * 0.12f) {
        const int column = int32_t((z - nz) / (plan.halfLength * 0.04f));
        const int digit = (plan.hullNumber / (column == 0 ? 100 : column == 1 ? 10 : 1)) % 10;
        const float fz = std::fmod(z - nz, plan.halfLength * 0.04f) / (plan.halfLength * 0.04f);
        const float fy = (y - plan.deck * 0.3f) / (plan.deck * 0.5f);
        const bool stroke = fz > 0.15f && fz < 0.75f &&
                            (fy < 0.15f || fy > 0.85f || (fz < 0.3f && digit != 1) || fz > 0.6f);
        if (stroke)
            c = Hex(0xe8e8e0);
    }
    // Portholes and panel seams.
    if (std::fabs(std::fmod(z + 1000.0f, 40.0f)) < 0.8f)
        c = Scale(c, 0.85f);
    return c;
}

void Hull(Shape& s, const HullPlan& p)
{
    const float L = p.halfLength, B = p.beam, y = 0.5f * (p.deck - p.keel), h = 0.5f * (p.deck + p.keel);
    s.Loft({{-L, 1.0f, h * 0.9f, y + h * 0.12f, 0.0f, 2.0f},
            {-L * 0.85f, B * 0.45f, h * 0.95f, y + h * 0.06f, 0.0f, 2.6f},
            {-L * 0.6f, B * 0.82f, h, y, 0.0f, 3.2f},
            {-L * 0.2f, B, h, y, 0.0f, 3.6f},
            {L * 0.6f, B * 0.98f, h, y, 0.0f, 3.6f},
            {L, B * 0.8f, h * 0.9f, y + h * 0.1f, 0.0f, 3.6f}},
           20, Paint::Skin, Paint::Skin, Paint::Skin);
}

// A deck gun: a low turret, a shield and a barrel along -z.
void DeckGun(Shape& s, float z, float deck, float size)
{
    s.Ellipsoid(Vector3(0, deck, z), Vector3(size, size * 0.8f, size * 1.2f), true, Paint::Metal);
    s.Loft({{z - size * 1.1f, size * 0.14f, size * 0.14f, deck + size * 0.45f},
            {z - size * 3.4f, size * 0.1f, size * 0.1f, deck + size * 0.5f}},
           8, Paint::Dark, Paint::Dark, Paint::Dark);
}

ShipTypeFile ShipFile(float hitPoints, const Vector3& gunMount)
{
    ShipTypeFile f;
    f.kind = "Ship";
    f.meshName = "hull.zkm";
    f.hitPoints = hitPoints;
    ShipMountFile mount;
    mount.position = gunMount;
    mount.axis = Vector3(0, 1, 0);
    mount.angle = 0.0f;
    mount.text1 = "gun";
    mount.text2 = "tracer";
    mount.value = 1.0f;
    mount.text3 = "bow";
    f.mounts.push_back(mount);
    return f;
}

void Frigate(DataTree& tree)
{
    const HullPlan plan{360.0f, 46.0f, 30.0f, 34.0f, 237};
    static const SkinLayout layout{400.0f};
    PaintSkin(
        tree, "Textures/ShipFrigate.zkt", 512, layout.extent,
        [&](View v, float z, float a) { return ShipColour(plan, v, z, a); },
        {Hex(0x1b2c3a), Hex(0x202224), Hex(0x6d7478), Hex(0xc9ccc8)}, 3101);
    Shape s(layout, "ShipFrigate.zkt");
    Hull(s, plan);
    const float deck = plan.deck - 2.0f;
    // Forward superstructure with the bridge, the mast, the funnel and the hangar aft.
    Box(s, -34, deck, -120, 34, deck + 44, 60, Paint::Skin);
    Box(s, -26, deck + 44, -110, 26, deck + 70, -40, Paint::Skin);
    Box(s, -27, deck + 54, -112, 27, deck + 64, -108, Paint::Glass);
    Box(s, -4, deck + 70, -80, 4, deck + 170, -72, Paint::Metal);
    Box(s, -30, deck + 150, -78, 30, deck + 156, -74, Paint::Metal);
    Box(s, -16, deck + 44, 10, 16, deck + 96, 50, Paint::Skin);
    Box(s, -17, deck + 90, 8, 17, deck + 98, 52, Paint::Dark);
    Box(s, -36, deck, 110, 36, deck + 40, 230, Paint::Skin);
    DeckGun(s, -200, deck, 18.0f);
    Box(s, -10, deck, 70, 10, deck + 18, 96, Paint::Metal);
    tree.Mesh("Ships/Frigate/hull.zkm", s.Build());
    // The gun mount in the sailing frame (the mesh turned by pi).
    tree.Bytes("Ships/Frigate.yps", EncodeShipType(ShipFile(3000.0f, Vector3(0, deck + 10, 200))));
}

void Patrol(DataTree& tree)
{
    const HullPlan plan{120.0f, 20.0f, 12.0f, 16.0f, 41};
    static const SkinLayout layout{140.0f};
    PaintSkin(
        tree, "Textures/ShipPatrol.zkt", 256, layout.extent,
        [&](View v, float z, float a) { return ShipColour(plan, v, z, a); },
        {Hex(0x1b2c3a), Hex(0x202224), Hex(0x6d7478), Hex(0xc9ccc8)}, 3201);
    Shape s(layout, "ShipPatrol.zkt");
    Hull(s, plan);
    const float deck = plan.deck - 1.0f;
    Box(s, -14, deck, -30, 14, deck + 26, 40, Paint::Skin);
    Box(s, -14.5f, deck + 16, -31, 14.5f, deck + 22, -27, Paint::Glass);
    Box(s, -2, deck + 26, -10, 2, deck + 70, -6, Paint::Metal);
    DeckGun(s, -75, deck, 8.0f);
    tree.Mesh("Ships/Patrol/hull.zkm", s.Build());
    tree.Bytes("Ships/Patrol.yps", EncodeShipType(ShipFile(800.0f, Vector3(0, deck + 5, 75))));
}

// A diesel's steady thrum under the wash of the bow wave; loops without a seam.
Pcm ShipEngine(double hz)
{
    Signal s(kRate, 2.0, 1, true);
    const double cycles = std::round(hz * 2.0);
    for (size_t i = 0; i < s.Frames(); ++i) {
        const double t = double(i) / kRate, phase = cycles * t / 2.0;
        float v = 0.0f;
        for (int k = 1; k <= 5; ++k)
            v += float(std::sin(kTwoPi * phase * k)) / float(k * k);
        // The firing beat: a pulse at the cylinder rate.
        v *= float(0.7 + 0.3 * std::pow(std::sin(kTwoPi * phase * 0.5), 2.0));
        s.Add(int64_t(i), -1, 0.6f * v);
    }
    const std::vector<float> wash = PeriodicNoise(3301, kRate, 2.0, 200.0, 1800.0);
    for (size_t i = 0; i < wash.size() && i < s.Frames(); ++i)
        s.Add(int64_t(i), -1, 0.25f * wash[i]);
    return s.ToPcm(0.8f);
}

// Groaning steel and rushing water, fading over six seconds.
Pcm Sinking()
{
    const double seconds = 6.0;
    Signal s(kRate, seconds);
    const std::vector<float> rush = PeriodicNoise(3401, kRate, seconds, 60.0, 900.0);
    for (size_t i = 0; i < rush.size() && i < s.Frames(); ++i) {
        const double t = double(i) / kRate;
        s.Add(int64_t(i), -1, 0.6f * rush[i] * float(std::min(1.0, t * 2.0) * std::exp(-t / 4.0)));
    }
    for (int k = 0; k < 3; ++k) {
        Tone groan;
        groan.start = 0.4 + 1.6 * k;
        groan.seconds = 1.4;
        groan.fromHz = 70.0 + 12.0 * k;
        groan.toHz = 48.0 + 6.0 * k;
        groan.attack = 0.2;
        groan.decay = 0.6;
        groan.gain = 0.5f;
        groan.harmonics = {1.0f, 0.6f, 0.4f, 0.25f};
        AddTone(s, groan);
    }
    return s.ToPcm(0.85f);
}

// ---- Ground defences ----------------------------------------------------------------------------

Rgba DefenceColour(View view, float, float)
{
    // Olive drab, a shade lighter on top.
    return view == View::Top ? Hex(0x646b48) : view == View::Side ? Hex(0x575d3f) : Hex(0x3c402c);
}

// An eight-sided plinth of radius r from y0 to y1.
void Plinth(Shape& s, float r, float y0, float y1, Paint paint)
{
    std::vector<Vector3> outline;
    for (int k = 0; k < 8; ++k) {
        const float a = (float(k) + 0.5f) * kPi / 4.0f;
        outline.push_back(Vector3(r * std::sin(a), 0.5f * (y0 + y1), r * std::cos(a)));
    }
    s.Plate(outline, std::vector<float>(8, y1 - y0), Vector3(0, 1, 0), paint);
}

// A twin anti-aircraft gun on a plinth, its barrels raised toward -z; the firing pose pulls the
// barrels back and puts a flash at each muzzle.
MeshData Turret(const SkinLayout& layout, bool firing)
{
    Shape s(layout, "GunTurret.zkt");
    Plinth(s, 42.0f, 0.0f, 16.0f, Paint::Skin);
    s.Ellipsoid(Vector3(0, 16, 0), Vector3(28, 26, 30), true, Paint::Skin);
    const float recoil = firing ? 8.0f : 0.0f;
    const Vector3 dir(0.0f, 0.64f, -0.77f);
    for (const float x : {-9.0f, 9.0f}) {
        const Vector3 a = Vector3(x, 30, -8) + dir * (-recoil);
        const Vector3 b = a + dir * 78.0f;
        Bar(s, a, b, 2.8f, Vector3(1, 0, 0), Paint::Dark);
        if (firing) {
            const Vector3 tip = b + dir * 4.0f;
            // A four-pointed star across the line of fire.
            const Vector3 up(0.0f, 0.77f, 0.64f), side(1, 0, 0);
            s.Plate({tip + up * 16.0f, tip + side * 6.0f, tip + up * -16.0f, tip + side * -6.0f}, {2, 2, 2, 2}, dir,
                    Paint::Radome);
            s.Plate({tip + side * 16.0f, tip + up * 6.0f, tip + side * -16.0f, tip + up * -6.0f}, {2, 2, 2, 2}, dir,
                    Paint::Radome);
            Bar(s, tip, tip + dir * 22.0f, 5.0f, Vector3(1, 0, 0), Paint::Radome);
        }
    }
    return s.Build();
}

// A launcher with two missiles raised at forty degrees on a sandbagged pad.
MeshData SamLauncher(const SkinLayout& layout)
{
    Shape s(layout, "SamSite.zkt");
    Plinth(s, 58.0f, 0.0f, 8.0f, Paint::Skin);
    Box(s, -14, 8, -14, 14, 30, 14, Paint::Skin);
    const Vector3 dir(0.0f, 0.64f, -0.77f);
    Bar(s, Vector3(0, 30, 0), Vector3(0, 30, 0) + dir * 30.0f, 6.0f, Vector3(1, 0, 0), Paint::Metal);
    for (const float x : {-11.0f, 11.0f}) {
        const Vector3 a = Vector3(x, 34, 22);
        Bar(s, a, a + dir * 96.0f, 3.6f, Vector3(1, 0, 0), Paint::Radome);
        // The nose cone and the fins.
        Bar(s, a + dir * 96.0f, a + dir * 104.0f, 2.0f, Vector3(1, 0, 0), Paint::Dark);
        Bar(s, a + dir * 2.0f, a + dir * 14.0f, 7.5f, Vector3(1, 0, 0), Paint::Dark);
    }
    return s.Build();
}

// Two heavy reports of a flak gun, a quarter of a second apart.
Pcm WhamWham()
{
    Signal s(kRate, 0.9);
    for (int shot = 0; shot < 2; ++shot) {
        const int64_t start = int64_t(0.25 * shot * kRate);
        LowPass body;
        body.Tune(kRate, 420.0);
        for (int64_t i = 0; i < int64_t(0.5 * kRate); ++i) {
            const double t = double(i) / kRate;
            const float crack = Noise(3501 + uint32_t(shot), i) * AttackDecay(t, 0.0005, 0.02);
            const float boom = body.Step(Noise(3511 + uint32_t(shot), i)) * 3.0f * AttackDecay(t, 0.002, 0.12);
            const float thump = float(std::sin(kTwoPi * 55.0 * t)) * AttackDecay(t, 0.002, 0.09);
            s.Add(start + i, -1, 0.5f * crack + boom + 0.8f * thump);
        }
    }
    return s.ToPcm(0.9f);
}

void Defences(DataTree& tree)
{
    static const SkinLayout layout{70.0f};
    PaintSkin(tree, "Textures/GunTurret.zkt", 128, layout.extent, DefenceColour,
              {Hex(0x2a3240), Hex(0x1a1b18), Hex(0x6a6e66), Hex(0xffc548)}, 3601);
    PaintSkin(tree, "Textures/SamSite.zkt", 128, layout.extent, DefenceColour,
              {Hex(0x2a3240), Hex(0x1a1b18), Hex(0x6a6e66), Hex(0xe8e8e2)}, 3602);
    tree.Mesh("Models/GunTurret.ZKM", Turret(layout, false));
    tree.Mesh("Models/GunTurret2.ZKM", Turret(layout, true));
    tree.Mesh("Models/SamSite.ZKM", SamLauncher(layout));
    tree.Wav("Audio/whamwham.WAV", WhamWham());
}

}  // namespace

void Ships(DataTree& tree)
{
    Frigate(tree);
    Patrol(tree);
    tree.Wav("Ships/Frigate/Engine.wav", ShipEngine(38.0));
    tree.Wav("Ships/Frigate/Sinking.wav", Sinking());
    tree.Wav("Ships/Patrol/Engine.wav", ShipEngine(62.0));
    tree.Wav("Ships/Patrol/Sinking.wav", Sinking());
    Defences(tree);
}

}  // namespace zk::datagen
