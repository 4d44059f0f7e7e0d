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
