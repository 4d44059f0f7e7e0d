#include "tools/datagen/Areas.h"
#include "tools/datagen/VectorMath.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/SkyKit.h"
#include "tools/writers/SkyFileWriter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zk::datagen {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = kPi * 0.5f;

// Smooth gradients are written with an alpha channel, all opaque: the device then keeps eight
// bits per channel, where opaque art is stored in sixteen bits and its gradients would band.
void SmoothTexture(DataTree& tree, const std::string& path, const Canvas& canvas)
{
    tree.Texture(path, canvas, true);
}


// ---- The mission skies ----------------------------------------------------------------------

// One sky: a dome textured in polar form (the zenith at the texture's centre, the horizon on a
// circle around it), its horizon colour, which fog and the clear colour take from the sky file,
// and the sun painted where the file says it is.
struct SkyLook {
    const char* name;
    uint32_t zenith;
    uint32_t middle;
    uint32_t horizon;
    uint32_t sun;
    uint32_t cirrus;
    float sunElevation;  // degrees
    float sunX, sunZ;    // horizontal direction towards the sun
    float glow;          // how far the sun's glow whitens the sky
    float glowWidth;     // radians
    float cirrusAmount;
    uint32_t seed;
    uint8_t flare;
};

const SkyLook kSkies[] = {
    {"Clear", 0x2d5fa8, 0x6c9bd2, 0xb7cde0, 0xfff6e2, 0xf4f7fb, 38.0f, 0.62f, -0.78f, 0.55f, 0.22f, 0.35f, 501, 1},
    {"Evening", 0x28325e, 0x7d6e9c, 0xd9a47e, 0xffd08a, 0xf2b48e, 12.0f, -0.85f, 0.52f, 0.6f, 0.38f, 0.55f, 502, 0},
};

constexpr int kSkyTextureSize = 512;
// Radius, in texture coordinates about the centre (0.5 = the edge), of the horizon circle.
constexpr float kHorizonRadius = 0.4f;
constexpr float kSkyRadius = 4000.0f;  // inside the nearest far plane the game allows

Vector3 SunDirection(const SkyLook& s)
{
    const float e = s.sunElevation * kPi / 180.0f;
    const Vector3 flat = Normalised(Vector3(s.sunX, 0.0f, s.sunZ));
    return Normalised(Vector3(flat.x * std::cos(e), std::sin(e), flat.z * std::cos(e)));
}

// Where a direction of the given elevation (radians, 0 at the horizon) and azimuth lies on the
// texture. Below the horizon the circle keeps growing, into the horizon colour.
void SkyUv(float elevation, float azimuth, float& u, float& v)
{
    const float r = kHorizonRadius * (1.0f - elevation / kHalfPi);
    u = 0.5f + r * std::cos(azimuth);
    v = 0.5f + r * std::sin(azimuth);
}

Rgba SkyColour(const SkyLook& s, float u, float v)
{
    const float dx = u - 0.5f;
    const float dz = v - 0.5f;
    const float r = std::sqrt(dx * dx + dz * dz);
    const float elevation = kHalfPi * (1.0f - r / kHorizonRadius);
    const Rgba horizon = Hex(s.horizon);
    if (elevation <= 0.0f) return horizon;
    const float t = elevation / kHalfPi;
    Rgba c = Mix(horizon, Hex(s.middle), SmoothStep(0.025f, 0.4f, t));
    c = Mix(c, Hex(s.zenith), SmoothStep(0.3f, 1.0f, t));
    // Near the horizon the sky is haze of one colour, the colour of the fog that meets it.
    const float clearOfHaze = SmoothStep(0.025f, 0.12f, t);

    // High thin streaks across the sky.
    const float ca = 0.8f, sa = 0.6f;
    const float a = (dx * ca + dz * sa) * 7.0f;
    const float b = (-dx * sa + dz * ca) * 26.0f;
    const float n = FractalNoise(s.seed, a, b, 5, 0.55f);
    const float streak = SmoothStep(0.05f, 0.55f, n) * s.cirrusAmount * clearOfHaze * (1.0f - 0.5f * t);
    c = Mix(c, Hex(s.cirrus), streak);

    // The sun's glow and its disc.
    const float horizontal = std::cos(elevation);
    const Vector3 dir = r > 0.0f ? Vector3(horizontal * dx / r, std::sin(elevation), horizontal * dz / r)
                                 : Vector3(0.0f, 1.0f, 0.0f);
    const float cosine = std::clamp(dir.Dot(SunDirection(s)), -1.0f, 1.0f);
    const float angle = std::acos(cosine);
    const float glow = s.glow * std::exp(-angle * angle / (2.0f * s.glowWidth * s.glowWidth)) +
                       0.35f * s.glow * std::exp(-angle / (3.0f * s.glowWidth));
    const float disc = SmoothStep(0.045f, 0.03f, angle);
    c = Mix(c, Hex(s.sun), std::min(1.0f, glow * clearOfHaze));
    c = Mix(c, Hex(0xfffbf0), disc * clearOfHaze);
    return c;
}

