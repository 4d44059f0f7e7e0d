#pragma once
// The mission's triggers and actions: what a mission watches for and what it does then.

#include "game/mission/Mission.h"

#include "engine/core/Serializable.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <vector>

namespace zk {
class Archive;
class Sound;
class SpriteRenderer;
class TextureHandle;
class World;
}

namespace zk::mission {

class MissionAction;
class PhotoArrowMarker;
class SphereMarker;

// A program-wide list of started triggers of one class, walked last first. Entries removed while
// walks run lower those walks' indices, so a walk neither skips nor repeats an entry.
class ListeningList {
public:
    void Add(MissionObject* object);
    bool Contains(const MissionObject* object) const;
    // Takes the object's first entry out; its position, or -1 when it is not listed.
    int32_t Remove(MissionObject* object);
    template <typename F>
    void Walk(F&& visit);

    std::vector<MissionObject*> entries;

private:
    std::vector<int32_t*> walks_;
};

// Watches for something; when it happens it triggers its child actions and counts its firings down.
class MissionTrigger : public MissionObject {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    ~MissionTrigger() override;

    // The fields, then the children and the fire count.
    void Load(Archive& archive) override;
    void Save(Archive& archive) override;

    // Each child once (the count read again before each); the last firing lets go of the
    // children and stops the trigger.
    void Fire();
    // Takes a reference on the action.
    void AddChild(MissionAction* action);
    void DropReferences() override;

    std::vector<MissionAction*> children;
    int32_t fireCount = 1;
};

// Does something on the countdown-th firing that reaches it, then again every reload-th.
class MissionAction : public MissionObject {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    void TransferFields(ArchiveVisitor& visitor) override;

    void Trigger();
    virtual void Execute() {}

    int32_t countdown = 0;
    int32_t reload = 0;
};

// A list of triggers to start or stop.
class ObjectGroupAction : public MissionAction {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    ~ObjectGroupAction() override;
    void Load(Archive& archive) override;
    void Save(Archive& archive) override;
    void Add(MissionTrigger* trigger);
    void DropReferences() override { DropAll(); }

    std::vector<MissionTrigger*> objects;

protected:
    void DropAll();
};

// Starts its triggers once, then lets go of them.
class StartObjectsAction final : public ObjectGroupAction {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    void Execute() override;
};

// Stops its triggers once, then lets go of them.
class StopObjectsAction final : public ObjectGroupAction {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    void Execute() override;
};

// Ends the level as passed or failed through the installed hook; nothing in a network game.
class EndMissionAction final : public MissionAction {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    void TransferFields(ArchiveVisitor& visitor) override;
    void Execute() override;

    uint8_t passed = 0;
};

// A unit to place: its name, type, side and position from the zone origin. Placing it is the
// subclasses' work; this one does nothing.
class PlacedAction : public MissionAction {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    void TransferFields(ArchiveVisitor& visitor) override;

    SharedString unitName;
    SharedString typeName;
    int32_t side = 0;
    Vector3 position;
};

// A fighter of the type joins the side's team under the unit name.
class SpawnFighterAction final : public PlacedAction {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    // Also loads the type's models, so spawning reads no files.
    void Load(Archive& archive) override;
    void Execute() override;
};

// A ship sails from the position to the destination at the speed.
class SpawnShipAction final : public PlacedAction {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    void TransferFields(ArchiveVisitor& visitor) override;
    void Execute() override;

    Vector3 destination;
    float speed = 0.0f;
};

// Placed units the game reads but never places.
class PlacedAction11 final : public PlacedAction {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
};
class PlacedAction12 final : public PlacedAction {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
};

// Shows the language lines after the text key (the key's own text is their number) for the duration.
class MessageAction final : public MissionAction {
public:
    static constexpr int32_t MaxLines = 32;

    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    void TransferFields(ArchiveVisitor& visitor) override;
    void Load(Archive& archive) override;
    void Execute() override;

    int32_t textKey = 0;
    float duration = 0.0f;
    std::vector<SharedString> lines;
};

// Plays its sound once.
class PlaySoundAction final : public MissionAction {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    ~PlaySoundAction() override;
    void TransferFields(ArchiveVisitor& visitor) override;
    void Load(Archive& archive) override;
    void Execute() override;

    SharedString soundName;
    Sound* sound = nullptr;
};

// A static target of the model appears under the unit name.
class SpawnTargetAction final : public PlacedAction {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    void Load(Archive& archive) override;
    void Execute() override;
};

// ---- triggers ------------------------------------------------------------------------------

// Listens for the destruction of a unit of its side by name ("all": any of the side). The plain
// class listens only; its subclasses answer one kind of kill each.
class NamedTrigger : public MissionTrigger {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    void TransferFields(ArchiveVisitor& visitor) override;
    void Start() override;
    void Stop() override;
    // The kill kind that fires it; 0: none.
    virtual int32_t KillKind() const { return 0; }

