// The skies, cloud layers, sea and effects art of the generated tree: every file the world asks
// for by a fixed name is where the engine looks, loads through the engine's readers without a
// complaint and is what its user expects (blended art with alpha, a sky whose file carries its
// horizon colour, cloud layers that tile, a looping mist). Writes a contact sheet of the
// textures for a reviewer.

#include "engine/audio/SoundDesc.h"
#include "engine/audio/WavDecoder.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"
#include "engine/core/PathResolver.h"
#include "engine/render/ZkmReader.h"
#include "engine/render/ZktReader.h"
#include "port/gfx/testing/PictureFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zk {
namespace {

namespace fs = std::filesystem;

std::string Root() { return ZKDATA_TREE; }

// Lines of levels 0 to 2 (errors and warnings) seen while it lives.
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

// The engine's texture folders, searched for bare names without regard to case.
const std::vector<std::string> kTextureFolders = {"Textures", "Menu", "."};

std::optional<std::string> FindIn(const std::vector<std::string>& folders, const std::string& name)
{
    std::string resolved;
    for (const std::string& folder : folders) {
        if (PathResolver::Resolve(Root() + "/" + folder + "/" + name, resolved)) return resolved;
    }
    return std::nullopt;
}

// Straight colour and alpha, 0..255, of the first level.
struct Texel {
    int r = 0, g = 0, b = 0, a = 255;
};

struct Picture {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    int levels = 0;
    std::vector<Texel> texels;

    const Texel& At(int x, int y) const
    {
        x = ((x % width) + width) % width;
        y = ((y % height) + height) % height;
        return texels[size_t(y) * size_t(width) + size_t(x)];
    }
    // Bilinear, wrapping, at texture coordinates (u, v), as the device samples the first level.
    Texel Sample(float u, float v) const
    {
        const float x = u * float(width) - 0.5f, y = v * float(height) - 0.5f;
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const float fx = x - float(x0), fy = y - float(y0);
        auto lerp = [&](int Texel::*c) {
            const float top = float(At(x0, y0).*c) * (1 - fx) + float(At(x0 + 1, y0).*c) * fx;
            const float bottom = float(At(x0, y0 + 1).*c) * (1 - fx) + float(At(x0 + 1, y0 + 1).*c) * fx;
            return int(std::lround(top * (1 - fy) + bottom * fy));
        };
        return Texel{lerp(&Texel::r), lerp(&Texel::g), lerp(&Texel::b), lerp(&Texel::a)};
    }
    int MinAlpha() const
    {
        int m = 255;
        for (const Texel& t : texels) m = std::min(m, t.a);
        return m;
    }
    int MaxAlpha() const
    {
        int m = 0;
        for (const Texel& t : texels) m = std::max(m, t.a);
        return m;
    }
};

// Reads a texture through the engine's reader; nullopt (and a failure) when it cannot, or when
// the reader complains.
std::optional<Picture> ReadPicture(const std::string& path)
{
    Complaints complaints;
    ImageRecord record;
    record.name = SharedString(path);
    const bool read = ZktReader::ReadTexture(record, 2048, 2048);
    EXPECT_TRUE(read) << path;
    EXPECT_TRUE(complaints.lines.empty()) << path << ": " << complaints.First();
    if (!read || record.levels.empty()) return std::nullopt;
    Picture p;
    p.width = record.levels[0].width;
    p.height = record.levels[0].height;
    p.hasAlpha = record.BytesPerPixel() == 4;
    p.levels = int(record.levels.size());
    const size_t bpp = size_t(record.BytesPerPixel());
    const std::vector<uint8_t>& px = record.levels[0].pixels;
    for (size_t i = 0; i + bpp <= px.size(); i += bpp)
        p.texels.push_back(Texel{px[i + 2], px[i + 1], px[i], bpp == 4 ? px[i + 3] : 255});
    return p;
}

std::optional<MeshData> ReadMesh(const std::string& path)
{
    Complaints complaints;
    MeshData mesh;
    mesh.name = SharedString(path);
    const bool read = ZkmReader::Read(mesh);
    EXPECT_TRUE(read) << path;
    EXPECT_TRUE(complaints.lines.empty()) << path << ": " << complaints.First();
    if (!read) return std::nullopt;
    return mesh;
}

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// (p1 - p0) x (p2 - p0) of every triangle: the side it is seen from.
std::vector<Vector3> Facings(const MeshData& mesh)
{
    std::vector<Vector3> out;
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const Vector3& p0 = mesh.vertices[size_t(mesh.indices[t])].position;
        const Vector3& p1 = mesh.vertices[size_t(mesh.indices[t + 1])].position;
        const Vector3& p2 = mesh.vertices[size_t(mesh.indices[t + 2])].position;
        out.push_back(Cross(p1 - p0, p2 - p0));
    }
    return out;
}

