#pragma once
// Where the game keeps the player's own files: the load order (plugins.txt,
// under Local AppData) and the game's settings (Skyrim.ini, under My Games),
// each in a folder named for the game's build; and where Mod Organizer 2's
// profile or the game's Proton prefix put them instead.

#include <filesystem>
#include <optional>
#include <string>

#include "GameLocation.h"

namespace Checker
{
    struct PlayerFolders
    {
        std::optional<std::filesystem::path> loadOrder;  // plugins.txt, when its folder is known
        std::optional<std::filesystem::path> gameIni;    // Skyrim.ini, when its folder is known
        std::optional<std::filesystem::path> steamApps;  // the Steam library holding the game, when it is one
    };

    // "Skyrim Special Edition", or "Skyrim Special Edition GOG" for a game
    // folder of the GOG build, which its goggame-*.info files give away.
    [[nodiscard]] std::string GameFolderName(const std::filesystem::path& gameFolder);

    // `localAppData` and `documents`: the system's, as it names them.
    [[nodiscard]] PlayerFolders FindPlayerFolders(const GameLocation& location,
                                                  const std::optional<std::filesystem::path>& localAppData,
                                                  const std::optional<std::filesystem::path>& documents);
}
