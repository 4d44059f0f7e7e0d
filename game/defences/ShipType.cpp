/*
 * Reads a ship type from its binary file and later fetches its mesh. The constructor parses at
 * once and reports a bad file only through the log and IsValid. LoadMesh is a separate step that
 * builds its path from the names stored then, and leaves the mesh null without a factory or a
 * valid type.
 */
#include "game/defences/ShipType.h"

#include "engine/base/MeshFactory.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"
#include "engine/render/BoundedReader.h"

#include <string>

namespace zk::defences {

namespace {

} // namespace

ShipType::ShipType(const SharedString& fileName)
{
    const std::string_view name = fileName.View();
    // "Cutter.yps" gives "Cutter"; a name of four characters or fewer gives an empty base name.
    baseName = SharedString(name.size() > 4 ? name.substr(0, name.size() - 4) : std::string_view());
    if (!Read(fileName))
        Debugger::Get().Printf("Shiptype file %s is not valid.", fileName.CStr());
}

ShipType::~ShipType() = default;

bool ShipType::Read(const SharedString& fileName)
{
    SharedString path;
    SharedString::Format(path, "Ships\\%s", fileName.CStr());
    FileStream file(path);
    if (file.Size() < 10)
        return false;
    BoundedReader in(file, file.Size());
    uint8_t magic[3] = {};
    if (!in.Bytes(magic, 3) || magic[0] != 'Y' || magic[1] != 'P' || magic[2] != ' ')
        return false;
    int32_t count = 0;
    // Reads run in file order and stop at the first failure. The count is checked against the
    // bytes left before the resize: 100 bytes can hold at most 2 mounts.
    bool ok = in.EncodedString(kind) && in.EncodedString(meshName) && in.Float(hitPoints) &&
              in.Count(count, MountBytes);
    if (ok) {
        mounts.resize(size_t(count));
        for (ShipMount& mount : mounts) {
            Vector3 axis;
            float angle = 0.0f;
            ok = in.Vector(mount.position) && in.Vector(axis) && in.Float(angle) &&
                 in.EncodedString(mount.texts[2]) && in.EncodedString(mount.texts[1]) && in.Float(mount.value) &&
                 in.EncodedString(mount.texts[0]);
            if (!ok)
                break;
            // A mount without an axis has no turn to make.
            mount.rotation = axis.Dot(axis) > 0.0f ? Quaternion(axis, angle) : Quaternion();
        }
    }
    ok = ok && in.Remaining() == 0;
    if (ok) {
        valid_ = true;
        return true;
    }
    // A late failure leaves earlier fields and some mounts filled, so all are cleared.
    kind = meshName = SharedString();
    hitPoints = 0.0f;
    mounts.clear();
    return false;
}

void ShipType::LoadMesh()
{
    MeshFactory* factory = MeshFactory::Instance();
    if (factory == nullptr || !valid_)
        return;
    SharedString path;
    SharedString::Format(path, "Ships\\%s\\%s", baseName.CStr(), meshName.CStr());
    mesh = factory->Get(path, true);
}

} // namespace zk::defences