struct Box {
    Vector3 lo{1e30f, 1e30f, 1e30f};
    Vector3 hi{-1e30f, -1e30f, -1e30f};
};
Box BoundsOf(const MeshData& mesh)
{
    Box b;
    for (const MeshVertex& v : mesh.vertices) {
        b.lo = Vector3(std::min(b.lo.x, v.position.x), std::min(b.lo.y, v.position.y), std::min(b.lo.z, v.position.z));
        b.hi = Vector3(std::max(b.hi.x, v.position.x), std::max(b.hi.y, v.position.y), std::max(b.hi.z, v.position.z));
    }
    return b;
}

// Every texture the mesh names is found in the given folders (as the mesh loader asks for it)
// and reads; returns them by name.
std::map<std::string, Picture> MeshTextures(const MeshData& mesh, const std::vector<std::string>& folders,
                                            const std::string& what)
{
    std::map<std::string, Picture> out;
    for (const SharedString& stored : mesh.textureNames) {
        const std::string name(MeshTextureRequestName(stored).View());
        const std::optional<std::string> path = FindIn(folders, name);
        EXPECT_TRUE(path.has_value()) << what << " names " << name << ", which is nowhere the engine looks";
        if (!path) continue;
        if (std::optional<Picture> p = ReadPicture(*path)) out.emplace(name, std::move(*p));
    }
    return out;
}

// ---- Textures by fixed name -------------------------------------------------------------------

// How a texture is drawn, and so what its alpha must show.
enum class Use {
    Opaque,  // every texel opaque (an alpha channel keeps eight bits per colour on the device)
    Sprite,  // a shape: clear at its edge, solid inside
    Faint,   // the last of a fading sequence or a faint flare ghost: clear at the edge, something inside
    Veil,    // over the whole screen: alpha varies across it
    Water,   // the sea: see-through everywhere, so that what it mirrors shows in it
};

struct NamedTexture {
    std::string name;
    Use use;
};

std::vector<NamedTexture> FixedTextures()
{
    std::vector<NamedTexture> list = {
        {"Clouds.ZKT", Use::Opaque},    {"Water01.zkt", Use::Water},     {"envmap.zkt", Use::Opaque},
        {"fire.zkt", Use::Sprite},      {"Fire.ZKT", Use::Sprite},        {"smoke.zkt", Use::Sprite},
        {"Smoke.ZKT", Use::Sprite},     {"expl_fire.zkt", Use::Sprite},   {"expl_smoke.zkt", Use::Sprite},
        {"dropflare.zkt", Use::Sprite}, {"Clouds0.ZKT", Use::Sprite},     {"Clouds1.ZKT", Use::Sprite},
        {"Clouds2.ZKT", Use::Sprite},   {"vlare0.ZKT", Use::Sprite},      {"vlare1.ZKT", Use::Faint},
        {"vlare2.ZKT", Use::Faint},     {"vlare3.ZKT", Use::Faint},       {"vlare4.ZKT", Use::Sprite},
    };
    for (int i = 1; i <= 16; ++i) list.push_back({"Exp2_" + std::to_string(i) + ".ZKT", i <= 10 ? Use::Sprite : Use::Faint});
    for (int i = 1; i <= 5; ++i) list.push_back({"GrHit" + std::to_string(i) + ".zkt", i <= 2 ? Use::Sprite : Use::Faint});
    for (int i = 1; i <= 20; ++i) list.push_back({"CFrame" + std::to_string(i) + ".ZKT", Use::Veil});
    return list;
}

