#pragma once

#include "tools/datagen/DataTree.h"

#include <string>
#include <vector>

namespace zk::datagen {

// Each area of the data set is one function writing its files into the tree. New areas (the
// world, aircraft, ships, missions, the game's menus) add a function here and a line to
// AllAreas.

// Menu background, mouse cursor, slider bar and the exit question's picture.
void MenuArt(DataTree& tree);
// The loading screen's frame, bar and dot.
void LoadingArt(DataTree& tree);
// The console's background.
void ConsoleArt(DataTree& tree);
// The menu, item and console sounds.
void InterfaceSounds(DataTree& tree);
// The menu music.
void Music(DataTree& tree);
// The music tracks played in flight.
void PlayMusic(DataTree& tree);
// The English language file.
void EnglishTexts(DataTree& tree);
// The world map (terrain, village, farms, trees), its textures and the ground defences' places.
void WorldMap(DataTree& tree);
// The two skies, the air zone's cloud decks and the sea's textures.
void SkyArt(DataTree& tree);
// The particle, explosion, flare and debris art of the world's effects, and their sounds.
void EffectsArt(DataTree& tree);
// The fighter types, their meshes and skins, and the aircraft shadow.
void Aircraft(DataTree& tree);
// The guns' muzzle and tracer, the rocket, the bomb and its blast shell, and the weapons' sounds.
void WeaponsArt(DataTree& tree);
// The single-player loading screen's picture and the music played while a mission loads.
void MissionLoadArt(DataTree& tree);
// The game's mission files.
void Missions(DataTree& tree);
// The cockpit's tones, voices and wind, and the player's other sounds.
void PlayerSounds(DataTree& tree);
// The ship types, their meshes, skins and sounds, and the gun turret's and SAM site's meshes.
void Ships(DataTree& tree);
// The options, video and audio menus' backgrounds.
void FrontEndArt(DataTree& tree);
// The mission selection's background, its map-kind pictures and the briefing's mission pictures.
void MissionMenuArt(DataTree& tree);
// The single-player screen's background and the three pilots' pictures.
void PilotArt(DataTree& tree);
// The end-of-level pictures, the highscore table's background and the four fanfares.
void ResultArt(DataTree& tree);
// The controls screen's background and its three page pictures.
void ControlsArt(DataTree& tree);
// The cockpit display's pictures, the radar maps and the landing arrow.
void HudArt(DataTree& tree);
// The crosshair and its lock mark.
void CrosshairArt(DataTree& tree);
// The intro movie.
void IntroArt(DataTree& tree);
// The network game's screens: session list, lobby, its ready lights and fighter pictures, and the
// match loading picture.
void MultiplayerArt(DataTree& tree);

// Language texts of the areas above, added to the English file.
// The main, options, video and audio menus' labels and the mission unlock command's name and line.
void FrontEndTexts(LanguageFile& file);
// Texts of the mission selection and briefing screens.
void MissionMenuTexts(LanguageFile& file);
// The pilot profiles' names and descriptions.
void PilotTexts(LanguageFile& file);
// The end-of-level result texts and next-step lines and the highscore tables' column heads.
void ResultTexts(LanguageFile& file);
// The controls screen's item labels and scheme lines.
void ControlsTexts(LanguageFile& file);
// The cockpit display's texts.
void HudTexts(LanguageFile& file);
// The network game's screens' texts.
void MultiplayerTexts(LanguageFile& file);

struct Area {
    const char* name;
    void (*generate)(DataTree& tree);
};

// Every area, in the order they are generated.
const std::vector<Area>& AllAreas();

// Creates the tree's folders under root and runs every area; false when anything could not be
// written (the failures are in the tree's list).
bool GenerateAll(DataTree& tree);

}  // namespace zk::datagen
