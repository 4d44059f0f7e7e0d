// The mission root: the walk that starts the running objects, stopping objects (also during that
// walk), what the root lets go of when it goes, and which mission is current.
#include "game/mission/Mission.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zk::mission {
namespace {

using Log = std::vector<std::string>;

// Logs its starts, stops and deletion; may do something more when started.
class Probe final : public MissionObject {
public:
    Probe(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
    ~Probe() override { log_->push_back("gone " + name_); }
    FactoryFunction GetFactory() const override { return nullptr; }
    void Start() override
    {
        log_->push_back("start " + name_);
        if (onStart)
            onStart();
    }
    void Stop() override { log_->push_back("stop " + name_); }

    std::function<void()> onStart;

private:
    Log* log_;
    std::string name_;
};

class MissionModelTest : public ::testing::Test {
protected:
    // A probe the test holds a reference on, listed in the mission's running list.
    Probe* Listed(const char* name)
    {
        auto* p = new Probe(&log, name);
        p->AddRef();
        held.push_back(p);
        p->AddRef();
        mission->runningObjects.push_back(p);
        return p;
    }
    ~MissionModelTest() override
    {
        delete mission;
        for (Probe* p : held)
            p->Release();
    }

    Log log;
    Mission* mission = new Mission;
    std::vector<Probe*> held;
};

TEST_F(MissionModelTest, StartAllStartsTheListLastFirstAndAnObjectListedTwiceTwice)
{
    Probe* a = Listed("A");
    Listed("B");
    mission->runningObjects.push_back(a);
    a->AddRef();
    mission->StartAll();
    EXPECT_EQ(log, (Log{"start A", "start B", "start A"}));
    EXPECT_EQ(mission->loopIndex, -1);
}

TEST_F(MissionModelTest, ObjectsStoppedDuringTheWalkMakeItNeitherSkipNorRepeat)
{
    // C stops A, which lies below it; B stops itself; D stops E, which the walk has passed.
    Probe* a = Listed("A");
    Probe* b = Listed("B");
    Probe* c = Listed("C");
    Listed("D");
    Probe* e = Listed("E");
    c->onStart = [this, a] { mission->StopObject(a); };
    b->onStart = [this, b] { mission->StopObject(b); };
    held[3]->onStart = [this, e] { mission->StopObject(e); };
    mission->StartAll();
    EXPECT_EQ(log, (Log{"start E", "start D", "stop E", "start C", "stop A", "start B", "stop B"}));
    EXPECT_EQ(mission->runningObjects, (std::vector<MissionObject*>{c, held[3]}));
}

TEST_F(MissionModelTest, StopTakesOutTheFirstEntryOnlyAndStopsEvenWhatIsNotListed)
{
    Probe* a = Listed("A");
    Probe* b = Listed("B");
    mission->StartObject(a);
    EXPECT_EQ(log, (Log{"start A"}));
    EXPECT_EQ(a->RefCount(), 3u);
    mission->StopObject(a);
    EXPECT_EQ(mission->runningObjects, (std::vector<MissionObject*>{b, a}));
    EXPECT_EQ(a->RefCount(), 2u);
    auto* loose = new Probe(&log, "loose");
    loose->AddRef();
    mission->StopObject(loose);
    EXPECT_EQ(log, (Log{"start A", "stop A", "stop loose"}));
    loose->Release();
    EXPECT_EQ(log.back(), "gone loose");
}

TEST_F(MissionModelTest, TheRootStopsItsObjectsLastFirstAndLetsGoOfThemWhenItGoes)
{
    Listed("A");
    Listed("B");
    // Held by the mission alone: it goes with the mission.
    auto* only = new Probe(&log, "C");
    mission->StartObject(only);
    auto* settings = new MissionSettings;
    settings->AddRef();
    mission->SetSettings(settings);
    EXPECT_EQ(settings->RefCount(), 2u);
    log.clear();
    delete mission;
    mission = nullptr;
    EXPECT_EQ(log, (Log{"stop C", "gone C", "stop B", "stop A"}));
    EXPECT_EQ(held[0]->RefCount(), 1u);
    EXPECT_EQ(settings->RefCount(), 1u);
    settings->Release();
}

TEST_F(MissionModelTest, TheMissionMadeLastIsCurrentUntilItGoes)
{
    EXPECT_EQ(Mission::Current(), mission);
    EXPECT_EQ(zk::Mission::running, mission);
    auto* second = new Mission;
    EXPECT_EQ(Mission::Current(), second);
    EXPECT_EQ(zk::Mission::running, second);
    delete second;
    EXPECT_EQ(Mission::Current(), nullptr);
    EXPECT_EQ(zk::Mission::running, nullptr);
    // Without settings the mission plays on the land map.
    EXPECT_EQ(mission->GetMapKind(), 1);
}

} // namespace
} // namespace zk::mission
