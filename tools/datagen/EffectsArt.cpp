#include "tools/datagen/Areas.h"
#include "tools/datagen/EffectsParts.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/SkyKit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace zk::datagen {

namespace {

constexpr float kPi = 3.14159265f;

// A sprite of size x size with coordinates from -1 to 1 across it (x right, y down) and the
// radius from its centre.
using SpriteShader = std::function<Rgba(float x, float y, float r)>;

Canvas Sprite(int size, const SpriteShader& shade)
{
    Canvas c(size, size);
    const float half = static_cast<float>(size) * 0.5f;
    c.Shade([&](float px, float py) {
        const float x = (px - half) / half, y = (py - half) / half;
        return shade(x, y, std::sqrt(x * x + y * y));
    });
    return c;
}

// Noise over the sprite, in cells of 1 / `scale` of the sprite.
float Billow(uint32_t seed, float x, float y, float scale, int octaves = 4)
{
    return FractalNoise(seed, (x + 1.0f) * scale, (y + 1.0f) * scale, octaves, 0.55f);
}

// Colour of flame by heat: dark red, orange, yellow, white.
Rgba FireRamp(float heat)
{
    heat = Clamp01(heat);
    if (heat < 0.35f) return Mix(Hex(0x5a0c02), Hex(0xd2400a), heat / 0.35f);
    if (heat < 0.7f) return Mix(Hex(0xd2400a), Hex(0xffa31f), (heat - 0.35f) / 0.35f);
    return Mix(Hex(0xffa31f), Hex(0xfff4d0), (heat - 0.7f) / 0.3f);
}

// ---- Fire and smoke (additive fire, alpha-blended smoke) ------------------------------------

void Flames(DataTree& tree)
{
    // The general fire and the engines' flame trails ("Fire.ZKT" is the same file).
    tree.Texture("Textures/fire.zkt", Sprite(128, [](float x, float y, float r) {
        const float n = Billow(701, x, y, 3.0f);
        const float heat = 1.05f - r * (1.1f + 0.35f * n);
        return Keep(FireRamp(heat * 1.1f), SmoothStep(0.0f, 0.45f, heat));
    }), true);
    // The fireballs of the ground explosion's fragments: rougher, with darker tongues.
    tree.Texture("Textures/expl_fire.zkt", Sprite(128, [](float x, float y, float r) {
        const float n = Billow(702, x, y, 2.5f, 5);
        const float heat = 1.0f - r + 0.45f * n;
        return Keep(FireRamp(heat * 1.15f), SmoothStep(0.05f, 0.4f, heat) * SmoothStep(1.0f, 0.85f, r));
    }), true);
}

// A soft puff: denser in the middle, billowing at its edge, lit from the upper left.
Rgba Puff(uint32_t seed, float x, float y, float r, const Rgba& lit, const Rgba& shade, float density)
{
    const float edge = Billow(seed, x, y, 2.2f, 4);
    const float grain = Billow(seed + 1u, x, y, 6.0f, 3);
    const float body = 1.0f - SmoothStep(0.25f, 0.95f, r + 0.22f * edge);
    const float light = Clamp01(0.55f - 0.35f * (x + y) + 0.3f * grain);
    return Keep(Mix(shade, lit, light), density * body * (0.8f + 0.2f * grain));
}

void Smoke(DataTree& tree)
{
    // Light grey: the game tints it (black for the wrecks' trails) or adds it.
    tree.Texture("Textures/smoke.zkt", Sprite(128, [](float x, float y, float r) {
        return Puff(711, x, y, r, Hex(0xeeeeec), Hex(0x9c9d9f), 0.85f);
    }), true);
    // The explosion's own smoke: sooty brown-grey.
    tree.Texture("Textures/expl_smoke.zkt", Sprite(128, [](float x, float y, float r) {
        return Puff(712, x, y, r, Hex(0x7b7067), Hex(0x35302c), 0.95f);
    }), true);
}

// ---- Explosions and hits (additive) ---------------------------------------------------------

// Frame k of 16, 0.06 s each: a white flash, a fireball that swells, reddens and breaks up. The
// sixteenth is loaded but never shown; it is the last embers.
Rgba ExplosionFrame(int k, float x, float y, float r)
{
    const float t = static_cast<float>(k - 1) / 14.0f;
    const float grown = 1.0f - (1.0f - std::min(t, 1.0f)) * (1.0f - std::min(t, 1.0f));
    const float reach = 0.4f + 0.52f * grown;
    // The turbulence grows with the ball, so its lumps swell instead of sliding; turned off the
    // noise lattice's axes so that the ball does not come out square.
    const float rx = (0.8f * x - 0.6f * y) / reach, ry = (0.6f * x + 0.8f * y) / reach;
    const float n = Billow(721, rx, ry, 2.2f, 5);
    const float heat = 1.0f - r / reach + 0.4f * n;
    const float threshold = -0.15f + 0.75f * t;
    const float shown = SmoothStep(threshold, threshold + 0.3f, heat) * SmoothStep(1.0f, 0.9f, r);
    const float flash = std::exp(-r * r / 0.18f) * std::pow(std::max(0.0f, 1.0f - 2.5f * t), 3.0f);
    const Rgba colour = Mix(FireRamp(heat * (1.3f - 0.8f * t)), Hex(0xffffff), Clamp01(flash));
    return Keep(colour, Clamp01(shown * (1.0f - 0.55f * t) + flash));
}

// Frame k of 5, 0.2 s each: a spark and a spray of dirt, then the dust it raises, thinning.
Rgba GroundHitFrame(int k, float x, float y, float r)
{
    const float t = static_cast<float>(k - 1) / 4.0f;
    const float angle = std::atan2(y, x);
    const float n = Billow(731, x, y, 3.0f, 4);
    const float spikes = std::pow(0.5f + 0.5f * std::cos(7.0f * angle + 2.0f * n), 6.0f);
    const float spray = spikes * SmoothStep(0.35f + 0.6f * t, 0.05f, r) * (1.0f - t);
    const float cloudReach = 0.35f + 0.5f * t;
    const float dust = (1.0f - SmoothStep(cloudReach * 0.4f, cloudReach, r + 0.2f * n)) * (0.8f - 0.75f * t);
    const float spark = std::exp(-r * r / 0.02f) * std::max(0.0f, 1.0f - 2.0f * t);
    Rgba colour = Mix(Hex(0x8a6a44), Hex(0xd8c098), Clamp01(0.5f + 0.5f * n));
    colour = Mix(colour, Hex(0xfff0c0), Clamp01(spark * 1.5f));
    return Keep(colour, Clamp01(std::max(dust * 0.85f, spray) + spark));
}

void Explosions(DataTree& tree)
{
    for (int k = 1; k <= 16; ++k) {
        tree.Texture("Textures/Exp2_" + std::to_string(k) + ".ZKT",
                     Sprite(128, [k](float x, float y, float r) { return ExplosionFrame(k, x, y, r); }), true);
    }
    for (int k = 1; k <= 5; ++k) {
        tree.Texture("Textures/GrHit" + std::to_string(k) + ".zkt",
                     Sprite(64, [k](float x, float y, float r) { return GroundHitFrame(k, x, y, r); }), true);
    }
}

// ---- Flares --------------------------------------------------------------------------------

// A decoy flare: a white-hot point in a pink-orange glow with four short rays.
void DropFlare(DataTree& tree)
{
    tree.Texture("Textures/dropflare.zkt", Sprite(64, [](float x, float y, float r) {
        const float core = SmoothStep(0.16f, 0.06f, r);
        const float glow = std::exp(-r * r / 0.12f);
        const float rays = std::exp(-std::fabs(x * y) * 60.0f) * SmoothStep(1.0f, 0.2f, r);
        const Rgba colour = Mix(Hex(0xff8a5a), Hex(0xffffff), Clamp01(core + 0.5f * rays));
        return Keep(colour, Clamp01(core + 0.8f * glow + 0.6f * rays));
    }), true);
}

// The sun's lens flare: the glow with rays, a halo ring, a soft disc, a hexagon and a bright dot.
void LensFlare(DataTree& tree)
{
    const SpriteShader parts[5] = {
        [](float x, float y, float r) {
            const float angle = std::atan2(y, x);
            const float rays = std::pow(std::fabs(std::cos(6.0f * angle)), 24.0f) * SmoothStep(1.0f, 0.1f, r);
            const float glow = std::exp(-r * r / 0.05f) + 0.4f * std::exp(-r / 0.3f);
            return Keep(Mix(Hex(0xffe6b0), Hex(0xffffff), Clamp01(glow)), Clamp01(glow + 0.5f * rays) * SmoothStep(1.0f, 0.9f, r));
        },
        [](float, float, float r) {
            const float ring = std::exp(-(r - 0.8f) * (r - 0.8f) / 0.003f);
            const Rgba tint = Mix(Hex(0x7fa8ff), Hex(0xffb070), SmoothStep(0.74f, 0.86f, r));
            return Keep(tint, 0.55f * ring);
        },
        [](float, float, float r) { return Keep(Hex(0x9fe0a8), 0.35f * SmoothStep(0.9f, 0.6f, r)); },
        [](float x, float y, float) {
            float d = 0.0f;  // distance to the hexagon's edge measured along its three axes
            for (int k = 0; k < 3; ++k) {
                const float a = static_cast<float>(k) * kPi / 3.0f;
                d = std::max(d, std::fabs(x * std::cos(a) + y * std::sin(a)));
            }
            return Keep(Hex(0x8fb4ff), 0.3f * SmoothStep(0.85f, 0.75f, d) * (0.6f + 0.4f * d));
        },
        [](float, float, float r) {
            return Keep(Mix(Hex(0xffb050), Hex(0xffffff), SmoothStep(0.5f, 0.1f, r)), SmoothStep(0.6f, 0.2f, r));
        },
    };
    for (int k = 0; k < 5; ++k) tree.Texture("Textures/vlare" + std::to_string(k) + ".ZKT", Sprite(128, parts[k]), true);
}

// ---- Clouds --------------------------------------------------------------------------------

// The air zone's cloud puffs: a cluster of round lobes, white where thick, grey and thin at the
// edge. Every puff is turned at random, so no side is the underside.
void CloudPuffs(DataTree& tree)
{
    for (int k = 0; k < 3; ++k) {
        const uint32_t seed = 741u + static_cast<uint32_t>(k) * 13u;
        tree.Texture("Textures/Clouds" + std::to_string(k) + ".ZKT", Sprite(128, [seed](float x, float y, float r) {
            float field = 1.0f - SmoothStep(0.2f, 0.7f, r);
            for (int lobe = 0; lobe < 5; ++lobe) {
                const float a = 2.0f * kPi * HashUnit(seed, lobe);
                const float d = 0.25f + 0.25f * HashUnit(seed, lobe, 1);
                const float size = 0.22f + 0.15f * HashUnit(seed, lobe, 2);
                const float lx = x - d * std::cos(a), ly = y - d * std::sin(a);
                field = std::max(field, 1.0f - SmoothStep(size * 0.4f, size, std::sqrt(lx * lx + ly * ly)));
            }
            const float edge = Billow(seed, x, y, 3.0f, 4);
            field = Clamp01(field + 0.3f * edge) * SmoothStep(1.0f, 0.8f, r);
            return Keep(Mix(Hex(0xb9c3cf), Hex(0xffffff), SmoothStep(0.2f, 0.9f, field)), SmoothStep(0.05f, 0.5f, field));
        }), true);
    }
}

// The mist over the whole screen while the aircraft flies through the low cloud: white wisps
// drifting. The HUD steps through frames 1 to 19 and back to 1, so frame 20 is frame 1 again
// and frame 19 leads smoothly into frame 1.
void MistFrames(DataTree& tree)
{
    constexpr int kSize = 256;
    constexpr int kCells = 4;
    for (int k = 1; k <= 20; ++k) {
        const float phase = static_cast<float>(k - 1) / 19.0f;
        Canvas c(kSize, kSize);
        c.Shade([&](float px, float py) {
            const float x = px * kCells / kSize, y = py * kCells / kSize;
            // Each layer moves by whole periods over the loop.
            const float a = TiledFractal(751, x + phase * kCells, y, kCells, 5, 0.55f);
            const float b = TiledFractal(752, x - phase * kCells, y + phase * kCells, kCells, 4, 0.5f);
            const float density = Clamp01(0.6f + 0.35f * a + 0.2f * b);
            return Keep(Mix(Hex(0xd9e0e8), Hex(0xffffff), Clamp01(0.5f + a)), density);
        });
        tree.Texture("Textures/CFrame" + std::to_string(k) + ".ZKT", c, true);
    }
}

// The radar's mark of a mission target: a small red diamond with a bright centre.
void TargetMark(DataTree& tree)
{
    Canvas c(8, 8);
    c.Shade([](float px, float py) {
        const float d = std::fabs(px - 4.0f) + std::fabs(py - 4.0f);
        const float fill = SmoothStep(4.2f, 3.2f, d);
        return Keep(Mix(Hex(0xe0301e), Hex(0xffd0b0), SmoothStep(1.6f, 0.4f, d)), fill);
    });
    tree.Image("Textures/target.zkt", c, true);
}

}  // namespace

void EffectsArt(DataTree& tree)
{
    Flames(tree);
    Smoke(tree);
    Explosions(tree);
    DropFlare(tree);
    LensFlare(tree);
    CloudPuffs(tree);
    MistFrames(tree);
    TargetMark(tree);
    EffectsDebris(tree);
    EffectsSounds(tree);
}

}  // namespace zk::datagen