// The dome: rings from the zenith down to the horizon and a skirt below it (seen when the
// camera is high), both windings so that it shows from inside whatever the culling.
MeshData SkyDomeMesh(const std::string& texture)
{
    MeshMaker m(texture, UnlitShader(false, false), GreyMaterial(255, 0));
    const float degrees[] = {75, 60, 48, 36, 26, 18, 11, 6, 3, 0, -8, -25, -60};
    constexpr int kSegments = 48;
    const int32_t apex = m.Vertex(Vector3(0.0f, kSkyRadius, 0.0f), Vector3(0.0f, -1.0f, 0.0f), 0.5f, 0.5f);
    std::vector<int32_t> previous(kSegments, apex);
    for (float deg : degrees) {
        const float e = deg * kPi / 180.0f;
        std::vector<int32_t> ring;
        for (int k = 0; k < kSegments; ++k) {
            const float az = 2.0f * kPi * static_cast<float>(k) / kSegments;
            const Vector3 dir(std::cos(e) * std::cos(az), std::sin(e), std::cos(e) * std::sin(az));
            float u = 0.0f, v = 0.0f;
            SkyUv(e, az, u, v);
            ring.push_back(m.Vertex(dir * kSkyRadius, dir * -1.0f, u, v));
        }
        for (int k = 0; k < kSegments; ++k) {
            const int k1 = (k + 1) % kSegments;
            const int32_t a = previous[size_t(k)], b = previous[size_t(k1)], c = ring[size_t(k1)], d = ring[size_t(k)];
            for (bool inward : {true, false}) {
                if (a != b) inward ? m.Triangle(a, b, c) : m.Triangle(a, c, b);
                inward ? m.Triangle(a, c, d) : m.Triangle(a, d, c);
            }
        }
        previous = ring;
    }
    return m.Finish();
}

void Sky(DataTree& tree, const SkyLook& s)
{
    const std::string folder = std::string("Textures/") + s.name + "/";
    const std::string texture = std::string(s.name) + "Sky.zkt";  // names are shared by every folder
    Canvas c(kSkyTextureSize, kSkyTextureSize);
    c.Shade([&](float x, float y) { return SkyColour(s, x / kSkyTextureSize, y / kSkyTextureSize); });
    SmoothTexture(tree, folder + texture, c);
    tree.Mesh(folder + "Sky.zkm", SkyDomeMesh(texture));

    SkyFileFields fields;
    const Rgba h = Hex(s.horizon);
    fields.channels[0] = static_cast<int32_t>(std::lround(h.r * 255.0f));
    fields.channels[1] = static_cast<int32_t>(std::lround(h.g * 255.0f));
    fields.channels[2] = static_cast<int32_t>(std::lround(h.b * 255.0f));
    fields.channels[3] = 255;
    fields.flare = s.flare;
    const Vector3 sun = SunDirection(s);
    fields.sun[0] = sun.x;
    fields.sun[1] = sun.y;
    fields.sun[2] = sun.z;
    tree.Bytes(folder + s.name + ".sky", EncodeSkyFile(fields));
}

// ---- The air zone's cloud layers ------------------------------------------------------------

// Around the camera's tile two more on each side: at least two tiles' reach, past where the fog
// is full at the farthest view distance (1.25 x 31250), so the layers' ends are never seen.
constexpr float kTile = 20000.0f;
constexpr int kGrid = 20;          // quads along each side of a tile
constexpr float kRepeats = 3.0f;   // texture repeats across a tile

