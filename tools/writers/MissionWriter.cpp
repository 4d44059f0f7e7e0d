/*
 * Builds mission objects as generic lists of typed fields and serialises them through the engine's
 * archive. The builder methods append fields in stream order, and nothing is written until Encode
 * or Write hands the top-level records to an archive. The archive then calls back into each record
 * for its factory, which gives the class index, and for its fields. Both outputs share the same
 * class registration and traversal and differ only in where the bytes go.
 */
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
    // Index is a template argument so that each class gets a function of its own, and with it a
    // distinct address to be looked up by.
    return new MissionRecord(Index);
}

template <uint32_t... Index>
constexpr std::array<FactoryFunction, sizeof...(Index)> MakeFactories(std::integer_sequence<uint32_t, Index...>)
{
    return {&MakeRecord<Index>...};
}

// Position equals class index: entry 13 is MakeRecord<13>. GetFactory and RegisterClasses both
// depend on this.
constexpr auto kFactories = MakeFactories(std::make_integer_sequence<uint32_t, MissionWriter::ClassCount>());

void RegisterClasses(ClassRegistry& classes)
{
    // Registers in array order, class 0 first; another order would pair factories with other class
    // numbers.
    for (FactoryFunction factory : kFactories)
        classes.Register(factory);
}

// Collects the archive's bytes in memory.
class ByteWriteArchive final : public Archive {
public:
    using Archive::Archive;

    bool Transfer(void* data, uint32_t size) override
    {
        // After a failure nothing more is appended, so callers may go on transferring and test
        // Failed() once at the end.
        if (Failed())
            return false;
        const auto* from = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), from, from + size);
        return true;
    }
    bool TransferString(SharedString& s) override
    {
        auto length = static_cast<uint32_t>(s.Length());
        // The characters follow the length without a terminator. The cast is harmless here because
        // Transfer only reads from the pointer.
        return Transfer(&length, sizeof length) && Transfer(const_cast<char*>(s.CStr()), length);
    }

    std::vector<uint8_t> bytes;
};

bool WriteTop(Archive& archive, const std::vector<MissionRecord*>& top)
{
    for (MissionRecord* record : top)
        if (!archive.WriteObject(record))
            return false;
    // Save ignores the results of its transfers, so a failure inside a record is picked up from
    // the archive's state here.
    return !archive.Failed();
}

}  // namespace

FactoryFunction MissionRecord::GetFactory() const
{
    // Indices 0 to 27 have a factory; 28 and above give null, and the archive then has no class to
    // write.
    return classIndex < kFactories.size() ? kFactories[classIndex] : nullptr;
}

