#include "tools/datagen/EffectsParts.h"
#include "tools/datagen/VectorMath.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/SkyKit.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zk::datagen {

namespace {

constexpr float kPi = 3.14159265f;



// Turns by `angle` about the z axis, then by `yaw` about the y axis.
Vector3 Turn(const Vector3& p, float angle, float yaw)
{
    const Vector3 a(p.x * std::cos(angle) - p.y * std::sin(angle), p.x * std::sin(angle) + p.y * std::cos(angle), p.z);
    return Vector3(a.x * std::cos(yaw) + a.z * std::sin(yaw), a.y, -a.x * std::sin(yaw) + a.z * std::cos(yaw));
}

constexpr float kTexelUnits = 12.0f;  // world units across one repeat of a debris texture

// A flat face of four corners, seen from outside: turned to face away from `inside`, with the
// texture projected along its main axis.
void Face(MeshMaker& m, const Vector3 (&p)[4], const Vector3& inside)
{
    Vector3 n = Normalised(Cross(p[1] - p[0], p[2] - p[0]));
    const Vector3 centre = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
    const bool flip = n.Dot(centre - inside) < 0.0f;
    if (flip) n = n * -1.0f;
    const float ax = std::fabs(n.x), ay = std::fabs(n.y);
    int32_t v[4];
    for (int k = 0; k < 4; ++k) {
        const Vector3& q = p[k];
        const float u = (ax >= ay && ax >= std::fabs(n.z)) ? q.z : q.x;
        const float w = (ay >= ax && ay >= std::fabs(n.z)) ? q.z : q.y;
        v[k] = m.Vertex(q, n, u / kTexelUnits, w / kTexelUnits);
    }
    flip ? m.Quad(v[0], v[3], v[2], v[1]) : m.Quad(v[0], v[1], v[2], v[3]);
}

// A box of the given half extents, its corners moved by `place` (to taper, bend or break it).
void Block(MeshMaker& m, const Vector3& half, const std::function<Vector3(const Vector3&)>& place)
{
    Vector3 c[8];
    for (int k = 0; k < 8; ++k) {
        c[k] = place(Vector3((k & 1) ? half.x : -half.x, (k & 2) ? half.y : -half.y, (k & 4) ? half.z : -half.z));
    }
    Vector3 inside(0.0f, 0.0f, 0.0f);
    for (const Vector3& q : c) inside = inside + q * 0.125f;
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (const auto& f : faces) Face(m, {c[f[0]], c[f[1]], c[f[2]], c[f[3]]}, inside);
}

// Each corner pushed by up to `amount` of its own, so that the piece looks broken off.
std::function<Vector3(const Vector3&)> Broken(uint32_t seed, float amount, const Vector3& offset, float angle, float yaw)
{
    return [=](const Vector3& p) {
        const int32_t kx = p.x > 0.0f, ky = p.y > 0.0f, kz = p.z > 0.0f;
        const Vector3 jitter(HashSigned(seed, kx, ky, kz), HashSigned(seed + 1u, kx, ky, kz), HashSigned(seed + 2u, kx, ky, kz));
        return Turn(p + jitter * amount, angle, yaw) + offset;
    };
}

// A prism of `sides` sides around the x axis: a piece of fuselage or an engine can.
void Can(MeshMaker& m, float radius, float halfLength, int sides)
{
    for (int k = 0; k < sides; ++k) {
        const float a0 = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(sides);
        const float a1 = 2.0f * kPi * static_cast<float>(k + 1) / static_cast<float>(sides);
        const Vector3 p0(-halfLength, radius * std::cos(a0), radius * std::sin(a0));
        const Vector3 p1(-halfLength, radius * std::cos(a1), radius * std::sin(a1));
        Face(m, {p0, p1, Vector3(halfLength, p1.y, p1.z), Vector3(halfLength, p0.y, p0.z)}, Vector3(0.0f, 0.0f, 0.0f));
    }
    // Both ends open, seen from inside too: the torn ends of a tube.
    for (int k = 0; k < sides; ++k) {
        const float a0 = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(sides);
        const float a1 = 2.0f * kPi * static_cast<float>(k + 1) / static_cast<float>(sides);
        const Vector3 p0(-halfLength, radius * std::cos(a0), radius * std::sin(a0));
        const Vector3 p1(-halfLength, radius * std::cos(a1), radius * std::sin(a1));
        Face(m, {p0, Vector3(halfLength, p0.y, p0.z), Vector3(halfLength, p1.y, p1.z), p1}, Vector3(p0.x, p0.y * 2.0f, p0.z * 2.0f));
    }
}

std::function<Vector3(const Vector3&)> At(const Vector3& offset, float angle = 0.0f, float yaw = 0.0f)
{
    return [=](const Vector3& p) { return Turn(p, angle, yaw) + offset; };
}

// ---- Textures: worn surfaces with scorch marks -------------------------------------------------

Canvas Surface(uint32_t seed, const std::function<Rgba(float x, float y, float n)>& base)
{
    constexpr int kSize = 64;
    Canvas c(kSize, kSize);
    c.Shade([&](float x, float y) {
        const float u = x / kSize, v = y / kSize;
        const float n = TiledFractal(seed, u * 4.0f, v * 4.0f, 4, 4, 0.55f);
        const float scorch = SmoothStep(0.25f, 0.6f, TiledFractal(seed + 9u, u * 2.0f, v * 2.0f, 2, 3, 0.5f));
        return Mix(base(u, v, n), Hex(0x1d1a18), 0.8f * scorch);
    });
    return c;
}

void Textures(DataTree& tree)
{
    // Aircraft skin: grey panels with seams and rivet rows.
    tree.Texture("Textures/DebrisMetal.zkt", Surface(801, [](float u, float v, float n) {
        const float seam = (std::fmod(u * 2.0f, 1.0f) < 0.03f || std::fmod(v * 2.0f, 1.0f) < 0.03f) ? 0.7f : 1.0f;
        const float rivet = (std::fmod(u * 16.0f, 1.0f) < 0.25f && std::fmod(v * 2.0f + 0.06f, 1.0f) < 0.05f) ? 0.8f : 1.0f;
        return Scale(Mix(Hex(0x959da5), Hex(0xb4bcc4), 0.5f + 0.5f * n), seam * rivet);
    }), false);
    // Masonry: pale plaster over brick.
    tree.Texture("Textures/DebrisStone.zkt", Surface(802, [](float u, float v, float n) {
        const float row = std::floor(v * 8.0f);
        const float joint = (std::fmod(v * 8.0f, 1.0f) < 0.12f ||
                             std::fmod(u * 4.0f + 0.5f * std::fmod(row, 2.0f), 1.0f) < 0.06f) ? 1.0f : 0.0f;
        const Rgba brick = Mix(Hex(0x8e4a32), Hex(0xa8634a), 0.5f + 0.5f * n);
        const Rgba plaster = Mix(Hex(0xb9b09e), Hex(0xd4ccba), 0.5f + 0.5f * n);
        const Rgba wall = Mix(brick, Hex(0x9a948a), joint);
        return Mix(wall, plaster, SmoothStep(-0.1f, 0.15f, n));
    }), false);
    // Timber: grain along u.
    tree.Texture("Textures/DebrisWood.zkt", Surface(803, [](float, float v, float n) {
        const float grain = 0.5f + 0.5f * std::sin((v * 24.0f + 3.0f * n) * kPi);
        return Mix(Hex(0x6b4a2c), Hex(0x9c7248), grain * 0.7f + 0.3f * (0.5f + 0.5f * n));
    }), false);
    // A boat's painted planking, white above a dark red waterline, with rust.
    tree.Texture("Textures/DebrisHull.zkt", Surface(804, [](float, float v, float n) {
        const float plank = std::fmod(v * 6.0f, 1.0f) < 0.08f ? 0.75f : 1.0f;
        const Rgba paint = v < 0.6f ? Hex(0xd8d6cf) : Hex(0x7a2420);
        return Scale(Mix(paint, Hex(0x8a5a32), SmoothStep(0.25f, 0.6f, n)), plank);
    }), false);
}

MeshMaker Piece(const char* texture) { return MeshMaker(texture, LitShader(), GreyMaterial(110, 0)); }

}  // namespace