struct DeckLook {
    uint32_t lit;
    uint32_t shade;
    float height;
    float relief;
    float contrast;
    int octaves;
    uint32_t seed;
};

const DeckLook kDecks[] = {
    {0xfbfcff, 0x9fb0c6, 0.0f, 220.0f, 1.0f, 5, 611},    // a sunlit sea of cumulus
    {0xd3d8de, 0x8a929c, -100.0f, 90.0f, 0.55f, 3, 612},  // flat grey stratus
    {0xffd9b6, 0x7f7396, 0.0f, 260.0f, 0.9f, 5, 613},     // lit by a low sun
    {0x8d939b, 0x383e47, 50.0f, 380.0f, 1.1f, 5, 614},    // a storm deck
};

// Cloud tops seen from above, lit from one side; repeats across the image.
Canvas DeckTexture(const DeckLook& d)
{
    constexpr int kSize = 256;
    constexpr int kCells = 4;
    Canvas c(kSize, kSize);
    auto height = [&](float x, float y) {
        return TiledFractal(d.seed, x * kCells / kSize, y * kCells / kSize, kCells, d.octaves, 0.55f);
    };
    c.Shade([&](float x, float y) {
        const float h = height(x, y);
        const float slope = (height(x - 3.0f, y - 3.0f) - height(x + 3.0f, y + 3.0f)) * 3.0f * d.contrast;
        const float light = Clamp01(0.62f + 0.4f * h * d.contrast + slope);
        return Mix(Hex(d.shade), Hex(d.lit), light);
    });
    return c;
}

// A layer tile of kTile x kTile around the origin. Its heights repeat with the grid, so the
// vertices on opposite edges are the same and neighbouring tiles meet without a seam.
MeshData DeckMesh(const std::string& texture, const ShaderDesc& shader, float base, float relief, uint32_t seed,
                  bool facingUp)
{
    MeshMaker m(texture, shader, GreyMaterial(255, 0));
    const float step = kTile / kGrid;
    auto h = [&](int i, int j) {
        const int wi = (i % kGrid + kGrid) % kGrid, wj = (j % kGrid + kGrid) % kGrid;
        return base + relief * TiledFractal(seed, static_cast<float>(wi) * 0.25f, static_cast<float>(wj) * 0.25f,
                                            kGrid / 4, 2, 0.5f);
    };
    for (int i = 0; i <= kGrid; ++i) {
        for (int j = 0; j <= kGrid; ++j) {
            const float x = -kTile * 0.5f + static_cast<float>(i) * step;
            const float z = -kTile * 0.5f + static_cast<float>(j) * step;
            const float gx = (h(i + 1, j) - h(i - 1, j)) / (2.0f * step);
            const float gz = (h(i, j + 1) - h(i, j - 1)) / (2.0f * step);
            Vector3 n = Normalised(Vector3(-gx, 1.0f, -gz));
            if (!facingUp) n = n * -1.0f;
            m.Vertex(Vector3(x, h(i, j), z), n, static_cast<float>(i) * kRepeats / kGrid,
                     static_cast<float>(j) * kRepeats / kGrid);
        }
    }
    for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
            const int32_t a = i * (kGrid + 1) + j, b = a + kGrid + 1, c = b + 1, d = a + 1;
            facingUp ? m.Quad(a, d, c, b) : m.Quad(a, b, c, d);
        }
    }
    return m.Finish();
}

// Broken cloud seen from below: grey-white bases with the sky between them.
Canvas CeilingTexture()
{
    constexpr int kSize = 256;
    constexpr int kCells = 5;
    Canvas c(kSize, kSize);
    c.Shade([&](float x, float y) {
        const float n = TiledFractal(621, x * kCells / kSize, y * kCells / kSize, kCells, 5, 0.55f);
        const float cover = SmoothStep(-0.12f, 0.3f, n);
        const float thick = SmoothStep(0.1f, 0.6f, n);
        return Keep(Mix(Hex(0xe6eaef), Hex(0x8e98a6), thick), 0.92f * cover);
    });
    return c;
}

