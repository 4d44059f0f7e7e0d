// The ship types and defence meshes the data tool generates: every type reads without a
// complaint, each mesh comes from its own file, and the hulls lie bow toward -z with the gun
// mount forward in the sailing frame.
#include "game/defences/ShipType.h"

#include "engine/base/MeshFactory.h"
#include "engine/core/Debugger.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/Mesh.h"
#include "engine/render/tests/TextureTestSupport.h"
#include "tools/datagen/Areas.h"
#include "tools/datagen/DataTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zk::defences {
namespace {

class GeneratedShipsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        datagen::DataTree tree(".");
        ASSERT_TRUE(tree.CreateFolders());
        datagen::Ships(tree);
        ASSERT_TRUE(tree.Ok());
        previous_ = MeshFactory::instance;
        MeshFactory::instance = &meshes;
        meshes.directories.emplace_back(".");
    }
    void TearDown() override { MeshFactory::instance = previous_; }

    static bool FromFile(const Mesh* m) { return m != nullptr && !m->frames.empty() && !m->frames[0].points.empty(); }

    zk::testing::DataDir data;
    FileMeshFactory meshes;

private:
    MeshFactory* previous_ = nullptr;
};

// The widest |x| of the points within a tenth of the length of one end.
float EndWidth(const std::vector<Vector3>& points, bool bow)
{
    float lo = points[0].z, hi = points[0].z;
    for (const Vector3& p : points) {
        lo = std::min(lo, p.z);
        hi = std::max(hi, p.z);
    }
    const float band = 0.1f * (hi - lo);
    float width = 0.0f;
    for (const Vector3& p : points)
        if (bow ? p.z < lo + band : p.z > hi - band)
            width = std::max(width, std::fabs(p.x));
    return width;
}

TEST_F(GeneratedShipsTest, EveryTypeReadsWhole)
{
    std::vector<std::string> complaints;
    Debugger::SetRecorder([&](int level, std::string_view line) {
        if (level <= 2)
            complaints.emplace_back(line);
    });
    for (const char* name : {"Patrol", "Frigate"}) {
        SCOPED_TRACE(name);
        ShipType type(SharedString((std::string(name) + ".yps").c_str()));
        type.LoadMesh();
        ASSERT_TRUE(type.IsValid());
        EXPECT_EQ(type.kind.View(), "Ship");
        EXPECT_GT(type.hitPoints, 0.0f);
        ASSERT_FALSE(type.mounts.empty());
        ASSERT_TRUE(FromFile(type.mesh));
        const std::vector<Vector3>& points = type.mesh->frames[0].points;
        // Long along z, a pointed bow at -z, and the gun forward in the sailing frame (+z).
        EXPECT_LT(EndWidth(points, true), 0.75f * EndWidth(points, false));
        EXPECT_GT(type.mounts[0].position.z, 0.0f);
    }
    Debugger::SetRecorder(nullptr);
    EXPECT_TRUE(complaints.empty()) << complaints.front();
    for (const char* model : {"Models\\GunTurret.ZKM", "Models\\GunTurret2.ZKM", "Models\\SamSite.ZKM"})
        EXPECT_TRUE(FromFile(meshes.Get(SharedString(model), true))) << model;
}

} // namespace
} // namespace zk::defences