// Composites the picture into a cell of the sheet over a dark checker, scaled to the cell.
void PasteInto(std::vector<uint32_t>& sheet, int sheetWidth, int cellX, int cellY, int cell, const Picture& p)
{
    for (int y = 0; y < cell; ++y) {
        for (int x = 0; x < cell; ++x) {
            const Texel& t = p.At(x * p.width / cell, y * p.height / cell);
            const int back = ((x / 8 + y / 8) % 2) ? 40 : 64;
            auto over = [&](int c, int bg) { return (c * t.a + bg * (255 - t.a)) / 255; };
            sheet[size_t(cellY + y) * size_t(sheetWidth) + size_t(cellX + x)] =
                0xFF000000u | uint32_t(over(t.r, back) << 16) | uint32_t(over(t.g, back) << 8) | uint32_t(over(t.b, back + 10));
        }
    }
}

TEST(WorldArtTest, EveryTextureLoadedByAFixedNameIsWhereTheEngineLooksWithAlphaWhereBlended)
{
    std::vector<std::pair<std::string, Picture>> shown;
    for (const NamedTexture& t : FixedTextures()) {
        const std::optional<std::string> path = FindIn(kTextureFolders, t.name);
        ASSERT_TRUE(path.has_value()) << t.name;
        std::optional<Picture> p = ReadPicture(*path);
        ASSERT_TRUE(p.has_value()) << t.name;
        EXPECT_GT(p->levels, 1) << t.name << ": a world texture needs its mip levels";
        const int corners = std::max({p->At(0, 0).a, p->At(p->width - 1, 0).a, p->At(0, p->height - 1).a,
                                      p->At(p->width - 1, p->height - 1).a});
        EXPECT_TRUE(p->hasAlpha || t.use == Use::Opaque) << t.name;
        switch (t.use) {
        case Use::Opaque: EXPECT_EQ(p->MinAlpha(), 255) << t.name; break;
        case Use::Sprite:
            EXPECT_LE(corners, 4) << t.name;
            EXPECT_GE(p->MaxAlpha(), 160) << t.name;
            break;
        case Use::Faint:
            EXPECT_LE(corners, 4) << t.name;
            EXPECT_GE(p->MaxAlpha(), 4) << t.name;
            break;
        case Use::Veil: EXPECT_GE(p->MaxAlpha() - p->MinAlpha(), 60) << t.name; break;
        case Use::Water:
            EXPECT_GE(p->MinAlpha(), 128) << t.name;
            EXPECT_LE(p->MaxAlpha(), 245) << t.name;
            break;
        }
        shown.emplace_back(t.name, std::move(*p));
    }
    // The radar's mark is loaded with its folder and drawn alpha-blended.
    std::string resolved;
    ASSERT_TRUE(PathResolver::Resolve(Root() + "/Textures/target.zkt", resolved));
    std::optional<Picture> target = ReadPicture(resolved);
    ASSERT_TRUE(target.has_value());
    EXPECT_TRUE(target->hasAlpha);
    EXPECT_EQ(target->MinAlpha(), 0);
    EXPECT_EQ(target->MaxAlpha(), 255);
    shown.emplace_back("target.zkt", std::move(*target));

    // The sky and layer textures join the sheet too.
    for (const char* name : {"CloudCeiling.zkt", "CloudDeck0.zkt", "CloudDeck1.zkt", "CloudDeck2.zkt", "CloudDeck3.zkt",
                             "Clear/ClearSky.zkt", "Evening/EveningSky.zkt", "DebrisMetal.zkt", "DebrisStone.zkt",
                             "DebrisWood.zkt", "DebrisHull.zkt"}) {
        if (!PathResolver::Resolve(Root() + "/Textures/" + name, resolved)) continue;
        if (std::optional<Picture> p = ReadPicture(resolved)) shown.emplace_back(name, std::move(*p));
    }
    constexpr int kCell = 96, kColumns = 10, kGap = 4;
    const int rows = int((shown.size() + kColumns - 1) / kColumns);
    const int width = kColumns * (kCell + kGap) + kGap, height = rows * (kCell + kGap) + kGap;
    std::vector<uint32_t> sheet(size_t(width) * size_t(height), 0xFF101010u);
    for (size_t i = 0; i < shown.size(); ++i) {
        PasteInto(sheet, width, kGap + int(i % kColumns) * (kCell + kGap), kGap + int(i / kColumns) * (kCell + kGap),
                  kCell, shown[i].second);
    }
    EXPECT_TRUE(port::gfx::testing::WritePicture("pictures", "world_art_textures", sheet.data(), width, height));
}