    // Fires the listening triggers of the side, name and kind, last first.
    static void ReportKill(int32_t side, const SharedString& name, int32_t kind);
    static ListeningList& Listeners();

    int32_t side = 0;
    SharedString targetName;

protected:
    // Listens; a side other than 0 or 1 is logged once here.
    void Listen();
};

class FighterKilledTrigger final : public NamedTrigger {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    int32_t KillKind() const override { return 1; }
    // Listens; fires at once when the named fighter is not in play or already dead.
    void Start() override;
};

class ShipKilledTrigger final : public NamedTrigger {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    int32_t KillKind() const override { return 3; }
};

class KillTrigger4 final : public NamedTrigger {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    int32_t KillKind() const override { return 4; }
};

class KillTrigger2 final : public NamedTrigger {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    int32_t KillKind() const override { return 2; }
};

class TargetKilledTrigger final : public NamedTrigger {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    int32_t KillKind() const override { return 5; }
    // Listens while the named static target stands; fires at once otherwise.
    void Start() override;
};

// Fires when a placed map object of its name (or "all") is destroyed; optionally marked by an arrow.
class ObjectHitTrigger final : public MissionTrigger {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    ~ObjectHitTrigger() override;
    void TransferFields(ArchiveVisitor& visitor) override;
    void Load(Archive& archive) override;
    void Start() override;
    void Stop() override;

    static void ReportObjectHit(const SharedString& name);
    static void DrawRadar(float x, float y, float radius, float scale);
    static void DrawRadar(SpriteRenderer* renderer, float x, float y, float radius, float scale);
    static ListeningList& Listeners();

    SharedString objectName;
    uint8_t markerFlag = 0;
    uint8_t found = 0;
    Vector3 objectPosition;
    PhotoArrowMarker* arrow = nullptr;
};

// Fires when the player's fighter is inside the sphere; the sphere shows when the radar flag is set.
class AreaTrigger final : public MissionTrigger {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    ~AreaTrigger() override;
    void TransferFields(ArchiveVisitor& visitor) override;
    void Load(Archive& archive) override;
    void Start() override;
    void Stop() override;

    static void CheckPlayer(const Vector3& position);
    static void DrawRadar(float x, float y, float radius, float scale);
    static void DrawRadar(SpriteRenderer* renderer, float x, float y, float radius, float scale);
    static ListeningList& Listeners();

    Vector3 centre;
    float radius = 0.0f;
    uint8_t radarFlag = 0;
    SphereMarker* sphere = nullptr;
};

// Fires when a photo's ray passes through twice its radius around the centre, taken from nearer
// than a camera's reach: from farther the spot would be a speck, and a photo from the start of
// the mission would count.
class PhotoTrigger final : public MissionTrigger {
public:
    static constexpr float MaxCentreDistance = 2000.0f;

    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    ~PhotoTrigger() override;
    void TransferFields(ArchiveVisitor& visitor) override;
    void Load(Archive& archive) override;
    void Start() override;
    void Stop() override;

    static void TakePhoto(const Vector3& origin, const Vector3& direction);
    static void DrawRadar(float x, float y, float radius, float scale);
    static void DrawRadar(SpriteRenderer* renderer, float x, float y, float radius, float scale);
    static ListeningList& Listeners();

    Vector3 centre;
    float radius = 0.0f;
    SphereMarker* sphere = nullptr;
    PhotoArrowMarker* arrow = nullptr;
};

// Fires as it starts.
class StartTrigger final : public MissionTrigger {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    void Start() override;
};

// Fires every interval on the mission clock, counted from each check that fired it.
class TimerTrigger final : public MissionTrigger {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    void TransferFields(ArchiveVisitor& visitor) override;
    void Start() override;
    void Stop() override;

    static void CheckAll();
    static ListeningList& Listeners();

    float interval = 0.0f;
    uint8_t started = 0;
    float dueTime = 0.0f;
};

// ---- shared helpers ------------------------------------------------------------------------

// The world of the program's mission runner; null without one.
World* MissionWorld();
// True while this machine plays a network game.
bool MissionInNetworkGame();
// The current mission's clock; 0 without a mission.
float CurrentMissionClock();
// The zone origin of the current mission's map kind.
Vector3 MissionZoneOrigin();

// ---- template bodies -----------------------------------------------------------------------

template <typename F>
void ListeningList::Walk(F&& visit)
{
    int32_t index = static_cast<int32_t>(entries.size()) - 1;
    walks_.push_back(&index);
    while (index >= 0) {
        if (index >= static_cast<int32_t>(entries.size())) {
            index = static_cast<int32_t>(entries.size()) - 1;
            continue;
        }
        MissionObject* entry = entries[static_cast<size_t>(index)];
        entry->AddRef();
        visit(entry);
        entry->Release();
        --index;
    }
    walks_.pop_back();
}

} // namespace zk::mission