void EffectsDebris(DataTree& tree)
{
    Textures(tree);
    using V = Vector3;
    // Aircraft: a bent skin panel, a wing tip and a length of fuselage.
    {
        MeshMaker m = Piece("DebrisMetal.zkt");
        Block(m, V(7.0f, 0.3f, 4.5f), At(V(-5.0f, 0.0f, 0.0f)));
        Block(m, V(5.0f, 0.3f, 4.5f), At(V(6.0f, 2.4f, 0.0f), 0.5f));
        tree.Mesh("Models/plane_mesh0.zkm", m.Finish());
    }
    {
        MeshMaker m = Piece("DebrisMetal.zkt");
        Block(m, V(11.0f, 0.6f, 4.0f), [](const V& p) {
            const float taper = p.x > 0.0f ? 0.45f : 1.0f;  // narrowing toward the tip
            return V(p.x, p.y * taper, p.z * taper + (p.x > 0.0f ? -2.0f : 0.0f));
        });
        tree.Mesh("Models/plane_mesh1.zkm", m.Finish());
    }
    {
        MeshMaker m = Piece("DebrisMetal.zkt");
        Can(m, 3.5f, 6.0f, 8);
        tree.Mesh("Models/plane_mesh2.zkm", m.Finish());
    }
    // Buildings: a broken block of wall, a slab of floor and a lump of rubble.
    {
        MeshMaker m = Piece("DebrisStone.zkt");
        Block(m, V(6.0f, 4.0f, 1.5f), Broken(811, 1.2f, V(0.0f, 0.0f, 0.0f), 0.2f, 0.0f));
        tree.Mesh("Models/Building_mesh0.zkm", m.Finish());
    }
    {
        MeshMaker m = Piece("DebrisStone.zkt");
        Block(m, V(8.0f, 1.0f, 5.0f), Broken(812, 1.0f, V(0.0f, 0.0f, 0.0f), 0.0f, 0.3f));
        tree.Mesh("Models/Building_mesh1.zkm", m.Finish());
    }
    {
        MeshMaker m = Piece("DebrisStone.zkt");
        Block(m, V(2.5f, 2.2f, 2.5f), Broken(813, 0.9f, V(-1.5f, 0.0f, 0.0f), 0.3f, 0.4f));
        Block(m, V(1.8f, 1.5f, 1.6f), Broken(814, 0.6f, V(2.2f, -0.6f, 1.0f), -0.4f, 1.1f));
        tree.Mesh("Models/Building_mesh2.zkm", m.Finish());
    }
    // Wood: a plank, a beam and a splintered board.
    {
        MeshMaker m = Piece("DebrisWood.zkt");
        Block(m, V(12.0f, 0.4f, 1.6f), At(V(0.0f, 0.0f, 0.0f)));
        tree.Mesh("Models/Wood_mesh0.zkm", m.Finish());
    }
    {
        MeshMaker m = Piece("DebrisWood.zkt");
        Block(m, V(9.0f, 1.2f, 1.2f), At(V(0.0f, 0.0f, 0.0f), 0.0f, 0.2f));
        tree.Mesh("Models/Wood_mesh1.zkm", m.Finish());
    }
    {
        MeshMaker m = Piece("DebrisWood.zkt");
        Block(m, V(8.0f, 0.4f, 2.0f), [](const V& p) {
            // One end split to a point.
            if (p.x <= 0.0f) return p;
            return V(p.x + (p.z > 0.0f ? 2.5f : -1.5f), p.y * 0.5f, p.z * 0.3f);
        });
        tree.Mesh("Models/Wood_mesh2.zkm", m.Finish());
    }
    // Boats: a curved run of hull planks, a deck plate and a piece of the cabin.
    {
        MeshMaker m = Piece("DebrisHull.zkt");
        for (int k = 0; k < 3; ++k) {
            const float a = -0.35f + 0.35f * static_cast<float>(k);
            Block(m, V(4.2f, 0.35f, 3.0f), At(V(8.0f * std::sin(a), 8.0f * (1.0f - std::cos(a)), 0.0f), a));
        }
        tree.Mesh("Models/Boat_mesh0.zkm", m.Finish());
    }
    {
        MeshMaker m = Piece("DebrisHull.zkt");
        Block(m, V(6.0f, 0.3f, 4.0f), Broken(821, 0.8f, V(0.0f, 0.0f, 0.0f), 0.1f, 0.0f));
        tree.Mesh("Models/Boat_mesh1.zkm", m.Finish());
    }
    {
        MeshMaker m = Piece("DebrisHull.zkt");
        Block(m, V(3.0f, 2.5f, 3.0f), Broken(822, 0.5f, V(0.0f, 0.0f, 0.0f), 0.0f, 0.5f));
        tree.Mesh("Models/Boat_mesh2.zkm", m.Finish());
    }
}

}  // namespace zk::datagen
