// The weapons' files in the data tree the build generated, read back with the engine's readers:
// each where the game asks for it; the rocket and the bomb nose forward with fins at the tail;
// the blast shell a unit sphere whose alpha the "Fader" variables drive; the muzzle flash ahead of
// the muzzle; the tracer a streak with soft edges; the sounds short mono one-shots.

#include "engine/audio/SoundDecoder.h"
#include "engine/audio/SoundDesc.h"
#include "engine/audio/WavDecoder.h"
#include "engine/core/Debugger.h"
#include "engine/core/PathResolver.h"
#include "engine/render/ZkmReader.h"
#include "engine/render/ZktReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zk {
namespace {

std::string Root() { return ZKDATA_TREE; }

class Complaints {
public:
    Complaints()
    {
        Debugger::SetRecorder([this](int level, std::string_view line) {
            if (level <= 2) lines.emplace_back(line);
        });
    }
    ~Complaints() { Debugger::SetRecorder(nullptr); }
    Complaints(const Complaints&) = delete;
    Complaints& operator=(const Complaints&) = delete;
    std::string First() const { return lines.empty() ? std::string() : lines.front(); }
    std::vector<std::string> lines;
};

// The file the engine opens for a name under the data root, matched without regard to case.
std::optional<std::string> Resolve(const std::string& name)
{
    std::string resolved;
    if (!PathResolver::Resolve(Root() + "/" + name, resolved)) return std::nullopt;
    return resolved;
}

std::optional<MeshData> ReadMesh(const std::string& name)
{
    const std::optional<std::string> path = Resolve(name);
    EXPECT_TRUE(path) << name << " is missing";
    if (!path) return std::nullopt;
    Complaints complaints;
    MeshData mesh;
    mesh.name = SharedString(*path);
    const bool read = ZkmReader::Read(mesh);
    EXPECT_TRUE(read) << name;
    EXPECT_TRUE(complaints.lines.empty()) << name << ": " << complaints.First();
    if (!read) return std::nullopt;
    return mesh;
}

// A texture as the texture factory finds a bare name: in "Textures", "Menu" or the root.
std::optional<ImageRecord> ReadTexture(const std::string& name)
{
    for (const char* folder : {"Textures/", "Menu/", ""}) {
        const std::optional<std::string> path = Resolve(folder + name);
        if (!path) continue;
        Complaints complaints;
        ImageRecord record;
        record.name = SharedString(*path);
        const bool read = ZktReader::ReadTexture(record, 2048, 2048);
        EXPECT_TRUE(read) << name;
        EXPECT_TRUE(complaints.lines.empty()) << name << ": " << complaints.First();
        if (!read || record.levels.empty()) return std::nullopt;
        return record;
    }
    ADD_FAILURE() << name << " is in none of the texture folders";
    return std::nullopt;
}

struct Sound {
    uint16_t channels = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples;
    double Seconds() const { return double(samples.size()) / double(std::max<uint32_t>(rate, 1)); }
    // Zero crossings a second between the two times: a rough measure of pitch.
    double Crossings(double from, double to) const
    {
        const auto a = size_t(from * rate), b = std::min(samples.size(), size_t(to * rate));
        size_t n = 0;
        for (size_t i = a + 1; i < b; ++i) n += (samples[i - 1] < 0) != (samples[i] < 0);
        return double(n) / (to - from);
    }
    double Rms(double from, double to) const
    {
        const auto a = size_t(from * rate), b = std::min(samples.size(), size_t(to * rate));
        double sum = 0;
        for (size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
        return std::sqrt(sum / double(std::max<size_t>(b > a ? b - a : 1, 1)));
    }
};

std::optional<Sound> ReadSound(const std::string& name)
{
    const std::optional<std::string> path = Resolve("Audio/" + name);
    EXPECT_TRUE(path) << name << " is not in Audio";
    if (!path) return std::nullopt;
    Complaints complaints;
    SoundDesc desc;
    desc.path = SharedString(*path);
    WavDecoder decoder(desc);
    EXPECT_TRUE(decoder.HasFormat()) << name;
    if (!decoder.HasFormat() || decoder.format.bitsPerSample != 16) {
        ADD_FAILURE() << name << " is not 16-bit";
        return std::nullopt;
    }
    Sound s;
    s.channels = decoder.format.channels;
    s.rate = decoder.format.samplesPerSecond;
    s.samples.resize(decoder.dataSize / 2);
    const uint32_t bytes = uint32_t(s.samples.size() * 2);
    EXPECT_EQ(ReadWhole(decoder, reinterpret_cast<uint8_t*>(s.samples.data()), bytes), bytes) << name;
    EXPECT_TRUE(complaints.lines.empty()) << name << ": " << complaints.First();
    return s;
}

float Radial(const Vector3& p) { return std::sqrt(p.x * p.x + p.y * p.y); }

// The widest a mesh is (distance from the z axis) over the vertices with z in [z0, z1].
float WidestBetween(const MeshData& mesh, float z0, float z1)
{
    float w = 0.0f;
    for (const MeshVertex& v : mesh.vertices)
        if (v.position.z >= z0 && v.position.z <= z1) w = std::max(w, Radial(v.position));
    return w;
}

TEST(WeaponsDataTest, EveryMeshReadsAndFindsItsTextures)
{
    for (const char* name : {"Models/gunmouth.ZKM", "Models/Rocket.ZKM", "Models/bomb.ZKM", "Models/Explosion.ZKM"}) {
        SCOPED_TRACE(name);
        const std::optional<MeshData> mesh = ReadMesh(name);
        ASSERT_TRUE(mesh);
        ASSERT_EQ(mesh->frames.size(), 1u);
        EXPECT_FALSE(mesh->frames[0].subsets.empty());
        EXPECT_GE(mesh->indices.size(), 12u);
        ASSERT_FALSE(mesh->textureNames.empty());
        for (const SharedString& texture : mesh->textureNames) {
            const std::optional<ImageRecord> image = ReadTexture(MeshTextureRequestName(texture).CStr());
            ASSERT_TRUE(image) << texture.CStr();
            EXPECT_GT(image->levels.size(), 1u) << "mipmapped: " << texture.CStr();
        }
    }
}

TEST(WeaponsDataTest, RocketAndBombPointTheirNoseAlongMinusZWithFinsAtTheTail)
{
    struct Case {
        const char* name;
        float minBody, maxBody;  // radius of the middle of the body
    };
    float bodies[2] = {0, 0};
    int n = 0;
    for (const Case c : {Case{"Models/Rocket.ZKM", 0.8f, 2.0f}, Case{"Models/bomb.ZKM", 2.0f, 4.0f}}) {
        SCOPED_TRACE(c.name);
        const std::optional<MeshData> mesh = ReadMesh(c.name);
        ASSERT_TRUE(mesh);
        float lo = 1e9f, hi = -1e9f;
        for (const MeshVertex& v : mesh->vertices) {
            lo = std::min(lo, v.position.z);
            hi = std::max(hi, v.position.z);
        }
        const float length = hi - lo;
        EXPECT_GT(length, 18.0f);
        EXPECT_LT(length, 32.0f);
        // The body between the nose and the fins; the nose narrows to a tip on the axis.
        const float body = WidestBetween(*mesh, lo + 0.15f * length, hi - 0.3f * length);
        EXPECT_GE(body, c.minBody);
        EXPECT_LE(body, c.maxBody);
        EXPECT_LT(WidestBetween(*mesh, lo, lo + 0.001f), 0.05f);
        EXPECT_LT(WidestBetween(*mesh, lo, lo + 0.05f * length), 0.5f * body);
        bodies[n++] = body;
        EXPECT_LT(WidestBetween(*mesh, lo, lo + 0.3f * length), body * 1.01f) << "no fins at the nose";
        EXPECT_GT(WidestBetween(*mesh, hi - 0.25f * length, hi), 1.5f * body) << "fins at the tail";
        // Four fins: seen along the axis, the tail reaches out in four directions.
        int arms = 0;
        for (int k = 0; k < 8; ++k) {
            const float a = float(k) * 0.7853982f;
            float reach = 0.0f;
            for (const MeshVertex& v : mesh->vertices) {
                const Vector3& p = v.position;
                if (p.z < 0.0f || Radial(p) < 1.4f * body) continue;
                const float along = p.x * std::sin(a) + p.y * std::cos(a);
                if (along > 0.97f * Radial(p)) reach = std::max(reach, along);
            }
            arms += reach > 1.4f * body ? 1 : 0;
        }
        EXPECT_EQ(arms, 4);
        // Lit and opaque, like the aircraft; its bounds (which size the blasts) hold every vertex.
        ASSERT_EQ(mesh->shaders.size(), 1u);
        EXPECT_EQ(mesh->shaders[0].lighting, 1);
        EXPECT_EQ(mesh->shaders[0].blendEnable, 0);
        const MeshBounds& b = mesh->frames[0].bounds;
        for (const MeshVertex& v : mesh->vertices) {
            const Vector3 d = v.position - Vector3(b.x, b.y, b.z);
            EXPECT_LE(std::sqrt(d.Dot(d)), b.radius + 1e-3f);
        }
        EXPECT_LT(b.radius, 0.7f * length);
    }
    EXPECT_GT(bodies[1], 1.6f * bodies[0]) << "the bomb is fatter than the rocket";
}

TEST(WeaponsDataTest, BlastShellIsAUnitSphereBlendedByItsAlphaTakenFromTheFader)
{
    const std::optional<MeshData> mesh = ReadMesh("Models/Explosion.ZKM");
    ASSERT_TRUE(mesh);
    // The shells are scaled by the blast's size: the mesh is about one unit round the origin.
    for (const MeshVertex& v : mesh->vertices) {
        const float r = std::sqrt(v.position.Dot(v.position));
        EXPECT_GT(r, 0.9f);
        EXPECT_LT(r, 1.1f);
    }
    ASSERT_EQ(mesh->shaderVarSets.size(), 1u);
    EXPECT_EQ(mesh->shaderVarSets[0].name, "Fader");
    ShaderVars* fader = mesh->shaderVarSets[0].vars.get();
    ASSERT_FALSE(mesh->frames[0].subsets.empty());
    for (const MeshSubset& s : mesh->frames[0].subsets) {
        EXPECT_EQ(s.vars, fader) << "every subset takes the fader's texture factor";
        ASSERT_NE(s.shader, nullptr);
        const ShaderDesc& d = *s.shader;
        EXPECT_EQ(d.lighting, 0);
        EXPECT_EQ(d.blendEnable, 1);
        EXPECT_EQ(d.sourceBlend, 6) << "source alpha";
        EXPECT_EQ(d.destBlend, 7) << "over the frame by its alpha";
        EXPECT_EQ(d.depthWrite, 0) << "the nested shells do not hide each other";
        // Stage 0's alpha is the texture's times the texture factor (arguments 2 and 4).
        EXPECT_EQ(d.stages[0].alphaOp, 3);
        EXPECT_TRUE((d.stages[0].alphaArg1 == 2 && d.stages[0].alphaArg2 == 4) ||
                    (d.stages[0].alphaArg1 == 4 && d.stages[0].alphaArg2 == 2));
        EXPECT_EQ(d.stageMask & 1, 1);
    }
    // Closed and seen from outside: every face turns away from the centre.
    int outward = 0, faces = 0;
    for (size_t t = 0; t + 2 < mesh->indices.size(); t += 3) {
        const Vector3& a = mesh->vertices[size_t(mesh->indices[t])].position;
        const Vector3& b = mesh->vertices[size_t(mesh->indices[t + 1])].position;
        const Vector3& c = mesh->vertices[size_t(mesh->indices[t + 2])].position;
        const Vector3 e1 = b - a, e2 = c - a;
        const Vector3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        ++faces;
        outward += n.Dot(a + b + c) > 0.0f ? 1 : 0;
    }
    EXPECT_GT(faces, 200);
    EXPECT_EQ(outward, faces);
}

TEST(WeaponsDataTest, MuzzleFlashIsAnAdditiveFlameAheadOfTheMuzzleSeenFromBothSides)
{
    const std::optional<MeshData> mesh = ReadMesh("Models/gunmouth.ZKM");
    ASSERT_TRUE(mesh);
    // The gun draws the flash 50 units behind its muzzle: all of it lies more than 50 ahead.
    float lo = 1e9f, hi = -1e9f;
    for (const MeshVertex& v : mesh->vertices) {
        lo = std::min(lo, v.position.z);
        hi = std::max(hi, v.position.z);
        EXPECT_LT(Radial(v.position), 15.0f);
    }
    EXPECT_LT(hi, -50.0f);
    EXPECT_GT(hi - lo, 20.0f) << "a flame along the line of fire";
    for (const ShaderDesc& d : mesh->shaders) {
        EXPECT_EQ(d.lighting, 0);
        EXPECT_EQ(d.blendEnable, 1);
        EXPECT_EQ(d.destBlend, 1);
        EXPECT_EQ(d.depthWrite, 0);
    }
    // Every triangle has a twin wound the other way.
    std::vector<std::vector<int32_t>> tris;
    for (size_t t = 0; t + 2 < mesh->indices.size(); t += 3)
        tris.push_back({mesh->indices[t], mesh->indices[t + 1], mesh->indices[t + 2]});
    for (const auto& t : tris) {
        const bool twin = std::any_of(tris.begin(), tris.end(), [&](const std::vector<int32_t>& o) {
            for (int r = 0; r < 3; ++r)
                if (o[0] == t[size_t(r)] && o[1] == t[size_t((r + 2) % 3)] && o[2] == t[size_t((r + 1) % 3)])
                    return true;
            return false;
        });
        EXPECT_TRUE(twin);
    }
}

TEST(WeaponsDataTest, TracerIsABrightStreakFadingToClearEdges)
{
    const std::optional<ImageRecord> image = ReadTexture("gtrail.zkt");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->BytesPerPixel(), 4);
    const TextureLevel& l = image->levels[0];
    auto at = [&](float u, float v) {
        const int x = std::clamp(int(u * float(l.width)), 0, l.width - 1);
        const int y = std::clamp(int(v * float(l.height)), 0, l.height - 1);
        const uint8_t* p = &l.pixels[(size_t(y) * size_t(l.width) + size_t(x)) * 4];
        return std::vector<int>{p[2], p[1], p[0], p[3]};  // r, g, b, a
    };
    // The quads run the texture's u along the tracer's length and v across it.
    const std::vector<int> middle = at(0.5f, 0.5f);
    EXPECT_GT(middle[0], 230);
    EXPECT_GT(middle[1], 220);
    EXPECT_GT(middle[2], 150);
    EXPECT_GT(middle[3], 220);
    EXPECT_GE(middle[0], middle[2]) << "yellow-white";
    for (const float v : {0.0f, 0.99f}) EXPECT_LT(at(0.5f, v)[3], 20) << "clear along its sides";
    for (const float u : {0.0f, 0.99f}) EXPECT_LT(at(u, 0.5f)[3], 40) << "soft at its ends";
    EXPECT_GT(at(0.5f, 0.42f)[3], at(0.5f, 0.3f)[3]) << "alpha falls off across it";
}

TEST(WeaponsDataTest, SoundsAreShortMonoOneShotsAndEveryRicochetDiffers)
{
    struct Case {
        std::string name;
        double minSeconds, maxSeconds;
    };
    std::vector<Case> cases = {{"fire_rocket2.wav", 0.8, 2.5}, {"fire_rocket3.wav", 0.8, 2.5},
                               {"fire_rocket4.wav", 0.8, 2.5}, {"Explosion.WAV", 1.2, 3.5},
                               {"BombLaunch.WAV", 0.3, 1.5},   {"Flare.WAV", 0.5, 2.5}};
    for (int k = 0; k < 10; ++k) cases.push_back({"bullethit_reflected" + std::to_string(k) + ".wav", 0.15, 1.0});
    std::vector<Sound> ricochets, launches;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Sound> s = ReadSound(c.name);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->channels, 1) << "placed in 3D";
        EXPECT_GE(s->Seconds(), c.minSeconds);
        EXPECT_LE(s->Seconds(), c.maxSeconds);
        int peak = 0;
        for (int16_t v : s->samples) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 12000);
        // Loud at its start, faded out by its end.
        const double head = s->Rms(0.0, 0.15);
        EXPECT_GT(head, 1500.0);
        EXPECT_LT(s->Rms(s->Seconds() - 0.03, s->Seconds()), 0.1 * head);
        // A ricochet whines high; a blast booms low.
        if (c.name.rfind("bullethit", 0) == 0) EXPECT_GT(s->Crossings(0.03, 0.15), 2500.0);
        if (c.name == "Explosion.WAV") EXPECT_LT(s->Crossings(0.3, 1.0), 1000.0);
        if (c.name.rfind("bullethit", 0) == 0) ricochets.push_back(*s);
        if (c.name.rfind("fire_rocket", 0) == 0) launches.push_back(*s);
    }
    // Over the length both have: not the same sound cut shorter or longer.
    auto differ = [](const Sound& a, const Sound& b) {
        const size_t n = std::min(a.samples.size(), b.samples.size());
        double d = 0;
        for (size_t i = 0; i < n; ++i) d += std::abs(double(a.samples[i]) - b.samples[i]);
        return d / double(std::max<size_t>(n, 1)) > 200.0;
    };
    for (const std::vector<Sound>* group : {&ricochets, &launches})
        for (size_t i = 0; i < group->size(); ++i)
            for (size_t j = i + 1; j < group->size(); ++j)
                EXPECT_TRUE(differ((*group)[i], (*group)[j])) << i << ", " << j;
}

}  // namespace
}  // namespace zk
