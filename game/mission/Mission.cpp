/*
 * Loads and saves a mission, keeps the list of objects now running and the mission clock, and
 * breaks up the object graph once a mission is gone. Load only fills the running list; StartAll
 * then starts what it holds, and after that StartObject and StopObject change the list, often from
 * inside an object's own Start. Each entry of the running list owns one reference, so an object
 * listed twice is held twice. The live set holds bare pointers instead, which is how
 * ReleaseMissionGraphs finds objects that only hold each other.
 */
#include "game/mission/Mission.h"

#include "game/mission/MissionObjects.h"
#include "game/mission/MissionOrders.h"

#include "game/world/MapKind.h"

#include "engine/base/Engine.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassRegistry.h"

#include <algorithm>
#include <unordered_set>

namespace zk::mission {

namespace {

Mission* current = nullptr;

std::unordered_set<MissionObject*>& LiveObjects()
{
    // Never destroyed, for the same reason as the listening lists.
    static auto* const live = new std::unordered_set<MissionObject*>;
    return *live;
}

// Class index = position: the number the files hold.
const FactoryFunction kMissionClasses[] = {
    &Mission::Create,              // 0
    &MissionSettings::Create,      // 1
    &MissionAction::Create,        // 2
    &MissionTrigger::Create,       // 3
    &ObjectGroupAction::Create,    // 4
    &StartObjectsAction::Create,   // 5
    &StopObjectsAction::Create,    // 6
    &EndMissionAction::Create,     // 7
    &PlacedAction::Create,         // 8
    &SpawnFighterAction::Create,   // 9
    &SpawnShipAction::Create,      // 10
    &PlacedAction11::Create,       // 11
    &PlacedAction12::Create,       // 12
    &MessageAction::Create,        // 13
    &PlaySoundAction::Create,      // 14
    &OrderAction::Create,          // 15
    &NamedTrigger::Create,         // 16
    &FighterKilledTrigger::Create, // 17
    &ShipKilledTrigger::Create,    // 18
    &KillTrigger4::Create,         // 19
    &ObjectHitTrigger::Create,     // 20
    &KillTrigger2::Create,         // 21
    &AreaTrigger::Create,          // 22
    &PhotoTrigger::Create,         // 23
    &StartTrigger::Create,         // 24
    &TimerTrigger::Create,         // 25
    &SpawnTargetAction::Create,    // 26
    &TargetKilledTrigger::Create,  // 27
};

} // namespace

// ---- MissionObject -----------------------------------------------------------------------

MissionObject::MissionObject()
{
    // The set takes no reference, so it keeps nothing alive; the destructor has to erase the entry
    // or the next walk would meet a dead pointer.
    LiveObjects().insert(this);
}

MissionObject::~MissionObject()
{
    LiveObjects().erase(this);
}

// Example: a trigger and its start action hold each other, each with a count of 1. The walk raises
// both to 2, dropping their lists brings both back to 1, and the last loop's Release frees them.
void ReleaseMissionGraphs()
{
    // Held while their lists go, so nothing is deleted under the walk; objects nobody holds
    // (count 0) belong to whoever made them and are left alone.
    std::vector<MissionObject*> held;
    // Collected first because each deleted object erases itself from the live set, which must not
    // happen while the set is being iterated.
    for (MissionObject* object : LiveObjects()) {
        if (object->RefCount() > 0) {
            object->AddRef();
            held.push_back(object);
        }
    }
    for (MissionObject* object : held)
        object->DropReferences();
    for (MissionObject* object : held)
        object->Release();
}

// ---- MissionSettings ----------------------------------------------------------------------

FactoryInterface* MissionSettings::Create()
{
    return new MissionSettings;
}

// The order of these calls is the file's layout for reading and writing alike, so a field can't be
// moved without making existing files unreadable.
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
    // The settings and the current pointer go after the stops, so an object's Stop can still reach
    // this mission and its clock.
    SetSettings(nullptr);
    // A newer mission may have taken the place already; then its pointer must stay.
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
    // The new reference is taken before the old one is dropped, so setting the same settings again
    // can't free them in between.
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
    if (read == nullptr && !archive.Failed())
        archive.Fail("mission without settings");
    int32_t count = 0;
    visitor.TransferValue(count);
    if (count < 0)
        archive.Fail("negative object count");
    // Only triggers start and stop. A count beyond the bytes left ends at the first failed read.
    for (int32_t i = 0; i < count && !archive.Failed(); ++i) {
        // Objects read before a failure stay listed with their references, and the destructor lets
        // go of them.
        Serializable* object = archive.ReadObject();
        auto* trigger = dynamic_cast<MissionTrigger*>(object);
        if (archive.Failed())
            break;
        if (trigger == nullptr) {
            archive.Fail(object == nullptr ? "null object in the mission" : "action in the mission's start list");
            break;
        }
        trigger->AddRef();
        runningObjects.push_back(trigger);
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
    // Entries started during the walk are appended above the index, so they aren't started a
    // second time. With three entries, the walk begins at 2; if that object stops entry 0, the
    // index drops to 1 and the step takes it to 0, where the former entry 1 now stands.
    loopIndex = static_cast<int32_t>(runningObjects.size()) - 1;
    while (loopIndex >= 0) {
        if (loopIndex < static_cast<int32_t>(runningObjects.size())) {
            MissionObject* object = runningObjects[static_cast<size_t>(loopIndex)];
            // Start may fire the object and stop it at once, which drops the list's reference.
            object->AddRef();
            object->Start();
            object->Release();
        }
        --loopIndex;
    }
}

void Mission::StartObject(MissionObject* object)
{
    object->AddRef();
    // Listed before it starts, so that an object which stops itself inside Start finds its entry
    // and removes it.
    runningObjects.push_back(object);
    object->AddRef();
    object->Start();
    object->Release();
}

void Mission::StopObject(MissionObject* object)
{
    // Held through the stop: the running list's entry may be its last holder.
    object->AddRef();
    // Stop is called even for an object that isn't in the running list.
    object->Stop();
    // Searched only after Stop, which may itself have changed the list.
    const auto at = std::find(runningObjects.begin(), runningObjects.end(), object);
    if (at == runningObjects.end()) {
        object->Release();
        return;
    }
    const auto index = static_cast<int32_t>(at - runningObjects.begin());
    // The walk of StartAll goes down from the loop index: an entry removed below it moves the
    // entries the walk has still to visit.
    if (index < loopIndex)
        --loopIndex;
    runningObjects.erase(at);
    // One release is for the list's entry, the other for the hold taken above.
    object->Release();
    object->Release();
}

void Mission::Tick()
{
    const Engine* engine = Engine::Instance();
    clock += engine != nullptr ? engine->frameTime : 0.0f;
}

void RegisterMissionClasses(ClassRegistry& classes)
{
    // A class inserted in the middle of the table would shift the index of those after it, so new
    // ones belong at the end.
    for (FactoryFunction factory : kMissionClasses)
        classes.Register(factory);
}

} // namespace zk::mission
