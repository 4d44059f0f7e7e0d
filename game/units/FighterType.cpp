/*
 * Builds a fighter type from its binary description under the Fighters folder, together with the
 * meshes and engine sound that belong to it. The constructor runs Read and goes on to LoadMeshes
 * only when the file was accepted, so a rejected type keeps empty lists and loads no meshes. Read
 * checks counts against the bytes left before it sizes a list, and the name taken from the file
 * name picks the folder the meshes come from. The engine sound is created separately, by
 * LoadEngineSound, and given back by the destructor.
 */
#include "game/units/FighterType.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundGroup.h"
#include "engine/base/MeshFactory.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"
#include "engine/render/BoundedReader.h"
#include "engine/services/EngineServices.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"

#include <cctype>
#include <cmath>
#include <string>

namespace zk {

namespace {

constexpr int64_t Vec3Bytes = 12;

// n Vec3 whose bytes the caller has already found to fit.
bool Vec3s(BoundedReader& in, int64_t n, std::vector<Vector3>& out)
{
    // The list gets its full size before the first read, so a failure midway leaves default
    // entries behind; Read clears the lists in that case.
    out.resize(size_t(n));
    for (Vector3& v : out)
        if (!in.Vector(v))
            return false;
    return true;
}

// An int32 count and that many Vec3, plus `extra` more than the count says.
bool CountedVec3s(BoundedReader& in, std::vector<Vector3>& out, int64_t extra = 0)
{
    int32_t n = 0;
    if (!in.Count(n, Vec3Bytes))
        return false;
    // The sum is made in 64 bits so a large count cannot wrap. With a count of 4 and one extra, 5
    // * 12 = 60 bytes must remain.
    if ((int64_t(n) + extra) * Vec3Bytes > in.Remaining())
        return in.Fail();
    return Vec3s(in, int64_t(n) + extra, out);
}

// The format must hold exactly two %s, the folder first and the file second.
Mesh* LoadMesh(MeshFactory* factory, const char* format, const char* base, const char* name)
{
    SharedString path;
    SharedString::Format(path, format, base, name);
    return factory->Get(path, true);
}

// For base "F14", kind "turret" and i = 1 the path is Fighters\F14\turret1.zkm.
Mesh* LoadNumbered(MeshFactory* factory, const char* base, const char* kind, int32_t i)
{
    SharedString path;
    SharedString::Format(path, "Fighters\\%s\\%s%d.zkm", base, kind, i);
    return factory->Get(path, true);
}

std::string Upper(std::string_view s)
{
    std::string out(s);
    // Without the cast a char above 127 may be negative, which toupper does not accept.
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

FighterType::FighterType(const SharedString& fileName)
{
    const std::string_view name = fileName.View();
    // Drops a dot and a three-letter extension by length alone; a name of four characters or fewer
    // gives an empty base.
    baseName = SharedString(name.size() > 4 ? name.substr(0, name.size() - 4) : std::string_view());
    if (!Read(fileName)) {
        Debugger::Get().Printf("Fightertype file %s is not valid.", fileName.CStr());
        return;
    }
    // Must follow a successful Read, since it indexes referencePoints[2] without a check.
    LoadMeshes();
}

FighterType::~FighterType()
{
    // The device may already be gone when the last types go at process exit.
    if (engineSound != nullptr)
        if (AudioFacility* audio = Audio())
            audio->DestroySound(engineSound);
}

bool FighterType::Read(const SharedString& fileName)
{
    SharedString path;
    SharedString::Format(path, "Fighters\\%s", fileName.CStr());
    FileStream file(path);
    if (file.Size() < 10)
        return false;
    BoundedReader in(file, file.Size());
    uint8_t magic[3] = {};
    if (!in.Bytes(magic, 3) || magic[0] != 'Y' || magic[1] != 'P' || magic[2] != ' ')
        return false;

    FighterType& t = *this;
    // The order of these reads is the file's layout, and && stops at the first failure, so nothing
    // is read from a wrong position afterwards.
    bool ok = in.EncodedString(t.typeName) && in.EncodedString(t.requestName) && in.EncodedString(t.description1) &&
              in.EncodedString(t.description2) && in.Int(t.storedValue) && in.EncodedString(t.hullMeshName);
    int32_t partCount = 0;
    // Every name takes at least its four length bytes.
    ok = ok && in.Count(partCount, 4);
    if (ok) {
        t.partMeshNames.resize(size_t(partCount));
        for (SharedString& part : t.partMeshNames)
            if (!(ok = in.EncodedString(part)))
                break;
    }
    ok = ok && in.String(t.propellerFlag) && CountedVec3s(in, t.propellerPositions);
    ok = ok && in.Int(t.steerFlapCount) && in.Int(t.tailFlapCount) && in.Int(t.frontFlapCount);
    if (ok) {
        // The three counts precede all three pivot lists, so one test covers them. Each sign is
        // checked as well: -1, 1 and 0 add up to 0 and would pass the size test alone.
        const int64_t flaps = int64_t(t.steerFlapCount) + int64_t(t.tailFlapCount) + int64_t(t.frontFlapCount);
        ok = t.steerFlapCount >= 0 && t.tailFlapCount >= 0 && t.frontFlapCount >= 0 &&
             flaps * Vec3Bytes <= in.Remaining();
    }
    ok = ok && Vec3s(in, t.steerFlapCount, t.steerFlapPivots) && Vec3s(in, t.tailFlapCount, t.tailFlapPivots) &&
         Vec3s(in, t.frontFlapCount, t.frontFlapPivots);
    // pointList3 holds one point more than its count says, so a count of 0 still reads one.
    ok = ok && CountedVec3s(in, t.pointList1) && CountedVec3s(in, t.pointList2) && CountedVec3s(in, t.pointList3, 1) &&
         CountedVec3s(in, t.turretPositions) && CountedVec3s(in, t.referencePoints);
    int32_t parameterCount = 0;
    ok = ok && in.Count(parameterCount, 4);
    if (ok) {
        t.flightParameters.resize(size_t(parameterCount));
        for (float& p : t.flightParameters)
            if (!(ok = in.Float(p)))
                break;
    }
    // The fighter reads reference points 0 to 2 and parameters 0 to 24 unconditionally, and divides
    // by the maximum speed.
    ok = ok && int32_t(t.referencePoints.size()) >= MinReferencePoints &&
         int32_t(t.flightParameters.size()) >= MinFlightParameters && t.flightParameters[4] > 0.0f;
    // The speed test above already fails on NaN but lets infinity through; this loop rejects both,
    // for every parameter.
    for (size_t i = 0; ok && i < t.flightParameters.size(); ++i)
        ok = std::isfinite(t.flightParameters[i]);
    if (ok) {
        valid_ = true;
        return true;
    }
    // Rejected whole: nothing of what was read stays.
    typeName = requestName = description1 = description2 = hullMeshName = propellerFlag = SharedString();
    storedValue = steerFlapCount = tailFlapCount = frontFlapCount = 0;
    partMeshNames.clear();
    for (auto* list : {&propellerPositions, &steerFlapPivots, &tailFlapPivots, &frontFlapPivots, &pointList1,
                       &pointList2, &pointList3, &turretPositions, &referencePoints})
        list->clear();
    flightParameters.clear();
    return false;
}

void FighterType::LoadMeshes()
{
    // Without a factory the type stays valid but has no meshes; drawing copes, as it bounds its
    // loops by the mesh lists and skips null meshes.
    MeshFactory* factory = MeshFactory::Instance();
    if (factory == nullptr)
        return;
    const char* base = baseName.CStr();
    hullMesh = LoadMesh(factory, "Fighters\\%s\\%s", base, hullMeshName.CStr());
    for (const SharedString& part : partMeshNames)
        partMeshes.push_back(LoadMesh(factory, "Fighters\\%s\\%s", base, part.CStr()));
    if (propellerFlag == "P")
        propellerMesh = LoadMesh(factory, "Fighters\\%s\\%s", base, "propeller.zkm");
    // A point at exactly the origin means no cockpit mesh; drawing repeats this test.
    const Vector3& cockpit = referencePoints[2];
    if (cockpit.x != 0.0f || cockpit.y != 0.0f || cockpit.z != 0.0f)
        cockpitMesh = LoadMesh(factory, "Fighters\\%s\\%s", base, "cockpit.zkm");
    for (int32_t i = 1; i <= steerFlapCount; ++i)
        steerFlapMeshes.push_back(LoadNumbered(factory, base, "steerflap", i));
    for (int32_t i = 1; i <= tailFlapCount; ++i)
        tailFlapMeshes.push_back(LoadNumbered(factory, base, "tailflap", i));
    for (int32_t i = 1; i <= frontFlapCount; ++i)
        frontFlapMeshes.push_back(LoadNumbered(factory, base, "frontflap", i));
    // Files count from 1 and lists from 0, so turret1.zkm belongs to turretPositions[0].
    for (int32_t i = 1; i <= int32_t(turretPositions.size()); ++i)
        turretMeshes.push_back(LoadNumbered(factory, base, "turret", i));
    if (typeName == "Tornado" || typeName == "F14") {
        wingMesh1 = LoadMesh(factory, "Fighters\\%s\\%s", base, "wing1.zkm");
        wingMesh2 = LoadMesh(factory, "Fighters\\%s\\%s", base, "wing2.zkm");
    }
}

// The type owns the returned sound. A further call creates a new one and destroys the old, so
// earlier pointers must not be kept; without audio it returns null and leaves engineSound as it
// was.
Sound* FighterType::LoadEngineSound()
{
    AudioFacility* audio = Audio();
    if (audio == nullptr)
        return nullptr;
    Sound* sound = audio->CreateSound(SharedString("Engine.wav"), true, false, false);
    if (GameAppServices* app = InstalledGameServices().app)
        if (SoundGroup* group = app->GetEffectsGroup())
            group->Add(sound);
    // Fighters play clones, so the one replaced is no longer heard.
    if (engineSound != nullptr)
        audio->DestroySound(engineSound);
    engineSound = sound;
    return sound;
}

std::vector<float> FighterType::GetFlightParameters() const { return flightParameters; }

// Ignores case, so "f14" finds "F14". A type with an empty request name, as Read leaves a rejected
// one, matches nothing, not even an empty request.
bool MatchesRequest(const FighterType& type, const SharedString& request)
{
    return !type.requestName.IsEmpty() && Upper(type.requestName.View()) == Upper(request.View());
}

}  // namespace zk
