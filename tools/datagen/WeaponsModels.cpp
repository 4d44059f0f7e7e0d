// The weapons' meshes and textures: the guns' muzzle flash and tracer streak, the rocket, the bomb
// and the swelling shell of the bomb's blast.
//
// The rocket and the bomb are built like the aircraft (nose toward -z, +x their left, y up) and
// at their scale, about six units to the metre. The flash is unlit and added to the frame, as the
// explosion sprites are; the blast shell is unlit and blended.
#include "tools/datagen/AircraftKit.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/SkyKit.h"
#include "tools/datagen/WeaponsKit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace zk::datagen {

namespace {

constexpr float kPi = 3.14159265f;

// Blend factors of the engine's shader description.
constexpr int32_t kBlendOne = 1;
constexpr int32_t kBlendSourceAlpha = 6;
// Stage operations and arguments.
constexpr int32_t kOpModulate = 3;
constexpr int32_t kArgTexture = 2;
constexpr int32_t kArgTextureFactor = 4;

// Unlit, stage 0 showing the texture, added to the frame in proportion to its alpha.
ShaderDesc AdditiveShader()
{
    ShaderDesc d = UnlitShader(false, true);
    d.sourceBlend = kBlendSourceAlpha;
    d.destBlend = kBlendOne;
    return d;
}

// ---- Skins of the rocket and the bomb -----------------------------------------------------------

// Which view of a skin a texel lies in (see SkinLayout).
enum class View { Top, Side, Bottom };

struct SkinColours {
    // The colour of the body at z; `across` is x in the top and bottom views and y in the side view.
    std::function<Rgba(float z, float across, View view)> body;
    Rgba glass, dark, metal, radome;
};

// A skin of size x size texels in the layout the aircraft use, with a fine grain so that the
// paint does not look flat.
Canvas Skin(int size, const SkinLayout& layout, const SkinColours& colours, uint32_t seed)
{
    Canvas c(size, size);
    const float q = 1.0f / (4.0f * layout.extent);
    const float texel = 1.0f / static_cast<float>(size);
    c.Shade([&](float px, float py) {
        const float u = px * texel, v = py * texel;
        Rgba colour;
        if (u < 0.5f && v < 0.5f) {
            colour = colours.body((v - 0.25f) / q, (u - 0.25f) / q, View::Top);
        } else if (v < 0.5f) {
            colour = colours.body((u - 0.75f) / q, -(v - 0.25f) / q, View::Side);
        } else if (u < 0.5f) {
            colour = colours.body((v - 0.75f) / q, (u - 0.25f) / q, View::Bottom);
        } else {
            const int cell = (u < 0.75f ? 0 : 1) + (v < 0.75f ? 0 : 2);
            const Rgba swatch[4] = {colours.glass, colours.dark, colours.metal, colours.radome};
            colour = swatch[cell];
        }
        const float grain = 1.0f + 0.06f * FractalNoise(seed, px * 0.35f, py * 0.35f, 3);
        return WithAlpha(Scale(colour, grain), 1.0f);
    });
    return c;
}

// A dark seam across the body at z (panel joints and band edges).
float Seam(float z, float at, float width = 0.18f) { return std::fabs(z - at) < width ? 0.72f : 1.0f; }

// ---- The rocket ---------------------------------------------------------------------------------

constexpr float kRocketHalfLength = 12.0f;  // 24 units, some four metres

void Rocket(DataTree& tree)
{
    static const SkinLayout layout{14.0f};
    SkinColours colours;
    colours.body = [](float z, float, View view) {
        // Olive warhead, a yellow band, a light grey motor darkening toward its scorched tail.
        Rgba c = z < -7.0f   ? Hex(0x58603f)
                 : z < -6.2f ? Hex(0xd8b23c)
                 : z < 8.0f  ? Hex(0xc8ccc8)
                             : Mix(Hex(0xa3a7a6), Hex(0x6d706f), SmoothStep(8.0f, 12.0f, z));
        if (view == View::Bottom) c = Scale(c, 0.92f);
        return Scale(c, Seam(z, -7.0f) * Seam(z, -6.2f) * Seam(z, 1.5f, 0.12f) * Seam(z, 8.0f, 0.12f));
    };
    colours.glass = Hex(0x26384a);
    colours.dark = Hex(0x171717);
    colours.metal = Hex(0x8e949a);
    colours.radome = Hex(0x4a5236);
    tree.Texture("Textures/rocket.zkt", Skin(128, layout, colours, 1201), false);

    Shape s(layout, "rocket.zkt");
    const float r = 1.25f;
    // The pointed warhead, the motor tube and the boat tail with its nozzle.
    s.Loft({{-kRocketHalfLength, 0.01f, 0.01f},
            {-11.0f, 0.55f, 0.55f},
            {-10.0f, 0.9f, 0.9f},
            {-9.0f, 1.12f, 1.12f},
            {-8.0f, r, r}},
           12, Paint::Skin, Paint::Radome, Paint::Skin);
    s.Loft({{-8.0f, r, r}, {10.0f, r, r}, {11.3f, 1.02f, 1.02f}}, 12, Paint::Skin, Paint::Skin, Paint::Dark);
    s.Loft({{11.3f, 0.95f, 0.95f}, {kRocketHalfLength, 0.8f, 0.8f}}, 12, Paint::Metal, Paint::Metal, Paint::Dark);
    // Four swept fins round the tail, one above, one below and one to each side.
    const float rootFront = 5.5f, tipFront = 9.3f, back = 11.2f, span = 3.7f;
    for (int k = 0; k < 4; ++k) {
        const float a = static_cast<float>(k) * kPi * 0.5f;
        const Vector3 out(std::sin(a), std::cos(a), 0.0f), side(std::cos(a), -std::sin(a), 0.0f);
        auto at = [&](float radius, float z) { return Vector3(out.x * radius, out.y * radius, z); };
        s.Plate({at(r - 0.1f, rootFront), at(span, tipFront), at(span, back), at(r - 0.1f, back)},
                {0.3f, 0.16f, 0.16f, 0.3f}, side, Paint::Skin);
    }
    tree.Mesh("Models/Rocket.ZKM", s.Build());
}

// ---- The bomb -----------------------------------------------------------------------------------

void Bomb(DataTree& tree)
{
    static const SkinLayout layout{14.0f};
    SkinColours colours;
    colours.body = [](float z, float, View view) {
        // Olive drab with the yellow bands of a live bomb round the nose and the tail.
        const bool band = (z > -8.6f && z < -7.6f) || (z > 2.0f && z < 2.8f);
        Rgba c = band ? Hex(0xd4ae38) : Hex(0x5a6240);
        if (z > 3.6f) c = Hex(0x535a3c);  // the tail unit, a bolted-on casting
        if (view == View::Top) c = Scale(c, 1.05f);
        return Scale(c, Seam(z, -8.6f, 0.12f) * Seam(z, -7.6f, 0.12f) * Seam(z, 3.6f) * Seam(z, -2.0f, 0.1f));
    };
    colours.glass = Hex(0x26384a);
    colours.dark = Hex(0x1c1c1a);
    colours.metal = Hex(0xa2a6aa);
    colours.radome = Hex(0x5a6240);
    tree.Texture("Textures/bomb.zkt", Skin(128, layout, colours, 1301), false);

    Shape s(layout, "bomb.zkt");
    const float r = 2.6f;
    // The fuze, the ogive nose, the cylinder and the tapering tail cone.
    s.Loft({{-12.0f, 0.01f, 0.01f}, {-11.7f, 0.45f, 0.45f}, {-11.2f, 0.6f, 0.6f}}, 10, Paint::Metal, Paint::Metal,
           Paint::Metal);
    s.Loft({{-11.2f, 0.7f, 0.7f},
            {-10.4f, 1.45f, 1.45f},
            {-9.2f, 2.05f, 2.05f},
            {-7.6f, 2.45f, 2.45f},
            {-5.6f, r, r},
            {2.0f, r, r},
            {4.5f, 2.2f, 2.2f},
            {7.5f, 1.45f, 1.45f},
            {10.0f, 0.95f, 0.95f}},
           14, Paint::Skin, Paint::Metal, Paint::Dark);
    // Four fins in an X, swept back to the tail.
    const float rootFront = 4.0f, tipFront = 8.2f, back = 11.6f, span = 4.4f;
    for (int k = 0; k < 4; ++k) {
        const float a = (static_cast<float>(k) + 0.5f) * kPi * 0.5f;
        const Vector3 out(std::sin(a), std::cos(a), 0.0f), side(std::cos(a), -std::sin(a), 0.0f);
        auto at = [&](float radius, float z) { return Vector3(out.x * radius, out.y * radius, z); };
        s.Plate({at(2.2f, rootFront), at(span, tipFront), at(span, back), at(0.85f, back)}, {0.3f, 0.2f, 0.2f, 0.3f},
                side, Paint::Skin);
    }
    tree.Mesh("Models/bomb.ZKM", s.Build());
}

// ---- The muzzle flash ---------------------------------------------------------------------------

// The gun draws its flash 50 units behind the muzzle (toward +z), so the flame begins 70 units
// ahead of the mesh's origin: 20 ahead of the muzzle, where a fighter's gun ports sit.
constexpr float kFlashBase = -70.0f;
constexpr float kFlashLength = 30.0f;

// Top half: the flame seen from the side, base on the left; bottom half: the flash seen head on.
Canvas FlashTexture()
{
    Canvas c(64, 64);
    c.Shade([](float px, float py) {
        if (py < 32.0f) {
            const float t = px / 64.0f, across = (py - 16.0f) / 16.0f;
            const float width = (0.3f + 0.7f * std::sin(kPi * std::pow(t, 0.6f))) * (1.0f - 0.35f * t);
            const float body = SmoothStep(width, width * 0.35f, std::fabs(across)) * std::pow(1.0f - t, 0.8f);
            const float core = SmoothStep(0.25f * width, 0.0f, std::fabs(across)) * (1.0f - t);
            const float n = FractalNoise(1401, px * 0.2f, py * 0.25f, 3);
            const Rgba colour = Mix(Hex(0xe8600e), Hex(0xffe9a8), Clamp01(core * 1.4f + 0.4f * (1.0f - t)));
            return Keep(colour, 0.75f * Clamp01((body * (0.7f + 0.3f * n)) + core));
        }
        const float x = (px - 32.0f) / 32.0f, y = (py - 48.0f) / 16.0f;
        const float r = std::sqrt(x * x + y * y);
        const float angle = std::atan2(y, x);
        const float rays = std::pow(0.5f + 0.5f * std::cos(5.0f * angle), 8.0f) * SmoothStep(1.0f, 0.15f, r);
        const float core = SmoothStep(0.35f, 0.05f, r);
        const float glow = std::exp(-r * r / 0.15f);
        const Rgba colour = Mix(Hex(0xf07818), Hex(0xfff4d0), Clamp01(core + 0.3f * rays));
        return Keep(colour, 0.8f * Clamp01(core + 0.5f * glow + 0.8f * rays) * SmoothStep(1.0f, 0.9f, r));
    });
    return c;
}

void MuzzleFlash(DataTree& tree)
{
    tree.Texture("Textures/gunflash.zkt", FlashTexture(), true);
    MeshMaker m("gunflash.zkt", AdditiveShader(), GreyMaterial(255, 255));
    const float tip = kFlashBase - kFlashLength, half = 5.5f;
    auto bothSides = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        m.Quad(a, b, c, d);
        m.Quad(a, d, c, b);
    };
    // Three flames in planes through the line of fire, 60 degrees apart.
    for (int k = 0; k < 3; ++k) {
        const float a = static_cast<float>(k) * kPi / 3.0f;
        const Vector3 across(std::cos(a) * half, std::sin(a) * half, 0.0f);
        const Vector3 normal(-std::sin(a), std::cos(a), 0.0f);
        const Vector3 base(0, 0, kFlashBase), end(0, 0, tip);
        bothSides(m.Vertex(base - across, normal, 0.02f, 0.02f), m.Vertex(end - across, normal, 0.98f, 0.02f),
                  m.Vertex(end + across, normal, 0.98f, 0.48f), m.Vertex(base + across, normal, 0.02f, 0.48f));
    }
    // The star across the line of fire at the flame's root, seen from ahead and from behind.
    const float star = 6.5f, z = kFlashBase - 3.0f;
    const Vector3 n(0, 0, -1);
    bothSides(m.Vertex(Vector3(-star, -star, z), n, 0.0f, 0.98f), m.Vertex(Vector3(star, -star, z), n, 1.0f, 0.98f),
              m.Vertex(Vector3(star, star, z), n, 1.0f, 0.52f), m.Vertex(Vector3(-star, star, z), n, 0.0f, 0.52f));
    tree.Mesh("Models/gunmouth.ZKM", m.Finish());
}

