#pragma once
// Where the game is, and whether Mod Organizer 2 shows it its Data folder:
// from the folder the player names, or from where the checker itself sits.

#include <optional>
#include <string_view>

#include "installation/ModOrganizer.h"
#include "system/Path.h"

namespace Checker
{
    // How the folder to check was chosen.
    enum class GameFrom
    {
        named,         // the folder named
        current,       // the current folder, which holds the game
        instance,      // the game folder of the MO2 instance named or found around the checker (its own folder without one)
        aboveChecker,  // three folders above the checker, as from the game's Data/SKSE/Plugins
        modFolder      // three folders above a checker that sits in a mod's SKSE/Plugins, with no instance found
    };

    struct GameLocation
    {
        Path game;                                     // the folder to check
        std::optional<ModOrganizerInstance> instance;  // the MO2 instance that starts it, if one was found
        GameFrom from{ GameFrom::named };
    };

    struct GameSearch
    {
        std::optional<Path> named;          // the game folder or an MO2 instance folder, in its normal form
        Path current;                       // the current folder, in its normal form
        Path checkerFolder;                 // the one that holds the checker
        std::string_view executable;
        std::optional<Path> localAppData;   // where MO2 keeps its global instances
        bool modOrganizer{ true };          // false: the game as it starts without MO2
    };

    // The folder to check when none is named: the current folder when it
    // holds the game's executable, otherwise the folder three levels above
    // the checker's own (Data/SKSE/Plugins -> the game folder).
    [[nodiscard]] Path DefaultGameFolder(const Path& current, const Path& checkerFolder, std::string_view executable);

    // The named folder; without one, the current folder when it holds the
    // game, else MO2's instance when the checker sits in its mods folder
    // (the portable instance four folders up, or a global instance whose
    // mods folder it is), else the game three folders above the checker.
    // A game folder is matched with MO2's global instances.
    [[nodiscard]] GameLocation LocateGame(const GameSearch& search);
}
