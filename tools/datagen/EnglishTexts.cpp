#include "tools/datagen/Areas.h"

#include <cstdint>
#include <string>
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
    // Labels of the main menu's items and of the video menu's two lists.
    add(0, "Single player");
    add(1, "Resume");
    add(5, "Exit");
    add(80, "Display adapter");
    add(81, "Resolution");
    add(1000, "Player");
    add(1020, "Corvane II game");
    // Told at the foot of the screen: no mission could start, and a mission not yet unlocked.
    add(1030, "The world map could not be loaded: no mission can start.");
    add(1031, "The mission could not be loaded.");
    add(1032, "Locked: fly the missions before it first.");
    // The ten default highscore rows, best first: pilot, kills, aircraft type and a fourth text
    // that stays empty. A first campaign meets few enemy fighters, and the table holds a score
    // only when the pilot goes down: the top row falls to a pilot who downs them all, and a single
    // kill still enters it.
    struct Row {
        const char* pilot;
        const char* kills;
        const char* aircraft;
    };
    const Row rows[10] = {
        {"Ravenna", "7", "F14"},   {"Halvik", "6", "Tornado"}, {"Okonkwo", "5", "F16"},
        {"Brandt", "4", "F14"},    {"Sorel", "3", "Tornado"},  {"Maeda", "3", "F16"},
        {"Lindqvist", "2", "F14"}, {"Ferro", "1", "Tornado"},  {"Castellan", "1", "F16"},
        {"Novak", "0", "F14"},
    };
    for (int32_t i = 0; i < 10; ++i) {
        const Row& row = rows[i];
        add(2000 + 4 * i, row.pilot);
        add(2001 + 4 * i, row.kills);
        add(2002 + 4 * i, row.aircraft);
        add(2003 + 4 * i, "");
    }
}

// The missions' names, briefings and in-flight messages: mission m's selection label is key
// (m + 31) x 1000 and its briefing lines are the twenty keys from there (the mission files hold
// the same first key); unused lines are empty so that every key the screens ask for exists. Its
// message j is at that key + 100 + 10 j: the number of lines, then the lines.
void MissionTexts(LanguageFile& file)
{
    struct Mission {
        std::vector<const char*> briefing;
        std::vector<std::vector<const char*>> messages;
    };
    // Time limits are given in the player's minutes: the mission clock runs 1.45 times as fast.
    // The briefing lines are short: the board draws them left of the aircraft drawing.
    const std::vector<Mission> missions = {
        {{"Mission 1: Air patrol", "Enemy fighters have been seen", "over the eastern plains.",
          "You start high over the patrol", "zone, heading south. Two", "bandits come at you from far",
          "off on either side: the radar", "shows them. Shoot both down",
          "within 4 minutes. Watch your", "fuel."},
         {{"Two bandits closing from either side!", "Find them on the radar and shoot them down."}}},
        {{"Mission 2: Village strike", "The enemy has moved two supply", "depots, a bunker and a fuel",
          "tank, onto the slope north of", "the coastal village. You start", "over the hills north-east of",
          "them, heading south: the", "village lies ahead to your", "right. The marker and the radar",
          "show the depots' field. Destroy", "both within 5 minutes. Guns and", "SAM sites guard the village,",
          "the farms and the hills.", "Spare the church on the square:",
          "hitting it ends the mission."},
         {{"Depots on the slope north of the village,", "ahead to your right. Destroy both."},
          {"You hit the church!", "The mission is a failure."},
          {"Entering the target area."}}},
        {{"Mission 3: Coastal watch", "An enemy frigate is sailing", "west along the coast. It shows",
          "up ahead of you, to the right,", "shortly after take-off. Sink it", "within 3 min 30 s. An enemy",
          "fighter comes from the west,", "and the frigate's guns fire", "back."},
         {{"Frigate sighted ahead to your right,", "heading west: turn right to find it."}, {"The frigate is sinking!"}}},
        {{"Mission 4: Escort", "Your wingman flies a Tornado", "beside you. Three raiders come",
          "from one side some twenty", "seconds after take-off: the", "radar shows them. Shoot all", "three down within 4 min 30 s.",
          "If your wingman is shot down,", "the mission fails."},
         {{"Raiders inbound! Protect your wingman."}, {"Your wingman is down.", "The mission is a failure."}}},
        {{"Mission 5: Reconnaissance", "Photograph the church in the", "coastal village, ahead to your",
          "right: fly to it, and within", "2 km of it put your nose on its", "tower and press the photo key",
          "(T). Then fly back to where you", "started (the marker shows it),", "all within 4 minutes. An enemy",
          "fighter comes after about", "forty seconds."},
         {{"Photograph the church, then return."}, {"Photo taken. Return to the start point."}}},
        {{"Mission 6: Harbour raid", "Two enemy docks float off the", "coast ahead of you. Destroy",
          "both within 3 minutes, before", "the enemy moves them. An enemy", "fighter comes from the west."},
         {{"Docks ahead. Destroy both."}}},
    };
    for (size_t m = 0; m < missions.size(); ++m) {
        const int32_t first = (static_cast<int32_t>(m) + 31) * 1000;
        const auto& briefing = missions[m].briefing;
        for (int32_t k = 0; k < 20; ++k) {
            const auto line = static_cast<size_t>(k);
            file.entries.emplace_back(first + k, line < briefing.size() ? briefing[line] : "");
        }
        const auto message = [&](int32_t j, const std::vector<const char*>& lines) {
            const int32_t key = first + 100 + 10 * j;
            file.entries.emplace_back(key, std::to_string(lines.size()));
            for (size_t i = 0; i < lines.size(); ++i)
                file.entries.emplace_back(key + 1 + static_cast<int32_t>(i), lines[i]);
        };
        for (size_t j = 0; j < missions[m].messages.size(); ++j)
            message(static_cast<int32_t>(j), missions[m].messages[j]);
        // Message 8 of every mission: the player's aircraft went down.
        message(8, {"Your aircraft is down!", "The mission is a failure."});
        // Message 9 of every mission: its time limit ran out.
        message(9, {"Out of time!", "The mission is a failure."});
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
    FrontEndTexts(file);
    MissionMenuTexts(file);
    PilotTexts(file);
    ResultTexts(file);
    ControlsTexts(file);
    HudTexts(file);
    MultiplayerTexts(file);
    tree.Language("Misc/Default.ZKL", file);
}

}  // namespace zk::datagen