// ---- The tracer ---------------------------------------------------------------------------------

// A streak 100 units long and 8 wide: the texture runs along its length in u, across it in v.
// Bright at the middle of its length and soft at both ends, because tracers fly either way along
// their quads.
Canvas TracerTexture()
{
    Canvas c(64, 64);
    c.Shade([](float px, float py) {
        const float t = px / 64.0f, across = (py - 32.0f) / 32.0f;
        const float along = SmoothStep(0.0f, 0.3f, t) * SmoothStep(1.0f, 0.7f, t);
        const float core = std::exp(-across * across / 0.02f);
        const float glow = std::exp(-across * across / 0.18f);
        const Rgba colour = Mix(Hex(0xffc84a), Hex(0xfffbe8), Clamp01(core * 1.2f));
        return Keep(colour, Clamp01((core + 0.55f * glow) * along));
    });
    return c;
}

// ---- The blast shell ----------------------------------------------------------------------------

// Rolling fire in billows of dark smoke, repeating across the width so that the sphere has no
// seam.
Canvas ShellTexture()
{
    Canvas c(128, 128);
    c.Shade([](float px, float py) {
        const float x = px / 128.0f * 6.0f, y = py / 128.0f * 6.0f;
        const float n = FractalNoise(1501, x, y, 4, 0.55f, 6);
        const float heat = Clamp01(0.5f + 0.9f * n);
        const Rgba colour = heat < 0.45f ? Mix(Hex(0x2e2620), Hex(0x8a3a12), heat / 0.45f)
                                         : Mix(Hex(0xc04a10), Hex(0xffc25a), (heat - 0.45f) / 0.55f);
        return Keep(colour, 0.55f + 0.45f * SmoothStep(0.1f, 0.8f, heat));
    });
    return c;
}

