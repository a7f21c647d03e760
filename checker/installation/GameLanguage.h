#pragma once
// The game's language, as the game's own files give it: sLanguage under
// [General] in SkyrimCustom.ini or else in Skyrim.ini (the game reads the
// first after the second, so its value wins), else the language that Steam
// starts the game in. The script extender reads each plugin's translations from the file
// for that language, Interface/Translations/<plugin>_<LANGUAGE>.txt.

#include <optional>
#include <string>
#include <string_view>

#include "installation/PlayerFolders.h"

namespace Checker
{
    struct GameLanguage
    {
        std::string name;    // as in the file names: "ENGLISH", "FRENCH", ...
        std::string source;  // where it was read, for the player
    };

    [[nodiscard]] std::optional<GameLanguage> LearnGameLanguage(const PlayerFolders& folders);

    namespace details
    {
        // From Steam's appmanifest_489830.acf: its "language" value, in the game's spelling.
        [[nodiscard]] std::optional<std::string> SteamLanguage(std::string_view manifest);
    }
}
