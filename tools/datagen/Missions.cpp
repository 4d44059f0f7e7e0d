#include "tools/datagen/Areas.h"

#include "tools/writers/MissionWriter.h"

#include <cstdint>
#include <string>

namespace zk::datagen {

namespace {

struct DemoMission {
    const char* file;
    int32_t mapKind;     // 0 air, 1 land, 2 sea
    Vector3 start;       // from the zone's origin
    const char* sky;
    const char* title;   // the settings' first text, for whoever reads the file
};

// One mission per zone. The selection lists them in file-name order and the briefing lines of
// mission i are the language keys 31000 + 1000 i onwards.
const DemoMission kMissions[] = {
    {"Misc/Mission01.YPM", 0, Vector3(0.0f, 3000.0f, 0.0f), "Clear", "Air patrol"},
    // South of the village, nose to the north (the fighter looks along -z), well above the hills.
    {"Misc/Mission02.YPM", 1, Vector3(-2500.0f, 2000.0f, -12500.0f), "Evening", "Village strike"},
    {"Misc/Mission03.YPM", 2, Vector3(0.0f, 1500.0f, 6000.0f), "Clear", "Coastal watch"},
};

int32_t MissionBriefingKey(int32_t index)
{
    return 31000 + 1000 * index;
}

}  // namespace

void Missions(DataTree& tree)
{
    int32_t index = 0;
    for (const DemoMission& m : kMissions) {
        MissionWriter writer;
        MissionSettingsFields fields;
        fields.firstText = m.title;
        fields.briefingKey = MissionBriefingKey(index++);
        fields.mapKind = m.mapKind;
        fields.playerStart = m.start;
        fields.skyName = m.sky;
        MissionRecord* settings = writer.Settings(fields);
        MissionRecord* root = writer.Root(settings, {});
        tree.Bytes(m.file, writer.EncodeMission(settings, root));
    }
}

}  // namespace zk::datagen