// The terrain multiplies its colour by twice this: mid-grey keeps it, the blotches darken it
// under cloud shadows and lighten it in the sun, without tinting it.
TEST(WorldArtTest, GroundCloudsAreMidGreyWithLightAndDarkBlotches)
{
    const std::optional<std::string> path = FindIn(kTextureFolders, "Clouds.ZKT");
    ASSERT_TRUE(path.has_value());
    const std::optional<Picture> p = ReadPicture(*path);
    ASSERT_TRUE(p.has_value());
    double sum = 0;
    int light = 0, dark = 0;
    for (const Texel& t : p->texels) {
        EXPECT_EQ(t.r, t.g);
        EXPECT_EQ(t.g, t.b);
        sum += t.r;
        light += t.r > 145;
        dark += t.r < 110;
    }
    const double n = double(p->texels.size());
    EXPECT_NEAR(sum / n, 128.0, 8.0);
    EXPECT_GT(light / n, 0.05);
    EXPECT_GT(dark / n, 0.05);
}

// The waves repeat 7.5 times across an ocean tile, so the next tile starts half way through the
// image: it must repeat every half image. The environment map is added over them: dim.
TEST(WorldArtTest, SeaRepeatsEveryHalfImageAndItsEnvironmentMapIsDim)
{
    const std::optional<Picture> water = ReadPicture(*FindIn(kTextureFolders, "Water01.zkt"));
    ASSERT_TRUE(water.has_value());
    const int half = water->width / 2;
    int worst = 0;
    for (int y = 0; y < water->height; ++y) {
        for (int x = 0; x < water->width; ++x) {
            const Texel& a = water->At(x, y);
            for (const Texel& b : {water->At(x + half, y), water->At(x, y + half)})
                worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    }
    EXPECT_LE(worst, 1);

    const std::optional<Picture> env = ReadPicture(*FindIn(kTextureFolders, "envmap.zkt"));
    ASSERT_TRUE(env.has_value());
    double sum = 0;
    int brightest = 0;
    for (const Texel& t : env->texels) {
        sum += (t.r + t.g + t.b) / 3.0;
        brightest = std::max({brightest, t.r, t.g, t.b});
    }
    EXPECT_LT(sum / double(env->texels.size()), 40.0);
    EXPECT_LT(brightest, 110);
}

// The HUD steps through the mist frames 1 to 19 and back to 1; frame 20 is the first again, and
// no step between shown frames jumps more than the others.
TEST(WorldArtTest, MistFramesLoop)
{
    std::vector<Picture> frames;
    for (int i = 1; i <= 20; ++i) {
        std::optional<Picture> p = ReadPicture(*FindIn(kTextureFolders, "CFrame" + std::to_string(i) + ".ZKT"));
        ASSERT_TRUE(p.has_value()) << i;
        frames.push_back(std::move(*p));
    }
    auto difference = [](const Picture& a, const Picture& b) {
        double sum = 0;
        for (size_t i = 0; i < a.texels.size(); ++i) sum += std::abs(a.texels[i].a - b.texels[i].a);
        return sum / double(a.texels.size());
    };
    EXPECT_LE(difference(frames[0], frames[19]), 0.5);
    double largest = 0, smallest = 1e9;
    for (size_t i = 0; i < 19; ++i) {
        const double d = difference(frames[i], frames[(i + 1) % 19]);
        largest = std::max(largest, d);
        smallest = std::min(smallest, d);
    }
    EXPECT_GT(smallest, 0.5) << "the mist does not move";
    EXPECT_LT(largest, 2.0 * smallest);
}

// ---- Skies -----------------------------------------------------------------------------------

struct SkyFileRead {
    int32_t channels[4] = {};
    uint8_t flare = 0;
    float sun[3] = {};
};

// The sky file's 29 bytes in the order the sky box reads them.
std::optional<SkyFileRead> ReadSky(const std::string& path)
{
    FileStream file{SharedString(path)};
    if (!file.IsOpen() || file.Size() != 29) return std::nullopt;
    SkyFileRead s;
    for (int32_t& c : s.channels) c = file.ReadInt();
    s.flare = file.ReadByte();
    for (float& c : s.sun) c = file.ReadFloat();
    return s;
}

// Every sky folder: "Textures\<sky>\<sky>.sky" beside its "Sky.zkm", which is unlit, leaves the
// depth buffer alone and surrounds the camera; its horizon has the file's colour, which fog and
// the clear colour take; its textures are found in its folder under names no other sky uses.
TEST(WorldArtTest, SkiesCarryTheirHorizonColourAndOneAsksForTheSunFlare)
{
    std::vector<std::string> skies;
    for (const auto& entry : fs::directory_iterator(Root() + "/Textures")) {
        const std::string name = entry.path().filename().string();
        std::string resolved;
        if (entry.is_directory() && PathResolver::Resolve(entry.path().string() + "/" + name + ".sky", resolved))
            skies.push_back(name);
    }
    std::sort(skies.begin(), skies.end());
    ASSERT_GE(skies.size(), 2u);
    int flares = 0;
    std::map<std::string, std::string> textureOwner;
    for (const std::string& sky : skies) {
        SCOPED_TRACE(sky);
        const std::string folder = Root() + "/Textures/" + sky;
        std::string resolved;
        ASSERT_TRUE(PathResolver::Resolve(folder + "/" + sky + ".sky", resolved));
        const std::optional<SkyFileRead> file = ReadSky(resolved);
        ASSERT_TRUE(file.has_value()) << "a sky file is 29 bytes";
        flares += file->flare != 0;
        const Vector3 sun(file->sun[0], file->sun[1], file->sun[2]);
        EXPECT_NEAR(std::sqrt(sun.Dot(sun)), 1.0f, 1e-4f);
        EXPECT_GT(sun.y, 0.0f) << "the sun is above the horizon";
        EXPECT_EQ(file->channels[3], 255);

        ASSERT_TRUE(PathResolver::Resolve(folder + "/Sky.zkm", resolved));
        std::optional<MeshData> mesh = ReadMesh(resolved);
        ASSERT_TRUE(mesh.has_value());
        for (const ShaderDesc& s : mesh->shaders) {
            EXPECT_EQ(s.lighting, 0);
            EXPECT_EQ(s.depthWrite, 0);
        }
        // The sky's own folder is searched first while it loads, then the usual ones.
        std::vector<std::string> folders = {"Textures/" + sky};
        folders.insert(folders.end(), kTextureFolders.begin(), kTextureFolders.end());
        const std::map<std::string, Picture> textures = MeshTextures(*mesh, folders, sky + "/Sky.zkm");
        ASSERT_EQ(textures.size(), 1u);
        for (const auto& [name, picture] : textures) {
            std::string upper = name;
            for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_TRUE(textureOwner.emplace(upper, sky).second) << name << " is also used by " << textureOwner[upper];
            EXPECT_TRUE(FindIn({"Textures/" + sky}, name).has_value()) << name << " is not in the sky's own folder";
        }
        const Picture& texture = textures.begin()->second;

        // Around the camera: above, below and on every side; the horizon ring at height 0.
        const Box box = BoundsOf(*mesh);
        EXPECT_GT(box.hi.y, 1000.0f);
        EXPECT_LT(box.lo.y, -1000.0f);
        EXPECT_LT(box.lo.x, -1000.0f);
        EXPECT_GT(box.hi.x, 1000.0f);
        // Inside the nearest far plane the game allows (view distance 0: 6250 units).
        for (const MeshVertex& v : mesh->vertices) EXPECT_LT(std::sqrt(v.position.Dot(v.position)), 6250.0f);
        int horizon = 0;
        for (const MeshVertex& v : mesh->vertices) {
            if (std::fabs(v.position.y) > 1e-3f) continue;
            ++horizon;
            const Texel t = texture.Sample(v.u, v.v);
            EXPECT_NEAR(t.r, file->channels[0], 2) << "at (" << v.u << ", " << v.v << ")";
            EXPECT_NEAR(t.g, file->channels[1], 2);
            EXPECT_NEAR(t.b, file->channels[2], 2);
        }
        EXPECT_GE(horizon, 16);
        // Shown from inside: triangles facing the centre.
        int inward = 0;
        const std::vector<Vector3> facings = Facings(*mesh);
        for (size_t t = 0; t < facings.size(); ++t) {
            const Vector3& p0 = mesh->vertices[size_t(mesh->indices[t * 3])].position;
            inward += facings[t].Dot(p0) < 0.0f;
        }
        EXPECT_GE(inward * 2, int(facings.size()) - 2);
    }
    EXPECT_GE(flares, 1);
    EXPECT_LT(flares, int(skies.size())) << "one sky without the sun flare";
}

// ---- The air zone's layers -------------------------------------------------------------------

// Vertices on one edge of a tile must meet those on the opposite edge (the neighbouring tile's)
// in height and texture, so the 5 x 5 grid of tiles shows no seam.
void ExpectTilesSeamlessly(const MeshData& mesh, const Box& box, const std::string& what)
{
    auto matching = [&](bool alongX) {
        int matched = 0;
        for (const MeshVertex& a : mesh.vertices) {
            const float ca = alongX ? a.position.x : a.position.z;
            if (std::fabs(ca - (alongX ? box.lo.x : box.lo.z)) > 1e-2f) continue;
            bool found = false;
            for (const MeshVertex& b : mesh.vertices) {
                const float cb = alongX ? b.position.x : b.position.z;
                if (std::fabs(cb - (alongX ? box.hi.x : box.hi.z)) > 1e-2f) continue;
                const float oa = alongX ? a.position.z : a.position.x, ob = alongX ? b.position.z : b.position.x;
                if (std::fabs(oa - ob) > 1e-2f) continue;
                const float du = b.u - a.u, dv = b.v - a.v;
                found = std::fabs(a.position.y - b.position.y) < 1e-3f && std::fabs(du - std::round(du)) < 1e-4f &&
                        std::fabs(dv - std::round(dv)) < 1e-4f && std::fabs(a.normal.y - b.normal.y) < 1e-3f;
                if (found) break;
            }
            EXPECT_TRUE(found) << what << ": no partner for the edge vertex at (" << a.position.x << ", " << a.position.z << ")";
            matched += found;
        }
        return matched;
    };
    EXPECT_GE(matching(true), 2) << what;
    EXPECT_GE(matching(false), 2) << what;
}

TEST(WorldArtTest, CloudLayersTileSeamlesslyAndFaceTheAircraftBetweenThem)
{
    std::string resolved;
    ASSERT_TRUE(PathResolver::Resolve(Root() + "/Models/SkyTop.zkm", resolved));
    const std::optional<MeshData> top = ReadMesh(resolved);
    ASSERT_TRUE(top.has_value());
    const Box topBox = BoundsOf(*top);
    // The tile extent comes from the top layer; 5 x 5 tiles around the camera's tile reach at
    // least two tiles in every direction, which must lie past where the fog is full at the
    // farthest view distance (1.25 x 31250 units), so no layer's end shows.
    const float width = topBox.hi.x - topBox.lo.x, depth = topBox.hi.z - topBox.lo.z;
    EXPECT_GE(2.0f * width, 1.25f * 31250.0f);
    EXPECT_GE(2.0f * depth, 1.25f * 31250.0f);
    EXPECT_NEAR(topBox.lo.x + topBox.hi.x, 0.0f, 1e-2f);
    EXPECT_NEAR(topBox.lo.z + topBox.hi.z, 0.0f, 1e-2f);
    // A ceiling above the highest the aircraft fly before the warning, seen from below, with the
    // sky showing through it.
    EXPECT_GT(topBox.lo.y, 14100.0f);
    for (const Vector3& f : Facings(*top)) EXPECT_LT(f.y, 0.0f);
    ExpectTilesSeamlessly(*top, topBox, "SkyTop");
    for (const ShaderDesc& s : top->shaders) {
        EXPECT_EQ(s.lighting, 0);
        EXPECT_EQ(s.blendEnable, 1);
        EXPECT_EQ(s.depthWrite, 0);
    }
    for (const auto& [name, picture] : MeshTextures(*top, kTextureFolders, "SkyTop")) {
        EXPECT_TRUE(picture.hasAlpha) << name;
        EXPECT_LT(picture.MinAlpha(), 16) << name;
    }

    for (int i = 0; i < 4; ++i) {
        const std::string what = "SkyDown" + std::to_string(i);
        ASSERT_TRUE(PathResolver::Resolve(Root() + "/Models/" + what + ".zkm", resolved)) << what;
        const std::optional<MeshData> deck = ReadMesh(resolved);
        ASSERT_TRUE(deck.has_value()) << what;
        const Box box = BoundsOf(*deck);
        // The same tile as the top, so both layers' grids line up.
        EXPECT_NEAR(box.lo.x, topBox.lo.x, 1e-2f) << what;
        EXPECT_NEAR(box.hi.x, topBox.hi.x, 1e-2f) << what;
        EXPECT_NEAR(box.lo.z, topBox.lo.z, 1e-2f) << what;
        EXPECT_NEAR(box.hi.z, topBox.hi.z, 1e-2f) << what;
        // A floor of cloud near height 0, where the HUD's mist starts (1000 and below).
        EXPECT_LT(box.hi.y, 1000.0f) << what;
        EXPECT_GT(box.lo.y, -1500.0f) << what;
        for (const Vector3& f : Facings(*deck)) EXPECT_GT(f.y, 0.0f) << what;
        ExpectTilesSeamlessly(*deck, box, what);
        for (const auto& [name, picture] : MeshTextures(*deck, kTextureFolders, what)) EXPECT_EQ(picture.MinAlpha(), 255) << name;
    }
}

// ---- Debris and the blast's sound --------------------------------------------------------------

// Draws the mesh into a cell of the sheet, seen from above at an angle: its triangles facing the
// viewer, far ones first, each in its texture's colour at its middle, lit from the upper left.
void DrawPiece(std::vector<uint32_t>& sheet, int sheetWidth, int cellX, int cellY, int cell, const MeshData& mesh,
               const Picture& texture)
{
    const float yaw = 0.6f, pitch = 0.5f;
    auto view = [&](const Vector3& p) {
        const float x = p.x * std::cos(yaw) - p.z * std::sin(yaw);
        const float z = p.x * std::sin(yaw) + p.z * std::cos(yaw);
        return Vector3(x, p.y * std::cos(pitch) - z * std::sin(pitch), p.y * std::sin(pitch) + z * std::cos(pitch));
    };
    float reach = 1.0f;
    for (const MeshVertex& v : mesh.vertices) reach = std::max({reach, std::fabs(v.position.x), std::fabs(v.position.y), std::fabs(v.position.z)});
    const float scale = float(cell) * 0.4f / reach;
    struct Tri {
        Vector3 p[3];
        uint32_t colour;
    };
    std::vector<Tri> tris;
    const Vector3 light = Vector3(-0.4f, 0.8f, -0.45f) * (1.0f / std::sqrt(0.16f + 0.64f + 0.2025f));
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        Tri tri;
        float u = 0, w = 0;
        for (int k = 0; k < 3; ++k) {
            const MeshVertex& v = mesh.vertices[size_t(mesh.indices[t + size_t(k)])];
            tri.p[k] = view(v.position);
            u += v.u / 3;
            w += v.v / 3;
        }
        // Seen from the side (p1 - p0) x (p2 - p0) points to: toward the viewer at -z.
        const Vector3 facing = Cross(tri.p[1] - tri.p[0], tri.p[2] - tri.p[0]);
        if (facing.z >= 0.0f) continue;
        const Vector3& p0 = mesh.vertices[size_t(mesh.indices[t])].position;
        const Vector3 n = Cross(mesh.vertices[size_t(mesh.indices[t + 1])].position - p0,
                                mesh.vertices[size_t(mesh.indices[t + 2])].position - p0);
        const float lit = 0.35f + 0.65f * std::max(0.0f, n.Dot(light) / std::sqrt(std::max(n.Dot(n), 1e-12f)));
        const Texel c = texture.Sample(u - std::floor(u), w - std::floor(w));
        tri.colour = 0xFF000000u | uint32_t(int(float(c.r) * lit) << 16) | uint32_t(int(float(c.g) * lit) << 8) |
                     uint32_t(int(float(c.b) * lit));
        tris.push_back(tri);
    }
    std::sort(tris.begin(), tris.end(), [](const Tri& a, const Tri& b) {
        return a.p[0].z + a.p[1].z + a.p[2].z > b.p[0].z + b.p[1].z + b.p[2].z;
    });
    for (const Tri& tri : tris) {
        float sx[3], sy[3];
        for (int k = 0; k < 3; ++k) {
            sx[k] = float(cellX) + float(cell) * 0.5f + tri.p[k].x * scale;
            sy[k] = float(cellY) + float(cell) * 0.5f - tri.p[k].y * scale;
        }
        for (int y = cellY; y < cellY + cell; ++y) {
            for (int x = cellX; x < cellX + cell; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                float e[3];
                for (int k = 0; k < 3; ++k) {
                    const int j = (k + 1) % 3;
                    e[k] = (sx[j] - sx[k]) * (py - sy[k]) - (sy[j] - sy[k]) * (px - sx[k]);
                }
                if ((e[0] >= 0 && e[1] >= 0 && e[2] >= 0) || (e[0] <= 0 && e[1] <= 0 && e[2] <= 0))
                    sheet[size_t(y) * size_t(sheetWidth) + size_t(x)] = tri.colour;
            }
        }
    }
}

