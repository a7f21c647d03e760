#pragma once
// Where the game is, and whether Mod Organizer 2 shows it its Data folder:
// from the folder the player names, or from where the checker itself sits.

#include <optional>
#include <string_view>

#include "ModOrganizer.h"
#include "Path.h"

namespace Checker
{
    struct GameLocation
    {
        Path game;                                     // the folder to check
        std::optional<ModOrganizerInstance> instance;  // the MO2 instance that starts it, if one was found
    };

    // `named`: the game folder, or an MO2 instance folder. Without one: the
    // current folder when it holds the game, or MO2's instance when the
    // checker sits in its mods folder, else the game three folders above
    // the checker. A game folder is matched with MO2's global instances in
    // `localAppData`.
    [[nodiscard]] GameLocation LocateGame(const std::optional<Path>& named, const Path& current, const Path& checkerFolder,
                                          std::string_view executable, const std::optional<Path>& localAppData);
}
