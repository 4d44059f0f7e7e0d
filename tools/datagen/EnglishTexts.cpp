#include "tools/datagen/Areas.h"

#include <cstdint>
#include <vector>

namespace zk::datagen {

namespace {

// Texts the engine and its menus look up by key.
void EngineTexts(LanguageFile& file)
{
    auto add = [&file](int32_t key, const char* text) { file.entries.emplace_back(key, text); };
    // The exit question, its answers and the letters that answer it (the first character of
    // each is the key).
    add(165, "Do you really want to quit?");
    add(560, "Yes");
    add(561, "No");
    add(562, "Y");
    add(563, "N");
    // Control names: no control, a key without a name of its own, and the joystick's parts
    // ("Joystick 1 X axis", "Joystick 1 Button 3").
    add(32768, "None");
    add(32769, "Key");
    add(32784, "Joystick ");
    add(32785, "X axis");
    add(32786, "Y axis");
    add(32787, "Z axis");
    add(32788, "X rotation");
    add(32789, "Y rotation");
    add(32790, "Z rotation");
    add(32791, "Button");
    // The loading screen's prompt once loading is done.
    add(65535, "Press Space or Enter to continue");
}

// Texts the game application takes its defaults from.
void GameTexts(LanguageFile& file)
{
    auto add = [&file](int32_t key, const char* text) { file.entries.emplace_back(key, text); };
    // The lobby's player name and the name of a hosted session.
    // Labels of the main menu's exit item and of the video menu's two lists.
    add(5, "Exit");
    add(80, "Display adapter");
    add(81, "Resolution");
    add(1000, "Player");
    add(1020, "Corvane II game");
    // The ten default highscore rows, best first: pilot, kills, aircraft type and a fourth text
    // that stays empty.
    struct Row {
        const char* pilot;
        const char* kills;
        const char* aircraft;
    };
    const Row rows[10] = {
        {"Ravenna", "40", "F14"},   {"Halvik", "35", "Tornado"}, {"Okonkwo", "31", "F16"},
        {"Brandt", "27", "F14"},    {"Sorel", "23", "Tornado"},  {"Maeda", "19", "F16"},
        {"Lindqvist", "15", "F14"}, {"Ferro", "11", "Tornado"},  {"Castellan", "7", "F16"},
        {"Novak", "3", "F14"},
    };
    for (int32_t i = 0; i < 10; ++i) {
        const Row& row = rows[i];
        add(2000 + 4 * i, row.pilot);
        add(2001 + 4 * i, row.kills);
        add(2002 + 4 * i, row.aircraft);
        add(2003 + 4 * i, "");
    }
}

// The demo missions' names and briefings: mission i's selection label is key 31000 + 1000 i and
// its briefing lines are the twenty keys from there (the mission files hold the same first key);
// unused lines are empty so that every key the screens ask for exists.
void MissionTexts(LanguageFile& file)
{
    const std::vector<std::vector<const char*>> briefings = {
        {
            "Mission 1: Air patrol",
            "Enemy fighters have been seen over the eastern plains.",
            "You start high over the patrol zone: keep its sky",
            "clear. Watch your fuel and use the radar to find",
            "the bandits before they find you.",
        },
        {
            "Mission 2: Village strike",
            "The enemy holds the village in the valley to the north.",
            "You start south of it. Fly in low, destroy the marked",
            "targets and beware of the gun turrets and SAM sites",
            "around the houses.",
        },
        {
            "Mission 3: Coastal watch",
            "Enemy ships are moving along the western coast.",
            "Patrol the sea zone, find the convoy and sink what you",
            "can. Ships fire back: keep your distance and attack",
            "with rockets and bombs.",
        },
    };
    for (size_t m = 0; m < briefings.size(); ++m) {
        const int32_t first = 31000 + 1000 * static_cast<int32_t>(m);
        for (int32_t k = 0; k < 20; ++k) {
            const auto line = static_cast<size_t>(k);
            file.entries.emplace_back(first + k, line < briefings[m].size() ? briefings[m][line] : "");
        }
    }
}

}  // namespace

// The default language: the engine loads the file whose name holds "DEFAULT" first, and the
// "-L" switch matches the name inside it.
void EnglishTexts(DataTree& tree)
{
    LanguageFile file;
    file.version = 0x2000;
    file.info = "Corvane II English texts";
    file.name = "English";
    EngineTexts(file);
    GameTexts(file);
    MissionTexts(file);
    tree.Language("Misc/Default.ZKL", file);
}

}  // namespace zk::datagen
