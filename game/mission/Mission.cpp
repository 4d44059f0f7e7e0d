#include "game/mission/Mission.h"

#include "game/world/MapKind.h"

#include "engine/base/Engine.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassRegistry.h"

#include <algorithm>

namespace zk::mission {

namespace {

Mission* current = nullptr;

// Class index = position. The action and trigger classes take indices 2 to 27 after these, in
// the order the files number them.
const FactoryFunction kMissionClasses[] = {
    &Mission::Create,          // 0
    &MissionSettings::Create,  // 1
};

} // namespace

// ---- MissionSettings ----------------------------------------------------------------------

FactoryInterface* MissionSettings::Create()
{
    return new MissionSettings;
}

void MissionSettings::TransferFields(ArchiveVisitor& visitor)
{
    visitor.TransferString(firstText);
    visitor.TransferValue(briefingKey);
    visitor.TransferValue(secondValue);
    visitor.TransferValue(mapKind);
    visitor.TransferString(loadingPicture);
    visitor.Transfer(&playerStart, sizeof playerStart);
    visitor.TransferString(secondText);
    visitor.TransferString(skyName);
}

// ---- Mission ------------------------------------------------------------------------------

FactoryInterface* Mission::Create()
{
    return static_cast<Serializable*>(new Mission);
}

Mission::Mission()
{
    current = this;
    zk::Mission::running = this;
}

Mission::~Mission()
{
    // Each stop takes one entry out, so the walk ends even when a stop stops others.
    while (!runningObjects.empty())
        StopObject(runningObjects.back());
    SetSettings(nullptr);
    if (current == this)
        current = nullptr;
    if (zk::Mission::running == this)
        zk::Mission::running = nullptr;
}

Mission* Mission::Current()
{
    return current;
}

void Mission::SetSettings(MissionSettings* value)
{
    if (value != nullptr)
        value->AddRef();
    if (settings != nullptr)
        settings->Release();
    settings = value;
}

void Mission::Load(Archive& archive)
{
    ReadingVisitor visitor(archive);
    MissionSettings* read = nullptr;
    visitor.TransferObject(read);
    SetSettings(read);
    int32_t count = 0;
    visitor.TransferValue(count);
    // A count beyond the bytes left ends at the first failed read.
    for (int32_t i = 0; i < count && !archive.Failed(); ++i) {
        MissionObject* object = nullptr;
        visitor.TransferObject(object);
        // A null reference is nothing to start.
        if (object != nullptr) {
            object->AddRef();
            runningObjects.push_back(object);
        }
    }
    visitor.TransferValue(clock);
}

void Mission::Save(Archive& archive)
{
    WritingVisitor visitor(archive);
    Serializable* written = settings;
    visitor.TransferObject(written);
    int32_t count = static_cast<int32_t>(runningObjects.size());
    visitor.TransferValue(count);
    for (MissionObject* object : runningObjects) {
        written = object;
        visitor.TransferObject(written);
    }
    visitor.TransferValue(clock);
}

int32_t Mission::GetMapKind() const
{
    return settings != nullptr ? settings->mapKind : MapLand;
}

void Mission::StartAll()
{
    loopIndex = static_cast<int32_t>(runningObjects.size()) - 1;
    while (loopIndex >= 0) {
        if (loopIndex < static_cast<int32_t>(runningObjects.size()))
            runningObjects[static_cast<size_t>(loopIndex)]->Start();
        --loopIndex;
    }
}

void Mission::StartObject(MissionObject* object)
{
    object->AddRef();
    runningObjects.push_back(object);
    object->Start();
}

void Mission::StopObject(MissionObject* object)
{
    object->Stop();
    const auto at = std::find(runningObjects.begin(), runningObjects.end(), object);
    if (at == runningObjects.end())
        return;
    const auto index = static_cast<int32_t>(at - runningObjects.begin());
    // The walk of StartAll goes down from the loop index: an entry removed below it moves the
    // entries the walk has still to visit.
    if (index < loopIndex)
        --loopIndex;
    runningObjects.erase(at);
    object->Release();
}

void Mission::Tick()
{
    const Engine* engine = Engine::Instance();
    clock += engine != nullptr ? engine->frameTime : 0.0f;
}

void RegisterMissionClasses(ClassRegistry& classes)
{
    for (FactoryFunction factory : kMissionClasses)
        classes.Register(factory);
}

} // namespace zk::mission
