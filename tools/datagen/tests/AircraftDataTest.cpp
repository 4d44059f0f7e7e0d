// The aircraft in the data tree the build generated: the swing wings stay rooted in their gloves
// at every sweep, the shadow is a flat blended outline, and the aircraft loops repeat without a
// seam.

#include "engine/audio/SoundDesc.h"
#include "engine/audio/WavDecoder.h"
#include "engine/render/ZkmReader.h"
#include "tools/datagen/AircraftKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace zk {
namespace {

// Loads generated meshes and sounds from the ZKDATA_TREE folder through the engine's own readers
// and measures them. The wing test turns each wing about its pivot in steps and casts vertical
// rays from its root vertices at the hull, while the other two tests check the shadow mesh's
// material and shape and compare each loop's join with its ordinary sample steps. Each test reads
// its files afresh, so they share no state and can run in any order.
std::string Root() { return ZKDATA_TREE; }

MeshData Read(const std::string& file)
{
    MeshData mesh;
    mesh.name = SharedString((Root() + "/" + file).c_str());
    // Non-fatal because gtest's ASSERT macros need a void function; after a failed load the caller
    // carries on with whatever the mesh holds.
    EXPECT_TRUE(ZkmReader::Read(mesh)) << file;
    return mesh;
}

// Whether a vertical ray from p in direction dir (+1 up, -1 down) meets a triangle of the mesh.
bool Hits(const MeshData& mesh, const Vector3& p, float dir)
{
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const Vector3& a = mesh.vertices[size_t(mesh.indices[i])].position;
        const Vector3& b = mesh.vertices[size_t(mesh.indices[i + 1])].position;
        const Vector3& c = mesh.vertices[size_t(mesh.indices[i + 2])].position;
        // Barycentric coordinates of (p.x, p.z) in the triangle's footprint.
        const float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
        // d is twice the footprint's signed area, so a triangle seen edge-on from above is skipped
        // before the division.
        if (std::abs(d) < 1e-9f)
            continue;
        // With (x, z) corners a (0,0), b (1,0), c (0,1) and p (0.25,0.25), d is 1, u 0.5 and v
        // 0.25, leaving 0.25 for c. Dividing by the signed d makes winding irrelevant.
        const float u = ((b.z - c.z) * (p.x - c.x) + (c.x - b.x) * (p.z - c.z)) / d;
        const float v = ((c.z - a.z) * (p.x - c.x) + (a.x - c.x) * (p.z - c.z)) / d;
        if (u < 0 || v < 0 || u + v > 1)
            continue;
        const float y = u * a.y + v * b.y + (1 - u - v) * c.y;
        // Strict, so a surface exactly at p's height counts in neither direction.
        if ((y - p.y) * dir > 0)
            return true;
    }
    return false;
}

TEST(AircraftDataTest, SwingWingRootsStayInsideTheGloveAtEverySweep)
{
    struct Wing {
        const char* base;
        Vector3 pivot;
    };
    for (const Wing& w :
         {Wing{"TORNADO", Vector3(20.716f, 0.992f, 1.165f)}, Wing{"F14", Vector3(17.548f, 2.216f, 0.532f)}}) {
        const MeshData hull = Read(std::string("Fighters/") + w.base + "/hull.zkm");
        for (const int side : {1, 2}) {
            const MeshData wing = Read(std::string("Fighters/") + w.base + "/wing" + std::to_string(side) + ".zkm");
            const Vector3 pivot = side == 1 ? w.pivot : Vector3(-w.pivot.x, w.pivot.y, w.pivot.z);
            const float turn = side == 1 ? -1.0f : 1.0f;  // wing 1 by -sweep, wing 2 by +sweep
            int roots = 0;
            float reach = 0.0f;
            for (int step = 0; step <= 8; ++step) {
                // Both ends are included: step 0 is unswept, step 4 gives about 0.393 and step 8 a
                // quarter of pi.
                const float sweep = 0.7853982f * float(step) / 8.0f;
                for (const MeshVertex& v : wing.vertices) {
                    const Vector3 at = datagen::RotateY(v.position - pivot, turn * sweep) + pivot;
                    // Taken before the root filter, so outboard vertices count towards the reach.
                    reach = std::max(reach, std::abs(at.x));
                    // The root, inboard of the pivot, is covered by the glove above and below.
                    if (std::abs(v.position.x) >= std::abs(pivot.x))
                        continue;
                    // The filter uses the unturned position, so the same vertices are tested at
                    // every step.
                    ++roots;
                    EXPECT_TRUE(Hits(hull, at, 1.0f) && Hits(hull, at, -1.0f))
                        << w.base << " wing " << side << " sweep step " << step << " at " << at.x << ", " << at.y
                        << ", " << at.z;
                }
            }
            // Without a root vertex the ray checks would pass without testing anything.
            EXPECT_GT(roots, 0) << w.base;
            EXPECT_GT(reach, std::abs(pivot.x) + 20.0f) << w.base;
        }
    }
}

