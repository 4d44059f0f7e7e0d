/*
 * Pairs each area's name with its generator function in one table, then runs the generators in
 * table order against a single shared DataTree.
 */
#include "tools/datagen/Areas.h"

namespace zk::datagen {

const std::vector<Area>& AllAreas()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<Area> areas = {
        {"menu art", MenuArt},
        {"loading art", LoadingArt},
        {"console art", ConsoleArt},
        {"interface sounds", InterfaceSounds},
        {"music", Music},
        {"play music", PlayMusic},
        {"English texts", EnglishTexts},
        {"world map", WorldMap},
        {"sky art", SkyArt},
        {"effects art", EffectsArt},
        {"aircraft", Aircraft},
        {"weapons art", WeaponsArt},
        {"mission load art", MissionLoadArt},
        {"missions", Missions},
        {"player sounds", PlayerSounds},
        {"ships", Ships},
        {"front end art", FrontEndArt},
        {"mission menu art", MissionMenuArt},
        {"pilot art", PilotArt},
        {"result art", ResultArt},
        {"controls art", ControlsArt},
        {"hud art", HudArt},
        {"crosshair art", CrosshairArt},
        {"intro art", IntroArt},
        {"multiplayer art", MultiplayerArt},
    };
    return areas;
}

bool GenerateAll(DataTree& tree)
{
    // Without the folders no generator runs at all.
    if (!tree.CreateFolders()) return false;
    // Nothing is checked between areas, so one that fails doesn't stop those after it; the result
    // comes from the tree alone.
    for (const Area& area : AllAreas()) area.generate(tree);
    return tree.Ok();
}

}  // namespace zk::datagen