void CloudLayers(DataTree& tree)
{
    tree.Texture("Textures/CloudCeiling.zkt", CeilingTexture(), true);
    tree.Mesh("Models/SkyTop.zkm", DeckMesh("CloudCeiling.zkt", UnlitShader(false, true), 15000.0f, 0.0f, 620, false));
    for (int i = 0; i < 4; ++i) {
        const DeckLook& d = kDecks[i];
        const std::string texture = "CloudDeck" + std::to_string(i) + ".zkt";
        SmoothTexture(tree, "Textures/" + texture, DeckTexture(d));
        tree.Mesh("Models/SkyDown" + std::to_string(i) + ".zkm",
                  DeckMesh(texture, UnlitShader(true, false), d.height, d.relief, d.seed + 100u, true));
    }
}

// ---- Textures of the land's cloud shadows and of the sea --------------------------------------

// Spread once over the whole terrain and modulated twice: mid-grey leaves the ground as it is,
// the dark blotches are cloud shadows, the light ones sunlit fields.
void GroundClouds(DataTree& tree)
{
    constexpr int kSize = 256;
    constexpr int kCells = 4;
    Canvas c(kSize, kSize);
    c.Shade([&](float x, float y) {
        const float n = TiledFractal(631, x * kCells / kSize, y * kCells / kSize, kCells, 5, 0.5f);
        const float m = TiledFractal(632, x * kCells / kSize, y * kCells / kSize, kCells, 5, 0.5f);
        const float g = 128.0f / 255.0f - 0.22f * SmoothStep(-0.05f, 0.3f, n) + 0.2f * SmoothStep(0.0f, 0.35f, m);
        return Rgba{g, g, g, 1.0f};
    });
    SmoothTexture(tree, "Textures/Clouds.ZKT", c);
}

// The sea repeats 7.5 times across an ocean tile, so a tile ends half way through the image:
// the waves repeat every half image, and the tiles meet without a seam.
void Water(DataTree& tree)
{
    constexpr int kSize = 256;
    constexpr int kHalf = kSize / 2;
    constexpr int kCells = 8;
    Canvas c(kSize, kSize);
    c.Shade([&](float x, float y) {
        const float fx = x * kCells / kHalf, fy = y * kCells / kHalf;
        const float body = TiledFractal(641, fx, fy, kCells, 4, 0.5f);
        const float warp = TiledFractal(642, fx, fy, kCells, 3, 0.5f);
        const float ripple = TiledFractal(643, fx * 2.0f, fy * 2.0f, kCells * 2, 3, 0.5f);
        // Long swells across the image: whole numbers of waves per half image.
        const float swell = std::sin(2.0f * kPi * (3.0f * x + 1.0f * y) / kHalf + 2.5f * warp);
        const float crest = SmoothStep(0.7f, 1.0f, swell) * Clamp01(0.6f + ripple);
        const Rgba col = Mix(Hex(0x103a55), Hex(0x2a6585), Clamp01(0.5f + 0.45f * body + 0.18f * swell + 0.15f * ripple));
        // See-through between the crests, so that what the sea mirrors shows in it.
        Rgba water = Mix(col, Hex(0x7fb2c8), 0.55f * crest);
        water.a = 0.62f + 0.3f * crest;
        return water;
    });
    SmoothTexture(tree, "Textures/Water01.zkt", c);
}

// Added over the waves from the camera-space normal: a faint sky and a glint, dim so that the
// water keeps its colour.
void EnvironmentMap(DataTree& tree)
{
    constexpr int kSize = 128;
    constexpr int kCells = 4;
    Canvas c(kSize, kSize);
    c.Shade([&](float x, float y) {
        const float n = TiledFractal(651, x * kCells / kSize, y * kCells / kSize, kCells, 4, 0.5f);
        const float u = std::fmin(x, kSize - x) / kSize, v = std::fmin(y, kSize - y) / kSize;
        const float glint = std::exp(-(u * u + v * v) / (2.0f * 0.07f * 0.07f));
        const float sky = 0.06f + 0.05f * (0.5f + 0.5f * n);
        return Rgba{sky * 0.8f + 0.16f * glint, sky * 0.95f + 0.16f * glint, sky * 1.2f + 0.15f * glint, 1.0f};
    });
    SmoothTexture(tree, "Textures/envmap.zkt", c);
}

}  // namespace

void SkyArt(DataTree& tree)
{
    for (const SkyLook& s : kSkies) Sky(tree, s);
    CloudLayers(tree);
    GroundClouds(tree);
    Water(tree);
    EnvironmentMap(tree);
}

}  // namespace zk::datagen
