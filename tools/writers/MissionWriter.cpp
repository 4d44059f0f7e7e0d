#include "tools/writers/MissionWriter.h"

#include "engine/core/Archive.h"
#include "engine/core/ClassRegistry.h"
#include "engine/core/ObjectIdMap.h"
#include "tools/writers/ArchiveWriter.h"

#include <array>
#include <type_traits>
#include <utility>

namespace zk {

namespace {

// One factory function per class index: the archive finds a record's index through its
// factory. The reader never calls them.
template <uint32_t Index>
FactoryInterface* MakeRecord()
{
    return new MissionRecord(Index);
}

template <uint32_t... Index>
constexpr std::array<FactoryFunction, sizeof...(Index)> MakeFactories(std::integer_sequence<uint32_t, Index...>)
{
    return {&MakeRecord<Index>...};
}

constexpr auto kFactories = MakeFactories(std::make_integer_sequence<uint32_t, MissionWriter::ClassCount>());

void RegisterClasses(ClassRegistry& classes)
{
    for (FactoryFunction factory : kFactories)
        classes.Register(factory);
}

// Collects the archive's bytes in memory.
class ByteWriteArchive final : public Archive {
public:
    using Archive::Archive;

    bool Transfer(void* data, uint32_t size) override
    {
        if (Failed())
            return false;
        const auto* from = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), from, from + size);
        return true;
    }
    bool TransferString(SharedString& s) override
    {
        auto length = static_cast<uint32_t>(s.Length());
        return Transfer(&length, sizeof length) && Transfer(const_cast<char*>(s.CStr()), length);
    }

    std::vector<uint8_t> bytes;
};

bool WriteTop(Archive& archive, const std::vector<MissionRecord*>& top)
{
    for (MissionRecord* record : top)
        if (!archive.WriteObject(record))
            return false;
    return !archive.Failed();
}

}  // namespace

FactoryFunction MissionRecord::GetFactory() const
{
    return classIndex < kFactories.size() ? kFactories[classIndex] : nullptr;
}

void MissionRecord::Save(Archive& archive)
{
    for (Field& field : fields) {
        std::visit(
            [&archive](auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, SharedString>)
                    archive.TransferString(value);
                else if constexpr (std::is_same_v<T, MissionRecord*>)
                    archive.WriteObject(value);
                else
                    archive.Transfer(&value, sizeof value);
            },
            field);
    }
}

MissionRecord& MissionRecord::Int(int32_t value)
{
    fields.emplace_back(value);
    return *this;
}

MissionRecord& MissionRecord::Float(float value)
{
    fields.emplace_back(value);
    return *this;
}

MissionRecord& MissionRecord::Byte(uint8_t value)
{
    fields.emplace_back(value);
    return *this;
}

MissionRecord& MissionRecord::String(const SharedString& value)
{
    fields.emplace_back(value);
    return *this;
}

MissionRecord& MissionRecord::Vector(const Vector3& value)
{
    fields.emplace_back(value);
    return *this;
}

MissionRecord& MissionRecord::Ref(MissionRecord* record)
{
    fields.emplace_back(record);
    return *this;
}

MissionRecord& MissionRecord::Refs(const std::vector<MissionRecord*>& records)
{
    Int(static_cast<int32_t>(records.size()));
    for (MissionRecord* record : records)
        Ref(record);
    return *this;
}

MissionWriter::MissionWriter() = default;
MissionWriter::~MissionWriter() = default;

MissionRecord* MissionWriter::Add(uint32_t classIndex)
{
    records_.push_back(std::make_unique<MissionRecord>(classIndex));
    return records_.back().get();
}

MissionRecord* MissionWriter::Settings(const MissionSettingsFields& f)
{
    MissionRecord* r = Add(1);
    r->String(f.firstText).Int(f.briefingKey).Int(f.secondValue).Int(f.mapKind);
    r->String(f.loadingPicture).Vector(f.playerStart).String(f.secondText).String(f.skyName);
    return r;
}

MissionRecord* MissionWriter::Root(MissionRecord* settings, const std::vector<MissionRecord*>& running, float clock)
{
    MissionRecord* r = Add(0);
    r->Ref(settings).Refs(running).Float(clock);
    return r;
}

std::vector<uint8_t> MissionWriter::Encode(const std::vector<MissionRecord*>& top) const
{
    ObjectIdMap ids;
    ids.Bind(0, nullptr);
    ClassRegistry classes;
    RegisterClasses(classes);
    ByteWriteArchive archive(ids, classes);
    if (!WriteTop(archive, top))
        return {};
    return std::move(archive.bytes);
}

bool MissionWriter::Write(const SharedString& path, const std::vector<MissionRecord*>& top) const
{
    ObjectIdMap ids;
    ids.Bind(0, nullptr);
    ClassRegistry classes;
    RegisterClasses(classes);
    FileWriteArchive archive(path, ids, classes);
    const bool written = WriteTop(archive, top);
    return archive.Close() && written;
}

}  // namespace zk
