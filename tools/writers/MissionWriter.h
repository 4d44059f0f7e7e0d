#pragma once

#include "engine/core/Serializable.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace zk {

class Archive;

// One object of a mission file: its class index and its fields in the order its class transfers
// them. A reference field points at another record of the same writer; null is written as id 0.
class MissionRecord final : public Serializable {
public:
    using Field = std::variant<int32_t, float, uint8_t, SharedString, Vector3, MissionRecord*>;

    explicit MissionRecord(uint32_t classIndex) : classIndex(classIndex) {}

    FactoryFunction GetFactory() const override;
    void Save(Archive& archive) override;

    MissionRecord& Int(int32_t value);
    MissionRecord& Float(float value);
    MissionRecord& Byte(uint8_t value);
    MissionRecord& String(const SharedString& value);
    MissionRecord& Vector(const Vector3& value);
    MissionRecord& Ref(MissionRecord* record);
    // An int32 count, then the references.
    MissionRecord& Refs(const std::vector<MissionRecord*>& records);

    uint32_t classIndex;
    std::vector<Field> fields;
};

// The fields of a mission's settings object (class 1), in stream order.
struct MissionSettingsFields {
    SharedString firstText;
    int32_t briefingKey = 0;
    int32_t secondValue = 0;
    int32_t mapKind = 0;
    SharedString loadingPicture;
    Vector3 playerStart;
    SharedString secondText;
    SharedString skyName;
};

// The class indices of the mission files.
namespace mission_class {
enum : uint32_t {
    Mission = 0,
    Settings = 1,
    Action = 2,
    Trigger = 3,
    ObjectGroup = 4,
    StartObjects = 5,
    StopObjects = 6,
    EndMission = 7,
    Placed = 8,
    SpawnFighter = 9,
    SpawnShip = 10,
    Placed11 = 11,
    Placed12 = 12,
    Message = 13,
    PlaySound = 14,
    Order = 15,
    Named = 16,
    FighterKilled = 17,
    ShipKilled = 18,
    Kill4 = 19,
    ObjectHit = 20,
    Kill2 = 21,
    Area = 22,
    Photo = 23,
    Start = 24,
    Timer = 25,
    SpawnTarget = 26,
    TargetKilled = 27,
};
}  // namespace mission_class

// One unit of an order: the side's fighter of that name.
struct OrderUnit {
    int32_t side = 0;
    SharedString name;
};
// One target of an order: type 0 map object, 1 fighter, 2 none, 3 ship, 5 static target.
struct OrderTargetFields {
    int32_t type = 0;
    int32_t value = 0;
    SharedString name;
};

// Builds the objects of a mission file and writes them as an object archive: each object in full
// at its first appearance (id, class index, fields), by its id afterwards. New objects are
// numbered 1, 2, 3... in the order they first appear, the order in which the game's reader
// numbers them. The writer owns its records.
class MissionWriter {
public:
    // The mission classes, numbered as the game registers them.
    static constexpr uint32_t ClassCount = 28;

    MissionWriter();
    ~MissionWriter();
    MissionWriter(const MissionWriter&) = delete;
    MissionWriter& operator=(const MissionWriter&) = delete;

    // A record without fields; the caller adds them in stream order.
    MissionRecord* Add(uint32_t classIndex);
    MissionRecord* Settings(const MissionSettingsFields& fields);
    // The root (class 0): the settings, the objects started with the mission, the clock.
    MissionRecord* Root(MissionRecord* settings, const std::vector<MissionRecord*>& running, float clock = 0.0f);

    // Actions (countdown, reload first), in the class table's stream order.
    MissionRecord* Action(uint32_t classIndex, int32_t countdown, int32_t reload);
    MissionRecord* Group(uint32_t classIndex, int32_t countdown, int32_t reload, const std::vector<MissionRecord*>& objects);
    MissionRecord* EndMission(int32_t countdown, int32_t reload, bool passed);
    // Classes 8, 9, 11, 12 and 26.
    MissionRecord* Placed(uint32_t classIndex, int32_t countdown, int32_t reload, const SharedString& name,
                          const SharedString& type, int32_t side, const Vector3& position);
    MissionRecord* SpawnShip(int32_t countdown, int32_t reload, const SharedString& name, const SharedString& type,
                             int32_t side, const Vector3& from, const Vector3& to, float speed);
    MissionRecord* Message(int32_t countdown, int32_t reload, int32_t textKey, float duration);
    MissionRecord* PlaySound(int32_t countdown, int32_t reload, const SharedString& sound);
    MissionRecord* Order(int32_t countdown, int32_t reload, const std::vector<OrderUnit>& units,
                         const std::vector<OrderTargetFields>& targets);

    // Triggers: their own fields, then the children and the fire count.
    MissionRecord* Trigger(const std::vector<MissionRecord*>& children, int32_t fireCount = 1);
    // Classes 16 to 19, 21 and 27.
    MissionRecord* Named(uint32_t classIndex, int32_t side, const SharedString& name,
                         const std::vector<MissionRecord*>& children, int32_t fireCount = 1);
    MissionRecord* ObjectHit(const SharedString& object, bool marker, const std::vector<MissionRecord*>& children,
                             int32_t fireCount = 1);
    MissionRecord* Area(const Vector3& centre, float radius, bool radar, const std::vector<MissionRecord*>& children,
                        int32_t fireCount = 1);
    MissionRecord* Photo(const Vector3& centre, float radius, const std::vector<MissionRecord*>& children,
                         int32_t fireCount = 1);
    MissionRecord* StartTrigger(const std::vector<MissionRecord*>& children, int32_t fireCount = 1);
    MissionRecord* Timer(float interval, const std::vector<MissionRecord*>& children, int32_t fireCount = 1,
                         bool started = false, float dueTime = 0.0f);

    // The archive holding the top-level references in turn (a mission file: the settings, then
    // the root). Empty when a record's class is not a mission class.
    std::vector<uint8_t> Encode(const std::vector<MissionRecord*>& top) const;
    // Writes what Encode gives through the file archive writer. False when a record's class is
    // not a mission class or the file could not be written.
    bool Write(const SharedString& path, const std::vector<MissionRecord*>& top) const;

    // A mission file of the settings and the root.
    std::vector<uint8_t> EncodeMission(MissionRecord* settings, MissionRecord* root) const
    {
        return Encode({settings, root});
    }

private:
    std::vector<std::unique_ptr<MissionRecord>> records_;
};

}  // namespace zk