TEST(AircraftDataTest, TheShadowIsAFlatBlendedOutline)
{
    const MeshData shadow = Read("Models/Shadow.ZKM");
    ASSERT_FALSE(shadow.vertices.empty());
    // Fatal, because the next lines index shaders[0].
    ASSERT_EQ(shadow.shaders.size(), 1u);
    EXPECT_EQ(shadow.shaders[0].blendEnable, 1);
    EXPECT_EQ(shadow.shaders[0].lighting, 0);
    EXPECT_EQ(shadow.shaders[0].depthWrite, 0);
    // Starting from zero means the outline must extend to both sides of the origin to pass.
    float minZ = 0, maxZ = 0;
    for (const MeshVertex& v : shadow.vertices) {
        EXPECT_EQ(v.position.y, 0.0f);
        EXPECT_GT(v.normal.y, 0.99f);  // faces up, the ground's normal
        minZ = std::min(minZ, v.position.z);
        maxZ = std::max(maxZ, v.position.z);
    }
    EXPECT_LT(minZ, -30.0f);  // nose forward
    EXPECT_GT(maxZ, 30.0f);
}

TEST(AircraftDataTest, AircraftLoopsRepeatWithoutASeam)
{
    for (const char* name :
         {"Audio/Engine.wav", "Audio/SuperEngine.wav", "Audio/ocean.wav", "Audio/mgun.WAV", "Audio/machinegun.WAV"}) {
        SoundDesc desc;
        desc.path = SharedString((Root() + "/" + name).c_str());
        WavDecoder decoder(desc);
        ASSERT_TRUE(decoder.HasFormat()) << name;
        ASSERT_EQ(decoder.format.bitsPerSample, 16) << name;
        // Two bytes per sample, which the 16-bit check above guarantees.
        std::vector<int16_t> samples(size_t(decoder.dataSize) / 2);
        ASSERT_EQ(decoder.Read(reinterpret_cast<uint8_t*>(samples.data()), decoder.dataSize), decoder.dataSize) << name;
        ASSERT_GT(samples.size(), 1000u) << name;
        double steps = 0.0;
        int peak = 0;
        for (size_t i = 1; i < samples.size(); ++i) {
            steps += std::abs(int(samples[i]) - int(samples[i - 1]));
            peak = std::max(peak, std::abs(int(samples[i])));
        }
        const double meanStep = steps / double(samples.size() - 1);
        // Also rejects silence, which would pass the seam check as 0 <= 0.
        EXPECT_GT(peak, 8000) << name;
        // The jump from last sample to first is judged against the sound's own movement: a mean
        // step of 150 allows 600.
        EXPECT_LE(std::abs(int(samples.front()) - int(samples.back())), 4.0 * meanStep) << name;
    }
}

}  // namespace
}  // namespace zk
