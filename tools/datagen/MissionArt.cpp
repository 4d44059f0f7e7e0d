// What the missions show and play: the photo arrow, the area sphere, the static targets' models
// and the mission sounds.
#include "tools/datagen/Canvas.h"
#include "tools/datagen/DataTree.h"
#include "tools/datagen/SkyKit.h"
#include "tools/datagen/Synth.h"

#include <cmath>
#include <string>
#include <vector>

namespace zk::datagen {

namespace {

// Builds meshes, textures and sounds from code and hands each one to the DataTree under a fixed
// path. MissionArt drives it all: the model functions fill a MeshMaker, directly or through Box
// and Cylinder, and return what Finish gives; Plain paints a Canvas; Alert and Shutter mix into a
// Signal and turn it into Pcm. No function here keeps state between calls. A mesh and its texture
// meet only by name: the bare file name given to MeshMaker is the one written under Textures/, so
// rename both together.
constexpr float kPi = 3.14159265f;

// A box from lo to hi with outward faces.
void Box(MeshMaker& m, const Vector3& lo, const Vector3& hi, float uvScale)
{
    struct Face {
        Vector3 n, a, b, c, d;
    };
    // Corners run so that (b - a) x (c - a) points along n. For the first face that is (0, h, 0) x
    // (w, h, 0), whose z is -h * w, matching n (0, 0, -1). A face listed the other way round would
    // turn inside out.
    const Face faces[] = {
        {Vector3(0, 0, -1), Vector3(lo.x, lo.y, lo.z), Vector3(lo.x, hi.y, lo.z), Vector3(hi.x, hi.y, lo.z), Vector3(hi.x, lo.y, lo.z)},
        {Vector3(0, 0, 1), Vector3(hi.x, lo.y, hi.z), Vector3(hi.x, hi.y, hi.z), Vector3(lo.x, hi.y, hi.z), Vector3(lo.x, lo.y, hi.z)},
        {Vector3(-1, 0, 0), Vector3(lo.x, lo.y, hi.z), Vector3(lo.x, hi.y, hi.z), Vector3(lo.x, hi.y, lo.z), Vector3(lo.x, lo.y, lo.z)},
        {Vector3(1, 0, 0), Vector3(hi.x, lo.y, lo.z), Vector3(hi.x, hi.y, lo.z), Vector3(hi.x, hi.y, hi.z), Vector3(hi.x, lo.y, hi.z)},
        {Vector3(0, 1, 0), Vector3(lo.x, hi.y, lo.z), Vector3(lo.x, hi.y, hi.z), Vector3(hi.x, hi.y, hi.z), Vector3(hi.x, hi.y, lo.z)},
        {Vector3(0, -1, 0), Vector3(lo.x, lo.y, hi.z), Vector3(lo.x, lo.y, lo.z), Vector3(hi.x, lo.y, lo.z), Vector3(hi.x, lo.y, hi.z)},
    };
    for (const Face& f : faces) {
        // Faces share no vertices, 24 in all, because each corner needs its own face's normal;
        // shared ones would shade the edges round. The texture spans 0 to uvScale on every face,
        // whatever the face's size.
        const int32_t a = m.Vertex(f.a, f.n, 0.0f, 0.0f);
        const int32_t b = m.Vertex(f.b, f.n, 0.0f, uvScale);
        const int32_t c = m.Vertex(f.c, f.n, uvScale, uvScale);
        const int32_t d = m.Vertex(f.d, f.n, uvScale, 0.0f);
        m.Quad(a, b, c, d);
    }
}

// An upright cylinder of the radius from y0 to y1, capped on top.
void Cylinder(MeshMaker& m, float radius, float y0, float y1, int around)
{
    const int32_t top = m.Vertex(Vector3(0, y1, 0), Vector3(0, 1, 0), 0.5f, 0.5f);
    for (int i = 0; i < around; ++i) {
        const float a0 = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(around);
        const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / static_cast<float>(around);
        const Vector3 n0(std::sin(a0), 0, std::cos(a0)), n1(std::sin(a1), 0, std::cos(a1));
        // With 20 segments, i = 5 starts at 90 degrees: n0 is (1, 0, 0) and u0 is 0.25. The last
        // segment ends at u 1 rather than back at 0, which would squeeze the whole image backwards
        // into one strip.
        const float u0 = static_cast<float>(i) / static_cast<float>(around);
        const float u1 = static_cast<float>(i + 1) / static_cast<float>(around);
        const int32_t p = m.Vertex(Vector3(n0.x * radius, y0, n0.z * radius), n0, u0, 0.0f);
        const int32_t q = m.Vertex(Vector3(n0.x * radius, y1, n0.z * radius), n0, u0, 1.0f);
        const int32_t r = m.Vertex(Vector3(n1.x * radius, y1, n1.z * radius), n1, u1, 1.0f);
        const int32_t s = m.Vertex(Vector3(n1.x * radius, y0, n1.z * radius), n1, u1, 0.0f);
        m.Quad(s, r, q, p);
        // The rim points are made again because the cap needs upward normals where the wall has
        // outward ones. The cap cuts a disc out of the texture: n0 (1, 0, 0) lands at (1.0, 0.5).
        const int32_t c0 = m.Vertex(Vector3(n0.x * radius, y1, n0.z * radius), Vector3(0, 1, 0), 0.5f + n0.x * 0.5f, 0.5f + n0.z * 0.5f);
        const int32_t c1 = m.Vertex(Vector3(n1.x * radius, y1, n1.z * radius), Vector3(0, 1, 0), 0.5f + n1.x * 0.5f, 0.5f + n1.z * 0.5f);
        m.Triangle(top, c1, c0);
    }
}

// The arrow points down at its anchor: a four-sided head from the tip at the origin up to 40,
// then a shaft to 100. Bright and unlit, so it reads from afar.
MeshData Arrow()
{
    MeshMaker m("MarkerArrow.zkt", UnlitShader(true, false), GreyMaterial(255, 255));
    const Vector3 tip(0, 0, 0);
    const float h = 40.0f, w = 25.0f;
    const Vector3 base[4] = {Vector3(-w, h, -w), Vector3(w, h, -w), Vector3(w, h, w), Vector3(-w, h, w)};
    for (int i = 0; i < 4; ++i) {
        const Vector3& a = base[i];
        const Vector3& b = base[(i + 1) % 4];
        const Vector3 mid((a.x + b.x) * 0.5f, 0.5f * h, (a.z + b.z) * 0.5f);
        // Leans outward and down, as the head narrows towards the tip. For i = 0, mid is (0, 20,
        // -25) and n is (0, -0.6, -1).
        const Vector3 n(mid.x / w, -0.6f, mid.z / w);
        const int32_t t = m.Vertex(tip, n, 0.5f, 1.0f);
        const int32_t p = m.Vertex(a, n, 0.0f, 0.0f);
        const int32_t q = m.Vertex(b, n, 1.0f, 0.0f);
        m.Triangle(t, q, p);
        // The same triangle wound the other way. The head has no lid at height 40 and the shaft
        // fills only 18 of its 50 units, so its inner faces can be seen from above.
        m.Triangle(t, p, q);
    }
    Box(m, Vector3(-9, h, -9), Vector3(9, 100, 9), 1.0f);
    return m.Finish();
}

// A unit sphere seen from both sides, see-through: drawn blended without writing depth.
MeshData Sphere()
{
    MeshMaker m("MarkerSphere.zkt", UnlitShader(false, true), GreyMaterial(255, 255));
    const int rings = 12, around = 24;
    // Two shells on the same points, the second with negated normals and reversed corners, so
    // back-face culling leaves one of them visible from inside and from outside.
    for (int side = 0; side < 2; ++side) {
        std::vector<int32_t> index;
        for (int r = 0; r <= rings; ++r) {
            const float polar = kPi * static_cast<float>(r) / static_cast<float>(rings);
            // Runs one past the last segment: column 24 repeats column 0's position but with u 1,
            // which closes the texture seam.
            for (int i = 0; i <= around; ++i) {
                const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(around);
                const Vector3 p(std::sin(polar) * std::sin(a), std::cos(polar), std::sin(polar) * std::cos(a));
                const Vector3 n = side == 0 ? p : Vector3(-p.x, -p.y, -p.z);
                index.push_back(m.Vertex(p, n, static_cast<float>(i) / around, static_cast<float>(r) / rings));
            }
        }
        for (int r = 0; r < rings; ++r) {
            for (int i = 0; i < around; ++i) {
                // Each ring holds around + 1 = 25 vertices, so r = 1, i = 2 gives entries 27, 28,
                // 53 and 52. At the poles a whole ring falls on one point and the quads shrink to
                // triangles.
                const int32_t a = index[static_cast<size_t>(r * (around + 1) + i)];
                const int32_t b = index[static_cast<size_t>(r * (around + 1) + i + 1)];
                const int32_t c = index[static_cast<size_t>((r + 1) * (around + 1) + i + 1)];
                const int32_t d = index[static_cast<size_t>((r + 1) * (around + 1) + i)];
                if (side == 0)
                    m.Quad(a, b, c, d);
                else
                    m.Quad(d, c, b, a);
            }
        }
    }
    return m.Finish();
}

MeshData Bunker()
{
    MeshMaker m("TargetConcrete.zkt", LitShader(), GreyMaterial(90, 0));
    Box(m, Vector3(-30, 0, -20), Vector3(30, 14, 20), 2.0f);
    // Starts at 14, exactly where the slab below ends; change both heights together or the block
    // floats or sinks in.
    Box(m, Vector3(-12, 14, -8), Vector3(12, 22, 8), 1.0f);
    return m.Finish();
}

MeshData FuelTank()
{
    MeshMaker m("TargetTank.zkt", LitShader(), GreyMaterial(90, 0));
    // The wall starts at height 0 and has no bottom face, so the tank has to stand on the ground.
    Cylinder(m, 18.0f, 0.0f, 26.0f, 20);
    return m.Finish();
}

MeshData Dock()
{
    MeshMaker m("TargetConcrete.zkt", LitShader(), GreyMaterial(90, 0));
    Box(m, Vector3(-60, 0, -15), Vector3(60, 6, 15), 3.0f);
    Box(m, Vector3(-20, 6, -10), Vector3(20, 24, 10), 1.0f);
    return m.Finish();
}

Canvas Plain(uint32_t rgb, float alpha, uint32_t seed)
{
    Canvas c(64, 64);
    c.Shade([&](float x, float y) {
        // Folds both coordinates into one sample number for Noise, whose value shifts the
        // brightness by 0.06 times itself. Alpha is applied last, after the grain.
        const float grain = 0.06f * Noise(seed, static_cast<int64_t>(x * 64.0f) * 64 + static_cast<int64_t>(y * 64.0f));
        return WithAlpha(Scale(Hex(rgb), 1.0f + grain), alpha);
    });
    return c;
}

// A rising two-note alert and a shutter click.
Pcm Alert()
{
    Signal s(22050, 0.7);
    // Equal start and end pitches keep each note steady. The first ends at 0.25 s, the second runs
    // from 0.3 to 0.65 s, inside the 0.7 s signal; a longer note needs a longer signal.
    AddTone(s, Tone{0.0, 0.25, 660.0, 660.0, 0.01, 0.2, 0.8f, -1, {1.0f, 0.3f}});
    AddTone(s, Tone{0.3, 0.35, 880.0, 880.0, 0.01, 0.25, 0.8f, -1, {1.0f, 0.3f}});
    return s.ToPcm(0.7f);
}

Pcm Shutter()
{
    Signal s(22050, 0.25);
    for (int64_t i = 0; i < static_cast<int64_t>(s.Frames()); ++i) {
        const double t = static_cast<double>(i) / s.Rate();
        // One noise stream shaped by two bursts, the second at 0.6 strength from 0.09 s, about
        // frame 1985. Until then its time is negative, so the gap between the clicks depends on
        // AttackDecay giving zero there.
        s.Add(i, -1, Noise(77, i) * (AttackDecay(t, 0.001, 0.02) + 0.6f * AttackDecay(t - 0.09, 0.001, 0.02)));
    }
    return s.ToPcm(0.6f);
}

}  // namespace

void MissionArt(DataTree& tree)
{
    tree.Mesh("Models/PhotoArrow.zkm", Arrow());
    tree.Mesh("Models/Sphere.zkm", Sphere());
    tree.Mesh("Models/Bunker.ZKM", Bunker());
    tree.Mesh("Models/FuelTank.ZKM", FuelTank());
    tree.Mesh("Models/Dock.ZKM", Dock());
    tree.Image("Textures/MarkerArrow.zkt", Plain(0xffc020, 1.0f, 1), false);
    // The one texture here with alpha below 1, and the one passed with true.
    tree.Image("Textures/MarkerSphere.zkt", Plain(0x40ff60, 0.25f, 2), true);
    tree.Image("Textures/TargetConcrete.zkt", Plain(0x8a8478, 1.0f, 3), false);
    tree.Image("Textures/TargetTank.zkt", Plain(0x6a7a5a, 1.0f, 4), false);
    tree.Wav("Audio/MissionAlert.wav", Alert());
    tree.Wav("Audio/MissionPhoto.wav", Shutter());
}

}  // namespace zk::datagen
