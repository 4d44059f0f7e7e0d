// The cockpit display's files in the data tree the build generated, read back with the engine's
// readers: every image where the player loads it; the sizes the display's placements rely on;
// the radar maps laid out as the radar reads them (x falling to the right, z growing downwards,
// 0.0021875 texels a unit round the zone's origin); the landing arrow; the display's texts, each
// defined once.
#include "tools/datagen/Areas.h"

#include "engine/core/LanguageSet.h"
#include "engine/core/PathResolver.h"
#include "engine/render/ZkmReader.h"
#include "engine/render/ZktReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace zk {
namespace {

std::string Root() { return ZKDATA_TREE; }

std::optional<SpriteImage> ReadImage(const std::string& name)
{
    std::string path;
    if (!PathResolver::Resolve(Root() + "/Textures/" + name, path)) {
        ADD_FAILURE() << name << " is not in Textures";
        return std::nullopt;
    }
    SpriteImage image;
    if (!ZktReader::ReadSprite(SharedString(path), image)) {
        ADD_FAILURE() << name << " does not read";
        return std::nullopt;
    }
    return image;
}

// Straight (r, g, b) of a texel.
struct Texel {
    int r, g, b;
};
Texel At(const SpriteImage& image, int x, int y)
{
    const int bpp = image.sourceFormat == TextureModeArgb32 ? 4 : 3;
    const size_t i = (size_t(y) * size_t(image.width) + size_t(x)) * size_t(bpp);
    return {image.pixels[i + 2], image.pixels[i + 1], image.pixels[i]};
}

// Every image the player loads, the overlays with an alpha channel; the radar frame as large as
// the map's 128-texel window beneath it (the scope's centre is the frame's), the bars 256 wide
// (a full bar is 256 pixels) with their 12 drawn rows, the maps 256 square.
TEST(HudData, ImagesWhereThePlayerLoadsThem)
{
    struct Case {
        const char* name;
        int width, height;  // 0: any
        bool alpha;
    };
    const Case cases[] = {
        {"weapon1.ZKT", 0, 0, true},      {"weapon2.ZKT", 0, 0, true},    {"weapon3.ZKT", 0, 0, true},
        {"weapon4.ZKT", 0, 0, true},      {"weapon5.ZKT", 0, 0, true},    {"weapon6.ZKT", 0, 0, true},
        {"Horizonroll.ZKT", 0, 0, true},  {"reddot.ZKT", 0, 0, true},     {"greendot.ZKT", 0, 0, true},
        {"graydot.ZKT", 0, 0, true},      {"yellowdot.ZKT", 0, 0, true},  {"grnShip.ZKT", 0, 0, true},
        {"redShip.ZKT", 0, 0, true},      {"arrow.ZKT", 0, 0, true},      {"AltitudeHUD.ZKT", 0, 0, true},
        {"FunctionalHud.ZKT", 0, 0, true}, {"fuelbar.ZKT", 256, 0, true}, {"healthbar.ZKT", 256, 0, true},
        {"radarhud.ZKT", 128, 128, true}, {"MSGAltitude.ZKT", 0, 0, true}, {"MSGMAXAltitude.ZKT", 0, 0, true},
        {"MSGFuel.ZKT", 0, 0, true},      {"MSGDamage.ZKT", 0, 0, true},  {"LeavingField.ZKT", 0, 0, true},
        {"MSGMissile.ZKT", 0, 0, true},   {"MSGRadarLock.ZKT", 0, 0, true}, {"MapAir.ZKT", 256, 256, false},
        {"MapLand.ZKT", 256, 256, false}, {"MapSea.ZKT", 256, 256, false},
    };
    for (const Case& c : cases) {
        const std::optional<SpriteImage> image = ReadImage(c.name);
        if (!image)
            continue;
        if (c.width > 0)
            EXPECT_EQ(c.width, image->width) << c.name;
        if (c.height > 0)
            EXPECT_EQ(c.height, image->height) << c.name;
        if (std::string(c.name).find("bar") != std::string::npos)
            EXPECT_GE(image->height, 12) << c.name;
        EXPECT_EQ(c.alpha, image->sourceFormat == TextureModeArgb32) << c.name;
    }
}

// The land map under the radar's formula u = 128 - x 0.0021875, v = 128 + z 0.0021875: the
// hills in the north (large z) are land, the sea in the south blue, and beyond the land zone's
// edge (x beyond 40000) neither.
TEST(HudData, LandMapLiesAsTheRadarReadsIt)
{
    const std::optional<SpriteImage> map = ReadImage("MapLand.ZKT");
    ASSERT_TRUE(map);
    auto texel = [&](float x, float z) {
        return At(*map, int(128.0f - x * 0.0021875f), int(128.0f + z * 0.0021875f));
    };
    const Texel north = texel(5000.0f, 22000.0f);
    EXPECT_GT(north.r + north.g, 2 * north.b) << "land";
    const Texel south = texel(5000.0f, -33000.0f);
    EXPECT_GT(south.b, south.r + 20) << "sea";
    for (const float x : {-50000.0f, 50000.0f}) {
        const Texel beyond = texel(x, 0.0f);
        EXPECT_LT(beyond.r + beyond.g + beyond.b, 150) << x << ": nothing beyond the zone";
    }
}

TEST(HudData, LandingArrowMesh)
{
    std::string path;
    ASSERT_TRUE(PathResolver::Resolve(Root() + "/Models/LandingArrow.ZKM", path));
    MeshData mesh;
    mesh.name = SharedString(path);
    ASSERT_TRUE(ZkmReader::Read(mesh));
    EXPECT_FALSE(mesh.vertices.empty());
    // Along -z, the direction the display turns onto the approach, stepping down as it goes.
    float nearY = 0.0f, farY = 0.0f;
    for (const MeshVertex& v : mesh.vertices) {
        if (v.position.z > 150.0f) nearY = std::max(nearY, v.position.y);
        if (v.position.z < -150.0f) farY = std::min(farY, v.position.y);
    }
    EXPECT_GT(nearY, farY + 50.0f);
    ASSERT_TRUE(ReadImage("LandingArrow.zkt"));
}

// The score table's heads and the seeker's two messages, in the language file and defined by
// no other area.
TEST(HudData, TextsDefinedOnce)
{
    TextTable table;
    LanguageSet language = LanguageSet::Load(SharedString(Root() + "/Misc/Default.ZKL"), &table);
    ASSERT_TRUE(language.IsLoaded());
    LanguageFile areas;
    for (auto texts : {datagen::FrontEndTexts, datagen::MissionMenuTexts, datagen::PilotTexts, datagen::ResultTexts,
                       datagen::ControlsTexts, datagen::HudTexts})
        texts(areas);
    for (const int32_t key : {700, 701, 702, 703, 16386, 16387}) {
        EXPECT_GT(language.GetText(key).Length(), 0) << key;
        EXPECT_EQ(1, std::count_if(areas.entries.begin(), areas.entries.end(), [key](const auto& e) { return e.first == key; }))
            << key;
    }
}

}  // namespace
}  // namespace zk
