#pragma once
// The checks, in the order a player reads them: the game executable, the
// plugin file, the address library and its IDs, both patch sites, the
// settings, the translations and the .esl.

#include <optional>
#include <string>

#include "checks/Findings.h"
#include "installation/GameLocation.h"
#include "installation/ModOrganizer.h"
#include "system/Path.h"
#include "installation/PlayerFolders.h"

namespace Checker
{
    // Where the name of the game's executable comes from.
    enum class NameSource
    {
        game,         // the game's own name, as the plugin takes it without SKSE_RUNTIME
        option,       // --exe
        environment,  // SKSE_RUNTIME, as the plugin reads it
        file          // the file named in place of the folder
    };

    struct CheckOptions
    {
        Path folder;                   // the game folder
        std::string executable;        // its file name, UTF-8
        std::optional<ModOrganizerInstance> instance;  // the MO2 instance that starts the game
        PlayerFolders player;          // where its load order and settings are
        NameSource nameSource{ NameSource::game };
        GameFrom gameFrom{ GameFrom::named };  // how `folder` was chosen
        // Without a folder named: the current folder, looked in before `folder`.
        std::optional<Path> currentFolder;
    };

    // Reads the files of the game folder and decides, with the plugin's own
    // code, what the plugin would do at the game's next start. Works in the
    // game folder as the game does: the current folder is changed to it.
    [[nodiscard]] Report RunChecks(const CheckOptions& options);
}
