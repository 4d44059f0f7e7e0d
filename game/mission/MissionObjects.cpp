/*
 * Implements the triggers and actions a mission is made of and ties them to the game. Starting a
 * trigger usually puts it on its class's static listening list; the game's reports of kills, hits,
 * positions, photographs and time walk that list and fire the triggers that match. Fire passes the
 * event to the child actions, and each runs when its own countdown reaches zero. Actions can
 * start, stop or release triggers in the middle of such a walk, so objects are held by an extra
 * reference around calls and lists are walked by index. Models, sounds and texts are fetched in
 * Load, so that running an action needs no loading.
 */
#include "game/mission/MissionObjects.h"

#include "game/mission/MissionMarkers.h"
#include "game/mission/MissionRunner.h"
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/world/GameAppServices.h"
#include "game/world/interfaces/GameScreenInterface.h"
#include "game/world/GameServices.h"
#include "game/world/MeshBatch.h"
#include "game/world/StaticTarget.h"
#include "game/world/Target.h"
#include "game/world/World.h"
#include "game/world/WorldObject.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundGroup.h"
#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/TextureFactory.h"
#include "engine/core/Archive.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"
#include "engine/services/EngineServices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>

namespace zk::mission {

namespace {

// Reads a count and that many references of the class: a negative count, a null or an object
// of another class fails the whole read; a count beyond the bytes left ends at the first failed
// read, which fails it too.
template <typename T>
void ReadReferences(Archive& archive, std::vector<T*>& into)
{
    ReadingVisitor visitor(archive);
    int32_t count = 0;
    visitor.TransferValue(count);
    if (count < 0) {
        archive.Fail("negative object count");
        return;
    }
    for (int32_t i = 0; i < count && !archive.Failed(); ++i) {
        Serializable* read = archive.ReadObject();
        if (archive.Failed())
            return;
        T* typed = dynamic_cast<T*>(read);
        if (typed == nullptr) {
            archive.Fail(read == nullptr ? "null object in a list" : "object of the wrong kind in a list");
            return;
        }
        // Each entry owns a reference. Those read before a failure stay in the list, and the
        // owner's destructor releases them.
        typed->AddRef();
        into.push_back(typed);
    }
}

template <typename T>
void WriteReferences(Archive& archive, const std::vector<T*>& from)
{
    // The same layout that ReadReferences expects: the count, then the references.
    auto count = static_cast<int32_t>(from.size());
    archive.Transfer(&count, sizeof count);
    for (T* object : from)
        archive.WriteObject(object);
}

template <typename T>
void ReleaseAll(std::vector<T*>& list)
{
    // Taken out first: releasing may delete objects that walk this list.
    std::vector<T*> taken;
    taken.swap(list);
    for (T* object : taken)
        object->Release();
}

units::FighterManager* Fighters()
{
    // Null when there is no manager or it is of another class, so callers have to check.
    return dynamic_cast<units::FighterManager*>(Globals().fighterManager.get());
}

// The first fighter of the side's list with the name; null for another side or none.
units::Fighter* FindFighter(int32_t side, const SharedString& name)
{
    units::FighterManager* fighters = Fighters();
    // The side indexes the array of lists below, so it is checked before use.
    if (fighters == nullptr || side < 0 || side > 1)
        return nullptr;
    for (units::Fighter* f : fighters->sides.side[static_cast<size_t>(side)])
        if (f != nullptr && f->name == name)
            return f;
    return nullptr;
}

// Side 0 is the friends' and 1 the enemies'. This only logs and answers; the caller decides
// whether to go on.
bool ValidSide(int32_t side, const char* what)
{
    if (side == 0 || side == 1)
        return true;
    Debugger::Get().Printf("MISSION: %s with side %i ignored", what, static_cast<int>(side));
    return false;
}

const SharedString& AllName()
{
    static const SharedString all("all");
    return all;
}

// Loads a model once for the whole run, so that spawning reads no files; what the factory hands
// back is kept here by name, so loading more missions adds nothing.
void Preload(const std::string& path)
{
    static std::map<std::string, Mesh*> kept;
    MeshFactory* meshes = MeshFactory::Instance();
    // Without a factory nothing is noted, so a later call can still load the model. Once tried, a
    // path isn't tried again, whatever came back.
    if (meshes == nullptr || kept.count(path) != 0)
        return;
    kept.emplace(path, meshes->Load(SharedString(path.c_str()), nullptr, true));
}

TextureHandle* LoadBlipTexture()
{
    TextureFactory* textures = TextureFactory::Instance();
    return textures != nullptr ? textures->Load(SharedString("Textures\\target.zkt"), nullptr, true) : nullptr;
}

TextureHandle*& ObjectHitBlip()
{
    // Null until the first trigger of the class is loaded; returned by reference so that its Load
    // can set it.
    static TextureHandle* blip = nullptr;
    return blip;
}
TextureHandle*& AreaBlip()
{
    static TextureHandle* blip = nullptr;
    return blip;
}
TextureHandle*& PhotoBlip()
{
    static TextureHandle* blip = nullptr;
    return blip;
}

void AddToWorld(SceneObject* object)
{
    if (World* world = MissionWorld())
        world->AddObject(object);
}

void RemoveFromWorld(SceneObject* object)
{
    if (World* world = MissionWorld())
        world->RemoveObject(object);
}

} // namespace

// ---- shared helpers ------------------------------------------------------------------------

World* MissionWorld()
{
    MissionRunner* runner = MissionRunner::Active();
    return runner != nullptr ? runner->world : nullptr;
}

bool MissionInNetworkGame()
{
    return InstalledNetClient() != nullptr;
}

float CurrentMissionClock()
{
    const Mission* mission = Mission::Current();
    // Without a mission the time is 0, so markers and timers can be made and tested on their own.
    return mission != nullptr ? mission->GetTime() : 0.0f;
}

Vector3 MissionZoneOrigin()
{
    return World::GetZoneOrigin();
}

// ---- ListeningList -------------------------------------------------------------------------

void ListeningList::Add(MissionObject* object)
{
    // An object may be listed more than once, and each entry owns a reference; Remove takes out
    // one entry at a time.
    object->AddRef();
    entries.push_back(object);
}

bool ListeningList::Contains(const MissionObject* object) const
{
    return std::find(entries.begin(), entries.end(), object) != entries.end();
}

int32_t ListeningList::Remove(MissionObject* object)
{
    const auto at = std::find(entries.begin(), entries.end(), object);
    if (at == entries.end())
        return -1;
    const auto index = static_cast<int32_t>(at - entries.begin());
    // The entries behind the removed one move down, so running walks that stand past it move
    // along. Removing index 1 turns a walk's position 3 into 2, which is still the same entry.
    for (int32_t* walk : walks_)
        if (index < *walk)
            --*walk;
    // Erased before the release, which may delete the object, so the list never holds a dead
    // pointer.
    entries.erase(at);
    object->Release();
    return index;
}

// ---- MissionTrigger ------------------------------------------------------------------------

FactoryInterface* MissionTrigger::Create()
{
    return static_cast<Serializable*>(new MissionTrigger);
}

MissionTrigger::~MissionTrigger()
{
    ReleaseAll(children);
}

void MissionTrigger::Load(Archive& archive)
{
    // The class's own fields come first in the file, then the children, then the fire count; Save
    // has to keep the same order.
    Serializable::Load(archive);
    ReadReferences(archive, children);
    archive.Transfer(&fireCount, sizeof fireCount);
}

void MissionTrigger::Save(Archive& archive)
{
    Serializable::Save(archive);
    WriteReferences(archive, children);
    archive.Transfer(&fireCount, sizeof fireCount);
}

void MissionTrigger::DropReferences()
{
    // Used to break rings in which a child leads back to this trigger; after it the trigger still
    // exists but has nothing to run.
    ReleaseAll(children);
}

void MissionTrigger::AddChild(MissionAction* action)
{
    action->AddRef();
    children.push_back(action);
}

void MissionTrigger::Fire()
{
    // A child may stop this trigger (and its holders may let go of it) while it runs.
    AddRef();
    // The size is read anew on each pass, because a child may fire this trigger again and empty
    // the list under the loop.
    for (size_t i = 0; i < children.size(); ++i) {
        MissionAction* child = children[i];
        // Held because the list's reference to the child can go while the child runs.
        child->AddRef();
        child->Trigger();
        child->Release();
    }
    // A count of 1 fires once and then stops the trigger, and 3 does so on the third time. A count
    // of 0 or less only moves further from zero, so such a trigger keeps firing; at the lowest
    // value it is no longer decremented, to avoid overflow.
    if (fireCount != std::numeric_limits<int32_t>::min() && --fireCount == 0) {
        // The children go before the stop, so a trigger that is finished doesn't keep a ring of
        // references alive.
        ReleaseAll(children);
        // Stopped through the mission so that its entry in the running list goes too; without a
        // mission only the listening ends.
        if (Mission* mission = Mission::Current())
            mission->StopObject(this);
        else
            Stop();
    }
    Release();
}

// ---- MissionAction -------------------------------------------------------------------------

FactoryInterface* MissionAction::Create()
{
    return static_cast<Serializable*>(new MissionAction);
}

void MissionAction::TransferFields(ArchiveVisitor& visitor)
{
    visitor.TransferValue(countdown);
    visitor.TransferValue(reload);
}

void MissionAction::Trigger()
{
    // Counts below zero never run again; they stop at the bottom rather than wrap.
    if (countdown != std::numeric_limits<int32_t>::min() && --countdown == 0) {
        // With a countdown of 3 and a reload of 1 the action runs on the third call and on each
        // one after it. With a countdown of 1 and a reload of 0 it runs once, since the next call
        // takes it to -1.
        AddRef();
        Execute();
        // Set after the run: a nested call during Execute takes the countdown from 0 to -1 and so
        // can't run the action again from inside itself.
        countdown = reload;
        Release();
    }
}

// ---- groups --------------------------------------------------------------------------------

FactoryInterface* ObjectGroupAction::Create()
{
    return static_cast<Serializable*>(new ObjectGroupAction);
}

ObjectGroupAction::~ObjectGroupAction()
{
    // Covers groups that never ran; Execute has already emptied the list of those that did.
    ReleaseAll(objects);
}

void ObjectGroupAction::Load(Archive& archive)
{
    Serializable::Load(archive);
    ReadReferences(archive, objects);
}

void ObjectGroupAction::Save(Archive& archive)
{
    Serializable::Save(archive);
    WriteReferences(archive, objects);
}

void ObjectGroupAction::Add(MissionTrigger* trigger)
{
    // The reference belongs to the list and is given back by DropAll or the destructor.
    trigger->AddRef();
    objects.push_back(trigger);
}

void ObjectGroupAction::DropAll()
{
    ReleaseAll(objects);
}

FactoryInterface* StartObjectsAction::Create()
{
    return static_cast<Serializable*>(new StartObjectsAction);
}

void StartObjectsAction::Execute()
{
    Mission* mission = Mission::Current();
    // Walked by index with each trigger held, because a started trigger may fire at once and lead
    // to this group's list being emptied.
    for (size_t i = 0; i < objects.size(); ++i) {
        MissionTrigger* trigger = objects[i];
        trigger->AddRef();
        if (mission != nullptr)
            mission->StartObject(trigger);
        trigger->Release();
    }
    // The group works once: with its list gone, a later run finds nothing to start. It also undoes
    // the ring of a group that names its own parent.
    DropAll();
}

FactoryInterface* StopObjectsAction::Create()
{
    return static_cast<Serializable*>(new StopObjectsAction);
}

void StopObjectsAction::Execute()
{
    Mission* mission = Mission::Current();
    for (size_t i = 0; i < objects.size(); ++i) {
        MissionTrigger* trigger = objects[i];
        trigger->AddRef();
        // Takes out one running entry per mention, so a trigger that was started twice and is
        // named once here goes on running.
        if (mission != nullptr)
            mission->StopObject(trigger);
        trigger->Release();
    }
    DropAll();
}

// ---- EndMissionAction ----------------------------------------------------------------------

FactoryInterface* EndMissionAction::Create()
{
    return static_cast<Serializable*>(new EndMissionAction);
}

void EndMissionAction::TransferFields(ArchiveVisitor& visitor)
{
    // The countdown and reload of the base class come before this class's own field in the file.
    MissionAction::TransferFields(visitor);
    visitor.TransferValue(passed);
}

void EndMissionAction::Execute()
{
    // A network game ends in its highscore list, never in one member's end screen.
    if (MissionInNetworkGame())
        return;
    // Any value other than 0 counts as passed. Without an application nothing happens.
    if (GameAppServices* app = InstalledGameServices().app)
        app->EndLevel(passed != 0);
}

// ---- placed units --------------------------------------------------------------------------

FactoryInterface* PlacedAction::Create()
{
    return static_cast<Serializable*>(new PlacedAction);
}

void PlacedAction::TransferFields(ArchiveVisitor& visitor)
{
    MissionAction::TransferFields(visitor);
    visitor.TransferString(unitName);
    visitor.TransferString(typeName);
    visitor.TransferValue(side);
    // Copied as raw bytes, so the memory layout of the vector is also its layout in the file.
    visitor.Transfer(&position, sizeof position);
}

FactoryInterface* PlacedAction11::Create()
{
    return static_cast<Serializable*>(new PlacedAction11);
}

FactoryInterface* PlacedAction12::Create()
{
    return static_cast<Serializable*>(new PlacedAction12);
}

FactoryInterface* SpawnFighterAction::Create()
{
    return static_cast<Serializable*>(new SpawnFighterAction);
}

void SpawnFighterAction::Load(Archive& archive)
{
    Serializable::Load(archive);
    // After a failed read the type name can't be relied on, so no folder is searched for it.
    if (archive.Failed())
        return;
    const std::string type(typeName.View());
    // Takes every model in the type's folder, since the fighter's parts are separate files there.
    for (const SharedString& file : ListFiles(SharedString(("Fighters\\" + type + "\\*.YPS").c_str()), true))
        Preload("Fighters\\" + type + "\\" + std::string(file.View()));
}

void SpawnFighterAction::Execute()
{
    if (!ValidSide(side, "fighter spawn"))
        return;
    units::FighterManager* fighters = Fighters();
    const Mission* mission = Mission::Current();
    if (fighters == nullptr)
        return;
    // Without a mission the map kind is 0.
    const int32_t mapKind = mission != nullptr ? mission->GetMapKind() : 0;
    units::Fighter* fighter = side == 0 ? fighters->SpawnFriend(typeName, position, mapKind)
                                        : fighters->SpawnEnemy(typeName, position, mapKind);
    // The name is what kill triggers look for, and it can be set only once the fighter exists; a
    // spawn that yields none is passed over.
    if (fighter != nullptr)
        fighter->name = unitName;
}

FactoryInterface* SpawnShipAction::Create()
{
    return static_cast<Serializable*>(new SpawnShipAction);
}

void SpawnShipAction::TransferFields(ArchiveVisitor& visitor)
{
    PlacedAction::TransferFields(visitor);
    visitor.Transfer(&destination, sizeof destination);
    visitor.TransferValue(speed);
}

void SpawnShipAction::Execute()
{
    // Without an active runner there is no world, and the action then does nothing.
    if (World* world = MissionWorld())
        world->SpawnShip(typeName.CStr(), unitName.CStr(), side, &position, &destination, speed);
}

FactoryInterface* SpawnTargetAction::Create()
{
    return static_cast<Serializable*>(new SpawnTargetAction);
}

void SpawnTargetAction::Load(Archive& archive)
{
    Serializable::Load(archive);
    if (archive.Failed())
        return;
    // The model is fetched along with the mission, so the spawn finds it loaded.
    Preload("Models\\" + std::string(typeName.View()) + ".ZKM");
}

void SpawnTargetAction::Execute()
{
    // The unit name given here is the one a TargetKilledTrigger asks about when it starts.
    StaticTarget::Spawn(unitName, typeName, &position);
}

// ---- MessageAction -------------------------------------------------------------------------

FactoryInterface* MessageAction::Create()
{
    return static_cast<Serializable*>(new MessageAction);
}

void MessageAction::TransferFields(ArchiveVisitor& visitor)
{
    MissionAction::TransferFields(visitor);
    visitor.TransferValue(textKey);
    visitor.TransferValue(duration);
}

void MessageAction::Load(Archive& archive)
{
    Serializable::Load(archive);
    // Emptied first, so that loading again doesn't append to the old lines.
    lines.clear();
    Engine* engine = Engine::Instance();
    if (archive.Failed() || engine == nullptr)
        return;
    // The text under the key itself is the number of lines, and the lines follow it. If key 500
    // holds "3", the message is made of keys 501 to 503. A text that isn't a number gives 0 and an
    // empty message.
    const int count = std::atoi(engine->language.GetText(textKey).CStr());
    // A damaged language file must not make one message hold the whole table.
    const int shown = std::min(count, static_cast<int>(MaxLines));
    for (int i = 1; i <= shown; ++i)
        lines.push_back(engine->language.GetText(textKey + i));
}

void MessageAction::Execute()
{
    // The lines were looked up in Load, so a later change of language doesn't reach them.
    MissionRunner::ShowMessages(lines, duration);
}

// ---- PlaySoundAction -----------------------------------------------------------------------

FactoryInterface* PlaySoundAction::Create()
{
    return static_cast<Serializable*>(new PlaySoundAction);
}

PlaySoundAction::~PlaySoundAction()
{
    // The action owns its sound, but only the audio facility can destroy it; if the facility has
    // gone, the pointer is left alone.
    if (sound != nullptr)
        if (AudioFacility* audio = Audio())
            audio->DestroySound(sound);
}

void PlaySoundAction::TransferFields(ArchiveVisitor& visitor)
{
    MissionAction::TransferFields(visitor);
    visitor.TransferString(soundName);
}

void PlaySoundAction::Load(Archive& archive)
{
    Serializable::Load(archive);
    AudioFacility* audio = Audio();
    // The last test keeps a second Load from creating another sound and losing the first.
    if (archive.Failed() || audio == nullptr || sound != nullptr)
        return;
    sound = audio->CreateSound(soundName, false, false, false);
    if (sound != nullptr)
        if (GameAppServices* app = InstalledGameServices().app)
            if (SoundGroup* group = app->GetEffectsGroup())
                group->Add(sound);
}

void PlaySoundAction::Execute()
{
    // Null when there was no audio at loading time or the sound couldn't be created.
    if (sound != nullptr)
        sound->Play(false);
}

// ---- kill triggers -------------------------------------------------------------------------

ListeningList& NamedTrigger::Listeners()
{
    // Never destroyed: a runner that lives to exit stops its triggers after the statics go.
    static ListeningList* const list = new ListeningList;
    return *list;
}

FactoryInterface* NamedTrigger::Create()
{
    return static_cast<Serializable*>(new NamedTrigger);
}

void NamedTrigger::TransferFields(ArchiveVisitor& visitor)
{
    visitor.TransferValue(side);
    visitor.TransferString(targetName);
}

void NamedTrigger::Listen()
{
    // Listens all the same: a report of that side can never come, so it simply never fires.
    ValidSide(side, "kill trigger");
    Listeners().Add(this);
}

void NamedTrigger::Start()
{
    Listen();
}

// Harmless when the trigger isn't listening, since Remove then changes nothing.
void NamedTrigger::Stop()
{
    Listeners().Remove(this);
}

void NamedTrigger::ReportKill(int32_t side, const SharedString& name, int32_t kind)
{
    Listeners().Walk([&](MissionObject* entry) {
        auto* trigger = static_cast<NamedTrigger*>(entry);
        // A kind of 0 marks a trigger that answers to no kill, so it is skipped even if the report
        // carries 0 as well. The others need both the kind and the side to match before the name
        // is compared.
        if (trigger->KillKind() == 0 || trigger->KillKind() != kind || trigger->side != side)
            return;
        if (trigger->targetName == name || trigger->targetName == AllName())
            trigger->Fire();
    });
}

FactoryInterface* FighterKilledTrigger::Create()
{
    return static_cast<Serializable*>(new FighterKilledTrigger);
}

void FighterKilledTrigger::Start()
{
    // Listens before the check below, so that if Fire uses up the count, the stop finds the entry
    // and removes it. In the other order the finished trigger would be left listening.
    Listen();
    // The name "all" stands for no single fighter, so there is nothing to look up; a side out of
    // range has no list to search.
    if (targetName == AllName() || side < 0 || side > 1)
        return;
    units::Fighter* fighter = FindFighter(side, targetName);
    // A fighter that is already dead or no longer listed counts as killed, since no report of it
    // would come later.
    if (fighter == nullptr || fighter->target == nullptr || fighter->target->health <= 0.0f)
        Fire();
}

FactoryInterface* ShipKilledTrigger::Create()
{
    return static_cast<Serializable*>(new ShipKilledTrigger);
}

FactoryInterface* KillTrigger4::Create()
{
    return static_cast<Serializable*>(new KillTrigger4);
}

FactoryInterface* KillTrigger2::Create()
{
    return static_cast<Serializable*>(new KillTrigger2);
}

FactoryInterface* TargetKilledTrigger::Create()
{
    return static_cast<Serializable*>(new TargetKilledTrigger);
}

void TargetKilledTrigger::Start()
{
    // A target that isn't alive when the trigger starts counts as killed at once, and the trigger
    // then never goes on the list.
    if (StaticTarget::IsAlive(targetName))
        Listen();
    else
        Fire();
}

// ---- ObjectHitTrigger ----------------------------------------------------------------------

ListeningList& ObjectHitTrigger::Listeners()
{
    // Never destroyed: a runner that lives to exit stops its triggers after the statics go.
    static ListeningList* const list = new ListeningList;
    return *list;
}

FactoryInterface* ObjectHitTrigger::Create()
{
    return static_cast<Serializable*>(new ObjectHitTrigger);
}

ObjectHitTrigger::~ObjectHitTrigger()
{
    // Stop normally removes and deletes the arrow first: while it is in the world, the listening
    // list holds a reference to this trigger.
    delete arrow;
}

void ObjectHitTrigger::TransferFields(ArchiveVisitor& visitor)
{
    visitor.TransferString(objectName);
    visitor.TransferValue(markerFlag);
}

void ObjectHitTrigger::Load(Archive& archive)
{
    MissionTrigger::Load(archive);
    // One texture serves all triggers of this class, so only the first to load fetches it.
    if (ObjectHitBlip() == nullptr)
        ObjectHitBlip() = LoadBlipTexture();
}

void ObjectHitTrigger::Start()
{
    World* world = MissionWorld();
    const WorldObject* object = nullptr;
    if (world != nullptr) {
        // The first object with the name is taken. Its spawn position is copied below, so the
        // arrow and the blip stay there even if the object moves.
        for (const auto& placed : world->meshBatch.objects) {
            if (placed != nullptr && placed->name == objectName) {
                object = placed.get();
                break;
            }
        }
    }
    // With no such object, or no world, there is nothing to wait for, so the trigger fires without
    // listening.
    if (object == nullptr) {
        Fire();
        return;
    }
    found = 1;
    objectPosition = object->spawnPosition;
    Listeners().Add(this);
    // The second test keeps a trigger that is started twice from putting up two arrows.
    if (markerFlag != 0 && arrow == nullptr) {
        // For an object at height 100 the anchor is at 150, so the arrow's tip moves between 150
        // and 350.
        arrow = new PhotoArrowMarker(Vector3(objectPosition.x, objectPosition.y + 50.0f, objectPosition.z));
        AddToWorld(arrow);
    }
}

void ObjectHitTrigger::Stop()
{
    // Leaves the marker up while another entry of this trigger still listens. Remove gives back
    // the list's reference, so the caller must hold one of its own for the rest of this method, as
    // Mission::StopObject and Fire do.
    if (found == 0 || Listeners().Remove(this) < 0 || Listeners().Contains(this))
        return;
    found = 0;
    if (arrow != nullptr) {
        // Taken out of the world before it is deleted, or the world would keep a dead pointer.
        RemoveFromWorld(arrow);
        delete arrow;
        arrow = nullptr;
    }
}

void ObjectHitTrigger::ReportObjectHit(const SharedString& name)
{
    Listeners().Walk([&](MissionObject* entry) {
        auto* trigger = static_cast<ObjectHitTrigger*>(entry);
        // The name "all" answers to a hit on any object.
        if (trigger->objectName == name || trigger->objectName == AllName())
            trigger->Fire();
    });
}

// ---- AreaTrigger ---------------------------------------------------------------------------

ListeningList& AreaTrigger::Listeners()
{
    // Never destroyed: a runner that lives to exit stops its triggers after the statics go.
    static ListeningList* const list = new ListeningList;
    return *list;
}

FactoryInterface* AreaTrigger::Create()
{
    return static_cast<Serializable*>(new AreaTrigger);
}

AreaTrigger::~AreaTrigger()
{
    delete sphere;
}

void AreaTrigger::TransferFields(ArchiveVisitor& visitor)
{
    visitor.Transfer(&centre, sizeof centre);
    visitor.TransferValue(radius);
    visitor.TransferValue(radarFlag);
}

void AreaTrigger::Load(Archive& archive)
{
    MissionTrigger::Load(archive);
    if (archive.Failed())
        return;
    // A repeated Load replaces the marker without taking it out of the world, so loading has to be
    // done before Start.
    delete sphere;
    // Made even when the flag is 0, only then it isn't drawn.
    sphere = new SphereMarker(centre, radius, radarFlag != 0);
    if (AreaBlip() == nullptr)
        AreaBlip() = LoadBlipTexture();
}

void AreaTrigger::Start()
{
    // A trigger started twice listens twice, but its marker is in the world once.
    if (sphere != nullptr && !Listeners().Contains(this))
        AddToWorld(sphere);
    // Added after the Contains test above, which would otherwise always find this trigger and
    // never show the marker.
    Listeners().Add(this);
}

void AreaTrigger::Stop()
{
    // The marker stays while a second entry still listens; only the last Stop takes it away.
    if (Listeners().Remove(this) < 0 || Listeners().Contains(this))
        return;
    // Only taken out, not deleted, so the trigger can be started again with the same sphere.
    if (sphere != nullptr)
        RemoveFromWorld(sphere);
}

void AreaTrigger::CheckPlayer(const Vector3& position)
{
    Listeners().Walk([&](MissionObject* entry) {
        auto* trigger = static_cast<AreaTrigger*>(entry);
        const Vector3 d(trigger->centre.x - position.x, trigger->centre.y - position.y,
                        trigger->centre.z - position.z);
        // Squares are compared to save the root, and the border counts as inside: with radius 500
        // and offsets 300, 0 and 400 both sides are 250000. It fires on each check while the
        // player is inside, so the fire count sets how often the actions are told.
        if (trigger->radius * trigger->radius >= d.x * d.x + d.y * d.y + d.z * d.z)
            trigger->Fire();
    });
}

// ---- PhotoTrigger --------------------------------------------------------------------------

ListeningList& PhotoTrigger::Listeners()
{
    // Never destroyed: a runner that lives to exit stops its triggers after the statics go.
    static ListeningList* const list = new ListeningList;
    return *list;
}

FactoryInterface* PhotoTrigger::Create()
{
    return static_cast<Serializable*>(new PhotoTrigger);
}

PhotoTrigger::~PhotoTrigger()
{
    delete sphere;
    delete arrow;
}

void PhotoTrigger::TransferFields(ArchiveVisitor& visitor)
{
    visitor.Transfer(&centre, sizeof centre);
    visitor.TransferValue(radius);
}

void PhotoTrigger::Load(Archive& archive)
{
    MissionTrigger::Load(archive);
    if (archive.Failed())
        return;
    delete sphere;
    delete arrow;
    // The sphere is never drawn and serves as the aim test. It is twice the radius, so with a
    // radius of 100 the line of sight may pass up to 200 from the centre.
    sphere = new SphereMarker(centre, 2.0f * radius, false);
    // The arrow stands one radius above the centre, so its tip moves from 100 to 300 above it for
    // a radius of 100.
    arrow = new PhotoArrowMarker(Vector3(centre.x, centre.y + radius, centre.z));
    if (PhotoBlip() == nullptr)
        PhotoBlip() = LoadBlipTexture();
}

void PhotoTrigger::Start()
{
    // Checked before Add, so the two markers enter the world only with the first entry.
    if (!Listeners().Contains(this)) {
        if (sphere != nullptr)
            AddToWorld(sphere);
        if (arrow != nullptr)
            AddToWorld(arrow);
    }
    Listeners().Add(this);
}

void PhotoTrigger::Stop()
{
    if (Listeners().Remove(this) < 0 || Listeners().Contains(this))
        return;
    if (sphere != nullptr)
        RemoveFromWorld(sphere);
    if (arrow != nullptr)
        RemoveFromWorld(arrow);
}

void PhotoTrigger::TakePhoto(const Vector3& origin, const Vector3& direction)
{
    Listeners().Walk([&](MissionObject* entry) {
        auto* trigger = static_cast<PhotoTrigger*>(entry);
        const Vector3& c = trigger->centre;
        // Measured from the camera's origin to the centre, not to the near side of the sphere.
        const float distanceSquared = (c.x - origin.x) * (c.x - origin.x) + (c.y - origin.y) * (c.y - origin.y) +
                                      (c.z - origin.z) * (c.z - origin.z);
        // Both tests must pass: the view has to point at the spot, and the spot has to be closer
        // than the limit, which is itself too far. RayHits accepts a direction of any length.
        if (trigger->sphere != nullptr && trigger->sphere->RayHits(origin, direction) &&
            distanceSquared < MaxCentreDistance * MaxCentreDistance)
            trigger->Fire();
    });
}

// ---- StartTrigger, TimerTrigger ------------------------------------------------------------

FactoryInterface* StartTrigger::Create()
{
    return static_cast<Serializable*>(new StartTrigger);
}

void StartTrigger::Start()
{
    // Never on a listening list; with a fire count of 1 it is stopped and off the running list
    // before its Start returns.
    Fire();
}

ListeningList& TimerTrigger::Listeners()
{
    // Never destroyed: a runner that lives to exit stops its triggers after the statics go.
    static ListeningList* const list = new ListeningList;
    return *list;
}

FactoryInterface* TimerTrigger::Create()
{
    return static_cast<Serializable*>(new TimerTrigger);
}

void TimerTrigger::TransferFields(ArchiveVisitor& visitor)
{
    visitor.TransferValue(interval);
    visitor.TransferValue(started);
    // The due time is a reading of the mission clock, not the time left, so it has meaning only
    // together with the clock the mission saves.
    visitor.TransferValue(dueTime);
}

void TimerTrigger::Start()
{
    // A running timer ignores a second start, which neither lists it twice nor pushes its due time
    // back.
    if (started != 0)
        return;
    dueTime = CurrentMissionClock() + interval;
    started = 1;
    Listeners().Add(this);
}

void TimerTrigger::Stop()
{
    // Cleared so that a later Start sets a new due time.
    started = 0;
    Listeners().Remove(this);
}

void TimerTrigger::CheckAll()
{
    // Read once, so every timer in this pass is measured against the same moment.
    const float now = CurrentMissionClock();
    Listeners().Walk([&](MissionObject* entry) {
        auto* timer = static_cast<TimerTrigger*>(entry);
        if (timer->dueTime <= now) {
            // Set before Fire, because the actions may stop and restart this timer and the due
            // time they set must stand. It counts from now, not from the old due time: a timer
            // with interval 10 that was due at 10 and is checked at 10.2 comes due next at 20.2,
            // and missed intervals aren't made up.
            timer->dueTime = now + timer->interval;
            timer->Fire();
        }
    });
}

// ---- radar blips ---------------------------------------------------------------------------

namespace {

bool PlayerPosition(Vector3& out)
{
    FighterManager* fighters = Globals().fighterManager.get();
    Fighter* player = fighters != nullptr ? fighters->GetPlayerFighter() : nullptr;
    RigidBody* body = player != nullptr ? player->GetTargetBody() : nullptr;
    // On false the output is left as it was, so the caller must not use it.
    if (body == nullptr)
        return false;
    body->GetPosition(out);
    return true;
}

SpriteRenderer* EngineSprites()
{
    const Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    return facility != nullptr ? facility->spriteRenderer : nullptr;
}

template <typename Shown>
void DrawBlips(SpriteRenderer* renderer, TextureHandle* blip, ListeningList& list, float x, float y, float radius,
               float scale, Shown&& shown)
{
    Vector3 p;
    // Without a player there is nothing to measure the offsets from, so no blips are drawn.
    if (renderer == nullptr || !PlayerPosition(p))
        return;
    // A plain loop, not Walk, so the callback may only read: a change to the list here would break
    // the iteration.
    for (MissionObject* entry : list.entries) {
        Vector3 c;
        if (!shown(entry, c))
            continue;
        DrawRadarBlip(renderer, blip, p, c, x, y, radius, scale);
    }
}

} // namespace

void ObjectHitTrigger::DrawRadar(float x, float y, float radius, float scale)
{
    // Draws with the engine's own renderer; the overload below does the work and can be given
    // another one.
    DrawRadar(EngineSprites(), x, y, radius, scale);
}

void ObjectHitTrigger::DrawRadar(SpriteRenderer* renderer, float x, float y, float radius, float scale)
{
    // The callback gives the spot and says whether to draw it. A trigger without the marker flag
    // listens but shows no blip, just as it has no arrow.
    DrawBlips(renderer, ObjectHitBlip(), Listeners(), x, y, radius, scale, [](MissionObject* e, Vector3& c) {
        auto* t = static_cast<ObjectHitTrigger*>(e);
        c = t->objectPosition;
        return t->markerFlag != 0;
    });
}

void AreaTrigger::DrawRadar(float x, float y, float radius, float scale)
{
    DrawRadar(EngineSprites(), x, y, radius, scale);
}

void AreaTrigger::DrawRadar(SpriteRenderer* renderer, float x, float y, float radius, float scale)
{
    DrawBlips(renderer, AreaBlip(), Listeners(), x, y, radius, scale, [](MissionObject* e, Vector3& c) {
        auto* t = static_cast<AreaTrigger*>(e);
        c = t->centre;
        // The same flag decides whether the sphere is drawn, so an area is shown both in the world
        // and on the radar or in neither.
        return t->radarFlag != 0;
    });
}

void PhotoTrigger::DrawRadar(float x, float y, float radius, float scale)
{
    DrawRadar(EngineSprites(), x, y, radius, scale);
}

void PhotoTrigger::DrawRadar(SpriteRenderer* renderer, float x, float y, float radius, float scale)
{
    DrawBlips(renderer, PhotoBlip(), Listeners(), x, y, radius, scale, [](MissionObject* e, Vector3& c) {
        c = static_cast<PhotoTrigger*>(e)->centre;
        // Photograph spots have no flag to hide them, so every listening one gets a blip.
        return true;
    });
}

} // namespace zk::mission