TEST(WorldArtTest, EveryDebrisKindHasAFewSmallLitPieces)
{
    constexpr int kCell = 128, kColumns = 4, kGap = 4;
    std::vector<std::pair<MeshData, Picture>> pieces;
    for (const char* pattern : {"plane_mesh*.zkm", "Building_mesh*.zkm", "Wood_mesh*.zkm", "Boat_mesh*.zkm"}) {
        // The world lists them as "models\<pattern>", sorted.
        const std::vector<SharedString> files = ListFiles(SharedString(Root() + "/models\\" + pattern), true);
        EXPECT_GE(files.size(), 2u) << pattern;
        for (const SharedString& file : files) {
            const std::string what(file.View());
            std::optional<MeshData> mesh = ReadMesh(Root() + "/Models/" + what);
            ASSERT_TRUE(mesh.has_value()) << what;
            EXPECT_FALSE(mesh->indices.empty()) << what;
            const Box box = BoundsOf(*mesh);
            const Vector3 size = box.hi - box.lo;
            const float largest = std::max({size.x, size.y, size.z});
            EXPECT_GT(largest, 3.0f) << what;
            EXPECT_LT(largest, 40.0f) << what;
            for (const ShaderDesc& s : mesh->shaders) EXPECT_EQ(s.lighting, 1) << what;
            std::map<std::string, Picture> textures = MeshTextures(*mesh, kTextureFolders, what);
            EXPECT_EQ(textures.size(), mesh->textureNames.size()) << what;
            if (!textures.empty()) pieces.emplace_back(std::move(*mesh), std::move(textures.begin()->second));
        }
    }
    const int rows = int((pieces.size() + kColumns - 1) / kColumns);
    const int width = kColumns * (kCell + kGap) + kGap, height = rows * (kCell + kGap) + kGap;
    std::vector<uint32_t> sheet(size_t(width) * size_t(height), 0xFF303840u);
    for (size_t i = 0; i < pieces.size(); ++i) {
        DrawPiece(sheet, width, kGap + int(i % kColumns) * (kCell + kGap), kGap + int(i / kColumns) * (kCell + kGap), kCell,
                  pieces[i].first, pieces[i].second);
    }
    EXPECT_TRUE(port::gfx::testing::WritePicture("pictures", "world_art_debris", sheet.data(), width, height));
}

