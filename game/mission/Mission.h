#pragma once

#include "game/world/interfaces/MissionInterface.h"

#include "engine/core/Serializable.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <vector>

namespace zk {
class ClassRegistry;
}

namespace zk::mission {

// The base of the triggers and actions. Only triggers start and stop; a file that lists anything
// else where triggers belong is rejected whole.
class MissionObject : public Serializable {
public:
    MissionObject();
    ~MissionObject() override;
    MissionObject(const MissionObject&) = delete;
    MissionObject& operator=(const MissionObject&) = delete;

    virtual void Start() {}
    virtual void Stop() {}
    // Lets go of the other mission objects this one holds.
    virtual void DropReferences() {}
};

// Lets every held mission object let go of the others, so that objects holding each other in a
// ring (a start group naming its own parent) go too. Only while no mission is loaded: the runner
// calls it after dropping a mission and after a rejected file.
void ReleaseMissionGraphs();

// Where a mission takes place and what the selection and loading screens show of it.
class MissionSettings final : public Serializable {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }
    void TransferFields(ArchiveVisitor& visitor) override;

    SharedString firstText;    // not read by the game
    int32_t briefingKey = 0;   // language keys key .. key + 19 are the briefing lines
    int32_t secondValue = 0;   // not read by the game
    int32_t mapKind = 0;       // MapKind
    SharedString loadingPicture;
    Vector3 playerStart;       // from the zone origin of the map kind
    SharedString secondText;   // not read by the game
    SharedString skyName;      // the sky's folder under "Textures"
};

// The root of a loaded mission: its settings, the objects running now and the mission clock.
// Creating one makes it the current mission; there is one at a time.
class Mission final : public zk::Mission, public Serializable {
public:
    static FactoryInterface* Create();
    FactoryFunction GetFactory() const override { return &Create; }

    Mission();
    // Stops every running object, last first, and lets go of them and of the settings.
    ~Mission() override;
    Mission(const Mission&) = delete;
    Mission& operator=(const Mission&) = delete;

    // The settings reference, the count and references of the objects started with the mission,
    // the clock.
    void Load(Archive& archive) override;
    void Save(Archive& archive) override;

    // The settings' map kind; the land map when the root holds no settings.
    int32_t GetMapKind() const override;

    // Starts every object of the running list, last first; an object stopped on the way does not
    // make the walk skip or repeat another.
    void StartAll();
    // Lists the object (once more if it is there already) and starts it.
    void StartObject(MissionObject* object);
    // Stops the object and takes its first entry out of the running list.
    void StopObject(MissionObject* object);
    // The clock advances by the engine's frame time.
    void Tick();
    float GetTime() const { return clock; }

    // Takes a reference on the new settings and drops the old one.
    void SetSettings(MissionSettings* value);

    // The mission created last and still alive, or null.
    static Mission* Current();

    MissionSettings* settings = nullptr;
    std::vector<MissionObject*> runningObjects;
    int32_t loopIndex = 0;
    float clock = 0.0f;
};

// Registers the mission classes with the registry in their fixed order: the position is the class
// index the files hold.
void RegisterMissionClasses(ClassRegistry& classes);

} // namespace zk::mission
