// The fighter types the data tool generates load without a complaint, with every mesh from a
// file of its own, and fly as intended: names as the game and the network ask for them, and a
// feel of their own per type.
#include "game/units/FighterType.h"

#include "engine/core/Debugger.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/Mesh.h"
#include "engine/render/tests/TextureTestSupport.h"
#include "tools/datagen/AircraftKit.h"
#include "tools/datagen/DataTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

class GeneratedFightersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        datagen::DataTree tree(".");
        ASSERT_TRUE(tree.CreateFolders());
        datagen::AircraftModels(tree);
        ASSERT_TRUE(tree.Ok());
        previous_ = MeshFactory::instance;
        MeshFactory::instance = &meshes;
        meshes.directories.emplace_back(".");
    }
    void TearDown() override { MeshFactory::instance = previous_; }

    static bool FromFile(const Mesh* m) { return m != nullptr && !m->frames.empty() && !m->frames[0].points.empty(); }

    testing::DataDir data;
    FileMeshFactory meshes;

private:
    MeshFactory* previous_ = nullptr;
};

TEST_F(GeneratedFightersTest, EveryTypeLoadsWithoutAComplaintAndItsOwnMeshes)
{
    struct Expected {
        const char* file;
        const char* typeName;
        const char* request;
        bool swingWings;
    };
    const Expected expected[] = {{"F16.YPF", "F16", "F16", false},
                                 {"TORNADO.YPF", "Tornado", "TORNADO", true},
                                 {"F14.YPF", "F14", "F14", true},
                                 {"BANDIT.YPF", "Bandit", "BANDIT", false}};
    std::vector<std::string> complaints;
    Debugger::SetRecorder([&](int level, std::string_view line) {
        if (level <= 2)
            complaints.emplace_back(line);
    });
    std::vector<std::unique_ptr<FighterType>> types;
    for (const Expected& e : expected)
        types.push_back(std::make_unique<FighterType>(SharedString(e.file)));
    Debugger::SetRecorder(nullptr);
    EXPECT_TRUE(complaints.empty()) << complaints.front();

    for (size_t i = 0; i < types.size(); ++i) {
        const FighterType& t = *types[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.file);
        ASSERT_TRUE(t.IsValid());
        EXPECT_EQ(t.typeName.View(), e.typeName);
        EXPECT_EQ(t.requestName.View(), e.request);
        EXPECT_TRUE(MatchesRequest(t, SharedString(e.request)));
        EXPECT_TRUE(FromFile(t.hullMesh));
        EXPECT_TRUE(FromFile(t.cockpitMesh));  // the canopy, at reference point 2
        EXPECT_EQ(t.propellerMesh, nullptr);
        EXPECT_EQ(FromFile(t.wingMesh1) && FromFile(t.wingMesh2), e.swingWings);
        for (const auto* list : {&t.steerFlapMeshes, &t.tailFlapMeshes, &t.frontFlapMeshes})
            for (const Mesh* m : *list)
                EXPECT_TRUE(FromFile(m));
        EXPECT_GE(t.steerFlapMeshes.size(), 1u);
        EXPECT_EQ(t.tailFlapMeshes.size(), 2u);
        EXPECT_EQ(t.frontFlapMeshes.size(), e.swingWings ? 4u : 2u);  // two per wing on swing wings
        EXPECT_FALSE(t.pointList1.empty());                           // exhausts for the fire trail

        const std::vector<float> p = t.GetFlightParameters();
        ASSERT_EQ(p.size(), 25u);
        EXPECT_GT(p[0], 0.0f);
        EXPECT_LT(p[3], p[4]);
        // Level flight at the starting throttle of 4 settles at the thrust, (max - 100) x 0.4.
        const float level = (p[4] - 100.0f) * 0.4f;
        EXPECT_GE(level, 700.0f);
        EXPECT_LE(level, 900.0f);
        // Swing wings are fully back (at 2042) only near the top speed.
        if (e.swingWings)
            EXPECT_GT(p[4], 2042.0f);
    }
    // The F16 is the reference aircraft: 760 at throttle 4.
    EXPECT_EQ((types[0]->GetFlightParameters()[4] - 100.0f) * 0.4f, 760.0f);
    // The aircraft a player flies carries a rocket that homes on aircraft for each of the three
    // raiders of the escort. With two, the last raider was a turning fight that a player in the
    // F16 could not close: round and round a few hundred behind it for minutes, never with the
    // nose on it, until the wingman fell or the time ran out.
    EXPECT_EQ(types[0]->GetFlightParameters()[19], 3.0f);
    // Each type handles differently: pitch, yaw and roll limits differ pairwise.
    for (size_t a = 0; a < types.size(); ++a)
        for (size_t b = a + 1; b < types.size(); ++b) {
            const std::vector<float> pa = types[a]->GetFlightParameters(), pb = types[b]->GetFlightParameters();
            EXPECT_TRUE(pa[9] != pb[9] || pa[11] != pb[11] || pa[14] != pb[14]) << a << " " << b;
        }
}

}  // namespace
}  // namespace zk
