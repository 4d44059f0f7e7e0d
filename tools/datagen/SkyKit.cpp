/*
 * Supplies tiling noise, render states and a small mesh builder for generated art. The fractal
 * sums octaves of the lattice noise, which wraps its cell indices so that opposite edges of a tile
 * meet. A MeshMaker is filled through Vertex, whose returned index is what Triangle and Quad take.
 * Finish then adds the subset and bounds and moves the record out, so it comes last and once.
 */
#include "tools/datagen/SkyKit.h"

#include "tools/datagen/Noise.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zk::datagen {

namespace {

// C++ % keeps the sign of the dividend, so -1 with period 8 gives -1 and is lifted to 7. The
// period must be positive.
int Wrap(int v, int period)
{
    const int m = v % period;
    return m < 0 ? m + period : m;
}

float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

}  // namespace

float TiledNoise(uint32_t seed, float x, float y, int period)
{
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    // Smooth is flat at 0 and 1, so neighbouring cells join without a crease along the lattice
    // lines.
    const float tx = Smooth(x - fx);
    const float ty = Smooth(y - fy);
    // Both corners wrap on their own: at x = 7.5 with period 8 they are 7 and 0, so the last cell
    // blends back into the first column.
    const int x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
    const int y0 = Wrap(iy, period), y1 = Wrap(iy + 1, period);
    const float a = HashSigned(seed, x0, y0, period);
    const float b = HashSigned(seed, x1, y0, period);
    const float c = HashSigned(seed, x0, y1, period);
    const float d = HashSigned(seed, x1, y1, period);
    const float top = a + (b - a) * tx;
    const float bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float TiledFractal(uint32_t seed, float x, float y, int period, int octaves, float gain)
{
    float sum = 0.0f;
    float amplitude = 1.0f;
    float total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * TiledNoise(seed + static_cast<uint32_t>(o) * 7919u, x, y, period);
        total += amplitude;
        amplitude *= gain;
        x *= 2.0f;
        y *= 2.0f;
        // The period doubles along with the coordinates, so each octave still repeats at the same
        // place: x = 4 with period 4 becomes x = 8 with period 8.
        period *= 2;
    }
    // Dividing by the summed amplitudes (1.75 for three octaves at gain 0.5) keeps the range; zero
    // octaves give 0.
    return total > 0.0f ? sum / total : 0.0f;
}

Rgba Keep(const Rgba& colour, float alpha)
{
    return WithAlpha(colour, std::max(Clamp01(alpha), 1e-5f));
}

ShaderDesc UnlitShader(bool depthWrite, bool blend)
{
    ShaderDesc d;
    d.lighting = 0;
    d.depthWrite = depthWrite ? 1 : 0;
    d.blendEnable = blend ? 1 : 0;
    d.sourceBlend = 6;
    d.destBlend = 7;
    return d;
}

ShaderDesc LitShader()
{
    ShaderDesc d;
    d.lighting = 1;
    d.stages[0].colorOp = 3;  // texture times the lit colour
    d.stages[0].colorArg1 = 2;
    d.stages[0].colorArg2 = 1;
    return d;
}

MeshMaterial GreyMaterial(uint8_t ambient, uint8_t emissive)
{
    MeshMaterial m;
    m.ambient = Color{255, ambient, ambient, ambient};
    m.emissive = Color{255, emissive, emissive, emissive};
    m.diffuse = Color{255, 255, 255, 255};
    m.specular = Color{255, 255, 255, 255};
    return m;
}

MeshMaker::MeshMaker(const std::string& texture, const ShaderDesc& shader, const MeshMaterial& material)
{
    data_.frames.resize(1);
    data_.frames[0].name = SharedString("Frame0");
    data_.materials.push_back(material);
    data_.materialTextureRefs.push_back({0, -1, -1, -1, -1, -1});
    data_.textureNames.emplace_back(texture);
    data_.shaders.push_back(shader);
}

int32_t MeshMaker::Vertex(const Vector3& position, const Vector3& normal, float u, float v)
{
    MeshVertex mv;
    mv.position = position;
    mv.normal = normal;
    mv.u = u;
    mv.v = v;
    data_.vertices.push_back(mv);
    return static_cast<int32_t>(data_.vertices.size()) - 1;
}

void MeshMaker::Triangle(int32_t a, int32_t b, int32_t c)
{
    data_.indices.push_back(a);
    data_.indices.push_back(b);
    data_.indices.push_back(c);
}

void MeshMaker::Quad(int32_t a, int32_t b, int32_t c, int32_t d)
{
    Triangle(a, b, c);
    Triangle(a, c, d);
}

MeshData MeshMaker::Finish()
{
    MeshFrame& frame = data_.frames[0];
    MeshSubset subset;
    // The subset points into data_ instead of holding copies, so these lists must not grow
    // afterwards. Moving a std::vector leaves its elements in place.
    subset.material = &data_.materials[0];
    subset.shader = &data_.shaders[0];
    subset.ranges.push_back(
        DrawRange{0, static_cast<int32_t>(data_.indices.size()), 0, static_cast<int32_t>(data_.vertices.size())});
    frame.subsets.push_back(std::move(subset));
    // A sphere around every vertex: the centre of their box and the farthest from it.
    if (!data_.vertices.empty()) {
        Vector3 lo = data_.vertices[0].position, hi = lo;
        for (const MeshVertex& v : data_.vertices) {
            lo = Vector3(std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z));
            hi = Vector3(std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z));
        }
        const Vector3 c = (lo + hi) * 0.5f;
        // Squared distances are enough for the comparison, so one root at the end will do.
        float r2 = 0.0f;
        for (const MeshVertex& v : data_.vertices) {
            const Vector3 d = v.position - c;
            r2 = std::max(r2, d.Dot(d));
        }
        frame.bounds = MeshBounds{c.x, c.y, c.z, std::sqrt(r2)};
    }
    return std::move(data_);
}

}  // namespace zk::datagen
