#pragma once
// Where the game keeps the player's own files: the load order (plugins.txt,
// under Local AppData) and the game's settings (Skyrim.ini and
// SkyrimCustom.ini, under My Games),
// each in a folder named for the game's build; and where Mod Organizer 2's
// profile or the game's Proton prefix put them instead.

#include <optional>
#include <string>

#include "installation/GameLocation.h"
#include "system/Path.h"

namespace Checker
{
    struct PlayerFolders
    {
        std::optional<Path> loadOrder;  // plugins.txt, when its folder is known
        std::optional<Path> gameIniFolder;  // the one of Skyrim.ini and SkyrimCustom.ini, when it is known
        std::optional<Path> steamApps;  // the Steam library holding the game, when it is one
    };

    // "Skyrim Special Edition", or "Skyrim Special Edition GOG" for a game
    // folder of the GOG build, which its goggame-*.info files give away.
    [[nodiscard]] std::string GameFolderName(const Path& gameFolder);

    // `localAppData` and `documents`: the system's, as it names them.
    [[nodiscard]] PlayerFolders FindPlayerFolders(const GameLocation& location,
                                                  const std::optional<Path>& localAppData, const std::optional<Path>& documents);
}