// A lumpy sphere of radius about 1 (the blast scales it to its size), textured twice round. It
// draws unlit and blended over the frame, its texture's alpha multiplied by the alpha of the
// "Fader" variables' texture factor, which the blast lowers as the shell swells. Blended rather
// than added, so that it reads as fire and smoke against a bright sky too.
void BlastShell(DataTree& tree)
{
    tree.Texture("Textures/explshell.zkt", ShellTexture(), true);
    ShaderDesc shader = UnlitShader(false, true);
    shader.stages[0].colorOp = kOpModulate;
    shader.stages[0].colorArg1 = kArgTexture;
    shader.stages[0].colorArg2 = kArgTextureFactor;
    shader.stages[0].alphaOp = kOpModulate;
    shader.stages[0].alphaArg1 = kArgTexture;
    shader.stages[0].alphaArg2 = kArgTextureFactor;
    MeshMaker m("explshell.zkt", shader, GreyMaterial(255, 255));
    constexpr int kRings = 12, kAround = 24;
    std::vector<std::vector<int32_t>> grid(kRings + 1);
    for (int ring = 0; ring <= kRings; ++ring) {
        const float lat = kPi * 0.5f - kPi * static_cast<float>(ring) / kRings;
        for (int i = 0; i <= kAround; ++i) {
            const float lon = 2.0f * kPi * static_cast<float>(i % kAround) / kAround;
            const Vector3 unit(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
            const bool pole = ring == 0 || ring == kRings;
            const float lump = 1.0f + 0.05f * HashSigned(1502, pole ? 0 : i % kAround, ring);
            grid[size_t(ring)].push_back(m.Vertex(unit * lump, unit, 2.0f * static_cast<float>(i) / kAround,
                                                  static_cast<float>(ring) / kRings));
        }
    }
    // Each face wound to be seen from outside: (b - a) x (c - a) points outward.
    for (int ring = 0; ring < kRings; ++ring) {
        for (int i = 0; i < kAround; ++i) {
            const int32_t a = grid[size_t(ring)][size_t(i)], b = grid[size_t(ring)][size_t(i + 1)];
            const int32_t c = grid[size_t(ring + 1)][size_t(i + 1)], d = grid[size_t(ring + 1)][size_t(i)];
            if (ring != 0) m.Triangle(a, c, b);
            if (ring != kRings - 1) m.Triangle(a, d, c);
        }
    }
    MeshData shell = m.Finish();
    shell.shaderVarSets.push_back(NamedShaderVars{SharedString("Fader"), std::make_unique<ShaderVars>()});
    shell.frames[0].subsets[0].vars = shell.shaderVarSets[0].vars.get();
    tree.Mesh("Models/Explosion.ZKM", shell);
}

}  // namespace

void WeaponsModels(DataTree& tree)
{
    MuzzleFlash(tree);
    tree.Texture("Textures/gtrail.zkt", TracerTexture(), true);
    Rocket(tree);
    Bomb(tree);
    BlastShell(tree);
}

}  // namespace zk::datagen