TEST(WorldArtTest, GroundExplosionIsAMonoBoomThatDiesAway)
{
    std::string resolved;
    ASSERT_TRUE(PathResolver::Resolve(Root() + "/Audio/groundExpl.WAV", resolved));
    Complaints complaints;
    SoundDesc desc;
    desc.path = SharedString(resolved);
    WavDecoder decoder(desc);
    ASSERT_TRUE(decoder.HasFormat());
    EXPECT_EQ(decoder.format.channels, 1) << "played as a 3D sound";
    ASSERT_EQ(decoder.format.bitsPerSample, 16);
    std::vector<int16_t> samples(decoder.dataSize / 2);
    ASSERT_EQ(ReadWhole(decoder, reinterpret_cast<uint8_t*>(samples.data()), decoder.dataSize), decoder.dataSize);
    EXPECT_TRUE(complaints.lines.empty()) << complaints.First();
    const double rate = decoder.format.samplesPerSecond;
    const double seconds = double(samples.size()) / rate;
    EXPECT_GE(seconds, 1.5);
    EXPECT_LE(seconds, 4.0);
    auto rms = [&](double from, double to) {
        double sum = 0;
        const auto a = size_t(from * rate), b = std::min(samples.size(), size_t(to * rate));
        for (size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
        return std::sqrt(sum / double(std::max<size_t>(b - a, 1)));
    };
    EXPECT_GT(rms(0.0, 0.4), 3000.0) << "loud at once";
    EXPECT_LT(rms(seconds - 0.3, seconds), 0.05 * rms(0.0, 0.4)) << "and gone by its end";
    // Mostly low: in the body of the boom the waveform crosses zero far less often than noise would.
    size_t crossings = 0;
    const auto a = size_t(0.1 * rate), b = size_t(0.6 * rate);
    for (size_t i = a + 1; i < b; ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    EXPECT_LT(double(crossings) / 0.5, 800.0);
}

}  // namespace
}  // namespace zk