void MissionRecord::Save(Archive& archive)
{
    for (Field& field : fields) {
        // The alternative held by the field decides its encoding. A referenced record that appears
        // for the first time is written in full at this point, in the middle of its parent's
        // fields.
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
    // Stores the bare pointer, so the record has to outlive the encoding. Null is allowed.
    fields.emplace_back(record);
    return *this;
}

MissionRecord& MissionRecord::Refs(const std::vector<MissionRecord*>& records)
{
    // Null entries count too: {a, null} gives the count 2, then a, then id 0.
    Int(static_cast<int32_t>(records.size()));
    for (MissionRecord* record : records)
        Ref(record);
    return *this;
}

MissionWriter::MissionWriter() = default;
MissionWriter::~MissionWriter() = default;

MissionRecord* MissionWriter::Add(uint32_t classIndex)
{
    // Each record is allocated on its own, so pointers handed out earlier stay valid while the
    // list grows. Ownership lies in this flat list, not in the references, so several records may
    // refer to the same one.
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
    // When the settings were written before the root, as in EncodeMission, this reference comes
    // out as the id alone.
    r->Ref(settings).Refs(running).Float(clock);
    return r;
}

namespace {

MissionRecord& Tail(MissionRecord& r, const std::vector<MissionRecord*>& children, int32_t fireCount)
{
    // Has to be the last step of a trigger, since the children and the fire count follow the
    // trigger's own fields.
    return r.Refs(children).Int(fireCount);
}

}  // namespace

MissionRecord* MissionWriter::Action(uint32_t classIndex, int32_t countdown, int32_t reload)
{
    MissionRecord* r = Add(classIndex);
    // Both ints lead every action, so the methods built on this one only append to the record it
    // returns.
    r->Int(countdown).Int(reload);
    return r;
}

MissionRecord* MissionWriter::Group(uint32_t classIndex, int32_t countdown, int32_t reload,
                                    const std::vector<MissionRecord*>& objects)
{
    MissionRecord* r = Action(classIndex, countdown, reload);
    r->Refs(objects);
    return r;
}

MissionRecord* MissionWriter::EndMission(int32_t countdown, int32_t reload, bool passed)
{
    MissionRecord* r = Action(mission_class::EndMission, countdown, reload);
    r->Byte(passed ? 1 : 0);
    return r;
}

MissionRecord* MissionWriter::Placed(uint32_t classIndex, int32_t countdown, int32_t reload, const SharedString& name,
                                     const SharedString& type, int32_t side, const Vector3& position)
{
    MissionRecord* r = Action(classIndex, countdown, reload);
    r->String(name).String(type).Int(side).Vector(position);
    return r;
}

MissionRecord* MissionWriter::SpawnShip(int32_t countdown, int32_t reload, const SharedString& name,
                                        const SharedString& type, int32_t side, const Vector3& from,
                                        const Vector3& to, float speed)
{
    // The start position is the last field of the shared placed layout; the destination and the
    // speed follow it.
    MissionRecord* r = Placed(mission_class::SpawnShip, countdown, reload, name, type, side, from);
    r->Vector(to).Float(speed);
    return r;
}

MissionRecord* MissionWriter::Message(int32_t countdown, int32_t reload, int32_t textKey, float duration)
{
    MissionRecord* r = Action(mission_class::Message, countdown, reload);
    r->Int(textKey).Float(duration);
    return r;
}

MissionRecord* MissionWriter::PlaySound(int32_t countdown, int32_t reload, const SharedString& sound)
{
    MissionRecord* r = Action(mission_class::PlaySound, countdown, reload);
    r->String(sound);
    return r;
}

MissionRecord* MissionWriter::Order(int32_t countdown, int32_t reload, const std::vector<OrderUnit>& units,
                                    const std::vector<OrderTargetFields>& targets)
{
    MissionRecord* r = Action(mission_class::Order, countdown, reload);
    r->Int(static_cast<int32_t>(units.size()));
    for (const OrderUnit& u : units)
        r->Int(u.side).String(u.name);
    r->Int(static_cast<int32_t>(targets.size()));
    for (const OrderTargetFields& t : targets)
        r->Int(t.value).String(t.name).Int(t.type);
    return r;
}

MissionRecord* MissionWriter::Trigger(const std::vector<MissionRecord*>& children, int32_t fireCount)
{
    MissionRecord* r = Add(mission_class::Trigger);
    Tail(*r, children, fireCount);
    return r;
}

MissionRecord* MissionWriter::Named(uint32_t classIndex, int32_t side, const SharedString& name,
                                    const std::vector<MissionRecord*>& children, int32_t fireCount)
{
    MissionRecord* r = Add(classIndex);
    // The argument chain runs before Tail's body, which puts side and name ahead of the children.
    Tail(r->Int(side).String(name), children, fireCount);
    return r;
}

MissionRecord* MissionWriter::ObjectHit(const SharedString& object, bool marker,
                                        const std::vector<MissionRecord*>& children, int32_t fireCount)
{
    MissionRecord* r = Add(mission_class::ObjectHit);
    Tail(r->String(object).Byte(marker ? 1 : 0), children, fireCount);
    return r;
}

MissionRecord* MissionWriter::Area(const Vector3& centre, float radius, bool radar,
                                   const std::vector<MissionRecord*>& children, int32_t fireCount)
{
    MissionRecord* r = Add(mission_class::Area);
    Tail(r->Vector(centre).Float(radius).Byte(radar ? 1 : 0), children, fireCount);
    return r;
}

MissionRecord* MissionWriter::Photo(const Vector3& centre, float radius, const std::vector<MissionRecord*>& children,
                                    int32_t fireCount)
{
    MissionRecord* r = Add(mission_class::Photo);
    Tail(r->Vector(centre).Float(radius), children, fireCount);
    return r;
}

MissionRecord* MissionWriter::StartTrigger(const std::vector<MissionRecord*>& children, int32_t fireCount)
{
    MissionRecord* r = Add(mission_class::Start);
    Tail(*r, children, fireCount);
    return r;
}

MissionRecord* MissionWriter::Timer(float interval, const std::vector<MissionRecord*>& children, int32_t fireCount,
                                    bool started, float dueTime)
{
    MissionRecord* r = Add(mission_class::Timer);
    // The stream holds the interval, the started byte and the due time, 9 bytes in all, before the
    // child count, although the parameters are ordered differently.
    Tail(r->Float(interval).Byte(started ? 1 : 0).Float(dueTime), children, fireCount);
    return r;
}

std::vector<uint8_t> MissionWriter::Encode(const std::vector<MissionRecord*>& top) const
{
    // A fresh id map for each call restarts the numbering. For a settings and root pair, the
    // settings get 1 and the root 2; a first running object gets 3, its new child 4, and the next
    // running object 5.
    ObjectIdMap ids;
    ids.Bind(0, nullptr);
    ClassRegistry classes;
    RegisterClasses(classes);
    ByteWriteArchive archive(ids, classes);
    if (!WriteTop(archive, top))
        return {};
    // The buffer is a member of a local object, so without the move it would be copied.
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
    // Close comes first in the condition so that it also runs when writing has failed.
    return archive.Close() && written;
}

}  // namespace zk
